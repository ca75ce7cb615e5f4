// The server ledger's journal written by the server itself: each change of
// cyry, sf and gl leaves its journal row from a trigger in the same
// transaction, and every row of rz is stamped with the server's time and
// session user and chained (JournalChain.h) by a trigger of rz. The program
// names its operator, computer and action in settings local to the
// transaction (tavrisk.*), which the triggers read; a change without them
// is journalled as made outside the program.
#include "ServerEngine.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include "Columns.h"
#include "Journal.h"
#include "JournalChain.h"
#include "Schema.h"
#include "Statement.h"

namespace {

QString q(const QString& name)
{
    return store::Quoted(name);
}

// A row as the journal writes it ({"牌证号":"A1","租金":270}, the table's
// column order, no value as null), from OLD or NEW; password is the SQL of
// the password's word as JSON text.
QString rowJson(const QString& table, const QString& row, const QString& password)
{
    QStringList parts;
    bool first = true;
    for (const QString& c : ColumnNames(table)) {
        const QString name = QStringLiteral("'%1\"%2\":'").arg(first ? QStringLiteral("{") : QStringLiteral(","), c);
        first = false;
        if (table == QLatin1String("gl") && c == Columns::kOperatorPassword)
            parts << name + QStringLiteral(" || ") + password;
        else
            parts << QStringLiteral("%1 || coalesce(to_json(%2.%3)::text, 'null')").arg(name, row, q(c));
    }
    // The cash desk's columns where they hold a value (as Journal::RowText).
    for (const Column& c : DeskColumns(table))
        parts << QStringLiteral("coalesce(',\"%1\":' || to_json(%2.%3)::text, '')").arg(c.name, row, q(c.name));
    return QStringLiteral("(") + parts.join(QStringLiteral(" || ")) + QStringLiteral(" || '}')");
}

QString passwordSet(const QString& row)
{
    return QStringLiteral("CASE WHEN %1.\"管理密码\" IS NULL THEN 'null' ELSE '\"已设置\"' END").arg(row);
}

// The body of the function that journals a change of table.
QString changeBody(const QString& table)
{
    const QString after = QStringLiteral("CASE WHEN TG_OP = 'UPDATE' THEN CASE WHEN OLD.\"管理密码\" IS NOT DISTINCT FROM "
                                         "NEW.\"管理密码\" THEN '\"未更改\"' ELSE '\"已更改\"' END ELSE %1 END")
                              .arg(passwordSet(QStringLiteral("NEW")));
    return QStringLiteral(
               "DECLARE named_action text := nullif(current_setting('tavrisk.action', true), ''); BEGIN "
               "INSERT INTO rz (\"时间\", \"操作员\", \"计算机\", \"操作\", \"数据表\", \"记录号\", \"修改前\", \"修改后\") "
               "VALUES ('', CASE WHEN named_action IS NULL THEN '' ELSE coalesce(current_setting('tavrisk.operator', true), '') END, "
               "CASE WHEN named_action IS NULL THEN coalesce(host(inet_client_addr()), '') "
               "ELSE coalesce(current_setting('tavrisk.computer', true), '') END, "
               "coalesce(named_action, CASE TG_OP WHEN 'INSERT' THEN '程序外添加' WHEN 'UPDATE' THEN '程序外修改' ELSE '程序外删除' END), "
               "TG_TABLE_NAME, CASE WHEN TG_OP = 'DELETE' THEN OLD.id ELSE NEW.id END, "
               "CASE WHEN TG_OP = 'INSERT' THEN NULL ELSE %1 END, CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE %2 END); "
               "RETURN NULL; "
               "EXCEPTION WHEN OTHERS THEN RAISE EXCEPTION USING MESSAGE = '操作日志无法写入：' || SQLERRM, ERRCODE = SQLSTATE; "
               "END")
        .arg(rowJson(table, QStringLiteral("OLD"), passwordSet(QStringLiteral("OLD"))),
             rowJson(table, QStringLiteral("NEW"), table == QLatin1String("gl") ? after : QString()));
}

// The body of rz's stamp: the order (the id, given under a lock held to the
// end of the transaction, so that the order of the ids is the order of the
// chain whatever the desks do at once), the time, the user, whence, the hash.
QString stampBody()
{
    QStringList fields;
    for (const QString& c : JournalChainColumns())
        fields << QStringLiteral("coalesce(octet_length(NEW.%1::text)::text || ':' || NEW.%1::text, '-')").arg(q(c));
    return QStringLiteral("DECLARE previous text; BEGIN "
                          "PERFORM pg_advisory_xact_lock(14, 2); "
                          "NEW.id := nextval(pg_get_serial_sequence('rz', 'id')); "
                          "NEW.\"时间\" := to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS'); "
                          "NEW.\"数据库用户\" := session_user; "
                          "NEW.\"来源\" := CASE WHEN current_setting('tavrisk.source', true) = '程序' THEN '程序' ELSE '程序外' END; "
                          "SELECT \"哈希\" INTO previous FROM rz ORDER BY id DESC LIMIT 1; "
                          "NEW.\"哈希\" := encode(sha256(convert_to(coalesce(previous, '') || '|' || %1, 'UTF8')), 'hex'); "
                          "RETURN NEW; END")
        .arg(fields.join(QStringLiteral(" || ")));
}

const QString kAppendOnlyBody = QStringLiteral(
    "BEGIN IF TG_OP = 'UPDATE' THEN RAISE EXCEPTION '操作日志只能追加，不能修改'; END IF; "
    "IF TG_OP = 'DELETE' THEN RAISE EXCEPTION '操作日志只能追加，不能删除'; END IF; "
    "RAISE EXCEPTION '操作日志只能追加，不能清空'; END");

struct OwnTrigger {
    QString name, table, definition, function;
};

const QStringList kTables{QStringLiteral("cyry"), QStringLiteral("sf"), QStringLiteral("gl")};

// The program's triggers of a version, as the server describes them.
QList<OwnTrigger> ownTriggers(int version)
{
    QList<OwnTrigger> out{
        {QStringLiteral("rz_no_update"), QStringLiteral("rz"),
         QStringLiteral("CREATE TRIGGER rz_no_update BEFORE UPDATE ON rz FOR EACH ROW EXECUTE FUNCTION rz_append_only()"),
         QStringLiteral("rz_append_only")},
        {QStringLiteral("rz_no_delete"), QStringLiteral("rz"),
         QStringLiteral("CREATE TRIGGER rz_no_delete BEFORE DELETE ON rz FOR EACH ROW EXECUTE FUNCTION rz_append_only()"),
         QStringLiteral("rz_append_only")},
        {QStringLiteral("rz_no_truncate"), QStringLiteral("rz"),
         QStringLiteral("CREATE TRIGGER rz_no_truncate BEFORE TRUNCATE ON rz FOR EACH STATEMENT EXECUTE FUNCTION rz_append_only()"),
         QStringLiteral("rz_append_only")},
    };
    if (version < 2)
        return out;
    out << OwnTrigger{QStringLiteral("rz_stamp"), QStringLiteral("rz"),
                      QStringLiteral("CREATE TRIGGER rz_stamp BEFORE INSERT ON rz FOR EACH ROW EXECUTE FUNCTION rz_stamp()"),
                      QStringLiteral("rz_stamp")};
    for (const QString& t : kTables)
        out << OwnTrigger{t + QStringLiteral("_journal"), t,
                          QStringLiteral("CREATE TRIGGER %1_journal AFTER INSERT OR DELETE OR UPDATE ON %1 FOR EACH ROW "
                                         "EXECUTE FUNCTION tavrisk_journal_%1()")
                              .arg(t),
                          QStringLiteral("tavrisk_journal_") + t};
    return out;
}

QHash<QString, QString> ownFunctions(int version)
{
    QHash<QString, QString> out{{QStringLiteral("rz_append_only"), kAppendOnlyBody}};
    if (version < 2)
        return out;
    out.insert(QStringLiteral("rz_stamp"), stampBody());
    for (const QString& t : kTables)
        out.insert(QStringLiteral("tavrisk_journal_") + t, changeBody(t));
    return out;
}

QString createFunction(const QString& name, const QString& body, bool asOwner = false)
{
    // The stamp takes the journal's order from rz's sequence, which a desk's
    // login need not be allowed to use: it runs with its owner's rights, on
    // the owner's search path (session_user stays the desk's login).
    const QString rights = asOwner ? QStringLiteral(" SECURITY DEFINER SET search_path FROM CURRENT") : QString();
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql%2 AS $$%3$$")
        .arg(name, rights, body);
}

QString createTrigger(const OwnTrigger& t)
{
    QString s = t.definition;
    return s.replace(QStringLiteral("CREATE TRIGGER "), QStringLiteral("CREATE OR REPLACE TRIGGER "));
}

} // namespace

