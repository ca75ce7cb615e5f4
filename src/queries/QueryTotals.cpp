#include "QueryTotals.h"

#include <cmath>
#include <limits>

#include "DisplayText.h"
#include "Numbers.h"

double AmountValue(const QVariant& stored)
{
    // A whole number below 10^15 reads back from its text as itself: the
    // common case needs no text.
    if (stored.metaType().id() == QMetaType::Double) {
        const double v = stored.toDouble();
        if (v == std::floor(v) && std::fabs(v) < 1e15)
            return v == 0.0 ? 0.0 : v;
    }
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
