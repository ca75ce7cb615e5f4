// Choosing the store: clgl.conn names a server ledger; a file that holds a
// password, that others may write or that does not parse stops the start with
// a message naming it, and nothing is written. Without clgl.conn the ledger is
// clgl.mdb. The connection failures name host, port and database.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <QUrl>

#include "Backup.h"
#include "Database.h"
#include "MessageBox.h"
#include "ProgramDir.h"
#include "ServerConfig.h"
#include "ShellWindows.h"
#include "StoreSql.h"
#include "TestFixture.h"

#include <sys/stat.h>

namespace {

// Truncates or creates the file and then sets its mode. The explicit chmod is needed because a
// newly created file gets its bits from the process umask, while rows such as 0620 or 0602 need
// exactly the bits they name.
bool writeFile(const QString& path, const QByteArray& bytes, int mode = 0600)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(bytes);
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// Masking with 07777 drops the file type and keeps the permission bits, so a regular file with
// st_mode 0100600 yields 0600. A failed stat gives -1, which equals no real mode.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Snapshot of a program directory, taken before and after a start to show that nothing was
// written. Names are kept for all entries, bytes only for clgl.mdb, so a change inside another
// file with the same name does not show here.
struct DirState {
    QStringList entries;
    QByteArray ledger;
    bool operator==(const DirState&) const = default;
};

DirState stateOf(const QString& dir)
{
    DirState s;
    // Hidden entries are included so that a leftover dot file would also count as a change.
    // entryList sorts by name by default, so two snapshots of an unchanged directory compare
    // equal.
    s.entries = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QFile f(QDir(dir).filePath("clgl.mdb"));
    // Without a clgl.mdb the bytes stay empty; the entry list still tells a missing ledger from an
    // empty one.
    if (f.open(QIODevice::ReadOnly))
        s.ledger = f.readAll();
    return s;
}

// The test server's connection string with its user and database replaced.
QString serverAs(const QString& conninfo, const QString& user)
{
    // Splits at spaces and changes only the part that begins with user=: "host=/run/pg user=ci
    // dbname=x" for desk becomes "host=/run/pg user=desk dbname=x". A string without user= gets
    // none added, and runs of spaces shrink to one.
    QStringList parts = conninfo.split(' ', Qt::SkipEmptyParts);
    for (QString& p : parts)
        if (p.startsWith("user="))
            p = "user=" + user;
    return parts.join(' ');
}

} // namespace

class ServerConfigTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each data row, also when a failed check left the test function
    // early, so neither an open ledger nor a set program directory reaches the next row.
    void cleanup()
    {
        Database::closeShared();
        SetProgramDirForTests(QString());
    }

    void conninfo_data()
    {
        QTest::addColumn<QString>("conninfo");
        // Otherwise a fragment that the error text must contain. The three columns after it are
        // read for accepted rows only.
        QTest::addColumn<QString>("refusal");   // empty: accepted
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("dbname");
        QTest::newRow("all five keys") << "host=db.office port=5433 dbname=ledger user=desk sslmode=verify-full" << ""
                                       << "db.office" << "5433" << "ledger";
        // Quotes let a value hold a space and must be gone from the parsed host and dbname. The
        // empty port cell means the port is not compared.
        QTest::newRow("quoted value") << "host='/run/pg sock' dbname='a b'" << "" << "/run/pg sock" << "" << "a b";
        QTest::newRow("a URI") << "postgresql://db.office:6000/ledger?sslmode=verify-ca" << ""
                               << "db.office" << "6000" << "ledger";
        QTest::newRow("password") << "host=db dbname=l password=secret" << "password=" << "" << "" << "";
        QTest::newRow("password in a URI") << "postgresql://desk:secret@db/ledger" << "password=" << "" << "" << "";
        // The key is passwd, not password, so it has to fail as an unknown setting rather than by
        // the password rule.
        QTest::newRow("unknown key") << "host=db passwd=x" << "连接设置无效" << "" << "" << "";
        QTest::newRow("key without value") << "host=db dbname" << "连接设置无效" << "" << "" << "";
        QTest::newRow("unterminated quote") << "host='db dbname=l" << "连接设置无效" << "" << "" << "";
        QTest::newRow("bad sslmode") << "host=db sslmode=always" << "sslmode" << "" << "" << "";
        QTest::newRow("port no number") << "host=db port=five" << "端口" << "" << "" << "";
        // The database driver turns ";" into a space: what is checked is
        // what libpq gets, and a ";" is refused.
        QTest::newRow("password after ;") << "host=/run/pg;password=secret" << "password=" << "" << "" << "";
        // Here the quotes make the password text part of the host value, yet the driver would
        // still split at the semicolon. The refusal is therefore about the semicolon itself.
        QTest::newRow("; in a quoted value") << "host='/run/pg;password=secret'" << "分号" << "" << "" << "";
        QTest::newRow("; between settings") << "host=/run/pg;dbname=l" << "分号" << "" << "" << "";
        QTest::newRow("; inside a value") << "host=/run/pg application_name='a;b'" << "分号" << "" << "" << "";
        // A server on another computer needs its certificate checked.
        QTest::newRow("local socket") << "host=/run/pg dbname=l" << "" << "/run/pg" << "" << "l";
        // Loopback names and addresses count as this computer, so these rows pass without an
        // sslmode.
        QTest::newRow("localhost") << "host=localhost dbname=l" << "" << "localhost" << "" << "l";
        QTest::newRow("loopback") << "host=127.0.0.1 dbname=l" << "" << "127.0.0.1" << "" << "l";
        QTest::newRow("loopback v6") << "host=::1 dbname=l" << "" << "::1" << "" << "l";
        // With no host given, the parsed config must still carry the socket directory, so that
        // messages have a place to name.
        QTest::newRow("no host: the socket") << "dbname=l" << "" << "/var/run/postgresql" << "" << "l";
        QTest::newRow("remote, no sslmode") << "host=db.office dbname=l" << "sslmode=verify-full" << "" << "" << "";
        // In libpq, require asks for encryption but does not by itself demand a certificate check,
        // so it is refused like a missing sslmode.
        QTest::newRow("remote, require") << "host=db.office dbname=l sslmode=require" << "sslmode=verify-full" << ""
                                         << "" << "";
        // libpq connects to hostaddr when both are given, so a local host name beside a remote
        // address must not count as local.
        QTest::newRow("remote by address") << "host=localhost hostaddr=10.0.0.5 dbname=l" << "不在这台电脑上" << ""
                                           << "" << "";
        // libpq tries the hosts of a list in turn, so a single remote one is enough to need the
        // certificate check.
        QTest::newRow("one of two hosts remote") << "host=localhost,db.office dbname=l" << "不在这台电脑上" << ""
                                                 << "" << "";
        QTest::newRow("remote, URI") << "postgresql://db.office/l" << "sslmode=verify-full" << "" << "" << "";
        // A service entry can supply settings that the string itself does not show. Alone it is
        // refused with its name in the message; the next row passes because it states a local host
        // itself.
        QTest::newRow("a service") << "service=ledger" << "service=ledger" << "" << "" << "";
        QTest::newRow("a service with a local host") << "service=ledger host=/run/pg dbname=l" << "" << "/run/pg"
                                                     << "" << "l";
        QTest::newRow("remote, verify-full") << "host=db.office dbname=l sslmode=verify-full" << "" << "db.office"
                                             << "" << "l";
    }
    // Rows with a refusal end early: no config may come back, and the error must hold the expected
    // fragment. Accepted rows go on to compare the parsed fields and the description used for
    // messages.
    void conninfo()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, refusal);
        QString error;
        const auto config = ParseConninfo(conninfo, &error);
        if (!refusal.isEmpty()) {
            QVERIFY(!config);
            QVERIFY2(error.contains(refusal), qPrintable(error));
            // The rows with a password all use the word "secret", so this one check shows that an
            // error never repeats the password it complains about.
            QVERIFY2(!error.contains("secret"), qPrintable(error));
            return;
        }
        QVERIFY2(config, qPrintable(error));
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, dbname);
        QCOMPARE(config->host, host);
        // An empty cell means the row gives no port; whatever the parser fills in is left open.
        if (!port.isEmpty())
            QCOMPARE(config->port, port);
        QCOMPARE(config->dbname, dbname);
        QVERIFY(config->described().contains(host));
        QVERIFY(config->described().contains(dbname));
    }

    // What is written by the set-up tool reads back as it was given.
    void writtenFileReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("clgl.conn");
        QString error;
        QVERIFY2(WriteConnFile(path, "host=db.office port=5433 dbname=ledger user=desk sslmode=verify-full", &error), qPrintable(error));
        // The mode has to come from WriteConnFile itself, as the test sets none.
        QCOMPARE(modeOf(path), 0600);
        const auto config = ReadConnFile(path, &error);
        QVERIFY2(config, qPrintable(error));
        QCOMPARE(config->conninfo, QString("host=db.office port=5433 dbname=ledger user=desk sslmode=verify-full"));
        // Never over a file that is there.
        QVERIFY(!WriteConnFile(path, "host=elsewhere", &error));
        // The refused second write must also leave the first content in place, so the file is read
        // once more.
        QVERIFY(ReadConnFile(path, &error)->host == "db.office");
    }

    void connFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("host");      // accepted with this host
        QTest::addColumn<QString>("refusal");   // or refused for this
        // Comment lines, also indented ones, and blank lines drop out, and the settings left on
        // separate lines act as one connection string.
        QTest::newRow("comments, blank lines, two lines")
            << QByteArray("# the office server\n\nhost=db.office port=5433\n  # desk 2\ndbname=ledger user=desk\n"
                         "sslmode=verify-full\n")
            << 0600 << "db.office" << "";
        // Reading by others is allowed, since the file may hold no password; the mode rule
        // concerns write permission only.
        QTest::newRow("readable by all") << QByteArray("host=/run/db dbname=l\n") << 0644 << "/run/db" << "";
        // 0620 adds just the group's write bit and the next row, 0602, just that of others, so
        // each bit is shown to be refused on its own.
        QTest::newRow("group may write") << QByteArray("host=db dbname=l\n") << 0620 << "" << "chmod 600";
        QTest::newRow("others may write") << QByteArray("host=db dbname=l\n") << 0602 << "" << "chmod 600";
        // The password stands on the second line, which shows that the check covers the whole file
        // and not just its first setting.
        QTest::newRow("password on a later line") << QByteArray("host=db\npassword=secret\n") << 0600 << ""
                                                  << "password=";
        QTest::newRow("only comments") << QByteArray("# host=db\n\n") << 0600 << "" << "没有连接设置";
        QTest::newRow("empty") << QByteArray() << 0600 << "" << "没有连接设置";
        QTest::newRow("not a connection string") << QByteArray("[server]\nhost = db\n") << 0600 << ""
                                                 << "连接设置无效";
    }
    void connFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QString, host);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath("clgl.conn");
        QVERIFY(writeFile(path, content, mode));
        QString error;
        const auto config = ReadConnFile(path, &error);
        if (refusal.isEmpty()) {
            QVERIFY2(config, qPrintable(error));
            QCOMPARE(config->host, host);
            return;
        }
        QVERIFY(!config);
        // The path is compared in native form, the way the message shows it to the user.
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QVERIFY2(!error.contains("secret"), qPrintable(error));
    }

    // A clgl.conn that cannot be used stops the start, also when a usable
    // clgl.mdb lies beside it: the program never falls back to the file.
    void refusedConnFileStopsTheStart_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("othersMayWrite");
        QTest::addColumn<QString>("refusal");
        // A host that starts with a slash is a socket directory, so the certificate rule for
        // remote servers stays out of these rows and each is refused for its own reason.
        QTest::newRow("password") << QByteArray("host=/nowhere password=secret\n") << false << "password=";
        QTest::newRow("others may write") << QByteArray("host=/nowhere\n") << true << "chmod 600";
        QTest::newRow("invalid") << QByteArray("host=/nowhere colour=blue\n") << false << "连接设置无效";
    }
    // Sets up a usable ledger beside a bad clgl.conn, then starts the program. The start must fail
    // with one message, open nothing and leave the directory as it was.
    void refusedConnFileStopsTheStart()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, othersMayWrite);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        SetProgramDirForTests(dir.path());
        QString error;
        QVERIFY2(Database::createNew(dir.filePath("clgl.mdb"), &error), qPrintable(error));
        // Closed before the start, so that the later isSharedOpen check speaks of
        // OpenProgramDatabase alone.
        Database::closeShared();
        QVERIFY(writeFile(dir.filePath("clgl.conn"), content,
                          othersMayWrite ? 0606 : 0600));
        // Taken after both files are in place; an earlier snapshot would count the test's own
        // clgl.conn as a change.
        const DirState before = stateOf(dir.path());

        // Must exist before the start, since it collects the messages shown from then on.
        MessageRecorder messages;
        QVERIFY(!OpenProgramDatabase());
        QCOMPARE(messages.count(), 1);
        const QString text = messages.last().text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(dir.filePath("clgl.conn"))), qPrintable(text));
        QVERIFY2(text.contains(refusal), qPrintable(text));
        QVERIFY(!Database::isSharedOpen());
        QVERIFY(stateOf(dir.path()) == before);
    }

    // Without clgl.conn nothing of the server is touched: the ledger is the file.
    void withoutConnFileTheLedgerIsTheFile()
    {
        QTemporaryDir dir;
        SetProgramDirForTests(dir.path());
        QString error;
        QVERIFY2(Database::createNew(dir.filePath("clgl.mdb"), &error), qPrintable(error));
        Database::closeShared();
        MessageRecorder messages;
        QVERIFY(OpenProgramDatabase());
        QCOMPARE(messages.count(), 0);
        QVERIFY(!Database::isServer());
        QCOMPARE(Database::shared().driverName(), QString("QSQLITE"));
        // Looked at while the ledger is open: the list must hold this one name, so opening may not
        // create a clgl.conn or any other companion file.
        QCOMPARE(stateOf(dir.path()).entries, QStringList{"clgl.mdb"});
    }

    // The SQL follows the connection the ledger is open on, not the files
    // beside it: a clgl.conn that appears while the file is open changes
    // neither the conditions, the backup's kind nor the shell's advice.
    void dialectFollowsTheOpenConnection()
    {
        QTemporaryDir dir;
        SetProgramDirForTests(dir.path());
        QString error;
        QVERIFY2(Database::createNew(dir.filePath("clgl.mdb"), &error), qPrintable(error));
        Database::closeShared();
        // The ledger has to be open before clgl.conn is written below. In the other order the file
        // would already be there when the connection is made.
        QVERIFY2(Database::openShared(&error), qPrintable(error));
        QVERIFY(writeFile(dir.filePath("clgl.conn"), "host=/nonexistent-tavrisk dbname=ledger user=desk\n"));
        QVERIFY(Database::isServer());
        // IS NOT against a literal is SQLite's inequality that also works on NULL: a row whose 牌证号
        // is NULL passes this half of the condition, where <> would give NULL and drop it.
        QCOMPARE(StoreSql::paymentNotDeleted(), QString("(\"牌证号\" IS NOT '0' AND \"作废时间\" IS NULL)"));
        // In SQLite a unary plus leaves the value alone but keeps the column from being looked up
        // through an index.
        QCOMPARE(StoreSql::unindexed("有效日期"), QString("+\"有效日期\""));
        // Day and month carry no leading zero: 5 November 2006 gives 2006-11-5, not 2006-11-05.
        QCOMPARE(BackupFileName(QDate(2006, 11, 5)), QString("clgl2006-11-5.mdb"));
        QSqlQuery q(Database::shared());
        // Runs the condition on the real table, which shows that the open connection accepts the
        // syntax. The new ledger has no payments, so the count is 0.
        QVERIFY2(q.exec("SELECT COUNT(*) FROM sf WHERE " + StoreSql::paymentNotDeleted()) && q.next(),
                 qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toInt(), 0);
        // Ends the SELECT before the connection under it is closed.
        q.finish();
        Database::closeShared();
    }

    // A server that cannot be used: the message names host, port and
    // database and gives the server's own words; the program does not start.
    void serverThatCannotBeUsed_data()
    {
        QTest::addColumn<QString>("conninfo");   // "%1": the test server's, without dbname
        QTest::addColumn<QStringList>("said");
        // The socket directory does not exist, so this row needs no server and runs everywhere.
        // "No such file or directory" is the system's own text, which the message must pass on.
        QTest::newRow("no server at that socket") << "host=/nonexistent-tavrisk port=5999 dbname=ledger user=desk"
                                                  << QStringList{"/nonexistent-tavrisk", "5999", "ledger", "连接不上",
                                                                 "No such file or directory"};
        // The rows below need a live server. Without one the table ends here with its single row.
        if (!TestFixture::onServer())
            return;
        QTest::newRow("no such database") << "%1 dbname=nosuchledger"
                                          << QStringList{"nosuchledger", "连接不上", "does not exist"};
        // The user stands after the inserted string because libpq keeps the last value of a
        // repeated key, so it wins over a user given there.
        QTest::newRow("no such user") << "%1 dbname=postgres user=nobody_here"
                                      << QStringList{"postgres", "nobody_here", "用户名或密码不对"};
        // Here the connection itself succeeds, and the start must fail at the later look for the
        // ledger's tables.
        QTest::newRow("a database without the tables") << "%1 dbname=postgres" << QStringList{"postgres", "缺少数据表"};
    }
    void serverThatCannotBeUsed()
    {
        QFETCH(QString, conninfo);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        SetProgramDirForTests(dir.path());
        // Only rows with a placeholder are filled in; calling arg() on a string without one makes
        // Qt print a warning.
        if (conninfo.contains("%1"))
            conninfo = conninfo.arg(qEnvironmentVariable("TAVRISK_TEST_STORE"));
        QVERIFY(writeFile(dir.filePath("clgl.conn"), conninfo.toUtf8() + "\n"));
        const DirState before = stateOf(dir.path());
        MessageRecorder messages;
        QVERIFY(!OpenProgramDatabase());
        QCOMPARE(messages.count(), 1);
        const QString text = messages.last().text;
        for (const QString& s : said)
            QVERIFY2(text.contains(s), qPrintable(s + " not in: " + text));
        // Also matters for the row without the tables: a connection that was made must not stay
        // behind as the shared ledger.
        QVERIFY(!Database::isSharedOpen());
        QVERIFY(stateOf(dir.path()) == before);
    }
};

