// The banded report writer: sum formats, paging with repeated page headers and
// footers, text kept inside its cells, and the PDF output of the laid pages.
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "Fonts.h"
#include "ReportDefinition.h"
#include "ReportFormat.h"
#include "ReportLayout.h"
#include "ReportPainter.h"
#include "ReportRows.h"

using namespace report;

namespace {

// A small report of its own: title, a date line and headings, one detail
// line, a page-number footer and a report footer with a sum.
ReportDefinition TestDefinition()
{
    ReportDefinition d;
    d.name = QStringLiteral("Paging");
    d.dataMember = QStringLiteral("command9");
    d.reportHeader.items << Label("Title", "标题", 0, 0, d.bodyWidth(), SongTi(18, true), Qt::AlignHCenter);
    d.pageHeader.items << Label("Date", "制表日期：%D", 0, 0, 90, SongTi(10.5))
                       << Label("H1", "编号", 1, 0, 30, SongTi(10.5, true), Qt::AlignLeft, true)
                       << Label("H2", "金额", 1, 30, 40, SongTi(10.5, true), Qt::AlignLeft, true);
    d.detail.items << Field("F1", "Command9", "no", 0, 0, 30, SongTi(10.5))
                   << Field("F2", "COMMAND9", "amount", 0, 30, 40, SongTi(10.5), Qt::AlignRight);
    d.pageFooter.items << Label("Page", "%p/%P", 0, 80, 30, SongTi(10.5));
    d.reportFooter.items << Label("Total", "合计:", 0, 0, 30, SongTi(10.5))
                         << Sum("Sum", "command9", "amount", "0.00", 0, 30, 40, SongTi(10.5));
    return d;
}

ReportData Rows(int count)
{
    ReportData data;
    data.dataMember = QStringLiteral("command9");
    data.fields = {QStringLiteral("no"), QStringLiteral("amount")};
    for (int i = 1; i <= count; ++i)
        data.rows << QVariantList {QString::number(i), double(i)};
    return data;
}

LayoutContext Context()
{
    return {QDate(2006, 3, 31), QLocale(QLocale::Chinese, QLocale::China)};
}

QStringList TextsOf(const LaidPage& page, const QString& section)
{
    QStringList out;
    for (const LaidText& t : page.texts)
        if (t.section == section)
            out << t.text;
    return out;
}

int PdfPageCount(const QByteArray& pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(QString::fromLatin1(pdf).count(page));
}

} // namespace

class ReportWriterTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void sumFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << QStringLiteral("￥0.00");
        QTest::newRow("thousands") << 1234.5 << QStringLiteral("￥1,234.50");
        QTest::newRow("millions, rounded") << 1234567.891 << QStringLiteral("￥1,234,567.89");
        QTest::newRow("negative in parentheses") << -1234.5 << QStringLiteral("(￥1,234.50)");
    }
    void sumFormat()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        const QString format = QStringLiteral("\"￥\"#,##0.00;(\"￥\"#,##0.00)");
        QCOMPARE(FormatNumber(value, format), expected);
        QCOMPARE(QStringLiteral("￥").at(0).unicode(), char16_t(0xFFE5));
    }

    void placeholdersFillDateAndPages()
    {
        QCOMPARE(FillPlaceholders("制表日期：%D", Context(), 1, 1), QStringLiteral("制表日期：2006年3月31日星期五"));
        QCOMPARE(FillPlaceholders("%p/%P", Context(), 2, 3), QStringLiteral("2/3"));
    }

    // Enough rows for three pages: every page has the page header and its
    // number, the rows run on in order, the report footer comes once at the
    // end, and nothing passes the page footer or the bottom margin.
    void threePagesRepeatHeaderAndFooter()
    {
        const ReportDefinition def = TestDefinition();
        // Rows that fit on a later page (no title there), found from a long report.
        const LaidReport probe = LayOut(def, Rows(400), Context());
        QVERIFY(probe.pageCount() > 3);
        const int perPage = int(TextsOf(probe.pages.at(1), "Section1").size() / 2);
        const int firstPage = int(TextsOf(probe.pages.at(0), "Section1").size() / 2);
        QVERIFY(perPage > 10);
        QVERIFY(firstPage < perPage);   // the title takes room on the first page only
        const int rows = firstPage + perPage + perPage / 2;

        const LaidReport laid = LayOut(def, Rows(rows), Context());
        QCOMPARE(laid.pageCount(), 3);
        QStringList all;
        for (int p = 0; p < 3; ++p) {
            const LaidPage& page = laid.pages.at(p);
            QCOMPARE(TextsOf(page, "Section2"), (QStringList {"制表日期：2006年3月31日星期五", "编号", "金额"}));
            QCOMPARE(TextsOf(page, "Section3"), QStringList {QStringLiteral("%1/3").arg(p + 1)});
            QCOMPARE(TextsOf(page, "Section4").size(), p == 0 ? 1 : 0);
            QCOMPARE(TextsOf(page, "Section5").size(), p == 2 ? 2 : 0);
            double footerTop = 0;
            double lowest = 0;
            for (const LaidText& t : page.texts) {
                if (t.section == "Section3") footerTop = t.rect.top();
                else lowest = std::max(lowest, t.rect.bottom());
                if (t.section == "Section1" && t.item == "F1") all << t.text;
            }
            QVERIFY2(lowest <= footerTop + 1e-6, qPrintable(QStringLiteral("page %1").arg(p + 1)));
            QVERIFY(footerTop + 5 < laid.pageSizeMm.height() - def.margins.bottom());
        }
        QStringList expected;
        for (int i = 1; i <= rows; ++i)
            expected << QString::number(i);
        QCOMPARE(all, expected);
        const QStringList footer = TextsOf(laid.pages.at(2), "Section5");
        QCOMPARE(footer.last(), QString::number(rows * (rows + 1) / 2.0, 'f', 2));

        // The same pages written to a PDF file.
        QTemporaryDir dir;
        const QString path = dir.filePath("paging.pdf");
        QString error;
        QVERIFY2(WritePdf(laid, path, &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF-"));
        QCOMPARE(PdfPageCount(pdf), 3);
    }

    // Ruled cells: each heading and detail cell is framed by four lines.
    void headingsAndCellsAreFramed()
    {
        const LaidReport laid = LayOut(TestDefinition(), Rows(2), Context());
        const LaidPage& page = laid.pages.at(0);
        for (const LaidText& t : page.texts) {
            if (!(t.section == "Section1" || (t.section == "Section2" && t.item.startsWith('H'))))
                continue;
            const QRectF r = t.rect;
            const QList<QLineF> edges {{r.topLeft(), r.topRight()}, {r.bottomLeft(), r.bottomRight()},
                                       {r.topLeft(), r.bottomLeft()}, {r.topRight(), r.bottomRight()}};
            for (const QLineF& e : edges)
                QVERIFY2(page.lines.contains(e), qPrintable(t.item + ": " + t.text));
        }
        QCOMPARE(page.lines.size(), 4 * (2 + 2 * 2));
    }

    // A text longer than its cell is broken into lines inside the cell, the
    // row grows to hold them, and no piece is lost.
    void longTextWrapsInsideItsCell()
    {
        ReportDefinition def = TestDefinition();
        ReportData data = Rows(2);
        const QString address = QStringLiteral("北京市东城区东直门南大街一号院三号楼二单元五零一室");
        data.rows.setValue(0, 0, address);
        const LaidReport laid = LayOut(def, data, Context());
        const LaidPage& page = laid.pages.at(0);
        const LaidText* longCell = nullptr;
        const LaidText* shortCell = nullptr;
        for (const LaidText& t : page.texts) {
            if (t.section == "Section1" && t.item == "F1") (longCell ? shortCell : longCell) = &t;
        }
        QVERIFY(longCell && shortCell);
        QCOMPARE(longCell->text, address);
        QVERIFY(longCell->lines.size() > 1);
        QCOMPARE(longCell->lines.join(QString()), address);
        QVERIFY(longCell->rect.height() >= longCell->lines.size() * longCell->lineHeight);
        QVERIFY(shortCell->rect.top() >= longCell->rect.bottom() - 1e-6);
    }

    // A number never breaks across lines: one too wide for its cell is set
    // smaller until it fits, while a long text still wraps.
    void numbersShrinkToFitTheirCell()
    {
        ReportDefinition def = TestDefinition();
        def.detail.items[1].width = 12;
        ReportData data = Rows(3);
        data.rows.setValue(0, 1, 66.6666666666667);
        data.rows.setValue(1, 1, 1234567.25);
        QImage device(8, 8, QImage::Format_RGB32);     // the PDF writer's resolution
        device.setDotsPerMeterX(qRound(1200 / 0.0254));
        device.setDotsPerMeterY(qRound(1200 / 0.0254));
        const LaidReport laid = LayOut(def, data, Context());
        QList<const LaidText*> cells;
        const LaidPage first = laid.pages.at(0);
        for (const LaidText& t : first.texts)
            if (t.section == "Section1" && t.item == "F2")
                cells << &t;
        QCOMPARE(cells.size(), 3);
        for (int i = 0; i < 2; ++i) {
            const LaidText& t = *cells.at(i);
            QCOMPARE(t.lines, QStringList {t.text});
            QVERIFY(t.font.pointSizeF() < 10.5);
            const double widthMm = QFontMetricsF(t.font, &device).horizontalAdvance(t.text) * 25.4 / 1200;
            QVERIFY2(widthMm <= 12 - 2 * kCellPaddingMm, qPrintable(t.text));
            QCOMPARE(t.rect.height(), cells.at(2)->rect.height());
        }
        QCOMPARE(cells.at(0)->text, QStringLiteral("66.6666666666667"));
        QCOMPARE(cells.at(2)->font.pointSizeF(), 10.5);
    }

    // The report footer never stands on a page of its own under the
    // headings: for every row count, each page holds rows, and the sums share
    // the last page with the last rows.
    void sumsStayWithTheLastRows()
    {
        const ReportDefinition def = TestDefinition();
        const LaidReport probe = LayOut(def, Rows(400), Context());
        const int perPage = int(TextsOf(probe.pages.at(1), "Section1").size() / 2);
        int lastPageWouldBeBare = 0;
        for (int rows = perPage - 3; rows <= 2 * perPage + 3; ++rows) {
            const LaidReport laid = LayOut(def, Rows(rows), Context());
            for (int p = 0; p < laid.pageCount(); ++p)
                QVERIFY2(!TextsOf(laid.pages.at(p), "Section1").isEmpty(),
                         qPrintable(QStringLiteral("%1 rows, page %2").arg(rows).arg(p + 1)));
            QCOMPARE(TextsOf(laid.pages.last(), "Section5").size(), 2);
            // The cases where the footer alone would not have fitted.
            if (TextsOf(laid.pages.last(), "Section1").size() == 2 && laid.pageCount() > 1)
                ++lastPageWouldBeBare;
        }
        QVERIFY(lastPageWouldBeBare > 0);
    }

    // Pages are laid out when asked for: in any order, alone or as a part
    // of the report, a page is the one the whole layout gives, rows that
    // wrap to several lines included, and every row is on exactly one page
    // above its page footer.
    void pagesAskedForInAnyOrderAreTheSame()
    {
        const ReportDefinition def = TestDefinition();
        ReportData data = Rows(300);
        const QString longText = QStringLiteral("北京市东城区东直门南大街一号院三号楼二单元五零一室");
        for (int i = 0; i < 300; i += 3)
            data.rows.setValue(i, 0, longText.left(4 + i % 24));
        const LaidReport laid = LayOut(def, data, Context());
        const int count = laid.pageCount();
        QVERIFY(count > 4);
        QStringList forward, rows;
        for (int p = 0; p < count; ++p) {
            const LaidPage page = laid.pages.at(p);
            LaidReport one = laid;
            one.pages = laid.pages.mid(p, 1);
            forward << ReportText(one);
            double footerTop = 0, lowest = 0;
            for (const LaidText& t : page.texts) {
                if (t.section == "Section3") footerTop = t.rect.top();
                else lowest = std::max(lowest, t.rect.bottom());
                if (t.section == "Section1" && t.item == "F1") rows << t.lines.join(QString());
            }
            QVERIFY2(lowest <= footerTop + 1e-6, qPrintable(QStringLiteral("page %1").arg(p + 1)));
            QCOMPARE(TextsOf(page, "Section3"), QStringList {QStringLiteral("%1/%2").arg(p + 1).arg(count)});
        }
        QStringList expected;
        for (int i = 0; i < 300; ++i)
            expected << data.rows.value(i, 0).toString();
        QCOMPARE(rows, expected);
        for (int p = count - 1; p >= 0; --p) {
            LaidReport one = laid;
            one.pages = laid.pages.mid(p, 1);
            QCOMPARE(ReportText(one), forward.at(p));
        }
        // A part keeps the pages' numbers.
        const LaidPages part = laid.pages.mid(1, 2);
        QCOMPARE(part.size(), 2);
        QCOMPARE(TextsOf(part.at(1), "Section3"), QStringList {QStringLiteral("3/%1").arg(count)});
        QCOMPARE(laid.pages.mid(count - 1, 5).size(), 1);
    }

    // The rows are kept packed: every value comes back as it went in, its
    // type and null-ness included, beside the values around it.
    void packedRowsKeepEveryValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("no value") << QVariant();
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("empty text") << QVariant(QStringLiteral(""));
        QTest::newRow("licence with 京 and beyond the BMP") << QVariant(QStringLiteral("京A12345𠮷"));
        QTest::newRow("odd number of bytes") << QVariant(QStringLiteral("A"));
        QTest::newRow("money") << QVariant(66.6666666666667);
        QTest::newRow("negative zero") << QVariant(-0.0);
        QTest::newRow("date") << QVariant(QDate(2006, 3, 5));
        QTest::newRow("invalid date") << QVariant(QDate());
        QTest::newRow("count") << QVariant(int(-7));
        QTest::newRow("long count") << QVariant(qint64(1) << 40);
        QTest::newRow("flag") << QVariant(true);
        QTest::newRow("time") << QVariant(QDateTime(QDate(2006, 3, 5), QTime(8, 30)));
    }

    void packedRowsKeepEveryValue()
    {
        QFETCH(QVariant, value);
        auto same = [](const QVariant& a, const QVariant& b) {
            if (a.metaType() != b.metaType() || a.isNull() != b.isNull())
                return false;
            if (a.metaType().id() == QMetaType::Double)
                return std::memcmp(a.constData(), b.constData(), sizeof(double)) == 0;
            if (a.metaType().id() == QMetaType::QString)
                return a.toString() == b.toString() && a.toString().isNull() == b.toString().isNull();
            return a == b;
        };
        ReportRows rows;
        rows << QVariantList {QStringLiteral("前"), value, 1.5} << QVariantList {value};
        const ReportRows copy = rows;
        rows.setValue(0, 2, QStringLiteral("后"));
        QCOMPARE(rows.size(), 2);
        QVERIFY(same(rows.value(0, 1), value));
        QVERIFY(same(rows.at(0).at(1), value));
        QVERIFY(same(rows.at(1).at(0), value));
        QCOMPARE(rows.at(0).at(0), QVariant(QStringLiteral("前")));
        QCOMPARE(rows.value(0, 2), QVariant(QStringLiteral("后")));
        QCOMPARE(copy.value(0, 2), QVariant(1.5));   // the copy keeps what it had
        QCOMPARE(rows.fieldCount(1), 1);
        QVERIFY(!rows.value(1, 1).isValid());
        QVERIFY(!rows.value(2, 0).isValid());
    }

    // A report with no rows has its headers, no detail and a zero sum.
    void noRowsGiveHeadersAndEmptyBody()
    {
        const LaidReport laid = LayOut(TestDefinition(), Rows(0), Context());
        QCOMPARE(laid.pageCount(), 1);
        QCOMPARE(ReportText(laid), QStringLiteral("--- page 1/1\n"
                                                  "Section4: 标题\n"
                                                  "Section2: 制表日期：2006年3月31日星期五\n"
                                                  "Section2: 编号 | 金额\n"
                                                  "Section5: 合计: | 0.00\n"
                                                  "Section3: 1/1\n"));
    }
};

QTEST_MAIN(ReportWriterTest)
#include "tst_reportwriter.moc"
