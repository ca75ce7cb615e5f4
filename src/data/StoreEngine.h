#pragma once
// What differs between the engines that hold a ledger: the ledger file
// (SQLite) and the server ledger (PostgreSQL). One object per engine, chosen
// from the connection the work runs on (its driver), never from the files in
// the program directory. Everything else in src/data asks the engine object
// of its connection for the pieces that differ; nothing outside src/data
// asks which engine it runs on. Another engine is one more implementation
// of this class, named in StoreEngine::of().
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "Progress.h"
#include "Schema.h"
#include "StoreFailure.h"

class QSqlDriver;
class QSqlError;
class QSqlQuery;
class QSqlRecord;
class QueryResult;

// A result the client holds whole, read straight from the engine's client
// library (the driver's way through a QVariant per value is most of a long
// pass's time). Rows and columns count from 0.
class HeldResult {
public:
    virtual ~HeldResult() = default;
    virtual int rows() const = 0;
    // Whether the column holds 64-bit integers, or floating-point numbers.
    virtual bool isInt64(int column) const = 0;
    virtual bool isReal(int column) const = 0;
    virtual bool isNull(int row, int column) const = 0;
    // The value of a column of that kind; false where it cannot be read
    // straight (the driver reads it then).
    virtual bool int64At(int row, int column, qint64* value) const = 0;
    virtual bool realAt(int row, int column, double* value) const = 0;
};

// One write transaction as its engine keeps it (StoreTransaction.h), begun
// by StoreEngine::openWrite. Each ends it: committed or not, it is over.
class WriteTransaction {
public:
    virtual ~WriteTransaction() = default;
    virtual bool commit(StoreError* error) = 0;
    virtual void rollback() = 0;
};

class StoreEngine {
public:
    virtual ~StoreEngine() = default;

    // The engine behind a connection of ours (the file's for a connection
    // that is not one of the server's).
    static const StoreEngine& of(const QSqlDatabase& db);
    static const StoreEngine& of(const QSqlDriver* driver);
    // The engine of the program's ledger: its shared connection's (opened
    // when there is none yet, as the work that asks will open it).
    static const StoreEngine& ofLedger();
    // The engines by themselves (a tool that makes a server ledger before
    // it has a connection, the SQL pieces' tests).
    static const StoreEngine& file();
    static const StoreEngine& server();

    // --- The schema's pieces ---
    // A column as CREATE TABLE names it, and the id column.
    virtual QString columnDefinition(const Column& column) const = 0;
    virtual QString idColumnDefinition() const = 0;
    // A column type and the id's as the engine names them where it describes
    // a table (the journal's shape is checked against them).
    virtual QString typeName(ColumnType type) const = 0;
    virtual QString idTypeName() const = 0;
    // The guards that refuse UPDATE and DELETE on rz (and whatever else
    // would remove or replace a row of it), and the name of the guard that
    // is the engine's own (the file's INSERT OR REPLACE, the server's TRUNCATE).
    virtual QStringList journalGuards() const = 0;
    virtual QString ownJournalGuard() const = 0;
    // A query that lists the names of rz, its indexes and guards that the
    // ledger holds; a query of rz's columns in order (name, type).
    virtual QString journalObjects() const = 0;
    virtual QString journalShape() const = 0;
    // Keeps two desks from adding the journal at once (empty where the
    // write transaction's begin does it).
    virtual QString lockJournalSchema() const = 0;

    // --- The journal written by the store (schema version 2 on) ---
    // The statements that make the journal's triggers: each change of cyry,
    // sf and gl writes its journal row, every row of rz is stamped and
    // chained (JournalChain.h), and rz is only ever appended to. Run on a
    // ledger whose tables are there; the text is what the checks compare.
    virtual QStringList journalTriggers() const = 0;
    // What is wrong with the journal's guard on db for a ledger of version
    // (1: the append-only guards; 2 on: journalTriggers() too): an object
    // missing, disabled, of another text, or on the file a trigger or view
    // that is not ours. Empty when it is all as the program made it. With
    // complete false only what is there is checked (a ledger from before
    // versions were recorded may lack parts, which its upgrade makes).
    virtual QString journalProblem(QSqlDatabase& db, int version, bool complete, StoreError* error) const = 0;
    // The program's own journal row (Journal::Append): the insert of the
    // eight columns the program names, in the order of the Schema's rz,
    // as "?" placeholders; the engine adds who, whence and the hash.
    virtual QString journalInsert() const = 0;
    // Names the program's change about to be made on db inside the caller's
    // transaction (the operator, this computer, the action's text), which the
    // triggers write into its journal row; endChange forgets it. A change
    // made with none named is journalled as made outside the program.
    virtual bool beginChange(QSqlDatabase& db, const QString& action, StoreError* error) const = 0;
    virtual void endChange(QSqlDatabase& db) const = 0;
    // Whether the change that just failed on db failed while writing its
    // journal row (false where the engine's own message says so).
    virtual bool journalWriteFailed(QSqlDatabase& db) const;
    // What a connection to a ledger needs before its first statement (the
    // file's functions the triggers call, its defences); nothing by default.
    virtual void prepareConnection(QSqlDatabase& db) const;
    // Today by the clock that writes the journal's time: the program's on
    // the file, the server's on a server.
    virtual QDate journalToday(QSqlDatabase& db) const;
    // The names of the ledger's tables present in the database.
    virtual QString tablesPresent() const = 0;

    // --- The schema's version (Schema.h) ---
    // The version the ledger records (-1: none recorded), and recording one
    // inside the caller's transaction: the file in its header, the server
    // in a one-row table of its own that every login may read.
    virtual bool recordedVersion(QSqlDatabase& db, int* version, StoreError* error) const = 0;
    virtual bool recordVersion(QSqlDatabase& db, int version, StoreError* error) const = 0;

