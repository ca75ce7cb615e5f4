#include "StoreTransaction.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "StoreSql.h"

namespace {

bool run(QSqlDatabase& db, const QString& sql, StoreError* error)
{
    QSqlQuery q(db);
    const bool ok = q.exec(sql);
    if (!ok && error)
        *error = StoreErrorOf(q.lastError(), db);
    q.finish();
    return ok;
}

} // namespace

StoreTransaction::StoreTransaction(QSqlDatabase db)
    : m_db(std::move(db))
{
}

StoreTransaction::~StoreTransaction()
{
    rollback();
}

bool StoreTransaction::begin(StoreError* error)
{
    if (!m_db.isOpen()) {
        if (error)
            *error = StoreError{StoreFailure::Other, m_db.lastError().text()};
        return false;
    }
    m_open = run(m_db, StoreSql::beginWrite(StoreSql::engineOf(m_db)), error);
    return m_open;
}

bool StoreTransaction::commit(StoreError* error)
{
    if (!m_open)
        return false;
    if (!run(m_db, QStringLiteral("COMMIT"), error)) {
        rollback();
        return false;
    }
    m_open = false;
    return true;
}

void StoreTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    run(m_db, QStringLiteral("ROLLBACK"), nullptr);
}
