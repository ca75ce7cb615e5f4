#include "ServerEngine.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <libpq-fe.h>

#include "ServerConfig.h"
#include "ServerDump.h"
#include "ServerSession.h"
#include "Statement.h"
#include "StoreWait.h"

QString ServerEngine::columnDefinition(const Column& c) const
{
    const QString name = store::Quoted(c.name);
    // Byte order and exact, case-sensitive comparisons whatever the
    // database's own default: the "C" collation is deterministic. Amounts
    // are the same doubles the file holds, so both stores give the same
    // figures and the same totals.
    switch (c.type) {
    case ColumnType::Text:
        return name + QStringLiteral(" text COLLATE \"C\"");
    case ColumnType::Number:
        return name + QStringLiteral(" double precision");
    case ColumnType::Date:
        return name + QStringLiteral(" date");
    case ColumnType::Integer:
        return name + QStringLiteral(" bigint");
    }
    return {};
}

QString ServerEngine::idColumnDefinition() const
{
    return QStringLiteral("id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
}

QString ServerEngine::typeName(ColumnType type) const
{
    switch (type) {
    case ColumnType::Text: return QStringLiteral("TEXT");
    case ColumnType::Number: return QStringLiteral("DOUBLE PRECISION");
    case ColumnType::Date: return QStringLiteral("DATE");
    case ColumnType::Integer: return QStringLiteral("BIGINT");
    }
    return {};
}

QString ServerEngine::idTypeName() const
{
    return QStringLiteral("BIGINT");
}

QStringList ServerEngine::journalGuards() const
{
    return {
        QStringLiteral("CREATE OR REPLACE FUNCTION rz_append_only() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                       "IF TG_OP = 'UPDATE' THEN RAISE EXCEPTION '操作日志只能追加，不能修改'; END IF; "
                       "IF TG_OP = 'DELETE' THEN RAISE EXCEPTION '操作日志只能追加，不能删除'; END IF; "
                       "RAISE EXCEPTION '操作日志只能追加，不能清空'; END$$"),
        QStringLiteral("CREATE OR REPLACE TRIGGER rz_no_update BEFORE UPDATE ON rz "
                       "FOR EACH ROW EXECUTE FUNCTION rz_append_only()"),
        QStringLiteral("CREATE OR REPLACE TRIGGER rz_no_delete BEFORE DELETE ON rz "
                       "FOR EACH ROW EXECUTE FUNCTION rz_append_only()"),
        QStringLiteral("CREATE OR REPLACE TRIGGER rz_no_truncate BEFORE TRUNCATE ON rz "
                       "FOR EACH STATEMENT EXECUTE FUNCTION rz_append_only()"),
    };
}

QString ServerEngine::ownJournalGuard() const
{
    return QStringLiteral("rz_no_truncate");
}

QString ServerEngine::journalObjects() const
{
    return QStringLiteral("SELECT relname::text FROM pg_class WHERE relname IN ('rz', 'rz_time', 'rz_row') "
                          "AND relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) "
                          "UNION ALL SELECT tgname::text FROM pg_trigger "
                          "WHERE tgrelid = to_regclass('rz') AND NOT tgisinternal");
}

QString ServerEngine::journalShape() const
{
    return QStringLiteral("SELECT column_name::text, data_type::text FROM information_schema.columns "
                          "WHERE table_schema = current_schema() AND table_name = 'rz' ORDER BY ordinal_position");
}

QString ServerEngine::lockJournalSchema() const
{
    // A key of its own: the payments' locks use the one-number form.
    return QStringLiteral("SELECT pg_advisory_xact_lock(14, 1)");
}

QString ServerEngine::tablesPresent() const
{
    return QStringLiteral("SELECT table_name::text FROM information_schema.tables "
                          "WHERE table_schema = current_schema() AND table_name IN ('cyry', 'sf', 'gl', 'rz')");
}

QString ServerEngine::differsNullSafe(const QString& quotedColumn, const QString& literal) const
{
    return quotedColumn + QStringLiteral(" IS DISTINCT FROM ") + literal;
}

QString ServerEngine::likeNoCase(const QString& quotedColumn) const
{
    return QStringLiteral("upper(") + quotedColumn + QStringLiteral(") LIKE ? ESCAPE '!'");
}

QString ServerEngine::unindexed(const QString& column) const
{
    // The planner weighs the two ways by itself.
    return store::Quoted(column);
}

QStringList ServerEngine::createDistinctTemp(const QString& name, const QString& columns, const QString& table,
                                             const QString& where) const
{
    // Each distinct row once, keyed by its first appearance (the id of its
    // first row), as the file gives them. The server prepares no
    // CREATE ... AS with parameters: the table is made empty first.
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
    const QString rows = QStringLiteral("SELECT min(id) AS tavrisk_rowid, %1 FROM %2%3 GROUP BY %1");
    return {QStringLiteral("CREATE TEMP TABLE %1 AS %2 WITH NO DATA").arg(name, rows.arg(columns, table, QString())),
            QStringLiteral("INSERT INTO %1 %2").arg(tempTable(name), rows.arg(columns, table, filter))};
}

QString ServerEngine::keyIn(const QString& column, const QList<qint64>& keys, QVariantList* binds) const
{
    // The keys as the text of an array of bigint: the column's type tells
    // the server the placeholder's.
    QString list;
    list.reserve(keys.size() * 9 + 2);
    list += QLatin1Char('{');
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0)
            list += QLatin1Char(',');
        list += QString::number(keys.at(i));
    }
    list += QLatin1Char('}');
    *binds << list;
    return column + QStringLiteral(" = ANY(?)");
}

