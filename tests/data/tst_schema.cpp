// Ledgers at each version of the schema: opened and brought up to date with
// every row kept, or refused without a write; an upgrade whose step fails
// leaves the ledger as it was.
#include <QtTest>

#include <QApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "Database.h"
#include "Schema.h"
#include "ServerConfig.h"
#include "TestFixture.h"

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A step that makes a table and then fails: the transaction must take the
// table back with it.
bool failingStep(QSqlDatabase& db, StoreError* error, QString*)
{
    QSqlQuery q(db);
    q.exec("CREATE TABLE half_done (x integer)");
    if (error)
        *error = StoreError{StoreFailure::Other, "the second half failed"};
    return false;
}

} // namespace

class SchemaTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

    // The ledger's own rows, in append order, read without opening the
    // program's connection (which would bring the file up to date).
    QList<QList<QVariantMap>> ledgerRows() const
    {
        QList<QList<QVariantMap>> out;
        withOwnConnection([&](QSqlDatabase& db) {
            for (const char* table : {"cyry", "sf", "gl"}) {
                QList<QVariantMap> rows;
                QSqlQuery q(db);
                q.exec(QString("SELECT * FROM %1 ORDER BY id").arg(table));
                while (q.next()) {
                    QVariantMap m;
                    for (int i = 0; i < q.record().count(); ++i)
                        m.insert(q.record().fieldName(i), q.value(i));
                    rows << m;
                }
                out << rows;
            }
        });
        return out;
    }

    // The version and the journal's objects, read on a connection of the
    // test's own (the way the set-up tool reads them).
    SchemaVersion readVersion() const
    {
        SchemaVersion v;
        withOwnConnection([&](QSqlDatabase& db) { v = ReadSchemaVersion(db); });
        return v;
    }
    void withOwnConnection(const std::function<void(QSqlDatabase&)>& fn) const
    {
        const QString name = "schema-test";
        {
            QString error;
            QSqlDatabase db;
            if (TestFixture::onServer()) {
                db = Database::openServer(*ParseConninfo(fx->conninfo(), nullptr), name, &error);
            } else {
                db = QSqlDatabase::addDatabase("QSQLITE", name);
                db.setDatabaseName(fx->dbPath());
                db.open();
            }
            QVERIFY2(db.isOpen(), qPrintable(error));
            fn(db);
        }
        QSqlDatabase::removeDatabase(name);
    }
    bool tableExists(const QString& table) const
    {
        bool found = false;
        withOwnConnection([&](QSqlDatabase& db) {
            QSqlQuery q(db);
            q.exec(TestFixture::onServer() ? QString("SELECT to_regclass('%1') IS NOT NULL").arg(table)
                                           : QString("SELECT count(*) FROM sqlite_master WHERE name = '%1'").arg(table));
            found = q.next() && q.value(0).toBool();
        });
        return found;
    }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        fx->addPractitioner("A1", "张三", {{"出生年月", QDate(1981, 1, 1)}});
        fx->addPayment("A1", QDate(2006, 11, 10), QDate(2007, 2, 10), 270, 20);
        fx->addOperator("admin", "a1", "1");
    }
    void cleanup() { fx.reset(); }

    void aNewLedgerIsAtTheLatestVersion()
    {
        const SchemaVersion v = readVersion();
        QCOMPARE(v.state, SchemaVersion::Current);
        QCOMPARE(v.found, LatestSchemaVersion());
    }

    // Each older shape, and one newer than the program: the file is brought
    // up to date as it opens; on a server the desk refuses and names the
    // command, and the set-up tool's upgrade brings it up to date. Every row
    // stays as it was; a newer ledger is never written to.
    void ledgersOfEachVersion_data()
    {
        QTest::addColumn<QStringList>("make");   // statements that give the ledger its shape
        QTest::addColumn<int>("versionFound");
        QTest::addColumn<bool>("deskUpgrades"); // the file: opening brings it up to date
        QTest::addColumn<bool>("opens");        // as it is, on either store
        const bool server = TestFixture::onServer();
        const QString noVersion = server ? "DROP TABLE tavrisk_schema" : "PRAGMA user_version = 0";
        const QString newer = server ? QString("UPDATE tavrisk_schema SET version = %1").arg(LatestSchemaVersion() + 1)
                                     : QString("PRAGMA user_version = %1").arg(LatestSchemaVersion() + 1);
        QStringList beforeJournal{"DROP TABLE rz", noVersion};
        if (server)
            beforeJournal << "DROP FUNCTION rz_append_only()";
        QTest::newRow("made before the journal") << beforeJournal << 0 << true << false;
        // A ledger of version 1 is older than the program's: on a server the
        // set-up tool upgrades it.
        QTest::newRow("with the journal, no version recorded") << QStringList{noVersion} << 1 << true << false;
        QTest::newRow("a guard of the journal dropped")
            << QStringList{server ? "DROP TRIGGER rz_no_delete ON rz" : "DROP TRIGGER rz_no_delete"}
            << LatestSchemaVersion() << true << false;
        QTest::newRow("newer than the program") << QStringList{newer} << LatestSchemaVersion() + 1 << false << false;
    }
    void ledgersOfEachVersion()
    {
        QFETCH(QStringList, make);
        QFETCH(int, versionFound);
        QFETCH(bool, deskUpgrades);
        QFETCH(bool, opens);
        for (const QString& sql : make)
            QVERIFY2(fx->exec(sql), qPrintable(sql));
        Database::closeShared();
        const auto rows = ledgerRows();
        QCOMPARE(readVersion().found, versionFound);
        const bool newer = versionFound > LatestSchemaVersion();
        const QByteArray bytes = TestFixture::onServer() ? QByteArray() : fileBytes(fx->dbPath());

        QString error;
        OpenFailure why = OpenFailure::None;
        const bool opened = Database::openShared(&error, &why);
        if (newer) {
            QVERIFY(!opened);
            QCOMPARE(why, OpenFailure::Newer);
            QVERIFY2(error.contains(QString("第 %1 版").arg(versionFound))
                         && error.contains(QString("第 %1 版").arg(LatestSchemaVersion())),
                     qPrintable(error));
            if (!TestFixture::onServer())
                QCOMPARE(fileBytes(fx->dbPath()), bytes);
            QCOMPARE(readVersion().found, versionFound);
            // The set-up tool's upgrade refuses it as well.
            withOwnConnection([](QSqlDatabase& db) {
                int from = 0;
                QCOMPARE(UpgradeSchema(db, &from, nullptr, nullptr), UpgradeResult::Newer);
            });
            QCOMPARE(readVersion().found, versionFound);
            return;
        }
        if (TestFixture::onServer() && !opens) {
            QVERIFY(!opened);
            QCOMPARE(why, OpenFailure::Older);
            QVERIFY2(error.contains("tavrisk-setup --upgrade"), qPrintable(error));
            withOwnConnection([&](QSqlDatabase& db) {
                int from = -1;
                StoreError e;
                QCOMPARE(UpgradeSchema(db, &from, &e, nullptr), UpgradeResult::Done);
                QCOMPARE(from, versionFound);
            });
            QVERIFY2(Database::openShared(&error, &why), qPrintable(error));
        } else {
            QVERIFY2(opened, qPrintable(error));
            Q_UNUSED(deskUpgrades);
        }
        QCOMPARE(readVersion().state, SchemaVersion::Current);
        QCOMPARE(ledgerRows(), rows);
        // Opening it again writes nothing.
        if (!TestFixture::onServer()) {
            Database::closeShared();
            const QByteArray upgraded = fileBytes(fx->dbPath());
            QVERIFY(Database::openShared(nullptr));
            Database::closeShared();
            QCOMPARE(fileBytes(fx->dbPath()), upgraded);
            QVERIFY(Database::openShared(nullptr));
        }
    }

    // Version 4 adds the index of sf by licence and valid-until date to a
    // ledger of version 1 (the file as it opens, a server by the set-up
    // tool's upgrade), every row kept; a ledger that has the index already
    // (made by hand) takes the step as well.
    void theLatestValidIndexComesWithVersionFour_data()
    {
        QTest::addColumn<bool>("indexThere");
        QTest::newRow("without the index") << false;
        QTest::newRow("the index made by hand") << true;
    }
    void theLatestValidIndexComesWithVersionFour()
    {
        QFETCH(bool, indexThere);
        const bool server = TestFixture::onServer();
        QVERIFY(tableExists("sf_licence_valid"));
        if (!indexThere)
            QVERIFY(fx->exec("DROP INDEX sf_licence_valid"));
        QVERIFY(fx->exec(server ? "UPDATE tavrisk_schema SET version = 1" : "PRAGMA user_version = 1"));
        Database::closeShared();
        QCOMPARE(tableExists("sf_licence_valid"), indexThere);
        QCOMPARE(readVersion().found, 1);
        QCOMPARE(readVersion().state, SchemaVersion::Older);
        const auto rows = ledgerRows();
        if (server) {
            withOwnConnection([](QSqlDatabase& db) {
                int from = -1;
                StoreError e;
                QCOMPARE(UpgradeSchema(db, &from, &e, nullptr), UpgradeResult::Done);
                QCOMPARE(from, 1);
            });
        }
        QString error;
        QVERIFY2(Database::openShared(&error), qPrintable(error));
        QVERIFY(tableExists("sf_licence_valid"));
        QCOMPARE(readVersion().state, SchemaVersion::Current);
        QCOMPARE(readVersion().found, 4);
        QCOMPARE(ledgerRows(), rows);
    }

    // A step that fails half-way: nothing of the upgrade stays, neither the
    // steps before it nor its own half, and the version is as it was.
    void aStepThatFailsLeavesTheLedgerAsItWas()
    {
        QVERIFY(fx->exec("DROP TABLE rz"));
        if (TestFixture::onServer()) {
            QVERIFY(fx->exec("DROP FUNCTION rz_append_only()"));
            QVERIFY(fx->exec("DROP TABLE tavrisk_schema"));
        } else {
            QVERIFY(fx->exec("PRAGMA user_version = 0"));
        }
        Database::closeShared();
        const auto rows = ledgerRows();
        QList<SchemaStep> steps = SchemaSteps();
        steps << SchemaStep{LatestSchemaVersion() + 1, "a step that fails", &failingStep};
        ScopedSchemaSteps failing(steps);
        withOwnConnection([](QSqlDatabase& db) {
            int from = -1;
            StoreError e;
            QCOMPARE(UpgradeSchema(db, &from, &e, nullptr), UpgradeResult::Failed);
            QCOMPARE(from, 0);
            QCOMPARE(e.detail, QString("the second half failed"));
        });
        QCOMPARE(readVersion().found, 0);
        QVERIFY(!tableExists("rz"));
        QVERIFY(!tableExists("half_done"));
        if (!TestFixture::onServer()) {
            // The file is not opened while its upgrade fails.
            QString error;
            OpenFailure why = OpenFailure::None;
            QVERIFY(!Database::openShared(&error, &why));
            QVERIFY(!tableExists("rz"));
        }
        QCOMPARE(ledgerRows(), rows);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SchemaTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_schema.moc"