QStringList ServerEngine::journalTriggers() const
{
    QStringList out;
    const QHash<QString, QString> functions = ownFunctions(2);
    out << createFunction(QStringLiteral("rz_append_only"), kAppendOnlyBody)
        << createFunction(QStringLiteral("rz_stamp"), functions.value(QStringLiteral("rz_stamp")), true);
    for (const QString& t : kTables)
        out << createFunction(QStringLiteral("tavrisk_journal_") + t, functions.value(QStringLiteral("tavrisk_journal_") + t));
    for (const OwnTrigger& t : ownTriggers(2))
        out << createTrigger(t);
    return out;
}

QString ServerEngine::journalProblem(QSqlDatabase& db, int version, bool complete, StoreError* error) const
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT to_regclass('rz') IS NOT NULL")) || !query.next()) {
        if (error)
            *error = StoreErrorOf(query.lastError(), db);
        return QString();
    }
    const bool journal = query.value(0).toBool();
    query.finish();
    if (!journal)
        return complete ? QStringLiteral("里的操作日志表 rz 不见了") : QString();
    if (!query.exec(QStringLiteral(
            "SELECT t.tgname::text, c.relname::text, t.tgenabled::text, "
            "replace(pg_get_triggerdef(t.oid), ' ON ' || quote_ident(current_schema()) || '.', ' ON '), p.proname::text, "
            "p.prosrc FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_proc p ON p.oid = t.tgfoid "
            "WHERE NOT t.tgisinternal AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) "
            "AND c.relname IN ('cyry', 'sf', 'gl', 'rz')"))) {
        if (error)
            *error = StoreErrorOf(query.lastError(), db);
        return QString();
    }
    struct Found {
        QString table, enabled, definition, function, source;
    };
    QHash<QString, Found> found;
    while (query.next())
        found.insert(query.value(0).toString(), {query.value(1).toString(), query.value(2).toString(),
                                                 query.value(3).toString(), query.value(4).toString(),
                                                 query.value(5).toString()});
    query.finish();
    const QHash<QString, QString> functions = ownFunctions(version);
    for (const OwnTrigger& t : ownTriggers(version)) {
        const auto it = found.constFind(t.name);
        if (it == found.constEnd()) {
            if (complete)
                return QStringLiteral("里缺少操作日志的保护（表 %1 的触发器 %2）").arg(t.table, t.name);
            continue;
        }
        if (it->table != t.table || it->definition != t.definition || it->function != t.function)
            return QStringLiteral("里的触发器 %1 与本系统的不同").arg(t.name);
        if (it->enabled != QLatin1String("O"))
            return QStringLiteral("里的触发器 %1 被停用了").arg(t.name);
        if (it->source != functions.value(t.function))
            return QStringLiteral("里的函数 %1() 被改动过").arg(t.function);
    }
    return QString();
}

