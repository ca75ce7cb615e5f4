#include "Arrears.h"

#include <QSqlQuery>
#include <QVariant>

#include "Columns.h"
#include "Statement.h"
#include "StoreSql.h"

namespace {

using store::Quoted;

QString Iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// A date as either store hands it back: a QDate from the server, ISO text
// from the file.
QDate DateOf(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    return QDate::fromString(v.toString(), Qt::ISODate);
}

// The latest valid-until date of the practitioner on the row of cyry, among
// the payments that count; extra narrows the payments further (fixed text,
// its placeholders come first in the statement). The tables keep their own
// names so that the condition on payments, written for sf alone, means sf
// here too.
QString LatestValid(Engine engine, const QString& extra = QString())
{
    const QString valid = QStringLiteral("sf.") + Quoted(Columns::kValidUntil);
    return QStringLiteral("(SELECT ") + valid + QStringLiteral(" FROM sf WHERE sf.") + Quoted(Columns::kLicence)
           + QStringLiteral(" = cyry.") + Quoted(Columns::kLicence) + QStringLiteral(" AND ") + valid
           + QStringLiteral(" IS NOT NULL") + extra + QStringLiteral(" AND ") + StoreSql::paymentNotDeleted(engine)
           + QStringLiteral(" ORDER BY ") + valid + QStringLiteral(" DESC LIMIT 1)");
}

bool Prepared(QSqlQuery& q, const QString& sql, const QVariantList& binds, StoreError* error)
{
    q.setForwardOnly(true);
    return store::Run(q, sql, binds, error);
}

} // namespace

bool ReadArrears(const QSqlDatabase& db, const QDate& cutoff, QList<ArrearsRow>* rows, StoreError* error)
{
    const Engine engine = StoreSql::engineOf(db);
    const QString sql = QStringLiteral("SELECT a.l, a.n, a.p, a.v FROM (SELECT cyry.") + Quoted(Columns::kLicence)
                        + QStringLiteral(" AS l, cyry.") + Quoted(Columns::kName) + QStringLiteral(" AS n, cyry.")
                        + Quoted(Columns::kPhone) + QStringLiteral(" AS p, ") + LatestValid(engine)
                        + QStringLiteral(" AS v FROM cyry) a WHERE a.v < ? ORDER BY a.v, a.l");
    QSqlQuery q(db);
    if (!Prepared(q, sql, {Iso(cutoff)}, error))
        return false;
    QList<ArrearsRow> out;
    while (q.next()) {
        ArrearsRow r;
        r.licence = q.value(0).toString();
        r.name = q.value(1).toString();
        r.phone = q.value(2).toString();
        r.validUntil = DateOf(q.value(3));
        r.daysOverdue = r.validUntil.daysTo(cutoff);
        out << r;
    }
    *rows = std::move(out);
    return true;
}

bool CountArrears(const QSqlDatabase& db, const QDate& cutoff, int days, ArrearsCounts* counts, StoreError* error)
{
    const Engine engine = StoreSql::engineOf(db);
    const QString sql = QStringLiteral("SELECT COALESCE(SUM(CASE WHEN a.v < ? THEN 1 ELSE 0 END), 0), "
                                       "COALESCE(SUM(CASE WHEN a.v >= ? AND a.v <= ? THEN 1 ELSE 0 END), 0) "
                                       "FROM (SELECT ")
                        + LatestValid(engine) + QStringLiteral(" AS v FROM cyry) a");
    QSqlQuery q(db);
    if (!Prepared(q, sql, {Iso(cutoff), Iso(cutoff), Iso(cutoff.addDays(std::max(0, days)))}, error))
        return false;
    ArrearsCounts c;
    if (q.next()) {
        c.overdue = q.value(0).toLongLong();
        c.dueSoon = q.value(1).toLongLong();
    }
    *counts = c;
    return true;
}

bool CountOverdueAsOf(const QSqlDatabase& db, const QDate& day, qint64* count, StoreError* error)
{
    const Engine engine = StoreSql::engineOf(db);
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM (SELECT ")
                        + LatestValid(engine, QStringLiteral(" AND sf.") + Quoted(Columns::kPaid)
                                                  + QStringLiteral(" <= ?"))
                        + QStringLiteral(" AS v FROM cyry) a WHERE a.v < ?");
    QSqlQuery q(db);
    if (!Prepared(q, sql, {Iso(day), Iso(day)}, error))
        return false;
    *count = q.next() ? q.value(0).toLongLong() : 0;
    return true;
}
