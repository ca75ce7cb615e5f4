#include "QueryControl.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QSet>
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

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "ConnString.h"
#include "Database.h"
#include "FirstKeys.h"
#include "Schema.h"
#include "ServerSession.h"
#include "Statement.h"
#include "QueryPass.h"
#include "StoreEngine.h"

namespace querypass {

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

QSqlRecord recordOf(const QStringList& names)
{
    QSqlRecord r;
    for (const QString& n : names)
        r.append(QSqlField(n));
    return r;
}

QDate dayOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

} // namespace querypass

using namespace querypass;

namespace {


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
    q.setForwardOnly(!StoreEngine::of(q.driver()).readsResultsWhole());
    return store::Run(q, sql, binds, error);
}

// The rows of an executed page query whose first column is the key.
void collectPage(QSqlQuery& q, QList<QSqlRecord>& rows, QList<qint64>& keys)
{
    // The fields are made once, from the first row (a driver's record()
    // names and types every field anew, most of a page's cost); each row
    // is that record with its own values.
    QSqlRecord shape;
    int columns = -1;
    while (q.next()) {
        if (columns < 0) {
            shape = q.record();
            shape.remove(0);
            columns = int(shape.count());
        }
        keys << q.value(0).toLongLong();
        QSqlRecord r = shape;
        for (int c = 0; c < columns; ++c)
            r.setValue(c, q.value(c + 1));
        rows << r;
    }
    q.finish();
}

const QString kStopped = QStringLiteral("stopped by the operator");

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
        q.exec(QStringLiteral("DROP TABLE IF EXISTS ") + StoreEngine::of(m_db).tempTable(m_temp));
    }
}

QString QueryResult::source() const
{
    return m_temp.isEmpty() ? m_select.table : StoreEngine::of(m_db).tempTable(m_temp);
}

QString QueryResult::order() const
{
    return m_select.newestFirst ? QStringLiteral(" DESC") : QString();
}

QString QueryResult::keyColumn() const
{
    return m_temp.isEmpty() ? QStringLiteral("id") : StoreEngine::of(m_db).tempKey();
}