// Run against the test server only.
class PasswordFileTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each row, so a connection opened as desk is closed before the next fixture is set
    // up.
    void cleanup()
    {
        Database::closeShared();
        SetProgramDirForTests(QString());
    }

    // The password comes from libpq's password file alone: the right one
    // opens the ledger, a wrong one is told as wrong credentials.
    void passwordFromThePasswordFile_data()
    {
        QTest::addColumn<QString>("password");   // in the password file; empty: no file
        QTest::addColumn<bool>("opens");
        QTest::newRow("right password") << "desk-password" << true;
        QTest::newRow("wrong password") << "guess" << false;
        QTest::newRow("no password file") << "" << false;
    }
    // Prepares the ledger through the fixture's connection, then starts the program as desk with a
    // clgl.conn that names a password file. A successful start is confirmed by asking the server
    // who is logged in.
    void passwordFromThePasswordFile()
    {
        QFETCH(QString, password);
        QFETCH(bool, opens);
        TestFixture fx;
        // The grants give desk access to the fixture's tables, and to the sequences below, so a
        // row can fail on its password but not for lack of rights.
        QVERIFY(fx.exec("GRANT ALL ON cyry, sf, gl, rz TO desk"));
        QVERIFY(fx.exec("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO desk"));
        // The grants went through the fixture's connection. It is closed so that the start has to
        // log in anew as desk.
        Database::closeShared();
        QString conninfo = serverAs(fx.conninfo(), "desk");
        const QString passfile = QDir(fx.dir()).filePath("pgpass");
        // The fields of a password file line are host, port, database, user and password, and *
        // matches anything. The default mode 0600 matters: libpq ignores the file if group or
        // others have access to it.
        if (!password.isEmpty())
            QVERIFY(writeFile(passfile, ("*:*:*:desk:" + password + "\n").toUtf8()));
        // Named even when the file was not written. Otherwise libpq would look in the user's
        // default password file, and the row without a file would depend on the machine.
        conninfo += " passfile='" + passfile + "'";
        // WriteConnFile refuses to replace an existing file, so one left by the fixture has to go
        // first.
        QFile::remove(ConnFilePath());
        QString error;
        QVERIFY2(WriteConnFile(ConnFilePath(), conninfo, &error), qPrintable(error));
        MessageRecorder messages;
        QCOMPARE(OpenProgramDatabase(), opens);
        if (opens) {
            QCOMPARE(messages.count(), 0);
            QSqlQuery q(Database::shared());
            QVERIFY(q.exec("SELECT current_user") && q.next());
            QCOMPARE(q.value(0).toString(), QString("desk"));
            return;
        }
        QCOMPARE(messages.count(), 1);
        QVERIFY2(messages.last().text.contains("用户名或密码不对"), qPrintable(messages.last().text));
        // A string always contains the empty string, so the row without a password needs the
        // second condition to pass.
        QVERIFY2(!messages.last().text.contains(password) || password.isEmpty(), qPrintable(messages.last().text));
    }
};

