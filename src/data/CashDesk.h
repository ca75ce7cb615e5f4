#pragma once
// The cash desk's day: the money each operator took, counted by when it was
// taken (the payment's 收款时间), not by its 交纳日期 (a back payment is
// stored under the start of its period); voids; and the days closed.
//
// A payment is taken on the day of its 收款时间 by its 收款员. A day closed
// (结账) for an operator is kept in jz: afterwards that day's payments of that
// operator cannot be deleted, only voided by an administrator.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "StoreFailure.h"

namespace CashDesk {

// A time as the cash desk stores it: "yyyy-MM-dd HH:mm:ss".
QString TimeText(const QDateTime& time);

// Whether an operator's day is closed, and by whom and when.
struct Closing {
    bool closed = false;
    QString by;
    QString at;
};
// Nothing when the store could not tell (error says why).
std::optional<Closing> ClosingOf(const QString& operatorCode, const QDate& day, StoreError* error = nullptr);
// Closes the day of an operator, journalled in the same transaction (the
// operator logged in closes it). alreadyClosed is set, and nothing written,
// when it was closed before.
bool CloseDay(const QString& operatorCode, const QDate& day, bool* alreadyClosed, StoreError* error);

// The closing that holds a payment (its 收款员's day of its 收款时间): closed
// false for a payment of an open day or one stored before payments kept
// their time. Nothing when the store could not tell.
std::optional<Closing> ClosingOfPayment(qint64 key, StoreError* error = nullptr);

// Marks a payment void with who (the operator logged in), when and why, with
// its journal row, in one transaction. alreadyVoid is set, and nothing
// written, when it was void before.
bool VoidPayment(qint64 key, const QString& reason, bool* alreadyVoid, StoreError* error);

// One payment of a settlement; amounts in cents.
struct SettledPayment {
    qint64 key = -1;
    qint64 number = 0;      // receipt number
    QString licence;
    QString name;
    QString kind;           // 标记
    QString takenBy;
    QString takenAt;
    QDate paid;
    qint64 rent = 0, fine = 0, total = 0;
    QString voidBy, voidAt, voidWhy;      // a void one
    QString deletedBy, deletedAt;         // a deleted one (from the journal)
};

struct KindSum {
    QString kind;
    int count = 0;
    qint64 rent = 0, fine = 0, total = 0;
};

// Receipt numbers between the first and the last of a settlement that are
// none of its payments', with why where it is known.
struct NumberGap {
    qint64 from = 0, to = 0;
    QString why;
};

struct Reprint {
    QString number;     // as printed
    QString at;
    QString by;
};

struct Settlement {
    QDate day;
    QString operatorCode;                 // empty: every operator
    QList<SettledPayment> counted;        // the money taken (not void)
    QList<SettledPayment> voided;
    QList<SettledPayment> deleted;
    QList<Reprint> reprints;
    // From counted.
    QList<KindSum> kinds;                 // by fee kind, in the kinds' order
    int count = 0;
    qint64 rent = 0, fine = 0, total = 0;
    // Every receipt number of counted, voided and deleted.
    qint64 firstNumber = 0, lastNumber = 0;   // 0: none
    QList<NumberGap> gaps;
    Closing closing;                      // one operator's day only
    QString journalHash;                  // the journal's last row's hash when read
};

// The figures of a settlement from its lists: the sums by kind and in all,
// the first and last receipt number and the gaps between them (elsewhere
// says why a number is not among the settlement's: another operator's, a
// deleted one's; a number it does not know is "未找到此号的记录"). Runs of
// numbers with the same reason are one gap.
void Summarize(Settlement& s, const QMap<qint64, QString>& elsewhere);

// The settlement of a day, of one operator or (empty) every operator, as the
// ledger holds it now.
bool ReadSettlement(const QDate& day, const QString& operatorCode, Settlement* out, StoreError* error);

// The operators' codes in the order they were added.
bool OperatorCodes(QStringList* codes, StoreError* error);

// Cents as text: "1234.50".
QString CentsText(qint64 cents);
// A typed amount of cash ("1130", "1130.5") in cents; nothing when it is no amount.
std::optional<qint64> ReadCash(const QString& text);

} // namespace CashDesk
