// tavrisk-setup: the first installation of the ledger in a program directory.
//
//   tavrisk-setup DIR                 creates DIR/clgl.mdb with the tables and
//                                     DIR/pic, and stores the first administrator
//   tavrisk-setup --reset-admin DIR   adds that administrator to an existing
//                                     database, or gives that code a new password
//                                     and permission "1"
//   tavrisk-setup --demo N [--seed S] [--today YYYY-MM-DD] DIR
//                                     adds N invented practitioners with their
//                                     payments (creating the database first)
//   tavrisk-setup --server CONNINFO [--desk-role ROLE] DIR
//                                     makes the tables in an empty PostgreSQL
//                                     database, stores the first administrator
//                                     and writes DIR/clgl.conn; CONNINFO's user
//                                     owns the schema, and with --desk-role the
//                                     desks connect as ROLE, which gets only
//                                     what a desk needs
//   tavrisk-setup --copy-to-server CONNINFO [--desk-role ROLE] DIR
//                                     moves every row of DIR/clgl.mdb into an
//                                     empty PostgreSQL database and writes
//                                     DIR/clgl.conn when both sides agree
//   tavrisk-setup --upgrade [--owner CONNINFO] DIR
//                                     brings the ledger of DIR (the server that
//                                     DIR/clgl.conn names, or DIR/clgl.mdb) to
//                                     the schema version of this program; on a
//                                     server through the owner's connection
//                                     (--owner), never the desks' clgl.conn
//   --reset-admin on a server needs --owner CONNINFO as well.
//
// The administrator's code and password are asked on the terminal (the
// password twice, not echoed); when standard input is not a terminal it gives
// three lines: code, password, password again.
#include "Clock.h"
#include "Database.h"
#include "DemoData.h"
#include "Journal.h"
#include "JournalChain.h"
#include "Schema.h"
#include "Backup.h"
#include "Password.h"
#include "ServerConfig.h"
#include "ServerLedger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

