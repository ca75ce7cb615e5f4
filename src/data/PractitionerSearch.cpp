#include "PractitionerSearch.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "Columns.h"
#include "Statement.h"
#include "StoreEngine.h"
#include "StoreWait.h"

namespace {

// Latin letters in upper case, every other character as it is: the engines'
// conditions leave the case of the ASCII letters aside.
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
    // A pattern of the text taken letter for letter: % and _ (and the escape
    // character itself) are letters like the others.
    QString literal;
    for (QChar c : typed) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            literal += QLatin1Char('!');
        literal += c;
    }
    const QString holdsIt = QLatin1Char('%') + literal + QLatin1Char('%');
    const QString beginsWithIt = literal + QLatin1Char('%');
    const StoreEngine& engine = StoreEngine::of(db);
    QStringList holds, begins;
    QVariantList holdBinds, beginBinds;
    for (const QString& column : {Columns::kLicence, Columns::kName, Columns::kPhone}) {
        holds << engine.likeNoCase(store::Quoted(column));
        holdBinds << holdsIt;
        begins << engine.likeNoCase(store::Quoted(column));
        beginBinds << beginsWithIt;
    }
    // One pass over the table; the rows come in two groups, and only the
    // first limit + 1 of them are read back.
    const QString sql = QStringLiteral("SELECT %1, %2, %3, CASE WHEN %4 THEN 0 ELSE 1 END AS g FROM cyry WHERE %5 "
                                       "ORDER BY g, id LIMIT ?")
                            .arg(store::Quoted(Columns::kLicence), store::Quoted(Columns::kName),
                                 store::Quoted(Columns::kPhone), begins.join(QStringLiteral(" OR ")),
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
        out->rows.append(
            {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt() == 0});
    }
    q.finish();
    return true;
}
