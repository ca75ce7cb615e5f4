/*
 * Formats, cuts, joins and reads dates in their year-month-day text forms. The splitting and
 * joining functions work by position and never check the calendar; ReadDateText is the one that
 * does, so text pieced together by the others can be passed to it before it is used as a day.
 */
#include "DateText.h"

#include <QRegularExpression>

QString DateDisplayText(const QDate& date)
{
    if (!date.isValid())
        return {};
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month())
        .arg(date.day());
}

QString DashedDate(const QString& digits)
{
    // Characters 1-4, 5-6 and the last two, each piece empty past the end.
    const QString year = digits.mid(0, 4);
    const QString month = digits.size() > 4 ? digits.mid(4, 2) : QString();
    const QString day = digits.right(2);
    return year + QLatin1Char('-') + month + QLatin1Char('-') + day;
}

bool SplitDateText(const QString& text, QString& year, QString& month, QString& day)
{
    // The length alone tells most forms apart: 8 is 2006-1-5 and 10 is 2006-11-15. Length 9 is
    // either 2006-11-5 or 2006-1-15, and a dash at index 7 marks the two-digit month.
    switch (text.size()) {
    case 8:
        year = text.mid(0, 4);
        month = text.mid(5, 1);
        day = text.mid(7, 1);
        return true;
    case 9:
        year = text.mid(0, 4);
        if (text.at(7) == QLatin1Char('-')) {
            month = text.mid(5, 2);
            day = text.mid(8, 1);
        } else {
            month = text.mid(5, 1);
            day = text.mid(7, 2);
        }
        return true;
    case 10:
        year = text.mid(0, 4);
        month = text.mid(5, 2);
        day = text.mid(8, 2);
        return true;
    default:
        return false;
    }
}

QString JoinedDateText(const QString& year, const QString& month, const QString& day)
{
    return year + QLatin1Char('-') + month + QLatin1Char('-') + day;
}

std::optional<QDate> ReadDateText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern lets through 2006-2-31 and year 0; QDate's own check turns them away.
    if (!date.isValid() || date.year() < 1)
        return std::nullopt;
    return date;
}
