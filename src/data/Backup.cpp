#include "Backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "Database.h"
#include "ConnString.h"
#include "DateText.h"
#include "StoreEngine.h"
#include "StoreFailure.h"

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A failed system call in the operator's words, then the system's own.
QString systemReason(int code)
{
    const StoreFailure failure = ClassifySystemError(code);
    if (failure == StoreFailure::Other || failure == StoreFailure::None)
        return systemError(code);
    return StoreFailureReason(failure) + QStringLiteral("（") + systemError(code) + QStringLiteral("）");
}

// Flushes a written file to the disk.
bool syncFile(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *why = file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    const bool ok = ::_commit(file.handle()) == 0;
#else
    const bool ok = ::fsync(file.handle()) == 0;
#endif
    if (!ok)
        *why = systemReason(errno);
    file.close();
    return ok;
}

// Puts the written copy in place of the target in one step, replacing a file
// of that name (never remove-then-rename: an earlier backup survives a failure).
bool replaceFile(const QString& from, const QString& to, QString* why)
{
#ifdef Q_OS_WIN
    const std::wstring f = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring t = QDir::toNativeSeparators(to).toStdWString();
    if (!::MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *why = QStringLiteral("系统错误 %1").arg(::GetLastError());
        return false;
    }
    return true;
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *why = systemReason(errno);
        return false;
    }
    return true;
#endif
}

// Makes the rename itself lasting (POSIX); a folder that cannot be synced is
// no reason to fail a backup that is already in place.
void syncFolder(const QString& folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

} // namespace

QString SystemFailureReason(int code)
{
    return systemReason(code);
}

QString BackupFileName(const QDate& day)
{
    return QStringLiteral("clgl") + DateDisplayText(day) + StoreEngine::ofLedger().backupExtension();
}

bool BackupDatabase(const QString& sourcePath, const QString& folder, const QString& fileName, QString* reason,
                    const ProgressFn& progress, bool* cancelled)
{
    bool stopped = false;
    if (cancelled)
        *cancelled = false;
    QString why;
    auto fail = [&](const QString& what) {
        if (reason)
            *reason = why.isEmpty() ? what : what + QStringLiteral("：") + why;
        return false;
    };

    const QFileInfo dir(folder);
    if (!dir.exists())
        return fail(QStringLiteral("文件夹不存在"));
    if (!dir.isDir())
        return fail(QStringLiteral("这不是一个文件夹"));
    const QString target = QDir(dir.absoluteFilePath()).filePath(fileName);
    if (QFileInfo(target).isDir())
        return fail(QStringLiteral("已有同名的文件夹 %1").arg(fileName));

    // An empty file of our own under a name no one else uses; QTemporaryFile
    // creates it readable and writable by its owner only and removes it again
    // unless the copy has been put in place.
    QTemporaryFile temp(QDir(dir.absoluteFilePath()).filePath(fileName + QStringLiteral(".XXXXXX.tmp")));
    if (!temp.open()) {
        why = temp.errorString();
        return fail(QStringLiteral("无法在此文件夹中建立文件"));
    }
    const QString tempPath = temp.fileName();
    temp.close();

    // The program's ledger is backed up by its engine (the server's ledger
    // dumped by the server's own tool); any other file is copied.
    const bool ledger = QFileInfo(sourcePath).absoluteFilePath() == QFileInfo(DatabasePath()).absoluteFilePath();
    const StoreEngine& engine = ledger ? StoreEngine::ofLedger() : StoreEngine::file();
    if (!engine.backupInto(sourcePath, tempPath, progress, &stopped, &why)) {
        if (stopped) {
            if (cancelled)
                *cancelled = true;
            return fail(QStringLiteral("备份已取消"));
        }
        return fail(engine.backupFailed());
    }
    // Owner only where the file system keeps such rights (not on a FAT stick).
    QFile::setPermissions(tempPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!syncFile(tempPath, &why))
        return fail(QStringLiteral("无法把备份写入磁盘"));
    if (!replaceFile(tempPath, target, &why))
        return fail(QStringLiteral("无法建立备份文件 %1").arg(fileName));
    temp.setAutoRemove(false);
    syncFolder(dir.absoluteFilePath());
    return true;
}
