// The arrears page of the query window (欠费名单), its printed list and the
// dashboard's counts: each registered licence's latest valid-until date among
// the payments that count, against a cut-off.
#include <QtTest>
#include <algorithm>

#include "ArrearsReport.h"
#include "DateText.h"
#include "FileDialogs.h"
#include "QueryTestSupport.h"
#include "ReportPreview.h"
#include "ShellWindows.h"
#include "TestFixture.h"
#include "gljm.h"

class ArrearsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

    // The list as the rows of the ledger give it, worked out here from
    // every row: per registered licence the latest 有效日期 of its payments
    // (rows marked "0" are no licence's), overdue before the cut-off, the
    // longest first, ties by licence. Rows "licence|name|phone|date|days".
    QStringList expected(const QDate& cutoff, int days, qint64* dueSoon) const
    {
        QMap<QString, QString> latest;   // ISO dates compare as texts
        for (const QVariantMap& r : fx->rows("sf")) {
            const QString licence = r.value("牌证号").toString();
            const QString valid = r.value("有效日期").toString();
            if (licence == "0" || valid.isEmpty())
                continue;
            if (valid > latest.value(licence))
                latest[licence] = valid;
        }
        struct Row {
            QDate valid;
            QString licence, text;
        };
        QList<Row> rows;
        *dueSoon = 0;
        for (const QVariantMap& c : fx->rows("cyry")) {
            const QString licence = c.value("牌证号").toString();
            if (!latest.contains(licence))
                continue;
            const QDate valid = QDate::fromString(latest.value(licence), Qt::ISODate);
            if (valid >= cutoff && valid <= cutoff.addDays(days))
                ++*dueSoon;
            if (valid >= cutoff)
                continue;
            rows << Row{valid, licence,
                        QStringList{licence, c.value("姓名").toString(), c.value("联系电话").toString(),
                                    DateDisplayText(valid), QString::number(valid.daysTo(cutoff))}
                            .join('|')};
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a.valid != b.valid ? a.valid < b.valid : a.licence < b.licence;
        });
        QStringList out;
        for (const Row& r : rows)
            out << r.text;
        return out;
    }

    static QStringList shown(const cx_cxgn* w)
    {
        QStringList out;
        const QAbstractItemModel* m = w->ArrearsGrid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->data(m->index(r, c)).toString();
            out << cells.join('|');
        }
        return out;
    }

    void practitioner(const QString& licence, const QString& name, const QString& phone)
    {
        fx->addPractitioner(licence, name, {{"联系电话", phone}});
    }