void Say(const QString& text) { std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout); }
void Complain(const QString& text) { std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr); }
QString Native(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

const char* const kUsage =
    "用法:\n"
    "  tavrisk-setup 目录                     在目录中建立 clgl.mdb 和 pic 文件夹，并设置第一个管理员\n"
    "  tavrisk-setup --reset-admin 目录       在已有的 clgl.mdb 中添加管理员，或重设其密码和权限\n"
    "  tavrisk-setup --demo N [--seed S] [--today YYYY-MM-DD] 目录\n"
    "                                         加入 N 名演示从业人员及其交费记录\n"
    "  tavrisk-setup --server '连接设置' [--desk-role 前台用户] 目录\n"
    "                                         在 PostgreSQL 的空数据库中建立数据表，设置第一个管理员，\n"
    "                                         并写入 目录/clgl.conn；连接设置里的用户是账本的所有者，\n"
    "                                         前台用前台用户连接，它只有前台需要的权限\n"
    "  tavrisk-setup --copy-to-server '连接设置' [--desk-role 前台用户] 目录\n"
    "                                         把 目录/clgl.mdb 的全部数据移到 PostgreSQL 的空数据库中，\n"
    "                                         两边一致时写入 目录/clgl.conn（clgl.mdb 不变）\n"
    "连接设置是 libpq 的连接字符串，如 'host=服务器 port=5432 dbname=clgl user=desk'，不能含密码：\n"
    "密码放在 PostgreSQL 的密码文件里（~/.pgpass，或用 passfile= 指定）。\n"
    "管理员代码和密码从终端输入；标准输入不是终端时，依次读三行：代码、密码、再次输入的密码。\n"
    "  tavrisk-setup --upgrade [--owner '所有者的连接设置'] 目录\n"
    "                                         把目录的账本（clgl.conn 指向的服务器，或 clgl.mdb）升级到本程序的版本；\n"
    "                                         服务器上的账本要用所有者的连接（--owner），--reset-admin 也是\n"
    "  tavrisk-setup --check-journal 目录    校验目录的账本的操作日志（哈希链），说出行数和最后一行的哈希\n";

// The terminal's settings while the password is typed without echo, put back
// also when the typing is broken off with Ctrl+C.
termios g_savedTerminal;
volatile sig_atomic_t g_echoOff = 0;

void RestoreTerminalAndDie(int signal)
{
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool ReadLine(std::string& line)
{
    if (!std::getline(std::cin, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

std::optional<std::string> AskHidden(const char* prompt)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios quiet;
    const bool canHide = tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0;
    if (canHide) {
        quiet = g_savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        g_echoOff = 1;
        std::signal(SIGINT, RestoreTerminalAndDie);
        std::signal(SIGTERM, RestoreTerminalAndDie);
        std::signal(SIGHUP, RestoreTerminalAndDie);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = ReadLine(line);
    if (canHide) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
    }
    if (!read)
        return std::nullopt;
    return line;
}

// The demo data's progress on standard output: on a terminal one line per
// stage, rewritten in place; into a file or a pipe a plain line at every
// quarter of each stage.
class ProgressLine {
public:
    ProgressLine() : m_terminal(isatty(STDOUT_FILENO)) {}
    ~ProgressLine() { end(); }

    void report(const QString& stage, qint64 done, qint64 total)
    {
        if (stage != m_stage) {
            end();
            m_stage = stage;
            m_quarter = -1;
            m_since.invalidate();
        }
        const QString line = QStringLiteral("%1：已完成 %2 / %3，剩余 %4")
                                 .arg(stage).arg(done).arg(total).arg(std::max<qint64>(0, total - done));
        if (m_terminal) {
            // Redrawn at most ten times a second, and always at the end.
            if (m_since.isValid() && m_since.elapsed() < 100 && done < total)
                return;
            m_since.start();
            std::fputs(("\r" + line + QStringLiteral("\x1b[K")).toUtf8().constData(), stdout);
            m_open = true;
        } else {
            const int quarter = total > 0 ? int(done * 4 / total) : 4;
            if (quarter == m_quarter)
                return;
            m_quarter = quarter;
            Say(line);
        }
        std::fflush(stdout);
    }

    // Closes the line of the stage in hand.
    void end()
    {
        if (m_open)
            std::fputs("\n", stdout);
        m_open = false;
        std::fflush(stdout);
    }

private:
    bool m_terminal;
    bool m_open = false;
    QString m_stage;
    int m_quarter = -1;
    QElapsedTimer m_since;
};

struct Admin {
    QString code;
    QString password;
};

// The administrator to store, or nothing (with the reason already told).
std::optional<Admin> AskAdmin()
{
    const bool terminal = isatty(STDIN_FILENO);
    std::string code, first, second;
    bool complete;
    if (terminal) {
        std::fputs("管理员代码: ", stderr);
        std::fflush(stderr);
        complete = ReadLine(code);
        std::optional<std::string> a, b;
        if (complete && (a = AskHidden("密码: ")) && (b = AskHidden("再次输入密码: "))) {
            first = *a;
            second = *b;
        } else {
            complete = false;
        }
    } else {
        complete = ReadLine(code) && ReadLine(first) && ReadLine(second);
    }
    if (!complete) {
        Complain(QStringLiteral("输入不完整：需要管理员代码、密码和再次输入的密码。未做任何改动。"));
        return std::nullopt;
    }
    Admin admin{QString::fromUtf8(code), QString::fromUtf8(first)};
    if (admin.code.trimmed().isEmpty()) {
        Complain(QStringLiteral("管理员代码不能为空。未做任何改动。"));
        return std::nullopt;
    }
    // The login compares the code exactly: " admin" would match no typed code.
    if (admin.code != admin.code.trimmed()) {
        Complain(QStringLiteral("管理员代码的前后不能有空格。未做任何改动。"));
        return std::nullopt;
    }
    if (admin.password.isEmpty()) {
        Complain(QStringLiteral("密码不能为空。未做任何改动。"));
        return std::nullopt;
    }
    if (first != second) {
        Complain(QStringLiteral("两次输入的密码不一致。未做任何改动。"));
        return std::nullopt;
    }
    return admin;
}

// The stored form of the administrator's password, with the time it took.
QString HashedPassword(const Admin& admin)
{
    QElapsedTimer timer;
    timer.start();
    const QString stored = HashPassword(admin.password);
    Say(QStringLiteral("密码已加密保存（计算用时 %1 毫秒）。").arg(timer.elapsed()));
    return stored;
}

// The server that DIR/clgl.conn names, or a connection string given on the
// command line, checked as the program checks it.
std::optional<ServerConfig> ServerOf(const QString& conninfo, const QString& connFile)
{
    QString error;
    std::optional<ServerConfig> config =
        connFile.isEmpty() ? ParseConninfo(conninfo, &error) : ReadConnFile(connFile, &error);
    if (!config)
        Complain(error + QStringLiteral("未做任何改动。"));
    return config;
}

const QString kServerConnection = QStringLiteral("tavrisk-setup-server");

// The operator row of a code, when there is one.
bool ReadOperator(QSqlDatabase& db, const QString& code, std::optional<QSqlRecord>* row, qint64* key)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT * FROM gl WHERE 管理代码 = ? ORDER BY id LIMIT 1"));
    query.addBindValue(code);
    if (!query.exec())
        return false;
    row->reset();
    if (query.next()) {
        *row = query.record();
        *key = query.value(QStringLiteral("id")).toLongLong();
    }
    query.finish();
    return !query.lastError().isValid();
}

// Adds the administrator, or sets the password and permission "1" of an
// operator with that code. added tells which. The change and its journal row
// (action: the first administrator, or a reset) are stored together or not
// at all; the row names the code set, never the password. The ledger is the
// file at path, or the server of server.
bool StoreAdmin(const QString& path, const Admin& admin, JournalAction action, bool* added, QString* error,
                const std::optional<ServerConfig>& server = std::nullopt)
{
    const QString stored = HashedPassword(admin);
    const QString connection = server ? kServerConnection : QStringLiteral("tavrisk-setup");
    bool ok = false;
    {
        QSqlDatabase db = server ? Database::openServer(*server, connection, error)
                                 : Database::openOwn(path, connection, error);
        // A server ledger made before the journal is given it first, as the
        // program does at its start.
        StoreError journalMade;
        QString shape;
        if (server && db.isOpen() && EnsureJournal(db, &shape, &journalMade) != JournalState::Ready) {
            if (error)
                *error = shape.isEmpty() ? journalMade.detail : QStringLiteral("操作日志表 rz 的列不同：") + shape;
        } else if (db.isOpen() && db.transaction()) {
            QSqlQuery query(db);
            std::optional<QSqlRecord> before, after;
            qint64 key = -1;
            StoreError named;
            // The store's trigger journals the change under this action.
            if (ReadOperator(db, admin.code, &before, &key) && Journal::BeginChange(db, action, &named)) {
                *added = !before;
                if (*added) {
                    query.prepare(QStringLiteral("INSERT INTO gl (管理代码, 管理密码, 管理权限) VALUES (?, ?, '1')"));
                    query.addBindValue(admin.code);
                    query.addBindValue(stored);
                } else {
                    query.prepare(QStringLiteral("UPDATE gl SET 管理密码 = ?, 管理权限 = '1' WHERE id = ?"));
                    query.addBindValue(stored);
                    query.addBindValue(key);
                }
                ok = query.exec() && ReadOperator(db, admin.code, &after, &key) && after;
            }
            if (!ok && error)
                *error = query.lastError().isValid() ? query.lastError().text() : db.lastError().text();
            query.finish();
            Journal::EndChange(db);
            if (ok && !db.commit()) {
                ok = false;
                if (error)
                    *error = db.lastError().text();
            }
            if (!ok)
                db.rollback();
        } else if (db.isOpen() && error) {
            *error = db.lastError().text();
        }
    }
    Database::closeOwn(connection);
    return ok;
}

bool Exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();   // a dangling link counts: writing would follow it
}

// The photo folder of DIR: made readable by its owner and group only (the
// practitioners' photos are personal data); one already there is left as it is.
bool MakePhotoFolder(const QString& dir)
{
    const QString photos = QDir(dir).filePath(QStringLiteral("pic"));
    if (QFileInfo(photos).isDir())
        return true;
    const QByteArray path = QFile::encodeName(photos);
    return ::mkdir(path.constData(), 0750) == 0 && ::chmod(path.constData(), 0750) == 0;
}

// Creates the database with the administrator and the photo folder. Nothing of
// it stays behind when a step fails.
bool CreateDatabase(const QString& dir, const QString& path, const Admin& admin)
{
    const QString photos = QDir(dir).filePath(QStringLiteral("pic"));
    const bool hadPhotos = QFileInfo(photos).isDir();
    if (!MakePhotoFolder(dir)) {
        Complain(QStringLiteral("无法建立照片文件夹 %1。").arg(Native(photos)));
        return false;
    }
    QString error;
    if (!Database::createNew(path, &error)) {
        Complain(error);
        if (!hadPhotos)
            QDir().rmdir(photos);
        return false;
    }
    // Readable and writable by its owner only.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & 0777) != 0600) {
        if (::chmod(QFile::encodeName(path).constData(), 0600) != 0) {
            Complain(QStringLiteral("无法设置数据库文件 %1 的权限。").arg(Native(path)));
            QFile::remove(path);
            if (!hadPhotos)
                QDir().rmdir(photos);
            return false;
        }
    }
    bool added = false;
    if (!StoreAdmin(path, admin, JournalAction::OperatorAdded, &added, &error)) {
        Complain(QStringLiteral("无法保存管理员：%1").arg(error));
        QFile::remove(path);
        if (!hadPhotos)
            QDir().rmdir(photos);
        return false;
    }
    Say(QStringLiteral("已建立数据库文件 %1 和照片文件夹 %2。").arg(Native(path), Native(photos)));
    Say(QStringLiteral("管理员 %1 已设置，权限为 1。").arg(admin.code));
    return true;
}

QString ConnFileOf(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("clgl.conn"));
}

