#include "Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <sqlite3.h>

#include "ConnString.h"
#include "Schema.h"
#include "SqliteHandle.h"
#include "StoreFailure.h"
#include "StoreWait.h"

namespace {

const QString kShared = QStringLiteral("tavrisk-shared");

QString uriFor(const QString& path, const char* mode)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("?mode=") + QLatin1String(mode);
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
    if (!QFileInfo(path).isFile())
        return fail(OpenFailure::Missing, QStringLiteral("不存在。"));
    StoreAction action;
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    db.setDatabaseName(uriFor(path, "rw"));
    if (!db.open())
        return fail(OpenFailure::Store, QStringLiteral("无法打开：") + db.lastError().text());
    sqlite3* handle = SqliteHandleOf(db);
    if (handle) {
        // Extended codes tell a full disk or a journal that cannot be made
        // from other I/O errors.
        sqlite3_extended_result_codes(handle, 1);
        StoreWait::install(handle);
    }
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
        QString shape;
        StoreError e;
        switch (EnsureJournal(db, &shape, &e)) {
        case JournalState::Ready:
            break;
        case JournalState::OtherShape:
            return fail(OpenFailure::Journal,
                        QStringLiteral("中的操作日志表 rz 与本系统的不同（它的列是：%1），程序不能使用这个文件。"
                                       "请与系统管理员联系。")
                            .arg(shape));
        case JournalState::Failed:
            return storeFail(e);
        }
    }
    return true;
}

} // namespace

bool Database::openShared(QString* error, OpenFailure* why)
{
    if (isSharedOpen())
        return true;
    QSqlDatabase db = QSqlDatabase::contains(kShared) ? QSqlDatabase::database(kShared, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kShared);
    return openExisting(db, DatabasePath(), error, why);
}

bool Database::isSharedOpen()
{
    return QSqlDatabase::contains(kShared) && QSqlDatabase::database(kShared, false).isOpen();
}

QSqlDatabase Database::shared()
{
    if (!isSharedOpen())
        openShared(nullptr);
    return QSqlDatabase::database(kShared, false);
}

void Database::closeShared()
{
    if (!QSqlDatabase::contains(kShared))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(kShared, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(kShared);
}

QSqlDatabase Database::forPath(const QString& path, QString* error)
{
    if (path.isEmpty() || QFileInfo(path).absoluteFilePath() == QFileInfo(DatabasePath()).absoluteFilePath()) {
        if (!isSharedOpen())
            openShared(error);
        return QSqlDatabase::database(kShared, false);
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
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
        ? QSqlDatabase::database(connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (db.isOpen())
        db.close();
    openExisting(db, path, error);
    return db;
}

void Database::closeOwn(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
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
