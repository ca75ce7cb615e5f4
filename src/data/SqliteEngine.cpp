#include "SqliteEngine.h"

#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <iterator>

#include "Backup.h"
#include "SqliteHandle.h"
#include "Statement.h"
#include "StoreWait.h"

QString SqliteEngine::columnDefinition(const Column& c) const
{
    const QString name = store::Quoted(c.name);
    switch (c.type) {
    case ColumnType::Text:
        return name + QStringLiteral(" TEXT");
    case ColumnType::Number:
        return name + QStringLiteral(" REAL");
    case ColumnType::Integer:
        return name + QStringLiteral(" INTEGER");
    case ColumnType::Date:
        // Only ISO days: date(x, '+0 days') gives back exactly x for a real
        // yyyy-MM-dd day (the modifier makes SQLite normalise 2007-02-31).
        return QStringLiteral("%1 TEXT CHECK (%1 IS NULL OR date(%1, '+0 days') IS %1)").arg(name);
    }
    return {};
}

QString SqliteEngine::idColumnDefinition() const
{
    return QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT");
}

QString SqliteEngine::typeName(ColumnType type) const
{
    switch (type) {
    case ColumnType::Text: return QStringLiteral("TEXT");
    case ColumnType::Number: return QStringLiteral("REAL");
    case ColumnType::Date: return QStringLiteral("TEXT");
    case ColumnType::Integer: return QStringLiteral("INTEGER");
    }
    return {};
}

QString SqliteEngine::idTypeName() const
{
    return QStringLiteral("INTEGER");
}

QStringList SqliteEngine::journalGuards() const
{
    return {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS rz_no_update BEFORE UPDATE ON rz "
                       "BEGIN SELECT RAISE(ABORT, '操作日志只能追加，不能修改'); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS rz_no_delete BEFORE DELETE ON rz "
                       "BEGIN SELECT RAISE(ABORT, '操作日志只能追加，不能删除'); END"),
        // INSERT OR REPLACE would remove the row of that id without a DELETE
        // trigger firing.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS rz_no_replace BEFORE INSERT ON rz "
                       "WHEN EXISTS (SELECT 1 FROM rz WHERE id = NEW.id) "
                       "BEGIN SELECT RAISE(ABORT, '操作日志只能追加，不能修改'); END"),
    };
}

QString SqliteEngine::ownJournalGuard() const
{
    return QStringLiteral("rz_no_replace");
}

QString SqliteEngine::journalObjects() const
{
    return QStringLiteral("SELECT name FROM sqlite_master WHERE tbl_name = 'rz'");
}

QString SqliteEngine::journalShape() const
{
    return QStringLiteral("SELECT name, type FROM pragma_table_info('rz')");
}

QString SqliteEngine::lockJournalSchema() const
{
    return {};   // the write transaction's begin takes the file's lock
}

QString SqliteEngine::tablesPresent() const
{
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('cyry', 'sf', 'gl', 'rz')");
}

QString SqliteEngine::differsNullSafe(const QString& quotedColumn, const QString& literal) const
{
    return quotedColumn + QStringLiteral(" IS NOT ") + literal;
}

QString SqliteEngine::likeNoCase(const QString& quotedColumn) const
{
    // LIKE leaves the case of ASCII letters aside by itself.
    return quotedColumn + QStringLiteral(" LIKE ? ESCAPE '!'");
}

QString SqliteEngine::unindexed(const QString& column) const
{
    // SQLite leaves an index alone for "+column".
    return QStringLiteral("+") + store::Quoted(column);
}

QStringList SqliteEngine::createDistinctTemp(const QString& name, const QString& columns, const QString& table,
                                             const QString& where) const
{
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
    return {QStringLiteral("CREATE TEMP TABLE %1 AS SELECT DISTINCT %2 FROM %3%4").arg(name, columns, table, filter)};
}

QString SqliteEngine::tempTable(const QString& name) const
{
    return QStringLiteral("temp.") + name;
}

QString SqliteEngine::tempKey() const
{
    return QStringLiteral("rowid");
}

QString SqliteEngine::beginWrite() const
{
    // The write lock at once, so the check before an append and the append
    // see the same ledger.
    return QStringLiteral("BEGIN IMMEDIATE");
}

QString SqliteEngine::lockLicence() const
{
    return {};   // the file's write transaction is the lock
}

QString SqliteEngine::returningId() const
{
    return {};   // the driver gives the row id of the insert
}

QString SqliteEngine::keepingIds() const
{
    return {};
}

QString SqliteEngine::restartIds(const QString&) const
{
    return {};
}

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

StoreError SqliteEngine::errorOf(const QSqlError& error, const QSqlDriver* driver) const
{
    StoreError e;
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

StoreError SqliteEngine::failureOf(StoreFailure failure, const QString& detail) const
{
    return StoreError{failure, detail, false};
}

QString SqliteEngine::refusesWrites() const
{
    return {};   // the open path writes PRAGMA user_version back to prove it
}

namespace {

// SQLite calls this while the file is locked: 1 = try again, 0 = give up.
int onBusy(void*, int count)
{
    const qint64 now = StoreWait::clockMs();
    const qint64 deadline = StoreWait::lockDeadline(count == 0, now);
    if (now >= deadline)
        return 0;
    // Short naps first: most locks are a writer's few milliseconds.
    static const int naps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int nap = naps[std::min<int>(count, int(std::size(naps)) - 1)];
    sqlite3_sleep(int(std::min<qint64>(nap, deadline - now)));
    return 1;
}

} // namespace

void InstallSqliteBusyHandler(sqlite3* handle)
{
    if (handle)
        sqlite3_busy_handler(handle, &onBusy, nullptr);
}

QString SqliteEngine::setLockWait(int) const
{
    return {};   // the busy handler asks StoreWait each time
}

void SqliteEngine::waitOnLocks(QSqlDatabase& db) const
{
    if (sqlite3* handle = SqliteHandleOf(db)) {
        // Extended codes tell a full disk or a journal that cannot be made
        // from other I/O errors.
        sqlite3_extended_result_codes(handle, 1);
        StoreWait::install(handle);
    }
}

QString SqliteEngine::backupExtension() const
{
    return QStringLiteral(".mdb");
}

bool SqliteEngine::backupInto(const QString& sourcePath, const QString& target, const ProgressFn& progress,
                              bool* cancelled, QString* why) const
{
    return SnapshotLedgerFile(sourcePath, target, progress, cancelled, why);
}

QString SqliteEngine::backupFailed() const
{
    return QStringLiteral("无法复制数据库");
}

bool SqliteEngine::recordedVersion(QSqlDatabase& db, int* version, StoreError* error) const
{
    QSqlQuery q(db);
    *version = -1;
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    // 0 is SQLite's own default: no version was recorded.
    const int found = q.value(0).toInt();
    *version = found == 0 ? -1 : found;
    return true;
}

bool SqliteEngine::recordVersion(QSqlDatabase& db, int version, StoreError* error) const
{
    QSqlQuery q(db);
    return store::Run(q, QStringLiteral("PRAGMA user_version = %1").arg(version), {}, error);
}
