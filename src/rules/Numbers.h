#pragma once
#include <QString>
#include <optional>

// The number a text begins with: leading blanks skipped, "." as the decimal
// point, an optional sign; 0 when the text begins with no number.
double LeadingNumber(const QString& text);

// Decimal text with at most 15 significant digits and no trailing zeros
// (180, 66.6666666666667), never in exponent form (99991501, 0.00001).
QString DecimalText(double value);

// A plain decimal amount as an operator types it: digits with an optional
// point and fraction (12, 12.5, .5, 12.), an optional "+" or "-" in front,
// blanks around it. No exponent, no grouping, ASCII digits only.
bool IsPlainDecimal(const QString& text);

// The exact sum of two plain decimal amounts that carry no "-", as decimal
// text without exponent or trailing zeros ("90" + "8.04" gives "98.04");
// nothing when either text is not such an amount. Read with toDouble() it
// gives the double nearest the exact sum, which adding the two doubles does
// not always give (90 + 8.04 is not the double nearest 98.04).
std::optional<QString> DecimalSum(const QString& a, const QString& b);

// Nearest whole number, a half to the even neighbour (90.5 -> 90, 91.5 -> 92).
double RoundHalfEven(double value);
