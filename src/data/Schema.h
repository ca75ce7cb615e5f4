#pragma once
// The tables of the ledger in one place: used by the first-installation tool
// and by the test fixture. Every table has a hidden id that keeps the order
// rows were appended (StoreSql.h has its type on each engine); it is never
// shown.
//
// Beside the three tables of the ledger lies the journal rz, one row for each
// change of theirs and each login, backup and receipt (Journal.h). It is only
// ever appended to; the engine's own triggers refuse to change or remove a
// row of it (each engine's form in StoreSql).
#include <QList>
#include <QSqlDatabase>
#include <functional>
#include <QString>
#include <QStringList>

#include "StoreFailure.h"

enum class ColumnType { Text, Date, Number, Integer };

struct Column {
    QString name;
    ColumnType type;
};

// The named columns of cyry, sf, gl or rz in their order (id not included).
// An unknown table gives an empty list.
const QList<Column>& TableColumns(const QString& table);
// The columns a table holds beside its named ones (sf: the cash desk's
// receipt number, takings time and operator, void), which no grid, report or
// "all columns" lists; HasColumn and TypeOfColumn know them too.
const QList<Column>& DeskColumns(const QString& table);
QStringList ColumnNames(const QString& table);
bool HasColumn(const QString& table, const QString& column);
ColumnType TypeOfColumn(const QString& table, const QString& column);

// Creates the three tables, the journal and their indexes on an empty
// database, at the latest schema version (recorded with them).
bool CreateSchema(QSqlDatabase& db, QString* error);

// The ledger's schema version. The file records it in PRAGMA user_version,
// a server ledger in a one-row table of its own (tavrisk_schema). Every
// change to the schema is a numbered step; a ledger is brought up to date by
// running the steps after its version, in order, in one transaction. A
// ledger of a newer version than the program knows is never written to.
//
// Version 0 is a ledger from before the journal; a ledger from before the
// version was recorded counts as the version its objects show (one with the
// whole journal is at version 1). Version 2 has the journal written by the
// store's triggers, stamped and chained (Journal.h, JournalChain.h).
//
// A ledger whose recorded version has the journal (1 on) and whose journal
// or guard is missing or altered is refused, never made anew: a ledger of
// payments without its journal is not taken for one from before it.
struct SchemaStep {
    int version;        // the version the ledger has once this step has run
    QString what;       // what it adds, for the operator ("操作日志 rz")
    // Runs inside the upgrade's transaction; a failure rolls the whole
    // upgrade back. otherShape, when set, names what the ledger holds that
    // the step cannot take (a table of ours with other columns).
    bool (*apply)(QSqlDatabase& db, StoreError* error, QString* otherShape);
};
const QList<SchemaStep>& SchemaSteps();
int LatestSchemaVersion();

// Replaces the steps while it lives (tests of a step that fails).
class ScopedSchemaSteps {
public:
    explicit ScopedSchemaSteps(const QList<SchemaStep>& steps);
    ~ScopedSchemaSteps();

private:
    QList<SchemaStep> m_saved;
};

struct SchemaVersion {
    enum State {
        Current,   // at the latest version, every object of it there
        Older,     // steps are to be run (or objects of the latest version put back)
        Newer,     // a version this program does not know
        OtherShape,// a table of ours with other columns (otherShape names them)
        Altered,   // a journal or guard that the recorded version has is missing or
                   // not as the program made it, or a trigger or view not ours
                   // (problem names it): never re-made, the ledger is refused
        Failed,    // the store could not be read (error says why)
    } state = Failed;
    int found = 0;     // the ledger's version
    QString otherShape;
    QString problem;   // Altered: what is wrong, to follow "数据库文件 X" or "数据库服务器（…）"
    StoreError error;
};
// Reads the version of the ledger on db, writing nothing.
SchemaVersion ReadSchemaVersion(QSqlDatabase& db);

// Brings the ledger on db to the latest version in one transaction: the
// steps after its version, then the version recorded. Nothing is changed
// when a step fails (error or otherShape says why) or the ledger is newer.
// from gets the version it had.
// Altered: as SchemaVersion::Altered, error's detail names it.
enum class UpgradeResult { Done, AlreadyCurrent, Newer, OtherShape, Failed, Altered };
UpgradeResult UpgradeSchema(QSqlDatabase& db, int* from, StoreError* error, QString* otherShape);

// Writes the hash of every row of rz in append order (JournalChain.h), as
// if each had been appended after the one before it: the rows of a ledger
// from before the chain, or moved to a server. Runs before the journal's
// triggers stand (they refuse an update of rz). The rows are read and
// written stretch rows at a time.
bool ChainJournalRows(QSqlDatabase& db, StoreError* error, qsizetype stretch = 50000);

// Makes the journal's triggers anew (the file's dropped first, the server's
// replaced) inside the caller's transaction. Their text follows the columns
// of cyry, sf and gl (the values each change journals), and the checks at
// open compare it with the program's: a later step that changes those
// columns calls this at its end.
bool RemakeJournalTriggers(QSqlDatabase& db, StoreError* error);

// What EnsureJournal found.
enum class JournalState {
    Ready,       // rz is there with its shape (added now, or there before)
    OtherShape,  // rz is there with other columns: the file is not ours to use
    Failed,      // the store could not be read or written (StoreError says why)
};

// Adds the journal to a ledger made before it existed (a file or a server
// database), without touching the other tables, and puts back a guard that
// is missing; a ledger whose rz has other columns is left alone. shape gets
// the columns found in that case. The same as UpgradeSchema, for callers
// that only need the journal there.
JournalState EnsureJournal(QSqlDatabase& db, QString* shape, StoreError* error);
