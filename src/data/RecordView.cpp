/*
 * Builds and runs the SQL that lets a view stand on one row of a table and write to it. Lookups
 * check table and column names against the schema, clear the old row and error, bind values, and
 * pass the row found to takeRow, from which field reads. Writes begin with addNew or edit, gather
 * converted values in m_pending through setText or setValue, and end in store, which builds one
 * INSERT or UPDATE. A journal action or a latest-row check puts that statement inside a
 * transaction. Failures end up in m_error and m_failure, which the next operation resets.
 */
#include "RecordView.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include "Columns.h"
#include "ConnString.h"
#include "Database.h"
#include "DateText.h"
#include "Numbers.h"
#include "Statement.h"
#include "StoreEngine.h"
#include "StoreSql.h"
#include "StoreTransaction.h"

#include <QRegularExpression>
#include <cmath>
#include <memory>
#include <vector>

namespace {

QVariant storeValue(ColumnType type, const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    switch (type) {
    case ColumnType::Date:
        // Dates are kept as ISO text, so a QDate of 5 March 2024 becomes 2024-03-05. Anything else
        // given for a date column, such as text already in that form, passes through unchanged.
        if (value.metaType().id() == QMetaType::QDate)
            return value.toDate().toString(Qt::ISODate);
        return value;
    case ColumnType::Number:
        return value.toDouble();
    case ColumnType::Integer:
        return value.toLongLong();
    case ColumnType::Text:
        return store::TextBind(QVariant(value.toString()));
    }
    return value;
}

} // namespace

