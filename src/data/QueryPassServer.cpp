// The server ledger's fast passes: a result the client library holds whole,
// its keys and numbers read straight from it; and the long passes, whose
// keys (and the values a pass hands on) stream through a cursor in the
// server's binary form, a stretch at a time, so the client never holds a
// whole result.
#include <QDate>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <limits>
#include <optional>
#include <vector>

#include "QueryPass.h"
#include "ServerEngine.h"
#include "ServerSession.h"
#include "Statement.h"

using namespace querypass;

namespace {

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
constexpr Oid kBoolType = 16;
constexpr Oid kInt8Type = 20;
constexpr Oid kInt2Type = 21;
constexpr Oid kInt4Type = 23;
constexpr Oid kTextType = 25;
constexpr Oid kFloat4Type = 700;
constexpr Oid kFloat8Type = 701;
constexpr Oid kBpcharType = 1042;
constexpr Oid kVarcharType = 1043;
constexpr Oid kDateType = 1082;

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

class PgHeldResult final : public HeldResult {
public:
    explicit PgHeldResult(PGresult* result) : m_result(result)
    {
        const int n = PQnfields(result);
        m_types.reserve(size_t(n));
        for (int c = 0; c < n; ++c)
            m_types.push_back(PQftype(result, c));
    }

    int rows() const override { return PQntuples(m_result); }
    bool isInt64(int column) const override { return m_types[size_t(column)] == kInt8Type; }
    bool isReal(int column) const override
    {
        const Oid type = m_types[size_t(column)];
        return type == kFloat8Type || type == kFloat4Type;
    }
    bool isNull(int row, int column) const override { return PQgetisnull(m_result, row, column); }
    bool int64At(int row, int column, qint64* value) const override
    {
        return ParseInt64(PQgetvalue(m_result, row, column), value);
    }
    bool realAt(int row, int column, double* value) const override
    {
        return ParseDouble(PQgetvalue(m_result, row, column), value);
    }

private:
    PGresult* m_result;
    std::vector<Oid> m_types;
};

} // namespace

std::unique_ptr<HeldResult> ServerEngine::heldResult(const QSqlQuery& q) const
{
    if (PGresult* sent = PgResultOf(q))
        return std::make_unique<PgHeldResult>(sent);
    return nullptr;
}

