// The connection text and the paths of the program directory.
#include <QtTest>

#include "ConnString.h"
#include "ProgramDir.h"

// Sets a program directory, then checks that the database path and the connection text follow from
// it and that the path can be read back out of that text; the directory outlasts a test function,
// so cleanup() resets it.
class ConnStringTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetProgramDirForTests(QString()); }

    void paths_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("database");
        QTest::newRow("folder") << "/opt/tavrisk" << QDir::toNativeSeparators("/opt/tavrisk/clgl.mdb");
        QTest::newRow("trailing separator") << "/opt/tavrisk/" << QDir::toNativeSeparators("/opt/tavrisk/clgl.mdb");
        // A directory that is itself the separator must give "/clgl.mdb" and not "//clgl.mdb", as
        // the trailing separator above must not be doubled.
        QTest::newRow("root of a drive") << "/" << QDir::toNativeSeparators("/clgl.mdb");
    }
    void paths()
    {
        QFETCH(QString, dir);
        QFETCH(QString, database);
        SetProgramDirForTests(dir);
        QCOMPARE(DatabasePath(), database);
        QCOMPARE(ConnString(), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + database
                                   + ";Persist Security Info=False");
        QCOMPARE(DataSourceOf(ConnString()), database);
        QVERIFY(!PhotoDirPath().contains("//"));
    }

    void builtAnewAtEveryCall()
    {
        SetProgramDirForTests("/a");
        const QString first = ConnString();
        // Only the directory changes between the calls, so a text kept from the first would still
        // name /a.
        SetProgramDirForTests("/b");
        QVERIFY(ConnString() != first);
        QVERIFY(ConnString().contains(QDir::toNativeSeparators("/b/clgl.mdb")));
    }

    void dataSourceOfOtherTexts()
    {
        QCOMPARE(DataSourceOf("Provider=X;Data Source=/x/y.mdb"), QString("/x/y.mdb"));
        QCOMPARE(DataSourceOf("Provider=X"), QString());
    }
};

QTEST_APPLESS_MAIN(ConnStringTest)
#include "tst_connstring.moc"
