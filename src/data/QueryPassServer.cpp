// The server ledger's fast pass: a result the client library holds whole,
// its keys and numbers read straight from it.
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>
#include <charconv>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <vector>

#include "ServerEngine.h"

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