QString ServerEngine::journalInsert() const
{
    // The stamp (rz_stamp) gives the time, the user, whence and the hash; the
    // program's own row says it comes from the program.
    return QStringLiteral("INSERT INTO rz (\"时间\", \"操作员\", \"计算机\", \"操作\", \"数据表\", \"记录号\", \"修改前\", "
                          "\"修改后\", \"来源\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, set_config('tavrisk.source', '程序', true))");
}

bool ServerEngine::beginChange(QSqlDatabase& db, const QString& action, StoreError* error) const
{
    QSqlQuery query(db);
    return store::Run(query,
                      QStringLiteral("SELECT set_config('tavrisk.operator', ?, true), set_config('tavrisk.computer', ?, true), "
                                     "set_config('tavrisk.action', ?, true), set_config('tavrisk.source', '程序', true)"),
                      {Journal::Operator().isNull() ? QString(QLatin1String("")) : Journal::Operator(), Journal::Desk(),
                       action},
                      error);
}

QDate ServerEngine::journalToday(QSqlDatabase& db) const
{
    // The same clock and zone as the stamp's.
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT to_char(clock_timestamp(), 'YYYY-MM-DD')")) && query.next())
        return QDate::fromString(query.value(0).toString(), Qt::ISODate);
    return StoreEngine::journalToday(db);
}

void ServerEngine::endChange(QSqlDatabase&) const
{
    // The settings end with the transaction they were made in.
}
