// The ledger file's fast passes: straight on SQLite's handle, a statement
// of its own and its values as SQLite holds them (the driver's way through a
// QVariant per value is most of a long pass's time).
#include <QSqlRecord>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FirstKeys.h"
#include "KeyList.h"
#include "QueryPass.h"
#include "SqliteEngine.h"
#include "SqliteHandle.h"
#include "SqliteStatement.h"
#include "Statement.h"

using namespace querypass;

namespace {

quint64 (*g_digestFold)(quint64) = nullptr;
int g_recentForTests = 0;
bool g_lookThroughIndex = true;

// A value in the form two values are compared in by a distinct select:
// numbers by their numeric value (1 and 1.0 are one value), text and blobs
// by their bytes, and a null equal to a null.
SqliteStatement::Cell Canonical(SqliteStatement::Cell v)
{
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

bool SameValue(const SqliteStatement::Cell& a, const SqliteStatement::Cell& b)
{
    const SqliteStatement::Cell x = Canonical(a);
    const SqliteStatement::Cell y = Canonical(b);
    if (x.type != y.type)
        return false;
    switch (x.type) {
    case SQLITE_INTEGER:
        return x.integer == y.integer;
    case SQLITE_FLOAT:
        return x.real == y.real;
    case SQLITE_NULL:
        return true;
    default:
        return x.size == y.size && (x.size == 0 || std::memcmp(x.bytes, y.bytes, size_t(x.size)) == 0);
    }
}

// A row's values of a distinct select, copied from the statement with the
// row's key and the digest of its values: a row is settled after the next
// one is read, while the memory the filter and the recent table need for it
// is fetched.
class HeldRow {
public:
    void take(const SqliteStatement& s, int first, int count, qint64 key);
    qint64 key() const { return m_key; }
    quint64 digest() const { return m_digest; }
    const SqliteStatement::Cell* cells() const { return m_cells.data(); }
    // Whether the statement's current row holds the same values from first on.
    bool sameAs(const SqliteStatement& s, int first) const
    {
        for (size_t c = 0; c < m_cells.size(); ++c)
            if (!SameValue(m_cells[c], s.cell(first + int(c))))
                return false;
        return true;
    }

private:
    qint64 m_key = 0;
    quint64 m_digest = 0;
    std::vector<SqliteStatement::Cell> m_cells;
    std::string m_bytes;   // the texts' and blobs' bytes, one after another
};

void HeldRow::take(const SqliteStatement& s, int first, int count, qint64 key)
{
    m_key = key;
    m_cells.resize(size_t(count));
    m_bytes.clear();
    RowDigest d;
    for (int c = 0; c < count; ++c) {
        SqliteStatement::Cell& v = m_cells[size_t(c)];
        v = s.cell(first + c);
        if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
            // Where its bytes begin, until they are all copied.
            v.integer = qint64(m_bytes.size());
            m_bytes.append(v.bytes, size_t(v.size));
        }
    }
    for (SqliteStatement::Cell& v : m_cells) {
        if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
            v.bytes = m_bytes.data() + v.integer;
            v.integer = 0;
        }
        const SqliteStatement::Cell x = Canonical(v);
        switch (x.type) {
        case SQLITE_INTEGER:
            d.addInteger(x.integer);
            break;
        case SQLITE_FLOAT:
            d.addReal(x.real);
            break;
        case SQLITE_NULL:
            d.addNull();
            break;
        default:
            d.addBytes(x.bytes, size_t(x.size), x.type);
            break;
        }
    }
    m_digest = g_digestFold ? g_digestFold(d.value()) : d.value();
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

// The first and the last day a date column holds (invalid when none), each
// from its index.
bool DaySpanOf(sqlite3* h, const QString& table, const QString& column, QDate* first, QDate* last, StoreError* error)
{
    *first = *last = QDate();
    for (const bool latest : {false, true}) {
        SqliteStatement q(
            h,
            QStringLiteral("SELECT %1(%2) FROM %3")
                .arg(latest ? QStringLiteral("max") : QStringLiteral("min"), store::Quoted(column), table));
        const bool found = q.ok() && q.next();
        if (!q.error().isEmpty()) {
            if (error)
                *error = q.failure();
            return false;
        }
        if (found)
            (latest ? *last : *first) = dayOf(q.value(0));
    }
    return true;
}

// Whether an index of the table begins with one of the columns: a row with
// given values in them is then found without a walk through the table.
bool LeadsAnIndex(sqlite3* h, const QString& table, const QStringList& columns, bool* found, StoreError* error)
{
    *found = false;
    SqliteStatement q(h, QStringLiteral("SELECT ii.name FROM pragma_index_list(?) AS il, pragma_index_info(il.name) AS ii"
                                        " WHERE ii.seqno = 0"));
    if (!q.ok() || !q.bind({table})) {
        if (error)
            *error = q.failure();
        return false;
    }
    while (q.next())
        *found = *found || columns.contains(q.value(0).toString());
    if (!q.error().isEmpty()) {
        if (error)
            *error = q.failure();
        return false;
    }
    return true;
}

// A span of days that takes in more than this part of the ledger's days is
// read in key order straight through the table: going along the date's index
// costs a lookup of each row, and the rows would have to be put back in key
// order afterwards.
constexpr double kScanPart = 0.25;

} // namespace

