#include "QueryControl.h"

#include <QAtomicInt>
#include <algorithm>
#include <functional>
#include <limits>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "ConnString.h"
#include "Database.h"
#include "Schema.h"
#include "StoreSql.h"

namespace {

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QStringList columnsOf(const Select& s)
{
    return s.columns.isEmpty() ? ColumnNames(s.table) : s.columns;
}

QString columnList(const QStringList& cols)
{
    QStringList q;
    for (const QString& c : cols)
        q << quoted(c);
    return q.join(QStringLiteral(", "));
}

void bindAll(QSqlQuery& q, const QVariantList& binds)
{
    for (const QVariant& b : binds) {
        // An empty text is a text, not "no value".
        if (b.metaType().id() == QMetaType::QString && b.toString().isNull())
            q.addBindValue(QString(QLatin1String("")));
        else
            q.addBindValue(b);
    }
}

bool validSelect(const Select& s, StoreError* error)
{
    if (TableColumns(s.table).isEmpty()) {
        if (error)
            *error = StoreError{StoreFailure::Other, QStringLiteral("unknown table %1").arg(s.table)};
        return false;
    }
    for (const QString& c : s.columns)
        if (!HasColumn(s.table, c)) {
            if (error)
                *error = StoreError{StoreFailure::Other, QStringLiteral("unknown column %1").arg(c)};
            return false;
        }
    return true;
}

// The failure of a statement, classified.
void noteFailure(const QSqlQuery& q, StoreError* error)
{
    if (error)
        *error = StoreErrorOf(q.lastError(), q.driver());
}

QAtomicInt g_tempCounter;

// Prepares, binds and runs a statement; the reason goes to *error on failure.
bool execBound(QSqlQuery& q, const QString& sql, const QVariantList& binds, StoreError* error)
{
    // The server's driver reads a forward-only result a row at a time from
    // its client library, which makes a pass over many rows several times
    // slower than taking the result whole; the file's reads it as it goes.
    q.setForwardOnly(!(q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL));
    // A statement without values runs as it is: the server prepares no
    // CREATE TABLE.
    if (binds.isEmpty()) {
        if (!q.exec(sql)) {
            noteFailure(q, error);
            return false;
        }
        return true;
    }
    if (!q.prepare(sql)) {
        noteFailure(q, error);
        return false;
    }
    bindAll(q, binds);
    if (!q.exec()) {
        noteFailure(q, error);
        return false;
    }
    return true;
}

// The rows of an executed page query whose first column is the key.
void collectPage(QSqlQuery& q, QList<QSqlRecord>& rows, QList<qint64>& keys)
{
    while (q.next()) {
        QSqlRecord r = q.record();
        keys << r.value(0).toLongLong();
        r.remove(0);
        rows << r;
    }
    q.finish();
}

} // namespace

QString Select::sql() const
{
    QString text = QStringLiteral("SELECT ") + (distinct ? QStringLiteral("DISTINCT ") : QString())
        + columnList(columnsOf(*this)) + QStringLiteral(" FROM ") + table;
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    if (!distinct)
        text += newestFirst ? QStringLiteral(" ORDER BY id DESC") : QStringLiteral(" ORDER BY id");
    return text;
}

QueryResult::QueryResult(QSqlDatabase db, Select select)
    : m_db(std::move(db)), m_select(std::move(select))
{
}

QueryResult::~QueryResult()
{
    if (!m_temp.isEmpty() && m_db.isOpen()) {
        QSqlQuery q(m_db);
        q.exec(StoreSql::dropTemp(m_temp, StoreSql::engineOf(m_db)));
    }
}

QString QueryResult::source() const
{
    return m_temp.isEmpty() ? m_select.table : StoreSql::tempTable(m_temp, StoreSql::engineOf(m_db));
}

QString QueryResult::order() const
{
    return m_select.newestFirst ? QStringLiteral(" DESC") : QString();
}

QString QueryResult::keyColumn() const
{
    return m_temp.isEmpty() ? QStringLiteral("id") : StoreSql::tempKey(StoreSql::engineOf(m_db));
}

