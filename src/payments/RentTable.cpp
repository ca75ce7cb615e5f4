/*
 * Compares the text with "90" to "1080"; "270" matches at 3.
 */
#include "RentTable.h"

std::optional<int> MonthsForRent(const QString& rentText)
{
    for (int months = 1; months <= 12; ++months)
        if (rentText == QString::number(90 * months))
            return months;
    return std::nullopt;
}