QString ServerEngine::tempTable(const QString& name) const
{
    return QStringLiteral("pg_temp.") + name;
}

QString ServerEngine::tempKey() const
{
    return QStringLiteral("tavrisk_rowid");
}

QString ServerEngine::beginWrite() const
{
    // A transaction whose lock comes next (lockLicence).
    return QStringLiteral("BEGIN");
}

QString ServerEngine::lockLicence() const
{
    // A lock on the licence itself, held to the end of the transaction: it
    // holds also for a licence whose practitioner row is gone.
    return QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(?, 14))");
}

QString ServerEngine::returningId() const
{
    return QStringLiteral(" RETURNING id");
}

QString ServerEngine::keepingIds() const
{
    return QStringLiteral("OVERRIDING SYSTEM VALUE ");
}

QString ServerEngine::restartIds(const QString& table) const
{
    return QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), COALESCE(max(id), 0) + 1, false) FROM %1")
        .arg(table);
}

StoreFailure ClassifySqlState(const QString& state)
{
    if (state.isEmpty())
        return StoreFailure::Disconnected;
    // The statement ran past the server's statement timeout.
    if (state == QLatin1String("57014"))
        return StoreFailure::Timeout;
    if (state.startsWith(QLatin1String("28")))
        return StoreFailure::LoginRefused;
    if (state == QLatin1String("23505"))
        return StoreFailure::Duplicate;
    const QString cls = state.left(2);
    // 23: a rule of the table; 22: a value the column's type does not take
    // (a day that does not exist).
    if (cls == QLatin1String("23") || cls == QLatin1String("22"))
        return StoreFailure::Constraint;
    // A lock held past the wait, a transaction that lost to another desk's.
    if (state == QLatin1String("55P03") || state == QLatin1String("40001")
        || state == QLatin1String("40P01"))
        return StoreFailure::InUse;
    // The connection, the server shutting down or ending our session.
    if (cls == QLatin1String("08") || state == QLatin1String("57P01") || state == QLatin1String("57P02"))
        return StoreFailure::Disconnected;
    // The server cannot take us now: starting up, or the database is gone.
    if (state == QLatin1String("57P03") || state == QLatin1String("3D000"))
        return StoreFailure::Unreachable;
    if (state == QLatin1String("53100"))
        return StoreFailure::DiskFull;
    if (state == QLatin1String("25006") || state == QLatin1String("42501"))
        return StoreFailure::ReadOnly;
    if (state == QLatin1String("58030") || state == QLatin1String("XX001") || state == QLatin1String("XX002"))
        return StoreFailure::IoError;
    return StoreFailure::Other;
}