    // --- Conditions ---
    // "column is not value", true also where column is NULL.
    virtual QString differsNullSafe(const QString& quotedColumn, const QString& literal) const = 0;
    // The column in a condition that should not use its index.
    virtual QString unindexed(const QString& column) const = 0;
    // "column matches the pattern bound to ?" with '!' escaping % and _ in it,
    // Latin letters without regard to case: the pattern is bound in upper case.
    virtual QString likeNoCase(const QString& quotedColumn) const = 0;
    // "column is one of the keys", its binds appended: one placeholder a key
    // here; the server takes them as one array (one text of statement for
    // every number of keys, which it parses and plans faster than a list).
    virtual QString keyIn(const QString& column, const QList<qint64>& keys, QVariantList* binds) const;

    // --- Temporary tables ---
    virtual QStringList createDistinctTemp(const QString& name, const QString& columns, const QString& table,
                                           const QString& where) const = 0;
    virtual QString tempTable(const QString& name) const = 0;
    virtual QString tempKey() const = 0;

    // --- Writes ---
    // The write transaction's begin, and the lock on a licence inside it
    // (empty where the transaction is the lock; one placeholder: the licence).
    virtual QString beginWrite() const = 0;
    virtual QString lockLicence() const = 0;
    // Begins a write transaction on db (beginWrite()); null with the reason
    // in *error when it cannot begin. The server's is bound to the session
    // it began on.
    virtual std::unique_ptr<WriteTransaction> openWrite(QSqlDatabase& db, StoreError* error) const;
    // What an INSERT appends to name the id it gave (empty where the
    // connection tells it by itself).
    virtual QString returningId() const = 0;
    // What an INSERT that keeps the ids given puts before VALUES, and the
    // statement that sets the next id after the largest (empty: none needed).
    virtual QString keepingIds() const = 0;
    virtual QString restartIds(const QString& table) const = 0;

    // --- Failures ---
    // A failure of a statement or connection of ours, named by its reason.
    // error is valid; driver is this engine's.
    virtual StoreError errorOf(const QSqlError& error, const QSqlDriver* driver) const = 0;
    // A failure that the engine did not name itself (a statement that did
    // not run and left no error), worded as this engine's.
    virtual StoreError failureOf(StoreFailure failure, const QString& detail) const = 0;

    // --- The wait on a held lock (StoreWait.h) ---
    // Puts the action's wait on a connection just opened: the file's busy
    // handler, the server's lock_timeout.
    virtual void waitOnLocks(QSqlDatabase& db) const = 0;
    // The statement that sets what is left of the action's wait before a
    // statement runs (StoreWait::serverWaitMs()); empty where a busy handler
    // follows the deadline by itself.
    virtual QString setLockWait(int ms) const = 0;

    // --- Opening ---
    // A query whose one value is true when the ledger behind the connection
    // cannot be written by us; empty where opening proves it by a write.
    virtual QString refusesWrites() const = 0;
    // The session's bookkeeping of a connection just opened (its statements
    // may run longer for long work) and of one about to be closed
    // (ServerSession.h; nothing for the file).
    virtual void sessionOpened(const QSqlDatabase& db, bool longWork) const;
    virtual void sessionClosing(const QSqlDatabase& db) const;

    // --- Fast passes (QueryControl.h) ---
    // Whether a select's result is best taken whole by the client (the
    // server's driver reads a forward-only result a row at a time, several
    // times slower over many rows; the file's reads it as it goes).
    virtual bool readsResultsWhole() const = 0;
    // A select's rows with their keys in one pass on the engine's own
    // handle; nullopt where the engine has no such pass (the generic one
    // runs then).
    virtual std::optional<bool> keyedPass(QueryResult& result, const QStringList& columns,
                                          const std::function<void(const QSqlRecord&)>& fn,
                                          StoreError* error) const;
    // The same handing fn each row's value of one column alone (as a record
    // would hold it), in no promised order; nullopt where the engine has no
    // such pass.
    virtual std::optional<bool> keyedValuePass(QueryResult& result, const QString& column,
                                               const std::function<void(const QVariant&)>& fn,
                                               StoreError* error) const;
    // The distinct rows of a select as the keys of their first rows, in one
    // pass; nullopt where the engine makes them in a temporary table.
    virtual std::optional<bool> distinctPass(QueryResult& result, StoreError* error) const;
    // A result of q the client holds whole, read straight (null for none).
    virtual std::unique_ptr<HeldResult> heldResult(const QSqlQuery& q) const;

    // --- Backup ---
    // The backup's file extension, dot included (".mdb", ".dump").
    virtual QString backupExtension() const = 0;
    // Writes a backup of the ledger behind sourcePath (the file, or the
    // program's server ledger) into target, an empty file of ours.
    virtual bool backupInto(const QString& sourcePath, const QString& target, const ProgressFn& progress,
                            bool* cancelled, QString* why) const = 0;
    // The reason a backup that failed gives ("无法复制数据库").
    virtual QString backupFailed() const = 0;

protected:
    // A transaction already begun on db that ends with a plain COMMIT or ROLLBACK.
    static std::unique_ptr<WriteTransaction> plainTransaction(QSqlDatabase db);
};

// The engine of the program's ledger when its shared connection cannot be
// opened: what the first installation makes for it. A question about the
// ledger for the shell's message, not about an engine.
enum class LedgerSetup { File, ServerTables };
LedgerSetup ProgramLedgerSetup();
