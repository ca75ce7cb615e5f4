#include "QueryControl.h"

#include <QAtomicInt>
#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "ConnString.h"
#include "Database.h"
#include "FirstKeys.h"
#include "Schema.h"
#include "ServerSession.h"
#include "SqliteHandle.h"
#include "SqliteStatement.h"
#include "Statement.h"
#include "StoreSql.h"

namespace {

QStringList columnsOf(const Select& s)
{
    return s.columns.isEmpty() ? ColumnNames(s.table) : s.columns;
}

QString columnList(const QStringList& cols)
{
    QStringList q;
    for (const QString& c : cols)
        q << store::Quoted(c);
    return q.join(QStringLiteral(", "));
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
    return store::Run(q, sql, binds, error);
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

const QString kStopped = QStringLiteral("stopped by the operator");

// Long passes tell their progress every so many rows.
constexpr qint64 kReportEvery = 4096;

// A column's value in the form two values are compared in by a distinct
// select: numbers by their numeric value (1 and 1.0 are one value), text and
// blobs by their bytes, and a null equal to a null.
SqliteStatement::Cell CanonicalOf(const SqliteStatement& s, int column)
{
    SqliteStatement::Cell v = s.cell(column);
    if (v.type == SQLITE_FLOAT) {
        const double r = v.real;
        // A whole number that an integer can hold compares as that integer.
        if (r == std::floor(r) && r >= -9223372036854775808.0 && r < 9223372036854775808.0) {
            v.type = SQLITE_INTEGER;
            v.integer = qint64(r);
        }
    }
    return v;
}

quint64 (*g_digestFold)(quint64) = nullptr;

quint64 DigestOf(const SqliteStatement& s, int first, int count)
{
    RowDigest d;
    for (int c = first; c < first + count; ++c) {
        const SqliteStatement::Cell v = CanonicalOf(s, c);
        switch (v.type) {
        case SQLITE_INTEGER:
            d.addInteger(v.integer);
            break;
        case SQLITE_FLOAT:
            d.addReal(v.real);
            break;
        case SQLITE_NULL:
            d.addNull();
            break;
        default:
            d.addBytes(v.bytes, size_t(v.size), v.type);
            break;
        }
    }
    return g_digestFold ? g_digestFold(d.value()) : d.value();
}

bool SameValues(const SqliteStatement& a, int firstA, const SqliteStatement& b, int firstB, int count)
{
    for (int c = 0; c < count; ++c) {
        const SqliteStatement::Cell x = CanonicalOf(a, firstA + c);
        const SqliteStatement::Cell y = CanonicalOf(b, firstB + c);
        if (x.type != y.type)
            return false;
        switch (x.type) {
        case SQLITE_INTEGER:
            if (x.integer != y.integer)
                return false;
            break;
        case SQLITE_FLOAT:
            if (x.real != y.real)
                return false;
            break;
        case SQLITE_NULL:
            break;
        default:
            if (x.size != y.size || (x.size > 0 && std::memcmp(x.bytes, y.bytes, size_t(x.size)) != 0))
                return false;
            break;
        }
    }
    return true;
}

// The first and the last key of a table, for the progress of a pass in key order.
bool KeySpanOf(sqlite3* h, const QString& table, qint64* first, qint64* last, StoreError* error)
{
    *first = *last = 0;
    for (const bool descending : {false, true}) {
        SqliteStatement q(h, QStringLiteral("SELECT id FROM %1 ORDER BY id %2 LIMIT 1")
                                 .arg(table, descending ? QStringLiteral("DESC") : QStringLiteral("ASC")));
        const bool found = q.ok() && q.next();
        if (!q.error().isEmpty()) {
            if (error)
                *error = q.failure();
            return false;
        }
        (descending ? *last : *first) = found ? q.int64(0) : 0;
    }
    return true;
}

// The result of a server statement that the client holds whole (not
// forward-only), to be read straight from the client library; nullptr for
// any other.
PGresult* PgResultOf(const QSqlQuery& q)
{
    const QSqlResult* r = q.result();
    if (!r || q.isForwardOnly())
        return nullptr;
    const QVariant v = r->handle();
    // The driver names the type by the library's struct.
    if (v.isValid() && (qstrcmp(v.typeName(), "pg_result*") == 0 || qstrcmp(v.typeName(), "PGresult*") == 0))
        return *static_cast<PGresult* const*>(v.constData());
    return nullptr;
}

// The server's type numbers of the columns read straight.
constexpr Oid kInt8Type = 20;
constexpr Oid kFloat4Type = 700;
constexpr Oid kFloat8Type = 701;

// A whole number or a floating-point number as the server writes it in a
// result's text; false for any other text (the driver reads those).
bool ParseInt64(const char* text, qint64* value)
{
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, *value);
    return ec == std::errc() && at == end;
}

bool ParseDouble(const char* text, double* value)
{
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, *value);
    return ec == std::errc() && at == end && std::isfinite(*value);
}

