// The query window's date pickers take a date as a clerk types it after a
// click anywhere in the field: year, month, day.
#include <QLineEdit>
#include <QtTest>
#include <memory>

#include "QueryTestSupport.h"
#include "TestFixture.h"

// Drives the query window's date pickers with simulated mouse and keyboard input. Each data row
// gets a fresh fixture and window; the field is clicked at a fraction of its width, then the typed
// text must give the expected date, whichever part of the field the click hit.
class DatePickersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        fx->mdi();
        RegisterQueriesWindows();
    }
    void cleanup() { fx.reset(); }

    void typedDateAfterAClick_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<double>("where");      // where the click lands, across the field
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("start, click on the day") << "DTPicker1" << 0.6 << "20061105" << QDate(2006, 11, 5);
        QTest::newRow("end, click on the month") << "DTPicker2" << 0.45 << "2006-3-31" << QDate(2006, 3, 31);
        QTest::newRow("cut-off, click on the year") << "DTPicker4" << 0.1 << "2007-1-15" << QDate(2007, 1, 15);
        // The digits fill the sections greedily, 2007, then 11, then 5, so this is 5 November and
        // not 15 January.
        QTest::newRow("cut-off, no separators") << "DTPicker4" << 0.9 << "2007115" << QDate(2007, 11, 5);
    }
    void typedDateAfterAClick()
    {
        QFETCH(QString, picker);
        QFETCH(double, where);
        QFETCH(QString, typed);
        QFETCH(QDate, expected);
        cx_cxgn* w = OpenQueryWindow();
        QVERIFY(w);
        auto* edit = w->findChild<QDateEdit*>(picker);
        QVERIFY(edit);
        // The picker's grandparent is its tab page; it has to be in front before the field can
        // take a click.
        w->SSTab1->setCurrentWidget(edit->parentWidget()->parentWidget());
        QLineEdit* line = edit->findChild<QLineEdit*>();
        QVERIFY(line);
        QCOMPARE(line->text(), edit->date().toString("yyyy-M-d"));
        const QPoint at(int(line->width() * where), line->height() / 2);
        QTest::mouseClick(line, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        // The click lands 10 to 90 percent across, yet typing must start at the year.
        QCOMPARE(edit->currentSection(), QDateTimeEdit::YearSection);
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->date(), expected);
    }
};

QTEST_MAIN(DatePickersTest)
#include "tst_datepickers.moc"