bool QueryResult::run(StoreError* error)
{
    m_cancelled = false;
    if (!validSelect(m_select, error))
        return false;
    if (!m_select.firstWhere.isEmpty() && !m_select.distinct)
        return rankedRun(error);
    const StoreEngine& engine = StoreEngine::of(m_db);
    if (m_select.distinct)
        if (const std::optional<bool> done = engine.distinctPass(*this, error))
            return *done;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    QString countSql;
    if (m_select.distinct) {
        // The server builds the distinct rows in one statement: the run can
        // be stopped before it and after it.
        if (m_progress.report && stopped(0, 1, error))
            return false;
        m_temp = QStringLiteral("tavrisk_q%1").arg(g_tempCounter.fetchAndAddRelaxed(1));
        const QStringList create
            = engine.createDistinctTemp(m_temp, columnList(columnsOf(m_select)), m_select.table, m_select.where);
        for (int i = 0; i < create.size(); ++i) {
            const bool last = i == create.size() - 1;
            if (!execBound(q, create.at(i), last ? m_select.binds : QVariantList(), error)) {
                if (i > 0)
                    QSqlQuery(m_db).exec(QStringLiteral("DROP TABLE IF EXISTS ") + engine.tempTable(m_temp));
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
    m_keys = KeyList::fromList(keys);
    m_keyed = true;
    m_ranked = true;
    m_count = m_keys.size();
    return true;
}

bool QueryResult::fetchByKeys(const QStringList& columns, const QList<qint64>& wanted, QList<QSqlRecord>& rows,
                              QList<qint64>& keys, StoreError* error) const
{
    QVariantList binds;
    QHash<qint64, qsizetype> place;
    for (qsizetype i = 0; i < wanted.size(); ++i)
        place.insert(wanted.at(i), i);
    // A distinct result kept in a temporary table is read from there by its
    // own key; every other from the select's table by id.
    const QString key = keyColumn();
    const QString sql = QStringLiteral("SELECT %1 AS tavrisk_key, %2 FROM %3 WHERE %4 ORDER BY %1")
                            .arg(key, columnList(columns.isEmpty() ? columnsOf(m_select) : columns), source(),
                                 StoreEngine::of(m_db).keyIn(key, wanted, &binds));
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

bool QueryResult::fetchRows(const QList<qint64>& keys, QList<QSqlRecord>& rows, QList<qint64>& found,
                            StoreError* error) const
{
    if (keys.isEmpty())
        return true;
    reopenIfLost();
    return fetchByKeys({}, keys, rows, found, error);
}

void QueryResult::reopenIfLost() const
{
    // A grid reads its pages long after the run, each as an action of its
    // own: a server session lost since is opened anew first, as for any
    // other statement (not in the action that met the loss).
    QSqlDatabase db = m_db;
    Database::reopenIfLost(db);
}

namespace {

// A row's values in the form a distinct select compares them: numbers by
// their value (1 and 1.0 are one), texts by their characters, dates by
// their day, and a null equal to a null.
QByteArray DistinctForm(const QSqlRecord& r, int from)
{
    QByteArray form;
    for (int i = from; i < r.count(); ++i) {
        const QVariant v = r.value(i);
        QByteArray part;
        if (v.isNull()) {
            part = "N";
        } else {
            switch (v.metaType().id()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float: {
                const double d = v.toDouble();
                if (d == std::floor(d) && std::abs(d) < 9.0e15)
                    part = "I" + QByteArray::number(qint64(d));
                else
                    part = "R" + QByteArray::number(d, 'g', 17);
                break;
            }
            case QMetaType::QDate:
                part = "D" + v.toDate().toString(Qt::ISODate).toUtf8();
                break;
            default:
                part = "T" + v.toString().toUtf8();
                break;
            }
        }
        form += QByteArray::number(part.size()) + ':' + part;
    }
    return form;
}

// The first rows of a long run are looked for among this many rows from the
// start of the table: a short walk, whatever the select.
constexpr int kFirstRowsWalk = 50000;
// A screen of a grid, and more.
constexpr int kFirstScreenRows = 256;

// -1: the engine's own (see runResult).
int g_firstScreenAfterMs = -1;

} // namespace

void SetFirstScreenAfterForTests(int ms)
{
    g_firstScreenAfterMs = ms;
}

std::shared_ptr<QueryResult> QueryResult::firstRows(int wanted) const
{
    // A distinct select newest first keys each combination by its first
    // row but lists them from the newest: a walk from the newest end meets
    // their last rows first.
    if ((!m_select.firstWhere.isEmpty() && !m_select.distinct) || (m_select.distinct && m_select.newestFirst))
        return nullptr;
    // The rows of a short walk in the rows' order (key order) that meet the
    // condition are the first rows of the result: no row outside the walk
    // comes before them. For a distinct select, each combination met first
    // in the walk is a row of the result, in that order, keyed by its first
    // row as the pass keys it. The walk stops at the end of the table, so a
    // condition met only further on gives no first rows (the run then shows
    // its rows when it ends).
    const QStringList cols = columnsOf(m_select);
    const QString list = columnList(cols);
    const QString hit = m_select.where.isEmpty() ? QStringLiteral("1 = 1") : QStringLiteral("(") + m_select.where + u')';
    const QString sql = QStringLiteral("SELECT id, %1 FROM (SELECT id, %1, CASE WHEN %2 THEN 1 ELSE 0 END AS tavrisk_hit"
                                       " FROM %3 ORDER BY id%4 LIMIT ?) AS walked WHERE tavrisk_hit = 1 ORDER BY id%4"
                                       " LIMIT ?")
                            .arg(list, hit, m_select.table, order());
    // A distinct select reads further for its combinations: a few repeats
    // are no reason to show fewer rows.
    const int hits = m_select.distinct ? 8 * wanted : wanted;
    QSqlQuery q(m_db);
    if (!execBound(q, sql, m_select.binds + QVariantList{kFirstRowsWalk, hits}, nullptr))
        return nullptr;
    QList<qint64> keys;
    QSet<QByteArray> seen;
    while (keys.size() < wanted && q.next()) {
        const QSqlRecord r = q.record();
        if (m_select.distinct) {
            const QByteArray form = DistinctForm(r, 1);
            if (seen.contains(form))
                continue;
            seen.insert(form);
        }
        keys << r.value(0).toLongLong();
    }
    const bool failed = q.lastError().isValid();
    q.finish();
    if (failed || keys.isEmpty())
        return nullptr;
    auto first = std::make_shared<QueryResult>(m_db, m_select);
    first->m_keys = KeyList::fromList(keys);
    first->m_keyed = true;
    first->m_ranked = true;
    first->m_counted = false;
    first->m_count = first->m_keys.size();
    return first;
}

bool QueryResult::forEach(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn,
                          StoreError* error) const
{
    // Every row of a long list (an export, a report) may take a while.
    LongStatements longWork(m_db);
    if (m_ranked) {
        constexpr qsizetype kChunk = 500;
        for (qsizetype from = 0; from < m_keys.size(); from += kChunk) {
            QList<QSqlRecord> rows;
            QList<qint64> keys;
            if (!fetchByKeys(columns, m_keys.mid(from, kChunk), rows, keys, error))
                return false;
            for (const QSqlRecord& r : rows)
                fn(r);
        }
        return true;
    }
    if (!m_keyed)
        return pass(columns, false, [&fn](qint64, const QSqlRecord& r) { fn(r); }, error);
    // The rows of the run are those of its keys (for a distinct select, the
    // first row of each combination): the select's rows in key order (newest
    // first: descending), merged with the kept keys.
    const bool descending = m_select.newestFirst;
    KeyList::Reader reader(m_keys);
    qint64 next = 0;
    bool more = reader.next(&next);
    return pass(columns, true, [&](qint64 key, const QSqlRecord& r) {
        while (more && (descending ? next > key : next < key))
            more = reader.next(&next);
        if (more && next == key)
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
    const StoreEngine& engine = StoreEngine::of(m_db);
    const bool alongDate = withKey && byDate && m_temp.isEmpty() && engine.readsResultsWhole();
    QString sql = QStringLiteral("SELECT ") + (withKey ? keyColumn() + QStringLiteral(", ") : QString())
        + columnList(cols) + QStringLiteral(" FROM ") + source();
    const bool filtered = m_temp.isEmpty() && !m_select.where.isEmpty();
    if (filtered)
        sql += QStringLiteral(" WHERE ") + m_select.where;
    sql += QStringLiteral(" ORDER BY ")
        + (alongDate ? store::Quoted(m_progress.dateColumn) : keyColumn() + order());
    store::Prepared p(m_db, sql, !engine.readsResultsWhole());
    QSqlQuery& q = p.query();
    if (!store::Run(p, filtered ? m_select.binds : QVariantList(), error))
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
    const std::unique_ptr<HeldResult> sent = engine.heldResult(q);
    if (alongDate && !sent) {
        if (error)
            *error = StoreError{StoreFailure::Other, QStringLiteral("a pass along a date needs the whole result")};
        q.finish();
        return false;
    }
    const int rowsSent = sent ? sent->rows() : 0;
    const bool int8Key = sent && withKey && sent->isInt64(0);
    auto keyAt = [&](int at) {
        qint64 key = 0;
        if (int8Key && !sent->isNull(at, 0) && sent->int64At(at, 0, &key))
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
        if (sent)
            real[size_t(c)] = sent->isReal(c + first);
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
                if (sent->isNull(at, column)) {
                    // As the driver gives a null: no value, of the column's type.
                    row.setValue(c, QVariant(metaTypes[size_t(c)], nullptr));
                    continue;
                }
                double value = 0;
                if (real[size_t(c)] && sent->realAt(at, column, &value)) {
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

bool QueryResult::runPassing(const QString& column, const std::function<void(const QVariant&)>& fn,
                             StoreError* error)
{
    // The engine's own pass hands the values straight (the file's, and the
    // server's long one); elsewhere each row's record gives its value.
    m_cancelled = false;
    if (!m_select.distinct) {
        if (!validSelect(m_select, error))
            return false;
        m_firstPage.clear();
        if (const std::optional<bool> done = StoreEngine::of(m_db).keyedValuePass(*this, column, fn, error))
            return *done;
    }
    return runPassing(QStringList{column}, [&fn](const QSqlRecord& r) { fn(r.value(0)); }, error);
}

bool QueryResult::runPassing(const QStringList& columns, const std::function<void(const QSqlRecord&)>& fn,
                             StoreError* error)
{
    m_cancelled = false;
    if (m_select.distinct)
        return run(error) && forEach(columns, fn, error);
    if (!validSelect(m_select, error))
        return false;
    // A short pass that reads every column of the select keeps its first
    // rows as they come: they are the grid's first page, which then costs
    // no statement of its own (a licence's history).
    const QStringList shown = columnsOf(m_select);
    const QStringList& read = columns.isEmpty() ? shown : columns;
    QList<int> places;
    for (const QString& c : shown)
        places << int(read.indexOf(c));
    const bool keeping = !m_progress.report && !places.contains(-1);
    QList<QSqlRecord> first;
    const RowFn passing = !keeping ? fn : RowFn([&](const QSqlRecord& r) {
        if (first.size() < kKeptFirstRows) {
            QSqlRecord row = recordOf(shown);
            for (int i = 0; i < places.size(); ++i)
                row.setValue(i, r.value(places.at(i)));
            first << row;
        }
        fn(r);
    });
    m_firstPage.clear();
    if (const std::optional<bool> done = StoreEngine::of(m_db).keyedPass(*this, columns, passing, error)) {
        if (*done)
            m_firstPage = std::move(first);
        return *done;
    }
    // The pass that gives the count also keeps each row's key, so the grid's
    // pages are fetched by key and never scan the table for the condition
    // again (a condition that few rows meet would make every page a long scan).
    KeyList keys;
    if (!pass(columns, true, [&](qint64 key, const QSqlRecord& r) { keys.append(key); passing(r); }, error))
        return false;
    m_keys = std::move(keys);
    m_keyed = true;
    m_count = m_keys.size();
    m_firstPage = std::move(first);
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

bool QueryResult::fetchPage(qint64 afterKey, int limit, QList<QSqlRecord>& rows, QList<qint64>& keys,
                            StoreError* error) const
{
    reopenIfLost();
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
    const QVariantList binds = (filtered ? m_select.binds : QVariantList()) + QVariantList{after, limit};
    store::Prepared p(m_db, sql, !StoreEngine::of(m_db).readsResultsWhole());
    if (!store::Run(p, binds, error))
        return false;
    collectPage(p.query(), rows, keys);
    return true;
}

bool QueryResult::fetchKeyed(qint64 afterKey, int limit, QList<QSqlRecord>& rows, QList<qint64>& keys,
                             StoreError* error) const
{
    // The keys are in the rows' order: ascending, or descending newest first,
    // or the two groups of firstWhere.
    qsizetype from = 0;
    if (afterKey > 0 && m_ranked) {
        from = m_keys.indexOf(afterKey);
        from = from < 0 ? m_keys.size() : from + 1;
    } else if (afterKey > 0) {
        from = m_keys.upperBound(afterKey, m_select.newestFirst);
    }
    const QList<qint64> wanted = m_keys.mid(from, limit);
    const qsizetype to = from + wanted.size();
    if (wanted.isEmpty())
        return true;
    // The first page as the pass read it, once.
    if (from == 0 && m_firstPage.size() >= wanted.size()) {
        rows += m_firstPage.mid(0, wanted.size());
        keys += wanted;
        m_firstPage.clear();
        return true;
    }
    if (m_ranked) {
        if (!fetchByKeys({}, wanted, rows, keys, error))
            return false;
    } else {
        QVariantList binds;
        const QString sql = QStringLiteral("SELECT id AS tavrisk_key, %1 FROM %2 WHERE %3 ORDER BY id")
                                .arg(columnList(columnsOf(m_select)), m_select.table,
                                     StoreEngine::of(m_db).keyIn(QStringLiteral("id"), wanted, &binds))
            + order();
        store::Prepared p(m_db, sql, !StoreEngine::of(m_db).readsResultsWhole());
        if (!store::Run(p, binds, error))
            return false;
        collectPage(p.query(), rows, keys);
    }
    // Rows removed since the pass leave gaps: fill the page from further on,
    // so a short page still means the end.
    const int missing = limit - int(rows.size());
    if (missing > 0 && to < m_keys.size()) {
        QList<QSqlRecord> more;
        QList<qint64> moreKeys;
        if (!fetchKeyed(wanted.constLast(), missing, more, moreKeys, error))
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

bool QueryControl::refreshColumn(const QString& column, const std::function<void(const QVariant&)>& fn)
{
    return runResult([&](QueryResult& r) { return r.runPassing(column, fn, &m_error); });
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
    // A run that is still going after a moment shows its first rows while it
    // counts the rest: at its first report after that moment they are looked
    // for once, on the same connection (the file's pass then reads the same
    // snapshot), and handed to the window.
    QElapsedTimer running;
    bool looked = false;
    if (m_firstScreen && m_progress.report) {
        // The file's passes, and the server's passes in key order (a
        // stretch of rows at a time through a cursor), report as they go: a
        // run still going after 300 ms is a long one, and a short list pays
        // for no walk. The server's distinct pass reports only before and
        // after its grouping, which it cannot interrupt: at its first.
        const int after = g_firstScreenAfterMs >= 0                                   ? g_firstScreenAfterMs
            : StoreEngine::of(db).readsResultsWhole() && m_select.distinct ? 0
                                                                                      : 300;
        running.start();
        PassProgress watched = m_progress;
        watched.report = [&, after, report = m_progress.report, run = result.get()](qint64 done, qint64 total) {
            if (!looked && running.elapsed() >= after) {
                looked = true;
                if (std::shared_ptr<QueryResult> first = run->firstRows(kFirstScreenRows))
                    m_firstScreen(std::move(first));
            }
            return report(done, total);
        };
        result->setProgress(watched);
    }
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

void QueryResult::holdRows(const QList<qint64>& keys, QList<QSqlRecord> rows)
{
    m_cancelled = false;
    m_keys = KeyList::fromList(keys);
    m_keyed = true;
    m_count = m_keys.size();
    if (rows.size() > kKeptFirstRows)
        rows.resize(kKeptFirstRows);
    m_firstPage = std::move(rows);
}

void QueryControl::setRows(const QList<qint64>& keys, QList<QSqlRecord> rows)
{
    m_error = StoreError();
    m_cancelled = false;
    auto result = std::make_shared<QueryResult>(database(), m_select);
    result->holdRows(keys, std::move(rows));
    m_result = std::move(result);
}
