// The journal rz: made with every new file and added to an older one without
// touching its rows, append-only, and written by the store in the same
// transaction as the change it records.
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <functional>

#include "ConnString.h"
#include "Database.h"
#include "Journal.h"
#include "JournalChain.h"
#include "PagedQueryModel.h"
#include "QueryControl.h"
#include "RecordView.h"
#include "Schema.h"
#include "ServerConfig.h"
#include "OtherDesk.h"
#include "SetupTool.h"
#include "TestFixture.h"

namespace {

// Runs statements on a connection of its own to the file (the program's
// connection closed meanwhile), then hands the connection to then.
void onOwnConnection(const QString& path, const QStringList& statements,
                     const std::function<void(QSqlDatabase&)>& then = {})
{
    {
        // The connection and its query live in this inner block because Qt wants no QSqlDatabase
        // copy or QSqlQuery of a connection left when removeDatabase() is called on its name.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tst_journal_own");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& s : statements)
            QVERIFY2(q.exec(s), qPrintable(s + ": " + q.lastError().text()));
        // Ends the last statement before then runs on the same connection, so that no open result
        // stands in the way of what it does there.
        q.finish();
        // An empty std::function throws when called, and callers that only want the statements run
        // leave then out.
        if (then)
            then(db);
        db.close();
    }
    // Frees the name, so that a test can call this helper several times in a row, as the tests
    // that first read a definition and then change the file do.
    QSqlDatabase::removeDatabase("tst_journal_own");
}

// Every stored value of the three tables with its type, and the definitions
// of everything in the file but the journal and its triggers (on the server: the indexes, the
// rows as the server writes them and the next ids).
QStringList dumpOfTheLedger(const QSqlDatabase& db)
{
    // A flat list of texts lets a caller compare two states of the ledger in one QCOMPARE, and the
    // "cyry: " style of prefix lets it pick out the rows of one table with filter().
    QStringList dump;
    QSqlQuery q(db);
    if (TestFixture::onServer()) {
        // rz and tavrisk_schema are left out because the upgrade adds them, and their indexes
        // would make the dumps before and after differ. The fixed order keeps two dumps
        // comparable.
        q.exec("SELECT indexname || '|' || indexdef FROM pg_indexes "
               "WHERE schemaname = current_schema() AND tablename NOT IN ('rz', 'tavrisk_schema') ORDER BY 1");
        while (q.next())
            dump << q.value(0).toString();
        for (const QString table : {"cyry", "sf", "gl"}) {
            q.exec(QString("SELECT t::text FROM %1 t ORDER BY id").arg(table));
            while (q.next())
                dump << table + ": " + q.value(0).toString();
            // Selecting last_value only reads the sequence. nextval() would use up an id and so
            // change the very state being recorded.
            q.exec(QString("SELECT last_value FROM %1").arg(table + "_id_seq"));
            while (q.next())
                dump << "seq " + table + "=" + q.value(0).toString();
        }
        return dump;
    }
    // An index carries the name of its table in tbl_name, so this condition drops the journal's
    // indexes along with the table itself. Triggers are left out because opening an older file
    // adds them to the other tables too.
    q.exec("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE tbl_name <> 'rz' AND type <> 'trigger' ORDER BY name");
    while (q.next())
        dump << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}
                    .join('|');
    for (const QString table : {"cyry", "sf", "gl"}) {
        QStringList cols{"id"};
        cols += ColumnNames(table);
        QStringList quoted;
        // typeof() tells the integer 270 from the real 270.0 and from the text '270', and quote()
        // writes the value as an SQL literal. The licence O'Neil thus appears as text:'O''Neil'
        // and a missing value as null:NULL, so a change of storage class shows even where the
        // value looks the same.
        for (const QString& c : cols)
            quoted << QString("typeof(\"%1\") || ':' || quote(\"%1\")").arg(c);
        q.exec(QString("SELECT %1 FROM %2 ORDER BY id").arg(quoted.join(" || ' ' || "), table));
        while (q.next())
            dump << table + ": " + q.value(0).toString();
    }
    // sqlite_sequence holds the highest id given out for a table with AUTOINCREMENT. A table
    // rebuilt by copying its rows could keep the rows and still change this number.
    q.exec("SELECT name, seq FROM sqlite_sequence WHERE name <> 'rz' ORDER BY name");
    while (q.next())
        dump << "seq " + q.value(0).toString() + "=" + q.value(1).toString();
    return dump;
}

// Who the store says wrote a row: the server's session user, the file's
// system user.
QString storeUser()
{
    return TestFixture::onServer() ? QString("tavrisk") : qEnvironmentVariable("USER");
}

// Runs one statement on the program's shared connection, the one the guards have to hold on. The
// error text is filled in on success too, so a caller decides by the returned value and uses the
// text only to see which rule refused the statement.
bool execOn(const QString& sql, QString* error = nullptr)
{
    QSqlQuery q(Database::shared());
    const bool ok = q.exec(sql);
    if (error)
        *error = q.lastError().text();
    return ok;
}

} // namespace

// Each test function, and each data row of it, gets a new ledger from its own TestFixture. Seeding
// through the fixture also leaves rows in rz, so tests that count the whole chain read
// fx->rows("rz"), while fx->journal() is expected to give the program's own rows without those of
// the seeds. init() sets no operator, so a test whose result depends on one calls
// Journal::SetOperator() itself.
class JournalTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

