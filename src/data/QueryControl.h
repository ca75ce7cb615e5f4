#pragma once
// A query control (the Adodc of a window): one select on one table with bound
// values, over the file named by a connection text. It feeds a grid through
// PagedQueryModel, which pages by keyset (id > last ORDER BY id LIMIT n), so no
// statement stays open between pages. The count is one COUNT(*); a pass over
// the rows (a total) runs one statement and finishes it at once.
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

#include "StoreFailure.h"

struct Select {
    QString table;
    QStringList columns;      // named columns in order; empty means all named columns
    QString where;            // fixed SQL text with ? placeholders, never built from typed values
    QVariantList binds;       // the values for the placeholders
    bool distinct = false;    // distinct combinations of the columns
    bool newestFirst = false; // the rows in the reverse of the order they were appended

    // The equivalent plain SQL text (for the record of a query and for
    // comparing with the bare engine); binds stay as ? placeholders.
    QString sql() const;
};

// The rows of one run of a select. Immutable; shared by the control and the
// grids that show it, so a grid keeps its rows when the control runs another
// query or goes away. A distinct query lives in a temporary table (paged by
// rowid) that is dropped with the last owner.
class QueryResult {
public:
    QueryResult(QSqlDatabase db, Select select);
    ~QueryResult();
    QueryResult(const QueryResult&) = delete;
    QueryResult& operator=(const QueryResult&) = delete;

    bool run(StoreError* error);          // counts the rows (materialises a distinct query)
    // Runs the select once, handing each row to fn, and counts the rows of
    // that same pass (a distinct query is materialised and counted first).
    bool runPassing(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn,
                    StoreError* error);
    const Select& select() const { return m_select; }
    qint64 count() const { return m_count; }

    // One pass over every row in order; fn gets each row's record.
    bool forEach(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn,
                 StoreError* error = nullptr) const;
    // Up to limit rows after the key afterKey, in order (0: from the first
    // row); keys gets each row's key.
    bool fetchPage(qint64 afterKey, int limit, QList<QSqlRecord>& rows, QList<qint64>& keys,
                   StoreError* error = nullptr) const;

private:
    QString source() const;
    QString keyColumn() const;
    QString order() const;   // " DESC" newest first
    QSqlDatabase m_db;
    Select m_select;
    bool pass(const QStringList& columns, bool withKey, const std::function<void(qint64, const QSqlRecord&)>& fn,
              StoreError* error) const;
    bool fetchKeyed(qint64 afterKey, int limit, QList<QSqlRecord>& rows, QList<qint64>& keys, StoreError* error) const;
    QString m_temp;
    qint64 m_count = 0;
    QList<qint64> m_keys;    // the rows' keys in order, when a pass gave them
    bool m_keyed = false;
};

class QueryControl {
public:
    QueryControl() = default;

    void setConnection(const QString& connectionText);   // ConnString() or a text like it
    // Uses this connection instead of the one the connection text names.
    void setDatabase(const QSqlDatabase& db);
    void setQuery(const Select& select);
    const Select& query() const { return m_select; }
    bool hasQuery() const { return !m_select.table.isEmpty(); }

    // Runs the query and counts its rows. False and lastError() when it fails
    // (the previous result is kept then).
    bool refresh();
    // The same, with one pass over the rows (a total) that also gives the
    // count, instead of a count of its own and then the pass.
    bool refresh(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn);
    qint64 rowCount() const { return m_result ? m_result->count() : 0; }
    bool eof() const { return rowCount() == 0; }
    std::shared_ptr<const QueryResult> result() const { return m_result; }

    // One pass over every row of the last run, in order.
    bool forEach(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn) const;

    QSqlDatabase database() const;
    // Why the last run failed: its reason, and the engine's words.
    StoreError failure() const { return m_error; }
    QString lastError() const { return m_error.detail; }

private:
    // Runs a new result on the connection; it replaces the last one only when it succeeds.
    bool runResult(const std::function<bool(QueryResult&)>& run);
    QString m_connection;
    QSqlDatabase m_db;
    bool m_hasDb = false;
    Select m_select;
    std::shared_ptr<const QueryResult> m_result;
    mutable StoreError m_error;
};