// A server database the tool may fill: reachable, and without the ledger's tables.
bool OpenEmptyServer(const ServerConfig& config, QSqlDatabase* db)
{
    QString error;
    *db = Database::openServer(config, kServerConnection, &error);
    if (!db->isOpen()) {
        Complain(error + QStringLiteral("\n未做任何改动。"));
        return false;
    }
    QStringList present;
    if (!LedgerTablesOnServer(*db, &present, &error)) {
        Complain(QStringLiteral("无法查看服务器上的数据库（%1）：%2").arg(config.described(), error));
        return false;
    }
    if (!present.isEmpty()) {
        Complain(QStringLiteral("服务器上的数据库（%1）里已经有数据表 %2：只能使用没有这些表的空数据库。未做任何改动。")
                     .arg(config.described(), present.join(QStringLiteral("、"))));
        return false;
    }
    return true;
}

// Writes DIR/clgl.conn inside the server's transaction: when it cannot be
// written nothing is stored on the server either.
std::function<bool(QString*)> ConnFileWriter(const QString& connFile, const ServerConfig& config)
{
    return [connFile, config](QString* error) {
        QString why;
        if (WriteConnFile(connFile, config.conninfo, &why))
            return true;
        if (error)
            *error = QStringLiteral("无法写入连接文件 %1：%2").arg(Native(connFile), why);
        return false;
    };
}