StoreError ServerEngine::errorOf(const QSqlError& error, const QSqlDriver* driver) const
{
    StoreError e;
    e.detail = (error.databaseText().isEmpty() ? error.text() : error.databaseText()).trimmed();
    e.onServer = true;
    // A statement on a connection that is gone fails without a state, or
    // with whatever the server said as it went; the driver closes itself
    // when it sees the session lost. One that could not be opened again
    // says why.
    PGconn* conn = ServerSession::ConnOf(driver);
    if (!driver || !driver->isOpen() || !conn || PQstatus(conn) == CONNECTION_BAD) {
        const StoreError why = ServerSession::lastOpenFailure(driver);
        if (why.failed())
            return why;
        ServerSession::lost(driver);
        e.failure = ServerSession::cutForNoAnswer(driver) ? StoreFailure::Timeout : StoreFailure::Disconnected;
        return e;
    }
    e.failure = ClassifySqlState(error.nativeErrorCode());
    if (error.nativeErrorCode() == QLatin1String("55P03"))
        StoreWait::serverWaitRanOut();
    return e;
}

StoreError ServerEngine::failureOf(StoreFailure failure, const QString& detail) const
{
    return StoreError{failure, detail, true};
}

QString ServerEngine::refusesWrites() const
{
    return QStringLiteral("SELECT current_setting('transaction_read_only') = 'on' "
                          "OR NOT has_table_privilege('sf', 'INSERT') "
                          "OR NOT has_table_privilege('cyry', 'INSERT, UPDATE, DELETE') "
                          "OR NOT has_table_privilege('gl', 'INSERT, UPDATE, DELETE')");
}

void ServerEngine::sessionOpened(const QSqlDatabase& db, bool longWork) const
{
    ServerSession::opened(db, longWork ? ServerSession::longTimeoutMs() : ServerSession::timeoutMs());
}

void ServerEngine::sessionClosing(const QSqlDatabase& db) const
{
    ServerSession::closing(db);
}

QString ServerEngine::setLockWait(int ms) const
{
    return QStringLiteral("SET lock_timeout = %1").arg(ms);
}

void ServerEngine::waitOnLocks(QSqlDatabase& db) const
{
    StoreWait::installForServer();
    // One wait per action on the file is a busy handler; on the server a
    // statement waits for another desk's lock this long at most.
    QSqlQuery q(db);
    q.exec(setLockWait(StoreWait::timeoutMs()));
}

QString ServerEngine::backupExtension() const
{
    return QStringLiteral(".dump");
}

bool ServerEngine::backupInto(const QString&, const QString& target, const ProgressFn& progress, bool* cancelled,
                              QString* why) const
{
    // The program's server ledger, as clgl.conn names it, by the server's own tool.
    QString reason;
    const auto config = ReadConnFile(ConnFilePath(), &reason);
    const bool ok = config && DumpServerLedger(*config, target, progress, cancelled, &reason);
    if (!ok && why)
        *why = reason;
    return ok;
}

QString ServerEngine::backupFailed() const
{
    return QStringLiteral("无法备份服务器上的数据库");
}

namespace {

const QString kVersionTable = QStringLiteral("tavrisk_schema");

} // namespace

bool ServerEngine::recordedVersion(QSqlDatabase& db, int* version, StoreError* error) const
{
    QSqlQuery q(db);
    *version = -1;
    if (!q.exec(QStringLiteral("SELECT to_regclass('%1') IS NOT NULL").arg(kVersionTable)) || !q.next()) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    if (!q.value(0).toBool())
        return true;
    q.finish();
    if (!q.exec(QStringLiteral("SELECT max(version) FROM %1").arg(kVersionTable)) || !q.next()) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    *version = q.value(0).isNull() ? -1 : q.value(0).toInt();
    return true;
}

bool ServerEngine::recordVersion(QSqlDatabase& db, int version, StoreError* error) const
{
    const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (one boolean PRIMARY KEY DEFAULT true CHECK (one), "
                       "version integer NOT NULL)")
            .arg(kVersionTable),
        QStringLiteral("DELETE FROM %1").arg(kVersionTable),
        QStringLiteral("INSERT INTO %1 (version) VALUES (%2)").arg(kVersionTable).arg(version),
        // Every login that may use the ledger reads which version it is.
        QStringLiteral("GRANT SELECT ON %1 TO PUBLIC").arg(kVersionTable),
    };
    for (const QString& sql : statements) {
        QSqlQuery q(db);
        if (!store::Run(q, sql, {}, error))
            return false;
    }
    return true;
}