private slots:
    void init()
    {
        // Today is 10 November 2006.
        fx = std::make_unique<TestFixture>();
        fx->mdi();
        RegisterShellWindows();
        RegisterQueriesWindows();
        practitioner("A", "甲", "1301");
        practitioner("B", "乙", "1302");
        practitioner("C", "丙", "1303");
        practitioner("D", "丁", "1304");
        practitioner("E", "戊", "1305");
        practitioner("F", "己", "1306");
        practitioner("G", "庚", "1307");
        practitioner("I", "辛", "1309");   // registered, never paid
        practitioner("京B12345", "壬", "1310");
        practitioner("L", "癸", "1311");
        // A: its latest payment counts, not the first one; G ties with A.
        fx->addPayment("A", QDate(2006, 8, 1), QDate(2006, 9, 1), 90);
        fx->addPayment("A", QDate(2006, 5, 1), QDate(2006, 6, 1), 90);
        fx->addPayment("G", QDate(2006, 8, 1), QDate(2006, 9, 1), 90);
        fx->addPayment("B", QDate(2006, 10, 9), QDate(2006, 11, 9), 90);    // the day before
        fx->addPayment("C", QDate(2006, 10, 10), QDate(2006, 11, 10), 90);  // the day itself
        fx->addPayment("D", QDate(2006, 10, 17), QDate(2006, 11, 17), 90);  // the seventh day after
        fx->addPayment("E", QDate(2006, 10, 18), QDate(2006, 11, 18), 90);  // the eighth
        fx->addPayment("F", QDate(2006, 2, 1), QDate(2006, 5, 1), 270);
        fx->addPayment("F", QDate(2006, 11, 10), QDate(2007, 2, 10), 270);  // paid up
        fx->addPayment("京B12345", QDate(2006, 9, 1), QDate(2006, 10, 1), 90);
        fx->addPayment("L", QDate(2006, 11, 1), QDate(2007, 1, 1), 180);    // to be deleted
        fx->addPayment("L", QDate(2006, 9, 20), QDate(2006, 10, 20), 90);
        fx->addPayment("H", QDate(2005, 12, 1), QDate(2006, 1, 1), 90);     // removed from cyry
        fx->addPayment("0", QDate(2005, 12, 1), QDate(2006, 1, 1), 90);     // marked for deletion
    }
    void cleanup() { fx.reset(); }

    // The page against the list worked out from the rows, at several
    // cut-offs and spans of days.
    void listsTheLatestPaymentOfEachLicence_data()
    {
        QTest::addColumn<QDate>("cutoff");
        QTest::addColumn<int>("days");
        QTest::newRow("today, a week") << QDate(2006, 11, 10) << 7;
        QTest::newRow("today, none ahead") << QDate(2006, 11, 10) << 0;
        QTest::newRow("a day after the ties") << QDate(2006, 9, 2) << 30;
        QTest::newRow("after every date") << QDate(2008, 1, 1) << 7;
        QTest::newRow("before every date, half a year ahead") << QDate(2006, 6, 1) << 180;
    }
    void listsTheLatestPaymentOfEachLicence()
    {
        QFETCH(QDate, cutoff);
        QFETCH(int, days);
        cx_cxgn* w = OpenQueryWindow();
        QCOMPARE(w->DTPicker5->date(), QDate(2006, 11, 10));
        QCOMPARE(w->Spin1->value(), 7);
        w->SSTab1->setCurrentIndex(4);
        w->DTPicker5->setDate(cutoff);
        w->Spin1->setValue(days);
        QTest::mouseClick(w->Command14, Qt::LeftButton);

        qint64 dueSoon = 0;
        const QStringList want = expected(cutoff, days, &dueSoon);
        QCOMPARE(shown(w), want);
        QCOMPARE(w->Label20->text(),
                 QString("欠费车辆：%1 辆    %2 天内到期：%3 辆").arg(want.size()).arg(days).arg(dueSoon));
        QCOMPARE(fx->messages.texts(), want.isEmpty() ? QStringList{"没有欠费车辆"} : QStringList{});
    }

    // The figures the table above must give at today's cut-off, written
    // out: the worked-out list is checked against them once.
    void theWorkedOutListIsTheOneMeant()
    {
        qint64 dueSoon = 0;
        QCOMPARE(expected(QDate(2006, 11, 10), 7, &dueSoon),
                 QStringList({"A|甲|1301|2006-9-1|70", "G|庚|1307|2006-9-1|70", "京B12345|壬|1310|2006-10-1|40",
                              "B|乙|1302|2006-11-9|1"}));
        QCOMPARE(dueSoon, 2);   // C on the day, D on the seventh
    }

    // A payment deleted on page 0 no longer keeps its licence paid up.
    void aDeletedPaymentNoLongerCounts()
    {
        cx_cxgn* w = OpenQueryWindow();
        QTest::keyClicks(w->Text1, "L");
        QTest::keyClick(w->Text1, Qt::Key_Return);
        QCOMPARE(w->DataGrid1->model()->rowCount(), 2);
        QCOMPARE(GridColumnTexts(w->DataGrid1, 2).first(), QString("2007-1-1"));
        QTest::mouseClick(w->Command12, Qt::LeftButton);
        w = OpenQueryWindow();
        QCOMPARE(w->DataGrid1->model()->rowCount(), 1);
        w->SSTab1->setCurrentIndex(4);
        w->Spin1->setFocus();
        QTest::keyClick(w->Spin1, Qt::Key_Return);   // Enter runs the query as the button does
        qint64 dueSoon = 0;
        const QStringList want = expected(QDate(2006, 11, 10), 7, &dueSoon);
        QVERIFY(want.contains("L|癸|1311|2006-10-20|21"));
        QCOMPARE(shown(w), want);
    }

    // The dashboard counts today's arrears and the week ahead, and its
    // button opens the page listed at today's date.
    void theDashboardCountsAndOpensThePage()
    {
        fx->setToday(QDate(2006, 11, 12));
        auto* d = qobject_cast<gljm*>(Navigation::instance().show(WindowId::Dashboard));
        QVERIFY(d);
        qint64 dueSoon = 0;
        const QStringList want = expected(QDate(2006, 11, 12), 7, &dueSoon);
        QTRY_COMPARE(d->Label4->text(), QString("欠费车辆：%1 辆    7 天内到期：%2 辆").arg(want.size()).arg(dueSoon));
        QCOMPARE(want.size(), 5);   // C has run out since the 10th
        QCOMPARE(dueSoon, 2);       // D and E

        QTest::mouseClick(d->Command5, Qt::LeftButton);
        cx_cxgn* w = qobject_cast<cx_cxgn*>(Navigation::instance().window(WindowId::Query));
        QVERIFY(w);
        QVERIFY(!Navigation::instance().isShown(WindowId::Dashboard));
        QCOMPARE(w->SSTab1->currentIndex(), 4);
        QCOMPARE(w->DTPicker5->date(), QDate(2006, 11, 12));
        QCOMPARE(shown(w), want);
    }

    // 报表打印 lays out the rows of the page, in its order, with the counts.
    void thePrintedListHoldsThePageRows()
    {
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(4);
        QTest::mouseClick(w->Command15, Qt::LeftButton);   // runs the query first
        ReportPreview* preview = ArrearsReportWindow();
        QVERIFY(preview);
        QStringList printed;
        for (const report::LaidPage& page : preview->pages().pages)
            for (const report::LaidText& t : page.texts)
                printed << t.text;
        QVERIFY(printed.contains("截2006年11月10日 欠费名单"));
        QVERIFY(printed.contains("欠费车辆：4 辆    7 天内到期：2 辆"));
        // The detail cells, row by row, as the page shows them.
        QStringList cells;
        for (const QString& row : shown(w))
            cells << row.split('|');
        QStringList detail;
        for (const QString& t : printed)
            if (cells.contains(t))
                detail << t;
        QCOMPARE(detail, cells);

        // The preview writes it as PDF and as a workbook.
        SetFileDialogHandler([this](const FileDialogRequest& r) {
            return fx->dir() + (r.caption.contains("PDF") ? "/欠费.pdf" : "/欠费.xlsx");
        });
        QVERIFY(preview->exportPdf());
        QVERIFY(preview->exportExcel());
        SetFileDialogHandler({});
        for (const auto& [file, magic] : {std::pair{"/欠费.pdf", "%PDF"}, std::pair{"/欠费.xlsx", "PK\x03\x04"}}) {
            QFile f(fx->dir() + file);
            QVERIFY2(f.open(QIODevice::ReadOnly), file);
            QCOMPARE(f.read(4), QByteArray(magic));
        }
        preview->close();
    }
};

QTEST_MAIN(ArrearsTest)
#include "tst_arrears.moc"
