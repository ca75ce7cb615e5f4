#pragma once
// Logins that cannot be guessed: failed attempts are counted from the journal,
// so the count holds across runs of the program and across desks. After
// kFailures failures within kWindowMinutes, the login is refused for
// kWindowMinutes after the last of them, whatever password is typed.
//
// An operator's code counts its wrong passwords at the login and its failed
// old-password checks on the operator pages (the rows of the gl row's key).
// Codes that are no operator's count together per computer (the journal's
// 计算机). Failures before the code's last successful login, and before the
// last reset of the administrator (tavrisk-setup --reset-admin), do not
// count: the reset lifts every lockout.
//
// The times compared are the store's: the journal's time is written by the
// store, and "now" is read from the same store (the server's clock on a
// server, Now() on the file).
#include <QDateTime>

#include "StoreFailure.h"

namespace LoginLock {

constexpr int kFailures = 5;
constexpr int kWindowMinutes = 15;

struct State {
    bool read = true;   // false: the journal could not be read (error says why)
    QDateTime until;    // the end of the lockout; invalid when there is none
    StoreError error;
    bool locked() const { return until.isValid(); }
};

// The lockout of the operator whose gl row has this key.
State OfOperator(qint64 key);
// The lockout of the codes that are no operator's on this computer.
State OfThisDesk();

// The end of the lockout, if any, after the failures' times in order at now:
// the latest run of kFailures within kWindowMinutes whose last one is less
// than kWindowMinutes ago.
QDateTime LockedUntil(const QList<QDateTime>& failures, const QDateTime& now);

} // namespace LoginLock
