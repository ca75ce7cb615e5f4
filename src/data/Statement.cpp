#include "Statement.h"

#include <QSqlError>

namespace store {

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QVariant TextBind(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QString && value.toString().isNull())
        return QVariant(QString(QLatin1String("")));
    return value;
}

void BindAll(QSqlQuery& q, const QVariantList& binds)
{
    for (const QVariant& b : binds)
        q.addBindValue(TextBind(b));
}

bool Run(QSqlQuery& q, const QString& sql, const QVariantList& binds, StoreError* error)
{
    const bool ok = binds.isEmpty() ? q.exec(sql) : (q.prepare(sql) && (BindAll(q, binds), q.exec()));
    if (!ok && error)
        *error = StoreErrorOf(q.lastError(), q.driver());
    return ok;
}

} // namespace store
