// The pure computations of the payment window: rent table and rent check, the
// period a payment buys, and the amounts stored with it.
#include <QtTest>

#include "DateText.h"
#include "PaymentAmounts.h"
#include "PaymentCheck.h"
#include "PaymentPeriod.h"
#include "RentCheck.h"
#include "RentTable.h"

// Exercises the computations behind a payment without opening a window. A typed rent is reduced to
// a rent of the table, the rent gives a number of months, and ComputePeriod carries a start date
// forward by them: from today in Today mode, otherwise from the last valid-until date or, without
// one, from the typed date. PeriodValues is the state it fills, which ForgetPeriod and
// ForgetComputation clear in steps. ReadPayment judges the whole entry, and the rent and fine
// tests send their rows through both the single check and ReadPayment, so the two must agree.
// Today is passed in, never taken from the clock.
Q_DECLARE_METATYPE(PaymentMode)
Q_DECLARE_METATYPE(FineProblem)

class PaymentPeriodTest : public QObject {
    Q_OBJECT

private slots:
    // One reading of a typed rent for the check at Enter, the period and
    // the payment stored: blanks dropped, plain digits, a rent of the table.
    void rentReading_data()
    {
        QTest::addColumn<QString>("rent");
        QTest::addColumn<QString>("read");   // empty: no rent
        // The table is the twelve multiples of 90, one for each month bought: 90 for one month up
        // to 1080 for twelve.
        for (int m = 1; m <= 12; ++m)
            QTest::newRow(qPrintable(QString::number(90 * m))) << QString::number(90 * m) << QString::number(90 * m);
        QTest::newRow("leading blank") << " 90" << "90";
        QTest::newRow("blanks around") << " 180 " << "180";
        // The text is normalized, not just accepted: "090" must be stored as "90". The row with
        // many leading zeros shows that this has a limit, since that text is refused although its
        // value is 90.
        QTest::newRow("leading zero") << "090" << "90";
        QTest::newRow("plus sign") << "+90" << "";
        QTest::newRow("exponent") << "90e0" << "";
        // Equal in value to 90, but a rent is digits alone, so a point is refused as the exponent
        // is.
        QTest::newRow("90.0") << "90.0" << "";
        QTest::newRow("inner blank") << "9 0" << "";
        QTest::newRow("full-width digits") << "９０" << "";
        QTest::newRow("100: not in the table") << "100" << "";
        QTest::newRow("0") << "0" << "";
        QTest::newRow("negative") << "-90" << "";
        QTest::newRow("1170: thirteen months") << "1170" << "";
        QTest::newRow("many digits") << "00000000090" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("number then letters") << "270元" << "";
    }
    void rentReading()
    {
        QFETCH(QString, rent);
        QFETCH(QString, read);
        QCOMPARE(ReadRent(rent).value_or(QString()), read);
        QCOMPARE(RentPassesCheck(rent), !read.isEmpty());
        // An empty reading converts to 0, which matches the 0 used for no months; "270" gives 270
        // / 90 = 3.
        QCOMPARE(MonthsForRent(rent).value_or(0), read.toInt() / 90);
        // The payment reads it the same way: what passes the check is stored
        // as read, what does not is refused with the one message.
        PaymentInput in;
        // Mode, valid-until date and today are all acceptable, and the fine box is left empty,
        // which counts as 0. The rent is therefore the one entry that can cause a refusal.
        in.mode = PaymentMode::Today;
        in.yx = "2007-2-10";
        in.rentText = rent;
        in.today = QDate(2006, 11, 10);
        const PaymentReading r = ReadPayment(in);
        if (read.isEmpty()) {
            // An empty box has a message of its own, "no rent"; every other refused text shares
            // the general one.
            QCOMPARE(r.problem, rent.isEmpty() ? PaymentMessages::noRent() : PaymentMessages::rent());
        } else {
            QVERIFY2(r.ok(), qPrintable(r.problem));
            QCOMPARE(r.rentText, read);
        }
    }