bool QueryResult::run(StoreError* error)
{
    if (!validSelect(m_select, error))
        return false;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    QString countSql;
    if (m_select.distinct) {
        m_temp = QStringLiteral("tavrisk_q%1").arg(g_tempCounter.fetchAndAddRelaxed(1));
        const QStringList create = StoreSql::createDistinctTemp(
            m_temp, columnList(columnsOf(m_select)), m_select.table, m_select.where, StoreSql::engineOf(m_db));
        for (int i = 0; i < create.size(); ++i) {
            const bool last = i == create.size() - 1;
            if (!execBound(q, create.at(i), last ? m_select.binds : QVariantList(), error)) {
                if (i > 0)
                    QSqlQuery(m_db).exec(StoreSql::dropTemp(m_temp, StoreSql::engineOf(m_db)));
                m_temp.clear();
                return false;
            }
            q.finish();
        }
        countSql = QStringLiteral("SELECT COUNT(*) FROM ") + source();
        if (!q.exec(countSql) || !q.next()) {
            noteFailure(q, error);
            return false;
        }
    } else {
        countSql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(m_select.table);
        if (!m_select.where.isEmpty())
            countSql += QStringLiteral(" WHERE ") + m_select.where;
        if (!execBound(q, countSql, m_select.binds, error))
            return false;
        if (!q.next()) {
            noteFailure(q, error);
            return false;
        }
    }
    m_count = q.value(0).toLongLong();
    q.finish();
    return true;
}

bool QueryResult::forEach(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn,
                          StoreError* error) const
{
    return pass(columns, false, [&fn](qint64, const QSqlRecord& r) { fn(r); }, error);
}

bool QueryResult::pass(const QStringList& columns, bool withKey,
                       const std::function<void(qint64, const QSqlRecord&)>& fn, StoreError* error) const
{
    const QStringList cols = columns.isEmpty() ? columnsOf(m_select) : columns;
    QString sql = QStringLiteral("SELECT ") + (withKey ? keyColumn() + QStringLiteral(", ") : QString())
        + columnList(cols) + QStringLiteral(" FROM ") + source();
    const bool filtered = m_temp.isEmpty() && !m_select.where.isEmpty();
    if (filtered)
        sql += QStringLiteral(" WHERE ") + m_select.where;
    sql += QStringLiteral(" ORDER BY ") + keyColumn() + order();
    QSqlQuery q(m_db);
    if (!execBound(q, sql, filtered ? m_select.binds : QVariantList(), error))
        return false;
    // One record reused for every row: only its values change.
    QSqlRecord row;
    const int first = withKey ? 1 : 0;
    bool shaped = false;
    while (q.next()) {
        if (!shaped) {
            row = q.record();
            if (withKey)
                row.remove(0);
            shaped = true;
        } else {
            for (int i = 0; i < row.count(); ++i)
                row.setValue(i, q.value(i + first));
        }
        fn(withKey ? q.value(0).toLongLong() : 0, row);
    }
    const bool ok = !q.lastError().isValid();
    if (!ok)
        noteFailure(q, error);
    q.finish();
    return ok;
}

bool QueryResult::runPassing(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn,
                             StoreError* error)
{
    if (m_select.distinct)
        return run(error) && forEach(columns, fn, error);
    if (!validSelect(m_select, error))
        return false;
    // The pass that gives the count also keeps each row's key, so the grid's
    // pages are fetched by key and never scan the table for the condition
    // again (a condition that few rows meet would make every page a long scan).
    QList<qint64> keys;
    if (!pass(columns, true, [&](qint64 key, const QSqlRecord& r) { keys << key; fn(r); }, error))
        return false;
    m_keys = std::move(keys);
    m_keyed = true;
    m_count = m_keys.size();
    return true;
}