const QString kOneRoleWarning = QStringLiteral(
    "警告：没有指定 --desk-role，前台将以建立账本的用户连接，它拥有全部数据表和操作日志，"
    "任何一台前台都可以修改或删除操作日志。建议另建一个前台用户（如 createuser desk），"
    "再用 --desk-role desk 建立账本。");

// The desk role, when one is given: checked on the owner's connection.
bool DeskRoleUsable(QSqlDatabase& db, const QString& deskRole)
{
    QString why;
    if (deskRole.isEmpty() || CheckDeskRole(db, deskRole, &why))
        return true;
    Complain(why + QStringLiteral("未做任何改动。"));
    return false;
}

// Inside the server's transaction, before it commits: the desk role's
// privileges, then DIR/clgl.conn naming the desks' user.
std::function<bool(QString*)> GrantsAndConnFile(QSqlDatabase db, const QString& connFile, const ServerConfig& config,
                                                const QString& deskRole)
{
    ServerConfig desks = config;
    if (!deskRole.isEmpty())
        desks.conninfo = ConninfoAsUser(config.conninfo, deskRole);
    const auto writer = ConnFileWriter(connFile, desks);
    return [db, deskRole, writer](QString* error) mutable {
        QString why;
        if (!deskRole.isEmpty() && !GrantDeskRole(db, deskRole, &why)) {
            if (error)
                *error = QStringLiteral("无法为前台用户 %1 授权：%2").arg(deskRole, why);
            return false;
        }
        return writer(error);
    };
}

// --server: the tables and the first administrator in an empty database.
int SetUpServer(const QString& dir, const QString& conninfo, const QString& deskRole)
{
    const QString connFile = ConnFileOf(dir);
    if (Exists(connFile)) {
        Complain(QStringLiteral("连接文件 %1 已经存在，未做任何改动。").arg(Native(connFile)));
        return 1;
    }
    const std::optional<ServerConfig> config = ServerOf(conninfo, QString());
    if (!config)
        return 1;
    int rc = 1;
    {
        QSqlDatabase db;
        if (OpenEmptyServer(*config, &db) && DeskRoleUsable(db, deskRole)) {
            const std::optional<Admin> admin = AskAdmin();
            QString error;
            if (admin) {
                const QString stored = HashedPassword(*admin);
                if (CreateLedgerOnServer(db, admin->code, stored, GrantsAndConnFile(db, connFile, *config, deskRole),
                                         &error)) {
                    MakePhotoFolder(dir);
                    Say(QStringLiteral("已在服务器上的数据库（%1）中建立数据表。").arg(config->described()));
                    Say(QStringLiteral("管理员 %1 已设置，权限为 1。").arg(admin->code));
                    Say(QStringLiteral("已写入连接文件 %1。").arg(Native(connFile)));
                    if (deskRole.isEmpty())
                        Complain(kOneRoleWarning);
                    else
                        Say(QStringLiteral("前台以用户 %1 连接，它只能读写账本的数据、追加操作日志。").arg(deskRole));
                    rc = 0;
                } else {
                    QFile::remove(connFile);
                    Complain(QStringLiteral("未能建立（服务器上的数据库未改动）：%1").arg(error));
                }
            }
        }
    }
    Database::closeOwn(kServerConnection);
    return rc;
}

// A ledger file opened for the tool alone, read-write, waiting a while for
// another program's lock.
QSqlDatabase OpenFileForTool(const QString& path, const QString& name, QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Database::kBusyTimeoutMs));
    db.setDatabaseName(path);
    if (!db.open() && error)
        *error = db.lastError().text();
    return db;
}

// Brings the ledger on db to this program's schema and says what was done.
// 0: brought up to date or already so.
int UpgradeOn(QSqlDatabase& db, const QString& where)
{
    int from = 0;
    StoreError error;
    QString shape;
    switch (UpgradeSchema(db, &from, &error, &shape)) {
    case UpgradeResult::Done:
        Say(QStringLiteral("%1 的账本已从第 %2 版升级到第 %3 版。").arg(where).arg(from).arg(LatestSchemaVersion()));
        return 0;
    case UpgradeResult::AlreadyCurrent:
        Say(QStringLiteral("%1 的账本已是第 %2 版，不需要升级，未做任何改动。").arg(where).arg(from));
        return 0;
    case UpgradeResult::Newer:
        Complain(QStringLiteral("%1 的账本是第 %2 版，比本程序认识的第 %3 版新：请使用较新版本的程序。未做任何改动。")
                     .arg(where)
                     .arg(from)
                     .arg(LatestSchemaVersion()));
        return 1;
    case UpgradeResult::OtherShape:
        Complain(QStringLiteral("%1 的操作日志表 rz 与本系统的不同（它的列是：%2），不能升级。未做任何改动。").arg(where, shape));
        return 1;
    case UpgradeResult::Altered:
        // What was taken away is never made anew.
        Complain(QStringLiteral("%1 %2。操作日志或它的保护与本系统建立的不同，不能升级，也不会重新建立操作日志。未做任何改动。")
                     .arg(where, error.detail));
        return 1;
    case UpgradeResult::Failed:
        break;
    }
    Complain(QStringLiteral("%1 的账本没有升级（未做任何改动）：%2").arg(where, StoreFailureText(error, StoreAccess::Read)));
    return 1;
}

