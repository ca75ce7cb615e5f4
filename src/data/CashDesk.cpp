/*
 * Reads a day's payments, deletions and reprints from the ledger and the journal into one
 * settlement, and writes closings and voids. ReadSettlement fills its lists first, has Summarize
 * find the number range and its gaps, looks those numbers up in the ledger, then summarizes again
 * with the reasons. The readers use the shared connection and keep a store failure apart from an
 * empty result. Money is held as whole cents, so adding it up is exact.
 */
#include "CashDesk.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

#include "Clock.h"
#include "Columns.h"
#include "Database.h"
#include "Journal.h"
#include "JournalChain.h"
#include "RecordView.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreTransaction.h"

namespace CashDesk {

namespace {

using namespace Columns;

// Null counts as 0. Rounding matters because the product can fall just short: 19.99 * 100 is
// 1998.999..., which a plain cast would cut to 1998.
qint64 CentsOfStored(const QVariant& stored)
{
    const QVariant v = ValueFromStore(ColumnType::Number, stored);
    return v.isNull() ? 0 : qint64(std::llround(v.toDouble() * 100));
}

// A day's span of times: from its first second to the next day's.
QVariantList DaySpan(const QDate& day)
{
    // As text, a bare date sorts before any time of that day, so >= "2024-03-05" and <
    // "2024-03-06" take in 00:00:00 through 23:59:59.
    return {day.toString(Qt::ISODate), day.addDays(1).toString(Qt::ISODate)};
}

// Text that is no JSON object gives an empty object, whose missing values then read as 0 or empty
// text, not as an error.
QJsonObject JsonOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A number loses any fraction; null or a missing value becomes empty text.
QString JsonText(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

QString Quoted(const QString& name)
{
    return store::Quoted(name);
}

} // namespace

// Zero-padded, largest unit first, so that text order is time order; the day ranges in
// ReadSettlement rely on it.
QString TimeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// No row means an open day, returned as a default Closing; nullopt is kept for a failed query, so
// test the optional before reading closed.
std::optional<Closing> ClosingOf(const QString& operatorCode, const QDate& day, StoreError* error)
{
    QSqlQuery q(Database::shared());
    q.setForwardOnly(true);
    if (!store::Run(q,
                    QStringLiteral("SELECT %1, %2 FROM jz WHERE %3 = ? AND %4 = ?")
                        .arg(Quoted(kClosedBy), Quoted(kClosedAt), Quoted(kOperator), Quoted(kClosedDay)),
                    {operatorCode, day}, error))
        return std::nullopt;
    Closing c;
    if (q.next()) {
        c.closed = true;
        c.by = q.value(0).toString();
        c.at = q.value(1).toString();
    }
    // Ends the read, so that it is not still active when CloseDay inserts and commits on the same
    // connection.
    q.finish();
    return c;
}

// False means either closed before or a store failure; check alreadyClosed, which must not be
// null, to tell them apart.
bool CloseDay(const QString& operatorCode, const QDate& day, bool* alreadyClosed, StoreError* error)
{
    *alreadyClosed = false;
    QSqlDatabase db = Database::shared();
    StoreTransaction t(db);
    if (!t.begin(error))
        return false;
    // Asked after begin, so the check, the insert and the journal row share one transaction; the
    // early returns leave without committing it.
    const auto before = ClosingOf(operatorCode, day, error);
    if (!before)
        return false;
    if (before->closed) {
        *alreadyClosed = true;
        return false;
    }
    // Taken once, so the jz row and its journal entry carry the same time.
    const QString at = TimeText(Now());
    QSqlQuery q(db);
    if (!store::Run(q,
                    QStringLiteral("INSERT INTO jz (%1, %2, %3, %4) VALUES (?, ?, ?, ?)")
                        .arg(Quoted(kOperator), Quoted(kClosedDay), Quoted(kClosedBy), Quoted(kClosedAt)),
                    {operatorCode, day, Journal::Operator(), at}, error))
        return false;
    q.finish();
    const JournalEntry entry{JournalAction::DayClosed, QStringLiteral("jz"), -1, QString(),
                             Journal::ValuesText({{kOperator, operatorCode},
                                                  {kClosedDay, day.toString(Qt::ISODate)},
                                                  {kClosedBy, Journal::Operator()},
                                                  {kClosedAt, at}})};
    if (!Journal::Append(db, entry, error))
        return false;
    return t.commit(error);
}

// Looks up who took the payment and when, then asks ClosingOf for that pair. A key with no row
// ends as not closed, like a payment without a time.
std::optional<Closing> ClosingOfPayment(qint64 key, StoreError* error)
{
    QSqlQuery q(Database::shared());
    q.setForwardOnly(true);
    if (!store::Run(q, QStringLiteral("SELECT %1, %2 FROM sf WHERE id = ?").arg(Quoted(kTakenBy), Quoted(kTakenAt)),
                    {key}, error))
        return std::nullopt;
    QString by, at;
    if (q.next()) {
        by = q.value(0).toString();
        at = q.value(1).toString();
    }
    q.finish();
    const QDate day = QDate::fromString(at.left(10), Qt::ISODate);
    if (!day.isValid())
        return Closing{};
    return ClosingOf(by, day, error);
}

// Sets the void fields between edit and update. The row stays in sf, so ReadSettlement still finds
// its receipt number, under voided.
bool VoidPayment(qint64 key, const QString& reason, bool* alreadyVoid, StoreError* error)
{
    *alreadyVoid = false;
    RecordView view;
    view.setSource(QStringLiteral("sf"));
    if (!view.moveToKey(key)) {
        if (error)
            *error = view.failed() ? view.failure()
                                   : StoreError{StoreFailure::Other, QStringLiteral("此交费记录已不存在。")};
        return false;
    }
    // The void time alone decides. Going on would overwrite who voided the payment first, when and
    // why.
    if (!view.field(kVoidAt).isNull()) {
        *alreadyVoid = true;
        return false;
    }
    view.edit();
    view.setValue(kVoidBy, Journal::Operator());
    view.setValue(kVoidAt, TimeText(Now()));
    view.setValue(kVoidWhy, reason);
    if (!view.update(JournalAction::PaymentVoided)) {
        if (error)
            *error = view.failure();
        return false;
    }
    return true;
}

// Can run again on the same settlement, as it resets its figures and reads just the lists. Sums
// come from counted alone, but the number range also covers voided and deleted, so a void receipt
// leaves no gap.
void Summarize(Settlement& s, const QMap<qint64, QString>& elsewhere)
{
    s.kinds.clear();
    s.count = 0;
    s.rent = s.fine = s.total = 0;
    for (const SettledPayment& p : std::as_const(s.counted)) {
        auto it = std::find_if(s.kinds.begin(), s.kinds.end(), [&](const KindSum& k) { return k.kind == p.kind; });
        if (it == s.kinds.end()) {
            s.kinds << KindSum{p.kind};
            // Appending may move the list's storage, so the iterator is taken anew.
            it = s.kinds.end() - 1;
        }
        ++it->count;
        it->rent += p.rent;
        it->fine += p.fine;
        it->total += p.total;
        ++s.count;
        s.rent += p.rent;
        s.fine += p.fine;
        s.total += p.total;
    }
    std::sort(s.kinds.begin(), s.kinds.end(), [](const KindSum& a, const KindSum& b) { return a.kind < b.kind; });

    // A payment without a receipt number (0) stays out; otherwise the range would start at 0 and
    // the numbers up to the first real one would look missing.
    QList<qint64> numbers;
    for (const QList<SettledPayment>* list : {&s.counted, &s.voided, &s.deleted})
        for (const SettledPayment& p : *list)
            if (p.number > 0)
                numbers << p.number;
    std::sort(numbers.begin(), numbers.end());
    s.gaps.clear();
    s.firstNumber = numbers.isEmpty() ? 0 : numbers.first();
    s.lastNumber = numbers.isEmpty() ? 0 : numbers.last();
    // Equal neighbours yield nothing. With 101, 105 and 107 and no reasons known, 102 to 104
    // become one gap and 106 another, since 105 lies between. If elsewhere knows 103, then 102,
    // 103 and 104 are three gaps.
    for (int i = 1; i < numbers.size(); ++i)
        for (qint64 n = numbers[i - 1] + 1; n < numbers[i]; ++n) {
            const QString why = elsewhere.value(n, QStringLiteral("未找到此号的记录"));
            if (!s.gaps.isEmpty() && s.gaps.last().to == n - 1 && s.gaps.last().why == why)
                s.gaps.last().to = n;
            else
                s.gaps << NumberGap{n, n, why};
        }
}

// Fills a local settlement and copies it out at the end, so a failed read leaves *out as it was.
bool ReadSettlement(const QDate& day, const QString& operatorCode, Settlement* out, StoreError* error)
{
    Settlement s;
    s.day = day;
    s.operatorCode = operatorCode;
    QSqlDatabase db = Database::shared();
    const QVariantList span = DaySpan(day);

    // The payments whose money was taken that day, void ones among them; a
    // row marked for deletion is on its way out and counts as deleted.
    {
        // The IS NULL branch is needed because NULL <> 'x' is not true in SQL, which would drop
        // payments with no licence. The column order fixes the value(n) indexes below; change both
        // together.
        QString sql = QStringLiteral("SELECT id, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, ")
                          .arg(Quoted(kReceiptNo), Quoted(kLicence), Quoted(kName), Quoted(kMark), Quoted(kTakenBy),
                               Quoted(kTakenAt), Quoted(kPaid), Quoted(kRent), Quoted(kFine), Quoted(kTotal))
            + QStringLiteral("%1, %2, %3 FROM sf WHERE %4 >= ? AND %4 < ? AND (%5 <> '%6' OR %5 IS NULL)")
                  .arg(Quoted(kVoidBy), Quoted(kVoidAt), Quoted(kVoidWhy), Quoted(kTakenAt), Quoted(kLicence),
                       kDeletedLicence);
        QVariantList binds = span;
        if (!operatorCode.isEmpty()) {
            sql += QStringLiteral(" AND %1 = ?").arg(Quoted(kTakenBy));
            binds << operatorCode;
        }
        sql += QStringLiteral(" ORDER BY %1").arg(Quoted(kReceiptNo));
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!store::Run(q, sql, binds, error))
            return false;
        while (q.next()) {
            SettledPayment p;
            p.key = q.value(0).toLongLong();
            p.number = q.value(1).toLongLong();
            p.licence = q.value(2).toString();
            p.name = q.value(3).toString();
            p.kind = q.value(4).toString();
            p.takenBy = q.value(5).toString();
            p.takenAt = q.value(6).toString();
            p.paid = ValueFromStore(ColumnType::Date, q.value(7)).toDate();
            p.rent = CentsOfStored(q.value(8));
            p.fine = CentsOfStored(q.value(9));
            p.total = CentsOfStored(q.value(10));
            p.voidBy = q.value(11).toString();
            p.voidAt = q.value(12).toString();
            p.voidWhy = q.value(13).toString();
            (p.voidAt.isEmpty() ? s.counted : s.voided) << p;
        }
        q.finish();
    }

