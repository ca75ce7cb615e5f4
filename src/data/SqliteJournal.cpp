// The ledger file's journal written by the file itself: the triggers on cyry,
// sf and gl, the chain of rz and the functions they call, registered by the
// program on each connection it opens (SqliteEngine.h).
#include "SqliteEngine.h"
#include "StoreSql.h"

#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include "Clock.h"
#include "Columns.h"
#include "Journal.h"
#include "JournalChain.h"
#include "Schema.h"
#include "SqliteHandle.h"
#include "Statement.h"

namespace {

// The change the program names on one connection, and the time of the
// journal row being written (one time for the row however often the
// triggers' SQL asks for it).
struct Change {
    bool named = false;
    QByteArray operatorCode, computer, action;
    QByteArray pendingTime;
    bool journalStarted = false;
};

QMutex& changesLock()
{
    static QMutex m;
    return m;
}

QHash<sqlite3*, Change*>& changes()
{
    static QHash<sqlite3*, Change*> c;
    return c;
}

Change* changeOf(sqlite3* handle)
{
    QMutexLocker lock(&changesLock());
    return changes().value(handle, nullptr);
}

const QByteArray& systemUser()
{
    static const QByteArray user = [] {
        QByteArray u = qgetenv("USER");
        if (u.isEmpty())
            u = qgetenv("USERNAME");
        return u;
    }();
    return user;
}

void resultText(sqlite3_context* ctx, const QByteArray& text)
{
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// tavrisk_change(what): the time, the operator, the computer, the action,
// the system user and whence of the journal row being written.
void changeFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Change* c = static_cast<Change*>(sqlite3_user_data(ctx));
    const char* what = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray key = what ? QByteArray(what) : QByteArray();
    if (key == "time") {
        if (c->pendingTime.isEmpty())
            c->pendingTime = Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        resultText(ctx, c->pendingTime);
    } else if (key == "operator") {
        resultText(ctx, c->named ? c->operatorCode : QByteArray(""));
    } else if (key == "computer") {
        resultText(ctx, c->named ? c->computer : Journal::Desk().toUtf8());
    } else if (key == "action") {
        if (c->named)
            resultText(ctx, c->action);
        else
            sqlite3_result_null(ctx);
    } else if (key == "user") {
        resultText(ctx, systemUser());
    } else if (key == "source") {
        resultText(ctx, c->named ? QStringLiteral("程序").toUtf8() : QStringLiteral("程序外").toUtf8());
    } else {
        sqlite3_result_null(ctx);
    }
}

// tavrisk_json(name, value, ...): a row's values as the journal writes them.
void jsonFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    QList<std::pair<QString, QVariant>> pairs;
    for (int i = 0; i + 1 < argc; i += 2) {
        QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])));
        sqlite3_value* v = argv[i + 1];
        // "?name": a column written only where it holds a value.
        if (name.startsWith(u'?')) {
            name.remove(0, 1);
            if (sqlite3_value_type(v) == SQLITE_NULL)
                continue;
        }
        QVariant value;
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: value = qint64(sqlite3_value_int64(v)); break;
        case SQLITE_FLOAT: value = sqlite3_value_double(v); break;
        case SQLITE_NULL: break;
        default:
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        }
        pairs.append({name, value});
    }
    resultText(ctx, Journal::ValuesText(pairs).toUtf8());
}

// tavrisk_chain(previous hash, the row's values ...): the row's hash.
void chainFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Change* c = static_cast<Change*>(sqlite3_user_data(ctx));
    c->journalStarted = true;
    c->pendingTime.clear();
    const QString previous = sqlite3_value_type(argv[0]) == SQLITE_NULL
        ? QString()
        : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    QList<QByteArray> values;
    QList<bool> isNull;
    for (int i = 1; i < argc; ++i) {
        isNull << (sqlite3_value_type(argv[i]) == SQLITE_NULL);
        const unsigned char* text = sqlite3_value_text(argv[i]);
        values << (isNull.last() ? QByteArray() : QByteArray(reinterpret_cast<const char*>(text), sqlite3_value_bytes(argv[i])));
    }
    resultText(ctx, JournalRowHash(previous, values, isNull).toLatin1());
}

void forget(void* p)
{
    Change* c = static_cast<Change*>(p);
    QMutexLocker lock(&changesLock());
    for (auto it = changes().begin(); it != changes().end();) {
        if (it.value() == c)
            it = changes().erase(it);
        else
            ++it;
    }
    delete c;
}

QString q(const QString& name)
{
    return store::Quoted(name);
}

// The columns of rz the triggers write, hash last.
QString rzColumns()
{
    QStringList cols;
    for (const QString& c : JournalChainColumns())
        cols << q(c);
    cols << q(Columns::kHash);
    return cols.join(QStringLiteral(", "));
}