// A record with the given field names, for handing rows to a callback.
QSqlRecord RecordOf(const QStringList& names)
{
    QSqlRecord r;
    for (const QString& n : names)
        r.append(QSqlField(n));
    return r;
}

} // namespace

void SetDigestFoldForTests(quint64 (*fold)(quint64))
{
    g_digestFold = fold;
}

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
    m_cancelled = false;
    if (!validSelect(m_select, error))
        return false;
    if (!m_select.firstWhere.isEmpty() && !m_select.distinct)
        return rankedRun(error);
    if (m_select.distinct && SqliteHandleOf(m_db))
        return distinctPass(error);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    QString countSql;
    if (m_select.distinct) {
        // The server builds the distinct rows in one statement: the run can
        // be stopped before it and after it.
        if (m_progress.report && stopped(0, 1, error))
            return false;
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
        if (m_progress.report && stopped(1, 1, error))
            return false;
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

bool QueryResult::rankedRun(StoreError* error)
{
    // The rows of the first group, then the rest, each in append order. A
    // row whose first condition gives no value (a null column) counts as
    // one of the rest.
    const QString base = QStringLiteral("SELECT id FROM ") + m_select.table + QStringLiteral(" WHERE ")
        + (m_select.where.isEmpty() ? QStringLiteral("1 = 1") : QStringLiteral("(") + m_select.where + QStringLiteral(")"));
    const QString rank = QStringLiteral("(CASE WHEN (") + m_select.firstWhere + QStringLiteral(") THEN 1 ELSE 0 END)");
    QList<qint64> keys;
    for (const char* group : {" = 1", " = 0"}) {
        QSqlQuery q(m_db);
        const QString sql = base + QStringLiteral(" AND ") + rank + QLatin1String(group) + QStringLiteral(" ORDER BY id")
            + order();
        if (!execBound(q, sql, m_select.binds + m_select.firstBinds, error))
            return false;
        while (q.next())
            keys << q.value(0).toLongLong();
        const bool ok = !q.lastError().isValid();
        if (!ok)
            noteFailure(q, error);
        q.finish();
        if (!ok)
            return false;
    }
    m_keys = std::move(keys);
    m_keyed = true;
    m_ranked = true;
    m_count = m_keys.size();
    return true;
}

bool QueryResult::fetchByKeys(const QStringList& columns, QList<qint64>::const_iterator from,
                              QList<qint64>::const_iterator to, QList<QSqlRecord>& rows, QList<qint64>& keys,
                              StoreError* error) const
{
    QStringList marks;
    QVariantList binds;
    QHash<qint64, qsizetype> place;
    for (auto it = from; it != to; ++it) {
        marks << QStringLiteral("?");
        binds << *it;
        place.insert(*it, it - from);
    }
    const QString sql = QStringLiteral("SELECT id AS tavrisk_key, %1 FROM %2 WHERE id IN (%3) ORDER BY id")
                            .arg(columnList(columns.isEmpty() ? columnsOf(m_select) : columns), m_select.table,
                                 marks.join(QLatin1Char(',')));
    QSqlQuery q(m_db);
    if (!execBound(q, sql, binds, error))
        return false;
    QList<QSqlRecord> found;
    QList<qint64> foundKeys;
    collectPage(q, found, foundKeys);
    // Back into the keys' order (rows removed since the run leave gaps).
    QList<qsizetype> order(foundKeys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](qsizetype a, qsizetype b) { return place.value(foundKeys.at(a)) < place.value(foundKeys.at(b)); });
    for (qsizetype i : order) {
        rows << found.at(i);
        keys << foundKeys.at(i);
    }
    return true;
}

