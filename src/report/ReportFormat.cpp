/*
 * Turns a number into text by a display format. The format is first split into sections, and the
 * one chosen by the value's sign is parsed into a pattern of literal text and digit rules. The
 * digits are then written from the magnitude alone, so the sign comes either from a leading minus
 * or from the negative section's own text.
 */
#include "ReportFormat.h"

#include <QStringList>
#include <cmath>

namespace report {
namespace {

// The sections of a format, split at ";" outside quotes and escapes.
QStringList SplitSections(const QString& format)
{
    QStringList sections;
    QString current;
    bool quoted = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == u'\\' && i + 1 < format.size()) {
            // The backslash stays with its character because ParseSection still has to see the
            // escape; removing it here would turn an escaped "0" into a placeholder.
            current += c;
            current += format.at(++i);
            continue;
        } else if (!quoted && c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last piece is added even when empty, so there is at least one section and sections.at(0)
    // holds for every format.
    sections << current;
    return sections;
}

struct Pattern {
    QString prefix;          // literal text before the first digit placeholder
    QString suffix;          // literal text after it
    int minIntDigits = 0;    // "0"s before the decimal point
    int maxDecimals = 0;     // "0"s and "#"s after it
    int minDecimals = 0;     // "0"s after it
    bool grouping = false;
    bool point = false;
    bool hasDigits = false;
};

Pattern ParseSection(const QString& section)
{
    Pattern p;
    bool afterPoint = false;
    bool quoted = false;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        QString literal;
        if (quoted) {
            if (c == u'"') quoted = false;
            else literal = c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' && i + 1 < section.size()) {
            literal = section.at(++i);
        } else if (c == u'0' || c == u'#') {
            p.hasDigits = true;
            if (afterPoint) {
                ++p.maxDecimals;
                // A "0" also fixes the "#" places before it: "0.#0" needs two decimals.
                if (c == u'0') p.minDecimals = p.maxDecimals;
            } else if (c == u'0') {
                ++p.minIntDigits;
            }
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            p.point = true;
            // A point counts as a digit place, so text after it goes to the suffix.
            p.hasDigits = true;
        } else if (c == u',' && p.hasDigits && !afterPoint) {
            p.grouping = true;
        } else {
            literal = c;
        }
        if (!literal.isEmpty()) {
            if (p.hasDigits) p.suffix += literal;
            else p.prefix += literal;
        }
    }
    return p;
}

QString Digits(double magnitude, const Pattern& p)
{
    const QString fixed = QString::number(magnitude, 'f', p.maxDecimals);
    const qsizetype dot = fixed.indexOf(u'.');
    QString whole = dot < 0 ? fixed : fixed.left(dot);
    QString frac = dot < 0 ? QString() : fixed.mid(dot + 1);
    // With "0.0#", 1.5 is first written "1.50" and then cut to "1.5"; the required decimals stay.
    while (frac.size() > p.minDecimals && frac.endsWith(u'0'))
        frac.chop(1);
    // With "#.##", 0.5 prints as ".5".
    if (whole == u"0" && p.minIntDigits == 0)
        whole.clear();
    while (whole.size() < p.minIntDigits)
        whole.prepend(u'0');
    if (p.grouping) {
        // Works from the right so that earlier places stay valid: "1234567" becomes "1234,567",
        // then "1,234,567". Padding zeros are already in and are grouped too.
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, u',');
    }
    QString text = whole;
    // A format that ends in its point, such as "0.", keeps it, while "0.##" prints 5 without one.
    if (!frac.isEmpty() || (p.point && p.maxDecimals == 0))
        text += u'.' + frac;
    return text;
}

} // namespace

QString FormatNumber(double value, const QString& format)
{
    if (format.isEmpty() || !std::isfinite(value))
        return QString::number(value, 'g', 15);
    const QStringList sections = SplitSections(format);
    const Pattern first = ParseSection(sections.at(0));

    // The sign is that of the value as it is shown (rounded to the decimals),
    // so a tiny negative amount never prints as a negative zero.
    const double scale = std::pow(10.0, first.maxDecimals);
    const double shown = std::round(value * scale) / scale;

    Pattern p = first;
    bool minus = false;
    if (shown < 0) {
        // A negative section brings its own marks, so no minus is added. When it is missing or
        // empty the first section serves with a minus.
        if (sections.size() >= 2 && !sections.at(1).isEmpty()) p = ParseSection(sections.at(1));
        else minus = true;
    } else if (shown == 0 && sections.size() >= 3 && !sections.at(2).isEmpty()) {
        p = ParseSection(sections.at(2));
    }
    QString text = p.prefix;
    // A section without placeholders prints its text only.
    if (p.hasDigits) text += Digits(std::fabs(value), p);
    text += p.suffix;
    // The minus stands before the prefix, as in -￥1,234.50.
    return minus ? u'-' + text : text;
}

} // namespace report
