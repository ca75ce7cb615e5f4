#pragma once
// A stored value as the grids, the detail boxes and the reports show it.
#include <QString>
#include <QVariant>

// Dates as display texts, numbers with at most 15 significant digits and no
// trailing zeros, no value as an empty text.
QString DisplayValue(const QVariant& value);