bool QueryResult::forEach(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn,
                          StoreError* error) const
{
    // Every row of a long list (an export, a report) may take a while.
    LongStatements longWork(m_db);
    if (m_ranked) {
        constexpr qsizetype kChunk = 500;
        for (auto from = m_keys.cbegin(); from != m_keys.cend();) {
            const auto to = from + std::min(kChunk, qsizetype(m_keys.cend() - from));
            QList<QSqlRecord> rows;
            QList<qint64> keys;
            if (!fetchByKeys(columns, from, to, rows, keys, error))
                return false;
            for (const QSqlRecord& r : rows)
                fn(r);
            from = to;
        }
        return true;
    }
    if (!m_keyed)
        return pass(columns, false, [&fn](qint64, const QSqlRecord& r) { fn(r); }, error);
    // The rows of the run are those of its keys (for a distinct select, the
    // first row of each combination): the select's rows in key order (newest
    // first: descending), merged with the kept keys.
    const bool descending = m_select.newestFirst;
    auto next = m_keys.cbegin();
    return pass(columns, true, [&](qint64 key, const QSqlRecord& r) {
        while (next != m_keys.cend() && (descending ? *next > key : *next < key))
            ++next;
        if (next != m_keys.cend() && *next == key)
            fn(r);
    }, error);
}

