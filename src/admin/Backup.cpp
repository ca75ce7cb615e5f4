#include "Backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "Database.h"
#include "DateText.h"

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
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
        *why = systemError(errno);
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
        *why = systemError(errno);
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

// The snapshot of the source into the (empty) file at target, taken with
// SQLite's online backup on connections of its own: the shared connection may
// have statements in progress, and the copy is of pages, not a rebuild of the
// file, so it costs little more than copying the bytes. The source is read
// under one read lock, so the copy is consistent whatever the program's other
// windows hold open.
bool snapshotInto(const QString& sourcePath, const QString& target, QString* why)
{
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    auto message = [](sqlite3* db, int rc) {
        return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    };
    auto done = [&](bool ok) {
        sqlite3_close_v2(src);
        sqlite3_close_v2(dst);
        return ok;
    };
    int rc = sqlite3_open_v2(QFile::encodeName(sourcePath).constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        *why = message(src, rc);
        return done(false);
    }
    sqlite3_busy_timeout(src, Database::kBusyTimeoutMs);
    rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &dst, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        *why = message(dst, rc);
        return done(false);
    }
    // The copy is flushed and renamed into place by the caller: no journal
    // of its own is needed while it is written under its temporary name.
    sqlite3_exec(dst, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
    if (!backup) {
        *why = message(dst, SQLITE_ERROR);
        return done(false);
    }
    QElapsedTimer waited;
    waited.start();
    do {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited.elapsed() < Database::kBusyTimeoutMs)
            sqlite3_sleep(20);
        else
            break;
    } while (true);
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
        *why = rc != SQLITE_DONE ? QString::fromUtf8(sqlite3_errstr(rc)) : message(dst, finish);
        return done(false);
    }
    return done(true);
}

} // namespace

QString BackupFileName(const QDate& day)
{
    return QStringLiteral("clgl") + DateDisplayText(day) + QStringLiteral(".mdb");
}

bool BackupDatabase(const QString& sourcePath, const QString& folder, const QString& fileName, QString* reason)
{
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

    if (!snapshotInto(sourcePath, tempPath, &why))
        return fail(QStringLiteral("无法复制数据库"));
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
