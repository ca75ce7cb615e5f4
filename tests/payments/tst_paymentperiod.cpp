// The pure computations of the payment window: rent table and rent check, the
// period a payment buys, and the amounts stored with it.
#include <QtTest>

#include "DateText.h"
#include "PaymentAmounts.h"
#include "PaymentCheck.h"
#include "PaymentPeriod.h"
#include "RentCheck.h"
#include "RentTable.h"

// Lets a QVariant hold the enum, which addColumn and QFETCH need for the mode column. It has to
// stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(PaymentMode)

class PaymentPeriodTest : public QObject {
    Q_OBJECT

private slots:
    // The lookup goes by the text and not by its value: "90.0", " 90" and "090" all mean 90 and
    // still find no row. 1170 would be a thirteenth month, one step past the end of the table.
    void rentTableMatchesExactText_data()
    {
        QTest::addColumn<QString>("rent");
        QTest::addColumn<int>("months");   // 0: no row
        for (int m = 1; m <= 12; ++m)
            QTest::newRow(qPrintable(QString::number(90 * m))) << QString::number(90 * m) << m;
        QTest::newRow("90.0") << "90.0" << 0;
        QTest::newRow("leading blank") << " 90" << 0;
        QTest::newRow("leading zero") << "090" << 0;
        QTest::newRow("100") << "100" << 0;
        QTest::newRow("1170") << "1170" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void rentTableMatchesExactText()
    {
        QFETCH(QString, rent);
        QFETCH(int, months);
        // A rent without a row gives an empty optional, read here as 0. The table starts at one
        // month, so 0 cannot be mistaken for a real entry.
        QCOMPARE(MonthsForRent(rent).value_or(0), months);
    }

    // This check goes by value, above 0 and up to 1080, and does not ask whether the rent is in
    // the table. So 100 passes here although it buys no months, which the rows of period_data
    // show.
    void rentCheck_data()
    {
        QTest::addColumn<QString>("rent");
        QTest::addColumn<bool>("passes");
        QTest::newRow("270") << "270" << true;
        QTest::newRow("1080") << "1080" << true;
        QTest::newRow("100 is not in the table but passes") << "100" << true;
        QTest::newRow("0.5") << "0.5" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("negative") << "-90" << false;
        QTest::newRow("1080.5") << "1080.5" << false;
        QTest::newRow("1200") << "1200" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("not a number") << "abc" << false;
        // The whole text must be a number; leading digits alone are not enough.
        QTest::newRow("number then letters") << "270元" << false;
    }
    void rentCheck()
    {
        QFETCH(QString, rent);
        QFETCH(bool, passes);
        QCOMPARE(RentPassesCheck(rent), passes);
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
        // Month 11 plus 3 is 14, which becomes month 2 of the next year. Month and day are written
        // without a leading zero.
        QTest::newRow("today 270") << T << nov10 << "270" << "2006-11-10" << "" << "2007-2-10" << "" << true;
        // Month 12 plus 1 rolls over to January 2007. A period starting today on the 1st is
        // expected to end on the 2nd.
        QTest::newRow("today on the 1st, into next year")
            << T << QDate(2006, 12, 1) << "90" << "" << "" << "2007-1-2" << "" << true;
        QTest::newRow("today 1080") << T << QDate(2007, 3, 15) << "1080" << "" << "" << "2008-3-15" << "" << true;
        QTest::newRow("today ignores the last valid-until date")
            << T << nov10 << "90" << "" << "2007-5-20" << "2006-12-10" << "" << true;
        // The end counts from the last valid-until date: 2006-11-5 plus two months is 2007-1-5.
        // The typed day has no part in that and is just rewritten as jn1, 2006-11-20.
        QTest::newRow("back from last valid-until, into next year")
            << B << nov10 << "180" << "20061120" << "2006-11-5" << "2007-1-5" << "2006-11-20" << true;
        // Without an earlier payment the typed day is the start. Its pieces are carried over as
        // text, so the day stays "05", where the row above gives "5".
        QTest::newRow("back, never paid, day keeps two digits")
            << B << nov10 << "90" << "20061105" << "" << "2006-12-05" << "2006-11-05" << true;
        // Month 12 plus 12 is 24, which must come out as December 2007 and not as a month 0 of
        // 2008.
        QTest::newRow("back 1080 from December")
            << B << nov10 << "1080" << "20061220" << "2006-12-15" << "2007-12-15" << "2006-12-20" << true;
        QTest::newRow("today rent 100 buys nothing") << T << nov10 << "100" << "" << "" << "" << "" << false;
        // No months means no end date, but the typed day is still rewritten into jn1.
        QTest::newRow("back rent 100 buys nothing")
            << B << nov10 << "100" << "20061120" << "2006-11-5" << "" << "2006-11-20" << false;
        QTest::newRow("rent 090 buys nothing") << T << nov10 << "090" << "" << "" << "" << "" << false;
        // The day is carried over as it is, without shortening to the month's length. The result
        // 2006-11-31 is no real day, so ReadDateText must refuse it.
        QTest::newRow("back, 31st into a 30-day month")
            << B << nov10 << "90" << "20061110" << "2006-10-31" << "2006-11-31" << "2006-11-10" << false;
        QTest::newRow("today, 31st into February")
            << T << QDate(2007, 1, 31) << "90" << "" << "" << "2007-2-31" << "" << false;
        // Month 12 plus 1 still rolls over to 1, but the year gives no number to count on from.
        // Its piece is empty in the expected text, which begins with the dash.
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
        // Stands in for the lookup, which fills the start pieces before a period is computed. An
        // empty date means never paid.
        SplitDateText(lastValidUntil, v.nf, v.yf, v.rq);
        // Enter twice gives the same result: the start date survives the first.
        for (int enter = 1; enter <= 2; ++enter) {
            const QString shown = ComputePeriod(v, mode, rent, typed, lastValidUntil, today);
            QCOMPARE(shown, validUntil);
            // The mode decides which field holds the result, yx or yx1. The other must stay empty,
            // so that the two never hold an end date together.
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
        // An empty or impossible end date must not be readable as a day, though ComputePeriod
        // returns it as text.
        QCOMPARE(ReadDateText(validUntil).has_value(), readable);
    }

    // The two functions clear in steps. ForgetPeriod drops the end date and keeps jn1, then
    // ForgetComputation drops jn1 as well. The checks between the calls depend on this order.
    void forgettingThePeriod()
    {
        PeriodValues v;
        SplitDateText(QStringLiteral("2006-11-5"), v.nf, v.yf, v.rq);
        ComputePeriod(v, PaymentMode::BackPayment, "180", "20061120", "2006-11-5", QDate(2006, 11, 10));
        QCOMPARE(v.yx1, QString("2007-1-5"));
        ForgetPeriod(v);
        QVERIFY(v.yx1.isEmpty());
        QCOMPARE(v.jn1, QString("2006-11-20"));
        ForgetComputation(v);
        QVERIFY(v.jn1.isEmpty());
        // The lookup's start date is the lookup's to replace.
        QCOMPARE(v.nf + "|" + v.yf + "|" + v.rq, QString("2006|11|5"));
    }

    // Depreciation is two thirds of the rent and management one third, both kept as text. The fine
    // raises the total alone: 270 with a fine of 20 gives 290, and the shares stay 180 and 90.
    void amounts_data()
    {
        QTest::addColumn<QString>("rent");
        QTest::addColumn<QString>("fine");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("depreciation");
        QTest::addColumn<QString>("management");
        QTest::newRow("270, no fine") << "270" << "0" << 270.0 << "180" << "90";
        QTest::newRow("270, fine 20") << "270" << "20" << 290.0 << "180" << "90";
        QTest::newRow("1080") << "1080" << "0" << 1080.0 << "720" << "360";
        QTest::newRow("90") << "90" << "" << 90.0 << "60" << "30";
        // 100 does not divide evenly. The shares are rounded to fifteen significant digits, so the
        // last digit of 66.6666666666667 is rounded up.
        QTest::newRow("100: fifteen digits") << "100" << "0" << 100.0 << "66.6666666666667" << "33.3333333333333";
        // A fine that does not begin with a number counts as 0, while a leading blank, as in the
        // next row, is passed over: 90 + 12.5 = 102.5.
        QTest::newRow("fine beginning with no number") << "270" << "x5" << 270.0 << "180" << "90";
        QTest::newRow("fine with decimals") << "90" << " 12.5" << 102.5 << "60" << "30";
    }
    void amounts()
    {
        QFETCH(QString, rent);
        QFETCH(QString, fine);
        QFETCH(double, total);
        QFETCH(QString, depreciation);
        QFETCH(QString, management);
        const PaymentAmounts a = AmountsFor(rent, fine);
        QCOMPARE(a.total, total);
        QCOMPARE(a.depreciation, depreciation);
        QCOMPARE(a.management, management);
    }

    // The window reaches most refusals itself; an overdue mark whose last
    // valid-until date cannot be read it cannot, so it is read here.
    void overduePaymentDateMustBeReadable()
    {
        PaymentInput in;
        in.mode = PaymentMode::Today;
        in.bj = "1";
        in.yx = "2007-2-10";
        in.rentText = "270";
        in.today = QDate(2006, 11, 10);
        in.lastValidUntil = "2006-10-1";
        PaymentReading r = ReadPayment(in);
        QVERIFY(r.ok());
        // With this mark the payment is dated to the last valid-until day, 2006-10-01, and not to
        // today, 2006-11-10. That is why the date has to be readable.
        QCOMPARE(r.paid, QDate(2006, 10, 1));
        QCOMPARE(r.fineText, QString("0"));   // an empty fine box counts as 0
        in.lastValidUntil.clear();
        r = ReadPayment(in);
        QCOMPARE(r.problem, PaymentMessages::lastValidUntilNotADay(QString()));
        // The reading also names the field at fault. It is the licence, since the last valid-until
        // date comes from its lookup and is not typed in.
        QCOMPARE(r.field, PaymentField::Licence);
    }
};

QTEST_MAIN(PaymentPeriodTest)
#include "tst_paymentperiod.moc"
