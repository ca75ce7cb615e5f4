#pragma once
// Display formats of report sums, written as number patterns with up to three
// sections (positive;negative;zero): "0" a digit always shown, "#" a digit
// shown when needed, "." the decimal point, "," thousands grouping, text in
// double quotes or after a backslash printed as it stands, any other character
// printed as it stands. `"￥"#,##0.00;("￥"#,##0.00)` gives ￥1,234.50 for
// 1234.5 and (￥1,234.50) for -1234.5.
#include <QString>

namespace report {

QString FormatNumber(double value, const QString& format);

} // namespace report
