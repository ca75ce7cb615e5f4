#pragma once
// The store's statement helpers, shared by the record views, the query
// passes, the journal, the engines' SQL and the server ledger's tools: a
// column's quoted name, the values bound to a statement, and a statement run
// with its failure classified. Internal to the store: no window includes it.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "StoreFailure.h"

namespace store {

// A table's or column's name as SQL writes it: "合计".
QString Quoted(const QString& name);

// A value as it is bound: an empty text stays an empty text, never "no value".
QVariant TextBind(const QVariant& value);

// Binds each value in order (positional "?" placeholders), as TextBind does.
void BindAll(QSqlQuery& q, const QVariantList& binds);

// Prepares, binds and runs sql; on failure the classified reason goes to
// *error. A statement without values runs as it is (the server prepares no
// CREATE TABLE).
bool Run(QSqlQuery& q, const QString& sql, const QVariantList& binds = {}, StoreError* error = nullptr);

// A statement prepared once per server connection and run again from there
// (the server's driver otherwise prepares, runs and drops a statement each
// time: three round trips instead of one). While this lives its statement is
// lent to it alone (a second one of the same text meanwhile gets a statement
// of its own); it is finished and given back when this goes. A statement
// that failed is dropped instead, and every kept statement of a connection
// is dropped when its session is lost, closed or opened anew
// (DropPrepared): the server forgets them with the session. On the file
// each is prepared as it comes (preparing costs nothing there).
//
//     store::Prepared p(db, sql);
//     QSqlQuery& q = p.query();
//     const bool prepared = p.ok();
//     q.addBindValue(...);
class Prepared {
public:
    Prepared(const QSqlDatabase& db, const QString& sql, bool forwardOnly = true);
    ~Prepared();
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    bool ok() const { return m_ok; }
    QSqlQuery& query() { return m_query; }

private:
    QSqlQuery m_query;
    QString m_sql;
    const QSqlDriver* m_driver = nullptr;   // set when the statement is to be kept
    quint64 m_session = 0;
    bool m_ok = false;
};

// Binds and runs a kept statement; on failure the classified reason goes to
// *error.
bool Run(Prepared& p, const QVariantList& binds, StoreError* error = nullptr);

// Reads to its end whatever answer of a finished statement the server's
// connection has not read yet (the driver reads a forward-only result a row
// at a time and leaves the rest until its next statement): the session is
// then ready, and no answer is left waiting while the desk is idle.
void EndPendingResults(const QSqlDatabase& db);

// Forgets the statements kept for a connection (its session is gone, closed
// or new), and how many a connection keeps now (tests).
void DropPrepared(const QSqlDriver* driver);
int KeptPrepared(const QSqlDriver* driver);

} // namespace store
