/*
 * Builds the SQL text for the two engines, the file and the server. An Engine value is resolved by
 * engineFor to its StoreEngine object, which supplies the pieces that differ; table, index,
 * receipt and insert statements are put together here around those pieces. Functions that return a
 * list expect it to be run in order, since later statements use tables and rows that earlier ones
 * made.
 */
#include "StoreSql.h"

#include "StoreEngine.h"
#include "Statement.h"

namespace {

// The engine object for the name the free functions take.
const StoreEngine& engineFor(Engine engine)
{
    return engine == Engine::Server ? StoreEngine::server() : StoreEngine::file();
}

Engine nameOf(const StoreEngine& engine)
{
    // Compares addresses, so it relies on StoreEngine::server() returning the same object at each
    // call; an engine that is not that object is named File.
    return &engine == &StoreEngine::server() ? Engine::Server : Engine::File;
}

QString tableSql(const QString& table, const StoreEngine& engine,
                 const QString& create = QStringLiteral("CREATE TABLE"), int columns = -1)
{
    // The id comes first and is not counted in columns: 8 gives the id and the first eight others,
    // while -1 makes mid() take the whole list. Because the cut is made by position, a new column
    // has to go after those that an older table form counts on.
    QStringList cols{engine.idColumnDefinition()};
    for (const Column& c : (TableColumns(table) + DeskColumns(table)).mid(0, columns))
        cols << engine.columnDefinition(c);
    return QStringLiteral("%1 %2 (%3)").arg(create, table, cols.join(QStringLiteral(", ")));
}

} // namespace

namespace StoreSql {

Engine engineOf(const QSqlDatabase& db)
{
    return nameOf(StoreEngine::of(db));
}

Engine current()
{
    return nameOf(StoreEngine::ofLedger());
}

QStringList schema(Engine engine)
{
    // A trigger can only be made on a table that exists, so the tables come first.
    return tablesSchema(engine) + journalTriggers(engine);
}

QStringList journalTriggers(Engine engine)
{
    return engineFor(engine).journalTriggers();
}

QStringList tablesSchema(Engine engine)
{
    const StoreEngine& e = engineFor(engine);
    // Meant for a database without these tables: the plain CREATE statements fail where the name
    // is already taken. cashDeskSchema comes last because its statements read and update sf and
    // rz; on new tables its fills find no rows.
    return QStringList{
        tableSql(QStringLiteral("cyry"), e),
        tableSql(QStringLiteral("sf"), e),
        tableSql(QStringLiteral("gl"), e),
        QStringLiteral("CREATE UNIQUE INDEX cyry_licence ON cyry(\"牌证号\")"),
        QStringLiteral("CREATE INDEX cyry_name ON cyry(\"姓名\")"),
        QStringLiteral("CREATE UNIQUE INDEX gl_code ON gl(\"管理代码\")"),
        QStringLiteral("CREATE INDEX sf_licence ON sf(\"牌证号\", id)"),
        QStringLiteral("CREATE INDEX sf_paid ON sf(\"交纳日期\")"),
        QStringLiteral("CREATE INDEX sf_valid ON sf(\"有效日期\")"),
        latestValidIndex(),
        tableSql(QStringLiteral("rz"), e),
        QStringLiteral("CREATE INDEX rz_time ON rz(\"时间\")"),
        QStringLiteral("CREATE INDEX rz_row ON rz(\"数据表\", \"记录号\")"),
    } + cashDeskSchema(engine);
}

QString latestValidIndex()
{
    // With the licence first and the date second, the latest date of one licence can be found
    // within the index, without visiting its rows.
    return QStringLiteral("CREATE INDEX IF NOT EXISTS sf_licence_valid ON sf(\"牌证号\", \"有效日期\")");
}

QString columnDefinition(const Column& column, Engine engine)
{
    return engineFor(engine).columnDefinition(column);
}

QString columnsOfTable(const QString& table, Engine engine)
{
    // A fixed table name of ours, never a typed value.
    return engine == Engine::Server
        ? QStringLiteral("SELECT column_name::text FROM information_schema.columns "
                         "WHERE table_schema = current_schema() AND table_name = '%1'").arg(table)
        : QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table);
}

// Takes the largest of three values, so the counter never goes down and a second run changes
// nothing: with the counter at 5, the highest receipt 12 and the last row key 20, it becomes 21.
// COALESCE covers an empty sf or an unused key sequence; without it SQLite's max() would return
// NULL as soon as one argument is NULL. It is an UPDATE, so the row of sjh must already be there.
QString raiseReceiptCounter(Engine engine)
{
    // Above every number in use and every row key ever given (a deleted
    // payment's number stays used).
    return engine == Engine::Server
        ? QStringLiteral("UPDATE sjh SET \"下一号\" = GREATEST(\"下一号\", "
                         "COALESCE((SELECT max(\"收据号\") FROM sf), 0) + 1, "
                         "COALESCE(pg_sequence_last_value(pg_get_serial_sequence('sf', 'id')::regclass), 0) + 1)")
        : QStringLiteral("UPDATE sjh SET \"下一号\" = max(\"下一号\", "
                         "COALESCE((SELECT max(\"收据号\") FROM sf), 0) + 1, "
                         "COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'sf'), 0) + 1)");
}