bool QueryResult::pass(const QStringList& columns, bool withKey,
                       const std::function<void(qint64, const QSqlRecord&)>& fn, StoreError* error) const
{
    const QStringList cols = columns.isEmpty() ? columnsOf(m_select) : columns;
    const bool byDate = !m_progress.dateColumn.isEmpty() && m_progress.from.isValid() && m_progress.to.isValid();
    // On the server a keyed pass along a span of days goes along the date's
    // index: the server then sends its first row without sorting the span's
    // rows by key first (a sort of a year's rows spills to disk), and the
    // rows are handed over in key order from the result it sent, which the
    // client holds whole.
    const bool alongDate = withKey && byDate && m_temp.isEmpty() && StoreSql::engineOf(m_db) == Engine::Server;
    QString sql = QStringLiteral("SELECT ") + (withKey ? keyColumn() + QStringLiteral(", ") : QString())
        + columnList(cols) + QStringLiteral(" FROM ") + source();
    const bool filtered = m_temp.isEmpty() && !m_select.where.isEmpty();
    if (filtered)
        sql += QStringLiteral(" WHERE ") + m_select.where;
    sql += QStringLiteral(" ORDER BY ")
        + (alongDate ? store::Quoted(m_progress.dateColumn) : keyColumn() + order());
    QSqlQuery q(m_db);
    if (!execBound(q, sql, filtered ? m_select.binds : QVariantList(), error))
        return false;
    // The server hands the whole result at once: the progress goes by the
    // rows handed over, and the run can be stopped between stretches.
    const bool reporting = bool(m_progress.report);
    const qint64 all = reporting ? std::max(0, q.size()) : 0;
    // A pass along a span of days reports days, as the file's does.
    const qint64 total = byDate ? m_progress.from.daysTo(m_progress.to) + 1 : all;
    auto reached = [&](qint64 rows) { return all > 0 ? rows * total / all : total; };
    constexpr qint64 kStretch = 1000;
    if (reporting && stopped(0, total, error))
        return false;
    // The server's result, held whole by the client: its keys and numbers
    // are read straight from it (the driver's way through a QVariant per
    // value is most of a long pass's time); other values through the driver.
    PGresult* sent = PgResultOf(q);
    if (alongDate && !sent) {
        if (error)
            *error = StoreError{StoreFailure::Other, QStringLiteral("a pass along a date needs the whole result")};
        q.finish();
        return false;
    }
    const int rowsSent = sent ? PQntuples(sent) : 0;
    const bool int8Key = sent && withKey && PQftype(sent, 0) == kInt8Type;
    auto keyAt = [&](int at) {
        qint64 key = 0;
        if (int8Key && !PQgetisnull(sent, at, 0) && ParseInt64(PQgetvalue(sent, at, 0), &key))
            return key;
        q.seek(at);
        return q.value(0).toLongLong();
    };
    // Along the date: every row's key with its place in the result, put in
    // key order (no sort when they came so already).
    std::vector<std::pair<qint64, int>> inKeyOrder;
    if (alongDate) {
        const bool descending = m_select.newestFirst;
        auto before = [descending](qint64 a, qint64 b) { return descending ? a > b : a < b; };
        inKeyOrder.reserve(size_t(rowsSent));
        bool ordered = true;
        for (int at = 0; at < rowsSent; ++at) {
            const qint64 key = keyAt(at);
            ordered = ordered && (inKeyOrder.empty() || before(inKeyOrder.back().first, key));
            inKeyOrder.emplace_back(key, at);
        }
        if (!ordered)
            std::sort(inKeyOrder.begin(), inKeyOrder.end(),
                      [&](const auto& a, const auto& b) { return before(a.first, b.first); });
    }
    // One record reused for every row: only its values change.
    const int first = withKey ? 1 : 0;
    QSqlRecord row = q.record();
    if (withKey)
        row.remove(0);
    const int n = row.count();
    std::vector<QMetaType> metaTypes(static_cast<size_t>(n));
    std::vector<bool> real(static_cast<size_t>(n), false);
    for (int c = 0; c < n; ++c) {
        metaTypes[size_t(c)] = row.field(c).metaType();
        if (sent) {
            const Oid type = PQftype(sent, c + first);
            real[size_t(c)] = type == kFloat8Type || type == kFloat4Type;
        }
    }
    qint64 handed = 0;
    while (true) {
        int at = 0;   // the row's place in the server's result
        qint64 key = 0;
        bool current = !sent;   // q stands on the row
        if (sent) {
            if (handed >= rowsSent)
                break;
            if (alongDate) {
                key = inKeyOrder[size_t(handed)].first;
                at = inKeyOrder[size_t(handed)].second;
            } else {
                at = int(handed);
                key = withKey ? keyAt(at) : 0;
            }
        } else {
            if (!q.next())
                break;
            key = withKey ? q.value(0).toLongLong() : 0;
        }
        if (reporting && (handed + 1) % kStretch == 0 && stopped(reached(handed + 1), total, error)) {
            q.finish();
            return false;
        }
        ++handed;
        for (int c = 0; c < n; ++c) {
            if (sent) {
                const int column = c + first;
                if (PQgetisnull(sent, at, column)) {
                    // As the driver gives a null: no value, of the column's type.
                    row.setValue(c, QVariant(metaTypes[size_t(c)], nullptr));
                    continue;
                }
                double value = 0;
                if (real[size_t(c)] && ParseDouble(PQgetvalue(sent, at, column), &value)) {
                    row.setValue(c, value);
                    continue;
                }
                if (!current) {
                    q.seek(at);
                    current = true;
                }
            }
            row.setValue(c, q.value(c + first));
        }
        fn(key, row);
    }
    const bool ok = !q.lastError().isValid();
    if (!ok)
        noteFailure(q, error);
    q.finish();
    if (ok && reporting && stopped(total, total, error))
        return false;
    return ok;
}

