#pragma once
// Why a read or a write of the store failed, named by its reason and never by
// an engine's codes, and the operator's words for it. Each engine (the SQLite
// file, the PostgreSQL server) classifies its own results into these reasons
// (StoreEngine::errorOf, SqliteEngine.cpp and ServerEngine.cpp); the windows
// only see the reasons.
#include <QString>

class QSqlDatabase;
class QSqlDriver;
class QSqlError;

enum class StoreFailure {
    None,        // nothing failed
    InUse,       // another program holds the file (its lock outlasted our wait)
    DiskFull,    // no room left on the disk (or over the file size allowed)
    ReadOnly,    // the file, or the folder it needs for its journal, cannot be written
    IoError,     // the system could not read or write the file
    Constraint,  // the values break a rule of the table (a unique key, a date check)
    Duplicate,   // a unique key already holds the value (a licence, an operator code)
    Disconnected,// the connection to the server was lost during the work
    Unreachable, // the server cannot be reached (connecting failed)
    LoginRefused,// the server refused our login (user or password)
    Timeout,     // the server did not answer in time
    Uncertain,   // the line broke while a commit was under way, and whether
                 // the server stored it could not be found out
    Stale,       // another desk changed what this one looked up (a payment for the same licence)
    Other,       // anything else
};

struct StoreError {
    StoreFailure failure = StoreFailure::None;
    QString detail;   // the engine's or the system's own words, for the record
    bool onServer = false;   // the server ledger's failure (the words differ)

    bool failed() const { return failure != StoreFailure::None; }
    // A failure of the store itself rather than of the values handed to it:
    // retrying the same values later may well succeed.
    bool ofTheStore() const
    {
        return failed() && failure != StoreFailure::Constraint && failure != StoreFailure::Duplicate
            && failure != StoreFailure::Stale;
    }
};

// What the operator was doing when it failed: the wording says what was not done.
enum class StoreAccess { Read, Write, Delete };

// Whether a failure is one of the server's line: lost, unreachable, refused,
// silent. The next action connects again.
bool IsConnectionFailure(StoreFailure failure);

// SQLite's result code (primary or extended) and, for an I/O error, the
// system's errno behind it.
StoreFailure ClassifySqliteResult(int code, int systemErrno = 0);
// PostgreSQL's SQLSTATE (five characters; empty when the connection broke
// before the server could answer).
StoreFailure ClassifySqlState(const QString& sqlState);
// A system call's errno (the backup's copy of the file).
StoreFailure ClassifySystemError(int systemErrno);
// The error of a statement or connection of ours, classified by the store
// behind the connection.
StoreError StoreErrorOf(const QSqlError& error, const QSqlDriver* driver);
StoreError StoreErrorOf(const QSqlError& error, const QSqlDatabase& db);

// The reason in the operator's words, one sentence ("数据库正被其他程序使用，请稍后再试。").
QString StoreFailureReason(StoreFailure failure, bool onServer = false);
// The whole text for a message box: the reason, the engine's words where they
// help, and for a write or a removal that nothing was saved or removed. what
// names what was not saved ("交费", "新牌证号"); empty says "任何内容".
QString StoreFailureText(const StoreError& error, StoreAccess access, const QString& what = QString());
