// The identity number's check: the check character over the first 17 digits,
// the birth date it holds, the sex of its 17th digit, and the old 15-digit form.
#include <QtTest>

#include "IdNumber.h"

// Judges typed identity numbers row by row. check_data pairs each typed text with the problem,
// computed check character, birth date and sex that CheckIdNumber must return, and check compares
// them all, then requires a message text for wrong numbers alone. Two further tests pin the exact
// wording of one message and the check character function by itself. The day counted as today is
// passed in, so no row changes its result as time goes by.
Q_DECLARE_METATYPE(IdProblem)

class IdNumberTest : public QObject {
    Q_OBJECT
private slots:
    void check_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<IdProblem>("problem");
        QTest::addColumn<QString>("expected");   // the check character computed, "" for none
        QTest::addColumn<QDate>("born");
        QTest::addColumn<QString>("sex");
        const QDate none;
        QTest::newRow("good, X") << "11010519491231002X" << IdProblem::None << "X" << QDate(1949, 12, 31) << "女";
        QTest::newRow("lower case x taken as X")
            << "11010519491231002x" << IdProblem::None << "X" << QDate(1949, 12, 31) << "女";
        QTest::newRow("good, digit, man")
            << "310115198506154218" << IdProblem::None << "8" << QDate(1985, 6, 15) << "男";
        QTest::newRow("blanks around") << " 310115198506154218 " << IdProblem::None << "8" << QDate(1985, 6, 15)
                                       << "男";
        QTest::newRow("29 February of a leap year")
            << "110101200002290018" << IdProblem::None << "8" << QDate(2000, 2, 29) << "男";
        // A failed check still reports the computed character and the birth date, but the sex
        // stays empty: it is given once the whole number is accepted.
        QTest::newRow("wrong check character")
            << "310115198506154213" << IdProblem::BadCheck << "8" << QDate(1985, 6, 15) << "";
        QTest::newRow("X where a digit is due")
            << "31011519850615421X" << IdProblem::BadCheck << "8" << QDate(1985, 6, 15) << "";
        QTest::newRow("digit where X is due")
            << "110105194912310020" << IdProblem::BadCheck << "X" << QDate(1949, 12, 31) << "";
        // The 16th digit went from 2 to 3. Its weight is 4, so the weighted sum rises from 268 to
        // 272, the remainder by 11 from 4 to 8, and the character due from 8 to 4.
        QTest::newRow("one digit changed")
            << "310115198506154318" << IdProblem::BadCheck << "4" << QDate(1985, 6, 15) << "";
        // With no such day, neither a date nor a check character is reported, so the date is what
        // the clerk hears about, whatever the last character is.
        QTest::newRow("30 February") << "110101200002300018" << IdProblem::BadDate << "" << none << "";
        QTest::newRow("month 13") << "110101199913010018" << IdProblem::BadDate << "" << none << "";
        QTest::newRow("born after today") << "110101203001010018" << IdProblem::FutureDate << "" << none << "";
        QTest::newRow("letter among the first 17") << "3101151985A6154218" << IdProblem::NotDigits << "" << none << "";
        QTest::newRow("X not last") << "X10115198506154218" << IdProblem::NotDigits << "" << none << "";
        // The old form has a two-digit year and no check character: 850615 is read as 15 June
        // 1985, and the last digit gives the sex, odd 1 for a man and even 2 for a woman.
        QTest::newRow("old 15 digits") << "310115850615421" << IdProblem::None << "" << QDate(1985, 6, 15) << "男";
        QTest::newRow("old 15 digits, woman")
            << "310115850615422" << IdProblem::None << "" << QDate(1985, 6, 15) << "女";
        QTest::newRow("old 15 digits, no day") << "310115850230421" << IdProblem::BadDate << "" << none << "";
        // A length of neither 15 nor 18 is not an error: NotChecked is neither ok() nor wrong(),
        // so it has no message.
        QTest::newRow("17 characters: no rule") << "31011519850615421" << IdProblem::NotChecked << "" << none << "";
        QTest::newRow("empty") << "" << IdProblem::NotChecked << "" << none << "";
    }
    void check()
    {
        QFETCH(QString, typed);
        QFETCH(IdProblem, problem);
        QFETCH(QString, expected);
        QFETCH(QDate, born);
        QFETCH(QString, sex);
        const IdNumberCheck c = CheckIdNumber(typed, QDate(2026, 12, 25));
        QCOMPARE(c.problem, problem);
        // A null character stands for "none computed" and is turned into an empty text, which
        // equals the "" of the rows.
        QCOMPARE(c.expected.isNull() ? QString() : QString(c.expected), expected);
        QCOMPARE(c.born, born);
        QCOMPARE(c.sex, sex);
        QCOMPARE(c.ok(), problem == IdProblem::None);
        // Every wrong number has a message; a good one or one without a rule has none.
        QCOMPARE(IdNumberProblemText(c).isEmpty(), !c.wrong());
    }

    void messageNamesExpectedCharacter()
    {
        const IdNumberCheck c = CheckIdNumber(QStringLiteral("310115198506154213"), QDate(2026, 12, 25));
        QCOMPARE(
            IdNumberProblemText(c),
            QStringLiteral("身份证号 310115198506154213 的校验位不对：按前17位计算，最后一位应为“8”，输入的是“3”。"));
    }

    void checkCharacterNeedsSeventeenDigits()
    {
        QCOMPARE(IdCheckCharacter(QStringLiteral("11010519491231002")), QLatin1Char('X'));
        // Sixteen digits, or a letter in the 17th place, give the null character and not a guess
        // from the digits there are.
        QVERIFY(IdCheckCharacter(QStringLiteral("1101051949123100")).isNull());
        QVERIFY(IdCheckCharacter(QStringLiteral("1101051949123100A")).isNull());
    }
};

QTEST_GUILESS_MAIN(IdNumberTest)
#include "tst_idnumber.moc"
