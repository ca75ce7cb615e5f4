#include "StoreFailure.h"

#include <QSqlError>
#include <QSqlDriver>
#include <cerrno>
#include <libpq-fe.h>

#include "SqliteHandle.h"
#include "StoreWait.h"

StoreFailure ClassifySqliteResult(int code, int systemErrno)
{
    switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return StoreFailure::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreFailure::InUse;
    case SQLITE_FULL:
        return StoreFailure::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    // A file that cannot be opened while writing is the journal beside the
    // database: its folder takes no new files.
    case SQLITE_CANTOPEN:
        return StoreFailure::ReadOnly;
    case SQLITE_IOERR:
        // SQLite names only ENOSPC "full"; a quota or the file size limit is
        // the same to the operator.
        if (ClassifySystemError(systemErrno) == StoreFailure::DiskFull)
            return StoreFailure::DiskFull;
        return StoreFailure::IoError;
    case SQLITE_CONSTRAINT:
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
            return StoreFailure::Duplicate;
        return StoreFailure::Constraint;
    case SQLITE_MISMATCH:
        return StoreFailure::Constraint;
    default:
        return StoreFailure::Other;
    }
}

StoreFailure ClassifySqlState(const QString& state)
{
    if (state.isEmpty())
        return StoreFailure::Disconnected;
    if (state == QLatin1String("23505"))
        return StoreFailure::Duplicate;
    const QString cls = state.left(2);
    // 23: a rule of the table; 22: a value the column's type does not take
    // (a day that does not exist).
    if (cls == QLatin1String("23") || cls == QLatin1String("22"))
        return StoreFailure::Constraint;
    // A lock held past the wait, a transaction that lost to another desk's.
    if (state == QLatin1String("55P03") || state == QLatin1String("57014") || state == QLatin1String("40001")
        || state == QLatin1String("40P01"))
        return StoreFailure::InUse;
    // The connection, the server shutting down or ending our session, and
    // wrong credentials: the server cannot be used from here now.
    if (cls == QLatin1String("08") || cls == QLatin1String("28") || state == QLatin1String("57P01")
        || state == QLatin1String("57P02") || state == QLatin1String("57P03") || state == QLatin1String("3D000"))
        return StoreFailure::Disconnected;
    if (state == QLatin1String("53100"))
        return StoreFailure::DiskFull;
    if (state == QLatin1String("25006") || state == QLatin1String("42501"))
        return StoreFailure::ReadOnly;
    if (state == QLatin1String("58030") || state == QLatin1String("XX001") || state == QLatin1String("XX002"))
        return StoreFailure::IoError;
    return StoreFailure::Other;
}

StoreFailure ClassifySystemError(int systemErrno)
{
    switch (systemErrno) {
    case 0:
        return StoreFailure::None;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return StoreFailure::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return StoreFailure::ReadOnly;
    case EIO:
        return StoreFailure::IoError;
    default:
        return StoreFailure::Other;
    }
}

StoreError StoreErrorOf(const QSqlError& error, const QSqlDatabase& db)
{
    return StoreErrorOf(error, db.isValid() ? db.driver() : nullptr);
}

StoreError StoreErrorOf(const QSqlError& error, const QSqlDriver* driver)
{
    StoreError e;
    if (!error.isValid())
        return e;
    e.detail = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (driver && driver->dbmsType() == QSqlDriver::PostgreSQL) {
        e.detail = e.detail.trimmed();
        // A statement on a connection that is gone fails without a state, or
        // with whatever the server said as it went.
        bool broken = !driver->isOpen();
        const QVariant h = driver->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "PGconn*") == 0)
            if (PGconn* conn = *static_cast<PGconn* const*>(h.constData()))
                broken = broken || PQstatus(conn) == CONNECTION_BAD;
        e.failure = broken ? StoreFailure::Disconnected : ClassifySqlState(error.nativeErrorCode());
        if (error.nativeErrorCode() == QLatin1String("55P03"))
            StoreWait::serverWaitRanOut();
        return e;
    }
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    if (!numeric) {
        // Not the engine's own failure (a connection that is not open, a
        // driver that is missing).
        e.failure = StoreFailure::Other;
        return e;
    }
    int systemErrno = 0;
    if ((code & 0xff) == SQLITE_IOERR)
        if (sqlite3* h = SqliteHandleOf(driver))
            systemErrno = sqlite3_system_errno(h);
    e.failure = ClassifySqliteResult(code, systemErrno);
    if (e.failure == StoreFailure::None)
        e.failure = StoreFailure::Other;   // an error all the same
    return e;
}

QString StoreFailureReason(StoreFailure failure)
{
    switch (failure) {
    case StoreFailure::None:
        return QString();
    case StoreFailure::InUse:
        return QStringLiteral("数据库正被其他程序使用，请稍后再试。");
    case StoreFailure::DiskFull:
        return QStringLiteral("磁盘已满，没有空间写入。");
    case StoreFailure::ReadOnly:
        return QStringLiteral("数据库文件或它所在的文件夹不能写入。");
    case StoreFailure::IoError:
        return QStringLiteral("读写数据库文件时磁盘出错。");
    case StoreFailure::Constraint:
        return QStringLiteral("这些数据不符合数据库的规定。");
    case StoreFailure::Duplicate:
        return QStringLiteral("数据库里已经有这个编号的记录。");
    case StoreFailure::Disconnected:
        return QStringLiteral("与数据库服务器的连接断开了，请检查网络后再试。");
    case StoreFailure::Stale:
        return QStringLiteral("这条记录刚刚在另一台电脑上改过，请重新查询后再做。");
    case StoreFailure::Other:
        return QStringLiteral("数据库出错。");
    }
    return QString();
}

QString StoreFailureText(const StoreError& error, StoreAccess access)
{
    if (!error.failed())
        return QString();
    QString text = StoreFailureReason(error.failure);
    // The engine's words say more than the reason where the reason is vague.
    const bool detailHelps = error.failure == StoreFailure::IoError || error.failure == StoreFailure::Constraint
        || error.failure == StoreFailure::Other || error.failure == StoreFailure::Disconnected;
    if (detailHelps && !error.detail.isEmpty())
        text += QStringLiteral("（%1）").arg(error.detail);
    switch (access) {
    case StoreAccess::Read:
        break;
    case StoreAccess::Write:
        text += QStringLiteral("\n本次没有保存任何内容。");
        break;
    case StoreAccess::Delete:
        text += QStringLiteral("\n没有删除任何记录。");
        break;
    }
    return text;
}