    // lastValidUntil is the status label the lookup filled (empty: never
    // paid); the lookup split it into nf, yf, rq.
    void period_data()
    {
        QTest::addColumn<PaymentMode>("mode");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("rent");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("lastValidUntil");
        QTest::addColumn<QString>("validUntil");   // yx or yx1, shown in Text10
        QTest::addColumn<QString>("jn1");
        QTest::addColumn<bool>("readable");

        const auto T = PaymentMode::Today;
        const auto B = PaymentMode::BackPayment;
        const QDate nov10(2006, 11, 10);
        // 270 / 90 = 3 months: November + 3 is month 14, so February of the next year, with
        // today's day 10. The month is written without a leading zero.
        QTest::newRow("today 270") << T << nov10 << "270" << "2006-11-10" << "" << "2007-2-10" << "" << true;
        // December + 1 month runs into January 2007, and for a payment made on the 1st the day
        // expected is 2, not 1.
        QTest::newRow("today on the 1st, into next year")
            << T << QDate(2006, 12, 1) << "90" << "" << "" << "2007-1-2" << "" << true;
        QTest::newRow("today 1080") << T << QDate(2007, 3, 15) << "1080" << "" << "" << "2008-3-15" << "" << true;
        // Counted from 2006-11-10 by one month, although the last period runs until May 2007.
        QTest::newRow("today ignores the last valid-until date")
            << T << nov10 << "90" << "" << "2007-5-20" << "2006-12-10" << "" << true;
        // The two dates have separate roles: the period runs from the last valid-until date,
        // 2006-11-5 + 2 months = 2007-1-5, while the typed date becomes jn1 and does not move the
        // period.
        QTest::newRow("back from last valid-until, into next year")
            << B << nov10 << "180" << "20061120" << "2006-11-5" << "2007-1-5" << "2006-11-20" << true;
        // Without a last valid-until date the typed one is also the start. Its day is carried as
        // text, hence "05", while a computed month loses its zero.
        QTest::newRow("back, never paid, day keeps two digits")
            << B << nov10 << "90" << "20061105" << "" << "2006-12-05" << "2006-11-05" << true;
        // December + 12 is month 24, which must come out as December of the next year; a plain
        // remainder by 12 would give month 0.
        QTest::newRow("back 1080 from December")
            << B << nov10 << "1080" << "20061220" << "2006-12-15" << "2007-12-15" << "2006-12-20" << true;
        QTest::newRow("today rent 100 buys nothing") << T << nov10 << "100" << "" << "" << "" << "" << false;
        // The rent fails, so there is no period, yet the typed date is still split into jn1.
        QTest::newRow("back rent 100 buys nothing")
            << B << nov10 << "100" << "20061120" << "2006-11-5" << "" << "2006-11-20" << false;
        QTest::newRow("rent 090 is 90") << T << nov10 << "090" << "" << "" << "2006-12-10" << "" << true;
        QTest::newRow("rent +90 buys nothing") << T << nov10 << "+90" << "" << "" << "" << "" << false;
        // December + 1 must raise the year, but "abcd" is no number, so the year comes out empty
        // and the text is "" + "-1-05". Nothing stops here; ReadDateText is what refuses the
        // result.
        QTest::newRow("back, year that is no number")
            << B << nov10 << "90" << "abcd1205" << "" << "-1-05" << "abcd-12-05" << false;
    }
    void period()
    {
        QFETCH(PaymentMode, mode);
        QFETCH(QDate, today);
        QFETCH(QString, rent);
        QFETCH(QString, typed);
        QFETCH(QString, lastValidUntil);
        QFETCH(QString, validUntil);
        QFETCH(QString, jn1);
        QFETCH(bool, readable);

        PeriodValues v;
        // The pieces are set up as the lookup leaves them, once and outside the loop, so that the
        // second Enter works on what the first one left behind.
        SplitDateText(lastValidUntil, v.nf, v.yf, v.rq);
        // Enter twice gives the same result: the start date survives the first.
        for (int enter = 1; enter <= 2; ++enter) {
            const QString shown = ComputePeriod(v, mode, rent, typed, lastValidUntil, today);
            QCOMPARE(shown, validUntil);
            // Each mode fills its own field and leaves the other empty: yx for today, yx1 for a
            // back payment. Code that reads the period must pick the field by the mode.
            if (mode == PaymentMode::Today) {
                QCOMPARE(v.yx, validUntil);
                QVERIFY(v.yx1.isEmpty());
                // The start pieces are spent once the today period is built.
                QVERIFY(v.nf.isEmpty() && v.yf.isEmpty() && v.rq.isEmpty());
            } else {
                QCOMPARE(v.yx1, validUntil);
                QVERIFY(v.yx.isEmpty());
                QCOMPARE(v.jn1, jn1);
            }
        }
        // Unpadded texts such as "2007-2-10" must read as dates; the empty text and "-1-05" must
        // not.
        QCOMPARE(ReadDateText(validUntil).has_value(), readable);
    }