// The owner's connection for work on the server ledger that DIR/clgl.conn
// names (an upgrade, the administrator's reset): the desks' file only says
// which database and which desk user; the work itself runs as the owner.
// Refused without --owner, for another database, or for a user that does
// not own the ledger. *desks gets the desks' user.
std::optional<ServerConfig> OwnerOf(const QString& connFile, const QString& ownerConninfo, const QString& what,
                                    QString* desks)
{
    QString why;
    const auto desk = ReadConnFile(connFile, &why);
    if (!desk) {
        Complain(why);
        return std::nullopt;
    }
    if (ownerConninfo.isEmpty()) {
        Complain(QStringLiteral("这个程序目录的账本在服务器上（%1）：%2要用账本所有者的连接，"
                                "请加上 --owner '所有者的连接设置'（如 --owner 'host=服务器 dbname=%3 user=所有者'）。"
                                "前台的连接文件 clgl.conn 不用于这项工作。未做任何改动。")
                     .arg(desk->described(), what, desk->dbname));
        return std::nullopt;
    }
    const std::optional<ServerConfig> owner = ServerOf(ownerConninfo, QString());
    if (!owner)
        return std::nullopt;
    std::optional<ServerConfig> usable;
    {
        QSqlDatabase db = Database::openServer(*owner, kServerConnection, &why);
        QSqlQuery q(db);
        bool acts = false;
        QString ledgerOwner;
        if (!db.isOpen()) {
            Complain(why + QStringLiteral("\n未做任何改动。"));
        } else if (!q.exec(QStringLiteral("SELECT current_database()::text, current_user::text")) || !q.next()) {
            Complain(
                QStringLiteral("无法查看服务器上的数据库（%1）：%2").arg(owner->described(), q.lastError().text()));
        } else if (q.value(0).toString() != desk->dbname) {
            Complain(QStringLiteral("--owner 连接的数据库 %1 不是 clgl.conn 指向的数据库 %2。未做任何改动。")
                         .arg(q.value(0).toString(), desk->dbname));
        } else if (!ActsAsLedgerOwner(db, &acts, &ledgerOwner, &why)) {
            Complain(QStringLiteral("无法查看服务器上的数据库（%1）：%2").arg(owner->described(), why));
        } else if (ledgerOwner.isEmpty()) {
            Complain(
                QStringLiteral("服务器上的数据库（%1）里没有账本的数据表。未做任何改动。").arg(owner->described()));
        } else if (!acts) {
            Complain(QStringLiteral("--owner 连接的用户 %1 不是账本的所有者 %2：%3只能由所有者来做。未做任何改动。")
                         .arg(q.value(1).toString(), ledgerOwner, what));
        } else {
            *desks = desk->user;
            usable = owner;
        }
    }
    Database::closeOwn(kServerConnection);
    return usable;
}

// After an upgrade, or to mend them: the desk user's privileges given anew,
// so that what the steps added is granted too. Nothing when the desks
// connect as the owner.
int RegrantDesks(QSqlDatabase& db, const QString& desks)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT current_user::text")) || !q.next()) {
        Complain(q.lastError().text());
        return 1;
    }
    if (q.value(0).toString() == desks) {
        Complain(kOneRoleWarning);
        return 0;
    }
    q.finish();
    QString why;
    if (!q.exec(QStringLiteral("BEGIN")) || !GrantDeskRole(db, desks, &why) || !q.exec(QStringLiteral("COMMIT"))) {
        if (why.isEmpty())
            why = q.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        Complain(QStringLiteral("无法为前台用户 %1 授权：%2").arg(desks, why));
        return 1;
    }
    Say(QStringLiteral("已为前台用户 %1 重新授予前台需要的权限。").arg(desks));
    return 0;
}

