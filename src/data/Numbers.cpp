/*
 * Reads a number off the front of a text, writes a number as short decimal text, and rounds halves
 * to even. LeadingNumber marks off the numeric span itself, so text after it does no harm.
 */
#include "Numbers.h"

#include <cmath>

double LeadingNumber(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    bool digits = false;
    // isDigit() also accepts the digits of other scripts; the bound keeps to ASCII.
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    // An exponent only when digits follow it.
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        // j looks ahead and i moves only when digits follow: "12e" gives 12, "12e3kg" gives 12000.
        int j = i + 1;
        if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            ++j;
        if (j < n && text.at(j).isDigit()) {
            while (j < n && text.at(j).isDigit())
                ++j;
            i = j;
        }
    }
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString DecimalText(double value)
{
    // Negative zero also equals 0.0, so it is never written as "-0".
    if (value == 0.0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

double RoundHalfEven(double value)
{
    return std::nearbyint(value);   // the default rounding mode is to nearest, ties to even
}
