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
#include "JournalChain.h"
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

    // Statements that take a new ledger back to version 1: the journal of
    // version 1 (its eight columns, its three guards), none of the triggers
    // of version 2.
    static QStringList backToVersion1()
    {
        QStringList out;
        if (TestFixture::onServer()) {
            for (const QString table : {"cyry", "sf", "gl"})
                out << QString("DROP TRIGGER %1_journal ON %1").arg(table)
                    << QString("DROP FUNCTION tavrisk_journal_%1()").arg(table);
            out << "DROP TRIGGER rz_stamp ON rz" << "DROP FUNCTION rz_stamp()";
        } else {
            for (const QString table : {"cyry", "sf", "gl"})
                for (const QString event : {"insert", "update", "delete"})
                    out << QString("DROP TRIGGER %1_journal_%2").arg(table, event);
            out << "DROP TRIGGER rz_chain";
        }
        for (const QString column : {"数据库用户", "来源", "哈希"})
            out << QString("ALTER TABLE rz DROP COLUMN \"%1\"").arg(column);
        out << (TestFixture::onServer() ? "UPDATE tavrisk_schema SET version = 1" : "PRAGMA user_version = 1");
        return out;
    }
    // ... and to a ledger from before the journal: no journal, no version.
    static QStringList beforeTheJournal()
    {
        QStringList out = backToVersion1();
        out.removeLast();
        out << "DROP TABLE rz";
        if (TestFixture::onServer())
            out << "DROP FUNCTION rz_append_only()" << "DROP TABLE tavrisk_schema";
        else
            out << "PRAGMA user_version = 0";
        return out;
    }

    // Each older shape, and one newer than the program: the file is brought
    // up to date as it opens; on a server the desk refuses and names the
    // command, and the set-up tool's upgrade brings it up to date. Every row
    // stays as it was, the journal's rows too, chained; a newer ledger is
    // never written to.
    void ledgersOfEachVersion_data()
    {
        QTest::addColumn<QStringList>("make");   // statements that give the ledger its shape
        QTest::addColumn<int>("versionFound");
        QTest::addColumn<bool>("opens");        // as it is, on either store
        const bool server = TestFixture::onServer();
        const QString noVersion = server ? "DROP TABLE tavrisk_schema" : "PRAGMA user_version = 0";
        const QString newer = server ? QString("UPDATE tavrisk_schema SET version = %1").arg(LatestSchemaVersion() + 1)
                                     : QString("PRAGMA user_version = %1").arg(LatestSchemaVersion() + 1);
        QTest::newRow("made before the journal") << beforeTheJournal() << 0 << false;
        QTest::newRow("version 1") << backToVersion1() << 1 << false;
        QStringList unrecorded = backToVersion1();
        unrecorded.last() = noVersion;
        QTest::newRow("with the journal of version 1, no version recorded") << unrecorded << 1 << false;
        QTest::newRow("newer than the program") << QStringList{newer} << LatestSchemaVersion() + 1 << false;
    }
    void ledgersOfEachVersion()
    {
        QFETCH(QStringList, make);
        QFETCH(int, versionFound);
        QFETCH(bool, opens);
        for (const QString& sql : make)
            QVERIFY2(fx->exec(sql), qPrintable(sql));
        const int journalled = versionFound >= 1 ? int(fx->rows("rz").size()) : 0;
        QCOMPARE(journalled, versionFound >= 1 ? 3 : 0);   // the seeds' rows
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
        }
        QCOMPARE(readVersion().state, SchemaVersion::Current);
        QCOMPARE(ledgerRows(), rows);
        // The journal's rows are kept and chained; the store journals a
        // change from now on.
        JournalCheck chain = CheckJournalChain(Database::shared());
        QCOMPARE(chain.state, JournalCheck::Follows);
        QCOMPARE(chain.rows, qint64(journalled));
        QVERIFY(fx->exec("UPDATE cyry SET \"姓名\" = '张四'"));
        chain = CheckJournalChain(Database::shared());
        QCOMPARE(chain.state, JournalCheck::Follows);
        QCOMPARE(chain.rows, qint64(journalled + 1));
        QCOMPARE(fx->rows("rz").last()["操作"].toString(), QString("程序外修改"));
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

    // Version 3 adds the index of sf by licence and valid-until date to a
    // ledger of version 2 (the file as it opens, a server by the set-up
    // tool's upgrade), every row kept; a ledger that has the index already
    // (made by hand) takes the step as well.
    void theLatestValidIndexComesWithVersionThree_data()
    {
        QTest::addColumn<bool>("indexThere");
        QTest::newRow("without the index") << false;
        QTest::newRow("the index made by hand") << true;
    }
    void theLatestValidIndexComesWithVersionThree()
    {
        QFETCH(bool, indexThere);
        const bool server = TestFixture::onServer();
        QVERIFY(tableExists("sf_licence_valid"));
        if (!indexThere)
            QVERIFY(fx->exec("DROP INDEX sf_licence_valid"));
        QVERIFY(fx->exec(server ? "UPDATE tavrisk_schema SET version = 2" : "PRAGMA user_version = 2"));
        Database::closeShared();
        QCOMPARE(tableExists("sf_licence_valid"), indexThere);
        QCOMPARE(readVersion().found, 2);
        QCOMPARE(readVersion().state, SchemaVersion::Older);
        const auto rows = ledgerRows();
        if (server) {
            withOwnConnection([](QSqlDatabase& db) {
                int from = -1;
                StoreError e;
                QCOMPARE(UpgradeSchema(db, &from, &e, nullptr), UpgradeResult::Done);
                QCOMPARE(from, 2);
            });
        }
        QString error;
        QVERIFY2(Database::openShared(&error), qPrintable(error));
        QVERIFY(tableExists("sf_licence_valid"));
        QCOMPARE(readVersion().state, SchemaVersion::Current);
        QCOMPARE(readVersion().found, LatestSchemaVersion());
        QCOMPARE(ledgerRows(), rows);
    }

    // A ledger of version 1 with payments, one of them deleted: the cash
    // desk's step keeps every row and value, numbers each payment by its row
    // key, takes its time and operator from its journal row where there is
    // one, and starts the counter above every number ever given, so the next
    // payment gets the next number. The same again changes nothing.
    void theCashDeskStepOnAnOlderLedger()
    {
        const bool server = TestFixture::onServer();
        QVERIFY(fx->exec("DELETE FROM sf"));
        const qint64 first = fx->addPayment("A1", QDate(2006, 11, 11), QDate(2007, 2, 11), 270);
        const qint64 second = fx->addPayment("A1", QDate(2006, 11, 12), QDate(2007, 2, 12), 270);
        const qint64 deleted = fx->addPayment("A1", QDate(2006, 11, 13), QDate(2007, 2, 13), 270);
        QVERIFY(fx->exec("DELETE FROM sf WHERE id = ?", {deleted}));
        fx->insert("rz", {{"时间", "2006-11-11 09:30:00"}, {"操作员", "clerk"}, {"计算机", "desk1"}, {"操作", "交费"},
                          {"数据表", "sf"}, {"记录号", first}});
        // Back to version 1: none of the journal's triggers of version 2 and
        // none of the cash desk's objects.
        QStringList down = backToVersion1();
        const QString version1 = down.takeLast();
        down << (server ? QStringList{"DROP TRIGGER sf_receipt_no ON sf", "DROP FUNCTION sf_receipt_no()",
                                      "DROP TABLE sjh", "DROP TABLE jz",
                                      "ALTER TABLE sf DROP COLUMN \"收据号\", DROP COLUMN \"收款时间\", "
                                      "DROP COLUMN \"收款员\", DROP COLUMN \"作废人\", DROP COLUMN \"作废时间\", "
                                      "DROP COLUMN \"作废原因\""}
                        : QStringList{"DROP TRIGGER sf_receipt_no", "DROP INDEX sf_receipt", "DROP INDEX sf_taken",
                                      "DROP TABLE sjh", "DROP TABLE jz", "ALTER TABLE sf DROP COLUMN \"收据号\"",
                                      "ALTER TABLE sf DROP COLUMN \"收款时间\"", "ALTER TABLE sf DROP COLUMN \"收款员\"",
                                      "ALTER TABLE sf DROP COLUMN \"作废人\"", "ALTER TABLE sf DROP COLUMN \"作废时间\"",
                                      "ALTER TABLE sf DROP COLUMN \"作废原因\""})
             << version1;
        for (const QString& sql : down)
            QVERIFY2(fx->exec(sql), qPrintable(sql));
        Database::closeShared();
        QCOMPARE(readVersion().found, 1);
        QVERIFY(!tableExists("sjh"));
        const auto rows = ledgerRows();

        for (int round = 0; round < 2; ++round)
            withOwnConnection([&](QSqlDatabase& db) {
                StoreError e;
                QCOMPARE(UpgradeSchema(db, nullptr, &e, nullptr),
                         round == 0 ? UpgradeResult::Done : UpgradeResult::AlreadyCurrent);
            });
        QCOMPARE(readVersion().state, SchemaVersion::Current);
        QVERIFY2(Database::openShared(nullptr), "the upgraded ledger opens");

        // Every row and value as it was, the new columns beside them.
        const auto after = ledgerRows();
        QCOMPARE(after.size(), rows.size());
        for (int t = 0; t < rows.size(); ++t) {
            QCOMPARE(after[t].size(), rows[t].size());
            for (int r = 0; r < rows[t].size(); ++r)
                for (auto it = rows[t][r].cbegin(); it != rows[t][r].cend(); ++it)
                    QCOMPARE(after[t][r].value(it.key()), it.value());
        }
        const QVariantMap one = fx->row("sf", first), two = fx->row("sf", second);
        QCOMPARE(one["收据号"].toLongLong(), first);
        QCOMPARE(two["收据号"].toLongLong(), second);
        QCOMPARE(one["收款时间"].toString(), QString("2006-11-11 09:30:00"));
        QCOMPARE(one["收款员"].toString(), QString("clerk"));
        QVERIFY(two["收款时间"].isNull());
        QVERIFY(one["作废时间"].isNull());
        // The deleted payment's number stays used: the next one is above it.
        const qint64 next = fx->addPayment("A1", QDate(2006, 11, 14), QDate(2007, 2, 14), 270);
        QCOMPARE(fx->row("sf", next)["收据号"].toLongLong(), deleted + 1);
        QVERIFY(tableExists("jz"));
    }

    // A step that fails half-way: nothing of the upgrade stays, neither the
    // steps before it nor its own half, and the version is as it was.
    void aStepThatFailsLeavesTheLedgerAsItWas()
    {
        for (const QString& sql : beforeTheJournal())
            QVERIFY2(fx->exec(sql), qPrintable(sql));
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
