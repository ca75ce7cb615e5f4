#pragma once
// The ledger file's engine: SQLite, through Qt's driver and SQLite's own
// handle (StoreEngine.h).
#include "StoreEngine.h"

struct sqlite3;

// Puts the busy handler on a connection: it naps while the file is locked,
// up to the deadline StoreWait gives (one wait per action).
void InstallSqliteBusyHandler(sqlite3* handle);

// Registers on a connection to a ledger file the functions its journal's
// triggers call (tavrisk_change, tavrisk_json, tavrisk_chain): a connection
// without them (a casual sqlite3 session) cannot change cyry, sf, gl or rz,
// as the journal would not be written. Also turns the file's defences on:
// no function of the schema that is not innocuous, no writes to its schema
// tables. Harmless on a connection that has them already.
void PrepareLedgerHandle(sqlite3* handle);

class SqliteEngine final : public StoreEngine {
public:
    QString columnDefinition(const Column& column) const override;
    QString idColumnDefinition() const override;
    QString typeName(ColumnType type) const override;
    QString idTypeName() const override;
    QStringList journalGuards() const override;
    QString ownJournalGuard() const override;
    QString journalObjects() const override;
    QString journalShape() const override;
    QString lockJournalSchema() const override;
    QStringList journalTriggers() const override;
    QString journalProblem(QSqlDatabase& db, int version, bool complete, StoreError* error) const override;
    QString journalInsert() const override;
    bool beginChange(QSqlDatabase& db, const QString& action, StoreError* error) const override;
    void endChange(QSqlDatabase& db) const override;
    bool journalWriteFailed(QSqlDatabase& db) const override;
    void prepareConnection(QSqlDatabase& db) const override;
    QString tablesPresent() const override;
    QString differsNullSafe(const QString& quotedColumn, const QString& literal) const override;
    QString likeNoCase(const QString& quotedColumn) const override;
    QString unindexed(const QString& column) const override;
    QStringList createDistinctTemp(const QString& name, const QString& columns, const QString& table,
                                   const QString& where) const override;
    QString tempTable(const QString& name) const override;
    QString tempKey() const override;
    QString beginWrite() const override;
    QString lockLicence() const override;
    QString returningId() const override;
    QString keepingIds() const override;
    QString restartIds(const QString& table) const override;
    StoreError errorOf(const QSqlError& error, const QSqlDriver* driver) const override;
    void waitOnLocks(QSqlDatabase& db) const override;
    QString setLockWait(int ms) const override;
    StoreError failureOf(StoreFailure failure, const QString& detail) const override;
    QString refusesWrites() const override;
    bool recordedVersion(QSqlDatabase& db, int* version, StoreError* error) const override;
    bool recordVersion(QSqlDatabase& db, int version, StoreError* error) const override;
    bool readsResultsWhole() const override { return false; }
    // QueryPassSqlite.cpp: passes on SQLite's handle.
    std::optional<bool> keyedPass(QueryResult& result, const QStringList& columns,
                                  const std::function<void(const QSqlRecord&)>& fn,
                                  StoreError* error) const override;
    std::optional<bool> keyedValuePass(QueryResult& result, const QString& column,
                                       const std::function<void(const QVariant&)>& fn,
                                       StoreError* error) const override;
    std::optional<bool> distinctPass(QueryResult& result, StoreError* error) const override;
    QString backupExtension() const override;
    bool backupInto(const QString& sourcePath, const QString& target, const ProgressFn& progress, bool* cancelled,
                    QString* why) const override;
    QString backupFailed() const override;
};
