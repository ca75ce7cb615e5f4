#pragma once
// Text forms of dates as the windows show, type, split and join them.
#include <QDate>
#include <QString>
#include <optional>

// 2006-11-5: four-digit year, month and day without leading zeros.
QString DateDisplayText(const QDate& date);

// Eight typed digits to year-month-day text: 19810101 -> 1981-01-01. The pieces
// are cut by position with no check (a piece past the end is empty; the day is
// always the last two characters).
QString DashedDate(const QString& digits);

// Year, month and day texts out of a display text, character for character.
// A text whose length is not 8, 9 or 10 yields nothing: returns false and
// leaves the three outputs as they were.
bool SplitDateText(const QString& text, QString& year, QString& month, QString& day);

// The pieces joined with "-" as they stand.
QString JoinedDateText(const QString& year, const QString& month, const QString& day);

// Any of the forms above read as a calendar day (01 and 1 are the same month).
// A text that names no day (empty, month 13, 31 February, an empty piece, a
// line break or blank after it) gives nothing.
std::optional<QDate> ReadDateText(const QString& text);

// Dates that an operator types into a field. Each field takes its own forms,
// a four-digit year, a real day, and a day within the field's range; nothing
// is trimmed (a trailing blank or line break is not a date).
enum class TypedDateForm {
    EightDigits,            // exactly eight ASCII digits: 19810101
    DashedOrEightDigits,    // 2006-11-5 or 2006-11-05 (four-digit year), or eight digits
};

struct DateRange {
    QDate earliest;
    QDate latest;
};
// Payment and registration dates: 1 January 1990 to a year after today.
DateRange PaymentDateRange(const QDate& today);
// Birth dates: 1 January 1900 to today.
DateRange BirthDateRange(const QDate& today);

enum class TypedDateProblem { None, Form, NoSuchDay, OutOfRange };

struct TypedDate {
    QDate date;             // valid only when problem is None
    TypedDateProblem problem = TypedDateProblem::None;
    bool ok() const { return problem == TypedDateProblem::None; }
};

TypedDate ReadTypedDate(const QString& text, TypedDateForm form, const DateRange& range);

// The message for a typed date that was not taken, naming the field, the
// form it takes and, for a day out of range, the range.
QString TypedDateMessage(const QString& fieldName, const QString& text, TypedDateForm form,
                         const DateRange& range, TypedDateProblem problem);
