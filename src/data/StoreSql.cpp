#include "StoreSql.h"

#include <QSqlDriver>

#include "Database.h"
#include "Statement.h"

namespace {

QString columnSql(const Column& c, Engine engine)
{
    const QString name = store::Quoted(c.name);
    if (engine == Engine::Server) {
        // Byte order and exact, case-sensitive comparisons whatever the
        // database's own default: the "C" collation is deterministic.
        // Amounts are the same doubles the file holds, so both stores give
        // the same figures and the same totals.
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

QString tableSql(const QString& table, Engine engine, const QString& create = QStringLiteral("CREATE TABLE"))
{
    QStringList cols{engine == Engine::Server ? QStringLiteral("id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY")
                                              : QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const Column& c : TableColumns(table))
        cols << columnSql(c, engine);
    return QStringLiteral("%1 %2 (%3)").arg(create, table, cols.join(QStringLiteral(", ")));
}

} // namespace

namespace StoreSql {

Engine engineOf(const QSqlDatabase& db)
{
    return db.isValid() && db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL ? Engine::Server
                                                                                             : Engine::File;
}

Engine current()
{
    return Database::isServer() ? Engine::Server : Engine::File;
}

QStringList schema(Engine engine)
{
    return QStringList{
        tableSql(QStringLiteral("cyry"), engine),
        tableSql(QStringLiteral("sf"), engine),
        tableSql(QStringLiteral("gl"), engine),
        QStringLiteral("CREATE UNIQUE INDEX cyry_licence ON cyry(\"牌证号\")"),
        QStringLiteral("CREATE INDEX cyry_name ON cyry(\"姓名\")"),
        QStringLiteral("CREATE UNIQUE INDEX gl_code ON gl(\"管理代码\")"),
        QStringLiteral("CREATE INDEX sf_licence ON sf(\"牌证号\", id)"),
        QStringLiteral("CREATE INDEX sf_paid ON sf(\"交纳日期\")"),
        QStringLiteral("CREATE INDEX sf_valid ON sf(\"有效日期\")"),
    } + journalSchema(engine);
}

QString typeName(ColumnType type, Engine engine)
{
    if (engine == Engine::Server) {
        switch (type) {
        case ColumnType::Text: return QStringLiteral("TEXT");
        case ColumnType::Number: return QStringLiteral("DOUBLE PRECISION");
        case ColumnType::Date: return QStringLiteral("DATE");
        case ColumnType::Integer: return QStringLiteral("BIGINT");
        }
        return {};
    }
    switch (type) {
    case ColumnType::Text: return QStringLiteral("TEXT");
    case ColumnType::Number: return QStringLiteral("REAL");
    case ColumnType::Date: return QStringLiteral("TEXT");
    case ColumnType::Integer: return QStringLiteral("INTEGER");
    }
    return {};
}

QString idTypeName(Engine engine)
{
    return engine == Engine::Server ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
}

QStringList journalSchema(Engine engine)
{
    return QStringList{
        tableSql(QStringLiteral("rz"), engine, QStringLiteral("CREATE TABLE IF NOT EXISTS")),
        QStringLiteral("CREATE INDEX IF NOT EXISTS rz_time ON rz(\"时间\")"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS rz_row ON rz(\"数据表\", \"记录号\")"),
    } + journalGuards(engine);
}

QStringList journalGuards(Engine engine)
{
    if (engine == Engine::Server)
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

QStringList journalObjectNames(Engine engine)
{
    QStringList names{QStringLiteral("rz"), QStringLiteral("rz_time"), QStringLiteral("rz_row"),
                      QStringLiteral("rz_no_update"), QStringLiteral("rz_no_delete")};
    names << (engine == Engine::Server ? QStringLiteral("rz_no_truncate") : QStringLiteral("rz_no_replace"));
    return names;
}

QString journalObjects(Engine engine)
{
    if (engine == Engine::Server)
        return QStringLiteral("SELECT relname::text FROM pg_class WHERE relname IN ('rz', 'rz_time', 'rz_row') "
                              "AND relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) "
                              "UNION ALL SELECT tgname::text FROM pg_trigger "
                              "WHERE tgrelid = to_regclass('rz') AND NOT tgisinternal");
    return QStringLiteral("SELECT name FROM sqlite_master WHERE tbl_name = 'rz'");
}

QString journalShape(Engine engine)
{
    if (engine == Engine::Server)
        return QStringLiteral("SELECT column_name::text, data_type::text FROM information_schema.columns "
                              "WHERE table_schema = current_schema() AND table_name = 'rz' ORDER BY ordinal_position");
    return QStringLiteral("SELECT name, type FROM pragma_table_info('rz')");
}

QString lockJournalSchema(Engine engine)
{
    // A key of its own: the payments' locks use the one-number form.
    return engine == Engine::Server ? QStringLiteral("SELECT pg_advisory_xact_lock(14, 1)") : QString();
}

QString paymentNotDeleted(Engine engine)
{
    // "<>" would leave out a row without a licence too (NULL <> '0' is not
    // true); the engines' null-safe comparison keeps it.
    return store::Quoted(QStringLiteral("牌证号"))
        + (engine == Engine::Server ? QStringLiteral(" IS DISTINCT FROM '") : QStringLiteral(" IS NOT '"))
        + kDeletedLicence + u'\'';
}

QString unindexed(const QString& column, Engine engine)
{
    // SQLite leaves an index alone for "+column"; PostgreSQL's planner weighs
    // the two ways by itself.
    return engine == Engine::Server ? store::Quoted(column) : QStringLiteral("+") + store::Quoted(column);
}

QStringList createDistinctTemp(const QString& name, const QString& columns, const QString& table,
                               const QString& where, Engine engine)
{
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
    if (engine == Engine::Server) {
        // Each distinct row once, keyed by its first appearance (the id of
        // its first row), as the file gives them.
        const QString rows = QStringLiteral("SELECT min(id) AS tavrisk_rowid, %1 FROM %2%3 GROUP BY %1");
        return {QStringLiteral("CREATE TEMP TABLE %1 AS %2 WITH NO DATA").arg(name, rows.arg(columns, table, QString())),
                QStringLiteral("INSERT INTO %1 %2").arg(tempTable(name, engine), rows.arg(columns, table, filter))};
    }
    return {QStringLiteral("CREATE TEMP TABLE %1 AS SELECT DISTINCT %2 FROM %3%4").arg(name, columns, table, filter)};
}

QString tempTable(const QString& name, Engine engine)
{
    return (engine == Engine::Server ? QStringLiteral("pg_temp.") : QStringLiteral("temp.")) + name;
}

QString tempKey(Engine engine)
{
    return engine == Engine::Server ? QStringLiteral("tavrisk_rowid") : QStringLiteral("rowid");
}

QString dropTemp(const QString& name, Engine engine)
{
    return QStringLiteral("DROP TABLE IF EXISTS ") + tempTable(name, engine);
}

QString beginWrite(Engine engine)
{
    // The file: the write lock at once, so the check below and the append
    // see the same ledger. The server: a transaction whose lock comes next.
    return engine == Engine::Server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
}

QString lockLicence(Engine engine)
{
    // A lock on the licence itself, held to the end of the transaction: it
    // holds also for a licence whose practitioner row is gone.
    return engine == Engine::Server ? QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(?, 14))")
                                    : QString();
}

QString returningId(Engine engine)
{
    return engine == Engine::Server ? QStringLiteral(" RETURNING id") : QString();
}

QString insertKeepingIds(const QString& table, const QStringList& columns, Engine engine)
{
    QStringList names{QStringLiteral("id")}, marks{QStringLiteral("?")};
    for (const QString& c : columns) {
        names << store::Quoted(c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) %3VALUES (%4)")
        .arg(table, names.join(QStringLiteral(", ")),
             engine == Engine::Server ? QStringLiteral("OVERRIDING SYSTEM VALUE ") : QString(),
             marks.join(QStringLiteral(", ")));
}

QString restartIds(const QString& table, Engine engine)
{
    if (engine != Engine::Server)
        return {};
    return QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), COALESCE(max(id), 0) + 1, false) FROM %1")
        .arg(table);
}

QString tablesPresent(Engine engine)
{
    if (engine == Engine::Server)
        return QStringLiteral("SELECT table_name::text FROM information_schema.tables "
                              "WHERE table_schema = current_schema() AND table_name IN ('cyry', 'sf', 'gl', 'rz')");
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('cyry', 'sf', 'gl', 'rz')");
}

} // namespace StoreSql
