#include "Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "ConnString.h"
#include "ProgramDir.h"
#include "Schema.h"
#include "ServerSession.h"
#include "SqliteHandle.h"
#include "StoreEngine.h"
#include "StoreFailure.h"
#include "StoreSql.h"
#include "StoreWait.h"

namespace {

const QString kShared = QStringLiteral("tavrisk-shared");

QString uriFor(const QString& path, const char* mode)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("?mode=") + QLatin1String(mode);
}

// The words for a ledger of a newer schema than the program knows.
QString newerText(int found, bool server)
{
    return (server ? QStringLiteral("里的账本") : QString())
        + QStringLiteral("的版本是第 %1 版，比本程序认识的第 %2 版新（由较新版本的程序建立或升级过）。"
                         "本程序不能使用这个%3，也没有写入任何内容；请使用较新版本的程序。")
              .arg(found)
              .arg(LatestSchemaVersion())
              .arg(server ? QStringLiteral("数据库") : QStringLiteral("文件"));
}

// The words for a ledger whose journal or guard is missing or altered.
QString alteredText(const QString& problem, bool server)
{
    return problem
        + QStringLiteral("。操作日志或它的保护与本系统建立的不同，程序不能使用这个%1，也不会重新建立操作日志。"
                         "请与系统管理员联系（可以用 tavrisk-setup --check-journal 校验操作日志）。")
              .arg(server ? QStringLiteral("数据库") : QStringLiteral("文件"));
}

// Opens an existing file read-write without create and checks that it is a
// database of this program that can be written. The checks are one action:
// a file held by another program makes them wait once, not once each.
bool openExisting(QSqlDatabase& db, const QString& path, QString* error, OpenFailure* why = nullptr)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    auto fail = [&](OpenFailure kind, const QString& what) {
        if (error)
            *error = QStringLiteral("数据库文件 %1 %2").arg(shown, what);
        if (why)
            *why = kind;
        db.close();
        return false;
    };
    // A failure of a file of ours: its reason in the operator's words.
    auto storeFail = [&](const StoreError& e) {
        if (e.failure == StoreFailure::InUse)
            return fail(OpenFailure::Store, QStringLiteral("正被其他程序使用，请稍后再试。"));
        return fail(OpenFailure::Store, QStringLiteral("无法使用：") + StoreFailureText(e, StoreAccess::Read));
    };
    if (why)
        *why = OpenFailure::None;
    // A folder of that name (an unpacked archive, a slip of the mouse) is
    // there, so "does not exist" would send the operator looking elsewhere.
    if (QFileInfo(path).isDir())
        return fail(OpenFailure::Folder, QStringLiteral("是一个文件夹，不是数据库文件。"));
    if (!QFileInfo(path).isFile())
        return fail(OpenFailure::Missing, QStringLiteral("不存在。"));
    StoreAction action;
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    db.setDatabaseName(uriFor(path, "rw"));
    if (!db.open())
        return fail(OpenFailure::Store, QStringLiteral("无法打开：") + db.lastError().text());
    const StoreEngine& engine = StoreEngine::of(db);
    // The journal's functions and the file's defences before anything of
    // the file's own schema runs.
    engine.prepareConnection(db);
    engine.waitOnLocks(db);
    sqlite3* handle = SqliteHandleOf(db);
    QStringList tables;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            const StoreError e = StoreErrorOf(q.lastError(), db);
            if (e.failure == StoreFailure::Other)
                return fail(OpenFailure::NotOurs, QStringLiteral("不是本系统的数据库：") + q.lastError().text());
            return storeFail(e);
        }
        while (q.next())
            tables << q.value(0).toString();
    }
    for (const char* t : {"cyry", "sf", "gl"})
        if (!tables.contains(QLatin1String(t)))
            return fail(OpenFailure::NotOurs, QStringLiteral("缺少数据表 %1。").arg(QLatin1String(t)));
    if (handle && sqlite3_db_readonly(handle, "main") == 1)
        return fail(OpenFailure::Store, QStringLiteral("不能写入（只读）。"));
    // A write needs the journal beside the file, so a folder that takes no
    // new files refuses every payment although the file itself is writable:
    // write a page that is then rolled back (the schema's version, unchanged).
    {
        QSqlQuery q(db);
        StoreError e;
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            e = StoreErrorOf(q.lastError(), db);
        } else {
            int version = 0;
            if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
                version = q.value(0).toInt();
            q.finish();
            if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)))
                e = StoreErrorOf(q.lastError(), db);
            q.finish();
            q.exec(QStringLiteral("ROLLBACK"));
        }
        if (e.failure == StoreFailure::ReadOnly) {
            const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
            return fail(OpenFailure::Store,
                        QStringLiteral("不能写入：它所在的文件夹 %1 不允许建立文件，"
                                       "而保存时要在那里建立日志文件 %2。（%3）")
                            .arg(folder, QFileInfo(path).fileName() + QStringLiteral("-journal"), e.detail));
        }
        if (e.failed())
            return storeFail(e);
    }
    {
        // The file is brought to the schema this program writes, in one
        // transaction at its opening; a file of a newer version is never
        // written to.
        QString shape;
        StoreError e;
        int from = 0;
        switch (UpgradeSchema(db, &from, &e, &shape)) {
        case UpgradeResult::Done:
        case UpgradeResult::AlreadyCurrent:
            break;
        case UpgradeResult::Newer:
            return fail(OpenFailure::Newer, newerText(from, false));
        case UpgradeResult::OtherShape:
            return fail(OpenFailure::Journal,
                        QStringLiteral("中的操作日志表 rz 与本系统的不同（它的列是：%1），程序不能使用这个文件。"
                                       "请与系统管理员联系。")
                            .arg(shape));
        case UpgradeResult::Altered:
            return fail(OpenFailure::JournalAltered, alteredText(e.detail, false));
        case UpgradeResult::Failed:
            return storeFail(e);
        }
    }
    return true;
}

