#include "Schema.h"

#include <QSqlError>
#include <QSqlQuery>

#include "StoreSql.h"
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

// The columns of rz as the ledger holds them: "name TYPE" each, id first.
bool rzShape(QSqlDatabase& db, QStringList* shape, StoreError* error)
{
    QSqlQuery q(db);
    if (!q.exec(StoreSql::journalShape(StoreSql::engineOf(db)))) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return false;
    }
    while (q.next())
        *shape << (q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString().toUpper());
    q.finish();
    return true;
}

QStringList expectedRzShape(Engine engine)
{
    QStringList shape{QStringLiteral("id ") + StoreSql::idTypeName(engine)};
    for (const Column& c : kRz)
        shape << c.name + QLatin1Char(' ') + StoreSql::typeName(c.type, engine);
    return shape;
}

// The names of rz and the indexes and triggers on it that the ledger holds.
bool rzObjects(QSqlDatabase& db, QStringList* names, StoreError* error)
{
    QSqlQuery q(db);
    if (!q.exec(StoreSql::journalObjects(StoreSql::engineOf(db)))) {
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

JournalState EnsureJournal(QSqlDatabase& db, QString* shape, StoreError* error)
{
    const Engine engine = StoreSql::engineOf(db);
    // Reading first: a ledger that has all of it is left alone without a write.
    auto check = [&](bool* complete) {
        QStringList names;
        if (!rzObjects(db, &names, error))
            return JournalState::Failed;
        *complete = true;
        for (const QString& n : StoreSql::journalObjectNames(engine))
            if (!names.contains(n))
                *complete = false;
        if (!names.contains(QStringLiteral("rz")))
            return JournalState::Ready;
        QStringList found;
        if (!rzShape(db, &found, error))
            return JournalState::Failed;
        if (found != expectedRzShape(engine)) {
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
    QSqlQuery q(db);
    // The server's transaction takes no lock of its own at its begin.
    if (const QString lock = StoreSql::lockJournalSchema(engine); !lock.isEmpty() && !q.exec(lock)) {
        if (error)
            *error = StoreErrorOf(q.lastError(), db);
        return JournalState::Failed;
    }
    q.finish();
    state = check(&complete);
    if (state != JournalState::Ready)
        return state;
    for (const QString& sql : StoreSql::journalSchema(engine)) {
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
    const QStringList statements = StoreSql::schema(StoreSql::engineOf(db));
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
