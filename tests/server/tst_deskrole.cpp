// A server ledger set up with two roles: the owner makes the schema, the
// desks connect as a role of their own. As the desk role every statement that
// would change the journal, its guard or the schema is refused, while the
// program itself works as that role: the login, a registration, a payment
// and a look-up. Upgrades and the administrator's reset need the owner's
// connection.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "Backup.h"
#include "Clock.h"
#include "ConnString.h"
#include "DataGrid.h"
#include "Database.h"
#include "Navigation.h"
#include "PaymentsWindows.h"
#include "ProgramDir.h"
#include "QueriesWindows.h"
#include "RegistryWindows.h"
#include "ServerConfig.h"
#include "SetupTool.h"
#include "ShellWindows.h"
#include "StoreWait.h"
#include "TestFixture.h"
#include "cx_cxgn.h"
#include "dj_cyrydj.h"
#include "frmlogon.h"
#include "jf_jfdj.h"

#ifndef TAVRISK_SETUP_EXE
#error "TAVRISK_SETUP_EXE must name the built tavrisk-setup"
#endif

namespace {

using namespace setuptool;

// A connection of the test's own to a server database, as some user.
class Session {
public:
    // The counter goes up before it is used, so the first name is tst_deskrole_1. An owner's and a
    // desk's session can then be open side by side without sharing a connection name.
    explicit Session(const QString& conninfo) : m_name(QStringLiteral("tst_deskrole_%1").arg(++s_count))
    {
        QString error;
        // A conninfo that can't be parsed, or a server that can't be reached, ends the whole test
        // program. A QVERIFY here would only leave the constructor and let the test go on with an
        // unopened session.
        const auto config = ParseConninfo(conninfo, &error);
        if (!config)
            qFatal("%s", qPrintable(error));
        Database::openServer(*config, m_name, &error);
        if (!db().isOpen())
            qFatal("%s", qPrintable(error));
    }
    ~Session() { Database::closeOwn(m_name); }
    // The false keeps Qt from opening a closed connection on the quiet, so isOpen() in the
    // constructor tells what openServer achieved.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // error is written only when the statement fails; on success the caller's string stays as it
    // was.
    bool exec(const QString& sql, QString* error = nullptr) const
    {
        QSqlQuery q(db());
        const bool ok = q.exec(sql);
        if (!ok && error)
            *error = q.lastError().text();
        return ok;
    }
    // Binds fill the ? marks in order. A failed statement and an empty result both give an invalid
    // QVariant, which toInt() reads as 0 and toBool() as false.
    QVariant scalar(const QString& sql, const QVariantList& binds = {}) const
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant& b : binds)
            q.addBindValue(b);
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }

private:
    static inline int s_count = 0;
    QString m_name;
};

// Replaces one key of a conninfo: every part starting with "key=" is dropped and the new one goes
// last, so "host=h user=a dbname=d" with user and b becomes "host=h dbname=d user=b". The text is
// cut at spaces, so no value may contain one. The "=" in the comparison keeps a longer key with
// the same beginning.
QString withKey(const QString& conninfo, const QString& key, const QString& value)
{
    QStringList parts;
    for (const QString& p : conninfo.split(' ', Qt::SkipEmptyParts))
        if (!p.startsWith(key + "="))
            parts << p;
    return (parts << key + "=" + value).join(' ');
}

} // namespace

