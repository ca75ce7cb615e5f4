// The four printed reports built from a small seeded clgl.mdb: their laid-out
// text against the references in reports/, the builds for each choice of the
// query window, the lifecycle of reports, environment and preview windows,
// failures, and the PDF export of the preview.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "DataEnvironment1.h"
#include "DataReport.h"
#include "ProgramDir.h"
#include "Reports.h"
#include "TestFixture.h"
#include "Translations.h"
#include "ReportPainter.h"
#include "ReportDefinition.h"
#include "ReportPreview.h"

using namespace report;

namespace {

// The title that the dates of March() must give; month and day stand without leading zeros.
const QString kCollectionTitle = QStringLiteral("2006.3.1 至 2006.3.31的租金收缴明细表");

// One set of inputs serves every report: report 2 goes by the span and kind, report 3 by the
// cut-off, report 4 by the licence. Position 0 is the entry 全部, and -1 means that no entry is
// chosen.
ReportInputs March(int kindPosition = 0)
{
    ReportInputs in;
    in.start = QDate(2006, 3, 1);
    in.end = QDate(2006, 3, 31);
    in.kindPosition = kindPosition;
    in.cutoff = QDate(2006, 3, 31);
    in.licence = QStringLiteral("1024");
    return in;
}

// The texts of one item over all pages, in order.
QStringList Column(const DataReport* report, const QString& section, const QString& item)
{
    // Section and item must both match, because items in different sections may share a name. An
    // empty list therefore means that no such text was laid out at all.
    QStringList out;
    for (const LaidPage& page : report->pages().pages)
        for (const LaidText& t : page.texts)
            if (t.section == section && t.item == item)
                out << t.text;
    return out;
}

// Counts the page objects in the raw file. The lookahead keeps out the page tree node "/Type
// /Pages": a file with one tree node and three pages gives 3. Latin-1 turns each byte into one
// character, so binary streams do no harm to the search.
int PdfPageCount(const QByteArray& pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(QString::fromLatin1(pdf).count(page));
}

} // namespace

// Tests ask for a report with ShowReport and then look at what Reports holds under its number: the
// report, its preview window and the shared data environment. Those live outside the test object,
// so cleanup must discard them after each test.
class ReportsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

    // The expected rows and sums in the tests below are worked out from this data. A changed or
    // added row here also changes the reference files.
    void seed()
    {
        auto person = [&](const char* licence, const char* name, const char* sex, QDate born, const char* phone,
                          const char* place, const char* community, const char* id, const char* address) {
            fx->addPractitioner(licence, name,
                                {{"性别", sex}, {"出生年月", born}, {"联系电话", phone}, {"户籍地", place},
                                 {"社区", community}, {"身份证号", id}, {"家庭住址", address},
                                 {"登记日期", QDate(2005, 1, 10)}});
        };
        person("1024", "张三", "男", QDate(1970, 5, 6), "13800001111", "北京市", "东城社区", "110101197005061234",
               "北京市东城区东直门南大街一号院三号楼二单元五零一室");
        person("2048", "李四", "女", QDate(1981, 1, 1), "010-66001122", "天津市", "和平社区", "120101198101010021",
               "天津市和平区南京路8号");
        person("3072", "王五", "男", QDate(1965, 12, 31), "13911112222", "河北省保定市", "新华社区",
               "130602196512310017", "保定市新华路100号");

        // Rows dated 1 and 31 March sit on both edges of the March span, and those of 20 February
        // and 1 April just outside it. The rows with licence "0" are marked for deletion, while
        // the one with an empty licence is an ordinary payment.
        fx->addPayment("1024", QDate(2006, 2, 20), QDate(2006, 3, 20), 90, 0, "1", "张三");
        fx->addPayment("1024", QDate(2006, 3, 1), QDate(2006, 4, 1), 90, 10, "1", "张三");
        fx->addPayment("2048", QDate(2006, 3, 15), QDate(2006, 5, 15), 180, 0, "2", "李四");
        fx->addPayment("0", QDate(2006, 3, 20), QDate(2006, 4, 20), 90, 0, "1", "赵六");
        fx->addPayment("3072", QDate(2006, 3, 31), QDate(2006, 4, 30), 270, 5.5, "3", "王五");
        fx->addPayment("0", QDate(2006, 1, 5), QDate(2006, 2, 5), 90, 0, "2", "钱七");
        fx->addPayment("1024", QDate(2006, 4, 1), QDate(2006, 5, 1), 90, 0, "1", "张三");
        fx->addPayment("", QDate(2006, 3, 10), QDate(2006, 3, 25), 90, 0, "1", "孙八");
        // Equal to the first payment in every value. The overdue report lists the pair once, but
        // the payment report for 1024 lists and sums both.
        fx->addPayment("1024", QDate(2006, 2, 20), QDate(2006, 3, 20), 90, 0, "1", "张三");
    }

    // A failed check in here returns only from this helper; the calling test is marked as failed
    // but runs on.
    void compareWithReference(const QString& text, const QString& name)
    {
        const QString file = QStringLiteral("reports/%1.txt").arg(name);
        if (qEnvironmentVariableIsSet("TAVRISK_WRITE_REFERENCES")) {
            // The new reference goes into the source tree, beside this file. The comparison below
            // still runs afterwards, on the file that the test data lookup finds.
            QFile out(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(file));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text.toUtf8());
        }
        const QString path = QFINDTESTDATA(file);
        // The lookup gives an empty path when the file is not found, and this names the missing
        // reference.
        QVERIFY2(!path.isEmpty(), qPrintable(file));
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(text, QString::fromUtf8(in.readAll()));
    }