    // Deleted payments, from the journal's delete rows (deleted on the day
    // or later): their values before, receipt number included.
    QMap<qint64, QString> elsewhere;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // There is no upper time limit, as a payment may be deleted on a later day. Rows come
        // oldest first, so a number deleted twice keeps its latest deletion in elsewhere.
        if (!store::Run(q,
                        QStringLiteral("SELECT %1, %2, %3 FROM rz WHERE %4 = ? AND %5 = 'sf' AND %1 >= ? ORDER BY id")
                            .arg(Quoted(kTime), Quoted(kOperator), Quoted(kBefore), Quoted(kAction), Quoted(kTable)),
                        {JournalActionText(JournalAction::PaymentDeleted), span.first()}, error))
            return false;
        while (q.next()) {
            const QJsonObject before = JsonOf(q.value(2).toString());
            const qint64 number = qint64(before.value(kReceiptNo).toDouble());
            // Noted before the filter below: a deleted payment of another day or operator is not
            // listed, yet it explains a missing number.
            if (number > 0)
                elsewhere.insert(number, QStringLiteral("已删除（%1，%2）").arg(q.value(1).toString(), q.value(0).toString()));
            const QString takenAt = before.value(kTakenAt).toString();
            const QString takenBy = before.value(kTakenBy).toString();
            if (takenAt.left(10) != span.first().toString()
                || (!operatorCode.isEmpty() && takenBy != operatorCode))
                continue;
            SettledPayment p;
            p.number = number;
            p.licence = before.value(kLicence).toString();
            p.name = before.value(kName).toString();
            p.kind = JsonText(before.value(kMark));
            p.takenBy = takenBy;
            p.takenAt = takenAt;
            p.paid = QDate::fromString(before.value(kPaid).toString(), Qt::ISODate);
            p.rent = qint64(std::llround(before.value(kRent).toDouble() * 100));
            p.fine = qint64(std::llround(before.value(kFine).toDouble() * 100));
            p.total = qint64(std::llround(before.value(kTotal).toDouble() * 100));
            p.deletedBy = q.value(1).toString();
            p.deletedAt = q.value(0).toString();
            s.deleted << p;
        }
        q.finish();
    }

