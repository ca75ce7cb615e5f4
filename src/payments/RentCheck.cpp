#include "RentCheck.h"

#include "RecordView.h"

bool RentPassesCheck(const QString& rentText)
{
    // Read the way the rent column of sf reads it, so that a rent that passes
    // here is one the store can take.
    const auto value = ConvertForColumn(ColumnType::Number, rentText);
    if (!value)
        return false;
    const double rent = value->toDouble();
    return rent > 0 && rent <= 1080;
}