private slots:
    void init() { fx = std::make_unique<TestFixture>(); }
    void cleanup() { fx.reset(); }

    // The statements that would alter the one row already in the journal. With appends false the
    // store must refuse the statement; with appends true it must take it as a new row and leave
    // the old one alone.
    void aJournalRowCannotBeChangedOrRemoved_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("appends");   // the server's stamp gives the row an id of its own
        QTest::newRow("update") << "UPDATE rz SET \"操作员\" = 'someone else'" << false;
        QTest::newRow("delete") << "DELETE FROM rz" << false;
        if (TestFixture::onServer()) {
            QTest::newRow("truncate") << "TRUNCATE rz" << false;
            // The statement asks for id 1, which is taken, and would overwrite that row on the
            // conflict. The stamp runs before the conflict is looked for and replaces the id, so
            // there is no conflict and DO UPDATE does not run: a second row appears instead.
            QTest::newRow("upsert") << "INSERT INTO rz (id, \"操作\") OVERRIDING SYSTEM VALUE VALUES (1, 'y') "
                                       "ON CONFLICT (id) DO UPDATE SET \"操作\" = 'z'"
                                    << true;
            return;
        }
        // SQLite's REPLACE removes the row in the way without firing delete triggers unless
        // recursive_triggers is on, so a guard against DELETE does not by itself cover this
        // statement. It therefore has a row of its own.
        QTest::newRow("replace") << "INSERT OR REPLACE INTO rz (id, \"时间\", \"操作\") VALUES (1, 'x', 'y')" << false;
        QTest::newRow("upsert") << "INSERT INTO rz (id, \"操作\") VALUES (1, 'y') ON CONFLICT(id) DO UPDATE SET \"操作\" = 'z'"
                                << false;
    }
    void aJournalRowCannotBeChangedOrRemoved()
    {
        QFETCH(QString, sql);
        QFETCH(bool, appends);
        Journal::SetOperator("admin");
        // The journal needs a row first: a trigger that fires for each row does nothing on an
        // empty table, and UPDATE or DELETE would then succeed without having met the guard.
        QVERIFY(Journal::Record({JournalAction::LoggedIn, "gl", 1, {}, {}}, nullptr));
        const QList<QVariantMap> before = fx->journal();
        QCOMPARE(before.size(), 1);
        QString error;
        if (appends) {
            // The row written is a new one, marked as written outside the program.
            QVERIFY2(execOn(sql, &error), qPrintable(error));
            const QList<QVariantMap> all = fx->rows("rz");
            QCOMPARE(all.size(), 2);
            QCOMPARE(all.first(), before.first());
            QCOMPARE(all.last()["来源"].toString(), QString("程序外"));
            QVERIFY(all.last()["id"].toLongLong() > 1);
            return;
        }
        QVERIFY(!execOn(sql, &error));
        QVERIFY2(error.contains("操作日志只能追加"), qPrintable(error));
        // Whole rows are compared, not just their number, so a statement that failed after
        // changing a value would show.
        QCOMPARE(fx->journal(), before);
        // Appending goes on.
        QVERIFY(Journal::Record({JournalAction::LoggedIn, "gl", 1, {}, {}}, nullptr));
        QCOMPARE(fx->journal().size(), 2);
    }

    // A file made before the journal gains it the first time it is opened;
    // every other row and definition stays exactly as it was.
    void anOlderFileGainsTheJournalAndKeepsItsRows()
    {
        // The seeds hold values that a careless copy would alter: a line break, an apostrophe, a
        // rent of 100.5 / 3 = 33.5 and columns left empty. The dumps are compared value by value.
        fx->addPractitioner("A1", "张三", {{"出生年月", QDate(1981, 1, 1)}, {"备注", "第一行\n第二行"}});
        fx->addPractitioner("O'Neil", "李四");
        fx->addPayment("A1", QDate(2006, 11, 10), QDate(2007, 2, 10), 270, 20);
        fx->addPayment("A1", QDate(2006, 1, 1), QDate(2006, 2, 1), 100.5 / 3);
        fx->addOperator("admin", "a1", "1");
        fx->addOperator("li", "Li9", "2", true);
        QStringList before;
        if (TestFixture::onServer()) {
            // A server ledger made before the journal: none of its objects,
            // and no version recorded.
            for (const QString table : {"cyry", "sf", "gl"}) {
                // PostgreSQL refuses to drop a function while a trigger still uses it, so each
                // trigger goes before its function.
                QVERIFY(fx->exec(QString("DROP TRIGGER %1_journal ON %1").arg(table)));
                QVERIFY(fx->exec(QString("DROP FUNCTION tavrisk_journal_%1()").arg(table)));
            }
            // Dropping the table takes its triggers with it, which frees rz_append_only() and
            // rz_stamp() for the next two statements.
            QVERIFY(fx->exec("DROP TABLE rz"));
            QVERIFY(fx->exec("DROP FUNCTION rz_append_only()"));
            QVERIFY(fx->exec("DROP FUNCTION rz_stamp()"));
            QVERIFY(fx->exec("DROP TABLE tavrisk_schema"));
            before = dumpOfTheLedger(Database::shared());
            Database::closeShared();
            // A desk changes no schema on a server: it names the command,
            // which whoever owns the ledger runs.
            QString refused;
            OpenFailure why = OpenFailure::None;
            // With tavrisk_schema gone the ledger counts as version 0. The desk must refuse it as
            // Older and name the upgrade command, not upgrade it on its own.
            QVERIFY(!Database::openShared(&refused, &why));
            QCOMPARE(why, OpenFailure::Older);
            QVERIFY2(refused.contains("第 0 版") && refused.contains("tavrisk-setup --upgrade"), qPrintable(refused));
            const QString owner = "journal-owner";
            {
                // The handle has to be gone before closeOwn() closes the connection by name, hence
                // the block around it.
                QString error;
                QSqlDatabase db = Database::openServer(*ParseConninfo(fx->conninfo(), nullptr), owner, &error);
                QVERIFY2(db.isOpen(), qPrintable(error));
                // Starts at a value that is no version, so the 0 compared below must have been
                // written by UpgradeSchema().
                int from = -1;
                StoreError e;
                QCOMPARE(UpgradeSchema(db, &from, &e, nullptr), UpgradeResult::Done);
                QCOMPARE(from, 0);
            }
            Database::closeOwn(owner);
        } else {
            Database::closeShared();
            QStringList drops;
            // Two calls are needed because onOwnConnection() runs its statements before then. This
            // one collects the names of the triggers, and the next drops them along with the
            // journal and the version.
            onOwnConnection(fx->dbPath(), {}, [&](QSqlDatabase& db) {
                QSqlQuery q(db);
                q.exec("SELECT name FROM sqlite_master WHERE type = 'trigger'");
                while (q.next())
                    drops << "DROP TRIGGER " + q.value(0).toString();
            });
            // No journal, no triggers of it, and no version recorded.
            onOwnConnection(fx->dbPath(), drops + QStringList{"DROP TABLE rz", "PRAGMA user_version = 0", "VACUUM"},
                            [&](QSqlDatabase& db) {
                // Read after the drops and the VACUUM, so it describes the file just as
                // openShared() will meet it.
                before = dumpOfTheLedger(db);
                QVERIFY(!QSqlQuery(db).exec("SELECT 1 FROM rz"));   // an older file indeed
            });
        }
        // Two empty dumps would compare equal, so this makes sure that the seeded rows are in the
        // first one.
        QCOMPARE(before.filter("cyry: ").size(), 2);
        QCOMPARE(before.filter("gl: ").size(), 2);

        QString error;
        // Starts as a failure, so the comparison with None below shows that a successful open
        // resets it. The refusals elsewhere start from None for the opposite reason.
        OpenFailure why = OpenFailure::Store;
        QVERIFY2(Database::openShared(&error, &why), qPrintable(error));
        QCOMPARE(why, OpenFailure::None);
        QCOMPARE(dumpOfTheLedger(Database::shared()), before);
        QCOMPARE(fx->journal().size(), 0);
        // It is the journal the schema makes: guarded, and written to.
        QString refused;
        // Both directions are tried on the journal just gained: it takes a row from the program,
        // and it refuses to let that row go.
        QVERIFY(Journal::Record({JournalAction::BackupMade, {}, -1, {}, "{}"}, nullptr));
        QVERIFY(!execOn("DELETE FROM rz", &refused));
        QCOMPARE(fx->journal().size(), 1);

        // Opening it again writes nothing.
        Database::closeShared();
        if (TestFixture::onServer()) {
            QVERIFY(Database::openShared(nullptr));
            QCOMPARE(fx->journal().size(), 1);
            return;
        }
        // The file is read only while the shared connection is closed. Equal bytes show that
        // opening a ledger already up to date writes nothing, not even to the file's header; on a
        // server there is no file to compare, so there the row count has to do.
        QFile file(fx->dbPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        QVERIFY(Database::openShared(nullptr));
        Database::closeShared();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        QVERIFY(Database::openShared(nullptr));
    }

    // A table named rz with other columns is neither used nor replaced. The open fails, the
    // message names the table and the column it found, and the shared connection stays closed.
    void aJournalOfAnotherShapeIsRefused()
    {
        if (TestFixture::onServer()) {
            QVERIFY(fx->exec("DROP TABLE rz"));
            QVERIFY(fx->exec("CREATE TABLE rz (id bigint PRIMARY KEY, what text)"));
            Database::closeShared();
            QString error;
            OpenFailure why = OpenFailure::None;
            QVERIFY(!Database::openShared(&error, &why));
            // Wrong columns have a code of their own, apart from Older, which asks for an upgrade,
            // and from JournalAltered, which stands for a missing or changed guard or a missing
            // table.
            QCOMPARE(why, OpenFailure::Journal);
            // The column was declared in lower case as "what text", yet the message is expected to
            // say "what TEXT": the type is reported in upper case on both stores.
            QVERIFY2(error.contains("操作日志表 rz") && error.contains("what TEXT"), qPrintable(error));
            QVERIFY(!Database::isSharedOpen());
            return;
        }
        Database::closeShared();
        onOwnConnection(fx->dbPath(), {"DROP TABLE rz", "CREATE TABLE rz (id INTEGER PRIMARY KEY, what TEXT)"});
        QFile file(fx->dbPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read after the table was swapped and before the open, so the comparison at the end
        // covers only what the refused open did.
        const QByteArray bytes = file.readAll();
        file.close();
        QString error;
        OpenFailure why = OpenFailure::None;
        QVERIFY(!Database::openShared(&error, &why));
        QCOMPARE(why, OpenFailure::Journal);
        QVERIFY2(error.contains(QDir::toNativeSeparators(fx->dbPath())), qPrintable(error));
        QVERIFY2(error.contains("操作日志表 rz") && error.contains("what TEXT"), qPrintable(error));
        QVERIFY(!Database::isSharedOpen());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    // Each change of a record view with an action leaves one journal row:
    // who (the session's operator), where, when, what, which row, and the
    // values before and after; never a password or its stored form.
    void aChangeLeavesOneJournalRow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // The JSON follows the table's column order with the numbers unquoted, a column never set
        // as null, and the quote and line break of the name escaped. 收据号 is 2 because the payment
        // seeded by the test took 1.
        QTest::newRow("add a payment") << "add sf" << "sf" << "交费" << ""
                                       << "{\"牌证号\":\"A1\",\"姓名\":\"张\\\"三\\n\",\"交纳日期\":\"2006-11-10\","
                                          "\"有效日期\":null,\"租金\":270,\"罚金\":0.5,\"合计\":270.5,\"标记\":\"1\","
                                          "\"折旧\":180,\"管理\":90,\"收据号\":2}";
        // An amendment writes the full row on both sides, unchanged columns included. Only 姓名
        // differs here.
        QTest::newRow("amend a practitioner")
            << "edit cyry" << "cyry" << "修改从业人员"
            << "{\"牌证号\":\"B2\",\"姓名\":\"李四\",\"登记日期\":null,\"性别\":null,\"出生年月\":\"1981-01-01\","
               "\"联系电话\":null,\"户籍地\":null,\"社区\":null,\"身份证号\":null,\"家庭住址\":null,\"备注\":null,"
               "\"照片\":null}"
            << "{\"牌证号\":\"B2\",\"姓名\":\"李五\",\"登记日期\":null,\"性别\":null,\"出生年月\":\"1981-01-01\","
               "\"联系电话\":null,\"户籍地\":null,\"社区\":null,\"身份证号\":null,\"家庭住址\":null,\"备注\":null,"
               "\"照片\":null}";
        QTest::newRow("delete a payment")
            << "delete sf" << "sf" << "删除交费记录"
            << "{\"牌证号\":\"B2\",\"姓名\":null,\"交纳日期\":\"2006-01-01\",\"有效日期\":\"2006-02-01\",\"租金\":90,"
               "\"罚金\":0,\"合计\":90,\"标记\":\"1\",\"折旧\":60,\"管理\":30,\"收据号\":1}"
            << "";
        QTest::newRow("add an operator") << "add gl" << "gl" << "添加操作员" << ""
                                         << "{\"管理代码\":\"wang\",\"管理密码\":\"已设置\",\"管理权限\":\"2\"}";
        QTest::newRow("change a password")
            << "password gl" << "gl" << "修改密码" << "{\"管理代码\":\"zhang\",\"管理密码\":\"已设置\",\"管理权限\":\"1\"}"
            << "{\"管理代码\":\"zhang\",\"管理密码\":\"已更改\",\"管理权限\":\"1\"}";
        // The action is 修改密码 although only the permission changes. What tells the two cases apart
        // is the word stored for the password: 已更改 when its stored form changed, 未更改 when it did
        // not.
        QTest::newRow("change the permission only")
            << "permission gl" << "gl" << "修改密码" << "{\"管理代码\":\"zhang\",\"管理密码\":\"已设置\",\"管理权限\":\"1\"}"
            << "{\"管理代码\":\"zhang\",\"管理密码\":\"未更改\",\"管理权限\":\"2\"}";
    }
    void aChangeLeavesOneJournalRow()
    {
        QFETCH(QString, change);
        QFETCH(QString, table);
        QFETCH(QString, action);
        QFETCH(QString, before);
        QFETCH(QString, after);
        fx->addPractitioner("B2", "李四", {{"出生年月", QDate(1981, 1, 1)}});
        const qint64 payment = fx->addPayment("B2", QDate(2006, 1, 1), QDate(2006, 2, 1), 90);
        const qint64 zhang = fx->addOperator("zhang", "z1", "1");
        // Kept so that the journal row can be searched for the old stored password further down;
        // the new ones are recognised by their "pbkdf2" prefix.
        const QString zhangStored = fx->row("gl", zhang)["管理密码"].toString();
        Journal::SetOperator("clerk7");

        RecordView v;
        v.setSource(table);
        qint64 key = -1;
        bool ok = false;
        if (change == "add sf") {
            v.addNew();
            v.setText("牌证号", "A1");
            v.setValue("姓名", "张\"三\n");
            v.setValue("交纳日期", QDate(2006, 11, 10));
            v.setText("租金", "270");
            // The amounts go in as text, yet the journal row is expected to hold 270 and 0.5 as
            // numbers, so the text must have been turned into the column's type by the time the
            // row is recorded.
            v.setText("罚金", "0.5");
            v.setValue("合计", 270.5);
            v.setText("标记", "1");
            v.setText("折旧", "180");
            v.setText("管理", "90");
            ok = v.update(JournalAction::PaymentRecorded);
            // update() returns only whether it worked, so the new row's key is taken from the last
            // row of the table. It is compared with 记录号 below.
            key = fx->rows("sf").last()["id"].toLongLong();
        } else if (change == "edit cyry") {
            QVERIFY(v.findFirst("牌证号", "B2"));
            // Taken before the edit, so the journal must name the row as it was found.
            key = v.currentId();
            v.edit();
            v.setValue("姓名", "李五");
            ok = v.update(JournalAction::PractitionerAmended);
        } else if (change == "delete sf") {
            QVERIFY(v.moveToKey(payment));
            key = payment;
            ok = v.deleteCurrent(JournalAction::PaymentDeleted);
        } else if (change == "add gl") {
            v.addNew();
            v.setValue("管理代码", "wang");
            v.setValue("管理密码", "pbkdf2-sha256$1000$00$11");
            v.setValue("管理权限", "2");
            ok = v.update(JournalAction::OperatorAdded);
            key = fx->rows("gl").last()["id"].toLongLong();
        } else {
            QVERIFY(v.findFirst("管理代码", "zhang"));
            key = v.currentId();
            v.edit();
            if (change == "password gl")
                v.setValue("管理密码", "pbkdf2-sha256$1000$22$33");
            else
                v.setValue("管理权限", "2");
            ok = v.update(JournalAction::PasswordChanged);
        }
        QVERIFY2(ok, qPrintable(v.lastError()));

        const QList<QVariantMap> rows = fx->journal();
        // A change made through RecordView must give one row, not two: the same tables also record
        // plain SQL, and that record must not appear beside the program's own.
        QCOMPARE(rows.size(), 1);
        const QVariantMap& r = rows.first();
        QCOMPARE(r["操作员"].toString(), QString("clerk7"));
        QCOMPARE(r["计算机"].toString(), QSysInfo::machineHostName());
        QCOMPARE(r["操作"].toString(), action);
        QCOMPARE(r["数据表"].toString(), table);
        QCOMPARE(r["记录号"].toLongLong(), key);
        QCOMPARE(r["修改前"].toString(), before);
        // toString() gives an empty text for NULL as well as for ''. This line asks for NULL where
        // there is no earlier state, as when a row is added.
        QCOMPARE(r["修改前"].isNull(), before.isEmpty());
        QCOMPARE(r["修改后"].toString(), after);
        // Local time to the second on the program's day.
        const QDateTime at = QDateTime::fromString(r["时间"].toString(), "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(at.isValid(), qPrintable(r["时间"].toString()));
        // The program's day on the file; the server's clock writes it there.
        QCOMPARE(at.date(), TestFixture::onServer() ? QDate::currentDate() : QDate(2006, 11, 10));
        // Only the day is set for a ledger in a file. The time of day comes from the real clock,
        // so it is compared with the present time, with a few seconds allowed.
        QVERIFY(qAbs(at.time().secsTo(QTime::currentTime())) < 5);
        for (const QVariant& v : r)
            QVERIFY(!v.toString().contains("pbkdf2") && !v.toString().contains(zhangStored));
        // Stamped as the program's, by the store's user, and chained after the seeds' rows.
        QCOMPARE(r["来源"].toString(), QString("程序"));
        QCOMPARE(r["数据库用户"].toString(), storeUser());
        // The walk covers the whole of rz, including the rows left by seeding, so its count is
        // compared with fx->rows("rz") and not with the single row above. That row is the newest,
        // so its hash has to be the last one.
        const JournalCheck chain = CheckJournalChain(Database::shared());
        QCOMPARE(chain.state, JournalCheck::Follows);
        QCOMPARE(chain.rows, qint64(fx->rows("rz").size()));
        QCOMPARE(chain.lastHash, r["哈希"].toString());
    }

    // A change by plain SQL, not named by the program, leaves one journal
    // row all the same, marked as made outside the program, with the
    // store's user; never the password.
    void aPlainChangeLeavesOneRowMarkedOutside_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("before");   // a piece of 修改前 ("" for none)
        QTest::addColumn<QString>("after");    // a piece of 修改后 ("" for none)
        QTest::newRow("insert cyry") << "INSERT INTO cyry (\"牌证号\", \"姓名\") VALUES ('C3', '王五')" << "cyry"
                                     << "程序外添加" << "" << "\"牌证号\":\"C3\"";
        QTest::newRow("update cyry") << "UPDATE cyry SET \"姓名\" = '李五' WHERE \"牌证号\" = 'B2'" << "cyry"
                                     << "程序外修改" << "\"姓名\":\"李四\"" << "\"姓名\":\"李五\"";
        QTest::newRow("delete cyry") << "DELETE FROM cyry WHERE \"牌证号\" = 'B2'" << "cyry" << "程序外删除"
                                     << "\"牌证号\":\"B2\"" << "";
        QTest::newRow("insert sf") << "INSERT INTO sf (\"牌证号\", \"租金\") VALUES ('B2', 270)" << "sf"
                                   << "程序外添加" << "" << "\"租金\":270";
        // Some of these statements have no WHERE. They still touch one row each, because the test
        // seeds one payment and one operator, and so one journal row is expected.
        QTest::newRow("update sf") << "UPDATE sf SET \"租金\" = 1" << "sf" << "程序外修改" << "\"租金\":90"
                                   << "\"租金\":1";
        QTest::newRow("delete sf") << "DELETE FROM sf" << "sf" << "程序外删除" << "\"租金\":90" << "";
        // The word plain stands in for a password here and in the update below, which lets the
        // test search each column of the journal row for it.
        QTest::newRow("insert gl") << "INSERT INTO gl (\"管理代码\", \"管理密码\", \"管理权限\") VALUES ('x', 'plain', '1')"
                                   << "gl" << "程序外添加" << "" << "\"管理密码\":\"已设置\"";
        QTest::newRow("update gl") << "UPDATE gl SET \"管理权限\" = '1', \"管理密码\" = 'plain'" << "gl" << "程序外修改"
                                   << "\"管理权限\":\"2\"" << "\"管理密码\":\"已更改\"";
        QTest::newRow("delete gl") << "DELETE FROM gl" << "gl" << "程序外删除" << "\"管理代码\":\"zhang\"" << "";
    }
    void aPlainChangeLeavesOneRowMarkedOutside()
    {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        QFETCH(QString, action);
        QFETCH(QString, before);
        QFETCH(QString, after);
        fx->addPractitioner("B2", "李四");
        fx->addPayment("B2", QDate(2006, 1, 1), QDate(2006, 2, 1), 90);
        fx->addOperator("zhang", "z1", "2");
        const QString stored = fx->rows("gl").first()["管理密码"].toString();
        Journal::SetOperator("clerk7");   // logged in, but the change is not the program's
        // Seeding has already written rows to rz, so the test counts from here and expects one
        // more.
        const qsizetype had = fx->rows("rz").size();
        QVERIFY2(fx->exec(sql), qPrintable(sql));
        const QList<QVariantMap> all = fx->rows("rz");
        QCOMPARE(all.size(), had + 1);
        const QVariantMap& r = all.last();
        QCOMPARE(r["来源"].toString(), QString("程序外"));
        QCOMPARE(r["操作"].toString(), action);
        // Although clerk7 is logged in, the row names no operator: the change did not come through
        // the program, so the store's user is the only name it can give.
        QCOMPARE(r["操作员"].toString(), QString());
        QCOMPARE(r["数据表"].toString(), table);
        QCOMPARE(r["数据库用户"].toString(), storeUser());
        QVERIFY(!r["记录号"].isNull());
        // The column is searched for a piece of its text because the full row is checked
        // elsewhere. An empty piece asks for NULL, as there is nothing before an insert and
        // nothing after a delete.
        QVERIFY2(before.isEmpty() ? r["修改前"].isNull() : r["修改前"].toString().contains(before),
                 qPrintable(r["修改前"].toString()));
        QVERIFY2(after.isEmpty() ? r["修改后"].isNull() : r["修改后"].toString().contains(after),
                 qPrintable(r["修改后"].toString()));
        for (const QVariant& v : r)
            QVERIFY(!v.toString().contains("plain") && !v.toString().contains(stored));
        QCOMPARE(CheckJournalChain(Database::shared()).state, JournalCheck::Follows);
    }

    // The chain walked (here and by tavrisk-setup --check-journal): every
    // row follows; a row edited, deleted or slipped in afterwards (the
    // guard lifted by whoever owns the ledger and put back) is named.
    void theChainNamesTheFirstRowThatDoesNotFollow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a row edited") << "edit";
        QTest::newRow("a row deleted") << "delete";
        QTest::newRow("a row inserted") << "insert";
    }
    void theChainNamesTheFirstRowThatDoesNotFollow()
    {
        QFETCH(QString, change);
        Journal::SetOperator("admin");
        for (int i = 0; i < 4; ++i)
            QVERIFY(Journal::Record({JournalAction::LoggedIn, "gl", i, {}, {}}, nullptr));
        const QList<QVariantMap> rows = fx->rows("rz");
        QCOMPARE(rows.size(), 4);
        JournalCheck check = CheckJournalChain(Database::shared());
        QCOMPARE(check.state, JournalCheck::Follows);
        QCOMPARE(check.rows, qint64(4));
        QString last;
        // The last hash is read in three ways that must agree: by walking the chain, by
        // LastJournalHash(), and from the column 哈希 of the newest row.
        QVERIFY(LastJournalHash(Database::shared(), &last, nullptr));
        QCOMPARE(check.lastHash, last);
        QCOMPARE(last, rows.last()["哈希"].toString());
        QCOMPARE(last.size(), 64);
        // The set-up tool must come to the same verdict from the directory alone. It answers 0 and
        // prints the count and last hash when the chain holds, and answers 1 and names the row
        // when it does not.
        setuptool::Run run = setuptool::RunSetup({"--check-journal", fx->dir()});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("共 4 行") && run.out.contains(last), qPrintable(run.out + run.err));

        // A row with neighbours on both sides, so that after a deletion there is still a row
        // behind the gap whose link no longer fits.
        const qint64 second = rows.at(1)["id"].toLongLong();
        qint64 named = -1;
        if (TestFixture::onServer()) {
            // The owner lifts the guard for the change and puts it back.
            const QString guard = change == "edit" ? "rz_no_update" : change == "delete" ? "rz_no_delete" : "rz_stamp";
            // Just the trigger in the way of this change is switched off. For an insert that is
            // rz_stamp, which would otherwise fill in the new row's values itself.
            QVERIFY(fx->exec(QString("ALTER TABLE rz DISABLE TRIGGER %1").arg(guard)));
            if (change == "edit")
                QVERIFY(fx->exec(QString("UPDATE rz SET \"操作员\" = 'zhang' WHERE id = %1").arg(second)));
            else if (change == "delete")
                QVERIFY(fx->exec(QString("DELETE FROM rz WHERE id = %1").arg(second)));
            else
                QVERIFY(fx->exec(QString("INSERT INTO rz (\"时间\", \"操作员\", \"操作\", \"哈希\") VALUES "
                                         "('2006-11-10 08:00:00', 'zhang', '登录', '%1')")
                                     .arg(last)));
            QVERIFY(fx->exec(QString("ALTER TABLE rz ENABLE TRIGGER %1").arg(guard)));
        } else {
            // A connection of its own (no functions of the program's) that
            // drops the guard, changes the journal and makes the guard again
            // with its very text.
            Database::closeShared();
            // The same choice for a ledger in a file, where the insert is handled by rz_chain. The
            // trigger is dropped because SQLite has no way to disable a single one.
            const QString guard = change == "edit" ? "rz_no_update" : change == "delete" ? "rz_no_delete" : "rz_chain";
            QString text;
            onOwnConnection(fx->dbPath(), {}, [&](QSqlDatabase& db) {
                QSqlQuery q(db);
                // sqlite_master keeps the CREATE statement as it was written. Running that text
                // again restores the trigger word for word, which matters because a changed
                // definition is refused at open.
                QVERIFY(q.exec(QString("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(guard)) && q.next());
                text = q.value(0).toString();
            });
            QString sql = change == "edit" ? QString("UPDATE rz SET \"操作员\" = 'zhang' WHERE id = %1").arg(second)
                : change == "delete"       ? QString("DELETE FROM rz WHERE id = %1").arg(second)
                                           : QString("INSERT INTO rz (\"时间\", \"操作员\", \"操作\", \"哈希\") VALUES "
                                                     "('2006-11-10 08:00:00', 'zhang', '登录', '%1')")
                                                 .arg(last);
            // The order counts: the trigger goes, the row is changed, the trigger returns. With
            // the guard back in place the open succeeds, and only walking the chain can show the
            // change.
            onOwnConnection(fx->dbPath(), {"DROP TRIGGER " + guard, sql, text});
            QVERIFY(Database::openShared(nullptr));   // the guard is as the program made it
        }
        const QList<QVariantMap> now = fx->rows("rz");
        // An edited row no longer fits its own hash, so it is named itself. After a deletion the
        // row behind the gap is named: with ids 1 to 4 and 2 removed, the rows left are 1, 3 and
        // 4, and at(1) is 3. A row slipped in comes last and carries a copy of the hash before it,
        // so it is the one that fails.
        named = change == "edit" ? second : change == "delete" ? now.at(1)["id"].toLongLong() : now.last()["id"].toLongLong();
        check = CheckJournalChain(Database::shared());
        QCOMPARE(check.state, JournalCheck::Broken);
        QCOMPARE(check.firstBad, named);
        run = setuptool::RunSetup({"--check-journal", fx->dir()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QString("第 %1 号记录").arg(named)), qPrintable(run.out + run.err));
    }

    // Two desks at once: the other's journal row is written but not yet
    // committed when ours comes; ours waits and follows it in the chain
    // (the server orders the rows under a lock, the file under its write lock).
    void twoDesksAtOnceKeepTheChain()
    {
        fx->addPractitioner("B2", "李四");
        // The plain insert into sf also writes its journal row within the same open transaction.
        // Waiting until that transaction is held makes sure our row comes second and not first.
        OtherProgram other(*fx, {"INSERT INTO sf (\"牌证号\") VALUES ('B2')"}, 1500);
        QVERIFY2(other.waitHeld(), qPrintable(other.error()));
        Journal::SetOperator("admin");
        StoreError error;
        QVERIFY2(Journal::Record({JournalAction::LoggedIn, "gl", 1, {}, {}}, &error), qPrintable(error.detail));
        QVERIFY2(other.finish(), qPrintable(other.error()));
        const QList<QVariantMap> rows = fx->rows("rz");
        // The three rows are the seeded practitioner, the other desk's payment and our login, in
        // that order. Had ours not waited, it would have been linked to the seed's row and two
        // rows would claim the same predecessor.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1)["数据表"].toString(), QString("sf"));
        QCOMPARE(rows.at(2)["操作"].toString(), QString("登录"));
        const JournalCheck check = CheckJournalChain(Database::shared());
        QCOMPARE(check.state, JournalCheck::Follows);
        QCOMPARE(check.rows, qint64(3));
    }

    // A ledger whose journal or guard is missing or not as the program made
    // it, or (the file) that holds a trigger or view not the program's, is
    // refused at open with the object named; nothing is made anew, and the
    // set-up tool's upgrade refuses it too.
    void anAlteredJournalIsRefusedAtOpen_data()
    {
        QTest::addColumn<QStringList>("make");
        QTest::addColumn<QString>("named");
        if (TestFixture::onServer()) {
            QTest::newRow("a guard dropped") << QStringList{"DROP TRIGGER rz_no_delete ON rz"} << "rz_no_delete";
            QTest::newRow("a change's trigger dropped") << QStringList{"DROP TRIGGER sf_journal ON sf"} << "sf_journal";
            // A disabled trigger is still in the catalogue under its name and with its definition,
            // so its state has to be looked at as well.
            QTest::newRow("a guard disabled") << QStringList{"ALTER TABLE rz DISABLE TRIGGER rz_no_delete"}
                                              << "rz_no_delete 被停用";
            QTest::newRow("a do-nothing trigger of the guard's name")
                << QStringList{"DROP TRIGGER rz_no_delete ON rz",
                               "CREATE FUNCTION nothing() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN OLD; END$$",
                               "CREATE TRIGGER rz_no_delete BEFORE DELETE ON rz FOR EACH ROW EXECUTE FUNCTION nothing()"}
                << "rz_no_delete";
            // The trigger is untouched here and only the function it calls has changed, so
            // comparing triggers alone would miss it.
            QTest::newRow("the guard's function replaced")
                << QStringList{"CREATE OR REPLACE FUNCTION rz_append_only() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$BEGIN RETURN OLD; END$$"}
                << "rz_append_only";
            QTest::newRow("the journal dropped") << QStringList{"DROP TABLE rz"} << "rz 不见了";
            return;
        }
        QTest::newRow("a guard dropped") << QStringList{"DROP TRIGGER rz_no_delete"} << "rz_no_delete";
        QTest::newRow("a change's trigger dropped") << QStringList{"DROP TRIGGER sf_journal_delete"} << "sf_journal_delete";
        // The program's own objects are as they should be in this row. The refusal comes from one
        // object too many, as with the view below.
        QTest::newRow("a foreign trigger")
            << QStringList{"CREATE TRIGGER rz_wipe AFTER INSERT ON rz BEGIN DELETE FROM sf; UPDATE gl SET \"管理权限\" = '1'; END"}
            << "不属于本系统的触发器 rz_wipe";
        // The name, table and event are right but the body does nothing, so the definition must be
        // compared and not just the name.
        QTest::newRow("a do-nothing trigger of the guard's name")
            << QStringList{"DROP TRIGGER rz_no_delete", "CREATE TRIGGER rz_no_delete BEFORE DELETE ON rz BEGIN SELECT 1; END"}
            << "触发器 rz_no_delete 被改动过";
        QTest::newRow("a view") << QStringList{"CREATE VIEW sf_all AS SELECT * FROM sf"} << "不属于本系统的视图 sf_all";
        QTest::newRow("the journal dropped") << QStringList{"DROP TABLE rz"} << "rz 不见了";
    }
    void anAlteredJournalIsRefusedAtOpen()
    {
        QFETCH(QStringList, make);
        QFETCH(QString, named);
        fx->addPractitioner("B2", "李四");
        for (const QString& sql : make)
            QVERIFY2(fx->exec(sql), qPrintable(sql));
        Database::closeShared();
        // Read once the shared connection is closed, with the alteration already in the file. Both
        // the refused open and the refused upgrade are measured against these bytes.
        const QByteArray bytes = TestFixture::onServer() ? QByteArray() : setuptool::FileBytes(fx->dbPath());
        QString error;
        OpenFailure why = OpenFailure::None;
        QVERIFY(!Database::openShared(&error, &why));
        QCOMPARE(why, OpenFailure::JournalAltered);
        QVERIFY2(error.contains(named) && error.contains("不会重新建立操作日志"), qPrintable(error));
        QVERIFY(!Database::isSharedOpen());
        if (!TestFixture::onServer())
            QCOMPARE(setuptool::FileBytes(fx->dbPath()), bytes);
        // The upgrade refuses it as well, and makes nothing.
        auto refused = [&](QSqlDatabase& db) {
            // The state is read before the upgrade is tried. An altered ledger must be told apart
            // from an older one, because an upgrade that took it for older would make the missing
            // objects anew.
            QCOMPARE(ReadSchemaVersion(db).state, SchemaVersion::Altered);
            StoreError e;
            QCOMPARE(UpgradeSchema(db, nullptr, &e, nullptr), UpgradeResult::Altered);
            QVERIFY2(e.detail.contains(named), qPrintable(e.detail));
        };
        if (TestFixture::onServer()) {
            {
                // The block ends the handle's life before closeOwn() is called on the same
                // connection name.
                QString openError;
                QSqlDatabase db = Database::openServer(*ParseConninfo(fx->conninfo(), nullptr), "journal-owner", &openError);
                QVERIFY2(db.isOpen(), qPrintable(openError));
                refused(db);
            }
            Database::closeOwn("journal-owner");
        } else {
            // The same check as on the server, handed over as then with no statements to run. The
            // bytes are compared again afterwards, now for the upgrade.
            onOwnConnection(fx->dbPath(), {}, refused);
            QCOMPARE(setuptool::FileBytes(fx->dbPath()), bytes);
        }
    }

    // The journal as the page shows it: the tables by their Chinese names,
    // the values as "字段：值" pairs and a change as "字段：旧 → 新", in the
    // table's column order, dates as display texts, passwords as stored.
    void readableForms_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("tableShown");
        QTest::addColumn<QString>("beforeShown");
        QTest::addColumn<QString>("afterShown");
        // The empty 有效日期 is left out of the shown text, and 2006-11-05 loses its leading zero to
        // become 2006-11-5, the form that DateDisplayText() gives.
        const QString payment = "{\"牌证号\":\"A1\",\"姓名\":\"张三\",\"交纳日期\":\"2006-11-05\",\"有效日期\":null,"
                                "\"租金\":270,\"罚金\":0.5,\"合计\":270.5,\"标记\":\"1\",\"折旧\":180,\"管理\":90}";
        const QString paymentShown = "牌证号：A1；姓名：张三；交纳日期：2006-11-5；租金：270；罚金：0.5；合计：270.5；"
                                     "标记：1；折旧：180；管理：90";
        QTest::newRow("a payment") << "sf" << "" << payment << "交费记录" << "" << paymentShown;
        QTest::newRow("a payment removed") << "sf" << payment << "" << "交费记录" << paymentShown << "";
        // Of a change only the fields that differ are shown, so 牌证号 is missing from the last text.
        // An empty value is written as （空） here, whereas the plain list of values skips it.
        QTest::newRow("an amendment")
            << "cyry"
            << "{\"牌证号\":\"B2\",\"姓名\":\"李四\",\"出生年月\":\"1981-01-01\",\"联系电话\":null,\"备注\":\"旧\"}"
            << "{\"牌证号\":\"B2\",\"姓名\":\"李五\",\"出生年月\":\"1981-01-02\",\"联系电话\":\"139\",\"备注\":null}"
            << "从业人员" << "牌证号：B2；姓名：李四；出生年月：1981-1-1；备注：旧"
            << "姓名：李四 → 李五；出生年月：1981-1-1 → 1981-1-2；联系电话：（空） → 139；备注：旧 → （空）";
        QTest::newRow("an amendment that changes nothing")
            << "cyry" << "{\"牌证号\":\"B2\",\"姓名\":\"李四\"}" << "{\"牌证号\":\"B2\",\"姓名\":\"李四\"}"
            << "从业人员" << "牌证号：B2；姓名：李四" << "（无改动）";
        QTest::newRow("a password changed")
            << "gl" << "{\"管理代码\":\"zhang\",\"管理密码\":\"已设置\",\"管理权限\":\"1\"}"
            << "{\"管理代码\":\"zhang\",\"管理密码\":\"已更改\",\"管理权限\":\"1\"}" << "操作员"
            << "管理代码：zhang；管理密码：已设置；管理权限：1" << "管理密码：已更改";
        // 未更改 differs from 已设置 as a text but means that the password stayed, so it must not be
        // shown as a change. In the row above 已更改 is shown alone, without an arrow from the old
        // word.
        QTest::newRow("the permission only")
            << "gl" << "{\"管理代码\":\"zhang\",\"管理密码\":\"已设置\",\"管理权限\":\"1\"}"
            << "{\"管理代码\":\"zhang\",\"管理密码\":\"未更改\",\"管理权限\":\"2\"}" << "操作员"
            << "管理代码：zhang；管理密码：已设置；管理权限：1" << "管理权限：1 → 2";
        // Written in another order, the columns still come in the table's.
        QTest::newRow("an operator added, names out of order")
            << "gl" << "" << "{\"管理权限\":\"2\",\"管理代码\":\"wang\",\"管理密码\":\"已设置\"}" << "操作员" << ""
            << "管理代码：wang；管理密码：已设置；管理权限：2";
        // An entry may belong to no table. Its field names are then in no column list and must
        // still be shown.
        QTest::newRow("a backup") << "" << "" << "{\"文件\":\"/备份/clgl2006-11-10.mdb\"}" << "" << ""
                                  << "文件：/备份/clgl2006-11-10.mdb";
        QTest::newRow("the journal's own table") << "rz" << "" << "" << "操作日志" << "" << "";
        // [1,2] is valid JSON but an array and not an object, so it is shown as it stands, like a
        // text that is no JSON at all.
        QTest::newRow("a text that is no JSON object") << "sf" << "旧的记录" << "[1,2]" << "交费记录" << "旧的记录"
                                                       << "[1,2]";
    }
    void readableForms()
    {
        QFETCH(QString, table);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, tableShown);
        QFETCH(QString, beforeShown);
        QFETCH(QString, afterShown);
        QCOMPARE(Journal::TableText(table), tableShown);
        // ReadableValues() shows one state alone; ReadableChange() needs both. With nothing
        // before, it lists the new values in full, and with nothing after, it gives an empty text.
        QCOMPARE(Journal::ReadableValues(table, before), beforeShown);
        QCOMPARE(Journal::ReadableChange(table, before, after), afterShown);
    }

    // A journal row that cannot be written takes the change with it, and the
    // failure is the store's, not a fault of the values.
    void aChangeWhoseJournalRowFailsIsNotStored_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("add") << "add";
        QTest::newRow("edit") << "edit";
        QTest::newRow("delete") << "delete";
    }
    void aChangeWhoseJournalRowFailsIsNotStored()
    {
        QFETCH(QString, change);
        fx->addPractitioner("B2", "李四");
        const QList<QVariantMap> before = fx->rows("cyry");
        fx->failJournalWrites();
        RecordView v;
        v.setSource("cyry");
        // Starts as true, so the QVERIFY(!ok) below can pass only if the failing call itself
        // returned false.
        bool ok = true;
        if (change == "add") {
            v.addNew();
            v.setValue("牌证号", "C3");
            ok = v.update(JournalAction::PractitionerRegistered);
        } else {
            QVERIFY(v.findFirst("牌证号", "B2"));
            if (change == "edit") {
                v.edit();
                v.setValue("姓名", "李五");
                ok = v.update(JournalAction::PractitionerAmended);
            } else {
                ok = v.deleteCurrent(JournalAction::PractitionerRemoved);
                QVERIFY(v.hasCurrent());   // still on the row that stays
            }
        }
        QVERIFY(!ok);
        QVERIFY(v.failed());
        // The caller has to be able to tell that the store failed, since correcting the values
        // entered would not help.
        QVERIFY(v.failure().ofTheStore());
        QVERIFY2(v.failure().detail.contains("操作日志无法写入"), qPrintable(v.failure().detail));
        // The change and its journal row share one transaction, so the refused journal row must
        // undo the insert, edit or delete as well.
        QCOMPARE(fx->rows("cyry"), before);
        QCOMPARE(fx->journal().size(), 0);
        // The connection is left in no transaction: the next change is stored.
        fx->journalWritesAgain();
        // The same view is used again on purpose. A transaction left open, or a failure still
        // remembered by the view, would show in this insert.
        v.addNew();
        v.setValue("牌证号", "D4");
        QVERIFY2(v.update(JournalAction::PractitionerRegistered), qPrintable(v.lastError()));
        QCOMPARE(fx->journal().size(), 1);
    }

    // A journal row is found by action, table and row number together. Row 43 of sf has no entry
    // although 43 of cyry has one, and the receipt printed by 008 for row 42 does not hide that
    // 007 recorded the payment.
    void theJournalAnswersForARow()
    {
        Journal::SetOperator("007");
        QVERIFY(Journal::Record({JournalAction::PaymentRecorded, "sf", 42, {}, "{}"}, nullptr));
        Journal::SetOperator("008");
        QVERIFY(Journal::Record({JournalAction::ReceiptPrinted, "sf", 42, {}, {}}, nullptr));
        QVERIFY(Journal::Record({JournalAction::PaymentRecorded, "cyry", 43, {}, "{}"}, nullptr));
        QCOMPARE(Journal::OperatorOf(JournalAction::PaymentRecorded, "sf", 42), QString("007"));
        QCOMPARE(Journal::OperatorOf(JournalAction::PaymentRecorded, "sf", 43), QString());
        QVERIFY(Journal::Has(JournalAction::ReceiptPrinted, "sf", 42));
        QVERIFY(!Journal::Has(JournalAction::ReceiptPrinted, "sf", 43));
        const QVariantMap last = fx->journal().last();
        // An empty text for the values before is stored as NULL, while "{}" is a value and stays
        // as it is.
        QVERIFY(last["修改前"].isNull());
        QCOMPARE(last["修改后"].toString(), QString("{}"));
    }

    // Newest first, page by page, whether the rows are counted alone or with
    // a pass over them.
    void aGridPagesNewestFirst_data()
    {
        QTest::addColumn<bool>("passing");
        QTest::newRow("counted") << false;
        QTest::newRow("with a pass") << true;
    }
    void aGridPagesNewestFirst()
    {
        QFETCH(bool, passing);
        // Every second row is a login, so n / 2 rows match the condition: one full page and five
        // more. If a page held 100 rows, n would be 210 and 105 would match, which takes the model
        // past its first page.
        const int n = PagedQueryModel::kPageSize * 2 + 10;
        for (int i = 0; i < n; ++i)
            QVERIFY(Journal::Record({i % 2 ? JournalAction::LoggedIn : JournalAction::BackupMade, {}, i, {}, {}},
                                    nullptr));
        QueryControl c;
        c.setConnection(ConnString());
        Select s{"rz", {"操作", "记录号"}, "\"操作\" = ?", {"登录"}};
        s.newestFirst = true;
        c.setQuery(s);
        int passed = 0;
        // The pass hands each matching row to the callback while the rows are counted. Both ways
        // must give the same count, and without a pass the callback must not have run.
        QVERIFY(passing ? c.refresh({"记录号"}, [&](const QSqlRecord&) { ++passed; }) : c.refresh());
        QCOMPARE(c.rowCount(), qint64(n / 2));
        QCOMPARE(passed, passing ? n / 2 : 0);
        PagedQueryModel m;
        m.setColumns({{"操作", "操作"}, {"记录号", "记录号"}});
        m.setQuery(c);
        while (m.canFetchMore({}))
            m.fetchMore({});
        QCOMPARE(m.rowCount(), n / 2);
        // Logins have odd numbers and n is even, so the newest is n - 1 and each next row is two
        // lower. With n = 210 the rows run 209, 207 and so on, and row 104 holds 209 - 208 = 1.
        for (int row = 0; row < m.rowCount(); ++row)
            QCOMPARE(m.rawValue(row, "记录号").toLongLong(), qint64(n - 1 - 2 * row));
        QList<qint64> order;
        // forEach() goes over the rows without the model's pages and must keep the same order,
        // newest first.
        QVERIFY(c.forEach({"记录号"}, [&](const QSqlRecord& r) { order << r.value(0).toLongLong(); }));
        QCOMPARE(order.first(), qint64(n - 1));
        QCOMPARE(order.last(), qint64(1));
    }
};

// QTEST_MAIN creates an application object first, which Qt SQL needs to load its database drivers.
QTEST_MAIN(JournalTest)
#include "tst_journal.moc"