bool QueryResult::fetchPage(qint64 afterKey, int limit, QList<QSqlRecord>& rows, QList<qint64>& keys,
                            StoreError* error) const
{
    if (m_keyed)
        return fetchKeyed(afterKey, limit, rows, keys, error);
    const QString key = keyColumn();
    QString sql = QStringLiteral("SELECT %1 AS tavrisk_key, %2 FROM %3 WHERE ")
                      .arg(key, columnList(columnsOf(m_select)), source());
    const bool filtered = m_temp.isEmpty() && !m_select.where.isEmpty();
    if (filtered)
        sql += QStringLiteral("(") + m_select.where + QStringLiteral(") AND ");
    // Newest first, the first page starts above every key.
    const qint64 after = m_select.newestFirst && afterKey <= 0 ? std::numeric_limits<qint64>::max() : afterKey;
    sql += key + (m_select.newestFirst ? QStringLiteral(" < ?") : QStringLiteral(" > ?")) + QStringLiteral(" ORDER BY ")
        + key + order() + QStringLiteral(" LIMIT ?");
    QSqlQuery q(m_db);
    const QVariantList binds = (filtered ? m_select.binds : QVariantList()) + QVariantList{after, limit};
    if (!execBound(q, sql, binds, error))
        return false;
    collectPage(q, rows, keys);
    return true;
}

bool QueryResult::fetchKeyed(qint64 afterKey, int limit, QList<QSqlRecord>& rows, QList<qint64>& keys,
                             StoreError* error) const
{
    // The keys are in the rows' order: ascending, or descending newest first.
    const auto from = afterKey <= 0 ? m_keys.cbegin()
        : m_select.newestFirst ? std::upper_bound(m_keys.cbegin(), m_keys.cend(), afterKey, std::greater<qint64>())
                               : std::upper_bound(m_keys.cbegin(), m_keys.cend(), afterKey);
    const auto to = from + std::min<qsizetype>(limit, m_keys.cend() - from);
    if (from == to)
        return true;
    QStringList marks;
    for (auto it = from; it != to; ++it)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("SELECT id AS tavrisk_key, %1 FROM %2 WHERE id IN (%3) ORDER BY id")
                            .arg(columnList(columnsOf(m_select)), m_select.table, marks.join(QLatin1Char(',')))
        + order();
    QVariantList binds;
    for (auto it = from; it != to; ++it)
        binds << *it;
    QSqlQuery q(m_db);
    if (!execBound(q, sql, binds, error))
        return false;
    collectPage(q, rows, keys);
    // Rows removed since the pass leave gaps: fill the page from further on,
    // so a short page still means the end.
    const int missing = limit - int(rows.size());
    if (missing > 0 && to != m_keys.cend()) {
        QList<QSqlRecord> more;
        QList<qint64> moreKeys;
        if (!fetchKeyed(*(to - 1), missing, more, moreKeys, error))
            return false;
        rows += more;
        keys += moreKeys;
    }
    return true;
}

void QueryControl::setConnection(const QString& connectionText)
{
    m_connection = connectionText;
    m_hasDb = false;
}

void QueryControl::setDatabase(const QSqlDatabase& db)
{
    m_db = db;
    m_hasDb = true;
}

void QueryControl::setQuery(const Select& select)
{
    m_select = select;
}

QSqlDatabase QueryControl::database() const
{
    if (m_hasDb)
        return m_db;
    QString why;
    QSqlDatabase db = Database::forPath(m_connection.isEmpty() ? DatabasePath() : DataSourceOf(m_connection), &why);
    if (!why.isEmpty())
        m_error = StoreError{StoreFailure::Other, why};
    return db;
}

bool QueryControl::refresh()
{
    return runResult([this](QueryResult& r) { return r.run(&m_error); });
}

bool QueryControl::refresh(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn)
{
    return runResult([&](QueryResult& r) { return r.runPassing(columns, fn, &m_error); });
}

bool QueryControl::runResult(const std::function<bool(QueryResult&)>& run)
{
    m_error = StoreError();
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        if (!m_error.failed())
            m_error = StoreError{StoreFailure::Other, db.lastError().text()};
        return false;
    }
    auto result = std::make_shared<QueryResult>(db, m_select);
    if (!run(*result))
        return false;
    m_result = std::move(result);
    return true;
}

bool QueryControl::forEach(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn) const
{
    if (!m_result) {
        m_error = StoreError{StoreFailure::Other, QStringLiteral("the query has not been run")};
        return false;
    }
    return m_result->forEach(columns, fn, &m_error);
}