void SetDigestFoldForTests(quint64 (*fold)(quint64))
{
    g_digestFold = fold;
}

void SetDistinctRecentForTests(int combinations, bool lookThroughIndex)
{
    g_recentForTests = combinations;
    g_lookThroughIndex = lookThroughIndex;
}

std::optional<bool> SqliteEngine::keyedPass(QueryResult& result, const QStringList& columns,
                                            const std::function<void(const QSqlRecord&)>& fn,
                                            StoreError* error) const
{
    if (!SqliteHandleOf(result.m_db))
        return std::nullopt;
    return result.keyedPass(columns, fn, {}, error);
}

std::optional<bool> SqliteEngine::keyedValuePass(QueryResult& result, const QString& column,
                                                 const std::function<void(const QVariant&)>& fn,
                                                 StoreError* error) const
{
    if (!SqliteHandleOf(result.m_db))
        return std::nullopt;
    return result.keyedPass({column}, {}, fn, error);
}

std::optional<bool> SqliteEngine::distinctPass(QueryResult& result, StoreError* error) const
{
    if (!SqliteHandleOf(result.m_db))
        return std::nullopt;
    return result.distinctPass(error);
}

bool QueryResult::distinctPass(StoreError* error)
{
    // One pass in key order (append order). Each distinct combination is
    // kept as the key of its first row. A combination met among the last
    // few thousand is found again by a digest of its values (and confirmed
    // against that row's stored values); any other that the filter of every
    // digest seen may have met is looked for among the earlier rows through
    // an index, by its values. Only a true repeat is left out, and the
    // memory held is the filter's few bits a row and the packed keys. The
    // grid then fetches its pages by the kept keys.
    sqlite3* h = SqliteHandleOf(m_db);
    const QStringList cols = columnsOf(m_select);
    const int n = int(cols.size());
    qint64 firstKey = 0, lastKey = 0;
    if (!KeySpanOf(h, m_select.table, &firstKey, &lastKey, error))
        return false;
    const qint64 span = lastKey - firstKey + 1;
    bool indexed = false;
    if (!LeadsAnIndex(h, m_select.table, cols, &indexed, error))
        return false;
    indexed = indexed && g_lookThroughIndex;

    QString sql = QStringLiteral("SELECT id, %1 FROM %2").arg(columnList(cols), m_select.table);
    if (!m_select.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_select.where;
    sql += QStringLiteral(" ORDER BY id");
    SqliteStatement scan(h, sql);
    SqliteStatement stored(h, QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(columnList(cols), m_select.table));
    // The earlier rows of the select with the same values (IS: a null
    // matches a null), each then compared as the pass compares.
    QString earlierSql = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(columnList(cols), m_select.table);
    if (!m_select.where.isEmpty())
        earlierSql += QStringLiteral("(") + m_select.where + QStringLiteral(") AND ");
    earlierSql += QStringLiteral("id < ?");
    for (const QString& c : cols)
        earlierSql += QStringLiteral(" AND ") + store::Quoted(c) + QStringLiteral(" IS ?");
    SqliteStatement earlier(h, earlierSql);
    if (!scan.ok() || !stored.ok() || !earlier.ok() || !scan.bind(m_select.binds)) {
        if (error)
            *error = !stored.ok() ? stored.failure() : !earlier.ok() ? earlier.failure() : scan.failure();
        return false;
    }
    if (stopped(0, span, error))
        return false;
    // Without an index to look through, every combination stays in the
    // exact table.
    RecentKeys recent(g_recentForTests > 0 ? g_recentForTests : indexed ? 1 << 13 : 1 << 16, !indexed);
    SeenFilter seen(indexed ? span : 0);
    KeyList kept;
    qint64 rows = 0;
    const QVariantList whereBinds = m_select.binds;
    // Whether the row held is a repeat of an earlier row of the select; false
    // with error set when a row could not be read.
    bool failed = false;
    auto repeats = [&](const HeldRow& row) {
        auto same = [&](qint64 other) {
            // Every statement reads the same snapshot: the pass holds its
            // read transaction until it ends.
            if (!stored.bind({other}) || !stored.next()) {
                if (!stored.error().isEmpty()) {
                    failed = true;
                    if (error)
                        *error = stored.failure();
                }
                return false;
            }
            return row.sameAs(stored, 0);
        };
        if (!indexed)
            return !recent.insert(row.digest(), row.key(), same);
        // The filter has seen every combination kept so far: one it has
        // not seen is new for sure, and none of the recent table holds it.
        if (!seen.insert(row.digest())) {
            recent.add(row.digest(), row.key());
            return false;
        }
        if (!recent.insert(row.digest(), row.key(), same) || failed)
            return !failed;
        if (!earlier.bind(whereBinds + QVariantList{row.key()})
            || !earlier.bindCells(int(whereBinds.size()) + 2, row.cells(), n)) {
            failed = true;
            if (error)
                *error = earlier.failure();
            return false;
        }
        bool found = false;
        while (!found && earlier.next())
            found = row.sameAs(earlier, 0);
        if (!earlier.error().isEmpty()) {
            failed = true;
            if (error)
                *error = earlier.failure();
        }
        earlier.reset();
        return found;
    };
    // Two rows held in turn: the one read last, and the one read before,
    // which is settled once the step to the next row is made.
    HeldRow held[2];
    int last = -1;
    auto settle = [&](const HeldRow& row) {
        const bool repeat = repeats(row);
        if (!failed && !repeat)
            kept.append(row.key());
        return !failed;
    };
    while (scan.next()) {
        if (last >= 0 && !settle(held[last]))
            return false;
        last = last == 0 ? 1 : 0;
        HeldRow& row = held[last];
        const qint64 key = scan.int64(0);
        row.take(scan, 1, n, key);
        if (indexed)
            seen.prefetch(row.digest());
        recent.prefetch(row.digest());
        if (++rows % kReportEvery == 0 && stopped(key - firstKey, span, error))
            return false;
    }
    if (last >= 0 && !settle(held[last]))
        return false;
    if (!scan.error().isEmpty()) {
        if (error)
            *error = scan.failure();
        return false;
    }
    if (stopped(span, span, error))
        return false;
    m_keys = m_select.newestFirst ? kept.reversed() : std::move(kept);
    m_keyed = true;
    m_count = m_keys.size();
    return true;
}

bool QueryResult::keyedPass(const QStringList& columns, const RowFn& fn, const ValueFn& value, StoreError* error)
{
    // The pass keeps each row's key, so the grid's pages are fetched by key
    // and never scan the table for the condition again (a condition that few
    // rows meet would make every page a long scan).
    sqlite3* h = SqliteHandleOf(m_db);
    const QStringList cols = columns.isEmpty() ? columnsOf(m_select) : columns;
    const int n = int(cols.size());
    QSqlRecord record = recordOf(cols);
    const bool dated = !m_progress.dateColumn.isEmpty() && m_progress.from.isValid() && m_progress.to.isValid();
    // Along the date's index for a span that is a small part of the ledger;
    // through the table in key order for a longer one, its progress still
    // told by the day of the row reached (rows are appended day by day).
    bool byDate = dated;
    if (dated) {
        QDate first, last;
        if (!DaySpanOf(h, m_select.table, m_progress.dateColumn, &first, &last, error))
            return false;
        // A pass that reads nothing but the key and the date reads the date's
        // index alone (it holds both), which costs no more a row than the
        // table and passes only the span's rows, however the rows lie
        // among the days.
        const bool covered = std::all_of(cols.begin(), cols.end(), [&](const QString& c) {
            return c == QLatin1String("id") || c == m_progress.dateColumn;
        });
        if (first.isValid() && last.isValid() && !covered) {
            const qint64 all = first.daysTo(last) + 1;
            const qint64 taken = std::max(first, m_progress.from).daysTo(std::min(last, m_progress.to)) + 1;
            byDate = all <= 0 || double(taken) <= kScanPart * double(all);
        }
    }

    qint64 total = 0, firstKey = 0, lastKey = 0;
    // Whether a key comes before another in the rows' order.
    const bool descending = m_select.newestFirst;
    auto before = [descending](qint64 a, qint64 b) { return descending ? a > b : a < b; };
    QString sql = QStringLiteral("SELECT id, ") + columnList(cols);
    if (dated)
        sql += QStringLiteral(", ") + store::Quoted(m_progress.dateColumn);
    sql += QStringLiteral(" FROM ") + m_select.table;
    if (dated && !byDate)
        sql += QStringLiteral(" NOT INDEXED");
    if (!m_select.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_select.where;
    if (byDate) {
        // Along the date's index: no sort before the first row, and the day
        // reached tells the progress.
        sql += QStringLiteral(" ORDER BY ") + store::Quoted(m_progress.dateColumn);
        total = m_progress.from.daysTo(m_progress.to) + 1;
    } else {
        sql += QStringLiteral(" ORDER BY id") + order();
        if (dated)
            total = m_progress.from.daysTo(m_progress.to) + 1;
        else if (m_progress.report && !KeySpanOf(h, m_select.table, &firstKey, &lastKey, error))
            return false;
        else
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
    // The keys: packed as they come in key order; along the date's index
    // held plain until they are put in key order.
    KeyList packed;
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
    qint64 previous = 0;
    while (scan.next()) {
        const qint64 key = scan.int64(0);
        ordered = ordered && (rows == 0 || before(previous, key));
        previous = key;
        if (byDate) {
            keys.append(key);
            for (int i = 0; i < n; ++i)
                hold(i + 1);
        } else {
            packed.append(key);
            if (fn) {
                for (int i = 0; i < n; ++i)
                    record.setValue(i, scan.value(i + 1));
                fn(record);
            } else {
                value(scan.value(1));
            }
        }
        if (++rows % kReportEvery == 0) {
            qint64 done = descending ? lastKey - key : key - firstKey;
            if (dated) {
                const QDate day = dayOf(scan.value(n + 1));
                // Along the index the days grow; in key order newest first they shrink.
                const qint64 reached = descending && !byDate ? day.daysTo(m_progress.to) : m_progress.from.daysTo(day);
                done = day.isValid() ? std::clamp<qint64>(reached, 0, total) : 0;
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
            if (!fn) {
                value(valueOf(held.at(i)));
                return;
            }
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
            for (quint32 i : order) {
                hand(i);
                packed.append(keys[i]);
            }
        }
        if (ordered)
            packed = KeyList::fromList(keys);
    }
    m_keys = std::move(packed);
    m_keyed = true;
    m_count = m_keys.size();
    return true;
}
