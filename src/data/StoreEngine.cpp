/*
 * Picks the engine object for a connection by its driver and holds the behaviour an engine
 * inherits where it overrides nothing. PostgreSQL drivers get the server engine and everything
 * else, a null driver included, the file engine. A write starts in openWrite(), which runs the
 * engine's own begin statement and hands back a transaction that the caller must end with commit()
 * or rollback().
 */
#include "StoreEngine.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "Clock.h"
#include "Database.h"
#include "ServerEngine.h"
#include "SqliteEngine.h"
#include "Statement.h"

namespace {

// The name Database gives the program's shared connection.
const QString kShared = QStringLiteral("tavrisk-shared");

bool run(QSqlDatabase& db, const QString& sql, StoreError* error)
{
    QSqlQuery q(db);
    return store::Run(q, sql, {}, error);
}

class PlainTransaction final : public WriteTransaction {
public:
    explicit PlainTransaction(QSqlDatabase db) : m_db(std::move(db)) {}

    bool commit(StoreError* error) override
    {
        // A COMMIT that fails can leave the transaction open, which would make the next begin
        // fail, so it is rolled back. The rollback gets no error pointer, and the caller keeps the
        // COMMIT's reason.
        if (run(m_db, QStringLiteral("COMMIT"), error))
            return true;
        rollback();
        return false;
    }
    void rollback() override { run(m_db, QStringLiteral("ROLLBACK"), nullptr); }

private:
    // A QSqlDatabase is a handle: this copy speaks to the same connection the transaction was
    // begun on.
    QSqlDatabase m_db;
};

} // namespace

std::unique_ptr<WriteTransaction> StoreEngine::plainTransaction(QSqlDatabase db)
{
    return std::make_unique<PlainTransaction>(std::move(db));
}

std::unique_ptr<WriteTransaction> StoreEngine::openWrite(QSqlDatabase& db, StoreError* error) const
{
    // When the begin fails there is nothing to roll back, so null is enough.
    if (!run(db, beginWrite(), error))
        return nullptr;
    return plainTransaction(db);
}

const StoreEngine& StoreEngine::file()
{
    // Built at the first call and kept until the program ends, so the references handed out stay
    // valid.
    static const SqliteEngine engine;
    return engine;
}

const StoreEngine& StoreEngine::server()
{
    static const ServerEngine engine;
    return engine;
}

const StoreEngine& StoreEngine::of(const QSqlDriver* driver)
{
    // The driver knows its engine from the start, before it is opened.
    if (driver && driver->dbmsType() == QSqlDriver::PostgreSQL)
        return server();
    return file();
}

const StoreEngine& StoreEngine::of(const QSqlDatabase& db)
{
    return of(db.isValid() ? db.driver() : nullptr);
}

const StoreEngine& StoreEngine::ofLedger()
{
    // The outcome of opening is not checked, since the driver alone names the engine. The false
    // below keeps database() from trying to open the connection again.
    if (!QSqlDatabase::contains(kShared))
        Database::openShared(nullptr);
    return of(QSqlDatabase::database(kShared, false));
}

bool StoreEngine::journalWriteFailed(QSqlDatabase&) const
{
    return false;
}

void StoreEngine::prepareConnection(QSqlDatabase&) const
{
}

QDate StoreEngine::journalToday(QSqlDatabase&) const
{
    return Today();
}

void StoreEngine::sessionOpened(const QSqlDatabase&, bool) const
{
}

void StoreEngine::sessionClosing(const QSqlDatabase&) const
{
}

std::optional<bool> StoreEngine::keyedPass(QueryResult&, const QStringList&,
                                           const std::function<void(const QSqlRecord&)>&, StoreError*) const
{
    // An empty optional is not a false: it tells the caller that no pass was run and the generic
    // one is to be used.
    return std::nullopt;
}

std::optional<bool> StoreEngine::keyedValuePass(QueryResult&, const QString&,
                                                const std::function<void(const QVariant&)>&, StoreError*) const
{
    return std::nullopt;
}

std::optional<bool> StoreEngine::distinctPass(QueryResult&, StoreError*) const
{
    return std::nullopt;
}

std::unique_ptr<HeldResult> StoreEngine::heldResult(const QSqlQuery&) const
{
    return nullptr;
}

LedgerSetup ProgramLedgerSetup()
{
    // Asks Database rather than the shared connection, which could not be opened when this
    // matters.
    return Database::isServer() ? LedgerSetup::ServerTables : LedgerSetup::File;
}

// Column id with keys 7, 8 and 9 gives "id IN (?,?,?)" and appends 7, 8, 9 to binds. The
// placeholders are positional, so binds must already hold the values of those earlier in the
// statement. No keys gives "IN ()", which SQLite accepts and which matches no row.
QString StoreEngine::keyIn(const QString& column, const QList<qint64>& keys, QVariantList* binds) const
{
    QString marks;
    marks.reserve(keys.size() * 2);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0)
            marks += QLatin1Char(',');
        marks += QLatin1Char('?');
        *binds << keys.at(i);
    }
    return column + QStringLiteral(" IN (") + marks + QLatin1Char(')');
}
