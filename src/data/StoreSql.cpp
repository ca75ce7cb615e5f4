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
    return &engine == &StoreEngine::server() ? Engine::Server : Engine::File;
}

QString tableSql(const QString& table, const StoreEngine& engine,
                 const QString& create = QStringLiteral("CREATE TABLE"), int columns = -1)
{
    QStringList cols{engine.idColumnDefinition()};
    for (const Column& c : TableColumns(table).mid(0, columns))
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
    return tablesSchema(engine) + journalTriggers(engine);
}

QStringList journalTriggers(Engine engine)
{
    return engineFor(engine).journalTriggers();
}

QStringList tablesSchema(Engine engine)
{
    const StoreEngine& e = engineFor(engine);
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
    };
}

QString latestValidIndex()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS sf_licence_valid ON sf(\"牌证号\", \"有效日期\")");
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

QString paymentNotDeleted(Engine engine)
{
    // "<>" would leave out a row without a licence too (NULL <> '0' is not
    // true); the engines' null-safe comparison keeps it.
    return engineFor(engine).differsNullSafe(store::Quoted(QStringLiteral("牌证号")),
                                             u'\'' + kDeletedLicence + u'\'');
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
    QStringList names{QStringLiteral("id")}, marks{QStringLiteral("?")};
    for (const QString& c : columns) {
        names << store::Quoted(c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) %3VALUES (%4)")
        .arg(table, names.join(QStringLiteral(", ")), engineFor(engine).keepingIds(), marks.join(QStringLiteral(", ")));
}

QString restartIds(const QString& table, Engine engine)
{
    return engineFor(engine).restartIds(table);
}

QString tablesPresent(Engine engine)
{
    return engineFor(engine).tablesPresent();
}

QString refusesWrites(Engine engine)
{
    return engineFor(engine).refusesWrites();
}

} // namespace StoreSql
