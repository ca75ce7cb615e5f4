#include "ServerLedger.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

#include "Journal.h"
#include "Schema.h"
#include "StoreEngine.h"
#include "Statement.h"
#include "StoreEngine.h"
#include "StoreSql.h"

namespace {

// The ledger's tables and its journal, moved in this order.
const QStringList kTables{QStringLiteral("cyry"), QStringLiteral("sf"), QStringLiteral("gl"), QStringLiteral("rz")};
const QString kJournal = QStringLiteral("rz");
const QString kTotal = QStringLiteral("合计");

// Rows sent to the server in one statement while moving a ledger.
constexpr int kBatch = 200;

// One statement of a transaction on the server; its error kept in *error.
bool run(QSqlQuery& q, const QString& sql, QString* error)
{
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text().trimmed();
    return false;
}

// An insert of count rows of table, ids kept.
QString batchInsert(const QString& table, int count, Engine engine)
{
    QStringList columns = ColumnNames(table);
    for (const Column& c : DeskColumns(table))
        columns << c.name;
    const QString one = StoreSql::insertKeepingIds(table, columns, engine);
    const int values = int(one.lastIndexOf(QLatin1String("VALUES ")));
    const QString row = one.mid(values + 7);
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << row;
    return one.left(values + 7) + rows.join(QStringLiteral(", "));
}

// The ledger file, opened read-only: nothing of it is ever changed here.
class LedgerFile {
public:
    explicit LedgerFile(const QString& path)
        : m_name(QStringLiteral("tavrisk-copy-source"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                           + QStringLiteral("?mode=ro"));
        db.open();
    }
    ~LedgerFile()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen()) {
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

} // namespace

bool CopyReport::agrees() const
{
    if (tables.size() != kTables.size())
        return false;
    for (const CopiedTable& t : tables)
        if (t.fileRows != t.serverRows || (t.hasTotal && t.fileTotal != t.serverTotal))
            return false;
    return true;
}

bool LedgerTablesOnServer(QSqlDatabase& db, QStringList* present, QString* error)
{
    QSqlQuery q(db);
    if (!run(q, StoreSql::tablesPresent(StoreSql::engineOf(db)), error))
        return false;
    present->clear();
    while (q.next())
        *present << q.value(0).toString();
    return true;
}

namespace {

// Begins the transaction on an empty database and makes the schema in it
// (without the journal's triggers for a ledger whose rows come next).
bool beginWithSchema(QSqlDatabase& db, QSqlQuery& q, QString* error, bool withTriggers = true)
{
    QStringList present;
    if (!LedgerTablesOnServer(db, &present, error))
        return false;
    if (!present.isEmpty()) {
        if (error)
            *error = QStringLiteral("这个数据库里已经有数据表 %1，未做任何改动。").arg(present.join(QStringLiteral("、")));
        return false;
    }
    if (!run(q, QStringLiteral("BEGIN"), error))
        return false;
    const Engine engine = StoreSql::engineOf(db);
    for (const QString& statement : withTriggers ? StoreSql::schema(engine) : StoreSql::tablesSchema(engine))
        if (!run(q, statement, error))
            return false;
    // The version is recorded with the schema, as a new file records it.
    StoreError recorded;
    if (!StoreEngine::of(db).recordVersion(db, LatestSchemaVersion(), &recorded)) {
        if (error)
            *error = recorded.detail;
        return false;
    }
    return true;
}

bool finish(QSqlDatabase& db, QSqlQuery& q, bool ok, QString* error)
{
    q.finish();
    if (ok && run(q, QStringLiteral("COMMIT"), error))
        return true;
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return false;
}

} // namespace

bool CreateLedgerOnServer(QSqlDatabase& db, const QString& adminCode, const QString& storedPassword,
                          const std::function<bool(QString*)>& beforeCommit, QString* error)
{
    QSqlQuery q(db);
    if (!beginWithSchema(db, q, error))
        return finish(db, q, false, nullptr);
    // The administrator and the journal's row of it (the server's trigger
    // writes it), as the file's set-up stores them.
    StoreError named;
    if (!Journal::BeginChange(db, JournalAction::OperatorAdded, &named)) {
        if (error)
            *error = named.detail;
        return finish(db, q, false, nullptr);
    }
    q.prepare(QStringLiteral("INSERT INTO gl (\"管理代码\", \"管理密码\", \"管理权限\") VALUES (?, ?, '1')")
              + StoreSql::returningId(StoreSql::engineOf(db)));
    q.addBindValue(adminCode);
    q.addBindValue(storedPassword);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = q.lastError().text().trimmed();
        return finish(db, q, false, nullptr);
    }
    q.finish();
    const bool ok = !beforeCommit || beforeCommit(error);
    return finish(db, q, ok, error);
}

