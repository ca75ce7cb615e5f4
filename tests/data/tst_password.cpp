// The stored form of operator passwords.
#include <QtTest>

#include "Password.h"

class PasswordTest : public QObject {
    Q_OBJECT
private slots:
    void publishedVector()
    {
        // RFC 7914 section 11: PBKDF2-HMAC-SHA256, P="passwd", S="salt", c=1, dkLen=64.
        const QByteArray key = Pbkdf2HmacSha256("passwd", "salt", 1, 64);
        QCOMPARE(key.toHex(), QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    }

    void storedFormHasFourPartsAndVerifies()
    {
        const QString stored = HashPassword("秘密pass", 1000);
        const QStringList parts = stored.split('$');
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0], QString("pbkdf2-sha256"));
        QCOMPARE(parts[1], QString("1000"));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(parts[2]).hasMatch());
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(parts[3]).hasMatch());
        QVERIFY(VerifyPassword(stored, "秘密pass").matches);
        QVERIFY(VerifyPassword(stored, "秘密pass").upgraded.isEmpty());
        QVERIFY(!VerifyPassword(stored, "秘密Pass").matches);
        QVERIFY(!VerifyPassword(stored, "").matches);
    }

    void theDefaultCountIsTheFixedOne()
    {
        QCOMPARE(HashPassword("x").split('$').at(1), QString::number(kPasswordIterations));
        QCOMPARE(kPasswordIterations, 600000);
    }

    void samePasswordDifferentSalts()
    {
        const QString a = HashPassword("same", 1000);
        const QString b = HashPassword("same", 1000);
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
        QVERIFY(!VerifyPassword(QVariant(), "").matches);
        QVERIFY(!VerifyPassword(QVariant(QMetaType(QMetaType::QString)), "").matches);
    }

    void honoursTheStoredCount()
    {
        const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        const QString stored = QString("pbkdf2-sha256$7$%1$%2")
                                   .arg(QString(salt.toHex()), QString(Pbkdf2HmacSha256("pw", salt, 7, 32).toHex()));
        QVERIFY(VerifyPassword(stored, "pw").matches);
        QVERIFY(!VerifyPassword(stored, "pw ").matches);
    }
};

QTEST_APPLESS_MAIN(PasswordTest)
#include "tst_password.moc"
