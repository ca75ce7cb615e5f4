// Decimal texts of amounts: written without exponent, read as plain decimals,
// and summed exactly.
#include <QtTest>

#include "Numbers.h"

// Pins three helpers for amounts kept as text: DecimalText writes a double, IsPlainDecimal accepts
// or refuses a typed text, and DecimalSum adds two texts digit by digit without going through
// doubles. Each has a table of rows and a slot that runs it. The last test joins text and double,
// showing why sums are made on the texts.
class NumbersTest : public QObject {
    Q_OBJECT
private slots:
    void decimalText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("whole") << 180.0 << "180";
        // The double holds more digits than are written: the text is rounded to 15 significant
        // ones, here 2 before the point and 13 after.
        QTest::newRow("fifteen digits") << 200.0 / 3 << "66.6666666666667";
        QTest::newRow("eight digits, once 9.99915e+07") << 99991501.0 << "99991501";
        // Formatting with 'g' and 15 digits would switch to an exponent from this value on, and
        // for small values below 0.0001, as in the rows further down.
        QTest::newRow("sixteen digits") << 1e15 << "1000000000000000";
        QTest::newRow("huge") << 1e20 << "100000000000000000000";
        QTest::newRow("small") << 0.00001 << "0.00001";
        // The four zeros after the point do not count towards the 15 digits.
        QTest::newRow("small, fifteen digits") << 1.0 / 30000 << "0.0000333333333333333";
        QTest::newRow("negative huge") << -2.5e16 << "-25000000000000000";
    }
    void decimalText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(DecimalText(value), text);
        QVERIFY(!DecimalText(value).contains('e'));
    }

    void plainDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain");
        QTest::newRow("digits") << "12" << true;
        QTest::newRow("fraction") << "12.5" << true;
        // One digit on either side of the point is enough; the point alone, below, has none and is
        // refused.
        QTest::newRow("point first") << ".5" << true;
        QTest::newRow("point last") << "12." << true;
        QTest::newRow("signs") << "-3" << true;
        QTest::newRow("blanks around") << " +3 " << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("point alone") << "." << false;
        QTest::newRow("exponent") << "1e3" << false;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("grouping") << "1,000" << false;
        QTest::newRow("inner blank") << "1 000" << false;
        // QChar::isDigit holds for these characters too, so a test by it alone would let them
        // through.
        QTest::newRow("full-width") << "１２" << false;
        QTest::newRow("inf") << "inf" << false;
    }
    void plainDecimal()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        QCOMPARE(IsPlainDecimal(text), plain);
    }

    void decimalSum_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("sum");   // empty: no sum
        QTest::newRow("whole") << "270" << "20" << "290";
        QTest::newRow("carry into a new digit") << "999" << "1" << "1000";
        // The carry runs through the point, 0.95 + 0.05 = 1.00, and the zeros after it are dropped
        // together with the point.
        QTest::newRow("fraction carry") << "0.95" << "0.05" << "1";
        QTest::newRow("0.1 + 0.2") << "0.1" << "0.2" << "0.3";
        QTest::newRow("90 + 8.04") << "90" << "8.04" << "98.04";
        QTest::newRow("leading zeros and blanks") << " 007" << "0.50 " << "7.5";
        QTest::newRow("point forms") << "12." << ".5" << "12.5";
        QTest::newRow("plus sign") << "+1" << "2" << "3";
        QTest::newRow("long fraction")
            << "0.00000000000000000001" << "1" << "1.00000000000000000001";
        // A minus sign gives no sum, although IsPlainDecimal accepts "-3".
        QTest::newRow("minus") << "-1" << "2" << "";
        QTest::newRow("exponent") << "1e3" << "2" << "";
        QTest::newRow("empty") << "" << "2" << "";
    }
    void decimalSum()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, sum);
        const auto got = DecimalSum(a, b);
        QCOMPARE(got.value_or(QString()), sum);
        // The order of the operands must not matter, for refusals as well.
        QCOMPARE(DecimalSum(b, a).value_or(QString()), sum);
    }

    // Read back, the exact sum is the double nearest it: 0.3, where adding
    // the doubles gives 0.30000000000000004.
    void theSumReadsAsTheNearestDouble()
    {
        // Compared with == on purpose: QCOMPARE is fuzzy on doubles and would hide the very
        // difference shown here.
        QVERIFY(0.1 + 0.2 != 0.3);
        QVERIFY(DecimalSum("0.1", "0.2")->toDouble() == 0.3);
        QVERIFY(90 + 8.04 != 98.04);
        QVERIFY(DecimalSum("90", "8.04")->toDouble() == 98.04);
    }
};

QTEST_APPLESS_MAIN(NumbersTest)
#include "tst_numbers.moc"
