/*
 * Works out from the journal table rz until when logins are refused. OfOperator and OfThisDesk
 * each hand lockOf an SQL condition for the failures that count and one for the rows that end a
 * count. lockOf asks the store for its time, finds the last ending row, reads the failure times
 * after it and passes them to LockedUntil, which does the arithmetic without touching the store. A
 * query that fails clears State::read and leaves until invalid, so callers must look at read
 * before relying on locked().
 */
#include "LoginLock.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "Clock.h"
#include "Database.h"
#include "Journal.h"
#include "StoreSql.h"

namespace LoginLock {

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTime timeOf(const QVariant& value)
{
    // A store may hand the time over as a QDateTime or as text. Nineteen characters are the length
    // of kTimeFormat, so fractions of a second are cut off before parsing; text in another ISO
    // form goes to the second attempt. The result is invalid when neither fits.
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString text = value.toString();
    QDateTime t = QDateTime::fromString(text.left(19), kTimeFormat);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    return t;
}

// Binds are positional: their order must be that of the question marks in the finished SQL.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& binds, State* state)
{
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    ok = ok && q.exec();
    if (!ok) {
        state->read = false;
        state->error = StoreErrorOf(q.lastError(), Database::shared());
    }
    return ok;
}

// "Now" on the store that writes the journal's times.
bool storeNow(QSqlDatabase& db, QDateTime* now, State* state)
{
    if (StoreSql::engineOf(db) != Engine::Server) {
        *now = Now();
        return true;
    }
    QSqlQuery q(db);
    if (!run(q, QStringLiteral("SELECT localtimestamp"), {}, state) || !q.next())
        return false;
    *now = timeOf(q.value(0));
    return now->isValid();
}

// The failures of one kind after the last row that ends a count, newer than
// two windows (an older one cannot be part of a lockout still running).
State lockOf(const QString& failures, const QVariantList& failureBinds, const QString& resets,
             const QVariantList& resetBinds)
{
    State state;
    QSqlDatabase db = Database::shared();
    QDateTime now;
    if (!storeNow(db, &now, &state))
        return state;
    qint64 since = 0;
    {
        QSqlQuery q(db);
        QVariantList binds{JournalActionText(JournalAction::AdminReset)};
        binds += resetBinds;
        // The AdminReset bind comes first because its question mark stands before the inserted
        // condition. max() over no rows still returns one row, holding NULL, so since then stays
        // 0.
        if (!run(q, QStringLiteral("SELECT max(id) FROM rz WHERE \"操作\" = ? OR (%1)").arg(resets), binds, &state))
            return state;
        if (q.next() && !q.isNull(0))
            since = q.value(0).toLongLong();
    }
    QList<QDateTime> times;
    {
        QSqlQuery q(db);
        QVariantList binds{since, now.addSecs(-2 * 60 * kWindowMinutes).toString(kTimeFormat)};
        binds += failureBinds;
        if (!run(q,
                 QStringLiteral("SELECT \"时间\" FROM rz WHERE id > ? AND \"时间\" >= ? AND (%1) ORDER BY id")
                     .arg(failures),
                 binds, &state))
            return state;
        while (q.next())
            times << timeOf(q.value(0));
    }
    state.until = LockedUntil(times, now);
    return state;
}

} // namespace

// Slides a run of five over the times. Failures at 10:00, 10:02, 10:04, 10:06 and 10:08 span 480
// seconds, within the 900 allowed, so the lockout ends at 10:23; at 10:23 exactly it is over. With
// fewer than five times the loop never starts.
QDateTime LockedUntil(const QList<QDateTime>& failures, const QDateTime& now)
{
    QDateTime until;
    for (int i = kFailures - 1; i < failures.size(); ++i) {
        const QDateTime& last = failures.at(i);
        const QDateTime& first = failures.at(i - kFailures + 1);
        if (!last.isValid() || !first.isValid() || first.secsTo(last) > 60 * kWindowMinutes)
            continue;
        const QDateTime end = last.addSecs(60 * kWindowMinutes);
        if (now < end && (!until.isValid() || end > until))
            until = end;
    }
    return until;
}

State OfOperator(qint64 key)
{
    return lockOf(
        QStringLiteral("\"数据表\" = 'gl' AND \"记录号\" = ? AND \"操作\" IN (?, ?)"),
        {key, JournalActionText(JournalAction::LoginWrongPassword), JournalActionText(JournalAction::OldPasswordWrong)},
        QStringLiteral("\"操作\" = ? AND \"数据表\" = 'gl' AND \"记录号\" = ?"),
        {JournalActionText(JournalAction::LoggedIn), key});
}

State OfThisDesk()
{
    // The condition 1 = 0 matches no row, so only an administrator's reset ends this count.
    return lockOf(QStringLiteral("\"操作\" = ? AND \"计算机\" = ?"),
                  {JournalActionText(JournalAction::LoginUnknownCode), Journal::Desk()}, QStringLiteral("1 = 0"), {});
}

} // namespace LoginLock
