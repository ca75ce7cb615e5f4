#pragma once
#include <QString>

// One value each for the whole run.
// The logged-in operator's permission: empty, or "2" for a restricted operator.
extern QString UserRole;
// The licence number the query window last looked up.
extern QString CurrentPlate;
