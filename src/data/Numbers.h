#pragma once
#include <QString>

// The number a text begins with: leading blanks skipped, "." as the decimal
// point, an optional sign; 0 when the text begins with no number.
double LeadingNumber(const QString& text);

// Decimal text with at most 15 significant digits and no trailing zeros
// (180, 66.6666666666667).
QString DecimalText(double value);

// Nearest whole number, a half to the even neighbour (90.5 -> 90, 91.5 -> 92).
double RoundHalfEven(double value);
