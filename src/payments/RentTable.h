#pragma once
#include <QString>
#include <optional>

// The rent table: "90" buys one month, "180" two, ... "1080" twelve (90 a
// month). The rent text is compared exactly, as text: "90.0", " 90" and "090"
// buy nothing.
std::optional<int> MonthsForRent(const QString& rentText);