// libpq's keywords and values as one key=value string, every value quoted:
// the options of our own go first, and a key the file gives again wins
// (libpq takes the last). A file in URI form is taken apart the same way.
QString connectOptions(const QString& conninfo)
{
    QStringList parts{QStringLiteral("connect_timeout=10"), QStringLiteral("application_name=tavrisk"),
                      // A line that has gone dead is found within a minute
                      // rather than the system's two hours.
                      QStringLiteral("keepalives=1"), QStringLiteral("keepalives_idle=15"),
                      QStringLiteral("keepalives_interval=5"), QStringLiteral("keepalives_count=3"),
                      QStringLiteral("tcp_user_timeout=30000")};
    char* message = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &message)) {
        for (PQconninfoOption* o = options; o->keyword; ++o) {
            if (!o->val)
                continue;
            QString value = QString::fromUtf8(o->val);
            value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            value.replace(QLatin1Char('\''), QLatin1String("\\'"));
            parts << QString::fromUtf8(o->keyword) + QStringLiteral("='") + value + QLatin1Char('\'');
        }
        PQconninfoFree(options);
    }
    PQfreemem(message);
    return parts.join(QLatin1Char(' '));
}

// Connects to the server of config and checks that it holds a ledger that
// can be written. Every message names the server.
bool openOnServer(QSqlDatabase& db, const ServerConfig& config, QString* error, OpenFailure* why,
                  bool needLedger = true, bool longWork = false)
{
    const QString where = QStringLiteral("数据库服务器（%1）").arg(config.described());
    auto fail = [&](OpenFailure kind, const QString& what, StoreFailure failure = StoreFailure::Other) {
        if (error)
            *error = where + what;
        if (why)
            *why = kind;
        StoreEngine::of(db).sessionClosing(db);
        db.close();
        // What statements on the closed connection say until it opens again.
        ServerSession::openFailed(db.driver(), StoreError{failure, where + what, true});
        return false;
    };
    if (why)
        *why = OpenFailure::None;
    if (!db.isValid() || !db.driver() || db.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return fail(OpenFailure::Server, QStringLiteral("无法使用：没有 PostgreSQL 的数据库驱动，请安装 libqt6sql6-psql。"));
    db.setConnectOptions(connectOptions(config.conninfo));
    StoreAction action;
    if (!db.open()) {
        const QString said = db.lastError().databaseText().trimmed().isEmpty() ? db.lastError().text().trimmed()
                                                                                 : db.lastError().databaseText().trimmed();
        const bool credentials = said.contains(QLatin1String("authentication failed"))
            || said.contains(QLatin1String("no password supplied")) || said.contains(QLatin1String("password"))
            || (said.contains(QLatin1String("role")) && said.contains(QLatin1String("does not exist")));
        if (credentials)
            return fail(OpenFailure::Server,
                        QStringLiteral("不接受用户 %1 的登录：用户名或密码不对（密码在 PostgreSQL 的密码文件里）。\n服务器说：%2")
                            .arg(config.user, said),
                        StoreFailure::LoginRefused);
        return fail(OpenFailure::Server, QStringLiteral("连接不上。\n服务器说：%1").arg(said), StoreFailure::Unreachable);
    }
    const StoreEngine& engine = StoreEngine::of(db);
    engine.sessionOpened(db, longWork);
    engine.waitOnLocks(db);
    if (!needLedger)
        return true;
    QStringList tables;
    {
        QSqlQuery q(db);
        if (!q.exec(engine.tablesPresent()))
            return fail(OpenFailure::Server, QStringLiteral("无法使用：") + StoreFailureText(StoreErrorOf(q.lastError(), db),
                                                                                             StoreAccess::Read));
        while (q.next())
            tables << q.value(0).toString();
    }
    for (const char* t : {"cyry", "sf", "gl"})
        if (!tables.contains(QLatin1String(t)))
            return fail(OpenFailure::NotOurs, QStringLiteral("里缺少数据表 %1。").arg(QLatin1String(t)));
    {
        QSqlQuery q(db);
        if (q.exec(engine.refusesWrites()) && q.next() && q.value(0).toBool())
            return fail(OpenFailure::Store, QStringLiteral("不能写入：用户 %1 只能读这个数据库。").arg(config.user));
    }
    {
        // A desk never changes the schema of a server ledger: whoever owns
        // it brings it up to date with the set-up tool.
        const SchemaVersion v = ReadSchemaVersion(db);
        switch (v.state) {
        case SchemaVersion::Current:
            break;
        case SchemaVersion::Newer:
            return fail(OpenFailure::Newer, newerText(v.found, true));
        case SchemaVersion::Older: {
            const QString state = v.found < LatestSchemaVersion()
                ? QStringLiteral("里的账本是第 %1 版，本程序要求第 %2 版，需要先升级。").arg(v.found).arg(LatestSchemaVersion())
                : QStringLiteral("里的账本缺少第 %1 版的一部分（如操作日志 rz 或它的保护），需要先修复。").arg(v.found);
            return fail(OpenFailure::Older,
                        state
                            + QStringLiteral("请由这个数据库的所有者在一台电脑上运行：\n"
                                             "tavrisk-setup --upgrade --owner '所有者的连接设置' %1\n"
                                             "在此之前本程序不会写入这个数据库。")
                                  .arg(QDir::toNativeSeparators(ProgramDir())));
        }
        case SchemaVersion::OtherShape:
            return fail(OpenFailure::Journal,
                        QStringLiteral("里的操作日志表 rz 与本系统的不同（它的列是：%1），程序不能使用这个数据库。"
                                       "请与系统管理员联系。")
                            .arg(v.otherShape));
        case SchemaVersion::Altered:
            return fail(OpenFailure::JournalAltered, alteredText(v.problem, true));
        case SchemaVersion::Failed:
            return fail(OpenFailure::Server,
                        QStringLiteral("无法使用：") + StoreFailureText(v.error, StoreAccess::Read));
        }
    }
    return true;
}

// The program's server connection under a name: clgl.conn read and checked.
// A connection for long work (a report's own) lets a statement run longer.
bool openProgramServer(QSqlDatabase& db, QString* error, OpenFailure* why, bool longWork = false)
{
    QString why2;
    const auto config = ReadConnFile(ConnFilePath(), &why2);
    if (!config) {
        if (error)
            *error = why2;
        if (why)
            *why = OpenFailure::Server;
        return false;
    }
    return openOnServer(db, *config, error, why, true, longWork);
}

// A server connection whose session was lost (the server restarted, the
// network went) is opened again before the next statement, but only once
// the action that met the loss is over and no transaction is open on it: a
// new session has no transaction, no locks and none of the rows written so
// far, so a statement of the same action must fail rather than run there
// (ServerSession.h). A reconnect that fails is not tried again in the same
// action.
void reconnectIfLost(QSqlDatabase& db)
{
    PGconn* conn = ServerSession::ConnOf(db);
    if (!db.isValid() || db.driverName() != QLatin1String("QPSQL"))
        return;
    static QHash<QString, int> applied;   // each connection's lock_timeout
    const bool lost = !db.isOpen() || !conn || PQstatus(conn) == CONNECTION_BAD;
    if (lost) {
        ServerSession::lost(db.driver());
        if (!ServerSession::mayReconnect(db.driver()))
            return;
        StoreEngine::of(db).sessionClosing(db);
        db.close();
        applied.remove(db.connectionName());
        if (!openProgramServer(db, nullptr, nullptr))
            return;
    }
    // What is left of the action's one wait (StoreWait.h).
    const int wait = StoreWait::serverWaitMs();
    auto it = applied.find(db.connectionName());
    if (it != applied.end() && *it == wait)
        return;
    QSqlQuery q(db);
    if (q.exec(StoreEngine::of(db).setLockWait(wait)))
        applied.insert(db.connectionName(), wait);
}

QSqlDatabase sqlConnection(const QString& name, bool server)
{
    const QString driver = server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.driverName() == driver)
            return db;
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    return QSqlDatabase::addDatabase(driver, name);
}