// --upgrade: the ledger of DIR brought to this program's schema, on the
// server DIR/clgl.conn names (as its owner) or in DIR/clgl.mdb.
int Upgrade(const QString& dir, const QString& ownerConninfo)
{
    const QString connFile = ConnFileOf(dir);
    int rc = 1;
    if (Exists(connFile)) {
        QString why, desks;
        const auto config = OwnerOf(connFile, ownerConninfo, QStringLiteral("升级"), &desks);
        if (!config)
            return 1;
        {
            QSqlDatabase db = Database::openServer(*config, kServerConnection, &why);
            QStringList present;
            if (!db.isOpen())
                Complain(why + QStringLiteral("\n未做任何改动。"));
            else if (!LedgerTablesOnServer(db, &present, &why))
                Complain(QStringLiteral("无法查看服务器上的数据库（%1）：%2").arg(config->described(), why));
            else if (!present.contains(QStringLiteral("cyry")) || !present.contains(QStringLiteral("sf"))
                     || !present.contains(QStringLiteral("gl")))
                Complain(QStringLiteral("服务器上的数据库（%1）里没有账本的数据表。未做任何改动。").arg(config->described()));
            else
                rc = UpgradeOn(db, QStringLiteral("服务器上的数据库（%1）").arg(config->described()));
            if (rc == 0)
                rc = RegrantDesks(db, desks);
        }
        Database::closeOwn(kServerConnection);
        return rc;
    }
    const QString path = QDir(dir).filePath(QStringLiteral("clgl.mdb"));
    if (!QFileInfo(path).isFile()) {
        Complain(QStringLiteral("找不到数据库文件 %1，也没有连接文件 %2。").arg(Native(path), Native(connFile)));
        return 1;
    }
    if (!ownerConninfo.isEmpty()) {
        Complain(QStringLiteral("--owner 只用于服务器上的账本；这个程序目录的账本是数据库文件 %1。未做任何改动。")
                     .arg(Native(path)));
        return 1;
    }
    const QString name = QStringLiteral("tavrisk-setup-upgrade");
    {
        QString why;
        QSqlDatabase db = OpenFileForTool(path, name, &why);
        if (!db.isOpen())
            Complain(QStringLiteral("无法打开数据库文件 %1：%2").arg(Native(path), why));
        else
            rc = UpgradeOn(db, QStringLiteral("数据库文件 %1").arg(Native(path)));
    }
    QSqlDatabase::removeDatabase(name);
    return rc;
}

// A copy of the ledger file at the latest schema, for moving it to a server:
// the file itself stays as it is. Empty (the reason said) when the file is
// of a newer schema or cannot be copied or brought up to date.
QString UpToDateCopy(const QString& path, const QTemporaryDir& temp)
{
    const QString name = QStringLiteral("tavrisk-setup-copy");
    QString copy;
    {
        QString why;
        QSqlDatabase db = OpenFileForTool(path, name, &why);
        const SchemaVersion v = db.isOpen() ? ReadSchemaVersion(db) : SchemaVersion{};
        db.close();
        // A file that cannot be read as a ledger is refused by the copy
        // itself, with its own words.
        if (v.state == SchemaVersion::Failed || v.state == SchemaVersion::OtherShape)
            copy = path;
        else if (v.state == SchemaVersion::Newer)
            Complain(QStringLiteral("数据库文件 %1 的账本是第 %2 版，比本程序认识的第 %3 版新：请使用较新版本的程序。未做任何改动。")
                         .arg(Native(path))
                         .arg(v.found)
                         .arg(LatestSchemaVersion()));
        else if (v.state == SchemaVersion::Current)
            copy = path;
        else if (!BackupDatabase(path, temp.path(), QStringLiteral("clgl.mdb"), &why))
            Complain(QStringLiteral("无法复制数据库文件 %1 以便升级：%2").arg(Native(path), why));
        else
            copy = QDir(temp.path()).filePath(QStringLiteral("clgl.mdb"));
    }
    QSqlDatabase::removeDatabase(name);
    if (copy.isEmpty() || copy == path)
        return copy;
    int rc = 1;
    {
        QString why;
        QSqlDatabase db = OpenFileForTool(copy, name, &why);
        if (db.isOpen())
            rc = UpgradeOn(db, QStringLiteral("数据库文件 %1 的副本").arg(Native(path)));
    }
    QSqlDatabase::removeDatabase(name);
    return rc == 0 ? copy : QString();
}

// --copy-to-server: the single-desk ledger moved to an empty database.
int CopyToServer(const QString& dir, const QString& conninfo, const QString& deskRole)
{
    const QString connFile = ConnFileOf(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("clgl.mdb"));
    if (Exists(connFile)) {
        Complain(QStringLiteral("连接文件 %1 已经存在，未做任何改动。").arg(Native(connFile)));
        return 1;
    }
    if (!QFileInfo(path).isFile()) {
        Complain(QStringLiteral("找不到数据库文件 %1。").arg(Native(path)));
        return 1;
    }
    const std::optional<ServerConfig> config = ServerOf(conninfo, QString());
    if (!config)
        return 1;
    // The server's ledger is made at this program's schema: a file of an
    // older one is brought up to date first, in a copy of its own.
    const QTemporaryDir temp;
    const QString source = UpToDateCopy(path, temp);
    if (source.isEmpty())
        return 1;
    int rc = 1;
    {
        QSqlDatabase db;
        if (OpenEmptyServer(*config, &db) && DeskRoleUsable(db, deskRole)) {
            CopyReport report;
            QString error;
            qint64 shown = 0;
            auto progress = [&](qint64 done, qint64 all) {
                if (done - shown >= 200000 || done == all) {
                    Say(QStringLiteral("已复制 %1 / %2 行……").arg(done).arg(all));
                    shown = done;
                }
            };
            // The figures are shown before anything is committed.
            auto commitWhenAgreed = [&](const CopyReport& r, QString* why) {
                Q_UNUSED(r);
                return GrantsAndConnFile(db, connFile, *config, deskRole)(why);
            };
            const bool ok = CopyLedgerToServer(source, db, &report, commitWhenAgreed, &error, progress);
            if (!report.tables.isEmpty()) {
                Say(QStringLiteral("数据表  文件中的行数  服务器上的行数  合计之和（文件）  合计之和（服务器）"));
                for (const CopiedTable& t : std::as_const(report.tables))
                    Say(QStringLiteral("%1  %2  %3  %4  %5")
                            .arg(t.table, -6)
                            .arg(t.fileRows, 12)
                            .arg(t.serverRows, 14)
                            .arg(t.hasTotal ? QString::number(t.fileTotal, 'f', 2) : QStringLiteral("-"), 16)
                            .arg(t.hasTotal ? QString::number(t.serverTotal, 'f', 2) : QStringLiteral("-"), 18));
            }
            if (ok) {
                Say(QStringLiteral("两边一致：已把 %1 复制到服务器上的数据库（%2），clgl.mdb 未改动。")
                        .arg(Native(path), config->described()));
                Say(QStringLiteral("已写入连接文件 %1。").arg(Native(connFile)));
                if (deskRole.isEmpty())
                    Complain(kOneRoleWarning);
                rc = 0;
            } else {
                QFile::remove(connFile);
                Complain(QStringLiteral("未能复制（服务器上的数据库和 %1 都未改动）：%2").arg(Native(path), error));
            }
        }
    }
    Database::closeOwn(kServerConnection);
    return rc;
}