// setText relies on the empty result to tell a text that does not convert from one that converts
// to an empty string: a text column accepts any input, the other types may refuse.
std::optional<QVariant> ConvertForColumn(ColumnType type, const QString& text)
{
    switch (type) {
    case ColumnType::Text:
        return QVariant(text);
    case ColumnType::Date: {
        const auto d = ReadDateText(text);
        if (!d)
            return std::nullopt;
        return QVariant(d->toString(Qt::ISODate));
    }
    case ColumnType::Number: {
        static const QRegularExpression number(
            QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
        if (!number.match(text).hasMatch())
            return std::nullopt;
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        // A text can match the pattern and still not fit a double: 1e999 is well formed but
        // overflows, and is refused here instead of being stored as infinity.
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        return QVariant(v);
    }
    case ColumnType::Integer: {
        static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        // Both tests must pass. The pattern refuses 12.0 and 1e3, and ok is false for digits
        // beyond the 64-bit range, such as 9223372036854775808.
        if (!whole.match(text).hasMatch() || !ok)
            return std::nullopt;
        return QVariant(v);
    }
    }
    return std::nullopt;
}

// The way back from the store, used by field. Null stays null for every type, so an absent number
// is not read as 0.
QVariant ValueFromStore(ColumnType type, const QVariant& stored)
{
    if (stored.isNull() || !stored.isValid())
        return QVariant();
    switch (type) {
    case ColumnType::Date: {
        // A stored text that is no calendar date, such as 2024-02-30, comes back as null, so
        // callers never get an invalid QDate.
        const QDate d = QDate::fromString(stored.toString(), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case ColumnType::Number:
        return stored.toDouble();
    case ColumnType::Integer:
        return stored.toLongLong();
    case ColumnType::Text:
        return stored.toString();
    }
    return stored;
}

RecordView::RecordView() = default;

// The path is looked up at each call, so setDatabase takes effect from the next operation. An
// empty m_path means the program's default database.
QSqlDatabase RecordView::db() const
{
    return Database::forPath(m_path.isEmpty() ? DatabasePath() : m_path);
}

void RecordView::setDatabase(const QString& path, const QString& kind)
{
    Q_UNUSED(kind);
    m_path = path;
}

// Dropping the condition matters when a view is reused: otherwise the old column would still
// narrow the new table. No query runs here, and the current row stays until the next lookup.
void RecordView::setSource(const QString& table)
{
    m_table = table;
    m_condColumn.clear();
    m_condValue = QVariant();
}

void RecordView::setSource(const QString& table, const QString& column, const QVariant& value)
{
    m_table = table;
    m_condColumn = column;
    m_condValue = value;
}

// The id and the record are reset together, because hasCurrent looks at the id alone while field
// needs both.
void RecordView::clearCurrent()
{
    m_currentId.reset();
    m_current = QSqlRecord();
}

void RecordView::clearError()
{
    m_error.clear();
    m_failure = StoreError();
}

// For requests refused before any SQL runs, such as an unknown column. The kind is Other and both
// error members carry the same text.
void RecordView::failWith(const QString& text)
{
    m_error = text;
    m_failure = StoreError{StoreFailure::Other, text};
}

void RecordView::failWith(const QSqlQuery& query)
{
    // The statement's own connection names the failure: asking for the view's
    // connection again could open a lost one anew in the middle of the action.
    m_failure = StoreErrorOf(query.lastError(), query.driver());
    // A statement that did not run is a failure even when the driver left no
    // error behind.
    if (!m_failure.failed())
        m_failure = StoreEngine::of(query.driver()).failureOf(StoreFailure::Other,
                                                              QStringLiteral("数据库没有执行这条语句"));
    // The driver's own text is preferred for lastError; the failure's detail fills in when the
    // driver reported nothing.
    m_error = query.lastError().isValid() ? query.lastError().text() : m_failure.detail;
}

// Texts and binds are appended in step, so the nth placeholder belongs to the nth value. With a
// source condition A = 5 and a request for B = 7, where gets the tests on A and B and binds gets
// 5, 7. After a false return the lists may be partly filled and must not be used.
bool RecordView::sourceConditions(const QString& extraColumn, const QVariantList& extraBinds, QStringList* where,
                                  QVariantList* binds)
{
    // The table name goes into the SQL text as it is, so it has to be one the schema knows before
    // a statement is built from it.
    if (TableColumns(m_table).isEmpty()) {
        failWith(QStringLiteral("unknown table %1").arg(m_table));
        return false;
    }
    // The source's condition, then the one asked for; only named columns of
    // the table ever reach the SQL text, the values are bound.
    const QList<std::pair<QString, QVariantList>> conditions{{m_condColumn, {m_condValue}},
                                                             {extraColumn, extraBinds}};
    for (const auto& [column, values] : conditions) {
        // An empty column name means that condition was not asked for; its values are skipped
        // along with it, which keeps the binds aligned.
        if (column.isEmpty())
            continue;
        if (!HasColumn(m_table, column)) {
            failWith(QStringLiteral("unknown column %1").arg(column));
            return false;
        }
        *where << store::Quoted(column) + QStringLiteral(" = ?");
        *binds << values;
    }
    return true;
}

// Sets nothing when the id is null, so callers clear the current row first. That case arises in
// findFirstWithLatest, where the outer join yields only nulls for the other table when no row
// meets the condition.
void RecordView::takeRow(const QSqlRecord& row)
{
    const QVariant id = row.value(QStringLiteral("id"));
    if (id.isNull())
        return;
    m_currentId = id.toLongLong();
    m_current = row;
}

// The shared lookup behind refresh, findFirst and the move methods. True means only that the store
// answered; whether a row was found is read from m_currentId afterwards.
bool RecordView::selectOne(const QString& extraColumn, const QVariantList& extraBinds, bool last,
                           const QString& fixedCondition)
{
    clearError();
    // Whatever happens below, no earlier row stays current.
    clearCurrent();
    QStringList where;
    QVariantList binds;
    if (!sourceConditions(extraColumn, extraBinds, &where, &binds))
        return false;
    if (!fixedCondition.isEmpty())
        where << fixedCondition;
    // The row itself in the same statement: one round trip to a server.
    QString sql = QStringLiteral("SELECT * FROM %1").arg(m_table);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Ids grow in the order rows are appended, so the last row is the first one in descending
    // order and a single row is enough either way.
    sql += last ? QStringLiteral(" ORDER BY id DESC LIMIT 1") : QStringLiteral(" ORDER BY id LIMIT 1");
    store::Prepared p(db(), sql);
    QSqlQuery& q = p.query();
    if (!p.ok()) {
        failWith(q);
        return false;
    }
    store::BindAll(q, binds);
    if (!q.exec()) {
        failWith(q);
        return false;
    }
    // next returns false both for an empty result and for a failed fetch; only the statement's
    // last error separates the two.
    if (q.next())
        takeRow(q.record());
    else if (q.lastError().isValid()) {
        failWith(q);
        return false;
    }
    q.finish();
    return true;
}

// One statement answers three questions: this view's first match, the last key in the other
// source, and the other source's last row that meets the condition. False with noMatch set means
// no match; false with failed set means no answer.
bool RecordView::findFirstWithLatest(const QString& column, const QVariant& value, RecordView& latest,
                                     const QString& condition, qint64* lastKey)
{
    m_noMatch = false;
    *lastKey = 0;
    clearError();
    clearCurrent();
    latest.clearError();
    latest.clearCurrent();
    QStringList where, latestWhere;
    QVariantList binds, latestBinds;
    if (!sourceConditions(column, {value}, &where, &binds))
        return false;
    if (!latest.sourceConditions(QString(), {}, &latestWhere, &latestBinds)) {
        m_error = latest.m_error;
        m_failure = latest.m_failure;
        return false;
    }
    // The latest rows are found in subqueries of their own, where the
    // other table's unqualified names are its own.
    const QString latestFrom = QStringLiteral("(SELECT id FROM ") + latest.m_table
        + (latestWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + latestWhere.join(QStringLiteral(" AND ")));
    // latestFrom leaves its opening parenthesis unclosed, and each of the two subqueries made from
    // it adds its own ending and closes it.
    const QString latestOfAll = latestFrom + QStringLiteral(" ORDER BY id DESC LIMIT 1)");
    const QString latestMeeting = latestFrom + (latestWhere.isEmpty() ? QStringLiteral(" WHERE (") : QStringLiteral(" AND ("))
        + condition + QStringLiteral(") ORDER BY id DESC LIMIT 1)");
    // Both tables have an id and may share other names, so this view's conditions need the alias
    // in front. Each entry begins with its column name, which makes prepending enough.
    for (QString& w : where)
        w.prepend(QStringLiteral("tavrisk_a."));
    // This view's row, the key of the other's last row, and the other's
    // last row that meets the condition (none: its columns are null).
    QString sql = QStringLiteral("SELECT tavrisk_a.*, ") + latestOfAll + QStringLiteral(" AS tavrisk_last, tavrisk_b.* FROM ")
        + m_table + QStringLiteral(" tavrisk_a LEFT JOIN ") + latest.m_table + QStringLiteral(" tavrisk_b ON tavrisk_b.id = ")
        + latestMeeting;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY tavrisk_a.id LIMIT 1");
    store::Prepared p(db(), sql);
    QSqlQuery& q = p.query();
    // The statement speaks for both views, so its failure is copied to the other one as well.
    auto fail = [&] {
        failWith(q);
        latest.m_error = m_error;
        latest.m_failure = m_failure;
        return false;
    };
    if (!p.ok())
        return fail();
    // Binds follow the order of placeholders in the text: the subquery in the select list, the one
    // in the join, then the WHERE. The other source's values appear twice because its condition is
    // written twice.
    store::BindAll(q, latestBinds + latestBinds + binds);
    if (!q.exec())
        return fail();
    if (!q.next()) {
        if (q.lastError().isValid())
            return fail();
        q.finish();
        m_noMatch = true;
        return false;
    }
    // The row's fields up to tavrisk_last are this view's, those after it
    // the other's, each under its own column names.
    const QSqlRecord all = q.record();
    // Fields are divided by position because names can occur on both sides. For id, a,
    // tavrisk_last, id, b the split is 2: fields 0 and 1 are this view's, 3 and 4 the other's.
    const int split = all.indexOf(QStringLiteral("tavrisk_last"));
    QSqlRecord mine, theirs;
    for (int i = 0; i < all.count(); ++i) {
        if (i < split)
            mine.append(all.field(i));
        else if (i > split)
            theirs.append(all.field(i));
    }
    *lastKey = all.value(split).isNull() ? 0 : all.value(split).toLongLong();
    q.finish();
    takeRow(mine);
    latest.takeRow(theirs);
    return true;
}

// Each result row repeats this view's columns beside one row of the other table. The lists are
// emptied first and takeRow comes last, so a failure leaves no keys, no rows and no current row.
bool RecordView::findFirstWithRows(const QString& column, const QVariant& value, const QString& table,
                                   const QStringList& columns, QList<qint64>* keys, QList<QSqlRecord>* rows)
{
    m_noMatch = false;
    keys->clear();
    rows->clear();
    clearError();
    clearCurrent();
    QStringList where;
    QVariantList binds;
    if (!sourceConditions(column, {value}, &where, &binds))
        return false;
    QString picked;
    // The searched column is checked against the other table too, since the join compares it
    // there.
    for (const QString& c : QStringList{column} + columns) {
        if (!HasColumn(table, c)) {
            failWith(QStringLiteral("unknown column %1 of %2").arg(c, table));
            return false;
        }
    }
    for (const QString& c : columns)
        picked += QStringLiteral(", tavrisk_b.") + store::Quoted(c);
    // This view's row is found in a subquery of its own, where its table's
    // unqualified names are its own; beside it each row of the other table
    // under the same value, or, when that has none, one row whose other
    // columns are all null.
    QString sql = QStringLiteral("SELECT tavrisk_a.*, tavrisk_b.id AS tavrisk_key") + picked
        + QStringLiteral(" FROM (SELECT * FROM ") + m_table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY id LIMIT 1) tavrisk_a LEFT JOIN ") + table + QStringLiteral(" tavrisk_b ON tavrisk_b.")
        + store::Quoted(column) + QStringLiteral(" = ? ORDER BY tavrisk_b.id");
    // The engine is chosen from the same connection the statement runs on, because heldResult must
    // read that statement's answer.
    QSqlDatabase connection = db();
    const StoreEngine& engine = StoreEngine::of(connection);
    // The server's answer is taken whole, its keys and amounts read straight
    // from it; the file's is read as it goes.
    store::Prepared p(connection, sql, !engine.readsResultsWhole());
    QSqlQuery& q = p.query();
    if (!p.ok()) {
        failWith(q);
        return false;
    }
    // The source's values come first, for the inner WHERE; value is bound once more at the end for
    // the join.
    store::BindAll(q, binds + QVariantList{value});
    if (!q.exec()) {
        failWith(q);
        return false;
    }
    // The outer join gives at least one row whenever this view has a match, so an empty answer
    // without an error means that this view found nothing.
    if (!q.next()) {
        if (q.lastError().isValid()) {
            failWith(q);
            return false;
        }
        q.finish();
        m_noMatch = true;
        return false;
    }
    // The row's fields before tavrisk_key are this view's; the first row
    // holds them as every row does.
    const QSqlRecord all = q.record();
    const int split = all.indexOf(QStringLiteral("tavrisk_key"));
    QSqlRecord mine;
    for (int i = 0; i < split; ++i)
        mine.append(all.field(i));
    // An empty record with the requested names, copied for each row so that only the values remain
    // to be set.
    QSqlRecord shape;
    for (const QString& c : columns)
        shape.append(QSqlField(c));
    // May be null, and then every value goes through q.value. The direct reads below are tried
    // only when the held answer reports a matching column type.
    const std::unique_ptr<HeldResult> held = engine.heldResult(q);
    const int n = int(columns.size());
    // The requested columns follow the key directly: with five fields in this view the key is
    // field 5 and the first requested column is field 6.
    const int first = split + 1;
    std::vector<bool> real(size_t(n), false);
    for (int c = 0; held && c < n; ++c)
        real[size_t(c)] = held->isReal(first + c);
    const bool int8Key = held && held->isInt64(split);
    int at = 0;   // the row's place in a held answer
    do {
        qint64 key = 0;
        // Any doubt about the direct read, be it another type, a null or a failed read, falls back
        // to the query's own value, where a null key is recognised.
        if (!(int8Key && !held->isNull(at, split) && held->int64At(at, split, &key))) {
            const QVariant k = q.value(split);
            // No row of the other table: its key is null.
            if (k.isNull())
                break;
            key = k.toLongLong();
        }
        QSqlRecord row = shape;
        for (int c = 0; c < n; ++c) {
            double number = 0;
            if (real[size_t(c)] && !held->isNull(at, first + c) && held->realAt(at, first + c, &number))
                row.setValue(c, number);
            else
                row.setValue(c, q.value(first + c));
        }
        keys->append(key);
        rows->append(std::move(row));
        // Must advance together with q.next, or the direct reads would take values from a
        // different row than q.value does.
        ++at;
    } while (q.next());
    // The loop also ends when a fetch fails midway. The rows read so far are dropped, so a partial
    // list is never taken for the whole.
    if (q.lastError().isValid()) {
        failWith(q);
        keys->clear();
        rows->clear();
        return false;
    }
    q.finish();
    takeRow(mine);
    return true;
}

// Reads the current row again by its key, which store uses after an edit. The source condition is
// not applied, so a row edited out of the source stays current. A row that has vanished leaves
// none current but is no failure.
bool RecordView::loadCurrent()
{
    m_current = QSqlRecord();
    if (!m_currentId)
        return true;
    store::Prepared p(db(), QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(m_table));
    QSqlQuery& q = p.query();
    // A statement that cannot be prepared (the server waits for a lock while
    // it prepares) is not run.
    const bool prepared = p.ok();
    q.addBindValue(*m_currentId);
    if (!prepared || !q.exec()) {
        failWith(q);
        clearCurrent();
        return false;
    }
    if (q.next()) {
        m_current = q.record();
    } else {
        if (q.lastError().isValid())
            failWith(q);
        clearCurrent();
    }
    q.finish();
    return !failed();
}

bool RecordView::refresh()
{
    m_noMatch = false;
    return selectOne(QString(), {}, false);
}

bool RecordView::findFirst(const QString& column, const QVariant& value)
{
    const bool ok = selectOne(column, {value}, false);
    // Set only when the query succeeded and gave no row, so a store failure is never reported as
    // not found.
    m_noMatch = ok && !m_currentId.has_value();
    return ok && !m_noMatch;
}

bool RecordView::moveFirst()
{
    return selectOne(QString(), {}, false) && hasCurrent();
}

bool RecordView::moveLast()
{
    return selectOne(QString(), {}, true) && hasCurrent();
}

bool RecordView::moveLastWhere(const QString& condition)
{
    return selectOne(QString(), {}, true, condition) && hasCurrent();
}

// The source condition is tested along with the key, so a row that exists in the table but lies
// outside the source is not found.
bool RecordView::moveToKey(qint64 key)
{
    clearError();
    clearCurrent();
    if (TableColumns(m_table).isEmpty()) {
        failWith(QStringLiteral("unknown table %1").arg(m_table));
        return false;
    }
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(m_table);
    QVariantList binds{key};
    if (!m_condColumn.isEmpty()) {
        if (!HasColumn(m_table, m_condColumn)) {
            failWith(QStringLiteral("unknown column %1").arg(m_condColumn));
            return false;
        }
        sql += QStringLiteral(" AND ") + store::Quoted(m_condColumn) + QStringLiteral(" = ?");
        binds << store::TextBind(m_condValue);
    }
    store::Prepared p(db(), sql);
    QSqlQuery& q = p.query();
    if (!p.ok()) {
        failWith(q);
        return false;
    }
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        failWith(q);
        return false;
    }
    if (q.next())
        takeRow(q.record());
    else if (q.lastError().isValid()) {
        failWith(q);
        return false;
    }
    q.finish();
    return hasCurrent();
}

// Returns null without an error for an unknown column as well as for no current row.
QVariant RecordView::field(const QString& column) const
{
    if (!m_currentId || m_current.isEmpty() || !HasColumn(m_table, column))
        return QVariant();
    return ValueFromStore(TypeOfColumn(m_table, column), m_current.value(column));
}

// Starting a row discards values left from an unfinished one. The current row is not touched; an
// appended row does not become current either, and its key is found through appendedKey.
void RecordView::addNew()
{
    clearError();
    m_mode = Mode::Adding;
    m_pending.clear();
    m_unconverted.clear();
}

// Does not check for a current row; store refuses later when there is none.
void RecordView::edit()
{
    clearError();
    m_mode = Mode::Editing;
    m_pending.clear();
    m_unconverted.clear();
}

bool RecordView::setText(const QString& column, const QString& text)
{
    if (!HasColumn(m_table, column)) {
        m_unconverted << column;
        return false;
    }
    const auto v = ConvertForColumn(TypeOfColumn(m_table, column), text);
    if (!v) {
        m_unconverted << column;
        // A value set earlier for the column is removed too, otherwise update would store the old
        // input in place of the text just refused.
        m_pending.remove(column);
        return false;
    }
    m_pending.insert(column, store::TextBind(*v));
    return true;
}

// An unknown column is noted in unconverted and nothing is set. A null value is kept as pending
// and stores NULL, which differs from leaving the column out of the statement.
void RecordView::setValue(const QString& column, const QVariant& value)
{
    if (!HasColumn(m_table, column)) {
        m_unconverted << column;
        return;
    }
    m_pending.insert(column, storeValue(TypeOfColumn(m_table, column), value));
}

void RecordView::cancelUpdate()
{
    m_mode = Mode::None;
    m_pending.clear();
}

bool RecordView::update()
{
    return store(std::nullopt);
}

bool RecordView::update(JournalAction action)
{
    return store(action);
}

bool RecordView::updateIfLatest(const QString& column, const QString& value, qint64 seenLast, JournalAction action)
{
    clearError();
    // The check only makes sense for an append, so any other mode ends the write and drops the
    // pending values.
    if (m_mode != Mode::Adding || !HasColumn(m_table, column)) {
        failWith(QStringLiteral("no row is being added under %1").arg(column));
        m_mode = Mode::None;
        m_pending.clear();
        return false;
    }
    return store(action, Latest{column, value, seenLast});
}

// Must run inside the open transaction, with the lock taken before the read: a row appended by
// another program between the check and the insert would otherwise go unnoticed.
bool RecordView::stillLatest(QSqlDatabase& connection, const Latest& latest)
{
    // The file's write transaction is the lock; the server locks the value.
    if (const QString lock = StoreEngine::of(connection).lockLicence(); !lock.isEmpty()) {
        store::Prepared p(connection, lock);
        QSqlQuery& q = p.query();
        const bool prepared = p.ok();
        q.addBindValue(store::TextBind(latest.value));
        if (!prepared || !q.exec()) {
            failWith(q);
            return false;
        }
        q.finish();
    }
    store::Prepared p(connection,
                      QStringLiteral("SELECT max(id) FROM %1 WHERE %2 = ?").arg(m_table, store::Quoted(latest.column)));
    QSqlQuery& q = p.query();
    const bool prepared = p.ok();
    q.addBindValue(store::TextBind(latest.value));
    if (!prepared || !q.exec() || !q.next()) {
        failWith(q);
        return false;
    }
    // max over no rows still returns one row, holding null, which counts as 0 and so matches a
    // seenLast of 0. If the caller saw 41 and another program has since appended 42, the two
    // differ and the result is Stale.
    const qint64 found = q.value(0).isNull() ? 0 : q.value(0).toLongLong();
    q.finish();
    if (found == latest.seenLast)
        return true;
    m_error = QStringLiteral("the latest row under %1 is %2, not %3").arg(latest.value).arg(found).arg(latest.seenLast);
    m_failure = StoreError{StoreFailure::Stale, m_error};
    return false;
}

bool RecordView::readRow(qint64 key, QSqlRecord* row)
{
    *row = QSqlRecord();
    store::Prepared p(db(), QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(m_table));
    QSqlQuery& q = p.query();
    const bool prepared = p.ok();
    q.addBindValue(key);
    if (!prepared || !q.exec()) {
        failWith(q);
        return false;
    }
    if (q.next())
        *row = q.record();
    else if (q.lastError().isValid()) {
        failWith(q);
        return false;
    }
    q.finish();
    return true;
}

// The single path for every append and edit. The order is fixed: build the SQL, begin the
// transaction, check the latest row, announce the journal change, run the statement, advance the
// receipt counter, end the change, commit. Each failure returns before the commit.
bool RecordView::store(const std::optional<JournalAction>& action, const std::optional<Latest>& latest)
{
    clearError();
    if (m_mode == Mode::None) {
        failWith(QStringLiteral("no row is being added or edited"));
        return false;
    }
    if (m_mode == Mode::Editing && !m_currentId) {
        failWith(QStringLiteral("no current row"));
        m_mode = Mode::None;
        return false;
    }
    QString sql;
    QVariantList binds;
    bool takesReceiptNumber = false;
    // The map's keys come in sorted order, and names, marks and binds are all built by walking
    // this one list, so they stay matched.
    const QStringList cols = m_pending.keys();
    if (m_mode == Mode::Adding) {
        // An INSERT with empty column and value lists is not valid SQL in SQLite or PostgreSQL, so
        // a row with nothing set needs this form.
        if (cols.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table);
        } else {
            QStringList names, marks;
            for (const QString& c : cols) {
                names << store::Quoted(c);
                marks << QStringLiteral("?");
                binds << m_pending.value(c);
            }
            // A payment on the file takes its receipt number from the counter
            // in its own statement, under the transaction's write lock, so the
            // journal's row of the insert holds it (the server's trigger gives
            // it before the row is written).
            if (m_table == QLatin1String("sf") && (action || latest) && !cols.contains(Columns::kReceiptNo)
                && StoreSql::engineOf(db()) == Engine::File) {
                names << store::Quoted(Columns::kReceiptNo);
                // The subquery stands where a placeholder would, so no bind is added: with two
                // pending columns there are three names and three marks but two binds.
                marks << QStringLiteral("(SELECT \"下一号\" FROM sjh)");
                takesReceiptNumber = true;
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(m_table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
    } else {
        // An edit that set nothing counts as success and writes neither the row nor a journal
        // entry.
        if (cols.isEmpty()) {
            m_mode = Mode::None;
            return true;
        }
        QStringList sets;
        for (const QString& c : cols) {
            sets << store::Quoted(c) + QStringLiteral(" = ?");
            binds << m_pending.value(c);
        }
        // Bound last because the id's placeholder comes after those of the SET list.
        binds << *m_currentId;
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(m_table, sets.join(QStringLiteral(", ")));
    }
    // The mode is copied because the members are reset before the statement runs. A write that
    // fails from here on cannot simply be repeated: the caller has to start with addNew or edit
    // and set the values again.
    const Mode mode = m_mode;
    m_mode = Mode::None;
    m_appended = -1;
    m_pending.clear();
    // Without a journal row one statement is one transaction of its own: it
    // is stored whole or, when it fails (a lock, a full disk, a rule of the
    // table), not at all. With one, the statement and the journal row share
    // a transaction that holds the write lock from the start, so the values
    // before are those the statement changes.
    QSqlDatabase connection = db();
    // The key of an appended row: the server says it with the row.
    const StoreEngine& engine = StoreEngine::of(connection);
    const bool returning = mode == Mode::Adding && !engine.returningId().isEmpty();
    if (returning)
        sql += engine.returningId();
    qint64 key = mode == Mode::Editing ? *m_currentId : -1;
    StoreTransaction transaction(connection);
    // Only a journaled or checked write opens a transaction here; begin writes its failure
    // straight into m_failure, and m_error is then taken from it.
    if ((action || latest) && !transaction.begin(&m_failure)) {
        m_error = m_failure.detail;
        return false;
    }
    if (latest && !stillLatest(connection, *latest))
        return false;
    // The store's trigger writes the journal row of the statement: it is
    // told whose change it is first.
    if (action && !Journal::BeginChange(connection, *action, &m_failure)) {
        m_error = m_failure.detail;
        return false;
    }
    // The inner block ends the statement's life before the journal change is closed and the
    // transaction committed.
    bool ok = false;
    {
        store::Prepared p(connection, sql, false);
        QSqlQuery& q = p.query();
        if (p.ok()) {
            for (const QVariant& b : binds)
                q.addBindValue(b);
            ok = q.exec();
        }
        if (!ok) {
            failWith(q);
            if (action) {
                Journal::NameJournalFailure(connection, &m_failure);
                m_error = m_failure.detail;
            }
        } else if (returning) {
            // The engine either returns the new key as a result row of the insert, read here, or
            // leaves it to lastInsertId below.
            key = q.next() ? q.value(0).toLongLong() : -1;
        } else if (mode == Mode::Adding) {
            key = q.lastInsertId().toLongLong();
        }
        q.finish();
    }
    // The insert has read the counter, and now it moves on in the same transaction: if it stood at
    // 57 the row holds 57 and the counter becomes 58. When this update fails the commit is not
    // reached.
    if (ok && takesReceiptNumber) {
        QSqlQuery q(connection);
        ok = q.exec(QStringLiteral("UPDATE sjh SET \"下一号\" = \"下一号\" + 1"));
        if (!ok)
            failWith(q);
    }
    // Runs after a failed statement as well as a successful one, so the connection is not left
    // marked with this change.
    if (action)
        Journal::EndChange(connection);
    if (!ok)
        return false;
    if ((action || latest) && !transaction.commit(&m_failure)) {
        m_error = m_failure.detail;
        return false;
    }
    // The stored row may differ from the values sent, for instance through a trigger, so it is
    // read back. An append leaves the current row alone and only records the new key.
    if (mode == Mode::Editing)
        loadCurrent();
    else
        m_appended = key;
    return true;
}

bool RecordView::deleteCurrent()
{
    return remove(std::nullopt);
}

bool RecordView::deleteCurrent(JournalAction action)
{
    return remove(action);
}

// Shared by both forms of deleteCurrent. Without an action the single DELETE is not wrapped in an
// explicit transaction; with one, the delete and its journal row are committed together.
bool RecordView::remove(const std::optional<JournalAction>& action)
{
    clearError();
    // Only the text is set: failed stays false because the store was never asked.
    if (!m_currentId) {
        m_error = QStringLiteral("no current row");
        return false;
    }
    QSqlDatabase connection = db();
    StoreTransaction transaction(connection);
    if (action && !transaction.begin(&m_failure)) {
        m_error = m_failure.detail;
        return false;
    }
    if (action && !Journal::BeginChange(connection, *action, &m_failure)) {
        m_error = m_failure.detail;
        return false;
    }
    QSqlQuery q(connection);
    const bool prepared = q.prepare(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(m_table));
    q.addBindValue(*m_currentId);
    if (!prepared || !q.exec()) {
        // Nothing changed: the view stays on the row.
        failWith(q);
        if (action) {
            Journal::NameJournalFailure(connection, &m_failure);
            m_error = m_failure.detail;
            Journal::EndChange(connection);
        }
        return false;
    }
    if (action)
        Journal::EndChange(connection);
    // Zero affected rows means the row had already gone. Then there is no change to commit, and
    // failed stays false, which tells this case from a refusal by the store.
    const bool removed = q.numRowsAffected() > 0;
    q.finish();
    // The store's trigger wrote the journal row with the delete.
    if (action && removed && !transaction.commit(&m_failure)) {
        // The row stays: the view stays on it.
        m_error = m_failure.detail;
        return false;
    }
    if (!removed)
        m_error = QStringLiteral("the row is no longer in the table");
    // Reached both when the row was removed and when it had already gone; in either case the view
    // no longer has a row to stand on.
    clearCurrent();
    return removed;
}
