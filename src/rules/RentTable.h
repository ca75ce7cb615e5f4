#pragma once
#include <QString>
#include <optional>

// The one reading of a typed rent, used by the rent check at Enter, the
// period computation and the payment stored alike: the blanks around it are
// dropped, the rest must be plain ASCII digits (no sign, point, exponent or
// grouping), and the whole number they make one of the rent table's amounts,
// 90 times 1 to 12. Gives the rent as the table writes it ("090" gives
// "90"), or nothing: " 90" and "090" are 90, while "+90", "90.0", "90e0" and
// "100" are no rent.
std::optional<QString> ReadRent(const QString& typed);

// The rent of one month; the table holds 1 to 12 months of it.
inline constexpr int kRentPerMonth = 90;
inline constexpr int kMostMonths = 12;

// The rent table: "90" buys one month, "180" two, ... "1080" twelve (90 a
// month), for a rent that ReadRent reads.
std::optional<int> MonthsForRent(const QString& rentText);
