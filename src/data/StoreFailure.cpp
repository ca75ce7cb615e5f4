#include "StoreFailure.h"

#include <QSqlError>
#include <cerrno>

#include "SqliteHandle.h"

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
    case SQLITE_MISMATCH:
        return StoreFailure::Constraint;
    default:
        return StoreFailure::Other;
    }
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
        || error.failure == StoreFailure::Other;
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