    // Receipts printed again that day.
    {
        QString sql = QStringLiteral("SELECT %1, %2, %3 FROM rz WHERE %4 = ? AND %1 >= ? AND %1 < ?")
                          .arg(Quoted(kTime), Quoted(kOperator), Quoted(kAfter), Quoted(kAction));
        QVariantList binds{JournalActionText(JournalAction::ReceiptPrinted), span.at(0), span.at(1)};
        // This filters by who printed, unlike the payments above, which go by who took the money.
        if (!operatorCode.isEmpty()) {
            sql += QStringLiteral(" AND %1 = ?").arg(Quoted(kOperator));
            binds << operatorCode;
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!store::Run(q, sql + QStringLiteral(" ORDER BY id"), binds, error))
            return false;
        while (q.next()) {
            const QJsonObject after = JsonOf(q.value(2).toString());
            if (after.value(QStringLiteral("补打")).toString() == QStringLiteral("是"))
                s.reprints << Reprint{JsonText(after.value(kReceiptNo)), q.value(0).toString(), q.value(1).toString()};
        }
        q.finish();
    }

    // The numbers between the first and the last that are in the ledger
    // but not the settlement's: another operator's, or taken at another time.
    Summarize(s, elsewhere);
    if (!s.gaps.isEmpty()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The bounds are strict because both ends are the settlement's own. Its other numbers come
        // back too, without effect, since Summarize looks up missing ones only.
        if (!store::Run(q,
                        QStringLiteral("SELECT %1, %2, %3, %4 FROM sf WHERE %1 > ? AND %1 < ?")
                            .arg(Quoted(kReceiptNo), Quoted(kTakenBy), Quoted(kTakenAt), Quoted(kVoidAt)),
                        {s.firstNumber, s.lastNumber}, error))
            return false;
        while (q.next()) {
            const QString by = q.value(1).toString();
            // With operator 01 chosen, a payment taken by 02 gives "收款员 02", while one of 01's
            // from another day gives its time. With no operator chosen, the time is the reason.
            QString why = !operatorCode.isEmpty() && by != operatorCode
                ? QStringLiteral("收款员 %1").arg(by.isEmpty() ? QStringLiteral("未记") : by)
                : QStringLiteral("收款时间 %1").arg(q.value(2).isNull() ? QStringLiteral("未记") : q.value(2).toString());
            if (!q.value(3).isNull())
                why += QStringLiteral("，已作废");
            elsewhere.insert(q.value(0).toLongLong(), why);
        }
        q.finish();
        Summarize(s, elsewhere);
    }

