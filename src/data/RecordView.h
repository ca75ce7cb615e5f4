#pragma once
// A record view (the Data1..Data3 of a window): a table, or one table with one
// condition column = value, with a current row. Rows come in the order they
// were appended (ORDER BY id). Every lookup is one query with LIMIT 1 that
// reads the row itself; nothing loads a table to find one row.
#include <QMap>
#include <QSqlQuery>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "Journal.h"
#include "Schema.h"
#include "StoreFailure.h"

class RecordView {
public:
    RecordView();

    // The database file (the connection kind is accepted for its name only:
    // the file is always opened shared and read-write).
    void setDatabase(const QString& path, const QString& kind = QStringLiteral("Access"));
    void setSource(const QString& table);
    void setSource(const QString& table, const QString& column, const QVariant& value);
    QString table() const { return m_table; }

    // Runs the source again; the first row becomes current (none when empty).
    bool refresh();

    // First row of the source whose text column equals value. Three outcomes:
    // found (true), not found (noMatch()), failed (failed(): the store could
    // not answer, and that is no "not found").
    bool findFirst(const QString& column, const QVariant& value);
    bool noMatch() const { return m_noMatch; }
    bool moveFirst();
    bool moveLast();
    // The last row of the source that also meets a fixed condition of the
    // program's own (SQL text with no placeholder, never a typed value).
    bool moveLastWhere(const QString& condition);
    // findFirst(column, value), and in the same statement (one round trip to
    // a server) on latest, a view of another table: the key of the last row
    // of its source goes to *lastKey (0: it has none), and its last row that
    // also meets condition (as moveLastWhere takes it) becomes its current
    // row (none when no row meets it). A failure fails both views alike;
    // when this view finds nothing, latest is left on no row.
    bool findFirstWithLatest(const QString& column, const QVariant& value, RecordView& latest,
                             const QString& condition, qint64* lastKey);
    // findFirst(column, value), and in the same statement (one round trip to
    // a server) every row of another table whose column of the same name
    // holds value too, in the order they were appended: each one's key goes
    // to *keys and its columns (named in columns, in that order) to *rows.
    // When this view finds nothing, or fails, none are read.
    bool findFirstWithRows(const QString& column, const QVariant& value, const QString& table,
                           const QStringList& columns, QList<qint64>* keys, QList<QSqlRecord>* rows);
    // The row of the source with this store key (id) becomes current; false
    // when the source holds no such row (then none is current).
    bool moveToKey(qint64 key);
    bool hasCurrent() const { return m_currentId.has_value(); }
    qint64 currentId() const { return m_currentId.value_or(-1); }
    void clearCurrent();

    // The current row's value: QString, QDate, double, or a null QVariant
    // (no value, or no current row).
    QVariant field(const QString& column) const;

    // Writing. addNew() starts a row to append, edit() changes the current row;
    // set values, then update() stores everything in one transaction.
    void addNew();
    void edit();
    // A text converted by the column's type (date texts, decimal numbers).
    // Returns false and leaves the column unset when the text does not convert;
    // unconverted() lists such columns since addNew()/edit().
    bool setText(const QString& column, const QString& text);
    // A typed value as it is: QString, QDate, double, or null.
    void setValue(const QString& column, const QVariant& value);
    QStringList unconverted() const { return m_unconverted; }
    bool update();
    // The same, with the change's journal row in the same transaction: the
    // row is stored with its journal row or, when either fails, neither is.
    bool update(JournalAction action);
    // Appends the new row with its journal row only while the latest row of
    // the table whose text column equals value is still the one with id
    // seenLast (0: it had none), as the caller saw it; otherwise stores
    // nothing and fails with StoreFailure::Stale. The check, the append and
    // the journal row are one transaction that holds the value locked against
    // another desk's (another program's) same append, so of two such appends
    // at once exactly one is stored.
    bool updateIfLatest(const QString& column, const QString& value, qint64 seenLast, JournalAction action);
    void cancelUpdate();
    // The key of the row the last successful update() appended; -1 when it
    // appended none.
    qint64 appendedKey() const { return m_appended; }
    bool isEditing() const { return m_mode != Mode::None; }

    // Removes the current row; afterwards the view stands on no row. False
    // when nothing was removed: the store refused (failed(); the view stays
    // on the row), or the row was no longer there.
    bool deleteCurrent();
    // The same, with the row's values before in the journal, in one transaction.
    bool deleteCurrent(JournalAction action);

    // Whether the last operation failed in the store, and why. A query that
    // fails leaves no row current, so no field of an earlier row can be taken
    // for its answer.
    bool failed() const { return m_failure.failed(); }
    StoreError failure() const { return m_failure; }
    QString lastError() const { return m_error; }

private:
    enum class Mode { None, Adding, Editing };
    // The condition of updateIfLatest.
    struct Latest {
        QString column;
        QString value;
        qint64 seenLast = 0;
    };
    bool store(const std::optional<JournalAction>& action, const std::optional<Latest>& latest = std::nullopt);
    // Inside store's transaction: takes the lock of latest's value and checks it.
    bool stillLatest(QSqlDatabase& connection, const Latest& latest);
    bool remove(const std::optional<JournalAction>& action);
    // The row with this key as the file holds it now (empty when none).
    bool readRow(qint64 key, QSqlRecord* row);
    QSqlDatabase db() const;
    bool selectOne(const QString& extraWhere, const QVariantList& extraBinds, bool last,
                   const QString& fixedCondition = QString());
    // The source's condition and column = value (when column is set) as SQL
    // texts with their binds; false (and the failure) for an unknown table
    // or column.
    bool sourceConditions(const QString& column, const QVariantList& values, QStringList* where,
                          QVariantList* binds);
    // A row read whole (its id among its fields) becomes the current one;
    // a row whose id is null leaves none current.
    void takeRow(const QSqlRecord& row);
    bool loadCurrent();
    void clearError();
    void failWith(const QString& text);   // a fault of the caller's request
    void failWith(const QSqlQuery& query);

    QString m_path;
    QString m_table;
    QString m_condColumn;
    QVariant m_condValue;
    std::optional<qint64> m_currentId;
    QSqlRecord m_current;
    bool m_noMatch = false;
    Mode m_mode = Mode::None;
    QMap<QString, QVariant> m_pending;
    QStringList m_unconverted;
    qint64 m_appended = -1;
    QString m_error;
    StoreError m_failure;
};

// Converts a text for a column type; nothing when it does not convert.
// Dates become ISO text (yyyy-MM-dd), numbers doubles.
std::optional<QVariant> ConvertForColumn(ColumnType type, const QString& text);

// The value as the store hands it back: ISO date text -> QDate, REAL -> double.
QVariant ValueFromStore(ColumnType type, const QVariant& stored);