bool samePath(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

bool Database::isServer()
{
    return HasConnFile();
}

QSqlDatabase Database::openServer(const ServerConfig& config, const QString& connectionName, QString* error)
{
    QSqlDatabase db = sqlConnection(connectionName, true);
    if (db.isOpen())
        db.close();
    openOnServer(db, config, error, nullptr, false, true);
    return db;
}

bool Database::createOnServer(QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(StoreEngine::of(db).tablesPresent())) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    QStringList present;
    while (q.next())
        present << q.value(0).toString();
    q.finish();
    if (!present.isEmpty()) {
        if (error)
            *error = QStringLiteral("这个数据库里已经有数据表 %1，未做任何改动。").arg(present.join(QStringLiteral("、")));
        return false;
    }
    return CreateSchema(db, error);
}

bool Database::openShared(QString* error, OpenFailure* why)
{
    if (isSharedOpen())
        return true;
    // A server connection that was lost is opened again by shared() under
    // the rules of a lost session, not here.
    if (QSqlDatabase::contains(kShared) && QSqlDatabase::database(kShared, false).driverName() == QLatin1String("QPSQL")
        && isServer() && !ServerSession::mayReconnect(QSqlDatabase::database(kShared, false).driver())) {
        if (error)
            *error = StoreFailureText(ServerSession::lastOpenFailure(QSqlDatabase::database(kShared, false).driver()),
                                      StoreAccess::Read);
        if (why)
            *why = OpenFailure::Server;
        return false;
    }
    const bool server = isServer();
    QSqlDatabase db = sqlConnection(kShared, server);
    if (server)
        return openProgramServer(db, error, why);
    return openExisting(db, DatabasePath(), error, why);
}

