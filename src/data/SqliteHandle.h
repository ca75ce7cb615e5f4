/*
 * Unwraps the raw sqlite3 pointer from Qt's driver, giving null where there is none.
 */
#pragma once
// The SQLite connection behind a QSQLITE connection (src/data only).
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

inline sqlite3* SqliteHandleOf(const QSqlDriver* driver)
{
    if (!driver)
        return nullptr;
    const QVariant v = driver->handle();
    // constData() points at the stored pointer, so the type name must match before the cast.
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

inline sqlite3* SqliteHandleOf(const QSqlDatabase& db)
{
    return db.isValid() ? SqliteHandleOf(db.driver()) : nullptr;
}
