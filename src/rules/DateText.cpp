/*
 * Two kinds of reading live here. ReadDateText and the positional split and join deal with date
 * texts already in dashed form, while ReadTypedDate judges what an operator entered. It cuts the
 * text into numbers by the field's form, then asks the calendar, then the range, and stops at the
 * first test that fails. TypedDateMessage turns that result into a sentence, and takes the same
 * form and range so that its hint matches the rule applied. No state is kept between calls;
 * today's date comes in from the caller.
 */
#include "DateText.h"

#include <QRegularExpression>
#include <QStringList>

QString DateDisplayText(const QDate& date)
{
    if (!date.isValid())
        return {};
    // The year is padded with zeros to four places, so year 987 shows as 0987.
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
    // Counted from the end, not from position 6: 198101 would give its 01 as month and again as
    // day.
    const QString day = digits.right(2);
    return year + QLatin1Char('-') + month + QLatin1Char('-') + day;
}

bool SplitDateText(const QString& text, QString& year, QString& month, QString& day)
{
    // The length alone picks the cut positions and the separators are taken on trust, so the text
    // must already be dashed.
    switch (text.size()) {
    case 8:
        year = text.mid(0, 4);
        month = text.mid(5, 1);
        day = text.mid(7, 1);
        return true;
    case 9:
        year = text.mid(0, 4);
        // Nine characters mean that either the month or the day has one digit. In 2006-11-5 the
        // character at index 7 is a dash, so the month has two; in 2006-1-15 it is the 1 of the
        // day.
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
    // Anchored at the very end: "$" alone would let a final line break through.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,4})-([0-9]{1,2})-([0-9]{1,2})")));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern admits years of one to four digits, taken literally: 6-11-5 is the year 6, not
    // 2006.
    if (!date.isValid() || date.year() < 1)
        return std::nullopt;
    return date;
}

DateRange PaymentDateRange(const QDate& today)
{
    // On 29 February addYears gives 28 February of the next year.
    return {QDate(1990, 1, 1), today.addYears(1)};
}

DateRange BirthDateRange(const QDate& today)
{
    return {QDate(1900, 1, 1), today};
}

namespace {

bool AllDigits(QStringView text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // An empty piece counts as not digits, which is what rejects 2006--5 below.
    return !text.isEmpty();
}

// Year, month and day of a text in one of the field's forms; false when the
// text is in none of them.
bool SplitTypedDate(const QString& text, TypedDateForm form, int& year, int& month, int& day)
{
    // Tried first because both forms accept it.
    if (text.size() == 8 && AllDigits(text)) {
        year = text.mid(0, 4).toInt();
        month = text.mid(4, 2).toInt();
        day = text.mid(6, 2).toInt();
        return true;
    }
    if (form != TypedDateForm::DashedOrEightDigits)
        return false;
    const QStringList parts = text.split(QLatin1Char('-'));
    // Only upper lengths are tested for month and day; empty pieces pass here and fall at the
    // digit test.
    if (parts.size() != 3 || parts[0].size() != 4 || parts[1].size() > 2 || parts[2].size() > 2)
        return false;
    for (const QString& p : parts)
        if (!AllDigits(p))
            return false;
    year = parts[0].toInt();
    month = parts[1].toInt();
    day = parts[2].toInt();
    return true;
}

QString FormHint(TypedDateForm form)
{
    if (form == TypedDateForm::EightDigits)
        return QStringLiteral("8位数字，如19810101");
    return QStringLiteral("如2006-11-5的日期，或8位数字，如20061105");
}

} // namespace

TypedDate ReadTypedDate(const QString& text, TypedDateForm form, const DateRange& range)
{
    TypedDate typed;
    int year = 0, month = 0, day = 0;
    if (!SplitTypedDate(text, form, year, month, day)) {
        typed.problem = TypedDateProblem::Form;
        return typed;
    }
    const QDate date(year, month, day);
    // 20060231 has the right form but ends here.
    if (!date.isValid()) {
        typed.problem = TypedDateProblem::NoSuchDay;
        return typed;
    }
    // Both ends of the range are themselves accepted.
    if (date < range.earliest || date > range.latest) {
        typed.problem = TypedDateProblem::OutOfRange;
        return typed;
    }
    typed.date = date;
    return typed;
}

QString TypedDateMessage(const QString& fieldName, const QString& text, TypedDateForm form,
                         const DateRange& range, TypedDateProblem problem)
{
    switch (problem) {
    case TypedDateProblem::None:
        return {};
    case TypedDateProblem::Form:
        return QStringLiteral("%1格式有误：请输入%2。").arg(fieldName, FormHint(form));
    case TypedDateProblem::NoSuchDay:
        return QStringLiteral("%1“%2”不是日历上的日期，请重新输入（%3）。").arg(fieldName, text, FormHint(form));
    case TypedDateProblem::OutOfRange:
        // All values go into one arg call, so a %1 within the typed text is not itself replaced.
        return QStringLiteral("%1“%2”超出范围：应在%3至%4之间，请重新输入。")
            .arg(fieldName, text, DateDisplayText(range.earliest), DateDisplayText(range.latest));
    }
    return {};
}
