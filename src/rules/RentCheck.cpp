/*
 * Accepts a rent exactly when ReadRent reads it, adding no rule of its own.
 */
#include "RentCheck.h"

#include "RentTable.h"

bool RentPassesCheck(const QString& rentText)
{
    return ReadRent(rentText).has_value();
}
