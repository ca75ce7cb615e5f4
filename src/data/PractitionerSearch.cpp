#include "PractitionerSearch.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "Columns.h"
#include "Statement.h"
#include "StoreWait.h"

namespace {

// Latin letters in upper case, every other character as it is: what SQL's
// upper() does on both stores to the ASCII letters the ledgers hold.
QString foldLatin(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

} // namespace

bool FindPractitioners(const QSqlDatabase& db, const QString& text, int limit, PractitionerMatches* out,
                       StoreError* error)
{
    out->rows.clear();
    out->more = false;
    const QString typed = foldLatin(text.trimmed());
    if (typed.isEmpty() || limit <= 0)
        return true;
    const QStringList columns = {store::Quoted(Columns::kLicence), store::Quoted(Columns::kName),
                                 store::Quoted(Columns::kPhone)};
    // Holding the text: the column without it is shorter. Beginning with it:
    // its first characters are the text. Neither is a pattern, so % and _
    // are letters like the others. Written so on both stores.
    QStringList holds, begins;
    QVariantList holdBinds, beginBinds;
    for (const QString& c : columns) {
        holds << QStringLiteral("length(replace(upper(%1), ?, '')) < length(upper(%1))").arg(c);
        holdBinds << typed;
        begins << QStringLiteral("substr(upper(%1), 1, ?) = ?").arg(c);
        beginBinds << typed.size() << typed;
    }
    const QString sql = QStringLiteral("SELECT %1, CASE WHEN %2 THEN 0 ELSE 1 END AS g FROM cyry WHERE %3 "
                                       "ORDER BY g, id LIMIT ?")
                            .arg(columns.join(QStringLiteral(", ")), begins.join(QStringLiteral(" OR ")),
                                 holds.join(QStringLiteral(" OR ")));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    StoreNoWait noWait;
    if (!store::Run(q, sql, beginBinds + holdBinds + QVariantList{limit + 1}, error))
        return false;
    while (q.next()) {
        if (out->rows.size() == limit) {
            out->more = true;
            break;
        }
        out->rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt() == 0});
    }
    q.finish();
    return true;
}
