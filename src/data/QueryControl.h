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

struct Select {
    QString table;
    QStringList columns;      // named columns in order; empty means all named columns
    QString where;            // fixed SQL text with ? placeholders, never built from typed values
    QVariantList binds;       // the values for the placeholders
    bool distinct = false;    // distinct combinations of the columns

    // The equivalent plain SQL text (for the record of a query and for
    // comparing with the bare engine); binds stay as ? placeholders.
    QString sql() const;
};

class QueryControl {
public:
    QueryControl();
    ~QueryControl();
    QueryControl(const QueryControl&) = delete;
    QueryControl& operator=(const QueryControl&) = delete;

    void setConnection(const QString& connectionText);   // ConnString() or a text like it
    // Uses this connection instead of the one the connection text names.
    void setDatabase(const QSqlDatabase& db);
    void setQuery(const Select& select);
    const Select& query() const { return m_select; }
    bool hasQuery() const { return !m_select.table.isEmpty(); }

    // Runs the query: counts its rows (a distinct query is kept in a temporary
    // table so that it can be paged). False and lastError() when it fails.
    bool refresh();
    qint64 rowCount() const { return m_count; }
    bool eof() const { return m_count == 0; }

    // One pass over every row in order; the callback gets each row's record.
    bool forEach(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn) const;

    // A page of rows after the given key, in order: the key of the last row is
    // left in lastKey. Used by PagedQueryModel.
    bool fetchPage(qint64 afterKey, int limit, QList<QSqlRecord>& rows, qint64& lastKey) const;
    // The key column of the rows fetchPage returns ("id", or "rowid" of the temp table).
    QString keyColumn() const;

    QSqlDatabase database() const;
    QString lastError() const { return m_error; }

private:
    void dropTemp();
    QString source() const;        // table or temp table paged by key
    QString condition() const;     // where clause for paging (without key)

    QString m_connection;
    QSqlDatabase m_db;
    bool m_ownDb = false;
    Select m_select;
    QString m_temp;                // temp table of a distinct query
    qint64 m_count = 0;
    mutable QString m_error;
};
