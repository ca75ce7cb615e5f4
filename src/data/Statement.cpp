/*
 * Runs SQL through QSqlQuery with failures classified, and keeps prepared server statements for
 * reuse. A Prepared takes an idle statement of the same text out of a table keyed by driver, or
 * prepares a new one, and its destructor puts it back at the end of the list. DropPrepared()
 * empties a connection's list and raises its session number, which keeps statements still lent out
 * from returning.
 */
#include "Statement.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <libpq-fe.h>
#include <list>

#include "ServerSession.h"

namespace store {

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QVariant TextBind(const QVariant& value)
{
    // Qt binds a null QString as NULL; the replacement is empty but not null. Nulls of other types
    // pass unchanged.
    if (value.metaType().id() == QMetaType::QString && value.toString().isNull())
        return QVariant(QString(QLatin1String("")));
    return value;
}

void BindAll(QSqlQuery& q, const QVariantList& binds)
{
    for (const QVariant& b : binds)
        q.addBindValue(TextBind(b));
}

bool Run(QSqlQuery& q, const QString& sql, const QVariantList& binds, StoreError* error)
{
    // The && stops at a failed prepare, so lastError() still holds its reason; the comma binds
    // first and then yields exec()'s result.
    const bool ok = binds.isEmpty() ? q.exec(sql) : (q.prepare(sql) && (BindAll(q, binds), q.exec()));
    if (!ok && error)
        *error = StoreErrorOf(q.lastError(), q.driver());
    return ok;
}

void EndPendingResults(const QSqlDriver* driver);

namespace {

// A connection's kept statements, the least recently given back first. The
// session number grows each time they are dropped, so a statement lent out
// before is not given back into a later session.
struct Kept {
    quint64 session = 1;
    std::list<std::pair<QString, QSqlQuery>> idle;
};

// Enough for every statement of the desk's hot paths and a grid's pages;
// one beyond it drops the least recently used.
constexpr size_t kKeptPerConnection = 48;

QHash<const QSqlDriver*, Kept>& kept()
{
    static QHash<const QSqlDriver*, Kept> k;
    return k;
}

}   // namespace

Prepared::Prepared(const QSqlDatabase& db, const QString& sql, bool forwardOnly)
    : m_sql(sql)
{
    const QSqlDriver* driver = db.isValid() ? db.driver() : nullptr;
    // For a connection that is not an open server one m_driver stays null, and the destructor then
    // keeps nothing.
    if (driver && db.isOpen() && ServerSession::ConnOf(driver)) {
        Kept& k = kept()[driver];
        m_driver = driver;
        m_session = k.session;
        for (auto it = k.idle.begin(); it != k.idle.end(); ++it) {
            // The query's own driver is compared too, so an entry no longer tied to this
            // connection is passed over even when its text matches.
            if (it->first == sql && it->second.driver() == driver) {
                m_query = std::move(it->second);
                k.idle.erase(it);
                m_query.setForwardOnly(forwardOnly);
                m_ok = true;
                return;
            }
        }
    }
    m_query = QSqlQuery(db);
    m_query.setForwardOnly(forwardOnly);
    m_ok = m_query.prepare(sql);
    if (!m_ok)
        m_driver = nullptr;
}

Prepared::~Prepared()
{
    m_query.finish();
    if (!m_driver)
        return;
    // Drained before the statement is kept, so that the connection is ready for whoever uses it
    // next.
    EndPendingResults(m_query.driver());
    if (m_query.lastError().isValid())
        return;
    auto it = kept().find(m_driver);
    // A statement lent in session 1 finds 2 here after a DropPrepared() and is destroyed with this
    // object.
    if (it == kept().end() || it->session != m_session || !m_query.driver() || !m_query.driver()->isOpen())
        return;
    it->idle.emplace_back(m_sql, std::move(m_query));
    // The newest sits at the back, so the 49th idle statement pushes out the front one, unused the
    // longest.
    if (it->idle.size() > kKeptPerConnection)
        it->idle.pop_front();
}

bool Run(Prepared& p, const QVariantList& binds, StoreError* error)
{
    QSqlQuery& q = p.query();
    const bool ok = p.ok() && (BindAll(q, binds), q.exec());
    if (!ok && error)
        *error = StoreErrorOf(q.lastError(), q.driver());
    return ok;
}

void EndPendingResults(const QSqlDriver* driver)
{
    PGconn* conn = ServerSession::ConnOf(driver);
    // Only an active connection still has results to read.
    if (!conn || PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_ACTIVE)
        return;
    // libpq counts a command as over only once PQgetResult() returns null, so the loop must run to
    // that point; it blocks while the server is still sending.
    while (PGresult* r = PQgetResult(conn))
        PQclear(r);
}

void EndPendingResults(const QSqlDatabase& db)
{
    if (db.isValid())
        EndPendingResults(db.driver());
}

void DropPrepared(const QSqlDriver* driver)
{
    auto it = kept().find(driver);
    if (it == kept().end())
        return;
    // Raised even when the list is empty, since statements may be lent out.
    ++it->session;
    // Destroyed outside the table: dropping one may run a statement.
    std::list<std::pair<QString, QSqlQuery>> idle;
    idle.swap(it->idle);
}

int KeptPrepared(const QSqlDriver* driver)
{
    auto it = kept().find(driver);
    // Statements lent out at the moment are not counted.
    return it == kept().end() ? 0 : int(it->idle.size());
}

} // namespace store
