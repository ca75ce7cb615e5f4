#pragma once
// Who owes rent: each practitioner's latest valid-until date (有效日期) among
// the payments that count (StoreSql::paymentNotDeleted), measured against a
// cut-off day. A licence is overdue when that date lies before the cut-off,
// and due soon when it lies from the cut-off to the cut-off plus a number of
// days. Only registered practitioners (cyry) are counted: the payments of a
// removed practitioner stay in sf but nobody hires that vehicle any more, and
// a practitioner without any payment has no valid-until date to go by.
//
// Each figure is one statement on the connection given; a licence's latest
// date is one look into the sf_licence_valid index.
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "StoreFailure.h"
#include "StoreSql.h"

struct ArrearsRow {
    QString licence;     // 牌证号
    QString name;        // 姓名, as registered now
    QString phone;       // 联系电话
    QDate validUntil;    // the latest 有效日期
    qint64 daysOverdue = 0;   // days from validUntil to the cut-off
};

struct ArrearsCounts {
    qint64 overdue = 0;   // latest valid-until before the cut-off
    qint64 dueSoon = 0;   // latest valid-until from the cut-off to cut-off + days
};

// The overdue licences at the cut-off, longest overdue first; licences whose
// dates agree in licence order. The same pass gives both counts (days ahead
// for the due soon).
bool ReadArrears(const QSqlDatabase& db, const QDate& cutoff, int days, QList<ArrearsRow>* rows,
                 ArrearsCounts* counts, StoreError* error = nullptr);

// Both counts in one pass over the practitioners.
bool CountArrears(const QSqlDatabase& db, const QDate& cutoff, int days, ArrearsCounts* counts,
                  StoreError* error = nullptr);

// The statements the two functions above run (the benchmark runs them in the
// bare engine): each takes the last day counted as due soon.
QString ArrearsListSql(Engine engine);
QString ArrearsCountSql(Engine engine);

// The licences overdue on each of the days as the ledger stood then: on a day
// only the payments whose 交纳日期 lies on or before it count (a later payment
// had not been taken yet, or belongs to a period that had not begun). One
// pass over the payments that run past the earliest day, whatever the number
// of days.
bool CountOverdueOnDays(const QSqlDatabase& db, const QList<QDate>& days, QList<qint64>* counts,
                        StoreError* error = nullptr);
