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
// dates agree in licence order.
bool ReadArrears(const QSqlDatabase& db, const QDate& cutoff, QList<ArrearsRow>* rows, StoreError* error = nullptr);

// Both counts in one pass over the practitioners.
bool CountArrears(const QSqlDatabase& db, const QDate& cutoff, int days, ArrearsCounts* counts,
                  StoreError* error = nullptr);

// The licences overdue on a day as the ledger stood then: only the payments
// whose 交纳日期 lies on or before the day count (a later payment had not been
// taken yet, or belongs to a period that had not begun).
bool CountOverdueAsOf(const QSqlDatabase& db, const QDate& day, qint64* count, StoreError* error = nullptr);