namespace {

// A select's text with Qt's positional placeholders (?) as the server's
// numbered ones ($1, $2, ...); a ? inside a quoted text or name stays.
QString NumberedPlaceholders(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    QChar quote;
    int n = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    return out;
}

// A bound value as the server's text form takes it (null: no value).
std::optional<QByteArray> ParameterText(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    switch (v.metaType().id()) {
    case QMetaType::Bool: return QByteArray(v.toBool() ? "true" : "false");
    case QMetaType::Double:
    case QMetaType::Float: return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    default: return v.toString().toUtf8();
    }
}

// The server's binary forms, network byte order.
qint64 Int64Of(const char* p)
{
    quint64 v;
    std::memcpy(&v, p, 8);
    return qint64(qFromBigEndian(v));
}
qint32 Int32Of(const char* p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return qint32(qFromBigEndian(v));
}

// A column's value in a binary result as the driver gives it; false for a
// type the store's tables never hold.
bool BinaryValue(const PGresult* r, int row, int column, QVariant* value)
{
    const Oid type = PQftype(r, column);
    if (PQgetisnull(r, row, column)) {
        switch (type) {
        case kInt8Type:
        case kInt2Type:
        case kInt4Type:
            *value = QVariant(type == kInt8Type ? QMetaType::fromType<qlonglong>() : QMetaType::fromType<int>());
            return true;
        case kFloat4Type:
        case kFloat8Type: *value = QVariant(QMetaType::fromType<double>()); return true;
        case kDateType: *value = QVariant(QMetaType::fromType<QDate>()); return true;
        case kBoolType: *value = QVariant(QMetaType::fromType<bool>()); return true;
        default: *value = QVariant(QMetaType::fromType<QString>()); return true;
        }
    }
    const char* p = PQgetvalue(r, row, column);
    const int size = PQgetlength(r, row, column);
    switch (type) {
    case kInt8Type: *value = size == 8 ? QVariant(qlonglong(Int64Of(p))) : QVariant(); return size == 8;
    case kInt4Type: *value = QVariant(int(Int32Of(p))); return size == 4;
    case kInt2Type:
        *value = QVariant(int(qint16(qFromBigEndian(*reinterpret_cast<const quint16*>(p)))));
        return size == 2;
    case kFloat8Type: *value = QVariant(std::bit_cast<double>(quint64(Int64Of(p)))); return size == 8;
    case kFloat4Type: *value = QVariant(double(std::bit_cast<float>(quint32(Int32Of(p))))); return size == 4;
    case kDateType: {
        // Days from 2000-01-01; the server's infinities are no day.
        const qint32 days = Int32Of(p);
        *value = days == std::numeric_limits<qint32>::max() || days == std::numeric_limits<qint32>::min()
            ? QVariant(QDate())
            : QVariant(QDate(2000, 1, 1).addDays(days));
        return size == 4;
    }
    case kBoolType: *value = QVariant(size == 1 && *p != 0); return size == 1;
    case kTextType:
    case kVarcharType:
    case kBpcharType: *value = QVariant(QString::fromUtf8(p, size)); return true;
    default: return false;
    }
}

// A cursor over one select on the connection's session: its rows come a
// stretch at a time in the server's binary form. Outside a transaction it
// runs in a read-only one of its own, ended with the cursor; inside one
// (a write transaction of the caller's) it leaves that transaction be.
class Cursor {
public:
    Cursor(const QSqlDatabase& db, PGconn* conn)
        : m_db(db)
        , m_conn(conn)
    {
    }
    ~Cursor() { close(); }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool open(const QString& sql, const QVariantList& binds, StoreError* error)
    {
        store::EndPendingResults(m_db);
        const PGTransactionStatusType state = PQtransactionStatus(m_conn);
        if (state != PQTRANS_IDLE && state != PQTRANS_INTRANS)
            return fail(nullptr, error, "the session is not ready for a cursor");
        if (state == PQTRANS_IDLE) {
            // The pass's own sorts and groups stay in memory, and its plan is
            // made for the whole result, not its first rows. A plan compiled
            // to machine code costs more to make than it saves on a pass
            // that streams its rows out (seen at 1 to 3 s on twenty million
            // rows). One round trip for the four.
            m_began = true;
            if (!command("BEGIN READ ONLY; SET LOCAL work_mem = '64MB'; SET LOCAL cursor_tuple_fraction = 1;"
                         " SET LOCAL jit = off",
                         error))
                return false;
        }
        std::vector<std::optional<QByteArray>> texts;
        texts.reserve(size_t(binds.size()));
        for (const QVariant& b : binds)
            texts.push_back(ParameterText(store::TextBind(b)));
        std::vector<const char*> values;
        for (const auto& t : texts)
            values.push_back(t ? t->constData() : nullptr);
        const QByteArray declare = ("DECLARE tavrisk_pass NO SCROLL CURSOR FOR " + NumberedPlaceholders(sql)).toUtf8();
        PGresult* r = PQexecParams(m_conn, declare.constData(), int(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            fail(r, error, nullptr);
        PQclear(r);
        m_open = ok;
        return ok;
    }

    // Asks for the next stretch of rows without waiting for it, so the
    // server makes it while the client reads the one before; nothing once
    // a stretch came short (it was the last).
    bool request(int rows, StoreError* error)
    {
        if (m_done || m_pending)
            return true;
        const QByteArray sql = "FETCH FORWARD " + QByteArray::number(rows) + " FROM tavrisk_pass";
        if (!PQsendQueryParams(m_conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1))
            return fail(nullptr, error, nullptr);
        m_asked = rows;
        m_pending = true;
        return true;
    }

    // The stretch asked for (an empty result at the end); null on failure.
    PGresult* take(StoreError* error)
    {
        if (!m_pending)
            return PQmakeEmptyPGresult(m_conn, PGRES_TUPLES_OK);
        PGresult* result = nullptr;
        while (PGresult* r = PQgetResult(m_conn)) {
            if (!result)
                result = r;
            else
                PQclear(r);
        }
        m_pending = false;
        if (!result || PQresultStatus(result) != PGRES_TUPLES_OK) {
            fail(result, error, nullptr);
            PQclear(result);
            return nullptr;
        }
        m_done = PQntuples(result) < m_asked;
        return result;
    }

    // Reads what the server has sent of the stretch asked for, so that it
    // goes on making it instead of waiting on a full socket.
    void pump()
    {
        if (m_pending && PQconsumeInput(m_conn))
            PQisBusy(m_conn);
    }

    // Ends the cursor (and the transaction of its own); false when that failed.
    bool close(StoreError* error = nullptr)
    {
        bool ok = true;
        // A stretch still asked for is read and let go first: the session
        // takes no other statement before it.
        if (m_pending) {
            while (PGresult* r = PQgetResult(m_conn))
                PQclear(r);
            m_pending = false;
        }
        const bool live = PQstatus(m_conn) == CONNECTION_OK;
        const bool healthy = live && PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
        if (m_began && live) {
            // The transaction of its own ends the cursor with it.
            ok = command(healthy ? "COMMIT" : "ROLLBACK", error);
        } else if (m_open && healthy) {
            ok = command("CLOSE tavrisk_pass", error);
        }
        m_open = false;
        m_began = false;
        return ok;
    }

private:
    bool command(const char* sql, StoreError* error)
    {
        PGresult* r = PQexec(m_conn, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            fail(r, error, nullptr);
        PQclear(r);
        return ok;
    }
    // The failure named as the driver's would be: the server's words and
    // state, or a session that is gone.
    bool fail(const PGresult* r, StoreError* error, const char* why)
    {
        if (!error)
            return false;
        const QString said = why ? QString::fromLatin1(why)
                                 : QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn)).trimmed();
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        *error = StoreErrorOf(QSqlError(QStringLiteral("pass"), said, QSqlError::StatementError,
                                        state ? QString::fromLatin1(state) : QString()),
                              m_db.driver());
        return false;
    }

    QSqlDatabase m_db;
    PGconn* m_conn;
    bool m_began = false;
    bool m_open = false;
    bool m_done = false;
    bool m_pending = false;
    int m_asked = 0;
};

// The first and the last key of a table (0 for none).
bool KeySpanOf(const QSqlDatabase& db, const QString& table, qint64* first, qint64* last, StoreError* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!store::Run(q, QStringLiteral("SELECT min(id), max(id) FROM ") + table, {}, error) || !q.next()) {
        if (error && !error->failed())
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    *first = q.value(0).toLongLong();
    *last = q.value(1).toLongLong();
    return true;
}

// Rows a stretch: a few round trips over a whole ledger, a few megabytes held.
constexpr int kStretch = 32768;
int g_stretchForTests = 0;
int Stretch(int rows)
{
    return g_stretchForTests > 0 ? g_stretchForTests : rows;
}
// While a stretch is read, what the server has sent of the next is taken in
// every so many rows (a mask: one less than a power of two).
constexpr int kPumpEvery = 1023;

}   // namespace

void SetPassStretchForTests(int rows)
{
    g_stretchForTests = rows;
}

std::optional<bool> ServerEngine::keyedPass(QueryResult& result, const QStringList& columns,
                                            const std::function<void(const QSqlRecord&)>& fn, StoreError* error) const
{
    // A short pass (a licence's history) is one statement and its whole
    // result; a long one (it shows its progress) streams.
    if (!ServerSession::ConnOf(result.m_db) || !result.m_progress.report)
        return std::nullopt;
    return result.cursorKeyedPass(columns, fn, {}, error);
}

std::optional<bool> ServerEngine::keyedValuePass(QueryResult& result, const QString& column,
                                                 const std::function<void(const QVariant&)>& fn,
                                                 StoreError* error) const
{
    if (!ServerSession::ConnOf(result.m_db) || !result.m_progress.report)
        return std::nullopt;
    return result.cursorKeyedPass({column}, {}, fn, error);
}

std::optional<bool> ServerEngine::distinctPass(QueryResult& result, StoreError* error) const
{
    if (!ServerSession::ConnOf(result.m_db))
        return std::nullopt;
    return result.cursorDistinctPass(error);
}

bool QueryResult::cursorDistinctPass(StoreError* error)
{
    // The key of each distinct combination's first row, grouped by the
    // server (exactly, as its own DISTINCT compares); the grid then fetches
    // its pages by those keys like any keyed result. The keys come in no
    // order and are put in append order here (no sort when they came so).
    const QStringList cols = columnsOf(m_select);
    QString sql = QStringLiteral("SELECT min(id) FROM ") + m_select.table;
    if (!m_select.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_select.where;
    sql += QStringLiteral(" GROUP BY ") + columnList(cols);
    if (stopped(0, 1, error))
        return false;
    // The keys that come out of order are put in order through a bitmap of
    // the table's span of keys: a bit a key, not eight bytes.
    qint64 firstKey = 0, lastKey = 0;
    if (!KeySpanOf(m_db, m_select.table, &firstKey, &lastKey, error))
        return false;
    KeyBitmap bitmap(firstKey, lastKey);
    Cursor cursor(m_db, ServerSession::ConnOf(m_db));
    if (!cursor.open(sql, m_select.binds, error))
        return false;
    if (!cursor.request(Stretch(kStretch * 4), error))
        return false;
    PGresult* r = cursor.take(error);
    while (r) {
        // The next stretch is asked for before this one is read, and taken
        // in before the progress is told: the session is free again for
        // whatever the progress does (the first screen's rows).
        if (!cursor.request(Stretch(kStretch * 4), error)) {
            PQclear(r);
            return false;
        }
        const int n = PQntuples(r);
        for (int i = 0; i < n; ++i) {
            if ((i & kPumpEvery) == kPumpEvery)
                cursor.pump();
            if (PQgetisnull(r, i, 0) || PQgetlength(r, i, 0) != 8)
                continue;
            bitmap.add(Int64Of(PQgetvalue(r, i, 0)));
        }
        PQclear(r);
        if (n == 0)
            break;
        r = cursor.take(error);
        // The server has grouped every row before the first stretch: the
        // rest is the keys coming over.
        if (r && stopped(1, 1, error)) {
            PQclear(r);
            return false;
        }
    }
    if (!r)
        return false;
    if (!cursor.close(error))
        return false;
    m_keys = bitmap.keys(m_select.newestFirst);
    m_keyed = true;
    m_count = m_keys.size();
    return !stopped(1, 1, error);
}

bool QueryResult::cursorKeyedPass(const QStringList& columns, const RowFn& fn, const ValueFn& value,
                                  StoreError* error)
{
    // The rows in key order straight from the server (it sorts them when
    // its plan does not give them so), each handed on as it comes: only the
    // keys stay. A pass that hands on one column's value (a total) needs no
    // order: it takes the rows as the server's plan finds them, with no sort
    // (along the date's index, or the table in its order on disk), and the
    // keys are put in order here.
    const QStringList cols = columns.isEmpty() ? columnsOf(m_select) : columns;
    const int n = int(cols.size());
    QSqlRecord record = recordOf(cols);
    const bool byDate = !m_progress.dateColumn.isEmpty() && m_progress.from.isValid() && m_progress.to.isValid();
    const bool descending = m_select.newestFirst;
    const bool reporting = bool(m_progress.report);
    const bool unordered = !fn && !descending;

    qint64 firstKey = 0, lastKey = 0, total = 1;
    if ((reporting && !byDate) || unordered) {
        if (!KeySpanOf(m_db, m_select.table, &firstKey, &lastKey, error))
            return false;
    }
    if (byDate)
        total = m_progress.from.daysTo(m_progress.to) + 1;
    else if (reporting)
        total = std::max<qint64>(1, lastKey - firstKey + 1);
    QString sql = QStringLiteral("SELECT id, ") + columnList(cols);
    // Rows are appended day by day: the day of the row reached tells how far
    // through the span the pass is.
    if (byDate)
        sql += QStringLiteral(", ") + store::Quoted(m_progress.dateColumn);
    sql += QStringLiteral(" FROM ") + m_select.table;
    if (!m_select.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_select.where;
    if (!unordered)
        sql += QStringLiteral(" ORDER BY id") + order();
    if (stopped(0, total, error))
        return false;
    Cursor cursor(m_db, ServerSession::ConnOf(m_db));
    if (!cursor.open(sql, m_select.binds, error))
        return false;
    // The keys as they come while each is above the one before; from the
    // first that is not, all of them through a bitmap of the table's span.
    KeyList keys;
    std::optional<KeyBitmap> outOfOrder;
    qint64 lastSeen = 0, furthest = 0, reachedDone = 0;
    // Each stretch is asked for before the one in hand is read: the server
    // makes the next while this one is handed on. It is taken in before the
    // progress is told, so the session is free for whatever the progress
    // does (the first screen's rows).
    if (!cursor.request(Stretch(kStretch), error))
        return false;
    QVariant v;
    PGresult* r = cursor.take(error);
    while (r) {
        if (!cursor.request(Stretch(kStretch), error)) {
            PQclear(r);
            return false;
        }
        const int rows = PQntuples(r);
        bool unreadable = rows > 0 && PQftype(r, 0) != kInt8Type;
        for (int i = 0; i < rows && !unreadable; ++i) {
            if ((i & kPumpEvery) == kPumpEvery)
                cursor.pump();
            if (PQgetisnull(r, i, 0) || PQgetlength(r, i, 0) != 8) {
                unreadable = true;
                break;
            }
            const qint64 key = Int64Of(PQgetvalue(r, i, 0));
            if (outOfOrder) {
                outOfOrder->add(key);
            } else if (keys.isEmpty() || key > lastSeen || !unordered) {
                keys.append(key);
                lastSeen = key;
            } else {
                outOfOrder.emplace(firstKey, lastKey);
                KeyList::Reader before(keys);
                for (qint64 k; before.next(&k);)
                    outOfOrder->add(k);
                keys = KeyList();
                outOfOrder->add(key);
            }
            furthest = std::max(furthest, key);
            if (!fn) {
                // One column's value alone: no record a row.
                if (!BinaryValue(r, i, 1, &v))
                    unreadable = true;
                else
                    value(v);
                continue;
            }
            for (int c = 0; c < n; ++c) {
                if (!BinaryValue(r, i, c + 1, &v)) {
                    unreadable = true;
                    break;
                }
                record.setValue(c, v);
            }
            if (!unreadable)
                fn(record);
        }
        qint64 done = 0;
        if (rows > 0 && !unreadable) {
            if (byDate) {
                QVariant day;
                BinaryValue(r, rows - 1, n + 1, &day);
                // Newest first the days shrink.
                const QDate reached = dayOf(day);
                done = reached.isValid() ? std::clamp<qint64>(descending ? reached.daysTo(m_progress.to)
                                                                         : m_progress.from.daysTo(reached),
                                                              0, total)
                                         : 0;
            } else {
                const qint64 key = descending ? lastSeen : furthest;
                done = std::clamp<qint64>(descending ? lastKey - key : key - firstKey, 0, total);
            }
            // Rows taken as the plan finds them may step back a little.
            done = std::max(done, reachedDone);
            reachedDone = done;
        }
        PQclear(r);
        if (unreadable) {
            if (error)
                *error = StoreEngine::of(m_db).failureOf(StoreFailure::Other,
                                                         QStringLiteral("a column of a type the pass does not read"));
            return false;
        }
        if (rows == 0)
            break;
        r = cursor.take(error);
        if (r && reporting && stopped(done, total, error)) {
            PQclear(r);
            return false;
        }
    }
    if (!r)
        return false;
    if (!cursor.close(error))
        return false;
    if (stopped(total, total, error))
        return false;
    m_keys = outOfOrder ? outOfOrder->keys(false) : std::move(keys);
    m_keyed = true;
    m_count = m_keys.size();
    return true;
}
