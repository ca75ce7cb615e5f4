#pragma once
#include <QDate>
#include <QDateTime>

// Today's date as the program sees it. Tests fix it with SetTodayForTests.
QDate Today();
void SetTodayForTests(const QDate& date);   // an invalid date returns to the system clock

// The local date and time to the second: Today() at the time of day now.
QDateTime Now();