const QString kPrevious = QStringLiteral("(SELECT \"哈希\" FROM rz ORDER BY id DESC LIMIT 1)");
const QString kAliases = QStringLiteral("t, o, c, a, d, k, b, n, u, s");

// A row of a table as tavrisk_json writes it, from OLD or NEW; the password
// as the journal words it (password: an SQL expression).
QString rowJson(const QString& table, const QString& row, const QString& password)
{
    QStringList args;
    for (const QString& c : ColumnNames(table)) {
        args << u'\'' + c + u'\'';
        args << (table == QLatin1String("gl") && c == Columns::kOperatorPassword ? password
                                                                                 : row + u'.' + q(c));
    }
    // The cash desk's columns where they hold a value (as Journal::RowText).
    for (const Column& c : DeskColumns(table))
        args << QStringLiteral("'?") + c.name + u'\'' << row + u'.' + q(c.name);
    return QStringLiteral("tavrisk_json(%1)").arg(args.join(QStringLiteral(", ")));
}

QString passwordSet(const QString& row)
{
    return QStringLiteral("CASE WHEN %1.\"管理密码\" IS NULL THEN NULL ELSE '已设置' END").arg(row);
}

QString changeTrigger(const QString& table, const QString& event)
{
    QString outside, key, before = QStringLiteral("NULL"), after = QStringLiteral("NULL");
    if (event == QLatin1String("INSERT")) {
        outside = QStringLiteral("程序外添加");
        key = QStringLiteral("NEW.id");
        after = rowJson(table, QStringLiteral("NEW"), passwordSet(QStringLiteral("NEW")));
    } else if (event == QLatin1String("UPDATE")) {
        outside = QStringLiteral("程序外修改");
        key = QStringLiteral("NEW.id");
        before = rowJson(table, QStringLiteral("OLD"), passwordSet(QStringLiteral("OLD")));
        after = rowJson(table, QStringLiteral("NEW"),
                        QStringLiteral("CASE WHEN OLD.\"管理密码\" IS NEW.\"管理密码\" THEN '未更改' ELSE '已更改' END"));
    } else {
        outside = QStringLiteral("程序外删除");
        key = QStringLiteral("OLD.id");
        before = rowJson(table, QStringLiteral("OLD"), passwordSet(QStringLiteral("OLD")));
    }
    // The cash desk's trigger gives a payment written without a receipt
    // number its number by an update of its own: that is part of the
    // insert, already journalled, not a change of the payment.
    QString when;
    if (table == QLatin1String("sf") && event == QLatin1String("UPDATE")) {
        QStringList same;
        for (const QString& c : ColumnNames(table))
            same << QStringLiteral("OLD.%1 IS NEW.%1").arg(q(c));
        for (const Column& c : DeskColumns(table))
            if (c.name != Columns::kReceiptNo)
                same << QStringLiteral("OLD.%1 IS NEW.%1").arg(q(c.name));
        when = QStringLiteral("WHEN NOT (OLD.%1 IS NULL AND NEW.%1 IS NOT NULL AND %2) ")
                   .arg(q(Columns::kReceiptNo), same.join(QStringLiteral(" AND ")));
    }
    return QStringLiteral("CREATE TRIGGER %1_journal_%2 AFTER %3 ON %1 %11BEGIN "
                          "INSERT INTO rz (%4) SELECT %5, tavrisk_chain(%6, %5) FROM (SELECT "
                          "tavrisk_change('time') AS t, tavrisk_change('operator') AS o, "
                          "tavrisk_change('computer') AS c, coalesce(tavrisk_change('action'), '%7') AS a, "
                          "'%1' AS d, %8 AS k, %9 AS b, %10 AS n, tavrisk_change('user') AS u, "
                          "tavrisk_change('source') AS s); END")
        .arg(table, event.toLower(), event, rzColumns(), kAliases, kPrevious, outside, key, before)
        .arg(after, when);
}

// The journal's guards as the file keeps their text (made with IF NOT
// EXISTS, which the file leaves out of the text it keeps).
QStringList keptText(const QStringList& statements)
{
    QStringList out;
    for (QString s : statements)
        out << s.replace(QStringLiteral("CREATE TRIGGER IF NOT EXISTS "), QStringLiteral("CREATE TRIGGER "));
    return out;
}

QString nameOf(const QString& createTrigger)
{
    return createTrigger.section(u' ', 2, 2);
}

} // namespace

