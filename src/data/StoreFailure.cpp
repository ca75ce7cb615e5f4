/*
 * Turns system errno values and Qt SQL errors into StoreFailure reasons, and those reasons into
 * the Chinese text shown to the operator. A Qt error goes through StoreErrorOf to the engine
 * object chosen for its driver, which does the classifying; an errno is mapped here directly.
 * StoreFailureText builds the full message on top of StoreFailureReason. No state is kept between
 * calls.
 */
#include "StoreFailure.h"

#include <QSqlError>
#include <QSqlDriver>
#include <cerrno>

#include "ServerSession.h"
#include "StoreEngine.h"

StoreFailure ClassifySystemError(int systemErrno)
{
    // An errno not listed becomes Other rather than None, so an unfamiliar error still counts as
    // failed.
    switch (systemErrno) {
    case 0:
        return StoreFailure::None;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    // Not every platform defines EDQUOT, hence the guard; a used-up quota is reported like a full
    // disk.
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
    // The error made up below has the type ConnectionError, so isValid() is true on the second
    // call and the recursion ends after one step, in the engine's errorOf.
    if (!error.isValid()) {
        // Qt runs nothing on a connection that is not open and leaves no
        // error behind: that is a failure all the same.
        if (driver && !driver->isOpen())
            return StoreErrorOf(QSqlError(QString(), QStringLiteral("数据库没有打开"),
                                          QSqlError::ConnectionError),
                                driver);
        return e;
    }
    return StoreEngine::of(driver).errorOf(error, driver);
}

bool IsConnectionFailure(StoreFailure failure)
{
    // Uncertain counts as a line failure too, but there the commit may have been stored: code that
    // repeats a write on a true answer must test for Uncertain first.
    return failure == StoreFailure::Disconnected || failure == StoreFailure::Unreachable
        || failure == StoreFailure::LoginRefused || failure == StoreFailure::Timeout
        || failure == StoreFailure::Uncertain;
}

QString StoreFailureReason(StoreFailure failure, bool onServer)
{
    switch (failure) {
    case StoreFailure::None:
        return QString();
    case StoreFailure::InUse:
        return onServer ? QStringLiteral("另一台电脑正在使用这些记录，等了一会儿还没有用完，请稍后再试。")
                        : QStringLiteral("数据库正被其他程序使用，请稍后再试。");
    case StoreFailure::DiskFull:
        return onServer ? QStringLiteral("数据库服务器的磁盘已满，没有空间写入。")
                        : QStringLiteral("磁盘已满，没有空间写入。");
    case StoreFailure::ReadOnly:
        return onServer ? QStringLiteral("数据库服务器不允许本机写入。")
                        : QStringLiteral("数据库文件或它所在的文件夹不能写入。");
    case StoreFailure::IoError:
        return onServer ? QStringLiteral("数据库服务器读写磁盘时出错。")
                        : QStringLiteral("读写数据库文件时磁盘出错。");
    case StoreFailure::Constraint:
        return QStringLiteral("这些数据不符合数据库的规定。");
    case StoreFailure::Duplicate:
        return QStringLiteral("数据库里已经有这个编号的记录。");
    case StoreFailure::Disconnected:
        return QStringLiteral("与数据库服务器的连接断开了。请检查网络，然后再做一次。");
    case StoreFailure::Unreachable:
        return QStringLiteral("连接不上数据库服务器。请检查网络和服务器，然后再做一次。");
    case StoreFailure::LoginRefused:
        return QStringLiteral("数据库服务器不接受本机的登录（用户名或密码不对）。请与系统管理员联系。");
    case StoreFailure::Timeout:
        // Rounds up to whole seconds: 4500 ms gives (4500 + 999) / 1000 = 5, 5000 ms also gives 5,
        // and a wait under a second never shows as 0.
        return QStringLiteral("数据库服务器没有响应（等了 %1 秒）。请检查网络和服务器，然后再做一次。")
            .arg((ServerSession::timeoutMs() + 999) / 1000);
    case StoreFailure::Uncertain:
        return QStringLiteral("保存时与数据库服务器的连接断开了，无法确定服务器是否已经保存。");
    case StoreFailure::Stale:
        return QStringLiteral("这条记录刚刚在另一台电脑上改过，请重新查询后再做。");
    case StoreFailure::Other:
        return QStringLiteral("数据库出错。");
    }
    // Reached only by a value outside the enumerators; leaving out a default lets compilers warn
    // when a new reason has no case.
    return QString();
}

QString StoreFailureText(const StoreError& error, StoreAccess access, const QString& what)
{
    // A failure that names no reason still says that something failed.
    const StoreFailure failure = error.failed() ? error.failure : StoreFailure::Other;
    QString text = StoreFailureReason(failure, error.onServer);
    // The engine's words say more than the reason where the reason is vague;
    // a line that broke says all there is in the reason.
    const bool detailHelps = failure == StoreFailure::IoError || failure == StoreFailure::Constraint
        || failure == StoreFailure::Other;
    // The detail fills its own small literal, so a "%1" within the engine's words is not taken for
    // a placeholder.
    if (detailHelps && !error.detail.isEmpty())
        text += QStringLiteral("（%1）").arg(error.detail);
    // Returns before the access switch, because its sentences claim that nothing was saved or
    // deleted, which is not known here.
    if (failure == StoreFailure::Uncertain) {
        text += what.isEmpty() ? QStringLiteral("\n请重新查询，核对后再决定是否重做。")
                               : QStringLiteral("\n请重新查询，核对本次%1是否已经保存，再决定是否重做。").arg(what);
        return text;
    }
    switch (access) {
    case StoreAccess::Read:
        break;
    case StoreAccess::Write:
        text += what.isEmpty() ? QStringLiteral("\n本次没有保存任何内容。")
                               : QStringLiteral("\n本次%1没有保存。").arg(what);
        break;
    case StoreAccess::Delete:
        text += QStringLiteral("\n没有删除任何记录。");
        break;
    }
    return text;
}
