#pragma once
// What the generic pager (QueryControl.cpp) and the engines' fast passes
// (QueryPassSqlite.cpp, QueryPassServer.cpp) share. src/data only.
#include <QDate>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include "QueryControl.h"

namespace querypass {

// The select's columns (all of its table's when it names none), and them
// quoted in a list.
QStringList columnsOf(const Select& s);
QString columnList(const QStringList& cols);
// A record with the given field names, for handing rows to a callback.
QSqlRecord recordOf(const QStringList& names);

// The day of a date column's value: a date, or a text that begins with one
// (a day, or a day and a time as the journal keeps them).
QDate dayOf(const QVariant& value);

// Long passes tell their progress every so many rows.
constexpr qint64 kReportEvery = 4096;

} // namespace querypass
