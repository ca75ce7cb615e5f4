/*
 * Holds one write transaction from begin() to commit() or rollback(), whichever comes first;
 * m_open and m_transaction change together, so a second end does nothing.
 */
#include "StoreTransaction.h"

#include <QSqlError>

#include "StoreEngine.h"

StoreTransaction::StoreTransaction(QSqlDatabase db)
    : m_db(std::move(db))
{
}

StoreTransaction::~StoreTransaction()
{
    // Has no effect once commit() has run, as that clears m_open on failure too.
    rollback();
}

bool StoreTransaction::begin(StoreError* error)
{
    if (!m_db.isOpen()) {
        if (error)
            *error = StoreErrorOf(QSqlError(), m_db.driver());
        return false;
    }
    m_transaction = StoreEngine::of(m_db).openWrite(m_db, error);
    // An empty pointer means none was started: commit() then returns false and rollback() does
    // nothing.
    m_open = bool(m_transaction);
    return m_open;
}

bool StoreTransaction::commit(StoreError* error)
{
    if (!m_open)
        return false;
    // Committed or not, the transaction is over.
    const bool ok = m_transaction->commit(error);
    m_open = false;
    m_transaction.reset();
    return ok;
}

void StoreTransaction::rollback()
{
    if (!m_open)
        return;
    m_transaction->rollback();
    m_open = false;
    m_transaction.reset();
}
