/*
 * Builds and writes the rows of the journal table rz, and turns the stored values back into text
 * for people. Callers make the before and after texts with RowText and ChangedRowText, put them in
 * a JournalEntry and pass it to Append, which adds the time, the session's operator and the desk.
 * Reading goes the other way: RowsOf describes the query, and ReadableValues and ReadableChange
 * parse the stored JSON. The operator is state of the whole process, so SetOperator has to run
 * before the rows that are to carry its code.
 */
#include "Journal.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <optional>

#include "Clock.h"
#include "Database.h"
#include "DateText.h"
#include "Numbers.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreEngine.h"

namespace {

// The gl column whose value rowPairs replaces with a word, so that the stored password does not
// reach the journal.
const QString kPassword = QStringLiteral("管理密码");

// A null text until SetOperator is called; Append writes that as an empty operator.
QString& SessionOperator()
{
    static QString code;
    return code;
}

void appendJsonString(QString& out, const QString& text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

// Numbers go in bare and a missing value as null. Everything else becomes a quoted text, a date
// among them: QVariant gives it in ISO form, which valueText relies on when it reads the date
// back.
void appendJsonValue(QString& out, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        out += QLatin1String("null");
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        out += DecimalText(value.toDouble());
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        out += value.toString();
        return;
    default:
        appendJsonString(out, value.toString());
    }
}

using Pairs = QList<std::pair<QString, QVariant>>;

// The named columns of a row; the password as the caller words it.
Pairs rowPairs(const QString& table, const QSqlRecord& row, const QVariant& passwordWord)
{
    Pairs pairs;
    for (const QString& column : ColumnNames(table)) {
        // A column the query did not fetch is left out. Reading it anyway would give an invalid
        // value, and the journal would then claim that the column was empty.
        if (!row.contains(column))
            continue;
        if (table == QLatin1String("gl") && column == kPassword)
            pairs.append({column, passwordWord});
        else
            pairs.append({column, row.value(column)});
    }
    // The cash desk's columns where they hold a value: a payment's receipt
    // number stays in the journal when the payment is deleted.
    for (const Column& c : DeskColumns(table))
        if (row.contains(c.name) && !row.value(c.name).isNull())
            pairs.append({c.name, row.value(c.name)});
    return pairs;
}

// Tells only whether a password is there: null stays null, and any stored value becomes the same
// word.
QVariant passwordSet(const QSqlRecord& row)
{
    return row.value(kPassword).isNull() ? QVariant() : QVariant(QStringLiteral("已设置"));
}

// Gives a typed null for an empty text, so that the journal column holds NULL and not "".
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

} // namespace

// These words are themselves stored in the journal, and firstOperator finds rows by comparing
// them. Changing one would leave the rows already written under the old words unmatched.
QString JournalActionText(JournalAction action)
{
    switch (action) {
    case JournalAction::PaymentRecorded: return QStringLiteral("交费");
    case JournalAction::PaymentDeleted: return QStringLiteral("删除交费记录");
    case JournalAction::PractitionerRegistered: return QStringLiteral("登记从业人员");
    case JournalAction::PractitionerAmended: return QStringLiteral("修改从业人员");
    case JournalAction::PractitionerRemoved: return QStringLiteral("删除从业人员");
    case JournalAction::OperatorAdded: return QStringLiteral("添加操作员");
    case JournalAction::PasswordChanged: return QStringLiteral("修改密码");
    case JournalAction::PasswordRehashed: return QStringLiteral("密码重新加密");
    case JournalAction::OperatorRemoved: return QStringLiteral("删除操作员");
    case JournalAction::AdminReset: return QStringLiteral("重设管理员");
    case JournalAction::LoggedIn: return QStringLiteral("登录");
    case JournalAction::LoginUnknownCode: return QStringLiteral("登录失败：无此操作员");
    case JournalAction::LoginWrongPassword: return QStringLiteral("登录失败：密码错误");
    case JournalAction::OldPasswordWrong: return QStringLiteral("旧密码错误");
    case JournalAction::LoginLocked: return QStringLiteral("登录被拒：已锁定");
    case JournalAction::BackupMade: return QStringLiteral("数据备份");
    case JournalAction::ReceiptPrinted: return QStringLiteral("打印收据");
    case JournalAction::OutsideAdded: return QStringLiteral("程序外添加");
    case JournalAction::OutsideChanged: return QStringLiteral("程序外修改");
    case JournalAction::OutsideRemoved: return QStringLiteral("程序外删除");
    case JournalAction::PaymentVoided: return QStringLiteral("作废交费记录");
    case JournalAction::SettlementPrinted: return QStringLiteral("打印交班结算");
    case JournalAction::DayClosed: return QStringLiteral("交班结账");
    }
    return QString();
}

