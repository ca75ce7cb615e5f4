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

namespace {

const QString kShared = QStringLiteral("tavrisk-shared");

QString uriFor(const QString& path, const char* mode)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("?mode=") + QLatin1String(mode);
}

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

// Opens an existing file read-write without create and checks that it is a
// database of this program that can be written.
bool openExisting(QSqlDatabase& db, const QString& path, QString* error)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("数据库文件 %1 %2").arg(shown, why);
        db.close();
        return false;
    };
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("不存在。"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(Database::kBusyTimeoutMs));
    db.setDatabaseName(uriFor(path, "rw"));
    if (!db.open())
        return fail(QStringLiteral("无法打开：") + db.lastError().text());
    QStringList tables;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            return fail(QStringLiteral("不是本系统的数据库：") + q.lastError().text());
        while (q.next())
            tables << q.value(0).toString();
    }
    for (const char* t : {"cyry", "sf", "gl"})
        if (!tables.contains(QLatin1String(t)))
            return fail(QStringLiteral("缺少数据表 %1。").arg(QLatin1String(t)));
    if (sqlite3* h = handleOf(db); h && sqlite3_db_readonly(h, "main") == 1)
        return fail(QStringLiteral("不能写入（只读）。"));
    return true;
}

} // namespace

bool Database::openShared(QString* error)
{
    if (isSharedOpen())
        return true;
    QSqlDatabase db = QSqlDatabase::contains(kShared) ? QSqlDatabase::database(kShared, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kShared);
    return openExisting(db, DatabasePath(), error);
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
