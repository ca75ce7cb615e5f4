// The date texts: display, dashed, split, joined, and reading them back.
#include <QtTest>

#include "DateText.h"

// Checks the date texts in both directions. DateDisplayText, DashedDate and JoinedDateText build a
// text, SplitDateText takes one apart, and ReadDateText and ReadTypedDate turn text into a QDate.
// ReadDateText returns an empty optional for what it cannot read, while ReadTypedDate also applies
// a form and a range and names the problem, which TypedDateMessage puts into words. The day taken
// as today is fixed, so results do not depend on the clock.
class DateTextTest : public QObject {
    Q_OBJECT
private slots:
    // Month and day are written without leading zeros, so the text is 8 to 10 characters long.
    void display_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("one-digit day") << QDate(2006, 11, 5) << "2006-11-5";
        QTest::newRow("two digits") << QDate(2006, 12, 15) << "2006-12-15";
        QTest::newRow("one-digit both") << QDate(2007, 1, 1) << "2007-1-1";
        QTest::newRow("january 5") << QDate(2007, 1, 5) << "2007-1-5";
    }
    // Each row is also read back, so a change to the display form that ReadDateText cannot follow
    // fails here.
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
        // This row and the next both have nine characters but break at different places, so the
        // length alone does not tell where the month ends.
        QTest::newRow("9, day of one") << "2006-11-5" << true << "2006" << "11" << "5";
        QTest::newRow("9, month of one") << "2006-1-15" << true << "2006" << "1" << "15";
        QTest::newRow("10 chars") << "2006-12-15" << true << "2006" << "12" << "15";
        // On a refused text the three outputs must stay as they were; "keep" is the value split()
        // puts in them before the call.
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
        QString y = "keep", m = "keep", d = "keep";
        QCOMPARE(SplitDateText(text, y, m, d), yields);
        QCOMPARE(y, year);
        QCOMPARE(m, month);
        QCOMPARE(d, day);
    }

    // DashedDate cuts by position and checks nothing: the first four characters, the two after
    // them, and the last two, joined by dashes.
    void dashed_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("dashed");
        QTest::newRow("eight digits") << "19810101" << "1981-01-01";
        QTest::newRow("5 November 2006") << "20061105" << "2006-11-05";
        // In 2006115 the middle piece is 11 and the last two characters are 15, so the sixth
        // character is used in both.
        QTest::newRow("seven: char 6 twice") << "2006115" << "2006-11-15";
        // The dashes of the display text are taken as ordinary characters: the pieces are 1981, -1
        // and -1.
        QTest::newRow("display text") << "1981-1-1" << "1981--1--1";
        // Nothing is left for the middle piece, and the last two characters are taken from the
        // year again.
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
        // A day past the end of its month is refused, not carried over into the next month.
        QTest::newRow("31 February") << "2007-2-31" << QDate();
        QTest::newRow("31 April") << "2006-4-31" << QDate();
        QTest::newRow("29 February common year") << "2007-2-29" << QDate();
        QTest::newRow("29 February leap year") << "2008-2-29" << QDate(2008, 2, 29);
        QTest::newRow("month 13") << "2006-13-1" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("no year") << "-2-10" << QDate();
        // This is what DashedDate makes of a display text, so the mistake of passing it one shows
        // up when the result is read.
        QTest::newRow("dashed of display") << "1981--1--1" << QDate();
        QTest::newRow("letters") << "2006-1a-01" << QDate();
        // The whole text must match. A regular expression ending in $ would let a final line break
        // through.
        QTest::newRow("line break after it") << "2006-11-5\n" << QDate();
        QTest::newRow("blank after it") << "2006-11-5 " << QDate();
        // Unicode counts full-width digits as digits, and QChar::isDigit accepts them, so a check
        // for digits has to be limited to 0 to 9.
        QTest::newRow("full-width digits") << "２００６-11-5" << QDate();
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const auto read = ReadDateText(text);
        // An invalid date in the table stands for an empty optional, so no separate column is
        // needed for failure.
        QCOMPARE(read.has_value(), date.isValid());
        if (read)
            QCOMPARE(*read, date);
    }

    // What an operator may type into a date field: the field's forms, a
    // four-digit year, a real day, within the field's range.
    void typedDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dashedToo");   // the field also takes 2006-11-5
        QTest::addColumn<bool>("birth");       // birth-date range, else payment range
        QTest::addColumn<QDate>("date");
        // The problem is kept as an int, so the enum needs no metatype declaration; typedDates()
        // casts the result the same way.
        QTest::addColumn<int>("problem");
        const int none = int(TypedDateProblem::None), form = int(TypedDateProblem::Form),
                  noDay = int(TypedDateProblem::NoSuchDay), range = int(TypedDateProblem::OutOfRange);
        // today is 10 November 2006
        QTest::newRow("eight digits") << "20061105" << false << false << QDate(2006, 11, 5) << none;
        // The year needs four digits; no century is added to 06.
        QTest::newRow("six digits") << "061105" << false << false << QDate() << form;
        QTest::newRow("seven digits") << "2006115" << false << false << QDate() << form;
        QTest::newRow("nine digits") << "200611050" << false << false << QDate() << form;
        QTest::newRow("dashed where only digits are taken") << "2006-11-5" << false << false << QDate() << form;
        QTest::newRow("blank after digits") << "20061105 " << false << false << QDate() << form;
        QTest::newRow("blank before digits") << " 20061105" << false << false << QDate() << form;
        QTest::newRow("line break after digits") << "20061105\n" << false << false << QDate() << form;
        QTest::newRow("full-width digits") << "２００６１１０５" << false << false << QDate() << form;
        QTest::newRow("letters") << "2006110a" << false << false << QDate() << form;
        QTest::newRow("empty") << "" << false << false << QDate() << form;
        // Eight digits satisfy the form, so the problem is now the calendar day and no longer the
        // form.
        QTest::newRow("month 13") << "20061305" << false << false << QDate() << noDay;
        QTest::newRow("31 November") << "20061131" << false << false << QDate() << noDay;
        QTest::newRow("29 February, common year") << "20050229" << false << false << QDate() << noDay;
        QTest::newRow("29 February, leap year") << "20040229" << false << false << QDate(2004, 2, 29) << none;
        QTest::newRow("day 00") << "20061100" << false << false << QDate() << noDay;
        // Payment dates run from 1990-1-1 to one year after today, both ends included: 20071110
        // passes and 20071111 does not.
        QTest::newRow("first payment day") << "19900101" << false << false << QDate(1990, 1, 1) << none;
        QTest::newRow("day before it") << "19891231" << false << false << QDate() << range;
        QTest::newRow("a year after today") << "20071110" << false << false << QDate(2007, 11, 10) << none;
        QTest::newRow("the day after that") << "20071111" << false << false << QDate() << range;
        QTest::newRow("9999") << "99991231" << false << false << QDate() << range;
        // Read as 5 November would be wrong here: the digits give year 611, month 05, day 05, a
        // real day that only the range refuses.
        QTest::newRow("year 0611") << "06110505" << false << false << QDate() << range;
        QTest::newRow("display form") << "2006-11-5" << true << false << QDate(2006, 11, 5) << none;
        QTest::newRow("dashed two digits") << "2006-11-05" << true << false << QDate(2006, 11, 5) << none;
        QTest::newRow("dashed, one-digit month") << "2006-1-15" << true << false << QDate(2006, 1, 15) << none;
        // The dashed form is an addition, and eight digits stay valid in such a field.
        QTest::newRow("eight digits where dashes are taken") << "20061105" << true << false << QDate(2006, 11, 5) << none;
        QTest::newRow("two-digit year") << "06-11-5" << true << false << QDate() << form;
        QTest::newRow("three-digit month") << "2006-011-5" << true << false << QDate() << form;
        QTest::newRow("empty piece") << "2006--5" << true << false << QDate() << form;
        QTest::newRow("slashes") << "2006/11/5" << true << false << QDate() << form;
        QTest::newRow("line break after display form") << "2006-11-5\n" << true << false << QDate() << form;
        QTest::newRow("blank after display form") << "2006-11-5 " << true << false << QDate() << form;
        // QString::toInt would read +1 as 1, so each piece must be checked for digits and not just
        // converted.
        QTest::newRow("sign in a piece") << "2006-+1-5" << true << false << QDate() << form;
        QTest::newRow("30 February dashed") << "2006-2-30" << true << false << QDate() << noDay;
        // Birth dates run from 1900-1-1 to today, both included. Unlike payments they may not lie
        // in the future, so tomorrow is already out of range.
        QTest::newRow("birth: earliest") << "19000101" << false << true << QDate(1900, 1, 1) << none;
        QTest::newRow("birth: before it") << "18991231" << false << true << QDate() << range;
        QTest::newRow("birth: today") << "20061110" << false << true << QDate(2006, 11, 10) << none;
        QTest::newRow("birth: tomorrow") << "20061111" << false << true << QDate() << range;
        QTest::newRow("birth: 8101-05-05") << "81010505" << false << true << QDate() << range;
    }
    void typedDates()
    {
        QFETCH(QString, text);
        QFETCH(bool, dashedToo);
        QFETCH(bool, birth);
        QFETCH(QDate, date);
        QFETCH(int, problem);
        const QDate today(2006, 11, 10);
        const DateRange range = birth ? BirthDateRange(today) : PaymentDateRange(today);
        const TypedDateForm form = dashedToo ? TypedDateForm::DashedOrEightDigits : TypedDateForm::EightDigits;
        const TypedDate typed = ReadTypedDate(text, form, range);
        QCOMPARE(int(typed.problem), problem);
        // ok() must agree with the table: a row has a valid date exactly when no problem is
        // expected.
        QCOMPARE(typed.ok(), date.isValid());
        if (typed.ok())
            QCOMPARE(typed.date, date);
    }

    void typedDateMessagesNameFieldFormAndRange()
    {
        const DateRange range = PaymentDateRange(QDate(2006, 11, 10));
        QCOMPARE(TypedDateMessage("交纳日期", "061105", TypedDateForm::EightDigits, range, TypedDateProblem::Form),
                 QString("交纳日期格式有误：请输入8位数字，如19810101。"));
        // The example in the message follows the form, so a field that takes dashes shows both
        // ways of typing.
        QCOMPARE(TypedDateMessage("登记日期", "06-11-5", TypedDateForm::DashedOrEightDigits, range,
                                  TypedDateProblem::Form),
                 QString("登记日期格式有误：请输入如2006-11-5的日期，或8位数字，如20061105。"));
        QCOMPARE(TypedDateMessage("交纳日期", "20061131", TypedDateForm::EightDigits, range,
                                  TypedDateProblem::NoSuchDay),
                 QString("交纳日期“20061131”不是日历上的日期，请重新输入（8位数字，如19810101）。"));
        // The limits come from the range passed in and are written in display form: a today of
        // 2006-11-10 gives 2007-11-10 as the last day.
        QCOMPARE(TypedDateMessage("交纳日期", "99991231", TypedDateForm::EightDigits, range,
                                  TypedDateProblem::OutOfRange),
                 QString("交纳日期“99991231”超出范围：应在1990-1-1至2007-11-10之间，请重新输入。"));
        // With no problem there is no message, even for an empty text.
        QVERIFY(TypedDateMessage("出生年月", "", TypedDateForm::EightDigits, range, TypedDateProblem::None).isEmpty());
    }

    // Whichever function built the text, ReadDateText must give the same day, with or without
    // leading zeros.
    void theThreeFormsNameTheSameDay()
    {
        const QDate day(2006, 11, 5);
        QCOMPARE(ReadDateText(DashedDate("20061105")), std::optional<QDate>(day));
        QCOMPARE(ReadDateText(DateDisplayText(day)), std::optional<QDate>(day));
        QCOMPARE(ReadDateText(JoinedDateText("2006", "11", "05")), std::optional<QDate>(day));
    }
};

// No application object is created, so the date functions tested here have to work without one.
QTEST_APPLESS_MAIN(DateTextTest)
#include "tst_datetext.moc"