namespace {

// A statement with bound values whose one row's values are read.
bool ask(QSqlDatabase& db, const QString& sql, const QVariantList& binds, QVariantList* row, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    ok = ok && q.exec();
    if (ok && q.next()) {
        row->clear();
        for (int i = 0; i < q.record().count(); ++i)
            row->append(q.value(i));
    } else if (ok) {
        row->clear();
    }
    if (!ok && error)
        *error = q.lastError().text().trimmed();
    return ok;
}

// A name as the server quotes an identifier: a role typed on the command
// line reaches SQL only as a bound value, and comes back quoted by the server.
bool quotedName(QSqlDatabase& db, const QString& name, QString* quoted, QString* error)
{
    QVariantList row;
    if (!ask(db, QStringLiteral("SELECT quote_ident(?::text)"), {name}, &row, error) || row.isEmpty())
        return false;
    *quoted = row.first().toString();
    return true;
}

} // namespace

const QList<DeskTableGrant>& DeskTableGrants()
{
    // Every table of the ledger a desk uses; a table missing here gives the
    // desks nothing.
    static const QList<DeskTableGrant> grants{
        {QStringLiteral("cyry"), QStringLiteral("SELECT, INSERT, UPDATE, DELETE")},
        {QStringLiteral("sf"), QStringLiteral("SELECT, INSERT, UPDATE, DELETE")},
        {QStringLiteral("gl"), QStringLiteral("SELECT, INSERT, UPDATE, DELETE")},
        // The journal is appended to and read, never changed.
        {QStringLiteral("rz"), QStringLiteral("SELECT, INSERT")},
        {QStringLiteral("tavrisk_schema"), QStringLiteral("SELECT")},
        // The receipt counter is moved on by each payment's trigger; a day
        // once closed stays closed.
        {QStringLiteral("sjh"), QStringLiteral("SELECT, UPDATE")},
        {QStringLiteral("jz"), QStringLiteral("SELECT, INSERT")},
    };
    return grants;
}

bool ActsAsLedgerOwner(QSqlDatabase& db, bool* acts, QString* owner, QString* error)
{
    QVariantList row;
    if (!ask(db,
             QStringLiteral("SELECT pg_get_userbyid(relowner)::text, pg_has_role(current_user, relowner, 'USAGE') "
                            "FROM pg_class WHERE oid = to_regclass('gl')"),
             {}, &row, error))
        return false;
    *acts = !row.isEmpty() && row.at(1).toBool();
    if (owner)
        *owner = row.isEmpty() ? QString() : row.first().toString();
    return true;
}

bool CheckDeskRole(QSqlDatabase& db, const QString& role, QString* error)
{
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QVariantList row;
    QString why;
    if (!ask(db,
             QStringLiteral("SELECT r.rolcanlogin, r.rolsuper, r.rolcreaterole, r.rolname = current_user, "
                            "pg_has_role(r.oid, (SELECT oid FROM pg_roles WHERE rolname = current_user), 'MEMBER'), "
                            "r.oid = (SELECT datdba FROM pg_database WHERE datname = current_database()), "
                            "current_user::text FROM pg_roles r WHERE r.rolname = ?"),
             {role}, &row, &why))
        return refuse(QStringLiteral("无法查看服务器上的用户：") + why);
    if (row.isEmpty())
        return refuse(
            QStringLiteral("服务器上没有用户 %1：请先建立它（如 CREATE ROLE %1 LOGIN，或 createuser %1）。").arg(role));
    if (!row.at(0).toBool())
        return refuse(
            QStringLiteral("服务器上的用户 %1 不能登录（没有 LOGIN 权限）：请先执行 ALTER ROLE %1 LOGIN。").arg(role));
    if (row.at(1).toBool())
        return refuse(
            QStringLiteral("服务器上的用户 %1 是超级用户，不能作为前台用户：超级用户什么都可以改。").arg(role));
    if (row.at(3).toBool())
        return refuse(QStringLiteral("前台用户 %1 就是建立账本的用户 %2：前台用户必须是另一个用户。")
                          .arg(role, row.at(6).toString()));
    if (row.at(4).toBool())
        return refuse(QStringLiteral("前台用户 %1 属于建立账本的用户 %2 的角色，会有它的全部权限：请使用另一个用户。")
                          .arg(role, row.at(6).toString()));
    if (row.at(2).toBool())
        return refuse(
            QStringLiteral("服务器上的用户 %1 可以建立和授予角色（CREATEROLE），不能作为前台用户。").arg(role));
    if (row.at(5).toBool())
        return refuse(QStringLiteral("服务器上的用户 %1 是这个数据库的所有者，不能作为前台用户。").arg(role));
    return true;
}