    // A day that the target month lacks falls on its last day, in both
    // modes; every day that exists is carried as it came.
    void monthEnds_data()
    {
        QTest::addColumn<PaymentMode>("mode");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("rent");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("lastValidUntil");
        QTest::addColumn<QString>("validUntil");

        const auto T = PaymentMode::Today;
        const auto B = PaymentMode::BackPayment;
        const QDate nov10(2006, 11, 10);
        // Today mode: the day is today's.
        QTest::newRow("today 31 Jan into common February") << T << QDate(2007, 1, 31) << "90" << "" << "" << "2007-2-28";
        QTest::newRow("today 31 Jan into leap February") << T << QDate(2008, 1, 31) << "90" << "" << "" << "2008-2-29";
        QTest::newRow("today 29 Jan into common February") << T << QDate(2007, 1, 29) << "90" << "" << "" << "2007-2-28";
        QTest::newRow("today 29 Jan into leap February") << T << QDate(2008, 1, 29) << "90" << "" << "" << "2008-2-29";
        QTest::newRow("today 30 Jan, 270 into April") << T << QDate(2007, 1, 30) << "270" << "" << "" << "2007-4-30";
        // November + 3 is month 14, February 2007. It has 28 days, so day 30 falls back to 28 and
        // does not spill over into March.
        QTest::newRow("today 30 Nov, 270 across the year") << T << QDate(2006, 11, 30) << "270" << "" << "" << "2007-2-28";
        QTest::newRow("today 31 Mar into April") << T << QDate(2007, 3, 31) << "90" << "" << "" << "2007-4-30";
        QTest::newRow("today 31 Dec, 270: 31 March exists") << T << QDate(2006, 12, 31) << "270" << "" << "" << "2007-3-31";
        // The last day that needs no change in a common February, so this row would show a limit
        // set one day too low.
        QTest::newRow("today 28 Jan: 28 February exists") << T << QDate(2007, 1, 28) << "90" << "" << "" << "2007-2-28";
        // Back payment from the last valid-until date 2007-3-31.
        QTest::newRow("back 31 Mar + 1") << B << nov10 << "90" << "20070401" << "2007-3-31" << "2007-4-30";
        QTest::newRow("back 31 Mar + 3") << B << nov10 << "270" << "20070401" << "2007-3-31" << "2007-6-30";
        QTest::newRow("back 31 Mar + 6") << B << nov10 << "540" << "20070401" << "2007-3-31" << "2007-9-30";
        QTest::newRow("back 31 Mar + 8") << B << nov10 << "720" << "20070401" << "2007-3-31" << "2007-11-30";
        // March + 11 is month 14, so February 2008. The length of the month is taken from the year
        // reached, not the starting one; the next row starts a year earlier and gets 28.
        QTest::newRow("back 31 Mar + 11 into leap February")
            << B << nov10 << "990" << "20070401" << "2007-3-31" << "2008-2-29";
        QTest::newRow("back 31 Mar + 11 into common February")
            << B << nov10 << "990" << "20060401" << "2006-3-31" << "2007-2-28";
        QTest::newRow("back 31 Mar + 2: 31 May exists") << B << nov10 << "180" << "20070401" << "2007-3-31" << "2007-5-31";
        QTest::newRow("back 31 Mar + 12") << B << nov10 << "1080" << "20070401" << "2007-3-31" << "2008-3-31";
        QTest::newRow("back 30 Nov + 3 into common February")
            << B << nov10 << "270" << "20061201" << "2006-11-30" << "2007-2-28";
        // The same month a year later can still lack the day: 2009 has no 29 February.
        QTest::newRow("back 29 Feb + 12 into common year")
            << B << nov10 << "1080" << "20080301" << "2008-2-29" << "2009-2-28";
        QTest::newRow("back 29 Jan + 1 into common February")
            << B << nov10 << "90" << "20070201" << "2007-1-29" << "2007-2-28";
        // Never paid: the day is the typed one, two digits.
        QTest::newRow("back, never paid, 31 Jan into February")
            << B << nov10 << "90" << "20070131" << "" << "2007-2-28";
        // The typed day passes through the same limit: October + 1 is November, and 31 becomes 30.
        QTest::newRow("back, never paid, 31 Oct into November")
            << B << nov10 << "90" << "20061031" << "" << "2006-11-30";
        QTest::newRow("back, never paid, 30 Jan into March exists")
            << B << nov10 << "180" << "20070130" << "" << "2007-3-30";
    }
    void monthEnds()
    {
        QFETCH(PaymentMode, mode);
        QFETCH(QDate, today);
        QFETCH(QString, rent);
        QFETCH(QString, typed);
        QFETCH(QString, lastValidUntil);
        QFETCH(QString, validUntil);
        PeriodValues v;
        SplitDateText(lastValidUntil, v.nf, v.yf, v.rq);
        QCOMPARE(ComputePeriod(v, mode, rent, typed, lastValidUntil, today), validUntil);
        QVERIFY(ReadDateText(validUntil).has_value());
    }

