// The ledger file's backup: a consistent copy of SQLite's file, made while a
// connection of the backup's own holds the read lock (Backup.h).
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

#include "Backup.h"
#include "StoreFailure.h"
#include "StoreWait.h"

namespace {

QString systemReason(int code)
{
    return SystemFailureReason(code);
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