// Every test, and every data row of one, runs between its own init and cleanup, so each works on a
// new fixture, a new folder and a new pair of roles. The roles come from makeRoles, directly or
// through setUpTwoRoles, and the names left in the members tell cleanup what to drop.
class DeskRoleTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    QString m_database;   // the ledger's database on the test server
    QString m_owner;      // its owner, a login role without superuser rights
    QString m_desk;       // the desks' role
    // Set by makeRoles and not cleared by cleanup, so a test must go through makeRoles before it
    // uses this or deskConninfo().
    QString m_ownerConninfo;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Names no user of its own: the connection is whatever user TAVRISK_TEST_STORE gives, who must
    // be able to create, alter and drop roles.
    QString adminConninfo(const QString& database) const
    {
        return qEnvironmentVariable("TAVRISK_TEST_STORE") + " dbname=" + database;
    }

    // An empty database owned by a fresh owner role, and a fresh desk role.
    void makeRoles()
    {
        const QString conninfo = fx->emptyServerDatabase();
        // Roles belong to the whole server, not to one database, so their names are built from the
        // database's name: a database x gets x_owner and x_desk. The names go into the SQL
        // unquoted and are later compared with current_user, so they must be plain lower-case
        // identifiers.
        m_database = ParseConninfo(conninfo, nullptr)->dbname;
        m_owner = m_database + "_owner";
        m_desk = m_database + "_desk";
        Session admin(conninfo);
        QVERIFY(admin.exec(QString("CREATE ROLE %1 LOGIN").arg(m_owner)));
        QVERIFY(admin.exec(QString("CREATE ROLE %1 LOGIN").arg(m_desk)));
        // From PostgreSQL 15 on, the right to create in the public schema comes with owning the
        // database, so without this step the owner role could not make the ledger's tables.
        QVERIFY(admin.exec(QString("ALTER DATABASE %1 OWNER TO %2").arg(m_database, m_owner)));
        m_ownerConninfo = withKey(conninfo, "user", m_owner);
    }

    // The ledger made by the set-up tool with the two roles, in dir.
    void setUpTwoRoles(const QString& dir)
    {
        makeRoles();
        // The tool connects as the owner and is only told the desk role's name. The
        // administrator's name and password given here are the ones programWorksAsTheDeskRole logs
        // in with.
        const Run run = RunSetup({"--server", m_ownerConninfo, "--desk-role", m_desk, dir}, AdminLines("admin", "pw1"));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // With a desk role there must be no warning; oneRoleWarns checks the opposite case.
        QVERIFY2(!run.err.contains("警告"), qPrintable(run.err));
    }

    QString deskConninfo() const { return withKey(m_ownerConninfo, "user", m_desk); }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // The order matters: windows go before the connection they work on, the shared connection
        // before the fixture and its database, and the roles last. PostgreSQL refuses to drop a
        // role while it still owns a database or holds privileges in one.
        Navigation::instance().reset();
        Database::closeShared();
        fx.reset();
        // The roles outlive their database; they are the test's own.
        Session server(adminConninfo("postgres"));
        // The names are empty if a test ended before makeRoles set them, and IF EXISTS covers a
        // role that was named but not yet created.
        for (const QString& role : {m_desk, m_owner})
            if (!role.isEmpty())
                server.exec(QString("DROP ROLE IF EXISTS %1").arg(role));
        m_desk.clear();
        m_owner.clear();
    }

    // What the desk role may do, and nothing more; the schema's objects
    // belong to the owner; clgl.conn names the desk role.
    void deskHoldsOnlyItsPrivileges()
    {
        setUpTwoRoles(m_dir->path());
        const auto config = ReadConnFile(m_dir->filePath("clgl.conn"), nullptr);
        QVERIFY(config);
        QCOMPARE(config->user, m_desk);
        // The raw bytes are searched rather than the parsed config, so the word is found wherever
        // it stands in the file.
        QVERIFY(!FileBytes(m_dir->filePath("clgl.conn")).contains("password"));

        Session owner(m_ownerConninfo);
        // The session is the owner's, so current_user is the owner role. pg_class holds tables,
        // indexes and sequences alike, and any of them made under another role would be counted.
        QCOMPARE(owner.scalar("SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace "
                              "AND relowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user)")
                     .toInt(),
                 0);
        QCOMPARE(owner.scalar("SELECT count(*) FROM pg_proc WHERE pronamespace = 'public'::regnamespace "
                              "AND proowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user)")
                     .toInt(),
                 0);
        const QStringList privileges{"SELECT", "INSERT", "UPDATE", "DELETE", "TRUNCATE", "REFERENCES", "TRIGGER"};
        // Each list must follow the order of privileges above, because held is gathered in that
        // order and QStringList comparison is order-sensitive. The journal rz can be read and
        // added to, but not changed or emptied; the schema's version can only be read.
        const QHash<QString, QStringList> expected{
            {"cyry", {"SELECT", "INSERT", "UPDATE", "DELETE"}},
            {"sf", {"SELECT", "INSERT", "UPDATE", "DELETE"}},
            {"gl", {"SELECT", "INSERT", "UPDATE", "DELETE"}},
            {"rz", {"SELECT", "INSERT"}},
            {"tavrisk_schema", {"SELECT"}},
        };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QStringList held;
            // The server is asked for the effective right, which includes what comes through
            // PUBLIC or a membership, not just direct grants. For rz the loop collects SELECT and
            // INSERT and passes over the other five.
            for (const QString& p : privileges)
                if (owner.scalar("SELECT has_table_privilege(?, ?, ?)", {m_desk, it.key(), p}).toBool())
                    held << p;
            QCOMPARE(held, it.value());
        }
        QVERIFY(owner.scalar("SELECT has_schema_privilege(?, 'public', 'USAGE')", {m_desk}).toBool());
        QVERIFY(!owner.scalar("SELECT has_schema_privilege(?, 'public', 'CREATE')", {m_desk}).toBool());
        QVERIFY(owner.scalar("SELECT has_database_privilege(?, current_database(), 'CONNECT')", {m_desk}).toBool());
        // PostgreSQL grants EXECUTE on a new function to PUBLIC, so this holds only once that
        // grant is revoked. The guard still works for the desk's inserts, since the right is
        // checked when a trigger is created and not when it fires.
        QVERIFY(!owner.scalar("SELECT has_function_privilege(?, 'rz_append_only()', 'EXECUTE')", {m_desk}).toBool());
        // The ids' sequences are used, never set.
        QVERIFY(owner.scalar("SELECT has_sequence_privilege(?, pg_get_serial_sequence('sf', 'id'), 'USAGE')", {m_desk})
                    .toBool());
        // UPDATE on a sequence is the right setval needs; for nextval USAGE is enough.
        QVERIFY(!owner.scalar("SELECT has_sequence_privilege(?, pg_get_serial_sequence('rz', 'id'), 'UPDATE')", {m_desk})
                     .toBool());
    }

    // Each statement refused as the desk role, and the journal, its guard and
    // the schema as they were.
    void deskIsRefused_data()
    {
        // Each row is one statement, run in a ledger set up for it alone, so no row depends on the
        // ones before it.
        QTest::addColumn<QString>("sql");
        // ALTER TABLE and DROP need ownership of the table, which no grant of table privileges
        // gives.
        QTest::newRow("disable the journal's triggers") << "ALTER TABLE rz DISABLE TRIGGER USER";
        QTest::newRow("drop a guard") << "DROP TRIGGER rz_no_update ON rz";
        QTest::newRow("drop the journal") << "DROP TABLE rz";
        QTest::newRow("alter the journal") << "ALTER TABLE rz ADD COLUMN x text";
        QTest::newRow("truncate the journal") << "TRUNCATE rz";
        QTest::newRow("update a journal row") << "UPDATE rz SET 操作员 = 'x'";
        QTest::newRow("delete journal rows") << "DELETE FROM rz";
        QTest::newRow("replace the guard's function")
            << "CREATE OR REPLACE FUNCTION rz_append_only() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$";
        // This needs the TRIGGER privilege on rz and EXECUTE on the function; the desk role holds
        // neither.
        QTest::newRow("a trigger of its own") << "CREATE TRIGGER extra AFTER INSERT ON rz "
                                                 "FOR EACH ROW EXECUTE FUNCTION rz_append_only()";
        QTest::newRow("a table in the schema") << "CREATE TABLE public.extra (x integer)";
        QTest::newRow("a function in the schema")
            << "CREATE FUNCTION public.extra() RETURNS integer LANGUAGE sql AS 'SELECT 1'";
        QTest::newRow("change the schema's version") << "UPDATE tavrisk_schema SET version = 99";
        QTest::newRow("disable the triggers of sf") << "ALTER TABLE sf DISABLE TRIGGER ALL";
        QTest::newRow("drop a table of the ledger") << "DROP TABLE sf";
        QTest::newRow("take a table over") << "ALTER TABLE gl OWNER TO CURRENT_USER";
        // If this went through, the next journal row would ask for id 2 again, whatever ids were
        // already used.
        QTest::newRow("set the journal's next id") << "SELECT setval(pg_get_serial_sequence('rz', 'id'), 1)";
    }
    void deskIsRefused()
    {
        QFETCH(QString, sql);
        setUpTwoRoles(m_dir->path());
        Session owner(m_ownerConninfo);
        // One entry per trigger, its name and its state letter: O when enabled, D when disabled. A
        // disabled guard would turn rz_no_update:O into rz_no_update:D, and a dropped one would
        // vanish from the list. Internal triggers, those behind constraints, are left out.
        const QString shape = "SELECT string_agg(tgname || ':' || tgenabled, ',' ORDER BY tgname) FROM pg_trigger "
                              "WHERE NOT tgisinternal";
        const QString objects = "SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                                "WHERE relnamespace = 'public'::regnamespace";
        const QVariant triggers = owner.scalar(shape);
        const QVariant tables = owner.scalar(objects);
        // The hash of the function's body shows a replacement that keeps the name, which the lists
        // of triggers and relations would not.
        const QVariant function = owner.scalar("SELECT md5(prosrc) FROM pg_proc WHERE proname = 'rz_append_only'");
        const QVariant journal = owner.scalar("SELECT string_agg(id || 操作 || 操作员, ',' ORDER BY id) FROM rz");
        const QVariant version = owner.scalar("SELECT version FROM tavrisk_schema");
        // Set-up itself has written to the journal. Without this check, two empty readings would
        // compare equal and prove nothing about updates and deletes.
        QVERIFY(!journal.toString().isEmpty());
        {
            Session desk(deskConninfo());
            // Makes sure that the refusal below is met by the desk role and not by some other user
            // the conninfo fell back to.
            QCOMPARE(desk.scalar("SELECT current_user").toString(), m_desk);
            QString error;
            QVERIFY2(!desk.exec(sql, &error), qPrintable(sql));
            QVERIFY2(!error.isEmpty(), qPrintable(sql));
        }
        // The owner's session takes the same five readings again, so a statement that reported an
        // error yet left a change behind would also fail the test.
        QCOMPARE(owner.scalar(shape), triggers);
        QCOMPARE(owner.scalar(objects), tables);
        QCOMPARE(owner.scalar("SELECT md5(prosrc) FROM pg_proc WHERE proname = 'rz_append_only'"), function);
        QCOMPARE(owner.scalar("SELECT string_agg(id || 操作 || 操作员, ',' ORDER BY id) FROM rz"), journal);
        QCOMPARE(owner.scalar("SELECT version FROM tavrisk_schema"), version);
    }

    // The program as the desk role: the login, a registration, a payment
    // and the look-up of the payments.
    void programWorksAsTheDeskRole()
    {
        // The fixture comes with a connection and a connection file of its own. Both must go
        // before the set-up tool works in the same folder, so that the program opens the two-role
        // ledger and not the fixture's. That is also why fx->dir() is used here and not m_dir.
        Database::closeShared();
        QVERIFY(QFile::remove(ConnFilePath()));
        setUpTwoRoles(fx->dir());
        QVERIFY(OpenProgramDatabase());
        QCOMPARE(fx->messages.count(), 0);
        {
            QSqlQuery q(Database::shared());
            QVERIFY(q.exec("SELECT current_user") && q.next());
            // Everything after this goes through the shared connection, so this one check shows
            // that the windows work under the desk role.
            QCOMPARE(q.value(0).toString(), m_desk);
        }

        frmlogon login;
        QSignalSpy loggedIn(&login, &frmlogon::loggedIn);
        login.load();
        login.show();
        QTest::keyClicks(login.Text1, "admin");
        QTest::keyClicks(login.Text2, "pw1");
        login.Command1->click();
        // Comparing texts instead of a count puts any unexpected message into the failure's
        // output.
        QCOMPARE(fx->messages.texts(), QStringList());
        QCOMPARE(loggedIn.count(), 1);

        // Navigation opens windows by their id, so the registrations come before the first show().
        // cleanup resets Navigation again for the next test.
        RegisterRegistryWindows();
        RegisterPaymentsWindows();
        RegisterQueriesWindows();
        fx->mdi();
        auto* reg = qobject_cast<dj_cyrydj*>(Navigation::instance().show(WindowId::Register));
        QVERIFY(reg);
        reg->Text1->setText("A1");
        reg->Text2->setText("张三");
        reg->Text5->setText("110101198101010018");
        reg->Text7->setFocus();
        QTest::keyClick(reg->Text7, Qt::Key_Return);
        // A click on a disabled button does nothing, so this check makes a refused entry fail here
        // and not at the message below.
        QVERIFY(reg->Command2->isEnabled());
        StoreWait::idle();
        QTest::mouseClick(reg->Command2, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"新牌证号发行成功！"});
        // Cleared after each step, so that the next comparison sees that step's messages alone.
        fx->messages.clear();

        auto* pay = qobject_cast<jf_jfdj*>(Navigation::instance().show(WindowId::Payment));
        QVERIFY(pay);
        StoreWait::idle();
        pay->Text1->setFocus();
        // The licence number registered just above; the payment and the look-up both depend on
        // that step having succeeded.
        QTest::keyClicks(pay->Text1, "A1");
        QTest::keyClick(pay->Text1, Qt::Key_Return);
        pay->Text7->setFocus();
        QTest::keyClicks(pay->Text7, "20061105");
        QTest::keyClick(pay->Text7, Qt::Key_Return);
        QVERIFY(pay->Command1->isEnabled());
        StoreWait::idle();
        QTest::mouseClick(pay->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        fx->messages.clear();

        auto* query = qobject_cast<cx_cxgn*>(Navigation::instance().show(WindowId::Query));
        QVERIFY(query);
        StoreWait::idle();
        query->Text1->setFocus();
        QTest::keyClicks(query->Text1, "A1");
        QTest::keyClick(query->Text1, Qt::Key_Return);
        QCOMPARE(query->DataGrid1->model()->rowCount(), 1);

        // The desk's backup: pg_dump as the desk role reads every table and sequence.
        QTemporaryDir backups;
        QString why;
        // pg_dump stops when it may not read a table or sequence, so a missing SELECT grant shows
        // up here with its reason in why.
        QVERIFY2(BackupDatabase(DatabasePath(), backups.path(), BackupFileName(Today()), &why), qPrintable(why));
        QVERIFY(QFileInfo(backups.filePath(BackupFileName(Today()))).size() > 0);

        // Every change has its journal row, written as the desk role.
        Session owner(m_ownerConninfo);
        QCOMPARE(owner.scalar("SELECT count(*) FROM sf").toInt(), 1);
        // One row each for the login, the registration and the payment makes 3. The list of
        // operations keeps the journal entry written at set-up out of the count.
        QCOMPARE(owner.scalar("SELECT count(*) FROM rz WHERE 操作 IN ('登录', '登记从业人员', '交费')").toInt(), 3);
    }

    // --upgrade and --reset-admin on a server run as the owner only: without
    // --owner, or with the desks' connection as the owner's, nothing is done.
    void ownerWorkNeedsTheOwner_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("owner");   // "", "desk", "owner"
        // Text the tool's error output must contain; empty means the run must succeed.
        QTest::addColumn<QString>("said");
        QTest::newRow("upgrade without --owner") << "--upgrade" << "" << "--owner";
        QTest::newRow("reset without --owner") << "--reset-admin" << "" << "--owner";
        QTest::newRow("upgrade as the desk") << "--upgrade" << "desk" << "不是账本的所有者";
        QTest::newRow("reset as the desk") << "--reset-admin" << "desk" << "不是账本的所有者";
        QTest::newRow("upgrade as the owner") << "--upgrade" << "owner" << "";
        QTest::newRow("reset as the owner") << "--reset-admin" << "owner" << "";
    }
    void ownerWorkNeedsTheOwner()
    {
        QFETCH(QString, mode);
        QFETCH(QString, owner);
        QFETCH(QString, said);
        setUpTwoRoles(m_dir->path());
        Session ownerSession(m_ownerConninfo);
        // An older ledger: one from before the index of the latest valid-until
        // dates (a journal with a guard missing is refused, never re-made).
        if (mode == "--upgrade") {
            // Both halves are needed: the lower version gives the upgrade something to do, and the
            // missing index makes visible whether it was done.
            QVERIFY(ownerSession.exec("DROP INDEX sf_licence_valid"));
            QVERIFY(ownerSession.exec("UPDATE tavrisk_schema SET version = 2"));
        }
        const QVariant stored = ownerSession.scalar("SELECT 管理密码 FROM gl");
        QStringList args{mode};
        // An empty owner adds no option at all, which is the case of --owner being left out.
        if (owner == "desk")
            args << "--owner" << deskConninfo();
        else if (owner == "owner")
            args << "--owner" << m_ownerConninfo;
        args << m_dir->path();
        const Run run = RunSetup(args, AdminLines("admin", "new pw"));
        // Counts the index, despite the variable's name: 1 when the upgrade has made it again, 0
        // while it is still missing.
        const QVariant triggers = ownerSession.scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'sf_licence_valid'");
        if (said.isEmpty()) {
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            if (mode == "--upgrade") {
                QCOMPARE(triggers.toInt(), 1);
                // The desk role is given its privileges anew.
                QVERIFY2(run.out.contains(m_desk), qPrintable(run.out));
                // The privileges given anew keep the journal's limit: the desk role may add rows
                // but still not change them.
                QVERIFY(!ownerSession.scalar("SELECT has_table_privilege(?, 'rz', 'UPDATE')", {m_desk}).toBool());
                QVERIFY(ownerSession.scalar("SELECT has_table_privilege(?, 'rz', 'INSERT')", {m_desk}).toBool());
            } else {
                // The reset went from pw1 to a different password, so the stored value has to
                // differ from the one read before the run.
                QVERIFY(ownerSession.scalar("SELECT 管理密码 FROM gl") != stored);
            }
            return;
        }
        QCOMPARE(run.exitCode, 1);
        // Besides the reason, the tool must say that nothing was changed; the checks that follow
        // hold it to that, with the stored password the same and, for an upgrade, the index still
        // missing.
        QVERIFY2(run.err.contains(said) && run.err.contains("未做任何改动"), qPrintable(run.err));
        QCOMPARE(ownerSession.scalar("SELECT 管理密码 FROM gl"), stored);
        if (mode == "--upgrade")
            QCOMPARE(triggers.toInt(), 0);
    }

    // A desk role that would have more than a desk's rights is refused, and
    // nothing is made.
    void unfitDeskRoleRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("no such role") << "missing" << "没有用户";
        // A superuser passes every privilege check, so grants could not limit the desks.
        QTest::newRow("a superuser") << "super" << "超级用户";
        QTest::newRow("the owner itself") << "owner" << "就是建立账本的用户";
        // Membership brings the owner's rights with it, including the one to disable the journal's
        // triggers.
        QTest::newRow("a member of the owner") << "member" << "属于建立账本的用户";
        QTest::newRow("cannot log in") << "nologin" << "不能登录";
    }
    void unfitDeskRoleRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        makeRoles();
        // Needs the server's administrator, as the owner role may not make another role a
        // superuser. The same session later looks into the database the tool should have left
        // alone.
        Session admin(adminConninfo(m_database));
        QString role = m_desk;
        // A name that makeRoles never created; the other kinds change the real desk role or name
        // the owner in its place.
        if (kind == "missing")
            role = m_database + "_nobody";
        else if (kind == "super")
            QVERIFY(admin.exec(QString("ALTER ROLE %1 SUPERUSER").arg(m_desk)));
        else if (kind == "owner")
            role = m_owner;
        else if (kind == "member")
            QVERIFY(admin.exec(QString("GRANT %1 TO %2").arg(m_owner, m_desk)));
        else if (kind == "nologin")
            QVERIFY(admin.exec(QString("ALTER ROLE %1 NOLOGIN").arg(m_desk)));
        const Run run = RunSetup({"--server", m_ownerConninfo, "--desk-role", role, m_dir->path()},
                                 AdminLines("admin", "pw1"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        // Not even a connection file may be left in the folder, and the count below asks the same
        // of the database: no table, index or sequence.
        QCOMPARE(Entries(m_dir->path()), QStringList());
        QCOMPARE(admin.scalar("SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace").toInt(), 0);
    }

    // A single-desk ledger moved to the server takes the desk role the same way.
    void copyWithADeskRole()
    {
        makeRoles();
        QString error;
        // The ledger to be copied is a new one in the folder the tool is pointed at.
        QVERIFY2(Database::createNew(m_dir->filePath("clgl.mdb"), &error), qPrintable(error));
        const Run run = RunSetup({"--copy-to-server", m_ownerConninfo, "--desk-role", m_desk, m_dir->path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(ReadConnFile(m_dir->filePath("clgl.conn"), nullptr)->user, m_desk);
        Session desk(deskConninfo());
        // No id is given, so the insert also shows that the copied table hands out its next id to
        // the desk role.
        QVERIFY(desk.exec("INSERT INTO rz (操作) VALUES ('登录')"));
        // The copy must carry the journal's protection too, not just its rows: changing a row and
        // switching the triggers off are both refused.
        QVERIFY(!desk.exec("UPDATE rz SET 操作 = 'x'"));
        QVERIFY(!desk.exec("ALTER TABLE rz DISABLE TRIGGER USER"));
        QVERIFY(desk.exec("INSERT INTO sf (牌证号) VALUES ('A1')"));
    }

    // Without --desk-role the desks connect as the owner, as before, and the
    // tool says what that means.
    void oneRoleWarns()
    {
        makeRoles();
        const Run run = RunSetup({"--server", m_ownerConninfo, m_dir->path()}, AdminLines("admin", "pw1"));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // A warning and not a refusal: the exit code is 0 and the ledger is made, but the text has
        // to name the option that would avoid it.
        QVERIFY2(run.err.contains("警告") && run.err.contains("--desk-role"), qPrintable(run.err));
        QCOMPARE(ReadConnFile(m_dir->filePath("clgl.conn"), nullptr)->user, m_owner);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Checked before any test runs, so a missing test server ends the program with an error and
    // can't pass for a successful run.
    if (!TestFixture::onServer())
        qFatal("TAVRISK_TEST_STORE names no test server");
    DeskRoleTest test;
    // qExec returns the number of failed tests, which becomes the exit code, so 0 means that none
    // failed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_deskrole.moc"