bool GrantDeskRole(QSqlDatabase& db, const QString& role, QString* error)
{
    QString who, schema, database;
    QVariantList row;
    if (!quotedName(db, role, &who, error)
        || !ask(db, QStringLiteral("SELECT quote_ident(current_schema()), quote_ident(current_database())"), {}, &row,
                error)
        || row.size() != 2)
        return false;
    schema = row.at(0).toString();
    database = row.at(1).toString();
    QStringList statements{
        // Whatever the role held before is taken back first.
        QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM %2").arg(schema, who),
        QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA %1 FROM %2").arg(schema, who),
        QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA %1 FROM %2").arg(schema, who),
        QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM %2").arg(schema, who),
        // Temporary tables hold the query window's distinct lists.
        QStringLiteral("GRANT CONNECT, TEMPORARY ON DATABASE %1 TO %2").arg(database, who),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, who),
    };
    for (const DeskTableGrant& grant : DeskTableGrants()) {
        // The table, when the ledger has it, and the sequence of its id.
        if (!ask(db,
                 QStringLiteral("SELECT to_regclass(?::text) IS NOT NULL, (SELECT d.objid::regclass::text "
                                "FROM pg_depend d JOIN pg_class s ON s.oid = d.objid AND s.relkind = 'S' "
                                "WHERE d.refobjid = to_regclass(?::text) AND d.deptype IN ('a', 'i') LIMIT 1)"),
                 {grant.table, grant.table}, &row, error))
            return false;
        if (row.isEmpty() || !row.at(0).toBool())
            continue;
        statements << QStringLiteral("GRANT %1 ON TABLE %2 TO %3").arg(grant.privileges, grant.table, who);
        // The id's sequence: read by the desk's backup (pg_dump), used by its inserts.
        if (!row.at(1).isNull())
            statements << QStringLiteral("GRANT %1 ON SEQUENCE %2 TO %3")
                              .arg(grant.privileges.contains(QLatin1String("INSERT")) ? QStringLiteral("USAGE, SELECT")
                                                                                      : QStringLiteral("SELECT"),
                                   row.at(1).toString(), who);
    }
    // The trigger functions run by themselves; no login calls one directly.
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(
                QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_proc p "
                               "WHERE p.pronamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) "
                               "AND p.prorettype = 'trigger'::regtype ORDER BY 1"))) {
            if (error)
                *error = q.lastError().text().trimmed();
            return false;
        }
        while (q.next())
            statements << QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(q.value(0).toString());
    }
    for (const QString& sql : std::as_const(statements)) {
        QSqlQuery q(db);
        if (!run(q, sql, error))
            return false;
    }
    // A schema whose CREATE is given to everyone (an older server's public
    // schema) would let the desks make objects beside the ledger's.
    if (!ask(db, QStringLiteral("SELECT has_schema_privilege(?::text, current_schema(), 'CREATE')"), {role}, &row,
             error))
        return false;
    if (!row.isEmpty() && row.first().toBool()) {
        QSqlQuery q(db);
        if (!run(q, QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM PUBLIC").arg(schema), error))
            return false;
        if (!ask(db, QStringLiteral("SELECT has_schema_privilege(?::text, current_schema(), 'CREATE')"), {role}, &row,
                 error))
            return false;
        if (!row.isEmpty() && row.first().toBool()) {
            if (error)
                *error = QStringLiteral("前台用户 %1 仍可以在模式 %2 中建立对象：请由模式的所有者执行 "
                                        "REVOKE CREATE ON SCHEMA %2 FROM PUBLIC。")
                             .arg(role, schema);
            return false;
        }
    }
    return true;
}

bool CopyLedgerToServer(const QString& mdbPath, QSqlDatabase& db, CopyReport* report,
                        const std::function<bool(const CopyReport&, QString*)>& beforeCommit, QString* error,
                        const std::function<void(qint64, qint64)>& progress)
{
    report->tables.clear();
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QFileInfo(mdbPath).isFile())
        return refuse(QStringLiteral("找不到数据库文件。"));
    LedgerFile file(mdbPath);
    QSqlDatabase source = file.db();
    if (!source.isOpen())
        return refuse(QStringLiteral("无法打开数据库文件：") + source.lastError().text());
    // Every column the copy reads is one of this program's version: a file
    // of an older one lacks some (and the file's engine would read a column
    // it lacks as its name). It is brought up to date first, in a copy of
    // its own, as tavrisk-setup --copy-to-server does.
    const SchemaVersion version = ReadSchemaVersion(source);
    switch (version.state) {
    case SchemaVersion::Current:
        break;
    case SchemaVersion::Older:
        return refuse(QStringLiteral("数据库文件的账本是第 %1 版，本程序是第 %2 版：请先把它升级"
                                     "（tavrisk-setup --upgrade 目录），或用 tavrisk-setup --copy-to-server 复制。")
                          .arg(version.found)
                          .arg(LatestSchemaVersion()));
    case SchemaVersion::Newer:
        return refuse(QStringLiteral("数据库文件的账本是第 %1 版，比本程序的第 %2 版新，不能复制。")
                          .arg(version.found)
                          .arg(LatestSchemaVersion()));
    case SchemaVersion::Failed:
        // A file that is no database at all.
        return refuse(QStringLiteral("这不是本系统的数据库（%1）。").arg(version.error.detail.trimmed()));
    case SchemaVersion::OtherShape:
    case SchemaVersion::Altered:
        return refuse(QStringLiteral("这不是本系统的数据库（%1）。")
                          .arg(version.otherShape.isEmpty() ? version.problem : version.otherShape));
    }
    QSqlQuery read(source);
    read.setForwardOnly(true);
    // One read transaction: the counts and sums are those of the rows copied.
    if (!read.exec(QStringLiteral("BEGIN")))
        return refuse(QStringLiteral("无法读取数据库文件：") + read.lastError().text());
    // A file made before the journal has none: the server's starts empty.
    if (!read.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'rz'"))
        || !read.next())
        return refuse(QStringLiteral("这不是本系统的数据库（%1）。").arg(read.lastError().text().trimmed()));
    const bool hasJournal = read.value(0).toInt() > 0;
    read.finish();
    // A ledger is a file with the three tables and all their columns.
    qint64 all = 0;
    QList<qint64> counts;
    for (const QString& table : kTables) {
        if (table == kJournal && !hasJournal) {
            counts << 0;
            continue;
        }
        QStringList columns{QStringLiteral("id")};
        for (const QString& c : ColumnNames(table))
            columns << store::Quoted(c);
        if (!read.exec(QStringLiteral("SELECT COUNT(*) FROM (SELECT %1 FROM %2)").arg(columns.join(QLatin1Char(',')), table))
            || !read.next())
            return refuse(QStringLiteral("这不是本系统的数据库（%1）。").arg(read.lastError().text().trimmed()));
        counts << read.value(0).toLongLong();
        all += counts.last();
        read.finish();
    }

    QSqlQuery q(db);
    // Whatever was begun on the server is rolled back.
    auto abandon = [&](const QString& why) {
        refuse(why);
        return finish(db, q, false, nullptr);
    };
    if (!beginWithSchema(db, q, error, false))
        return finish(db, q, false, nullptr);
    qint64 done = 0;
    for (int t = 0; t < kTables.size(); ++t) {
        const QString& table = kTables.at(t);
        // The cash desk's columns of sf too (the file copied is brought to
        // this program's schema first): receipt numbers move with their rows.
        const QList<Column> columns = TableColumns(table) + DeskColumns(table);
        int totalColumn = -1;
        QStringList names{QStringLiteral("id")};
        for (int i = 0; i < columns.size(); ++i) {
            names << store::Quoted(columns.at(i).name);
            if (columns.at(i).name == kTotal)
                totalColumn = i + 1;
        }
        CopiedTable copied;
        copied.table = table;
        copied.hasTotal = totalColumn >= 0;
        QSqlQuery batch(db);
        if (!batch.prepare(batchInsert(table, kBatch, StoreSql::engineOf(db)))) {
            if (error)
                *error = batch.lastError().text().trimmed();
            return finish(db, q, false, nullptr);
        }
        QVariantList pending;
        int pendingRows = 0;
        auto send = [&](bool whole) {
            QSqlQuery rest(db);
            QSqlQuery& target = whole ? batch : rest;
            if (!whole && !rest.prepare(batchInsert(table, pendingRows, StoreSql::engineOf(db)))) {
                if (error)
                    *error = rest.lastError().text().trimmed();
                return false;
            }
            for (const QVariant& v : std::as_const(pending))
                target.addBindValue(v);
            if (!target.exec()) {
                if (error)
                    *error = QStringLiteral("%1 的数据不能存入服务器：%2").arg(table, target.lastError().text().trimmed());
                return false;
            }
            done += pendingRows;
            if (progress)
                progress(done, all);
            pending.clear();
            pendingRows = 0;
            return true;
        };
        // The journal of a file made before it has no rows to move.
        if (table != kJournal || hasJournal) {
            if (!read.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(names.join(QLatin1Char(',')), table)))
                return abandon(QStringLiteral("无法读取数据库文件：") + read.lastError().text());
            while (read.next()) {
                for (int i = 0; i < names.size(); ++i) {
                    if (read.isNull(i)) {
                        pending << QVariant();
                        continue;
                    }
                    const QVariant v = read.value(i);
                    // An empty text stays an empty text, never "no value".
                    pending << (v.metaType().id() == QMetaType::QString && v.toString().isEmpty()
                                    ? QVariant(QString(QLatin1String("")))
                                    : v);
                }
                if (copied.hasTotal)
                    copied.fileTotal += read.isNull(totalColumn) ? 0.0 : read.value(totalColumn).toDouble();
                ++copied.fileRows;
                if (++pendingRows == kBatch && !send(true))
                    return finish(db, q, false, nullptr);
            }
            if (read.lastError().isValid())
                return abandon(QStringLiteral("无法读取数据库文件：") + read.lastError().text());
            read.finish();
        }
        if (pendingRows > 0 && !send(false))
            return finish(db, q, false, nullptr);
        if (copied.fileRows != counts.at(t))
            return abandon(QStringLiteral("读取 %1 时行数变了。").arg(table));
        const QString restart = StoreSql::restartIds(table, StoreSql::engineOf(db));
        if (!restart.isEmpty() && !run(q, restart, error))
            return finish(db, q, false, nullptr);
        q.finish();
        // The server's side, read back inside the transaction.
        if (!run(q, QStringLiteral("SELECT COUNT(*) FROM ") + table, error) || !q.next())
            return finish(db, q, false, nullptr);
        copied.serverRows = q.value(0).toLongLong();
        q.finish();
        if (copied.hasTotal) {
            q.setForwardOnly(true);
            if (!run(q, QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(store::Quoted(kTotal), table), error))
                return finish(db, q, false, nullptr);
            while (q.next())
                copied.serverTotal += q.isNull(0) ? 0.0 : q.value(0).toDouble();
            q.finish();
        }
        report->tables << copied;
    }
    if (!report->agrees())
        return abandon(QStringLiteral("两边的行数或合计之和不一致，未做任何改动。"));
    // The receipt counter above every number the moved payments hold.
    if (!run(q, StoreSql::raiseReceiptCounter(StoreSql::engineOf(db)), error))
        return finish(db, q, false, nullptr);
    // The journal's rows as moved, chained anew on the server, and then its
    // triggers: from now on the server writes the journal.
    {
        StoreError chained;
        if (!ChainJournalRows(db, &chained))
            return abandon(QStringLiteral("操作日志无法在服务器上接续：") + chained.detail);
        for (const QString& statement : StoreSql::journalTriggers(StoreSql::engineOf(db)))
            if (!run(q, statement, error))
                return finish(db, q, false, nullptr);
    }
    const bool ok = !beforeCommit || beforeCommit(*report, error);
    return finish(db, q, ok, error);
}