// Run against the test server only.
class ConnFileFormsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        Database::closeShared();
        SetProgramDirForTests(QString());
    }

    // clgl.conn in either form libpq takes opens the same ledger: the
    // program's own options never make a URI unreadable.
    void bothFormsOpenTheLedger_data()
    {
        QTest::addColumn<bool>("uri");
        QTest::newRow("key=value") << false;
        QTest::newRow("a URI") << true;
    }
    // Takes the fixture's own settings, writes them to clgl.conn in the form the row asks for, and
    // checks on the server that the same database was reached.
    void bothFormsOpenTheLedger()
    {
        QFETCH(bool, uri);
        TestFixture fx;
        const auto config = ParseConninfo(fx.conninfo(), nullptr);
        QVERIFY(config);
        Database::closeShared();
        // The host may be a socket path, which goes percent-encoded into the query part: /run/pg
        // becomes %2Frun%2Fpg. All three values are passed in one arg() call because chained calls
        // would take the %2 of an encoded slash for a placeholder.
        const QString conninfo = uri
            ? QString("postgresql:///%1?host=%2&user=%3")
                  .arg(config->dbname, QString::fromLatin1(QUrl::toPercentEncoding(config->host)), config->user)
            : fx.conninfo();
        QFile::remove(ConnFilePath());
        QString error;
        QVERIFY2(WriteConnFile(ConnFilePath(), conninfo, &error), qPrintable(error));
        MessageRecorder messages;
        // The recorded messages go into the failure text, since the recorder would otherwise keep
        // the reason for a refused start to itself.
        QVERIFY2(OpenProgramDatabase(), qPrintable(messages.texts().join("\n")));
        QSqlQuery q(Database::shared());
        QVERIFY(q.exec("SELECT current_database(), current_setting('application_name')") && q.next());
        QCOMPARE(q.value(0).toString(), config->dbname);
        // The name is not part of the URI built above, so the program has to add it, and adding it
        // must leave the URI readable.
        QCOMPARE(q.value(1).toString(), QString("tavrisk"));
    }
};

// The file-based tests run everywhere, the two server classes only when a test server is set.
// qExec returns the number of failed tests, so the sum used as exit code is 0 only if all of them
// passed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ServerConfigTest config;
    int failed = QTest::qExec(&config, argc, argv);
    if (TestFixture::onServer()) {
        PasswordFileTest passwords;
        failed += QTest::qExec(&passwords, argc, argv);
        ConnFileFormsTest forms;
        failed += QTest::qExec(&forms, argc, argv);
    }
    return failed;
}
#include "tst_serverconfig.moc"
