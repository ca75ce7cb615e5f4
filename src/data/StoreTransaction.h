#pragma once
// One write transaction on a connection: a change and its journal row are
// stored together or not at all. begin() takes the write lock at once (so a
// row read inside the transaction cannot change before it is written); the
// transaction is rolled back unless commit() succeeded.
#include <QSqlDatabase>

#include "StoreFailure.h"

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
};
