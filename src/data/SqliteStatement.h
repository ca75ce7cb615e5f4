#pragma once
// One prepared statement straight on an SQLite connection's handle, for the
// passes over many rows where Qt's per-row records cost more than the rows
// themselves. Values are bound and read as the Qt driver binds and reads them,
// so a pass through here and one through QSqlQuery see the same values.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "StoreFailure.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return m_stmt != nullptr && m_error.isEmpty(); }
    QString error() const { return m_error; }
    // The last failure, classified by its reason (none when nothing failed).
    StoreError failure() const;

    // Binds the values to the placeholders in order; an empty text is a text.
    bool bind(const QVariantList& values);
    // Binds the placeholders at, at + 1, ... (counted from 1) to the columns
    // first, first + 1, ... of another statement's current row, each value
    // as it is stored. After bind(), which clears every binding.
    bool bindCells(int at, const SqliteStatement& row, int first, int count);
    // Puts the statement back to its start, keeping its bindings.
    void reset();
    // The next row: true while there is one; false at the end or on an error
    // (error() says which).
    bool next();

    int columnCount() const;
    qint64 int64(int column) const;
    // The column's storage class (SQLITE_INTEGER ... SQLITE_NULL).
    int type(int column) const;
    // The column's bytes: text as UTF-8, or a blob; valid until the next step.
    const char* bytes(int column, int* size) const;
    double real(int column) const;
    // The value as the Qt driver gives it: qlonglong, double, QString,
    // QByteArray, or a null value.
    QVariant value(int column) const;

    // A column's value as it is stored, read in one call (the hot loops).
    struct Cell {
        int type = 0;              // SQLITE_INTEGER ... SQLITE_NULL
        qint64 integer = 0;
        double real = 0;
        const char* bytes = nullptr;   // text as UTF-8, or a blob; valid until the next step
        int size = 0;
    };
    Cell cell(int column) const;
    // Binds the placeholders at, at + 1, ... to values read before (cell()),
    // each as it was stored, as the other bindCells() does; their bytes are
    // copied.
    bool bindCells(int at, const Cell* cells, int count);

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_error;
    int m_code = 0;          // SQLite's result code of the failure
    int m_systemErrno = 0;   // the system's errno behind an I/O error
    void fail(int code);
};