    void carriedDay_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("carried");
        // The day is handled as text and returned untouched when it exists, so "05" does not
        // become "5".
        QTest::newRow("existing day, two digits kept") << "2006" << "12" << "05" << "05";
        QTest::newRow("31 into April") << "2007" << "4" << "31" << "30";
        QTest::newRow("30 into common February") << "2007" << "2" << "30" << "28";
        // 2000 is divisible by 400 and a leap year; 1900, in the next row, is divisible by 100 but
        // not by 400, so it has no 29th.
        QTest::newRow("30 into leap February") << "2000" << "2" << "30" << "29";
        QTest::newRow("29 into 1900's February") << "1900" << "2" << "29" << "28";
        // When year, month or day makes no sense there is no month length to compare with, and the
        // day comes back unchanged, with no error raised.
        QTest::newRow("year that is no number") << "" << "2" << "31" << "31";
        QTest::newRow("day that is no number") << "2007" << "2" << "3x" << "3x";
        QTest::newRow("month 13") << "2007" << "13" << "31" << "31";
    }
    void carriedDay()
    {
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QString, day);
        QFETCH(QString, carried);
        QCOMPARE(CarriedDay(year, month, day), carried);
    }

    void forgettingThePeriod()
    {
        PeriodValues v;
        SplitDateText(QStringLiteral("2006-11-5"), v.nf, v.yf, v.rq);
        // Fills both results: yx1 from 2006-11-5 + 2 months, and jn1 from the typed 20061120.
        ComputePeriod(v, PaymentMode::BackPayment, "180", "20061120", "2006-11-5", QDate(2006, 11, 10));
        QCOMPARE(v.yx1, QString("2007-1-5"));
        // Clearing goes in steps: ForgetPeriod drops the computed valid-until date but leaves jn1,
        // and ForgetComputation then drops jn1 as well. Neither touches nf, yf and rq, so a period
        // can be computed again without a new lookup.
        ForgetPeriod(v);
        QVERIFY(v.yx1.isEmpty());
        QCOMPARE(v.jn1, QString("2006-11-20"));
        ForgetComputation(v);
        QVERIFY(v.jn1.isEmpty());
        // The lookup's start date is the lookup's to replace.
        QCOMPARE(v.nf + "|" + v.yf + "|" + v.rq, QString("2006|11|5"));
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("rent");
        QTest::addColumn<QString>("fine");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("totalText");
        QTest::addColumn<QString>("depreciation");
        QTest::addColumn<QString>("management");
        // The rent is split into two thirds and one third, 270 into 180 and 90. The fine goes into
        // the total alone, as the next row shows: 290, with the same split.
        QTest::newRow("270, no fine") << "270" << "0" << 270.0 << "270" << "180" << "90";
        QTest::newRow("270, fine 20") << "270" << "20" << 290.0 << "290" << "180" << "90";
        QTest::newRow("1080") << "1080" << "0" << 1080.0 << "1080" << "720" << "360";
        QTest::newRow("90") << "90" << "" << 90.0 << "90" << "60" << "30";
        // AmountsFor does not ask whether the rent is in the table. 100 is used because its thirds
        // do not end, which shows the rounding to 15 significant digits.
        QTest::newRow("100: fifteen digits") << "100" << "0" << 100.0 << "100" << "66.6666666666667"
                                             << "33.3333333333333";
        // A fine that cannot be read counts as 0 here; refusing it is the work of CheckFine and
        // ReadPayment.
        QTest::newRow("fine beginning with no number") << "270" << "x5" << 270.0 << "270" << "180" << "90";
        QTest::newRow("fine with decimals") << "90" << " 12.5" << 102.5 << "102.5" << "60" << "30";
        // 90 + 8.04 in doubles is not the double nearest 98.04; the exact sum is.
        QTest::newRow("exact decimal sum") << "90" << "8.04" << 98.04 << "98.04" << "60" << "30";
        QTest::newRow("largest fine") << "1080" << "100000" << 101080.0 << "101080" << "720" << "360";
    }
    void amounts()
    {
        QFETCH(QString, rent);
        QFETCH(QString, fine);
        QFETCH(double, total);
        QFETCH(QString, totalText);
        QFETCH(QString, depreciation);
        QFETCH(QString, management);
        const PaymentAmounts a = AmountsFor(rent, fine);
        // QCOMPARE would accept a double that is merely close. Seventeen digits in the failure
        // text are enough to tell two neighbouring doubles apart.
        QVERIFY2(a.total == total, qPrintable(QString::number(a.total, 'g', 17)));   // exactly, not fuzzily
        QCOMPARE(a.totalText, totalText);
        QCOMPARE(a.depreciation, depreciation);
        QCOMPARE(a.management, management);
    }

    void fines_data()
    {
        QTest::addColumn<QString>("fine");
        QTest::addColumn<FineProblem>("problem");
        QTest::newRow("0") << "0" << FineProblem::None;
        QTest::newRow("empty box") << "" << FineProblem::None;
        QTest::newRow("blanks around") << " 20 " << FineProblem::None;
        QTest::newRow("decimals") << "12.5" << FineProblem::None;
        QTest::newRow("two decimals") << "12.05" << FineProblem::None;
        QTest::newRow("three decimals") << "0.001" << FineProblem::TooManyDecimals;
        // The digits typed are counted, not the value: 12.500 equals 12.5 but has three decimals.
        QTest::newRow("three decimals, zeros") << "12.500" << FineProblem::TooManyDecimals;
        QTest::newRow("plus sign") << "+20" << FineProblem::NotANumber;
        QTest::newRow("a point alone") << "." << FineProblem::NotANumber;
        // Stricter than IsPlainDecimal, which accepts both ".5" and a plus sign.
        QTest::newRow("no digit before the point") << ".5" << FineProblem::NotANumber;
        QTest::newRow("inner blank") << "2 0" << FineProblem::NotANumber;
        // The bound itself is allowed; 100000.01 in the next row is the smallest amount with two
        // decimals above it.
        QTest::newRow("the bound") << "100000" << FineProblem::None;
        QTest::newRow("just over the bound") << "100000.01" << FineProblem::TooLarge;
        // Eight digits of a date are a well-formed number, 99991231, so the bound is what catches
        // a date typed into the wrong box.
        QTest::newRow("a date in the fine box") << "99991231" << FineProblem::TooLarge;
        QTest::newRow("negative") << "-1000" << FineProblem::Negative;
        QTest::newRow("negative small") << "-0.5" << FineProblem::Negative;
        // Refused for its form before its size matters, so it is NotANumber and not TooLarge.
        QTest::newRow("exponent") << "1e308" << FineProblem::NotANumber;
        QTest::newRow("overflowing exponent") << "1e999" << FineProblem::NotANumber;
        QTest::newRow("inf") << "inf" << FineProblem::NotANumber;
        QTest::newRow("nan") << "nan" << FineProblem::NotANumber;
        QTest::newRow("letters") << "二十" << FineProblem::NotANumber;
        QTest::newRow("full-width digits") << "２０" << FineProblem::NotANumber;
        QTest::newRow("grouped") << "1,000" << FineProblem::NotANumber;
    }
    void fines()
    {
        QFETCH(QString, fine);
        QFETCH(FineProblem, problem);
        QCOMPARE(CheckFine(fine), problem);
        // Each refusal's message names the bound; and ReadPayment refuses the same.
        if (problem != FineProblem::None)
            QVERIFY(PaymentMessages::fineMessage(problem).contains("100000"));
        // All other entries are valid, so ReadPayment can refuse this input for its fine alone.
        PaymentInput in;
        in.mode = PaymentMode::Today;
        in.yx = "2007-2-10";
        in.rentText = "270";
        in.fineText = fine;
        in.today = QDate(2006, 11, 10);
        const PaymentReading r = ReadPayment(in);
        QCOMPARE(r.ok(), problem == FineProblem::None);
        if (!r.ok()) {
            QCOMPARE(r.problem, PaymentMessages::fineMessage(problem));
            // The field tells the caller which box the refusal belongs to, so it must be right as
            // well as the message.
            QCOMPARE(r.field, PaymentField::Fine);
        }
    }

    // A back payment's date must lie in the range of payment dates.
    void backPaymentDateInRange_data()
    {
        QTest::addColumn<QString>("jn1");
        QTest::addColumn<bool>("ok");
        QTest::newRow("today") << "2006-11-10" << true;
        QTest::newRow("1 January 1990") << "1990-01-01" << true;
        // Both ends belong to the range: with today at 2006-11-10 it runs from 1990-01-01 to
        // 2007-11-10, and the next rows step one day outside each end.
        QTest::newRow("a year after today") << "2007-11-10" << true;
        QTest::newRow("1989") << "1989-12-31" << false;
        QTest::newRow("past a year after today") << "2007-11-11" << false;
        // Well formed, but it reads as the year 611, far below 1990. Without the lower end such a
        // slip would be stored.
        QTest::newRow("two-digit year") << "0611-05-05" << false;
    }
    void backPaymentDateInRange()
    {
        QFETCH(QString, jn1);
        QFETCH(bool, ok);
        PaymentInput in;
        in.mode = PaymentMode::BackPayment;
        // A fixed, readable valid-until date, so the row's jn1 alone decides the outcome.
        in.yx1 = "2008-2-10";
        in.jn1 = jn1;
        in.rentText = "270";
        in.fineText = "0";
        in.today = QDate(2006, 11, 10);
        const PaymentReading r = ReadPayment(in);
        QCOMPARE(r.ok(), ok);
        if (!ok)
            QCOMPARE(r.problem, PaymentMessages::paymentDateNotADay(jn1));
    }

    // The window reaches most refusals itself; an overdue mark whose last
    // valid-until date cannot be read it cannot, so it is read here.
    void overduePaymentDateMustBeReadable()
    {
        PaymentInput in;
        in.mode = PaymentMode::Today;
        // With this mark the payment is dated by lastValidUntil and not by today: paid must be
        // 2006-10-1 although today is 2006-11-10.
        in.bj = "1";
        in.yx = "2007-2-10";
        in.rentText = "270";
        in.today = QDate(2006, 11, 10);
        in.lastValidUntil = "2006-10-1";
        PaymentReading r = ReadPayment(in);
        QVERIFY(r.ok());
        QCOMPARE(r.paid, QDate(2006, 10, 1));
        QCOMPARE(r.fineText, QString("0"));   // an empty fine box counts as 0
        // The mark stays set while its date is gone. ReadPayment must refuse and not fall back on
        // today, and it points to the licence, whose lookup supplies that date, not to the rent or
        // the fine.
        in.lastValidUntil.clear();
        r = ReadPayment(in);
        QCOMPARE(r.problem, PaymentMessages::lastValidUntilNotADay(QString()));
        QCOMPARE(r.field, PaymentField::Licence);
    }
};

QTEST_MAIN(PaymentPeriodTest)
#include "tst_paymentperiod.moc"