// --check-journal: walks the journal's chain of the ledger of DIR (the
// server DIR/clgl.conn names, or DIR/clgl.mdb read only). 0: every row
// follows (the count and the last hash said); 1: a row does not (named);
// 2: the journal could not be read.
int CheckJournal(const QString& dir)
{
    const QString connFile = ConnFileOf(dir);
    const QString name = QStringLiteral("tavrisk-setup-check");
    QString why;
    int rc = 2;
    {
        QSqlDatabase db;
        if (Exists(connFile)) {
            const auto config = ReadConnFile(connFile, &why);
            if (config)
                db = Database::openServer(*config, name, &why);
        } else {
            const QString path = QDir(dir).filePath(QStringLiteral("clgl.mdb"));
            if (!QFileInfo(path).isFile()) {
                why = QStringLiteral("找不到数据库文件 %1，也没有连接文件 %2。").arg(Native(path), Native(connFile));
            } else {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                db.setDatabaseName(path);
                if (!db.open())
                    why = QStringLiteral("无法打开数据库文件 %1：%2").arg(Native(path), db.lastError().text());
            }
        }
        if (!db.isOpen()) {
            Complain(why);
        } else {
            const JournalCheck check = CheckJournalChain(db);
            if (check.state == JournalCheck::Follows) {
                Say(check.text());
                rc = 0;
            } else {
                Complain(check.text());
                rc = check.state == JournalCheck::Broken ? 1 : 2;
            }
        }
    }
    Database::closeOwn(name);
    return rc;
}

struct Arguments {
    QString server;         // --server's connection string
    QString copyToServer;   // --copy-to-server's
    QString deskRole;       // --desk-role: the desks' login role
    QString owner;          // --owner: the owner's connection string
    bool upgrade = false;
    bool resetAdmin = false;
    bool demo = false;
    int practitioners = 0;
    quint64 seed = kDefaultDemoSeed;
    QDate today;
    QString dir;
};

