// The takings chart: each month's takings by fee kind and the licences
// overdue at its end, against sums worked out here from the rows; its
// span and its exports.
#include <QtTest>

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QImage>
#include <QStackedBarSeries>

#include "FileDialogs.h"
#include "Navigation.h"
#include "QueriesWindows.h"
#include "TakingsChart.h"
#include "TestFixture.h"

class TakingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

    TakingsChart* open()
    {
        return qobject_cast<TakingsChart*>(Navigation::instance().show(WindowId::TakingsChart));
    }

    // Cents by month ("2006-03") and kind, from every row that counts.
    QMap<QString, QMap<QString, qint64>> sums(const QDate& from, const QDate& to) const
    {
        QMap<QString, QMap<QString, qint64>> out;
        for (const QVariantMap& r : fx->rows("sf")) {
            const QDate paid = QDate::fromString(r.value("交纳日期").toString(), Qt::ISODate);
            if (r.value("牌证号").toString() == "0" || paid < from || paid > to)
                continue;
            out[paid.toString("yyyy-MM")][r.value("标记").toString()] += qRound64(r.value("合计").toDouble() * 100);
        }
        return out;
    }

    // Licences overdue at the end of a day, as the ledger stood then.
    qint64 overdueAt(const QDate& day) const
    {
        QMap<QString, QString> latest;
        for (const QVariantMap& r : fx->rows("sf")) {
            const QString paid = r.value("交纳日期").toString();
            const QString licence = r.value("牌证号").toString();
            if (licence != "0" && paid <= day.toString(Qt::ISODate))
                latest[licence] = std::max(latest.value(licence), r.value("有效日期").toString());
        }
        qint64 n = 0;
        for (const QVariantMap& c : fx->rows("cyry")) {
            const QString licence = c.value("牌证号").toString();
            n += latest.contains(licence) && latest.value(licence) < day.toString(Qt::ISODate);
        }
        return n;
    }

    static QString yuan(qint64 cents)
    {
        return QString("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
    }

private slots:
    void init()
    {
        // Today is 10 November 2006.
        fx = std::make_unique<TestFixture>();
        fx->mdi();
        RegisterQueriesWindows();
        for (const char* l : {"A", "B", "C", "D", "E", "F"})
            fx->addPractitioner(l, l);
        // Amounts whose doubles do not add up exactly: 90.1 + 0.2 + 33.35.
        fx->addPayment("A", QDate(2005, 12, 1), QDate(2006, 3, 1), 90.1, 0, "1");
        fx->addPayment("A", QDate(2006, 3, 1), QDate(2006, 6, 1), 0.2, 0, "1");
        fx->addPayment("A", QDate(2006, 3, 31), QDate(2006, 9, 1), 33.35, 0, "2");
        fx->addPayment("B", QDate(2006, 1, 15), QDate(2006, 4, 15), 270, 20.5, "3");
        fx->addPayment("B", QDate(2006, 4, 15), QDate(2006, 11, 30), 270, 0, "1");   // early payer's next period
        fx->addPayment("C", QDate(2006, 2, 28), QDate(2006, 5, 28), 270, 0, "2");
        fx->addPayment("C", QDate(2006, 11, 10), QDate(2007, 2, 10), 270, 10, "");   // no kind, today
        fx->addPayment("D", QDate(2005, 11, 30), QDate(2006, 2, 1), 90, 0, "1");    // before the span
        fx->addPayment("E", QDate(2005, 6, 1), QDate(2005, 9, 1), 270, 0, "1");     // run out long before
        fx->addPayment("F", QDate(2006, 4, 10), QDate(2005, 10, 1), 90, 0, "2");    // taken after it ran out
        fx->addPayment("H", QDate(2006, 6, 1), QDate(2006, 7, 1), 90, 0, "1");      // removed practitioner
        fx->addPayment("0", QDate(2006, 6, 1), QDate(2006, 7, 1), 999, 0, "1");     // marked for deletion
    }
    void cleanup() { fx.reset(); }

    // The last twelve months by default; every figure against the rows.
    void theFiguresAreTheSumsOfTheRows()
    {
        TakingsChart* w = open();
        QVERIFY(w);
        QCOMPARE(w->DTPicker1->date(), QDate(2005, 12, 1));
        QCOMPARE(w->DTPicker2->date(), QDate(2006, 11, 1));
        const TakingsFigures& f = w->figures();
        QCOMPARE(f.months.size(), 12);
        QCOMPARE(f.kinds, QStringList({"1", "2", "3", ""}));
        const auto want = sums(QDate(2005, 12, 1), QDate(2006, 11, 30));
        QCOMPARE(want.value("2006-03").value("1") + want.value("2006-03").value("2"), qint64(3355));
        for (int c = 0; c < f.months.size(); ++c) {
            const TakingsMonth& m = f.months.at(c);
            const QString key = m.month.toString("yyyy-MM");
            qint64 total = 0;
            for (int k = 0; k < f.kinds.size(); ++k) {
                const qint64 cents = want.value(key).value(f.kinds.at(k));
                total += cents;
                QCOMPARE(m.cents.value(f.kinds.at(k)), cents);
                QCOMPARE(w->Table1->item(k, c)->text(), yuan(cents));
            }
            QCOMPARE(m.totalCents, total);
            QCOMPARE(w->Table1->item(int(f.kinds.size()), c)->text(), yuan(total));
            const QDate end = std::min(m.month.addMonths(1).addDays(-1), QDate(2006, 11, 10));
            QVERIFY(m.overdueAtEnd.has_value());
            QCOMPARE(*m.overdueAtEnd, overdueAt(end));
            QCOMPARE(w->Table1->item(int(f.kinds.size()) + 1, c)->text(), QString::number(overdueAt(end)));
        }
        // A few of the counts, as meant: E overdue all along, D from
        // February on, F once its first payment was taken in April, C from
        // the end of May until it paid today, A from September; B's next
        // period began on 15 April.
        QCOMPARE(*f.months.at(0).overdueAtEnd, qint64(1));    // 2005-12: E
        QCOMPARE(*f.months.at(2).overdueAtEnd, qint64(2));    // 2006-02: D, E
        QCOMPARE(*f.months.at(3).overdueAtEnd, qint64(2));    // 2006-03: D, E
        QCOMPARE(*f.months.at(4).overdueAtEnd, qint64(3));    // 2006-04: D, E, F
        QCOMPARE(*f.months.at(9).overdueAtEnd, qint64(5));    // 2006-09: A, C, D, E, F
        QCOMPARE(*f.months.at(11).overdueAtEnd, qint64(4));   // today: C paid today
        // The chart: one bar set a kind, stacked, with the month's figures.
        auto* bars = qobject_cast<QStackedBarSeries*>(w->ChartView1->chart()->series().first());
        QVERIFY(bars);
        QCOMPARE(bars->count(), 4);
        QCOMPARE(bars->barSets().at(1)->label(), QString("交费种类2"));
        QCOMPARE(bars->barSets().at(3)->label(), QString("未注明"));
        QCOMPARE(bars->barSets().at(1)->at(3), 33.35);   // 2006-03, kind 2
    }

    // A span of other months; a month to come has no overdue count; a span
    // that ends before it begins is refused.
    void aChosenSpan()
    {
        TakingsChart* w = open();
        w->DTPicker1->setDate(QDate(2006, 10, 1));
        w->DTPicker2->setDate(QDate(2007, 1, 1));
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        const TakingsFigures& f = w->figures();
        QCOMPARE(f.months.size(), 4);
        QCOMPARE(f.months.at(1).totalCents, qint64(28000));   // C today
        QVERIFY(f.months.at(1).overdueAtEnd.has_value());
        QVERIFY(!f.months.at(2).overdueAtEnd.has_value());
        QCOMPARE(w->Table1->item(int(f.kinds.size()) + 1, 2)->text(), QString());

        w->DTPicker1->setDate(QDate(2007, 2, 1));
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"日期选择错误！"});
        QCOMPARE(w->figures().months.size(), 4);   // as it was
    }

    // 导出PNG and 导出PDF write the files named in the dialog.
    void exportsThePictureAndThePage()
    {
        TakingsChart* w = open();
        QStringList asked;
        const QString png = fx->dir() + "/图表";
        const QString pdf = fx->dir() + "/图表.pdf";
        SetFileDialogHandler([&](const FileDialogRequest& r) {
            asked << r.caption;
            return r.caption == "导出PNG" ? png : pdf;
        });
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QTest::mouseClick(w->Command3, Qt::LeftButton);
        SetFileDialogHandler({});
        QCOMPARE(asked, QStringList({"导出PNG", "导出PDF"}));
        const QImage image(png + ".png");
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), w->picture().size());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        QVERIFY(file.size() > 5000);
        QCOMPARE(fx->messages.count(), 2);
        QVERIFY(fx->messages.texts().at(0).startsWith("图片已导出到："));
        QVERIFY(fx->messages.texts().at(1).startsWith("PDF文件已导出到："));
    }
};

QTEST_MAIN(TakingsTest)
#include "tst_takings.moc"
