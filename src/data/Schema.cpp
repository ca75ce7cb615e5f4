#include "Schema.h"

#include <QSqlError>
#include <QSqlQuery>

#include "StoreSql.h"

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

const QList<Column> kNone;

} // namespace

const QList<Column>& TableColumns(const QString& table)
{
    if (table == QLatin1String("cyry"))
        return kCyry;
    if (table == QLatin1String("sf"))
        return kSf;
    if (table == QLatin1String("gl"))
        return kGl;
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
