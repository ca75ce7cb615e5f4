#pragma once
#include <QString>

// The check made by Enter in the rent box: the rent must read as a rent of
// the rent table (ReadRent), the same reading the period and the stored
// payment make, so that a rent that passes here is never refused later.
bool RentPassesCheck(const QString& rentText);