QStringList cashDeskSchema(Engine engine)
{
    const StoreEngine& e = engineFor(engine);
    const bool server = engine == Engine::Server;
    // The order matters: the tables come before their indexes, and the old payments' numbers are
    // filled in before the counter is raised over them. An old payment with id 7 and no number
    // gets number 7. Its time and operator come from its earliest 交费 entry in rz; the closing IN
    // leaves payments without such an entry untouched. The last statement gives sjh its row,
    // starting at 1, only if it has none.
    QStringList sql{
        tableSql(QStringLiteral("sjh"), e, QStringLiteral("CREATE TABLE IF NOT EXISTS")),
        tableSql(QStringLiteral("jz"), e, QStringLiteral("CREATE TABLE IF NOT EXISTS")),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS jz_day ON jz(\"操作员\", \"日期\")"),
        // Two payments never share a number, whoever wrote them.
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS sf_receipt ON sf(\"收据号\")"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS sf_taken ON sf(\"收款时间\")"),
        // Payments stored before the counter: their row key was their number.
        QStringLiteral("UPDATE sf SET \"收据号\" = id WHERE \"收据号\" IS NULL"),
        QStringLiteral("UPDATE sf SET "
                       "\"收款时间\" = (SELECT r.\"时间\" FROM rz r WHERE r.\"数据表\" = 'sf' AND r.\"记录号\" = sf.id "
                       "AND r.\"操作\" = '交费' ORDER BY r.id LIMIT 1), "
                       "\"收款员\" = (SELECT r.\"操作员\" FROM rz r WHERE r.\"数据表\" = 'sf' AND r.\"记录号\" = sf.id "
                       "AND r.\"操作\" = '交费' ORDER BY r.id LIMIT 1) "
                       "WHERE \"收款时间\" IS NULL AND id IN (SELECT r.\"记录号\" FROM rz r "
                       "WHERE r.\"数据表\" = 'sf' AND r.\"操作\" = '交费')"),
        QStringLiteral("INSERT INTO sjh (\"下一号\") SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM sjh)"),
    };
    // Has to follow both the numbering of old payments and the insert of the counter's row. On an
    // empty ledger the counter stays at 1.
    sql << raiseReceiptCounter(engine);
    // A PostgreSQL BEFORE trigger can set the number in NEW itself. A SQLite trigger cannot change
    // NEW, so there the row is stored first and then updated by its id. In both, a payment that
    // brings its own number leaves the counter alone, which is why raiseReceiptCounter is needed
    // after rows are moved in.
    if (server) {
        // RETURNING sees the counter after the increment, so 1 is taken off: a counter at 41
        // becomes 42 and the payment gets 41. The updated row of sjh stays locked until the
        // transaction ends, so a second desk's payment waits for its number.
        sql << QStringLiteral("CREATE OR REPLACE FUNCTION sf_receipt_no() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                              "IF NEW.\"收据号\" IS NULL THEN "
                              "UPDATE sjh SET \"下一号\" = \"下一号\" + 1 RETURNING \"下一号\" - 1 INTO NEW.\"收据号\"; "
                              "END IF; RETURN NEW; END$$")
            << QStringLiteral("CREATE OR REPLACE TRIGGER sf_receipt_no BEFORE INSERT ON sf "
                              "FOR EACH ROW EXECUTE FUNCTION sf_receipt_no()");
    } else {
        // The number is taken in the payment's own statement: a payment
        // rolled back gives it back, and the write lock keeps two desks apart.
        sql << QStringLiteral("CREATE TRIGGER IF NOT EXISTS sf_receipt_no AFTER INSERT ON sf "
                              "WHEN NEW.\"收据号\" IS NULL BEGIN "
                              "UPDATE sjh SET \"下一号\" = \"下一号\" + 1; "
                              "UPDATE sf SET \"收据号\" = (SELECT \"下一号\" - 1 FROM sjh) WHERE id = NEW.id; END");
    }
    return sql;
}

QString typeName(ColumnType type, Engine engine)
{
    return engineFor(engine).typeName(type);
}

QString idTypeName(Engine engine)
{
    return engineFor(engine).idTypeName();
}

QStringList journalSchema(Engine engine)
{
    return QStringList{
        // The eight columns of version 1; step 2 adds the rest.
        tableSql(QStringLiteral("rz"), engineFor(engine), QStringLiteral("CREATE TABLE IF NOT EXISTS"), 8),
        QStringLiteral("CREATE INDEX IF NOT EXISTS rz_time ON rz(\"时间\")"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS rz_row ON rz(\"数据表\", \"记录号\")"),
    } + journalGuards(engine);
}

QStringList dropJournalGuards(Engine engine)
{
    QStringList out;
    // PostgreSQL trigger names belong to their table, so the DROP must name rz; in SQLite the
    // trigger's name is enough. IF EXISTS lets the list run where some guards are missing.
    for (const QString& name : {QStringLiteral("rz_no_update"), QStringLiteral("rz_no_delete"),
                                engineFor(engine).ownJournalGuard()})
        out << (engine == Engine::Server ? QStringLiteral("DROP TRIGGER IF EXISTS %1 ON rz").arg(name)
                                         : QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    return out;
}

QStringList journalGuards(Engine engine)
{
    return engineFor(engine).journalGuards();
}

QStringList journalObjectNames(Engine engine)
{
    // The three guard names are also listed in dropJournalGuards; a guard added or renamed must be
    // changed in both places.
    return {QStringLiteral("rz"), QStringLiteral("rz_time"), QStringLiteral("rz_row"),
            QStringLiteral("rz_no_update"), QStringLiteral("rz_no_delete"), engineFor(engine).ownJournalGuard()};
}

QString journalObjects(Engine engine)
{
    return engineFor(engine).journalObjects();
}

QString journalShape(Engine engine)
{
    return engineFor(engine).journalShape();
}

QString lockJournalSchema(Engine engine)
{
    return engineFor(engine).lockJournalSchema();
}

// Both tests must hold: a payment with no licence and no void time passes, and the same payment
// with a void time does not. The deletion mark is written into the text as a literal, so adding
// the condition to a query does not shift its bound values.
QString paymentNotDeleted(Engine engine)
{
    // "<>" would leave out a row without a licence too (NULL <> '0' is not
    // true); the engines' null-safe comparison keeps it. A void payment
    // (one with a void time) counts nowhere either.
    return QLatin1Char('(')
        + engineFor(engine).differsNullSafe(store::Quoted(QStringLiteral("牌证号")), u'\'' + kDeletedLicence + u'\'')
        + QStringLiteral(" AND ") + store::Quoted(Columns::kVoidAt) + QStringLiteral(" IS NULL)");
}

QString unindexed(const QString& column, Engine engine)
{
    return engineFor(engine).unindexed(column);
}

QStringList createDistinctTemp(const QString& name, const QString& columns, const QString& table,
                               const QString& where, Engine engine)
{
    return engineFor(engine).createDistinctTemp(name, columns, table, where);
}

QString tempTable(const QString& name, Engine engine)
{
    return engineFor(engine).tempTable(name);
}

QString tempKey(Engine engine)
{
    return engineFor(engine).tempKey();
}

QString dropTemp(const QString& name, Engine engine)
{
    // Asks tempTable for the name so that it matches the engine's own form of it; IF EXISTS makes
    // the drop harmless when the table was never made.
    return QStringLiteral("DROP TABLE IF EXISTS ") + tempTable(name, engine);
}

QString beginWrite(Engine engine)
{
    return engineFor(engine).beginWrite();
}

QString lockLicence(Engine engine)
{
    return engineFor(engine).lockLicence();
}

QString returningId(Engine engine)
{
    return engineFor(engine).returningId();
}

QString insertKeepingIds(const QString& table, const QStringList& columns, Engine engine)
{
    // The id is always the first placeholder, so the caller binds it first and then the values in
    // the order of columns, which must not contain id itself. Two columns give three marks.
    QStringList names{QStringLiteral("id")}, marks{QStringLiteral("?")};
    for (const QString& c : columns) {
        names << store::Quoted(c);
        marks << QStringLiteral("?");
    }
    // The engine's piece stands directly before VALUES, so it must be empty or end in a space of
    // its own.
    return QStringLiteral("INSERT INTO %1 (%2) %3VALUES (%4)")
        .arg(table, names.join(QStringLiteral(", ")), engineFor(engine).keepingIds(), marks.join(QStringLiteral(", ")));
}

// Belongs after insertKeepingIds: ids given explicitly do not advance a PostgreSQL sequence, so
// the next generated id could collide with a moved row.
QString restartIds(const QString& table, Engine engine)
{
    return engineFor(engine).restartIds(table);
}

QString tablesPresent(Engine engine)
{
    return engineFor(engine).tablesPresent();
}

// True means refusal, the reverse of a "can write" test, and an empty text must be recognised
// before it is run as a query.
QString refusesWrites(Engine engine)
{
    return engineFor(engine).refusesWrites();
}

} // namespace StoreSql
