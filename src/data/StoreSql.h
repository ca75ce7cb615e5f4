#pragma once
// The SQL pieces that differ between the engines, as free functions of an
// engine's name: each forwards to that engine's object (StoreEngine.h), which
// holds the pieces. The schema code and the windows' conditions use these;
// the rest of src/data asks the engine object of its connection directly.
// The windows never name an engine: a condition's default is the program's
// ledger's (the engine of its shared connection).
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "Columns.h"
#include "Schema.h"

enum class Engine { File, Server };

namespace StoreSql {

// The engine behind a connection of ours.
Engine engineOf(const QSqlDatabase& db);
// The engine of the program's ledger: its shared connection's.
Engine current();

// The statements that make the three tables, the journal and their indexes,
// and the journal's triggers (the latest version of the schema).
QStringList schema(Engine engine);
// The index of sf by licence and valid-until date (schema version 3), made
// only where it is missing.
QString latestValidIndex();
// The same without the journal's triggers (a ledger moved to a server takes
// its rows first), and those triggers.
QStringList tablesSchema(Engine engine);
QStringList journalTriggers(Engine engine);

// The cash desk's part of the ledger (Schema.cpp's step 3): the receipt
// counter sjh, the closed days jz, the index that keeps receipt numbers
// apart, the guard that gives each new payment the counter's next number in
// its own statement, and the numbers, times and operators of payments stored
// before (each statement makes or fills only what is missing).
QStringList cashDeskSchema(Engine engine);
// Sets the receipt counter above every number in use and every row key
// ever given (after rows were moved in with their numbers).
QString raiseReceiptCounter(Engine engine);
// A column as CREATE TABLE and ALTER TABLE ... ADD COLUMN name it.
QString columnDefinition(const Column& column, Engine engine);
// A query of the names of a table's columns, one a row.
QString columnsOfTable(const QString& table, Engine engine);

// A column type and the id's as the engine names them where it describes a
// table (the journal's shape is checked against them).
QString typeName(ColumnType type, Engine engine);
QString idTypeName(Engine engine);

// The journal rz as version 1 has it: its table, indexes and guards, each
// made only where it is missing (a ledger made before the journal is given
// it at its first open). The latest form is schema()'s.
QStringList journalSchema(Engine engine);
// The statements that drop the journal's guards (the schema's step that
// makes them anew with the journal written by the store).
QStringList dropJournalGuards(Engine engine);
// The guards that refuse UPDATE and DELETE on rz (and whatever else would
// remove or replace a row of it: SQLite's INSERT OR REPLACE, the server's
// TRUNCATE).
QStringList journalGuards(Engine engine);
// The names of rz, its indexes and its guards, as journalSchema makes them,
// and a query that lists those the ledger holds (one name a row).
QStringList journalObjectNames(Engine engine);
QString journalObjects(Engine engine);
// A query of rz's columns in their order: name and type, id first.
QString journalShape(Engine engine);
// Keeps two desks from adding the journal at once (empty where the write
// transaction's begin does it).
QString lockJournalSchema(Engine engine);

// The licence (牌证号) that marks a payment row of sf about to be deleted.
using Columns::kDeletedLicence;
// The condition on sf that every page and report listing payments uses: the
// row is not marked for deletion and not void (in brackets, so it can be
// joined with AND or OR). A row without a licence (NULL) is not
// marked, so it is listed and counted like any other. Fixed text, no
// placeholder.
QString paymentNotDeleted(Engine engine = current());
// The column in a condition that should not use its index (a condition that
// takes nearly every row reads the table faster in one pass).
QString unindexed(const QString& column, Engine engine = current());

// A temporary table of the distinct rows of a select, with a key column that
// keeps the order they were made in (on the server the id of each
// combination's first row).
// The statements in order; only the last one takes the select's bound values
// (the server prepares no CREATE ... AS with parameters).
QStringList createDistinctTemp(const QString& name, const QString& columns, const QString& table,
                               const QString& where, Engine engine);
QString tempTable(const QString& name, Engine engine);
QString tempKey(Engine engine);
QString dropTemp(const QString& name, Engine engine);

// The payment guard: the statements that open a write transaction in which no
// other desk can record a payment for the same licence until it ends. The
// server's statement takes the licence as its one placeholder.
QString beginWrite(Engine engine);
QString lockLicence(Engine engine);   // empty for the file (its write transaction is the lock)

// What an INSERT appends to name the id it gave in its answer (a row of one
// column); empty where the connection tells it by itself.
QString returningId(Engine engine);

// An insert that keeps the id given (moving a ledger), and the statement that
// sets the next id after the largest one.
QString insertKeepingIds(const QString& table, const QStringList& columns, Engine engine);
QString restartIds(const QString& table, Engine engine);   // empty where none is needed

// The names of the tables of the ledger present in the database (the journal
// included).
QString tablesPresent(Engine engine);

// A query whose one value is true when the ledger cannot be written by us
// (empty where opening proves it by a write).
QString refusesWrites(Engine engine);

} // namespace StoreSql
