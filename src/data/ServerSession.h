#pragma once
// The life of a server connection of ours, as the store must know it to
// never take a lost session for a live one.
//
// A session belongs to the operator's action. The server may end it at any
// moment (a restart, an administrator, a network that went): what was
// written in its open transaction is then gone, and so is the licence's
// lock. So a connection found lost is opened again only when no transaction
// is open on it and a later action than the one that met the loss has begun
// (StoreWait::actionSerial); the action that met it fails whole. A write
// transaction remembers the session it began on, and commits only on that
// same session while the server still holds the transaction open.
//
// A server that stops answering is told, not waited on: the server ends a
// statement that runs past its statement timeout, and a watch thread of
// ours closes the line of a TCP connection that has waited for an answer
// longer than that (a stopped server, a network that drops everything),
// which makes the waiting statement fail at once. Such a failure is named
// "no answer" (StoreFailure::Timeout).
#include <QSqlDatabase>
#include <QString>

#include "StoreFailure.h"

class QSqlDriver;
typedef struct pg_conn PGconn;

namespace ServerSession {

// The client library's connection behind a driver of ours; null for the
// file or a closed connection.
PGconn* ConnOf(const QSqlDriver* driver);
PGconn* ConnOf(const QSqlDatabase& db);

// How long a desk's statement may take on the server before it is ended
// (the server's statement_timeout), in milliseconds; tests make it shorter.
// Long work (a pass over a year, a report) gets longTimeoutMs() while a
// LongStatements is alive on its connection.
int timeoutMs();
void setTimeoutMs(int ms);
int longTimeoutMs();

// The connection was opened (a new session) or is about to be closed. An
// opened TCP connection is watched for answers that do not come; its
// statements may run statementMs (timeoutMs() for a desk's connection,
// longTimeoutMs() for a tool's or a report's own).
void opened(const QSqlDatabase& db, int statementMs);
void closing(const QSqlDatabase& db);
// Why the last attempt to open it failed: the reason statements on it give
// while it stays closed.
void openFailed(const QSqlDriver* driver, const StoreError& why);
StoreError lastOpenFailure(const QSqlDriver* driver);

// A statement met a lost session: remembered with the action that met it.
void lost(const QSqlDriver* driver);
// Whether the connection may be opened anew now: it is lost, no transaction
// is open on it and the loss was met by an earlier action.
bool mayReconnect(const QSqlDriver* driver);
// Whether the session's line was closed by the watch (its statement got no
// answer in time).
bool cutForNoAnswer(const QSqlDriver* driver);

// The statements the server has answered on the connection's session since
// it was opened (each prepare, each run; a few sent together count each),
// for tests and benchmarks that count what an action costs on the server.
quint64 answered(const QSqlDriver* driver);

// Write transactions open on the connection.
void transactionBegun(const QSqlDriver* driver);
void transactionEnded(const QSqlDriver* driver);
bool inTransaction(const QSqlDriver* driver);

} // namespace ServerSession

// Statements on db may run up to ServerSession::longTimeoutMs() while this
// lives (a long pass that shows its progress). Nothing on the file.
class LongStatements {
public:
    explicit LongStatements(const QSqlDatabase& db);
    ~LongStatements();
    LongStatements(const LongStatements&) = delete;
    LongStatements& operator=(const LongStatements&) = delete;

private:
    QSqlDatabase m_db;
    const QSqlDriver* m_driver = nullptr;
};
