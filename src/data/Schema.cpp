#include "Schema.h"

#include <QSqlError>
#include <QSqlQuery>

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

QString columnSql(const Column& c)
{
    switch (c.type) {
    case ColumnType::Text:
        return QStringLiteral("\"%1\" TEXT").arg(c.name);
    case ColumnType::Number:
        return QStringLiteral("\"%1\" REAL").arg(c.name);
    case ColumnType::Date:
        // Only ISO days: date(x, '+0 days') gives back exactly x for a real
        // yyyy-MM-dd day (the modifier makes SQLite normalise 2007-02-31).
        return QStringLiteral("\"%1\" TEXT CHECK (\"%1\" IS NULL OR date(\"%1\", '+0 days') IS \"%1\")")
            .arg(c.name);
    }
    return {};
}

QString tableSql(const QString& table)
{
    QStringList cols{QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const Column& c : TableColumns(table))
        cols << columnSql(c);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, cols.join(QStringLiteral(", ")));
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
    const QStringList statements = {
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