// Holds the same actions that JournalActionText words, grouped by subject: logins, payments,
// practitioners, operators, backup, changes from outside. Nothing ties the two together, so a new
// action has to be entered in both.
QList<JournalAction> JournalActions()
{
    return {JournalAction::LoggedIn,
            JournalAction::LoginUnknownCode,
            JournalAction::LoginWrongPassword,
            JournalAction::OldPasswordWrong,
            JournalAction::LoginLocked,
            JournalAction::PaymentRecorded,
            JournalAction::PaymentDeleted,
            JournalAction::ReceiptPrinted,
            JournalAction::PaymentVoided,
            JournalAction::SettlementPrinted,
            JournalAction::DayClosed,
            JournalAction::PractitionerRegistered,
            JournalAction::PractitionerAmended,
            JournalAction::PractitionerRemoved,
            JournalAction::OperatorAdded,
            JournalAction::PasswordChanged,
            JournalAction::PasswordRehashed,
            JournalAction::OperatorRemoved,
            JournalAction::AdminReset,
            JournalAction::BackupMade,
            JournalAction::OutsideAdded,
            JournalAction::OutsideChanged,
            JournalAction::OutsideRemoved};
}

namespace Journal {

void SetOperator(const QString& code)
{
    SessionOperator() = code;
}

QString Operator()
{
    return SessionOperator();
}

// The host name is asked for once and kept, so a rename while the program runs shows only after a
// restart.
QString Desk()
{
    static const QString desk = QSysInfo::machineHostName();
    return desk;
}

// Written by hand because QJsonObject sorts its keys, while here the pairs keep the order given.
// The pairs ("b", 1) and ("a", null) give {"b":1,"a":null}.
QString ValuesText(const Pairs& values)
{
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto& [name, value] : values) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        appendJsonString(out, name);
        out += QLatin1Char(':');
        appendJsonValue(out, value);
    }
    out += QLatin1Char('}');
    return out;
}

QString RowText(const QString& table, const QSqlRecord& row)
{
    return ValuesText(rowPairs(table, row, passwordSet(row)));
}

// Describes the row after the change; the row before it serves only to tell whether the password
// changed. The null test catches a change between no password and an empty one, which comparing
// the values alone may take as equal. For tables other than gl the word is worked out but not
// used.
QString ChangedRowText(const QString& table, const QSqlRecord& before, const QSqlRecord& after)
{
    const bool changed = before.value(kPassword) != after.value(kPassword)
        || before.value(kPassword).isNull() != after.value(kPassword).isNull();
    return ValuesText(rowPairs(table, after, changed ? QStringLiteral("已更改") : QStringLiteral("未更改")));
}

namespace {

const QString kPairSeparator = QStringLiteral("；");
const QString kNoValue = QStringLiteral("（空）");

// Parsed stored values in the table's column order, then any other names.
std::optional<QList<std::pair<QString, QJsonValue>>> parsedValues(const QString& table, const QString& values)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(values.toUtf8(), &error);
    // An empty text fails here too, whereas {} is an object and gives an empty list.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    QList<std::pair<QString, QJsonValue>> out;
    // QJsonObject hands its keys back sorted, so the table's own order is laid down first and
    // names that ColumnNames lacks follow in sorted order. Columns missing from the object drop
    // out in the last loop.
    QStringList names = ColumnNames(table);
    for (const QString& name : object.keys())
        if (!names.contains(name))
            names << name;
    for (const QString& name : std::as_const(names))
        if (object.contains(name))
            out.append({name, object.value(name)});
    return out;
}

// One stored value as the windows show it; empty for none.
QString valueText(const QString& table, const QString& column, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return DecimalText(value.toDouble());
    case QJsonValue::String: {
        const QString text = value.toString();
        // Only a date column's text is reshaped: 2006-11-05 is shown as 2006-11-5. Text there that
        // is not an ISO date is shown as stored, and so is date-like text in any other column.
        if (TypeOfColumn(table, column) == ColumnType::Date) {
            const QDate day = QDate::fromString(text, Qt::ISODate);
            if (day.isValid())
                return DateDisplayText(day);
        }
        return text;
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    // Null ends here, which also covers a name that ReadableChange does not find among the old
    // values.
    default:
        return QString();
    }
}

} // namespace