std::optional<Arguments> Parse(const QStringList& args)
{
    Arguments a;
    bool seedGiven = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (arg == QLatin1String("--server") && hasValue) {
            a.server = args[++i];
            ok = !a.server.trimmed().isEmpty();
        } else if (arg == QLatin1String("--copy-to-server") && hasValue) {
            a.copyToServer = args[++i];
            ok = !a.copyToServer.trimmed().isEmpty();
        } else if (arg == QLatin1String("--desk-role") && hasValue) {
            a.deskRole = args[++i];
            ok = !a.deskRole.trimmed().isEmpty();
        } else if (arg == QLatin1String("--owner") && hasValue) {
            a.owner = args[++i];
            ok = !a.owner.trimmed().isEmpty();
        } else if (arg == QLatin1String("--upgrade")) {
            a.upgrade = true;
        } else if (arg == QLatin1String("--reset-admin")) {
            a.resetAdmin = true;
        } else if (arg == QLatin1String("--demo") && hasValue) {
            a.demo = true;
            a.practitioners = args[++i].toInt(&ok);
            ok = ok && a.practitioners >= 0;
        } else if (arg == QLatin1String("--seed") && hasValue) {
            a.seed = args[++i].toULongLong(&ok);
            seedGiven = true;
        } else if (arg == QLatin1String("--today") && hasValue) {
            a.today = QDate::fromString(args[++i], Qt::ISODate);
            ok = a.today.isValid();
        } else if (!arg.startsWith(QLatin1String("--")) && a.dir.isEmpty()) {
            a.dir = arg;
        } else {
            ok = false;
        }
        if (!ok)
            return std::nullopt;
    }
    const int modes = int(a.resetAdmin) + int(a.demo) + int(!a.server.isEmpty()) + int(!a.copyToServer.isEmpty())
        + int(a.upgrade);
    if (a.dir.isEmpty() || modes > 1 || ((seedGiven || a.today.isValid()) && !a.demo))
        return std::nullopt;
    if (!a.deskRole.isEmpty() && a.server.isEmpty() && a.copyToServer.isEmpty())
        return std::nullopt;
    if (!a.owner.isEmpty() && !a.upgrade && !a.resetAdmin)
        return std::nullopt;
    if (!a.today.isValid())
        a.today = Today();
    return a;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() == 3 && args.at(1) == QLatin1String("--check-journal"))
        return CheckJournal(args.at(2));
    const std::optional<Arguments> parsed = Parse(args);
    if (!parsed) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const Arguments& a = *parsed;

    if (!QFileInfo(a.dir).isDir()) {
        Complain(QStringLiteral("程序目录 %1 不存在。").arg(Native(a.dir)));
        return 1;
    }
    if (!a.server.isEmpty())
        return SetUpServer(a.dir, a.server, a.deskRole);
    if (!a.copyToServer.isEmpty())
        return CopyToServer(a.dir, a.copyToServer, a.deskRole);
    if (a.upgrade)
        return Upgrade(a.dir, a.owner);

    const QString path = QDir(a.dir).filePath(QStringLiteral("clgl.mdb"));
    const bool exists = Exists(path);
    // A program directory whose ledger is on a server: the administrator is
    // reset there; no file ledger is made beside it.
    const QString connFile = ConnFileOf(a.dir);
    const bool onServer = Exists(connFile);
    if (onServer && !a.resetAdmin) {
        Complain(QStringLiteral("这个程序目录的数据库在服务器上（连接文件 %1），不再建立 clgl.mdb。未做任何改动。")
                     .arg(Native(connFile)));
        return 1;
    }
    if (onServer) {
        QString desks;
        const std::optional<ServerConfig> config = OwnerOf(connFile, a.owner, QStringLiteral("重设管理员"), &desks);
        if (!config)
            return 1;
        const std::optional<Admin> admin = AskAdmin();
        if (!admin)
            return 1;
        bool added = false;
        QString error;
        if (!StoreAdmin(QString(), *admin, JournalAction::AdminReset, &added, &error, config)) {
            Complain(QStringLiteral("无法保存管理员：%1").arg(error));
            return 1;
        }
        Say(added ? QStringLiteral("已添加管理员 %1，权限为 1。").arg(admin->code)
                  : QStringLiteral("已重设管理员 %1 的密码，权限为 1。").arg(admin->code));
        return 0;
    }

    // A folder where the file belongs: no file is made or changed there.
    if (QFileInfo(path).isDir()) {
        Complain(QStringLiteral("数据库文件 %1 是一个文件夹，不是数据库文件。请把这个文件夹改名或移走后再运行。未做任何改动。")
                     .arg(Native(path)));
        return 1;
    }
    if (!a.owner.isEmpty()) {
        Complain(QStringLiteral("--owner 只用于服务器上的账本；这个程序目录的账本是数据库文件 %1。未做任何改动。")
                     .arg(Native(path)));
        return 1;
    }
    if (a.resetAdmin) {
        if (!exists) {
            Complain(QStringLiteral("找不到数据库文件 %1。").arg(Native(path)));
            return 1;
        }
        const std::optional<Admin> admin = AskAdmin();
        if (!admin)
            return 1;
        bool added = false;
        QString error;
        if (!StoreAdmin(path, *admin, JournalAction::AdminReset, &added, &error)) {
            Complain(QStringLiteral("无法保存管理员：%1").arg(error));
            return 1;
        }
        Say(added ? QStringLiteral("已添加管理员 %1，权限为 1。").arg(admin->code)
                  : QStringLiteral("已重设管理员 %1 的密码，权限为 1。").arg(admin->code));
        return 0;
    }

    if (exists && !a.demo) {
        Complain(QStringLiteral("数据库文件 %1 已经存在，未做任何改动。").arg(Native(path)));
        return 1;
    }
    if (exists) {
        Say(QStringLiteral("数据库文件 %1 已存在，演示数据将加入其中。").arg(Native(path)));
    } else {
        const std::optional<Admin> admin = AskAdmin();
        if (!admin || !CreateDatabase(a.dir, path, *admin))
            return 1;
    }
    if (!a.demo)
        return 0;

    DemoOptions options;
    options.practitioners = a.practitioners;
    options.seed = a.seed;
    options.today = a.today;
    ProgressLine line;
    options.progress = [&line](const QString& stage, qint64 done, qint64 total) { line.report(stage, done, total); };
    DemoResult result;
    QString error;
    const bool added = AddDemoData(path, options, &result, &error);
    line.end();
    if (!added) {
        Complain(QStringLiteral("演示数据未能加入（数据库未改动）：%1").arg(error));
        return 1;
    }
    Say(QStringLiteral("已加入 %1 名从业人员、%2 条交费记录（其中 %3 名已欠费，%4 名没有交费记录），用时 %5 秒。")
            .arg(result.practitioners)
            .arg(result.payments)
            .arg(result.overdue)
            .arg(result.withoutPayments)
            .arg(double(result.elapsedMs) / 1000.0, 0, 'f', 2));
    return 0;
}
