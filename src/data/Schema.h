#pragma once
// The tables of clgl.mdb in one place: used by the first-installation tool and
// by the test fixture. Every table has a hidden id that keeps the order rows
// were appended (StoreSql.h has its type on each engine); it is never shown.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

enum class ColumnType { Text, Date, Number };

struct Column {
    QString name;
    ColumnType type;
};

// The named columns of cyry, sf or gl in their order (id not included).
// An unknown table gives an empty list.
const QList<Column>& TableColumns(const QString& table);
QStringList ColumnNames(const QString& table);
bool HasColumn(const QString& table, const QString& column);
ColumnType TypeOfColumn(const QString& table, const QString& column);

// Creates the three tables and their indexes on an empty database.
bool CreateSchema(QSqlDatabase& db, QString* error);
