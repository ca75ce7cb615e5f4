/*
 * Reads a typed rent into the table's own spelling and derives the months from that.
 */
#include "RentTable.h"

std::optional<QString> ReadRent(const QString& typed)
{
    const QString text = typed.trimmed();
    // Nine digits at most always fit an int, so toInt below cannot overflow.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int rent = text.toInt();
    if (rent % kRentPerMonth != 0 || rent < kRentPerMonth || rent > kRentPerMonth * kMostMonths)
        return std::nullopt;
    return QString::number(rent);
}

std::optional<int> MonthsForRent(const QString& rentText)
{
    // "270" gives 270 / 90 = 3 months.
    if (const auto rent = ReadRent(rentText))
        return rent->toInt() / kRentPerMonth;
    return std::nullopt;
}
