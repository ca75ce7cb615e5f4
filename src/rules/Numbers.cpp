/*
 * Numbers pass between text and double here, and decimal texts are added without becoming doubles
 * at all. LeadingNumber is lenient and takes what it can from the front of a text, with 0 when
 * there is nothing to take. ParsePlainDecimal is strict: it accepts a whole text or none of it,
 * and both IsPlainDecimal and DecimalSum rest on it. DecimalSum works on digit strings, so its
 * result has no binary rounding and no limit from a number type.
 */
#include "Numbers.h"

#include <algorithm>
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
    // isDigit alone would also accept the digits of other scripts, hence the limit to ASCII.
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
    // Covers an empty text, a lone sign and a lone point.
    if (!digits)
        return 0.0;
    // An exponent only when digits follow it.
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            ++j;
        if (j < n && text.at(j).isDigit()) {
            while (j < n && text.at(j).isDigit())
                ++j;
            // The end moves only past a complete exponent, so 5e+ reads as 5.
            i = j;
        }
    }
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    // A number too large for a double, such as 1e999, gives 0.
    return ok && std::isfinite(v) ? v : 0.0;
}

QString DecimalText(double value)
{
    // Catches negative zero too, and keeps zero away from the logarithm below.
    if (value == 0.0)
        return QStringLiteral("0");
    const QString shortForm = QString::number(value, 'g', 15);
    if (!std::isfinite(value) || !shortForm.contains(QLatin1Char('e')))
        return shortForm;
    // The same fifteen significant digits, written out in full.
    const int exponent = int(std::floor(std::log10(std::fabs(value))));
    // For 0.00001234 the short form is 1.234e-05 and the exponent -5, so 19 decimals are written;
    // cutting the trailing zeros leaves 0.00001234.
    QString fixed = QString::number(value, 'f', std::max(0, 14 - exponent));
    if (fixed.contains(QLatin1Char('.'))) {
        while (fixed.endsWith(QLatin1Char('0')))
            fixed.chop(1);
        if (fixed.endsWith(QLatin1Char('.')))
            fixed.chop(1);
    }
    return fixed;
}

namespace {

struct PlainDecimal {
    QChar sign;          // '+', '-' or none
    QString whole;       // digits before the point (may be empty)
    QString fraction;    // digits after it (may be empty)
};

std::optional<PlainDecimal> ParsePlainDecimal(const QString& text)
{
    const QString t = text.trimmed();
    PlainDecimal d;
    int i = 0;
    const int n = int(t.size());
    if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        d.sign = t.at(i++);
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    while (i < n && isDigit(t.at(i)))
        d.whole += t.at(i++);
    if (i < n && t.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(t.at(i)))
            d.fraction += t.at(i++);
    }
    // Anything left over refuses the text, such as the e of 1e3. One side of the point may be
    // empty, as in .5 or 5., but not both.
    if (i != n || (d.whole.isEmpty() && d.fraction.isEmpty()))
        return std::nullopt;
    return d;
}

} // namespace

bool IsPlainDecimal(const QString& text)
{
    // Negative texts pass here although DecimalSum refuses them.
    return ParsePlainDecimal(text).has_value();
}

std::optional<QString> DecimalSum(const QString& a, const QString& b)
{
    const auto x = ParsePlainDecimal(a);
    const auto y = ParsePlainDecimal(b);
    // A minus sign is refused even before a zero; a plus sign is accepted and dropped from the
    // result.
    if (!x || !y || x->sign == QLatin1Char('-') || y->sign == QLatin1Char('-'))
        return std::nullopt;
    // Line the two up on the point and add digit by digit from the right.
    const qsizetype fractionDigits = std::max(x->fraction.size(), y->fraction.size());
    const qsizetype wholeDigits = std::max(x->whole.size(), y->whole.size());
    // Zeros fill the whole part on the left and the fraction on the right, so equal indexes hold
    // equal places. 9.5 and 0.75 become 950 and 075.
    const QString p = x->whole.rightJustified(wholeDigits, QLatin1Char('0'))
                      + x->fraction.leftJustified(fractionDigits, QLatin1Char('0'));
    const QString q = y->whole.rightJustified(wholeDigits, QLatin1Char('0'))
                      + y->fraction.leftJustified(fractionDigits, QLatin1Char('0'));
    QString sum(p.size(), QLatin1Char('0'));
    int carry = 0;
    for (qsizetype i = p.size() - 1; i >= 0; --i) {
        const int digit = (p.at(i).unicode() - '0') + (q.at(i).unicode() - '0') + carry;
        sum[i] = QChar(u'0' + digit % 10);
        // At most 1, since 9 + 9 + 1 is 19.
        carry = digit / 10;
    }
    if (carry)
        sum.prepend(QLatin1Char('1'));
    // Cut from the right, because a carry may have lengthened the front: 950 + 075 gives 1025,
    // split into 10 and 25.
    QString whole = sum.left(sum.size() - fractionDigits);
    QString fraction = sum.right(fractionDigits);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // Happens when neither text has digits before the point and nothing carries: .5 and .25 give
    // 0.75.
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
}

double RoundHalfEven(double value)
{
    // 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);   // the default rounding mode is to nearest, ties to even
}