    // A closing belongs to one operator, so a sheet for all of them keeps closed false.
    if (!operatorCode.isEmpty()) {
        const auto closing = ClosingOf(operatorCode, day, error);
        if (!closing)
            return false;
        s.closing = *closing;
    }
    // The journal's last hash as the sheet is made: printed on paper, a later
    // rewrite of the journal shows against it.
    if (!LastJournalHash(db, &s.journalHash, error))
        return false;
    *out = s;
    return true;
}

// Appends without clearing, so codes already in the list stay.
bool OperatorCodes(QStringList* codes, StoreError* error)
{
    QSqlQuery q(Database::shared());
    q.setForwardOnly(true);
    if (!store::Run(q, QStringLiteral("SELECT %1 FROM gl ORDER BY id").arg(Quoted(kOperatorCode)), {}, error))
        return false;
    while (q.next())
        *codes << q.value(0).toString();
    q.finish();
    return true;
}

// The sign is split off first, since -5 / 100 is 0 and would lose it: -5 gives "-0.05".
QString CentsText(qint64 cents)
{
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const qint64 a = cents < 0 ? -cents : cents;
    return sign + QStringLiteral("%1.%2").arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> ReadCash(const QString& text)
{
    const QString t = text.trimmed();
    // Signs, separators, ".5" and "5." are refused. Nine digits keep the largest amount,
    // 999999999.99, well within qint64 as cents.
    static const QRegularExpression form(QStringLiteral("^\\d{1,9}(\\.\\d{1,2})?$"));
    if (!form.match(t).hasMatch())
        return std::nullopt;
    const int dot = int(t.indexOf(QLatin1Char('.')));
    const qint64 whole = (dot < 0 ? t : t.left(dot)).toLongLong();
    const QString part = dot < 0 ? QString() : t.mid(dot + 1);
    // A single decimal is tenths: "1130.5" gives 113000 + 50 = 113050, while "1130.05" gives
    // 113005.
    const qint64 cents = part.isEmpty() ? 0 : (part.size() == 1 ? part.toLongLong() * 10 : part.toLongLong());
    return whole * 100 + cents;
}

} // namespace CashDesk
