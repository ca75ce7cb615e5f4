/*
 * Supplies the PostgreSQL side of the StoreEngine interface: the SQL text, the journal's triggers
 * and the handling of transactions, passes and backups. The class declares no fields and its
 * methods are const, so what a change needs to remember sits in the server's session instead. A
 * journalled write goes in a fixed order: the transaction is opened, beginChange names the change,
 * and then the rows are written, whose triggers read those names.
 */
#pragma once
// The server ledger's engine: PostgreSQL, through Qt's driver and the client
// library's connection and results (StoreEngine.h). The session's own
// bookkeeping is ServerSession.h.
#include "StoreEngine.h"

class ServerEngine final : public StoreEngine {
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
    // ServerJournal.cpp.
    QStringList journalTriggers() const override;
    // An empty result means either no problem or a failed query, so the caller must look at *error
    // too. With complete false a missing rz or trigger is passed over, but one that is altered or
    // disabled is still reported. Version 1 checks the three append-only triggers of rz, version 2
    // checks seven: those, the stamp and one for each of cyry, sf and gl.
    QString journalProblem(QSqlDatabase& db, int version, bool complete, StoreError* error) const override;
    // Takes eight bound values; the ninth is a set_config call, evaluated before the stamp trigger
    // runs. The stamp reads that setting, not the column, so without the call the row would be
    // marked as made outside the program. The bound time is overwritten by the stamp.
    QString journalInsert() const override;
    // Must run inside the open transaction: under autocommit the settings would be gone before the
    // write. They hold for every later write of the transaction until it is called again.
    bool beginChange(QSqlDatabase& db, const QString& action, StoreError* error) const override;
    void endChange(QSqlDatabase& db) const override;
    // Falls back to the base class's date when the server's clock can't be read.
    QDate journalToday(QSqlDatabase& db) const override;
    QString tablesPresent() const override;
    QString differsNullSafe(const QString& quotedColumn, const QString& literal) const override;
    QString likeNoCase(const QString& quotedColumn) const override;
    QString unindexed(const QString& column) const override;
    QStringList createDistinctTemp(const QString& name, const QString& columns, const QString& table,
                                   const QString& where) const override;
    QString tempTable(const QString& name) const override;
    QString keyIn(const QString& column, const QList<qint64>& keys, QVariantList* binds) const override;
    QString tempKey() const override;
    QString beginWrite() const override;
    QString lockLicence() const override;
    // ServerTransaction.cpp.
    std::unique_ptr<WriteTransaction> openWrite(QSqlDatabase& db, StoreError* error) const override;
    QString returningId() const override;
    QString keepingIds() const override;
    QString restartIds(const QString& table) const override;
    StoreError errorOf(const QSqlError& error, const QSqlDriver* driver) const override;
    void waitOnLocks(QSqlDatabase& db) const override;
    QString setLockWait(int ms) const override;
    StoreError failureOf(StoreFailure failure, const QString& detail) const override;
    QString refusesWrites() const override;
    bool recordedVersion(QSqlDatabase& db, int* version, StoreError* error) const override;
    // Runs inside the transaction that makes the schema, so a rollback takes the version away with
    // the tables.
    bool recordVersion(QSqlDatabase& db, int version, StoreError* error) const override;
    void sessionOpened(const QSqlDatabase& db, bool longWork) const override;
    void sessionClosing(const QSqlDatabase& db) const override;
    bool readsResultsWhole() const override { return true; }
    // QueryPassServer.cpp: results read straight from the client library.
    std::unique_ptr<HeldResult> heldResult(const QSqlQuery& q) const override;
    // QueryPassServer.cpp: the keys (and a keyed pass's values) streamed
    // through a cursor.
    std::optional<bool> keyedPass(QueryResult& result, const QStringList& columns,
                                  const std::function<void(const QSqlRecord&)>& fn, StoreError* error) const override;
    std::optional<bool> keyedValuePass(QueryResult& result, const QString& column,
                                       const std::function<void(const QVariant&)>& fn,
                                       StoreError* error) const override;
    std::optional<bool> distinctPass(QueryResult& result, StoreError* error) const override;
    QString backupExtension() const override;
    bool backupInto(const QString& sourcePath, const QString& target, const ProgressFn& progress, bool* cancelled,
                    QString* why) const override;
    QString backupFailed() const override;
};