// A name not known here comes back unchanged.
QString TableText(const QString& table)
{
    if (table == QLatin1String("sf"))
        return QStringLiteral("交费记录");
    if (table == QLatin1String("cyry"))
        return QStringLiteral("从业人员");
    if (table == QLatin1String("gl"))
        return QStringLiteral("操作员");
    if (table == QLatin1String("rz"))
        return QStringLiteral("操作日志");
    return table;
}

// Columns without a value are left out. Text that does not parse as a JSON object is returned as
// it is, so that the reader still sees what was stored.
QString ReadableValues(const QString& table, const QString& values)
{
    const auto parsed = parsedValues(table, values);
    if (!parsed)
        return values;
    QStringList pairs;
    for (const auto& [name, value] : *parsed) {
        const QString text = valueText(table, name, value);
        if (!text.isEmpty())
            pairs << name + QStringLiteral("：") + text;
    }
    return pairs.join(kPairSeparator);
}

// With no text after the change there is nothing to compare and the result is empty; with none
// before it, the row is new and all its values are listed. If either text cannot be parsed, the
// later one is shown raw.
QString ReadableChange(const QString& table, const QString& before, const QString& after)
{
    if (after.isEmpty())
        return QString();
    if (before.isEmpty())
        return ReadableValues(table, after);
    const auto old = parsedValues(table, before);
    const auto now = parsedValues(table, after);
    if (!old || !now)
        return after;
    QHash<QString, QJsonValue> was;
    for (const auto& [name, value] : *old)
        was.insert(name, value);
    QStringList changes;
    for (const auto& [name, value] : *now) {
        const QString text = valueText(table, name, value);
        // The password is never written, only whether it changed.
        if (table == QLatin1String("gl") && name == kPassword) {
            // The old text holds 已设置 or null and the new one 已更改 or 未更改, so comparing them would
            // report a change every time. The new word alone decides, and an unchanged password is
            // not mentioned.
            if (text == QStringLiteral("已更改"))
                changes << name + QStringLiteral("：") + text;
            continue;
        }
        // The texts are compared as displayed, so null and an empty text count as equal. A value
        // going from 100 to 120 gives "100 → 120" after its name; one that was null gives "（空） →
        // 120".
        const QString oldText = valueText(table, name, was.value(name));
        if (oldText == text)
            continue;
        changes << name + QStringLiteral("：") + (oldText.isEmpty() ? kNoValue : oldText) + QStringLiteral(" → ")
                + (text.isEmpty() ? kNoValue : text);
    }
    return changes.isEmpty() ? QStringLiteral("（无改动）") : changes.join(kPairSeparator);
}

namespace {

// A failure of the journal is no fault of the change's values: the store failed.
void asJournalFailure(StoreError* e)
{
    // Only these kinds are turned into Other, since they would blame the values entered or name no
    // failure at all. Any other kind stays, so the caller still learns what went wrong with the
    // store.
    if (e->failure == StoreFailure::Constraint || e->failure == StoreFailure::None
        || e->failure == StoreFailure::Duplicate)
        e->failure = StoreFailure::Other;
    const QString words = QStringLiteral("操作日志无法写入：");
    // An error can pass through here twice, from Append and then from NameJournalFailure; the test
    // keeps the words from being put in front twice.
    if (!e->detail.contains(words))
        e->detail = words + e->detail;
}

} // namespace