void PrepareLedgerHandle(sqlite3* handle)
{
    if (!handle)
        return;
    {
        QMutexLocker lock(&changesLock());
        if (changes().contains(handle))
            return;
    }
    auto* change = new Change;
    {
        QMutexLocker lock(&changesLock());
        changes().insert(handle, change);
    }
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    // The change's record owns the struct: it goes with the connection.
    sqlite3_create_function_v2(handle, "tavrisk_change", 1, flags, change, &changeFunction, nullptr, nullptr, &forget);
    sqlite3_create_function_v2(handle, "tavrisk_json", -1, flags | SQLITE_DETERMINISTIC, change, &jsonFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "tavrisk_chain", 1 + int(JournalChainColumns().size()), flags, change,
                               &chainFunction, nullptr, nullptr, nullptr);
    int on = 0;
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, &on);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on);
    sqlite3_exec(handle, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr);
}

void SqliteEngine::prepareConnection(QSqlDatabase& db) const
{
    PrepareLedgerHandle(SqliteHandleOf(db));
}

QStringList SqliteEngine::journalTriggers() const
{
    // The chain's check first: the guards, made after it, refuse a row that
    // would replace another before the chain is looked at.
    QStringList out;
    out << QStringLiteral("CREATE TRIGGER rz_chain BEFORE INSERT ON rz WHEN NEW.\"哈希\" IS NOT tavrisk_chain(%1, %2) "
                          "BEGIN SELECT RAISE(ABORT, '操作日志的哈希与前一行不接续'); END")
               .arg(kPrevious, [] {
                   QStringList cols;
                   for (const QString& c : JournalChainColumns())
                       cols << QStringLiteral("NEW.") + store::Quoted(c);
                   return cols.join(QStringLiteral(", "));
               }());
    out << keptText(journalGuards());
    for (const QString& table : {QStringLiteral("cyry"), QStringLiteral("sf"), QStringLiteral("gl")})
        for (const QString& event : {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")})
            out << changeTrigger(table, event);
    return out;
}

QString SqliteEngine::journalProblem(QSqlDatabase& db, int version, bool complete, StoreError* error) const
{
    QStringList own = version >= 2 ? journalTriggers() : keptText(journalGuards());
    // The cash desk's trigger that numbers a payment written without a
    // number: one of ours at any version, one that must be there from 4 on.
    QStringList cashDesk;
    for (const QString& sql : StoreSql::cashDeskSchema(Engine::File))
        if (sql.startsWith(QLatin1String("CREATE TRIGGER")))
            cashDesk << keptText({sql});
    QHash<QString, QString> expected;
    for (const QString& s : own + cashDesk)
        expected.insert(nameOf(s), s);
    if (version >= 4)
        own << cashDesk;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'view', 'table') "
                                   "ORDER BY name"))) {
        if (error)
            *error = StoreErrorOf(query.lastError(), db);
        return QString();
    }
    QStringList found;
    bool journal = false;
    while (query.next()) {
        const QString type = query.value(0).toString();
        const QString name = query.value(1).toString();
        if (type == QLatin1String("table")) {
            journal = journal || name == QLatin1String("rz");
            continue;
        }
        if (type == QLatin1String("view"))
            return QStringLiteral("中有不属于本系统的视图 %1").arg(name);
        if (!expected.contains(name))
            return QStringLiteral("中有不属于本系统的触发器 %1").arg(name);
        if (query.value(2).toString() != expected.value(name))
            return QStringLiteral("中的触发器 %1 被改动过").arg(name);
        found << name;
    }
    if (!complete)
        return QString();
    if (!journal)
        return QStringLiteral("中的操作日志表 rz 不见了");
    for (const QString& s : own)
        if (!found.contains(nameOf(s)))
            return QStringLiteral("中缺少操作日志的保护（触发器 %1）").arg(nameOf(s));
    return QString();
}

QString SqliteEngine::journalInsert() const
{
    return QStringLiteral("INSERT INTO rz (%1) SELECT %2, tavrisk_chain(%3, %2) FROM (SELECT ? AS t, ? AS o, ? AS c, "
                          "? AS a, ? AS d, ? AS k, ? AS b, ? AS n, tavrisk_change('user') AS u, '程序' AS s)")
        .arg(rzColumns(), kAliases, kPrevious);
}

bool SqliteEngine::beginChange(QSqlDatabase& db, const QString& action, StoreError*) const
{
    sqlite3* handle = SqliteHandleOf(db);
    PrepareLedgerHandle(handle);
    if (Change* c = changeOf(handle)) {
        c->named = true;
        c->operatorCode = Journal::Operator().toUtf8();
        c->computer = Journal::Desk().toUtf8();
        c->action = action.toUtf8();
        c->journalStarted = false;
        c->pendingTime.clear();
    }
    return true;
}

void SqliteEngine::endChange(QSqlDatabase& db) const
{
    if (Change* c = changeOf(SqliteHandleOf(db))) {
        c->named = false;
        c->pendingTime.clear();
    }
}

bool SqliteEngine::journalWriteFailed(QSqlDatabase& db) const
{
    const Change* c = changeOf(SqliteHandleOf(db));
    return c && c->journalStarted;
}
