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
// A text that names no day (empty, month 13, 31 February, an empty piece) gives
// nothing.
std::optional<QDate> ReadDateText(const QString& text);
