// Amounts on a receipt: a stored amount as exact cents, the figure, and the
// amount in capital numerals.
#include <QtTest>
#include <limits>

#include "Money.h"

using namespace report;

// Checks the way from a stored amount to the texts printed for it. CentsOf reads a double or a
// QVariant into a Cents, and CapitalAmount and YuanFigure build their texts from whole cents. Qt
// Test runs a slot once for each row its _data partner adds, so the cells of a row must follow the
// order of the columns. The metatype declaration lets a CentsProblem pass through such a column
// and come back by QFETCH.
Q_DECLARE_METATYPE(report::CentsProblem)

class MoneyTest : public QObject {
    Q_OBJECT

private slots:
    void capitalAmount_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("capital");
        // An empty 元 place is silent here: 2 hundreds and 7 tens give 贰佰柒拾, then 元. 整 closes the
        // text when there is no 分.
        QTest::newRow("270") << 270.0 << "贰佰柒拾元整";
        QTest::newRow("1080") << 1080.0 << "壹仟零捌拾元整";
        // The three zeros between the 万 digit and the 5 give a single 零.
        QTest::newRow("10005") << 10005.0 << "壹万零伍元整";
        QTest::newRow("1000000") << 1000000.0 << "壹佰万元整";
        QTest::newRow("100.5") << 100.5 << "壹佰元伍角整";
        // Below one yuan the text starts at the first digit that is not zero, with no 零 or 元
        // before it. Only the zero amount in the next row spells out 零元整.
        QTest::newRow("0.05") << 0.05 << "伍分";
        QTest::newRow("0") << 0.0 << "零元整";
        // The hard zeros.
        QTest::newRow("100100") << 100100.0 << "壹拾万零壹佰元整";
        // The 千 digit is filled, so 壹仟 follows 万 directly. In 100100 above that digit is 0, and 零
        // comes before 壹佰.
        QTest::newRow("1001000") << 1001000.0 << "壹佰万壹仟元整";
        QTest::newRow("10000001") << 10000001.0 << "壹仟万零壹元整";
        QTest::newRow("20.10") << 20.10 << "贰拾元壹角整";
        QTest::newRow("0.50") << 0.50 << "伍角整";
        // A ten in full, also at the head; zeros across a whole empty group.
        QTest::newRow("10") << 10.0 << "壹拾元整";
        QTest::newRow("15.3") << 15.3 << "壹拾伍元叁角整";
        QTest::newRow("110") << 110.0 << "壹佰壹拾元整";
        QTest::newRow("100000000") << 100000000.0 << "壹亿元整";
        // The 千 digit is filled here too, but the whole 万 group is empty, so 零 must mark the gap
        // after 亿.
        QTest::newRow("100001000") << 100001000.0 << "壹亿零壹仟元整";
        QTest::newRow("2000000005") << 2000000005.0 << "贰拾亿零伍元整";
        QTest::newRow("110000000") << 110000000.0 << "壹亿壹仟万元整";
        // A zero in the 亿 place is said before the 千万 digit (only the 万
        // and 元 places may keep it silent); a run of zeros still gives one.
        QTest::newRow("1010000000") << 1010000000.0 << "壹拾亿零壹仟万元整";
        QTest::newRow("1010000000.5") << 1010000000.5 << "壹拾亿零壹仟万元伍角整";
        // The groups are 10, 2030 and 0000. The zero in the 亿 place gives the first 零, the empty
        // 百万 digit the second, and the zero at the end of 2030 stays silent.
        QTest::newRow("1020300000") << 1020300000.0 << "壹拾亿零贰仟零叁拾万元整";
        QTest::newRow("1001000000") << 1001000000.0 << "壹拾亿零壹佰万元整";
        QTest::newRow("1000001000") << 1000001000.0 << "壹拾亿零壹仟元整";
        QTest::newRow("1000000000") << 1000000000.0 << "壹拾亿元整";
        QTest::newRow("200100000000") << 200100000000.0 << "贰仟零壹亿元整";
        QTest::newRow("10010000") << 10010000.0 << "壹仟零壹万元整";
        // 角 and 分 after the yuan.
        QTest::newRow("100.05") << 100.05 << "壹佰元零伍分";
        QTest::newRow("1409.50") << 1409.50 << "壹仟肆佰零玖元伍角整";
        // Without a 角 digit, 零 stands between 元 and 分. An empty 元 place before a 角 gives none, as
        // 100.5 shows.
        QTest::newRow("16409.02") << 16409.02 << "壹万陆仟肆佰零玖元零贰分";
        QTest::newRow("1.23") << 1.23 << "壹元贰角叁分";
        QTest::newRow("0.99") << 0.99 << "玖角玖分";
        QTest::newRow("largest") << 999999999999.99
                                 << "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
    }
    // The amount goes through CentsOf first, so a row that fails at ok() points to the reading of
    // the double and not to the numerals.
    void capitalAmount()
    {
        QFETCH(double, amount);
        QFETCH(QString, capital);
        const Cents cents = CentsOf(amount);
        QVERIFY(cents.ok());
        QCOMPARE(CapitalAmount(cents.value), capital);
    }

    // Both ends give an empty text. CentsOf accepts negative amounts, so ok() alone does not
    // promise that CapitalAmount has something to print.
    void capitalAmountOutsideItsRange()
    {
        QCOMPARE(CapitalAmount(-1), QString());
        QCOMPARE(CapitalAmount(kMaxCapitalCents + 1), QString());
    }

    // The stored double is read as the decimal the program shows for it; a
    // decimal with more than two places is refused, never rounded.
    void centsOf_data()
    {
        // A QVariant column lets one table hold doubles, texts and a missing value.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<CentsProblem>("problem");
        const auto ok = CentsProblem::None;
        QTest::newRow("whole") << QVariant(270.0) << qint64(27000) << ok;
        QTest::newRow("90.1") << QVariant(90.1) << qint64(9010) << ok;
        // As a double this sum is slightly more than 0.3. That error must not count as a fraction
        // of a cent, so 30 is expected.
        QTest::newRow("sum of 0.1 and 0.2") << QVariant(0.1 + 0.2) << qint64(30) << ok;
        QTest::newRow("270 + 5.55") << QVariant(270 + 5.55) << qint64(27555) << ok;
        QTest::newRow("negative") << QVariant(-10.5) << qint64(-1050) << ok;
        QTest::newRow("negative zero") << QVariant(-0.0) << qint64(0) << ok;
        QTest::newRow("text") << QVariant(QStringLiteral(" 90.50")) << qint64(9050) << ok;
        QTest::newRow("largest") << QVariant(999999999999.99) << kMaxCapitalCents << ok;
        // The 0 in the cents column of a refused row is only a filler; centsOf() compares the
        // value only when ok() holds.
        QTest::newRow("three decimals") << QVariant(90.333) << qint64(0) << CentsProblem::FractionOfCent;
        QTest::newRow("a third") << QVariant(100.0 / 3) << qint64(0) << CentsProblem::FractionOfCent;
        QTest::newRow("half a cent") << QVariant(0.005) << qint64(0) << CentsProblem::FractionOfCent;
        // An amount far below a cent is refused as well, not taken for zero.
        QTest::newRow("tiny") << QVariant(1e-7) << qint64(0) << CentsProblem::FractionOfCent;
        QTest::newRow("a million millions") << QVariant(1e12) << qint64(0) << CentsProblem::TooLarge;
        // Four decimals, yet the problem is TooLarge and not FractionOfCent, because the amount is
        // first rounded up to 1000000000000.
        QTest::newRow("rounds up past the largest") << QVariant(999999999999.9999) << qint64(0)
                                                    << CentsProblem::TooLarge;
        QTest::newRow("infinite") << QVariant(-std::numeric_limits<double>::infinity()) << qint64(0)
                                  << CentsProblem::TooLarge;
        QTest::newRow("null") << QVariant() << qint64(0) << CentsProblem::NoValue;
        QTest::newRow("not a number") << QVariant(QStringLiteral("九十")) << qint64(0) << CentsProblem::NoValue;
    }
    void centsOf()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, cents);
        QFETCH(CentsProblem, problem);
        const Cents c = CentsOf(stored);
        QCOMPARE(c.problem, problem);
        if (c.ok())
            QCOMPARE(c.value, cents);
    }

    void yuanFigure_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("figure");
        QTest::newRow("270") << qint64(27000) << "￥270.00";
        QTest::newRow("5 fen") << qint64(5) << "￥0.05";
        QTest::newRow("1080.5") << qint64(108050) << "￥1080.50";
        // The minus sign goes before the currency mark, not between the mark and the digits.
        QTest::newRow("negative") << qint64(-1000) << "-￥10.00";
    }
    void yuanFigure()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, figure);
        QCOMPARE(YuanFigure(cents), figure);
    }
};

QTEST_MAIN(MoneyTest)
#include "tst_money.moc"