bool Database::isSharedOpen()
{
    return QSqlDatabase::contains(kShared) && QSqlDatabase::database(kShared, false).isOpen();
}

QSqlDatabase Database::shared()
{
    if (!QSqlDatabase::contains(kShared) || (!isSharedOpen() && !isServer()))
        openShared(nullptr);
    QSqlDatabase db = QSqlDatabase::database(kShared, false);
    reconnectIfLost(db);
    return db;
}

void Database::reopenIfLost(QSqlDatabase& db)
{
    if (db.isValid() && db.connectionName() == kShared)
        reconnectIfLost(db);
}

void Database::closeShared()
{
    if (!QSqlDatabase::contains(kShared))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(kShared, false);
        StoreEngine::of(db).sessionClosing(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(kShared);
}

QSqlDatabase Database::forPath(const QString& path, QString* error)
{
    if (path.isEmpty() || samePath(path, DatabasePath())) {
        if (!QSqlDatabase::contains(kShared) || (!isSharedOpen() && !isServer()))
            openShared(error);
        QSqlDatabase db = QSqlDatabase::database(kShared, false);
        reconnectIfLost(db);
        return db;
    }
    const QString name = QStringLiteral("tavrisk-path:") + QFileInfo(path).absoluteFilePath();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    return openOwn(path, name, error);
}

QSqlDatabase Database::openOwn(const QString& path, const QString& connectionName, QString* error)
{
    // The program's ledger on a server: another session on the same server.
    const bool server = isServer() && (path.isEmpty() || samePath(path, DatabasePath()));
    QSqlDatabase db = sqlConnection(connectionName, server);
    if (db.isOpen())
        db.close();
    if (server)
        openProgramServer(db, error, nullptr, true);
    else
        openExisting(db, path, error);
    return db;
}

void Database::closeOwn(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        StoreEngine::of(db).sessionClosing(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool Database::createNew(const QString& path, QString* error)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    QFile file(path);
    if (file.exists()) {
        if (error)
            *error = QStringLiteral("数据库文件 %1 已经存在，未做任何改动。").arg(shown);
        return false;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error)
            *error = QStringLiteral("无法创建数据库文件 %1：%2").arg(shown, file.errorString());
        file.remove();
        return false;
    }
    file.close();
    const QString name = QStringLiteral("tavrisk-create");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        db.setDatabaseName(uriFor(path, "rw"));
        QString why;
        if (!db.open())
            why = db.lastError().text();
        else if (!CreateSchema(db, &why))
            ;
        else
            ok = true;
        db.close();
        if (!ok && error)
            *error = QStringLiteral("无法创建数据库文件 %1：%2").arg(shown, why);
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        QFile::remove(path);
    return ok;
}
