#include "QueryTotals.h"

#include <limits>

#include "Numbers.h"
#include "PagedQueryModel.h"

double AmountValue(const QVariant& stored)
{
    return LeadingNumber(DisplayValue(stored));
}

qint64 WholeNumber(double whole)
{
    // 2^63 is exactly representable; anything at or past it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (whole >= limit)
        return std::numeric_limits<qint64>::max();
    if (whole < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(whole);
}

void HistoryTotal::add(double amount)
{
    m_total = WholeNumber(RoundHalfEven(double(m_total) + amount));
}

void PeriodTotal::add(double amount)
{
    const qint64 whole = WholeNumber(RoundHalfEven(amount));
    // Saturate instead of wrapping around.
    if (whole > 0 && m_total > std::numeric_limits<qint64>::max() - whole)
        m_total = std::numeric_limits<qint64>::max();
    else if (whole < 0 && m_total < std::numeric_limits<qint64>::min() - whole)
        m_total = std::numeric_limits<qint64>::min();
    else
        m_total += whole;
}

Select AllOf(const QString& table)
{
    Select s;
    s.table = table;
    return s;
}
