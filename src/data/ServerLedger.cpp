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

// Begins the transaction on an empty database and makes the schema in it.
bool beginWithSchema(QSqlDatabase& db, QSqlQuery& q, QString* error)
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
    for (const QString& statement : StoreSql::schema(StoreSql::engineOf(db)))
        if (!run(q, statement, error))
            return false;
    // The version the ledger is made at, as CreateSchema records it: without
    // it the ledger counts as the version its journal shows.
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
    // The administrator and the journal's row of it, as the file's set-up
    // stores them.
    q.prepare(QStringLiteral("INSERT INTO gl (\"管理代码\", \"管理密码\", \"管理权限\") VALUES (?, ?, '1')")
              + StoreSql::returningId(StoreSql::engineOf(db)));
    q.addBindValue(adminCode);
    q.addBindValue(storedPassword);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = q.lastError().text().trimmed();
        return finish(db, q, false, nullptr);
    }
    const qint64 key = q.value(0).toLongLong();
    q.finish();
    q.prepare(QStringLiteral("SELECT * FROM gl WHERE id = ?"));
    q.addBindValue(key);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = q.lastError().text().trimmed();
        return finish(db, q, false, nullptr);
    }
    const JournalEntry entry{JournalAction::OperatorAdded, QStringLiteral("gl"), key, QString(),
                             Journal::RowText(QStringLiteral("gl"), q.record())};
    q.finish();
    StoreError journalError;
    if (!Journal::Append(db, entry, &journalError)) {
        if (error)
            *error = journalError.detail;
        return finish(db, q, false, nullptr);
    }
    const bool ok = !beforeCommit || beforeCommit(error);
    return finish(db, q, ok, error);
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
    if (!beginWithSchema(db, q, error))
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
    const bool ok = !beforeCommit || beforeCommit(*report, error);
    return finish(db, q, ok, error);
}
