#pragma once
// The SQL that differs between the two stores, in one place: the ledger file
// (SQLite) and the server ledger (PostgreSQL). Everything else in the program
// writes SQL that both engines read alike; windows take the differing pieces
// from here and never name an engine.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "Schema.h"

enum class Engine { File, Server };

namespace StoreSql {

// The engine behind a connection of ours.
Engine engineOf(const QSqlDatabase& db);
// The engine of the program's ledger (the server when clgl.conn is there).
Engine current();

// The statements that make the three tables and their indexes.
QStringList schema(Engine engine);

// A condition on a text column that also holds where the column has no
// value: column differs from the bound value (one placeholder).
QString textIsNot(const QString& column, Engine engine = current());
// The column in a condition that should not use its index (a condition that
// takes nearly every row reads the table faster in one pass).
QString unindexed(const QString& column, Engine engine = current());

// A temporary table of the distinct rows of a select, with a key column that
// keeps the order they were made in.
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

// An insert that keeps the id given (moving a ledger), and the statement that
// sets the next id after the largest one.
QString insertKeepingIds(const QString& table, const QStringList& columns, Engine engine);
QString restartIds(const QString& table, Engine engine);   // empty where none is needed

// The names of the tables of the ledger present in the database.
QString tablesPresent(Engine engine);

} // namespace StoreSql
