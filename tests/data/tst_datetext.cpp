// The date texts: display, dashed, split, joined, and reading them back.
#include <QtTest>

#include "DateText.h"

// Checks the functions that write a date as text, cut a text into year, month and day, and read a
// text back as a date. The data functions pair an input with the exact result wanted, including
// texts that must be refused. display() also reads its text back, and
// theThreeFormsNameTheSameDay() sends one day through three ways of writing it and expects the
// same date from each.
class DateTextTest : public QObject {
    Q_OBJECT
private slots:
    void display_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("one-digit day") << QDate(2006, 11, 5) << "2006-11-5";
        QTest::newRow("two digits") << QDate(2006, 12, 15) << "2006-12-15";
        QTest::newRow("one-digit both") << QDate(2007, 1, 1) << "2007-1-1";
        QTest::newRow("january 5") << QDate(2007, 1, 5) << "2007-1-5";
    }
    void display()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(DateDisplayText(date), text);
        QCOMPARE(ReadDateText(text), std::optional<QDate>(date));
    }

    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("yields");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::newRow("8 chars") << "2007-1-1" << true << "2007" << "1" << "1";
        QTest::newRow("9, day of one") << "2006-11-5" << true << "2006" << "11" << "5";
        // As long as "2006-11-5", so the length alone cannot tell where the month ends; the place
        // of the second dash has to decide.
        QTest::newRow("9, month of one") << "2006-1-15" << true << "2006" << "1" << "15";
        QTest::newRow("10 chars") << "2006-12-15" << true << "2006" << "12" << "15";
        QTest::newRow("empty") << "" << false << "keep" << "keep" << "keep";
        QTest::newRow("11 chars") << "2006-12-155" << false << "keep" << "keep" << "keep";
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(bool, yields);
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, day);
        // The three results start as "keep", which shows that a refused text leaves the caller's
        // values untouched.
        QString y = "keep", m = "keep", d = "keep";
        QCOMPARE(SplitDateText(text, y, m, d), yields);
        QCOMPARE(y, year);
        QCOMPARE(m, month);
        QCOMPARE(d, day);
    }

    void dashed_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("dashed");
        QTest::newRow("eight digits") << "19810101" << "1981-01-01";
        QTest::newRow("5 November 2006") << "20061105" << "2006-11-05";
        // The expected texts fit a cut into the first four characters, characters five and six,
        // and the last two. Here that gives 2006, 11 and 15, the sixth character serving both
        // month and day.
        QTest::newRow("seven: char 6 twice") << "2006115" << "2006-11-15";
        QTest::newRow("display text") << "1981-1-1" << "1981--1--1";
        // With four characters nothing is left for the month, while the last two are taken from
        // the year: 2006, nothing, 06.
        QTest::newRow("four") << "2006" << "2006--06";
        QTest::newRow("empty") << "" << "--";
    }
    void dashed()
    {
        QFETCH(QString, digits);
        QFETCH(QString, dashed);
        QCOMPARE(DashedDate(digits), dashed);
    }

    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");   // invalid: cannot be read
        QTest::newRow("dashed") << "2006-11-05" << QDate(2006, 11, 5);
        QTest::newRow("display") << "2006-11-5" << QDate(2006, 11, 5);
        QTest::newRow("joined") << "2007-2-10" << QDate(2007, 2, 10);
        QTest::newRow("joined two-digit day") << "2006-12-05" << QDate(2006, 12, 5);
        QTest::newRow("31 February") << "2007-2-31" << QDate();
        QTest::newRow("31 April") << "2006-4-31" << QDate();
        QTest::newRow("29 February common year") << "2007-2-29" << QDate();
        QTest::newRow("29 February leap year") << "2008-2-29" << QDate(2008, 2, 29);
        QTest::newRow("month 13") << "2006-13-1" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("no year") << "-2-10" << QDate();
        // This is what dashed_data() expects for "1981-1-1", so a display text put through
        // DashedDate() can no longer be read.
        QTest::newRow("dashed of display") << "1981--1--1" << QDate();
        QTest::newRow("letters") << "2006-1a-01" << QDate();
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const auto read = ReadDateText(text);
        // An invalid QDate in the row stands for "no value", so one column serves both outcomes.
        QCOMPARE(read.has_value(), date.isValid());
        if (read)
            QCOMPARE(*read, date);
    }

    void theThreeFormsNameTheSameDay()
    {
        const QDate day(2006, 11, 5);
        QCOMPARE(ReadDateText(DashedDate("20061105")), std::optional<QDate>(day));
        QCOMPARE(ReadDateText(DateDisplayText(day)), std::optional<QDate>(day));
        QCOMPARE(ReadDateText(JoinedDateText("2006", "11", "05")), std::optional<QDate>(day));
    }
};

QTEST_APPLESS_MAIN(DateTextTest)
#include "tst_datetext.moc"
