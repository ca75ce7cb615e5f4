#include "Schema.h"

#include <QSqlError>
#include <QSqlQuery>

#include "StoreTransaction.h"

namespace {

const QList<Column> kCyry = {
    {QStringLiteral("牌证号"), ColumnType::Text},   {QStringLiteral("姓名"), ColumnType::Text},
    {QStringLiteral("登记日期"), ColumnType::Date}, {QStringLiteral("性别"), ColumnType::Text},
    {QStringLiteral("出生年月"), ColumnType::Date}, {QStringLiteral("联系电话"), ColumnType::Text},
    {QStringLiteral("户籍地"), ColumnType::Text},   {QStringLiteral("社区"), ColumnType::Text},
    {QStringLiteral("身份证号"), ColumnType::Text}, {QStringLiteral("家庭住址"), ColumnType::Text},
    {QStringLiteral("备注"), ColumnType::Text},     {QStringLiteral("照片"), ColumnType::Text},
};

const QList<Column> kSf = {
    {QStringLiteral("牌证号"), ColumnType::Text},   {QStringLiteral("姓名"), ColumnType::Text},
    {QStringLiteral("交纳日期"), ColumnType::Date}, {QStringLiteral("有效日期"), ColumnType::Date},
    {QStringLiteral("租金"), ColumnType::Number},   {QStringLiteral("罚金"), ColumnType::Number},
    {QStringLiteral("合计"), ColumnType::Number},   {QStringLiteral("标记"), ColumnType::Text},
    {QStringLiteral("折旧"), ColumnType::Number},   {QStringLiteral("管理"), ColumnType::Number},
};

const QList<Column> kGl = {
    {QStringLiteral("管理代码"), ColumnType::Text},
    {QStringLiteral("管理密码"), ColumnType::Text},
    {QStringLiteral("管理权限"), ColumnType::Text},
};

// The journal: when (local time, to the second), who (the operator's code),
// where (the computer's name), what (the action), which row (its table and
// stored key) and the row's values before and after (Journal.h).
const QList<Column> kRz = {
    {QStringLiteral("时间"), ColumnType::Text},     {QStringLiteral("操作员"), ColumnType::Text},
    {QStringLiteral("计算机"), ColumnType::Text},   {QStringLiteral("操作"), ColumnType::Text},
    {QStringLiteral("数据表"), ColumnType::Text},   {QStringLiteral("记录号"), ColumnType::Integer},
    {QStringLiteral("修改前"), ColumnType::Text},   {QStringLiteral("修改后"), ColumnType::Text},
};

const QList<Column> kNone;

QString columnSql(const Column& c)
{
    switch (c.type) {
    case ColumnType::Text:
        return QStringLiteral("\"%1\" TEXT").arg(c.name);
    case ColumnType::Number:
        return QStringLiteral("\"%1\" REAL").arg(c.name);
    case ColumnType::Integer:
        return QStringLiteral("\"%1\" INTEGER").arg(c.name);
    case ColumnType::Date:
        // Only ISO days: date(x, '+0 days') gives back exactly x for a real
        // yyyy-MM-dd day (the modifier makes SQLite normalise 2007-02-31).
        return QStringLiteral("\"%1\" TEXT CHECK (\"%1\" IS NULL OR date(\"%1\", '+0 days') IS \"%1\")")
            .arg(c.name);
    }
    return {};
}

QString tableSql(const QString& table, const QString& create = QStringLiteral("CREATE TABLE"))
{
    QStringList cols{QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const Column& c : TableColumns(table))
        cols << columnSql(c);
    return QStringLiteral("%1 %2 (%3)").arg(create, table, cols.join(QStringLiteral(", ")));
}

const QString kRzTable = QStringLiteral("rz");
const QStringList kRzIndexes = {QStringLiteral("rz_time"), QStringLiteral("rz_row")};
const QStringList kRzTriggers = {QStringLiteral("rz_no_update"), QStringLiteral("rz_no_delete"),
                                 QStringLiteral("rz_no_replace")};

// The columns of rz as the file holds them: "name TYPE" each, id first.
bool rzShape(QSqlDatabase& db, QStringList* shape, StoreError* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(rz)"))) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    while (q.next())
        *shape << (q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString().toUpper());
    q.finish();
    return true;
}

QStringList expectedRzShape()
{
    QStringList shape{QStringLiteral("id INTEGER")};
    for (const Column& c : kRz)
        shape << c.name + (c.type == ColumnType::Integer ? QStringLiteral(" INTEGER") : QStringLiteral(" TEXT"));
    return shape;
}

// The names of rz and the indexes and triggers on it that the file holds.
bool rzObjects(QSqlDatabase& db, QStringList* names, StoreError* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE tbl_name = 'rz'"))) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    while (q.next())
        *names << q.value(0).toString();
    q.finish();
    return true;
}

} // namespace

