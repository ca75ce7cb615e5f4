#pragma once
// The sums of 合计 that the query window shows, held in 64 bits. A stored
// amount counts with the numeric value of its text (the leading number of the
// text the grid shows, 0 when there is none).
#include <QVariant>

#include "QueryControl.h"
#include <QtGlobal>

// The numeric value of a stored amount as its text reads (90.5, 0 for none).
double AmountValue(const QVariant& stored);

// The practitioner history: each amount is added to the running sum and the
// sum is rounded to a whole number, a half to the even neighbour, at each step.
class HistoryTotal {
public:
    void add(double amount);
    qint64 value() const { return m_total; }

private:
    qint64 m_total = 0;
};

// The period takings: each amount is rounded on its own (a half to the even
// neighbour), then added.
class PeriodTotal {
public:
    void add(double amount);
    qint64 value() const { return m_total; }

private:
    qint64 m_total = 0;
};

// A whole-numbered double as a 64-bit whole number, held at the ends of the range.
qint64 WholeNumber(double whole);

// All named columns of all rows of a table, in the table's order.
Select AllOf(const QString& table);
