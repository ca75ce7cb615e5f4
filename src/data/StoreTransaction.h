#pragma once
// One write transaction on a connection: a change and its journal row are
// stored together or not at all. begin() takes the write lock at once (so a
// row read inside the transaction cannot change before it is written); the
// transaction is rolled back unless commit() succeeded.
//
// On the server the transaction is bound to the session it began on: while
// it is open the connection is never opened anew (ServerSession.h), and
// commit() refuses when that session is gone or its transaction failed. When
// the line breaks during the COMMIT itself, commit() asks the server on a
// session of its own whether the transaction was stored: true when it was,
// StoreFailure::Uncertain when that cannot be found out.
#include <QSqlDatabase>
#include <memory>

#include "StoreFailure.h"

class WriteTransaction;

class StoreTransaction {
public:
    explicit StoreTransaction(QSqlDatabase db);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    bool begin(StoreError* error);
    bool commit(StoreError* error);
    void rollback();
    bool isOpen() const { return m_open; }

private:
    QSqlDatabase m_db;
    bool m_open = false;
    std::unique_ptr<WriteTransaction> m_transaction;   // the engine's (StoreEngine::openWrite)
};