const QList<Column>& TableColumns(const QString& table)
{
    if (table == QLatin1String("cyry"))
        return kCyry;
    if (table == QLatin1String("sf"))
        return kSf;
    if (table == QLatin1String("gl"))
        return kGl;
    if (table == QLatin1String("rz"))
        return kRz;
    return kNone;
}

QStringList ColumnNames(const QString& table)
{
    QStringList names;
    for (const Column& c : TableColumns(table))
        names << c.name;
    return names;
}

bool HasColumn(const QString& table, const QString& column)
{
    for (const Column& c : TableColumns(table))
        if (c.name == column)
            return true;
    return false;
}

ColumnType TypeOfColumn(const QString& table, const QString& column)
{
    for (const Column& c : TableColumns(table))
        if (c.name == column)
            return c.type;
    return ColumnType::Text;
}

QStringList JournalGuardStatements()
{
    return {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS rz_no_update BEFORE UPDATE ON rz "
                       "BEGIN SELECT RAISE(ABORT, '操作日志只能追加，不能修改'); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS rz_no_delete BEFORE DELETE ON rz "
                       "BEGIN SELECT RAISE(ABORT, '操作日志只能追加，不能删除'); END"),
        // INSERT OR REPLACE would remove the row of that id without a DELETE
        // trigger firing.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS rz_no_replace BEFORE INSERT ON rz "
                       "WHEN EXISTS (SELECT 1 FROM rz WHERE id = NEW.id) "
                       "BEGIN SELECT RAISE(ABORT, '操作日志只能追加，不能修改'); END"),
    };
}

QStringList JournalSchemaStatements()
{
    QStringList statements = {
        tableSql(kRzTable, QStringLiteral("CREATE TABLE IF NOT EXISTS")),
        QStringLiteral("CREATE INDEX IF NOT EXISTS rz_time ON rz(\"时间\")"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS rz_row ON rz(\"数据表\", \"记录号\")"),
    };
    return statements + JournalGuardStatements();
}

JournalState EnsureJournal(QSqlDatabase& db, QString* shape, StoreError* error)
{
    // Reading first: a file that has all of it is left alone without a write.
    auto check = [&](bool* complete) {
        QStringList names;
        if (!rzObjects(db, &names, error))
            return JournalState::Failed;
        *complete = true;
        for (const QString& n : QStringList{kRzTable} + kRzIndexes + kRzTriggers)
            if (!names.contains(n))
                *complete = false;
        if (!names.contains(kRzTable))
            return JournalState::Ready;
        QStringList found;
        if (!rzShape(db, &found, error))
            return JournalState::Failed;
        if (found != expectedRzShape()) {
            if (shape)
                *shape = found.join(QStringLiteral(", "));
            return JournalState::OtherShape;
        }
        return JournalState::Ready;
    };
    bool complete = false;
    JournalState state = check(&complete);
    if (state != JournalState::Ready || complete)
        return state;
    // Another desk may be adding it at the same time: look again under the
    // write lock, then add what is missing.
    StoreTransaction t(db);
    if (!t.begin(error))
        return JournalState::Failed;
    state = check(&complete);
    if (state != JournalState::Ready)
        return state;
    QSqlQuery q(db);
    for (const QString& sql : JournalSchemaStatements()) {
        if (!q.exec(sql)) {
            if (error)
                *error = StoreErrorOf(q.lastError(), db);
            return JournalState::Failed;
        }
    }
    q.finish();
    return t.commit(error) ? JournalState::Ready : JournalState::Failed;
}

bool CreateSchema(QSqlDatabase& db, QString* error)
{
    QStringList statements = {
        tableSql(QStringLiteral("cyry")),
        tableSql(QStringLiteral("sf")),
        tableSql(QStringLiteral("gl")),
        QStringLiteral("CREATE UNIQUE INDEX cyry_licence ON cyry(\"牌证号\")"),
        QStringLiteral("CREATE INDEX cyry_name ON cyry(\"姓名\")"),
        QStringLiteral("CREATE UNIQUE INDEX gl_code ON gl(\"管理代码\")"),
        QStringLiteral("CREATE INDEX sf_licence ON sf(\"牌证号\", id)"),
        QStringLiteral("CREATE INDEX sf_paid ON sf(\"交纳日期\")"),
        QStringLiteral("CREATE INDEX sf_valid ON sf(\"有效日期\")"),
    };
    statements += JournalSchemaStatements();
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    for (const QString& s : statements) {
        if (!q.exec(s)) {
            if (error)
                *error = q.lastError().text();
            q.finish();
            db.rollback();
            return false;
        }
    }
    q.finish();
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}
