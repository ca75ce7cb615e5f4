#pragma once
#include <QString>

// The check made by Enter in the rent box: the text read as a decimal number
// must be greater than 0 and at most 1080. A text that is no number (an empty
// box among them) fails as well. It does not look at the rent table: "100"
// passes and then buys no period.
bool RentPassesCheck(const QString& rentText);
