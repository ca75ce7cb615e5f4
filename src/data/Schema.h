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
QStringList ColumnNames(const QString& table);
bool HasColumn(const QString& table, const QString& column);
ColumnType TypeOfColumn(const QString& table, const QString& column);

// Creates the three tables, the journal and their indexes on an empty database.
bool CreateSchema(QSqlDatabase& db, QString* error);

// What EnsureJournal found.
enum class JournalState {
    Ready,       // rz is there with its shape (added now, or there before)
    OtherShape,  // rz is there with other columns: the file is not ours to use
    Failed,      // the store could not be read or written (StoreError says why)
};

// Adds the journal to a ledger made before it existed (a file or a server
// database), without touching the other tables, and puts back a guard that
// is missing; a ledger whose rz has other columns is left alone. shape gets
// the columns found in that case.
JournalState EnsureJournal(QSqlDatabase& db, QString* shape, StoreError* error);
