/*
 * Reads the system clock, but lets one stored date replace the calendar date in Today and Now.
 */
#include "Clock.h"

namespace {
// Starts invalid, which means no fixed date.
QDate g_fixedToday;
}

QDate Today()
{
    return g_fixedToday.isValid() ? g_fixedToday : QDate::currentDate();
}

void SetTodayForTests(const QDate& date)
{
    g_fixedToday = date;
}

QDateTime Now()
{
    QDateTime now = QDateTime::currentDateTime();
    if (g_fixedToday.isValid())
        now.setDate(g_fixedToday);
    const QTime t = now.time();
    now.setTime(QTime(t.hour(), t.minute(), t.second()));
    return now;
}