bool QueryResult::runPassing(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn,
                             StoreError* error)
{
    m_cancelled = false;
    if (m_select.distinct)
        return run(error) && forEach(columns, fn, error);
    if (!validSelect(m_select, error))
        return false;
    if (SqliteHandleOf(m_db))
        return keyedPass(columns, fn, error);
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

bool QueryResult::stopped(qint64 done, qint64 total, StoreError* error) const
{
    if (ReportProgress(m_progress.report, done, total))
        return false;
    m_cancelled = true;
    if (error)
        *error = StoreError{StoreFailure::Other, kStopped};
    return true;
}

bool QueryResult::distinctPass(StoreError* error)
{
    // One pass in key order (append order). Each distinct combination is
    // kept as the key of its first row, found again by a digest of its
    // values; a digest met again is checked against that row's stored
    // values, so only a true repeat is left out. The grid then fetches its
    // pages by the kept keys.
    sqlite3* h = SqliteHandleOf(m_db);
    const QStringList cols = columnsOf(m_select);
    const int n = int(cols.size());
    qint64 firstKey = 0, lastKey = 0;
    if (m_progress.report && !KeySpanOf(h, m_select.table, &firstKey, &lastKey, error))
        return false;
    const qint64 span = lastKey - firstKey + 1;

    QString sql = QStringLiteral("SELECT id, %1 FROM %2").arg(columnList(cols), m_select.table);
    if (!m_select.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_select.where;
    sql += QStringLiteral(" ORDER BY id");
    SqliteStatement scan(h, sql);
    SqliteStatement stored(h, QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(columnList(cols), m_select.table));
    if (!scan.ok() || !stored.ok() || !scan.bind(m_select.binds)) {
        if (error)
            *error = stored.ok() ? scan.failure() : stored.failure();
        return false;
    }
    if (stopped(0, span, error))
        return false;
    FirstKeys seen;
    qint64 rows = 0;
    bool unread = false;   // a stored row could not be read back
    while (scan.next()) {
        const qint64 key = scan.int64(0);
        seen.insert(DigestOf(scan, 1, n), key, [&](qint64 earlier) {
            // Both statements read the same snapshot: the pass holds its read
            // transaction until it ends.
            if (!stored.bind({earlier}) || !stored.next()) {
                unread = unread || !stored.error().isEmpty();
                return false;
            }
            return SameValues(scan, 1, stored, 0, n);
        });
        if (unread) {
            if (error)
                *error = stored.failure();
            return false;
        }
        if (++rows % kReportEvery == 0 && stopped(key - firstKey, span, error))
            return false;
    }
    if (!scan.error().isEmpty()) {
        if (error)
            *error = scan.failure();
        return false;
    }
    if (stopped(span, span, error))
        return false;
    m_keys = seen.takeKeys();
    if (m_select.newestFirst)
        std::reverse(m_keys.begin(), m_keys.end());
    m_keyed = true;
    m_count = m_keys.size();
    return true;
}

bool QueryResult::keyedPass(const QStringList& columns, const RowFn& fn, StoreError* error)
{
    // The pass keeps each row's key, so the grid's pages are fetched by key
    // and never scan the table for the condition again (a condition that few
    // rows meet would make every page a long scan).
    sqlite3* h = SqliteHandleOf(m_db);
    const QStringList cols = columns.isEmpty() ? columnsOf(m_select) : columns;
    const int n = int(cols.size());
    QSqlRecord record = RecordOf(cols);
    const bool byDate = !m_progress.dateColumn.isEmpty() && m_progress.from.isValid() && m_progress.to.isValid();

    qint64 total = 0, firstKey = 0, lastKey = 0;
    // Whether a key comes before another in the rows' order.
    const bool descending = m_select.newestFirst;
    auto before = [descending](qint64 a, qint64 b) { return descending ? a > b : a < b; };
    QString sql = QStringLiteral("SELECT id, ") + columnList(cols);
    if (byDate)
        sql += QStringLiteral(", ") + store::Quoted(m_progress.dateColumn);
    sql += QStringLiteral(" FROM ") + m_select.table;
    if (!m_select.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_select.where;
    if (byDate) {
        // Along the date's index: no sort before the first row, and the day
        // reached tells the progress.
        sql += QStringLiteral(" ORDER BY ") + store::Quoted(m_progress.dateColumn);
        total = m_progress.from.daysTo(m_progress.to) + 1;
    } else {
        sql += QStringLiteral(" ORDER BY id") + order();
        if (m_progress.report && !KeySpanOf(h, m_select.table, &firstKey, &lastKey, error))
            return false;
        total = lastKey - firstKey + 1;
    }
    SqliteStatement scan(h, sql);
    if (!scan.ok() || !scan.bind(m_select.binds)) {
        if (error)
            *error = scan.failure();
        return false;
    }
    if (stopped(0, total, error))
        return false;

    // Rows that come in date order are held until the pass ends, n values a
    // row, and handed over in key order then. A number is held as itself, 16
    // bytes; a text or a blob as its place in texts. Both lists grow in place
    // (their items are plain data), so a whole ledger's keys and totals never
    // stand in memory twice.
    struct Held {
        qint64 bits;   // the integer, the double's bits, or the place in texts
        int type;      // SQLITE_INTEGER ... SQLITE_NULL
    };
    QList<qint64> keys;
    QList<Held> held;
    QList<QVariant> texts;
    auto hold = [&](int column) {
        Held v{0, scan.type(column)};
        switch (v.type) {
        case SQLITE_INTEGER:
            v.bits = scan.int64(column);
            break;
        case SQLITE_FLOAT:
            v.bits = std::bit_cast<qint64>(scan.real(column));
            break;
        case SQLITE_NULL:
            break;
        default:
            v.bits = texts.size();
            texts.append(scan.value(column));
            break;
        }
        held.append(v);
    };
    // The value as scan.value() gave it.
    auto valueOf = [&texts](const Held& v) {
        switch (v.type) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(v.bits));
        case SQLITE_FLOAT:
            return QVariant(std::bit_cast<double>(v.bits));
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        default:
            return texts.at(v.bits);
        }
    };
    qint64 rows = 0;
    bool ordered = true;
    while (scan.next()) {
        const qint64 key = scan.int64(0);
        ordered = ordered && (keys.isEmpty() || before(keys.constLast(), key));
        keys.append(key);
        if (byDate) {
            for (int i = 0; i < n; ++i)
                hold(i + 1);
        } else {
            for (int i = 0; i < n; ++i)
                record.setValue(i, scan.value(i + 1));
            fn(record);
        }
        if (++rows % kReportEvery == 0) {
            qint64 done = descending ? lastKey - key : key - firstKey;
            if (byDate) {
                const QDate day = QDate::fromString(scan.value(n + 1).toString(), Qt::ISODate);
                done = day.isValid() ? std::clamp<qint64>(m_progress.from.daysTo(day), 0, total) : 0;
            }
            if (stopped(done, total, error))
                return false;
        }
    }
    if (!scan.error().isEmpty()) {
        if (error)
            *error = scan.failure();
        return false;
    }
    if (stopped(total, total, error))
        return false;

    if (byDate) {
        // The rows in key order: most often they came so already (payments
        // are appended day by day), and only then is no order made.
        auto hand = [&](qsizetype i) {
            for (int c = 0; c < n; ++c)
                record.setValue(c, valueOf(held.at(i * n + c)));
            fn(record);
        };
        if (ordered) {
            for (qsizetype i = 0; i < keys.size(); ++i)
                hand(i);
        } else {
            std::vector<quint32> order(size_t(keys.size()));
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = quint32(i);
            std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return before(keys[a], keys[b]); });
            QList<qint64> sorted;
            sorted.reserve(keys.size());
            for (quint32 i : order) {
                hand(i);
                sorted << keys[i];
            }
            keys = std::move(sorted);
        }
    }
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
    // The keys are in the rows' order: ascending, or descending newest first,
    // or the two groups of firstWhere.
    auto from = m_keys.cbegin();
    if (afterKey > 0 && m_ranked) {
        from = std::find(m_keys.cbegin(), m_keys.cend(), afterKey);
        if (from != m_keys.cend())
            ++from;
    } else if (afterKey > 0) {
        from = m_select.newestFirst ? std::upper_bound(m_keys.cbegin(), m_keys.cend(), afterKey, std::greater<qint64>())
                                    : std::upper_bound(m_keys.cbegin(), m_keys.cend(), afterKey);
    }
    const auto to = from + std::min<qsizetype>(limit, m_keys.cend() - from);
    if (from == to)
        return true;
    if (m_ranked) {
        if (!fetchByKeys({}, from, to, rows, keys, error))
            return false;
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
    m_cancelled = false;
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        if (!m_error.failed())
            m_error = StoreError{StoreFailure::Other, db.lastError().text()};
        return false;
    }
    auto result = std::make_shared<QueryResult>(db, m_select);
    result->setProgress(m_progress);
    // A pass that shows its progress may take longer than a desk's statement.
    std::optional<LongStatements> longWork;
    if (m_progress.report)
        longWork.emplace(db);
    const bool ok = run(*result);
    // The callback belongs to this run only: it reports to a box that lives
    // as long as the window's handler. A later pass over the kept rows (an
    // export from the grid's menu) must never call into that box once it is
    // gone. The span of days stays: it still tells the pass its way along
    // the date's index.
    PassProgress kept = m_progress;
    kept.report = {};
    result->setProgress(kept);
    if (!ok) {
        m_cancelled = result->cancelled();
        return false;
    }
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
