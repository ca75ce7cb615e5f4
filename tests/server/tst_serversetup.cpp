// Setting a server ledger up with the first-installation tool, run as a
// process: the tables and the administrator in an empty database, a
// single-desk ledger moved there whole with its counts and sums compared, and
// every refusal leaving both sides as they were.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <sys/stat.h>

#include "Database.h"
#include "StoreEngine.h"
#include "StoreSql.h"
#include "Schema.h"
#include "MessageBox.h"
#include "Password.h"
#include "ProgramDir.h"
#include "Schema.h"
#include "ServerConfig.h"
#include "ServerLedger.h"
#include "ShellWindows.h"
#include "SetupTool.h"
#include "TestFixture.h"

#ifndef TAVRISK_SETUP_EXE
#error "TAVRISK_SETUP_EXE must name the built tavrisk-setup"
#endif

namespace {

using namespace setuptool;

// A connection of the test's own: to a server database or a ledger file.
class Db {
public:
    static Db server(const QString& conninfo)
    {
        Db d;
        QString error;
        const auto config = ParseConninfo(conninfo, &error);
        if (!config)
            qFatal("%s", qPrintable(error));
        Database::openServer(*config, d.m_name, &error);
        if (!d.db().isOpen())
            qFatal("%s", qPrintable(error));
        return d;
    }
    static Db file(const QString& path)
    {
        Db d;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d.m_name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        // The program's own connection: the journal's triggers call its functions.
        StoreEngine::of(db).prepareConnection(db);
        return d;
    }
    Db(Db&& other) noexcept : m_name(std::exchange(other.m_name, QString())) {}
    ~Db()
    {
        if (!m_name.isEmpty())
            Database::closeOwn(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    bool exec(const QString& sql) const { return QSqlQuery(db()).exec(sql); }
    QVariant scalar(const QString& sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    QStringList tables() const
    {
        QStringList names;
        QSqlQuery q(db());
        q.exec(db().driverName() == "QPSQL"
                   ? "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY 1"
                   : "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY 1");
        while (q.next())
            names << q.value(0).toString();
        return names;
    }
    // Every row, id first, in id order: a value's null-ness, text (a day as
    // ISO text) or exact number; the file's days are ISO texts.
    QStringList dump(const QString& table) const
    {
        QStringList rows;
        QSqlQuery q(db());
        q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table));
        while (q.next()) {
            QStringList cells;
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i) {
                const QVariant v = q.value(i);
                QString shown;
                if (q.isNull(i))
                    shown = "NULL";
                else if (v.metaType().id() == QMetaType::QDate)
                    shown = v.toDate().toString(Qt::ISODate);
                else if (v.metaType().id() == QMetaType::Double)
                    shown = QString::number(v.toDouble(), 'g', 17);
                else
                    shown = v.toString();
                cells << r.fieldName(i) + "=" + shown;
            }
            rows << cells.join('|');
        }
        return rows;
    }

private:
    Db() : m_name(QStringLiteral("tst_serversetup_%1").arg(++s_count)) {}
    static inline int s_count = 0;
    QString m_name;
};

// A single-desk ledger in dir with values that a careless copy would change:
// ids with gaps, licences that differ only in case, an empty text beside no
// value, amounts with no short decimal form, days at the ends of months.
void MakeFileLedger(const QString& dir)
{
    QString error;
    const QString path = QDir(dir).filePath("clgl.mdb");
    if (!Database::createNew(path, &error))
        qFatal("%s", qPrintable(error));
    Db f = Db::file(path);
    // The rows exactly as given, the journal's too: its triggers stand again
    // once they are in, with the journal's rows chained.
    QStringList triggers;
    {
        QSqlQuery q(f.db());
        q.exec("SELECT name FROM sqlite_master WHERE type = 'trigger'");
        while (q.next())
            triggers << q.value(0).toString();
    }
    for (const QString& t : triggers)
        if (!f.exec("DROP TRIGGER " + t))
            qFatal("ledger: %s", qPrintable(t));
    const QStringList statements{
        "INSERT INTO gl (管理代码, 管理密码, 管理权限) VALUES ('admin', 'x', '1'), ('Admin', 'y', '0')",
        "INSERT INTO cyry (id, 牌证号, 姓名, 登记日期, 性别, 联系电话, 备注) VALUES "
        "(1, 'A1', '张三', '2006-02-28', '男', '', NULL), (5, 'a1', '李四', '2004-02-29', '女', NULL, '夜班')",
        "INSERT INTO cyry (id, 牌证号, 姓名) VALUES (9, ' A1', '王五 ')",
        "INSERT INTO rz (id, 时间, 操作员, 计算机, 操作, 数据表, 记录号, 修改前, 修改后) VALUES "
        "(2, '2006-11-10 09:15:00', 'admin', '前台', '交费', 'sf', 3, NULL, '{\"牌证号\":\"A1\"}'), "
        "(7, '2006-11-10 09:16:00', '', '前台', '登录失败：无此操作员', NULL, NULL, NULL, NULL)",
        "INSERT INTO sf (id, 牌证号, 姓名, 交纳日期, 有效日期, 租金, 罚金, 合计, 标记, 折旧, 管理) VALUES "
        "(3, 'A1', '张三', '2006-11-10', '2007-02-10', 270, 0, 270, '1', 180, 90), "
        "(4, 'a1', '李四', '2006-12-31', '2007-03-31', 100, 0.1, 100.1, '2', 66.6666666666667, 33.3333333333333), "
        "(8, '0', '', '2006-01-01', NULL, NULL, NULL, NULL, '', NULL, NULL), "
        "(12, 'A1', '张三', '2007-02-10', '2007-05-10', 270, 20, 290, '1', 180, 90)",
    };
    for (const QString& s : statements)
        if (!f.exec(s))
            qFatal("ledger: %s", qPrintable(s));
    // Chained a row a stretch: the move chains them anew in one, and the
    // hashes must agree.
    QSqlDatabase db = f.db();
    if (!ChainJournalRows(db, nullptr, 1))
        qFatal("ledger: the journal's chain");
    // The cash desk's numbers for those payments (their row keys), its
    // counter above them and its trigger.
    for (const QString& s : StoreSql::cashDeskSchema(Engine::File))
        if (!f.exec(s))
            qFatal("ledger: %s", qPrintable(s));
    for (const QString& s : StoreSql::journalTriggers(Engine::File))
        if (!f.exec(s))
            qFatal("ledger: %s", qPrintable(s));
}

// A ledger file from before the journal: no journal, none of its triggers,
// no version recorded.
void MakeFileBeforeTheJournal(const Db& f)
{
    QStringList statements;
    {
        QSqlQuery q(f.db());
        q.exec("SELECT name FROM sqlite_master WHERE type = 'trigger'");
        while (q.next())
            statements << "DROP TRIGGER " + q.value(0).toString();
    }
    statements << "DROP TABLE rz" << "PRAGMA user_version = 0";
    for (const QString& s : statements)
        if (!f.exec(s))
            qFatal("ledger: %s", qPrintable(s));
}

} // namespace

class ServerSetupTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestFixture> fx;   // the test server's databases, dropped at the end

private slots:
    void init() { fx = std::make_unique<TestFixture>(); }
    void cleanup()
    {
        Database::closeShared();
        fx.reset();
    }

    void serverLedgerWithItsAdministrator()
    {
        const QString conninfo = fx->emptyServerDatabase();
        QTemporaryDir dir;
        const Run run = RunSetup({"--server", conninfo, dir.path()}, AdminLines("管理员", "密码123"));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString connFile = dir.filePath("clgl.conn");
        QCOMPARE(ModeOf(connFile), 0600);
        QString error;
        const auto config = ReadConnFile(connFile, &error);
        QVERIFY2(config, qPrintable(error));
        QCOMPARE(config->conninfo, conninfo);
        QVERIFY(QFileInfo(dir.filePath("pic")).isDir());
        QCOMPARE(ModeOf(dir.filePath("pic")), 0750);
        QVERIFY(!QFileInfo::exists(dir.filePath("clgl.mdb")));

        Db server = Db::server(conninfo);
        QCOMPARE(server.tables(), (QStringList{"cyry", "gl", "jz", "rz", "sf", "sjh", "tavrisk_schema"}));
        QCOMPARE(server.scalar("SELECT COUNT(*) FROM gl").toInt(), 1);
        QCOMPARE(server.scalar("SELECT 操作 || '/' || 数据表 FROM rz").toString(), QString("添加操作员/gl"));
        QCOMPARE(server.scalar("SELECT 管理代码 || '/' || 管理权限 FROM gl").toString(), QString("管理员/1"));
        QVERIFY(VerifyPassword(server.scalar("SELECT 管理密码 FROM gl").toString(), "密码123").matches);

        // The program opens that directory's ledger on the server.
        Database::closeShared();
        SetProgramDirForTests(dir.path());
        MessageRecorder messages;
        QVERIFY2(OpenProgramDatabase(), qPrintable(messages.texts().join('\n')));
        QCOMPARE(messages.count(), 0);
        QCOMPARE(Database::shared().driverName(), QString("QPSQL"));
        Database::closeShared();

        // And the tool resets that administrator there.
        const Run reset = RunSetup({"--reset-admin", "--owner", conninfo, dir.path()}, AdminLines("管理员", "新密码"));
        QVERIFY2(reset.exitCode == 0, qPrintable(reset.err));
        QVERIFY(VerifyPassword(server.scalar("SELECT 管理密码 FROM gl").toString(), "新密码").matches);
        QVERIFY(!QFileInfo::exists(dir.filePath("clgl.mdb")));
    }

    void serverSetUpRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("a table of the ledger is there") << "table" << "已经有数据表 sf";
        QTest::newRow("password in the connection string") << "password" << "password=";
        QTest::newRow("clgl.conn is there") << "connfile" << "已经存在";
        QTest::newRow("passwords differ") << "input" << "不一致";
        QTest::newRow("no such database") << "nodb" << "nosuchdb";
    }
    void serverSetUpRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QString conninfo = fx->emptyServerDatabase();
        Db server = Db::server(conninfo);
        QTemporaryDir dir;
        QByteArray input = AdminLines("admin", "pw");
        if (kind == "table")
            QVERIFY(server.exec("CREATE TABLE sf (x integer)"));
        else if (kind == "password")
            conninfo += " password=secret";
        else if (kind == "connfile")
            QVERIFY(WriteConnFile(dir.filePath("clgl.conn"), "host=elsewhere dbname=other", nullptr));
        else if (kind == "input")
            input = "admin\npw1\npw2\n";
        else if (kind == "nodb")
            conninfo += " dbname=nosuchdb";
        const QStringList tablesBefore = server.tables();
        const QStringList entriesBefore = Entries(dir.path());
        const QByteArray connBefore = FileBytes(dir.filePath("clgl.conn"));

        const Run run = RunSetup({"--server", conninfo, dir.path()}, input);
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QVERIFY(!run.err.contains("secret"));
        QCOMPARE(server.tables(), tablesBefore);
        QCOMPARE(Entries(dir.path()), entriesBefore);
        QCOMPARE(FileBytes(dir.filePath("clgl.conn")), connBefore);
    }

    // Every row with its id and its exact values, the next id after the
    // largest, the figures printed, and the file left as it was.
    void copyMovesTheLedgerWhole()
    {
        const QString conninfo = fx->emptyServerDatabase();
        QTemporaryDir dir;
        MakeFileLedger(dir.path());
        const QString path = dir.filePath("clgl.mdb");
        const QByteArray fileBefore = FileBytes(path);
        QHash<QString, QStringList> fileRows;
        {
            Db f = Db::file(path);
            for (const QString t : {"cyry", "sf", "gl", "rz"})
                fileRows[t] = f.dump(t);
        }

        const Run run = RunSetup({"--copy-to-server", conninfo, dir.path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(FileBytes(path), fileBefore);
        QCOMPARE(ModeOf(dir.filePath("clgl.conn")), 0600);
        QCOMPARE(ReadConnFile(dir.filePath("clgl.conn"), nullptr)->conninfo, conninfo);
        // The figures of both sides: sf's four rows and their sum 660.1.
        const QStringList lines = run.out.split('\n');
        const auto sfLine = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("sf "); });
        QVERIFY2(sfLine != lines.end(), qPrintable(run.out));
        QCOMPARE(sfLine->simplified(), QString("sf 4 4 660.10 660.10"));

        Db server = Db::server(conninfo);
        for (const QString t : {"cyry", "sf", "gl", "rz"})
            QCOMPARE(server.dump(t), fileRows[t]);
        QVERIFY(run.out.contains(QRegularExpression("\\nrz +2 +2 ")));
        // The journal stays append-only on the server, and goes on after the copied rows.
        QVERIFY(!server.exec("UPDATE rz SET 操作员 = 'x'"));
        QVERIFY(!server.exec("DELETE FROM rz"));
        QVERIFY(!server.exec("TRUNCATE rz"));
        QVERIFY(server.exec("INSERT INTO rz (操作) VALUES ('登录')"));
        // (The server's stamp gives the journal's order under its lock: ids may skip.)
        QVERIFY(server.scalar("SELECT max(id) FROM rz").toLongLong() >= 8);
        // Case and blanks are kept apart on the server as in the file.
        QCOMPARE(server.scalar("SELECT COUNT(*) FROM cyry WHERE 牌证号 = 'A1'").toInt(), 1);
        QCOMPARE(server.scalar("SELECT COUNT(*) FROM cyry WHERE 联系电话 = ''").toInt(), 1);
        // The next row appended comes after every copied one.
        QVERIFY(server.exec("INSERT INTO sf (牌证号) VALUES ('N1')"));
        QCOMPARE(server.scalar("SELECT id FROM sf WHERE 牌证号 = 'N1'").toLongLong(), 13);
        QVERIFY(server.exec("INSERT INTO cyry (牌证号) VALUES ('N1')"));
        QCOMPARE(server.scalar("SELECT id FROM cyry WHERE 牌证号 = 'N1'").toLongLong(), 10);
    }

    // A ledger made before the journal: its rows move, and the server's
    // journal starts empty.
    void copyOfALedgerMadeBeforeTheJournal()
    {
        const QString conninfo = fx->emptyServerDatabase();
        QTemporaryDir dir;
        MakeFileLedger(dir.path());
        MakeFileBeforeTheJournal(Db::file(dir.filePath("clgl.mdb")));
        const Run run = RunSetup({"--copy-to-server", conninfo, dir.path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QRegularExpression("\\nrz +0 +0 ")), qPrintable(run.out));
        Db server = Db::server(conninfo);
        QCOMPARE(server.tables(), (QStringList{"cyry", "gl", "jz", "rz", "sf", "sjh", "tavrisk_schema"}));
        QCOMPARE(server.scalar("SELECT COUNT(*) FROM sf").toInt(), 4);
        QVERIFY(server.exec("INSERT INTO rz (操作) VALUES ('登录')"));
        QVERIFY(!server.exec("DELETE FROM rz"));
    }

    // The copy itself takes only a file of this program's version: one of an
    // older version lacks columns the copy reads (the tool brings it up to
    // date in a copy of its own first). It is refused, and the server's
    // database is left empty.
    void copyRefusesAFileOfAnotherVersion_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("says");
        QTest::newRow("before the journal") << "" << QString("第 0 版");
        QTest::newRow("newer") << "PRAGMA user_version = 99" << QString("第 99 版");
    }
    void copyRefusesAFileOfAnotherVersion()
    {
        QFETCH(QString, change);
        QFETCH(QString, says);
        const QString conninfo = fx->emptyServerDatabase();
        QTemporaryDir dir;
        MakeFileLedger(dir.path());
        const QString path = dir.filePath("clgl.mdb");
        if (change.isEmpty())
            MakeFileBeforeTheJournal(Db::file(path));
        else
            QVERIFY(Db::file(path).exec(change));
        Db server = Db::server(conninfo);
        QSqlDatabase db = server.db();
        CopyReport report;
        QString error;
        bool committing = false;
        QVERIFY(!CopyLedgerToServer(path, db, &report,
                                    [&](const CopyReport&, QString*) { return committing = true; }, &error));
        QVERIFY2(error.contains(says), qPrintable(error));
        QVERIFY(!committing);
        QCOMPARE(server.tables(), QStringList());
    }

    // --upgrade, on the server that DIR/clgl.conn names and on a file: an
    // older ledger is brought up to date with its rows, a current one is left
    // alone, a newer one is refused and left as it was.
    void upgradeBringsTheLedgerUpToDate_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("the server") << true;
        QTest::newRow("the file") << false;
    }
    void upgradeBringsTheLedgerUpToDate()
    {
        QFETCH(bool, server);
        QTemporaryDir dir;
        std::optional<Db> db;
        if (server) {
            fx->addPractitioner("A1", "张三");
            fx->addPayment("A1", QDate(2006, 11, 10), QDate(2007, 2, 10), 270);
            Database::closeShared();
            QVERIFY(QFile::copy(ConnFilePath(), dir.filePath("clgl.conn")));
            QFile::setPermissions(dir.filePath("clgl.conn"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            db.emplace(Db::server(fx->conninfo()));
            for (const char* sql : {"DROP TRIGGER cyry_journal ON cyry", "DROP TRIGGER sf_journal ON sf",
                                    "DROP TRIGGER gl_journal ON gl", "DROP FUNCTION tavrisk_journal_cyry()",
                                    "DROP FUNCTION tavrisk_journal_sf()", "DROP FUNCTION tavrisk_journal_gl()",
                                    "DROP TABLE rz", "DROP FUNCTION rz_append_only()", "DROP FUNCTION rz_stamp()",
                                    "DROP TABLE tavrisk_schema"})
                QVERIFY2(db->exec(sql), sql);
        } else {
            MakeFileLedger(dir.path());
            db.emplace(Db::file(dir.filePath("clgl.mdb")));
            MakeFileBeforeTheJournal(*db);
        }
        const QVariant payments = db->scalar("SELECT COUNT(*) FROM sf");
        QVERIFY(payments.toInt() > 0);

        // On the server the upgrade runs as the owner, named by --owner.
        const QStringList owner = server ? QStringList{"--owner", fx->conninfo()} : QStringList{};
        Run run = RunSetup(QStringList{"--upgrade", dir.path()} + owner);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QString("从第 0 版升级到第 %1 版").arg(LatestSchemaVersion())), qPrintable(run.out));
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM sf"), payments);
        // The journal stands: a change is journalled, and its rows stay.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM rz").toInt(), 0);
        QVERIFY(db->exec("INSERT INTO sf (牌证号) VALUES ('N9')"));
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM rz").toInt(), 1);
        QVERIFY(!db->exec("DELETE FROM rz"));

        run = RunSetup(QStringList{"--upgrade", dir.path()} + owner);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains("不需要升级"), qPrintable(run.out));

        QVERIFY(db->exec(server ? "UPDATE tavrisk_schema SET version = 99" : "PRAGMA user_version = 99"));
        run = RunSetup(QStringList{"--upgrade", dir.path()} + owner);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("第 99 版") && run.err.contains("未做任何改动"), qPrintable(run.err));
        QCOMPARE(db->scalar(server ? "SELECT version FROM tavrisk_schema" : "PRAGMA user_version").toInt(), 99);
    }

    void copyRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("a table of the ledger on the server") << "table" << "已经有数据表 gl";
        QTest::newRow("no clgl.mdb") << "nofile" << "找不到数据库文件";
        QTest::newRow("a file that is no database") << "text" << "不是本系统的数据库";
        QTest::newRow("a database that is no ledger") << "foreign" << "不是本系统的数据库";
        QTest::newRow("a value the server refuses") << "badvalue" << "不能存入服务器";
        QTest::newRow("clgl.conn is there") << "connfile" << "已经存在";
    }
    void copyRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QString conninfo = fx->emptyServerDatabase();
        Db server = Db::server(conninfo);
        QTemporaryDir dir;
        const QString path = dir.filePath("clgl.mdb");
        if (kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a ledger\n");
        } else if (kind == "foreign") {
            Db f = Db::file(path);
            QVERIFY(f.exec("CREATE TABLE cyry (牌证号 TEXT)"));
        } else if (kind != "nofile") {
            MakeFileLedger(dir.path());
        }
        if (kind == "table")
            QVERIFY(server.exec("CREATE TABLE gl (x integer)"));
        else if (kind == "badvalue")
            QVERIFY(Db::file(path).exec("INSERT INTO sf (牌证号, 合计) VALUES ('B2', 'ninety')"));
        else if (kind == "connfile")
            QVERIFY(WriteConnFile(dir.filePath("clgl.conn"), "host=elsewhere dbname=other", nullptr));
        const QStringList tablesBefore = server.tables();
        const QStringList entriesBefore = Entries(dir.path());
        const QByteArray fileBefore = FileBytes(path);
        const QByteArray connBefore = FileBytes(dir.filePath("clgl.conn"));

        const Run run = RunSetup({"--copy-to-server", conninfo, dir.path()});
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QCOMPARE(server.tables(), tablesBefore);
        QCOMPARE(Entries(dir.path()), entriesBefore);
        QCOMPARE(FileBytes(path), fileBefore);
        QCOMPARE(FileBytes(dir.filePath("clgl.conn")), connBefore);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // These run against the test server only; without it they fail.
    if (!TestFixture::onServer())
        qFatal("TAVRISK_TEST_STORE names no test server");
    ServerSetupTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_serversetup.moc"