// Writes one row on the caller's connection, and so within whatever transaction is open there. A
// failed prepare and a failed insert take the same way out: false, with the error filled in if the
// caller gave one.
bool Append(QSqlDatabase db, const JournalEntry& entry, StoreError* error)
{
    store::Prepared p(db, StoreEngine::of(db).journalInsert(), false);
    QSqlQuery& q = p.query();
    bool ok = p.ok();
    if (ok) {
        // The values are bound by position, so their order must match the placeholders of the
        // engine's journalInsert. This fixed-width form of the time is what lets RowsOf pick out
        // days by comparing texts.
        q.addBindValue(Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // Qt binds a null QString as SQL NULL; the empty text takes its place when no operator has
        // been set.
        q.addBindValue(SessionOperator().isNull() ? QString(QLatin1String("")) : SessionOperator());
        q.addBindValue(Desk());
        q.addBindValue(JournalActionText(entry.action));
        q.addBindValue(textOrNull(entry.table));
        // A negative key means that the entry concerns no single row, and is stored as NULL.
        q.addBindValue(entry.key >= 0 ? QVariant(entry.key) : QVariant(QMetaType(QMetaType::LongLong)));
        q.addBindValue(textOrNull(entry.before));
        q.addBindValue(textOrNull(entry.after));
        ok = q.exec();
    }
    if (!ok && error) {
        StoreError e = StoreErrorOf(q.lastError(), db);
        // A rule of the journal that refuses the row is no fault of the
        // change's values: the store failed.
        asJournalFailure(&e);
        *error = e;
    }
    // Resets the statement on success and failure alike, so that it does not stay active on the
    // connection.
    q.finish();
    return ok;
}

// Passes the engine the same words that Append stores for this action.
bool BeginChange(QSqlDatabase db, JournalAction action, StoreError* error)
{
    return StoreEngine::of(db).beginChange(db, JournalActionText(action), error);
}

void EndChange(QSqlDatabase db)
{
    StoreEngine::of(db).endChange(db);
}

void NameJournalFailure(QSqlDatabase db, StoreError* error)
{
    // Two signs mark a failure as the journal's: the engine says so, or the detail already carries
    // the words that asJournalFailure puts there. Any other error is left untouched, so a fault in
    // the change's own values keeps its kind.
    if (error && (StoreEngine::of(db).journalWriteFailed(db) || error->detail.contains(QStringLiteral("操作日志无法写入"))))
        asJournalFailure(error);
}

// Append on the shared connection, which is opened if it is not open yet.
bool Record(const JournalEntry& entry, StoreError* error)
{
    return Append(Database::shared(), entry, error);
}

QDate StoreToday()
{
    QSqlDatabase db = Database::shared();
    return StoreEngine::of(db).journalToday(db);
}

Select RowsOf(const QDate& from, const QDate& to, const QString& code, const QString& action)
{
    // The times are ISO texts: a day's rows sort between its date and the next one's.
    QString where = QStringLiteral("\"时间\" >= ? AND \"时间\" < ?");
    // Adding a day makes the last day count in full. From and to both 2024-03-05 bind 2024-03-05
    // and 2024-03-06, and 2024-03-05 23:59:59 sorts between them.
    QVariantList binds{from.toString(Qt::ISODate), to.addDays(1).toString(Qt::ISODate)};
    // An empty code or action means no restriction. Each condition adds its value to the binds in
    // the same step, which keeps the values in the order of the question marks.
    if (!code.isEmpty()) {
        where += QStringLiteral(" AND \"操作员\" = ?");
        binds << code;
    }
    // The action is compared with the stored words, so it must be a text as JournalActionText
    // gives it.
    if (!action.isEmpty()) {
        where += QStringLiteral(" AND \"操作\" = ?");
        binds << action;
    }
    Select select{QStringLiteral("rz"), ColumnNames(QStringLiteral("rz")), where, binds};
    select.newestFirst = true;
    return select;
}

namespace {

// The first row of the action for a row of a table: its operator.
std::optional<QString> firstOperator(JournalAction action, const QString& table, qint64 key, StoreError* error,
                                     bool* failed)
{
    *failed = false;
    QSqlDatabase db = Database::shared();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Ordering by id and taking one row gives the earliest entry when the same action was recorded
    // for the row more than once.
    bool ok = q.prepare(QStringLiteral("SELECT \"操作员\" FROM rz WHERE \"数据表\" = ? AND \"记录号\" = ? "
                                       "AND \"操作\" = ? ORDER BY id LIMIT 1"));
    if (ok) {
        q.addBindValue(table);
        q.addBindValue(key);
        q.addBindValue(JournalActionText(action));
        ok = q.exec();
    }
    // Stays without a value both when no row matches and when the query fails; the failed flag
    // tells the two apart. A row whose operator is empty still gives a value, an empty text.
    std::optional<QString> found;
    if (ok && q.next())
        found = q.value(0).toString();
    else if (!ok || q.lastError().isValid()) {
        *failed = true;
        // next() returns false at the end of the rows as well as on an error, so the query's last
        // error decides whether this was a failure.
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
    }
    q.finish();
    return found;
}

} // namespace

// An empty result can mean no such row, a row without an operator, or a failed query. Only the
// last one writes to error, so a caller that needs the difference must pass it in and look at it.
QString OperatorOf(JournalAction action, const QString& table, qint64 key, StoreError* error)
{
    bool failed = false;
    return firstOperator(action, table, key, error, &failed).value_or(QString());
}

// Asks whether a row exists, not who wrote it, so one with an empty operator counts. False also
// comes back when the query fails, and then error is filled in if given.
bool Has(JournalAction action, const QString& table, qint64 key, StoreError* error)
{
    bool failed = false;
    return firstOperator(action, table, key, error, &failed).has_value();
}

} // namespace Journal
