// The start: a database that cannot be used is named with its full path and
// the first-installation command, and nothing is created or changed.
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "ConnString.h"
#include "Database.h"
#include "MessageBox.h"
#include "ProgramDir.h"
#include "ShellWindows.h"

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        Database::closeShared();
        SetProgramDirForTests(QString());
    }

    void database_data()
    {
        QTest::addColumn<QString>("file");   // what lies at clgl.mdb
        QTest::addColumn<bool>("opens");
        QTest::newRow("missing") << "none" << false;
        QTest::newRow("not a database") << "text" << false;
        QTest::newRow("a database without the tables") << "foreign" << false;
        QTest::newRow("a database of this program") << "ours" << true;
    }
    void database()
    {
        QFETCH(QString, file);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        SetProgramDirForTests(dir.path());
        const QString path = dir.path() + "/clgl.mdb";
        if (file == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a database at all\n");
        } else if (file == "foreign") {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
                db.setDatabaseName(path);
                QVERIFY(db.open());
                QSqlQuery(db).exec("CREATE TABLE other (x)");
                db.close();
            }
            QSqlDatabase::removeDatabase("foreign");
        } else if (file == "ours") {
            QString error;
            QVERIFY2(Database::createNew(path, &error), qPrintable(error));
            Database::closeShared();
        }
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QByteArray content;
        if (QFile f(path); f.open(QIODevice::ReadOnly))
            content = f.readAll();

        MessageRecorder messages;
        QCOMPARE(OpenProgramDatabase(), opens);
        if (opens) {
            QCOMPARE(messages.count(), 0);
            return;
        }
        QCOMPARE(messages.count(), 1);
        const QString text = messages.last().text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())), qPrintable(text));
        QVERIFY2(text.contains("tavrisk-setup \"" + QDir::toNativeSeparators(dir.path()) + "\""), qPrintable(text));
        QCOMPARE(messages.last().title, QString("Tavrisk"));
        QVERIFY(!Database::isSharedOpen());
        Database::closeShared();
        // Nothing created or changed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        if (QFile f(path); f.open(QIODevice::ReadOnly))
            QCOMPARE(f.readAll(), content);
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
