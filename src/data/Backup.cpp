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
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "ConnString.h"
#include "Database.h"
#include "DateText.h"
#include "StoreEngine.h"
#include "StoreFailure.h"
#include "StoreWait.h"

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

// A failed SQLite call on a connection of the backup's own.
QString sqliteReason(sqlite3* db, int rc)
{
    const QString words = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const StoreFailure failure = ClassifySqliteResult(code, db ? sqlite3_system_errno(db) : 0);
    if (failure == StoreFailure::Other || failure == StoreFailure::None)
        return words;
    return StoreFailureReason(failure) + QStringLiteral("（") + words + QStringLiteral("）");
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

#ifndef Q_OS_WIN
// The end of the copying child: its exit status is the errno (0: copied).
[[noreturn]] void leaveChild(int err)
{
    ::_exit(err >= 0 && err < 256 ? err : EIO);
}

// Copies the file at from into the file at to in a child process and returns
// 0, or the errno that stopped the copy (ECANCELED when progress asked to
// stop: the child is ended and the copy is left unfinished for the caller to
// remove). progress gets the bytes written so far against the source's size.
//
// The live database is never opened in this process except by SQLite: on
// POSIX systems closing any handle on a file drops every lock that the whole
// process holds on it, those of the program's own connections included, and
// another program could then write while a view of ours reads. A child's
// handles are its own, so its copy leaves our locks as they are.
int copyInChild(const QString& from, const QString& to, const ProgressFn& progress)
{
    const QByteArray source = QFile::encodeName(from);
    // The size from the folder entry: no handle on the live file.
    const qint64 total = QFileInfo(from).size();
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0)
        return errno;
    // Everything the child needs is made before it exists: after fork() a
    // child of a threaded program may only make system calls.
    QByteArray block(4 << 20, Qt::Uninitialized);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(out);
        return err;
    }
    if (pid == 0) {
        const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            leaveChild(errno);
#ifdef Q_OS_LINUX
        // Let the kernel move the bytes (no copy through user space); a file
        // system without the call moves nothing and falls back to blocks.
        bool moved = false;
        for (;;) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n > 0) {
                moved = true;
                continue;
            }
            if (n == 0)
                leaveChild(0);
            if (errno == EINTR)
                continue;
            if (moved || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP))
                leaveChild(errno);
            break;
        }
#endif
        for (;;) {
            const ssize_t n = ::read(in, block.data(), size_t(block.size()));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                leaveChild(errno);
            }
            if (n == 0)
                leaveChild(0);
            // A short write is followed by the write that says why.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out, block.constData() + done, size_t(n - done));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    leaveChild(errno);
                }
                done += w;
            }
        }
    }
    int status = 0;
    // While the child copies, the window shows how far it has got; the copy
    // can be stopped before it is put in place.
    for (bool first = true;; first = false) {
        const pid_t r = first && progress ? 0 : ::waitpid(pid, &status, progress ? WNOHANG : 0);
        if (r == pid)
            break;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(out);
            return err;
        }
        struct stat written {};
        const qint64 done = ::fstat(out, &written) == 0 ? qint64(written.st_size) : 0;
        if (!ReportProgress(progress, qMin(done, total), total)) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            ::close(out);
            return ECANCELED;
        }
        if (!first)
            ::usleep(20 * 1000);
    }
    ::close(out);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        ReportProgress(progress, total, total);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Killed for writing past the file size limit, or otherwise.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ ? EFBIG : EIO;
}
#else
// Windows locks belong to the handle that took them, so a handle of this
// process on the live file takes nothing from SQLite's connections.
int copyInChild(const QString& from, const QString& to, const ProgressFn& progress)
{
    Q_UNUSED(progress);
    return QFile::copy(from, to) || (QFile::remove(to) && QFile::copy(from, to)) ? 0 : EIO;
}
#endif

// The snapshot of the source into the (empty) file at target, on a connection
// of its own (the shared connection may have statements in progress).
//
// The database keeps a rollback journal, so while a connection holds a read
// transaction no other connection can change the file: a writer must get the
// exclusive lock before it touches the file, and a hot journal is rolled back
// before the read lock is granted. The bytes copied under that lock are
// therefore the last committed state, as consistent as SQLite's own online
// backup but at the cost of a plain copy. A database in WAL mode (not one
// this program makes) is copied page by page with the online backup instead.
bool snapshotInto(const QString& sourcePath, const QString& target, const ProgressFn& progress, bool* cancelled,
                  QString* why)
{
    sqlite3* src = nullptr;
    auto done = [&](bool ok) {
        sqlite3_exec(src, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(src);
        return ok;
    };
    int rc = sqlite3_open_v2(QFile::encodeName(sourcePath).constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        *why = sqliteReason(src, rc);
        return done(false);
    }
    sqlite3_extended_result_codes(src, 1);
    StoreWait::install(src);
    bool wal = false;
    sqlite3_stmt* mode = nullptr;
    if (sqlite3_prepare_v2(src, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK
        && sqlite3_step(mode) == SQLITE_ROW)
        wal = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") == 0;
    sqlite3_finalize(mode);

    if (!wal) {
        // Take the read lock and keep it until the copy is made.
        rc = sqlite3_exec(src, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
            *why = QStringLiteral("数据库正在被写入，请稍后再试");
            return done(false);
        }
        if (rc != SQLITE_OK) {
            *why = sqliteReason(src, rc);
            return done(false);
        }
        const int err = copyInChild(sourcePath, target, progress);
        if (err == ECANCELED)
            *cancelled = true;
        else if (err != 0)
            *why = systemReason(err);
        return done(err == 0);
    }

    sqlite3* dst = nullptr;
    rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &dst, SQLITE_OPEN_READWRITE, nullptr);
    bool ok = rc == SQLITE_OK;
    if (ok) {
        sqlite3_extended_result_codes(dst, 1);
        sqlite3_exec(dst, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
        ok = backup != nullptr;
        if (ok) {
            QElapsedTimer waited;
            waited.start();
            do {
                rc = sqlite3_backup_step(backup, 256);
                const int pages = sqlite3_backup_pagecount(backup);
                if (rc == SQLITE_OK
                    && !ReportProgress(progress, pages - sqlite3_backup_remaining(backup), pages)) {
                    *cancelled = true;
                    break;
                }
                if (rc == SQLITE_OK)
                    continue;
                if (((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
                    && waited.elapsed() < StoreWait::timeoutMs())
                    sqlite3_sleep(20);
                else
                    break;
            } while (true);
            ok = sqlite3_backup_finish(backup) == SQLITE_OK && rc == SQLITE_DONE && !*cancelled;
        }
    }
    if (!ok && !*cancelled)
        *why = sqliteReason(dst, rc);
    sqlite3_close_v2(dst);
    return done(ok);
}

} // namespace

bool SnapshotLedgerFile(const QString& sourcePath, const QString& target, const ProgressFn& progress,
                        bool* cancelled, QString* why)
{
    bool stopped = false;
    QString reason;
    const bool ok = snapshotInto(sourcePath, target, progress, &stopped, &reason);
    if (cancelled)
        *cancelled = stopped;
    if (why)
        *why = reason;
    return ok;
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
