// The stored form of operator passwords.
#include <QtTest>

#include "Password.h"

// Checks the stored text of a password from three sides: the key derivation itself, the text
// HashPassword writes, and how VerifyPassword and HashedFormIterations read a stored text back. A
// stored value is either a hashed form, checked by deriving its key again, or plain text, compared
// as it stands; most cases probe the border between the two. A match on anything weaker than
// today's count also hands back a new hashed form, which the tests verify in turn. The slots share
// no state, and each slot ending in _data supplies the rows for the slot of the same name.
class PasswordTest : public QObject {
    Q_OBJECT
private slots:
    void publishedVector()
    {
        // RFC 7914 section 11: PBKDF2-HMAC-SHA256, P="passwd", S="salt", c=1, dkLen=64.
        const QByteArray key = Pbkdf2HmacSha256("passwd", "salt", 1, 64);
        // Sixty-four bytes are two SHA-256 outputs, so the second half of the expected text covers
        // the step from one output block to the next, which the 32-byte keys of the stored form
        // don't reach. toHex writes lower case, so the expected text must too.
        QCOMPARE(key.toHex(), QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    }

    void storedFormHasFourPartsAndVerifies()
    {
        // A count of 1000 keeps the derivation quick and lies below today's, which the upgrade
        // check further down relies on.
        const QString stored = HashPassword("秘密pass", 1000);
        const QStringList parts = stored.split('$');
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0], QString("pbkdf2-sha256"));
        QCOMPARE(parts[1], QString("1000"));
        // 32 hexadecimal digits are a 16-byte salt, and the 64 of the next part a 32-byte key.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(parts[2]).hasMatch());
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(parts[3]).hasMatch());
        QVERIFY(VerifyPassword(stored, "秘密pass").matches);
        // Its count is below today's: a match hands back a form with today's count.
        QCOMPARE(HashedFormIterations(VerifyPassword(stored, "秘密pass").upgraded), kPasswordIterations);
        QVERIFY(!VerifyPassword(stored, "秘密Pass").matches);
        QVERIFY(!VerifyPassword(stored, "").matches);
    }

    void theDefaultCountIsTheFixedOne()
    {
        // The first check ties the default argument to the constant, the second pins the
        // constant's value. Whoever changes the count must also change the literal prefix in
        // plainStoredValue and the counts around it in storedForms_data.
        QCOMPARE(HashPassword("x").split('$').at(1), QString::number(kPasswordIterations));
        QCOMPARE(kPasswordIterations, 600000);
    }

    void samePasswordDifferentSalts()
    {
        const QString a = HashPassword("same", 1000);
        const QString b = HashPassword("same", 1000);
        // Tag and count are equal in both texts, so they can differ only through the salt and the
        // key derived with it.
        QVERIFY(a != b);
        QVERIFY(VerifyPassword(a, "same").matches && VerifyPassword(b, "same").matches);
    }

    void plainStoredValue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("equal") << "abc123" << "abc123" << true;
        QTest::newRow("letter case") << "abc123" << "ABC123" << false;
        QTest::newRow("longer") << "abc" << "abcd" << false;
        QTest::newRow("empty plain, empty typed") << "" << "" << true;
        // From here on the rows resemble a hashed form but miss one requirement each, so they must
        // count as plain text and match themselves. In "short salt", for instance, the tag, count
        // and key fit, but the salt has 4 digits instead of 32.
        QTest::newRow("tag only") << "pbkdf2-sha256" << "pbkdf2-sha256" << true;
        QTest::newRow("three parts") << "pbkdf2-sha256$1000$00" << "pbkdf2-sha256$1000$00" << true;
        QTest::newRow("short salt") << "pbkdf2-sha256$1$abcd$" + QString(64, 'a')
                                    << "pbkdf2-sha256$1$abcd$" + QString(64, 'a') << true;
        QTest::newRow("count not a number") << "pbkdf2-sha256$x$" + QString(32, 'a') + "$" + QString(64, 'a')
                                            << "pbkdf2-sha256$x$" + QString(32, 'a') + "$" + QString(64, 'a') << true;
        QTest::newRow("count zero") << "pbkdf2-sha256$0$" + QString(32, 'a') + "$" + QString(64, 'a')
                                    << "pbkdf2-sha256$0$" + QString(32, 'a') + "$" + QString(64, 'a') << true;
    }
    void plainStoredValue()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        const PasswordCheck check = VerifyPassword(stored, typed);
        QCOMPARE(check.matches, matches);
        // A plain value has no count at all, so every match must bring an upgrade and every
        // mismatch none.
        QCOMPARE(check.upgraded.isEmpty(), !matches);
        if (matches) {
            // The hashed form handed back then verifies, and only with the same text.
            QVERIFY(check.upgraded.startsWith("pbkdf2-sha256$600000$"));
            QVERIFY(VerifyPassword(check.upgraded, typed).matches);
            QVERIFY(!VerifyPassword(check.upgraded, typed + "x").matches);
        }
    }

    void absentValueMatchesNothing()
    {
        // An invalid variant and a null one of string type are both tried, since a null string
        // turned into text would equal the empty typed password.
        QVERIFY(!VerifyPassword(QVariant(), "").matches);
        QVERIFY(!VerifyPassword(QVariant(QMetaType(QMetaType::QString)), "").matches);
    }

    // Which stored values are hashed forms, by their count (0: a plain password).
    void storedForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("iterations");
        const QString salt(32, 'a'), key(64, 'b');
        // Salt and key are well formed here, so the count alone decides each row built this way.
        auto form = [&](const QString& count) { return "pbkdf2-sha256$" + count + "$" + salt + "$" + key; };
        QTest::newRow("one") << form("1") << 1;
        QTest::newRow("below today's") << form("599999") << 599999;
        QTest::newRow("today's") << form("600000") << 600000;
        QTest::newRow("the ceiling") << form("10000000") << 10000000;
        QTest::newRow("above the ceiling") << form("10000001") << 0;
        // 4294967297 is 2^32 + 1: cut to 32 bits it would become 1 and pass for a valid count. The
        // 20 digits of the next row overflow 64 bits as well.
        QTest::newRow("far above, past int") << form("4294967297") << 0;
        QTest::newRow("many digits") << form("99999999999999999999") << 0;
        QTest::newRow("zero") << form("0") << 0;
        // A count has one spelling only: ASCII digits with no leading zero, sign or space, even
        // where a lenient number parser would read the same value.
        QTest::newRow("leading zero") << form("0600000") << 0;
        QTest::newRow("leading space") << form(" 1") << 0;
        QTest::newRow("trailing space") << form("1 ") << 0;
        QTest::newRow("plus sign") << form("+5") << 0;
        QTest::newRow("minus sign") << form("-5") << 0;
        QTest::newRow("hexadecimal") << form("0x10") << 0;
        QTest::newRow("exponent") << form("1e6") << 0;
        QTest::newRow("decimal point") << form("1.0") << 0;
        QTest::newRow("empty count") << form("") << 0;
        QTest::newRow("full-width digit") << form(QString(QChar(0xFF11))) << 0;
        QTest::newRow("Arabic-Indic digit") << form(QString(QChar(0x0661))) << 0;
        // Salt and key may be in either letter case, although HashPassword writes lower case; the
        // tag must match exactly.
        QTest::newRow("upper-case hexadecimal") << "pbkdf2-sha256$5$" + salt.toUpper() + "$" + key.toUpper() << 5;
        QTest::newRow("tag in another case") << "PBKDF2-SHA256$5$" + salt + "$" + key << 0;
        QTest::newRow("salt not hexadecimal") << "pbkdf2-sha256$5$" + QString(32, 'g') + "$" + key << 0;
        QTest::newRow("key one short") << "pbkdf2-sha256$5$" + salt + "$" + QString(63, 'b') << 0;
        // The added separator makes split yield a fifth, empty part.
        QTest::newRow("five parts") << form("5") + "$" << 0;
    }
    void storedForms()
    {
        QFETCH(QString, stored);
        QFETCH(int, iterations);
        QCOMPARE(HashedFormIterations(stored), iterations);
        if (iterations == 0) {
            // Not a hashed form: a plain password, matched only by the same text
            // (and at once, whatever count it names).
            const PasswordCheck same = VerifyPassword(stored, stored);
            QVERIFY(same.matches);
            QVERIFY(same.upgraded.startsWith(QString("pbkdf2-sha256$%1$").arg(kPasswordIterations)));
            QVERIFY(!VerifyPassword(stored, "pw").matches);
        }
    }

    // A matching form weaker than today's comes back made again with today's count.
    void upgradeOfWeakerForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("upgraded");
        // Hashed once and used by two rows, so the right and the wrong password are tried against
        // the same salt and key.
        const QString low = HashPassword("pw", 1000);
        QTest::newRow("plain") << "pw" << "pw" << true << true;
        QTest::newRow("low count") << low << "pw" << true << true;
        QTest::newRow("low count, wrong password") << low << "pW" << false << false;
        QTest::newRow("today's count") << HashPassword("pw") << "pw" << true << false;
        // A count above today's is left alone: an upgrade never lowers it.
        QTest::newRow("higher count") << HashPassword("pw", kPasswordIterations + 1) << "pw" << true << false;
    }
    void upgradeOfWeakerForms()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        QFETCH(bool, upgraded);
        const PasswordCheck check = VerifyPassword(stored, typed);
        QCOMPARE(check.matches, matches);
        QCOMPARE(!check.upgraded.isEmpty(), upgraded);
        if (upgraded) {
            QCOMPARE(HashedFormIterations(check.upgraded), kPasswordIterations);
            // For the plain row, section finds no third part in "pw" and returns an empty text, so
            // this comparison says something only for the hashed row.
            QVERIFY(check.upgraded.section('$', 2, 2) != stored.section('$', 2, 2));   // a fresh salt
            QVERIFY(VerifyPassword(check.upgraded, typed).matches);
            QVERIFY(!VerifyPassword(check.upgraded, typed + "x").matches);
        }
    }

    void honoursTheStoredCount()
    {
        // The form is built by hand, without HashPassword, so it matches only if VerifyPassword
        // takes the 7 from the text and decodes the salt to its 16 raw bytes before deriving.
        const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        const QString stored = QString("pbkdf2-sha256$7$%1$%2")
                                   .arg(QString(salt.toHex()), QString(Pbkdf2HmacSha256("pw", salt, 7, 32).toHex()));
        QVERIFY(VerifyPassword(stored, "pw").matches);
        // The typed text is not trimmed: one trailing space makes it another password.
        QVERIFY(!VerifyPassword(stored, "pw ").matches);
    }
};

// Runs the slots without an application object, as none of them needs an event loop.
QTEST_APPLESS_MAIN(PasswordTest)
#include "tst_password.moc"