private slots:
    // Needed once for the process, before any dialog is made: the print dialog test looks for Qt's
    // own buttons by their Chinese texts.
    void initTestCase() { InstallQtChinese(); }
    void init()
    {
        fx = std::make_unique<TestFixture>(QDate(2006, 11, 10));
        seed();
    }
    void cleanup()
    {
        // The order matters: discarding the reports also removes the data environment and its
        // database connection, and only then may the fixture go. The check at the end makes any
        // test fail that leaves the connection registered.
        Reports::DiscardAll();
        fx.reset();
        QVERIFY(!QSqlDatabase::contains(DataEnvironment1::connectionName()));
    }

    void reportsMatchReferences_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("DataReport1") << 1;
        QTest::newRow("DataReport2") << 2;
        QTest::newRow("DataReport3") << 3;
        QTest::newRow("DataReport4") << 4;
    }
    void reportsMatchReferences()
    {
        QFETCH(int, number);
        ShowReport(number, March());
        QCOMPARE(fx->messages.count(), 0);
        DataReport* report = Reports::Existing(number);
        QVERIFY(report);
        QCOMPARE(report->dataMember(), QStringLiteral("command%1").arg(number));
        ReportPreview* window = Reports::Window(number);
        QVERIFY(window && window->isVisible());
        const QString text = ReportText(report->pages());
        // The window must show the very layout that the report holds, so one comparison with the
        // reference covers both.
        QCOMPARE(ReportText(window->pages()), text);
        compareWithReference(text, QStringLiteral("DataReport%1").arg(number));
        // For looking at the paper: TAVRISK_REPORT_PDF_DIR=<folder> writes each report there.
        if (const QString dir = qEnvironmentVariable("TAVRISK_REPORT_PDF_DIR"); !dir.isEmpty())
            QVERIFY(WritePdf(report->pages(), QDir(dir).filePath(report->name() + ".pdf")));
    }

    // Every position of Combo1 covers the span without the rows marked "0";
    // no entry chosen covers it as 全部 does.
    void collectionReportForEachKind_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("licences");
        QTest::addColumn<QStringList>("sums");
        // The licences come in the order in which the payments were stored, not by date: the
        // payment of 10 March was stored last.
        const QStringList all {"1024", "2048", "3072", ""};
        // The rents in the span are 90 + 180 + 270 + 90 = 630, split two to one into 420 and 210.
        // The third sum adds the fines of 10 and 5.50 and gives 645.50.
        const QStringList allSums {"￥420.00", "￥210.00", "￥645.50"};
        QTest::newRow("no entry") << -1 << all << allSums;
        QTest::newRow("全部") << 0 << all << allSums;
        // Kind 1 has the payments of 100 (90 and a fine of 10) and 90. Their rents of 180 split
        // into 120 and 60, and the total with the fine is 190.
        QTest::newRow("1") << 1 << QStringList {"1024", ""} << QStringList {"￥120.00", "￥60.00", "￥190.00"};
        QTest::newRow("2") << 2 << QStringList {"2048"} << QStringList {"￥120.00", "￥60.00", "￥180.00"};
        QTest::newRow("3") << 3 << QStringList {"3072"} << QStringList {"￥180.00", "￥90.00", "￥275.50"};
    }
    void collectionReportForEachKind()
    {
        QFETCH(int, position);
        QFETCH(QStringList, licences);
        QFETCH(QStringList, sums);
        ShowReport(2, March(position));
        DataReport* report = Reports::Existing(2);
        QVERIFY(report);
        QCOMPARE(report->title(), kCollectionTitle);
        QCOMPARE(Column(report, "Section1", "Text1"), licences);
        // Joins the three sums of the closing section into one list: the two shares of the rent,
        // then the total.
        QCOMPARE(Column(report, "Section5", "Function1") + Column(report, "Section5", "Function2")
                     + Column(report, "Section5", "Function3"),
                 sums);
        const DataCommand* command = Reports::Environment()->command("command2");
        QCOMPARE(command->type, CommandType::Text);
        // The request must have put its own query into command2. The plain select would bring in
        // payments outside the span and the marked rows.
        QVERIFY(command->text() != QStringLiteral("select * from sf"));
    }

    // Titles use the year, month and day numbers; a span with no rows (also
    // one whose end lies before its start) shows headers, no rows, zero sums
    // and no message.
    void collectionReportWithoutRows_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("title");
        // No seeded payment was made in November, so the span is valid but empty.
        QTest::newRow("5 November") << QDate(2006, 11, 5) << QDate(2006, 11, 5)
                                    << QStringLiteral("2006.11.5 至 2006.11.5的租金收缴明细表");
        // Payments exist on both of these dates, so a report that swapped the bounds would show
        // rows here.
        QTest::newRow("end before start") << QDate(2006, 3, 31) << QDate(2006, 3, 1)
                                          << QStringLiteral("2006.3.31 至 2006.3.1的租金收缴明细表");
    }
    void collectionReportWithoutRows()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, title);
        ReportInputs in = March(0);
        in.start = start;
        in.end = end;
        ShowReport(2, in);
        QCOMPARE(fx->messages.count(), 0);
        DataReport* report = Reports::Existing(2);
        QVERIFY(report && Reports::Window(2));
        QCOMPARE(report->pages().pageCount(), 1);
        QCOMPARE(Column(report, "Section4", "Label1"), QStringList {title});
        QCOMPARE(Column(report, "Section2", "Heading1"), QStringList {" 牌证号"});
        QVERIFY(Column(report, "Section1", "Text1").isEmpty());
        // A sum over no rows prints as zero, not as an empty field.
        QCOMPARE(Column(report, "Section5", "Function3"), QStringList {"￥0.00"});
    }

    void overdueReportLeavesOutMarkedRows()
    {
        ReportInputs in = March();
        // Only the validity date counts here. By 31 March the payments valid until 20 and 25 March
        // have run out, while the one valid until 1 April has not.
        ShowReport(3, in);
        DataReport* report = Reports::Existing(3);
        QVERIFY(report);
        QCOMPARE(report->title(), QStringLiteral("截2006年3月31日 超期车辆表"));
        // 钱七's payment is before the cut-off but marked "0"; 张三's two equal rows come once.
        QCOMPARE(Column(report, "Section1", "Text1"), (QStringList {"1024", ""}));
        QCOMPARE(Column(report, "Section1", "Text2"), (QStringList {"张三", "孙八"}));
        QCOMPARE(Column(report, "Section1", "Text4"), (QStringList {"2006-3-20", "2006-3-25"}));
        // An open report would come forward with its old cut-off, so it has to go before the
        // second request.
        Reports::DiscardAll();

        // By this date every seeded payment has run out, so only the mark "0" can keep the two
        // marked rows off the list.
        in.cutoff = QDate(2006, 11, 5);
        ShowReport(3, in);
        QCOMPARE(Reports::Existing(3)->title(), QStringLiteral("截2006年11月5日 超期车辆表"));
        QVERIFY(!Column(Reports::Existing(3), "Section1", "Text2").contains("钱七"));
        QVERIFY(!Column(Reports::Existing(3), "Section1", "Text2").contains("赵六"));
    }

    void paymentReportForEmptyLicence()
    {
        ReportInputs in = March();
        // An empty licence selects the payment stored with an empty licence and is not taken to
        // mean every licence.
        in.licence.clear();
        ShowReport(4, in);
        DataReport* report = Reports::Existing(4);
        QVERIFY(report);
        QCOMPARE(report->title(), QStringLiteral("车牌号的租金收缴明细表"));
        QCOMPARE(Column(report, "Section1", "Text2"), QStringList {"2006-3-10"});
        // This report prints its sum as a plain number, without the currency sign and decimals of
        // the collection report.
        QCOMPARE(Column(report, "Section5", "Function1"), QStringList {"90"});
    }

    // While a window stays open its report is brought forward with its old
    // values; closing any of DataReport2..4 discards those three, their
    // windows and the environment, and the next request builds afresh.
    void reportsLiveUntilTheirWindowCloses()
    {
        ShowReport(2, March(1));
        ShowReport(3, March());
        ShowReport(4, March());
        ReportPreview* collection = Reports::Window(2);
        QVERIFY(collection && Reports::Window(3) && Reports::Window(4));
        QVERIFY(collection->isWindow());
        QCOMPARE(collection->windowModality(), Qt::NonModal);
        QVERIFY(QSqlDatabase::contains(DataEnvironment1::connectionName()));

        // Span, kind and licence all differ from the open reports, so any new value that got
        // through would show in a title or a row.
        ReportInputs changed = March(2);
        changed.start = QDate(2006, 1, 1);
        changed.licence = QStringLiteral("2048");
        ShowReport(2, changed);
        QCOMPARE(Reports::Window(2), collection);
        QCOMPARE(Reports::Existing(2)->title(), kCollectionTitle);
        // Kind 1 is still on show, although kind 2 was asked for.
        QCOMPARE(Column(Reports::Existing(2), "Section1", "Text1"), (QStringList {"1024", ""}));

        // DataReport4 runs its query once more, still for licence 1024.
        fx->addPayment("1024", QDate(2006, 6, 1), QDate(2006, 7, 1), 90, 0, "1", "张三");
        ShowReport(4, changed);
        QCOMPARE(Reports::Existing(4)->title(), QStringLiteral("车牌号1024的租金收缴明细表"));
        // Four seeded payments of 1024, the equal pair included, and the new one. Their totals are
        // 90 + 100 + 90 + 90 + 90 = 460.
        QCOMPARE(Column(Reports::Existing(4), "Section1", "Text2").size(), 5);
        QCOMPARE(Column(Reports::Existing(4), "Section5", "Function1"), QStringList {"460"});
        // The new pages must have reached the open window too, not only the report behind it.
        QCOMPARE(ReportText(Reports::Window(4)->pages()), ReportText(Reports::Existing(4)->pages()));

        // Any of the three windows would do. Closing one has to take the other two with it, since
        // they share the environment that goes away.
        QVERIFY(Reports::Window(3)->close());
        QVERIFY(!Reports::Existing(2) && !Reports::Existing(3) && !Reports::Existing(4));
        QVERIFY(!Reports::Window(2) && !Reports::Window(4));
        QVERIFY(!Reports::Environment());
        QVERIFY(!QSqlDatabase::contains(DataEnvironment1::connectionName()));

        ShowReport(2, changed);
        QCOMPARE(Reports::Existing(2)->title(), QStringLiteral("2006.1.1 至 2006.3.31的租金收缴明细表"));
        // The wider span now takes in a payment of kind 2 from 5 January, but that row is marked
        // "0", so 2048 stands alone.
        QCOMPARE(Column(Reports::Existing(2), "Section1", "Text1"), QStringList {"2048"});
        ShowReport(4, changed);
        QCOMPARE(Reports::Existing(4)->title(), QStringLiteral("车牌号2048的租金收缴明细表"));
    }

    // DataReport1 is brought forward unchanged while its window is open and
    // reads the practitioners afresh once it was closed; closing the payment
    // reports leaves it alone.
    void practitionerReportReadsAfreshAfterClose()
    {
        ShowReport(1, {});
        ShowReport(2, March());
        const int before = int(Column(Reports::Existing(1), "Section1", "Text1").size());
        QCOMPARE(before, 3);
        fx->addPractitioner("4096", "周九");
        ShowReport(1, {});
        QCOMPARE(Column(Reports::Existing(1), "Section1", "Text1").size(), before);

        // The environment goes although report 1 is still open, so that report must not depend on
        // it after this point.
        QVERIFY(Reports::Window(2)->close());
        QVERIFY(Reports::Window(1) && Reports::Existing(1));
        QVERIFY(!Reports::Environment());

        QVERIFY(Reports::Window(1)->close());
        QVERIFY(!Reports::Existing(1));
        ShowReport(1, {});
        // The new practitioner is last both by order of entry and by licence, so the check does
        // not depend on the sorting.
        QCOMPARE(Column(Reports::Existing(1), "Section1", "Text1").last(), QStringLiteral("4096"));
    }

    void failingConnectionShowsMessageAndNoPreview()
    {
        QTemporaryDir empty;
        // The folder holds no database, so the connection cannot be opened.
        SetProgramDirForTests(empty.path());
        ShowReport(2, March());
        // Set back before the first check, because a failing check returns at once and would leave
        // the program pointed at the empty folder.
        SetProgramDirForTests(fx->dir());
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY2(fx->messages.last().text.contains(QDir::toNativeSeparators(empty.path())),
                 qPrintable(fx->messages.last().text));
        QVERIFY(!Reports::Existing(2) && !Reports::Window(2) && !Reports::Environment());
    }

    void failingQueryShowsMessageAndNoPreview()
    {
        // Opened first, to show that the failure of another report leaves it alone.
        ShowReport(1, {});
        QVERIFY(fx->exec("DROP TABLE sf"));
        ShowReport(3, March());
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY(fx->messages.last().text.contains("sf"));
        // Neither a half-built report nor its window may stay behind, or the next request would
        // bring it forward.
        QVERIFY(!Reports::Existing(3) && !Reports::Window(3));
        QVERIFY(Reports::Window(1));
    }

    // A rent of 100 stores the shares 66.6666666666667 and 33.3333333333333:
    // the collection report prints them with two decimals on one line, and
    // its rows stand as tall as the others. The practitioners' report has its
    // date line at the right edge.
    void moneyHasTwoDecimalsOnOneLine()
    {
        // Stored after the seeded payments, so its row is the last one in each column read below.
        fx->addPayment("5000", QDate(2006, 3, 5), QDate(2006, 4, 5), 100, 0, "1", "周九");
        ShowReport(2, March());
        DataReport* report = Reports::Existing(2);
        QVERIFY(report);
        QCOMPARE(Column(report, "Section1", "Text3").last(), QStringLiteral("66.67"));
        QCOMPARE(Column(report, "Section1", "Text4").last(), QStringLiteral("33.33"));
        // Heights are gathered as whole hundredths of a millimetre, so tiny floating-point
        // differences do not count as different heights. One entry in the set means that every row
        // is equally tall.
        QSet<int> heights;
        const LaidPage first = report->pages().pages.at(0);
        for (const LaidText& t : first.texts) {
            if (t.section != "Section1")
                continue;
            QCOMPARE(t.lines.size(), 1);
            heights.insert(qRound(t.rect.height() * 100));
        }
        QCOMPARE(heights.size(), 1);

        ShowReport(1, {});
        const LaidReport& list = Reports::Existing(1)->pages();
        // The right edge of the printable area: the paper's width less the right margin of the
        // report's definition.
        const double right = list.pageSizeMm.width() - Reports::Existing(1)->definition().margins.right();
        const LaidPage listed = list.pages.at(0);
        for (const LaidText& t : listed.texts) {
            if (t.section == "Section2" && t.item == "Label3") {
                QVERIFY(t.align & Qt::AlignRight);
                QVERIFY(qAbs(t.rect.right() - right) < 0.01);
            }
        }
    }

    void textsWithoutABreakStayOnOneLine_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::newRow("licence of 20 digits") << "Text1" << "12345678901234567890";
        QTest::newRow("telephone") << "Text5" << "+8613800138000";
        QTest::newRow("formula-like") << "Text7" << "@SUM(A1:A2)";
    }

    // A text with no place to break shrinks to its cell on one line, as the
    // money does; an address of CJK characters still wraps.
    void textsWithoutABreakStayOnOneLine()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        // One practitioner carries the three long texts and the long address together, so each
        // data row looks at a different cell of the same printed line.
        fx->addPractitioner("12345678901234567890", "长号",
                            {{"联系电话", "+8613800138000"}, {"社区", "@SUM(A1:A2)"},
                             {"家庭住址", "北京市东城区东直门南大街一号院三号楼二单元五零一室"}});
        ShowReport(1, {});
        const DataReport* report = Reports::Existing(1);
        QVERIFY(report);
        const LaidText* cell = nullptr;
        const LaidText* address = nullptr;
        // A named copy of the page. The two pointers set in the loop point into it, so it has to
        // live until the last check.
        const LaidPage first = report->pages().pages.at(0);
        for (const LaidText& t : first.texts) {
            if (t.section == "Section1" && t.item == item && t.text == text)
                cell = &t;
            if (t.section == "Section1" && t.item == "Text9" && t.text.startsWith("北京市东城区东直门南大街一号院"))
                address = &t;
        }
        QVERIFY(cell && address);
        QCOMPARE(cell->lines, QStringList {text});
        // Stays 0 if the definition has no such item, and then the width check below fails instead
        // of passing by accident.
        double column = 0;
        for (const ReportItem& field : report->definition().detail.items)
            if (field.name == item)
                column = field.width;
        QVERIFY(cell->font.pointSizeF() < reportstyle::Text().pointSizeF());   // too long for its cell as it was
        // The room for the text is the column's width less the padding on both sides.
        QVERIFY(TextWidthMm(text, cell->font) <= column - 2 * kCellPaddingMm);
        QVERIFY(address->lines.size() > 1);
    }

    // The PDF's text layer holds every text as it is printed: a licence led
    // by a letter keeps its digits, 日, 金, 门 are the ideographs, not the
    // radicals that look like them, and 𠮷 beyond the BMP is there too. Read
    // back with plain pdftotext.
    void pdfTextIsThePrintedText_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("DataReport1") << 1;
        QTest::newRow("DataReport2") << 2;
        QTest::newRow("DataReport3") << 3;
        QTest::newRow("DataReport4") << 4;
    }
    void pdfTextIsThePrintedText()
    {
        QFETCH(int, number);
        // The identity number begins with a zero, and the address contains the characters that
        // have look-alike radicals.
        fx->addPractitioner("A10010", "门户", {{"身份证号", "0101"}, {"家庭住址", "日月路金门巷1号"}});
        // Paid on 5 March and expired on 6 March, so the row is in the March collection as well as
        // in the overdue list. The next payment is dated to do the same.
        fx->addPayment("A10010", QDate(2006, 3, 5), QDate(2006, 3, 6), 100, 0, "1", "门户");
        // A name with a character beyond the BMP (U+20BB7).
        fx->addPractitioner("B20", "𠮷野", {{"家庭住址", "𠮷田町"}});
        fx->addPayment("B20", QDate(2006, 3, 6), QDate(2006, 3, 7), 90, 0, "1", "𠮷野");
        ReportInputs in = March();
        in.licence = QStringLiteral("A10010");
        ShowReport(number, in);
        DataReport* report = Reports::Existing(number);
        QVERIFY(report);
        const QString path = QDir(fx->dir()).filePath("report.pdf");
        QVERIFY(WritePdf(report->pages(), path));
        QProcess pdftotext;
        // The -layout option keeps the columns in place, and the last argument sends the text to
        // standard output. The wait below fails when the program cannot be started or takes longer
        // than 30 seconds.
        pdftotext.start("pdftotext", {"-layout", path, "-"});
        QVERIFY(pdftotext.waitForFinished(30000));
        QCOMPARE(pdftotext.exitCode(), 0);
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        QVERIFY2(text.contains("A10010"), qPrintable(text));
        QVERIFY(text.contains("日期"));
        // Report 4 covers licence A10010 alone, so the other practitioner's name cannot be on it.
        if (number != 4)
            QVERIFY2(text.contains("𠮷野"), qPrintable(text));
        // Spaces between and inside items are the layout's, not the text's.
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // Blanks are removed on both sides of the comparison, so "2006.3.1 至 2006.3.31" is looked
        // up as "2006.3.1至2006.3.31".
        const QString squeezed = QString(text).remove(blanks);
        // The search goes line by line, because a wrapped text may have its neighbours' cells
        // between its lines in the output. Missing lines are gathered first, so one failure shows
        // the whole list.
        QStringList missing;
        for (const LaidPage& page : report->pages().pages)
            for (const LaidText& t : page.texts)
                for (const QString& line : t.lines)
                    if (!squeezed.contains(QString(line).remove(blanks)))
                        missing << line;
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" | ") + "\n" + text));
    }

    // The print dialog opens at the whole report, 1 to N, in Chinese, and
    // offers no free-text page list.
    void printDialogOpensAtTheWholeReport()
    {
        // Enough rows to fill at least three pages; with a single page the range 1 to N would
        // prove little.
        for (int i = 0; i < 120; ++i)
            fx->addPayment(QString::number(5000 + i), QDate(2006, 3, 2), QDate(2006, 4, 2), 90, 0, "1", "测试");
        ShowReport(2, March());
        ReportPreview* window = Reports::Window(2);
        QVERIFY(window);
        const int pages = window->pages().pageCount();
        QVERIFY(pages >= 3);
        QPrinter printer(QPrinter::HighResolution);
        const auto dialog = window->makePrintDialog(&printer);
        // Shown without a modal loop, so the test goes on and can read the fields of the open
        // dialog.
        dialog->show();
        QCOMPARE(dialog->fromPage(), 1);
        QCOMPARE(dialog->toPage(), pages);
        // The spin boxes belong to Qt's own print dialog and are found by their object names
        // there.
        auto* from = dialog->findChild<QSpinBox*>("from");
        auto* to = dialog->findChild<QSpinBox*>("to");
        QVERIFY(from && to);
        QCOMPARE(from->value(), 1);
        QCOMPARE(to->value(), pages);
        QCOMPARE(to->maximum(), pages);
        // Either widget may be absent from the dialog; one that exists must be hidden.
        for (const char* name : {"pagesRadioButton", "pagesLineEdit"})
            if (auto* w = dialog->findChild<QWidget*>(name))
                QVERIFY2(!w->isVisible(), name);
        QStringList buttons;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            buttons << b->text();
        QVERIFY2(buttons.contains(QStringLiteral("打印(&P)")) && buttons.contains(QStringLiteral("取消")),
                 qPrintable(buttons.join(" | ")));
        dialog->reject();
        // The job is named by the report's title.
        report::PreparePrinter(printer, window->pages());
        QCOMPARE(printer.docName(), kCollectionTitle);
    }

    // The preview is closed (the query window's close discards it) while its
    // print dialog is open: the dialog goes with the window, once, and
    // nothing is printed.
    void closingThePreviewUnderItsPrintDialog()
    {
        ShowReport(2, March());
        // The guarded pointers turn null when their objects are deleted, which is how the test
        // sees that window and dialog are gone.
        QPointer<ReportPreview> window = Reports::Window(2);
        QVERIFY(window);
        QPointer<QPrintDialog> dialog;
        // Set before the trigger, since the dialog runs its own event loop and the callback has to
        // run inside it.
        QTimer::singleShot(0, [&] {
            dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            Reports::DiscardAll();   // deleted as the dialog's own loop goes on
        });
        window->printAction()->trigger();
        // The window was deleted while its own action was still running, so reaching this line
        // already shows that the code after the dialog did not touch it.
        QVERIFY(!window);
        QVERIFY(!dialog);
        QVERIFY(!Reports::Window(2));
        QCOMPARE(fx->messages.count(), 0);
    }

    void previewFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        // On the 1024 x 728 area the height is cut to 728 - 32 - 4 = 692 to leave room for the
        // frame. The width of 900 stays and is centred: (1024 - 900) / 2 = 62.
        QTest::addColumn<QRect>("placed");
        // 1024 x 768 with a task bar: shorter than it would be, whole frame in sight.
        QTest::newRow("1024x768") << QRect(0, 0, 1024, 728) << QRect(62, 32, 900, 692);
        // Nothing is cut here. With its frame the window measures 908 x 796 and is centred, so its
        // inside starts at (1920 - 908) / 2 + 4 = 510 and (1040 - 796) / 2 + 32 = 154.
        QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1040) << QRect(510, 154, 900, 760);
        // Both sides are cut, to 800 - 8 = 792 and 600 - 36 = 564. The left edge starts from the
        // screen's own 1920, not from zero.
        QTest::newRow("second screen") << QRect(1920, 0, 800, 600) << QRect(1924, 32, 792, 564);
    }

    // A preview and its frame stand within the screen's free area.
    void previewFitsTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        const QMargins frame(4, 32, 4, 4);
        const QRect got = FitToScreen(QSize(900, 760), frame, available);
        QCOMPARE(got, placed);
        QVERIFY(available.contains(got.marginsAdded(frame)));

        // The numbers above test the calculation alone; this checks a real window with its real
        // frame on the screen at hand.
        ShowReport(2, March());
        ReportPreview* window = Reports::Window(2);
        QVERIFY(window);
        QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
    }

    // The page label follows the page on screen as the operator scrolls.
    void pageLabelFollowsScrolling()
    {
        for (int i = 0; i < 120; ++i)
            fx->addPayment(QString::number(5000 + i), QDate(2006, 3, 2), QDate(2006, 4, 2), 90, 0, "1", "测试");
        ShowReport(2, March());
        ReportPreview* window = Reports::Window(2);
        QVERIFY(window);
        const int pages = window->pages().pageCount();
        // Small enough that the pages do not all fit in view, so there is something to scroll.
        window->resize(700, 600);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        // The preview widget scrolls through a graphics view inside it, which is found by its
        // type.
        auto* view = window->previewWidget()->findChild<QGraphicsView*>();
        QVERIFY(view);
        // The label may change only after events have run, so the check is repeated until it holds
        // or times out.
        QTRY_COMPARE(window->pageLabel()->text().trimmed(), QStringLiteral("1/%1").arg(pages));
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_COMPARE(window->pageLabel()->text().trimmed(), QStringLiteral("%1/%1").arg(pages));
        bar->setValue(bar->minimum());
        QTRY_COMPARE(window->pageLabel()->text().trimmed(), QStringLiteral("1/%1").arg(pages));
    }

    // A layout stopped by the operator shows no preview; a PDF export
    // stopped half-way leaves the earlier file as it was.
    void cancelledLayoutAndExportLeaveNothing()
    {
        for (int i = 0; i < 600; ++i)
            fx->addPayment(QString::number(5000 + i), QDate(2006, 3, 2), QDate(2006, 4, 2), 90, 0, "1", "测试");
        // The 600 added rows carry the layout's progress past step 256, so the cancel strikes
        // while it is under way.
        fx->progress.cancelNextAt(256);
        ShowReport(2, March());
        QVERIFY(fx->progress.tasks().last().cancelled);
        QVERIFY(!Reports::Window(2) && !Reports::Existing(2));
        // Stopping is the operator's own choice, so it is not reported as a failure.
        QCOMPARE(fx->messages.count(), 0);

        // The cancel held for one task only; the same request now goes through.
        ShowReport(2, March());
        ReportPreview* window = Reports::Window(2);
        QVERIFY(window);
        const QString file = QDir(fx->dir()).filePath("earlier.pdf");
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        // Hidden files are listed too, so a temporary file left by the stopped export would show
        // in the comparison at the end.
        const QStringList before = QDir(fx->dir()).entryList(QDir::Files | QDir::Hidden);
        fx->progress.cancelNextAt(2);
        fx->dialogs.answerNext(file);
        QVERIFY(!window->exportPdf());
        QVERIFY(fx->progress.tasks().last().cancelled);
        QCOMPARE(fx->messages.count(), 0);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        QCOMPARE(QDir(fx->dir()).entryList(QDir::Files | QDir::Hidden), before);
    }

    // "导出PDF" writes the previewed pages to the file the operator names.
    void previewExportsPdf()
    {
        for (int i = 0; i < 120; ++i)
            fx->addPayment(QString::number(5000 + i), QDate(2006, 3, 2), QDate(2006, 4, 2), 90, 0, "1", "测试");
        ShowReport(2, March());
        ReportPreview* window = Reports::Window(2);
        QVERIFY(window);
        const int pages = window->pages().pageCount();
        QVERIFY(pages >= 3);

        // The name is given without an extension; the export has to add ".pdf" itself.
        const QString base = QDir(fx->dir()).filePath("收缴明细");
        fx->dialogs.answerNext(base);
        window->pdfAction()->trigger();
        QCOMPARE(fx->dialogs.requests().size(), 1);
        QVERIFY(fx->dialogs.requests().first().save);
        QCOMPARE(fx->dialogs.requests().first().caption, QStringLiteral("导出PDF"));
        QFile file(base + ".pdf");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF-"));
        // The file must have as many pages as the preview, so a lost or doubled page would show.
        QCOMPARE(PdfPageCount(pdf), pages);
        // The message says where the file went, in full.
        QCOMPARE(fx->messages.texts(),
                 QStringList {"PDF文件已导出到：\n" + QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())});
        // The text after the first line break is the path, and it must be a full one.
        QVERIFY(QFileInfo(fx->messages.last().text.section(u'\n', 1)).isAbsolute());

        // Cancelled: nothing written, nothing said.
        QVERIFY(!window->exportPdf());
        // The count still stands at the one message of the first export.
        QCOMPARE(fx->messages.count(), 1);
    }
};

QTEST_MAIN(ReportsTest)
#include "tst_reports.moc"
