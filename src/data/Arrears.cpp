#include "Arrears.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <limits>
#include <vector>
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

QString ArrearsListSql(Engine engine)
{
    return QStringLiteral("SELECT a.l, a.n, a.p, a.v FROM (SELECT cyry.") + Quoted(Columns::kLicence)
           + QStringLiteral(" AS l, cyry.") + Quoted(Columns::kName) + QStringLiteral(" AS n, cyry.")
           + Quoted(Columns::kPhone) + QStringLiteral(" AS p, ") + LatestValid(engine)
           + QStringLiteral(" AS v FROM cyry) a WHERE a.v <= ? ORDER BY a.v, a.l");
}

QString ArrearsCountSql(Engine engine)
{
    // The dates themselves, counted as they come: a sum over the date in
    // SQL would look it up once for each mention (the engine inlines it).
    return QStringLiteral("SELECT a.v FROM (SELECT ") + LatestValid(engine)
           + QStringLiteral(" AS v FROM cyry) a WHERE a.v <= ?");
}

bool ReadArrears(const QSqlDatabase& db, const QDate& cutoff, int days, QList<ArrearsRow>* rows,
                 ArrearsCounts* counts, StoreError* error)
{
    // Every licence up to the last day due soon, in date order: those before
    // the cut-off are the list, the others are only counted.
    QSqlQuery q(db);
    if (!Prepared(q, ArrearsListSql(StoreSql::engineOf(db)), {Iso(cutoff.addDays(std::max(0, days)))}, error))
        return false;
    QList<ArrearsRow> out;
    ArrearsCounts c;
    while (q.next()) {
        const QDate valid = DateOf(q.value(3));
        if (valid >= cutoff) {
            ++c.dueSoon;
            continue;
        }
        ArrearsRow r;
        r.licence = q.value(0).toString();
        r.name = q.value(1).toString();
        r.phone = q.value(2).toString();
        r.validUntil = valid;
        r.daysOverdue = r.validUntil.daysTo(cutoff);
        out << r;
    }
    c.overdue = out.size();
    *rows = std::move(out);
    *counts = c;
    return true;
}

bool CountArrears(const QSqlDatabase& db, const QDate& cutoff, int days, ArrearsCounts* counts, StoreError* error)
{
    QSqlQuery q(db);
    if (!Prepared(q, ArrearsCountSql(StoreSql::engineOf(db)), {Iso(cutoff.addDays(std::max(0, days)))}, error))
        return false;
    ArrearsCounts c;
    while (q.next())
        ++(DateOf(q.value(0)) < cutoff ? c.overdue : c.dueSoon);
    *counts = c;
    return true;
}

namespace {

// The registered licences, each once, found again by their text: the texts
// one after another in one buffer and a table of their places, some 20 bytes
// a licence where a hash of strings takes about a hundred.
class LicencePlaces {
public:
    // The licence's place (0, 1, ... in the order first met); isNew tells
    // whether it was met now for the first time.
    qint32 insert(QStringView licence, bool* isNew)
    {
        if ((m_starts.size() + 1) * 2 > m_slots.size())
            grow();
        size_t i = slotOf(licence);
        if (m_slots[i] >= 0) {
            *isNew = false;
            return m_slots[i];
        }
        *isNew = true;
        const qint32 place = qint32(m_starts.size());
        m_starts.push_back(qsizetype(m_text.size()));
        m_text += licence;
        m_slots[i] = place;
        return place;
    }
    // The licence's place, or -1 when it is not registered.
    qint32 find(QStringView licence) const
    {
        if (m_slots.empty())
            return -1;
        return m_slots[slotOf(licence)];
    }
    qsizetype size() const { return qsizetype(m_starts.size()); }

private:
    QStringView textOf(qint32 place) const
    {
        const qsizetype from = m_starts[size_t(place)];
        const qsizetype to = size_t(place) + 1 < m_starts.size() ? m_starts[size_t(place) + 1] : m_text.size();
        return QStringView(m_text).mid(from, to - from);
    }
    // The slot that holds the licence, or the empty one where it would go.
    size_t slotOf(QStringView licence) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(qHash(licence)) & mask;; i = (i + 1) & mask)
            if (m_slots[i] < 0 || textOf(m_slots[i]) == licence)
                return i;
    }
    void grow()
    {
        m_slots.assign(std::max<size_t>(1024, m_slots.size() * 2), -1);
        const size_t mask = m_slots.size() - 1;
        for (qint32 place = 0; place < qint32(m_starts.size()); ++place) {
            size_t i = size_t(qHash(textOf(place))) & mask;
            while (m_slots[i] >= 0)
                i = (i + 1) & mask;
            m_slots[i] = place;
        }
    }

    QString m_text;
    std::vector<qsizetype> m_starts;
    std::vector<qint32> m_slots;
};

} // namespace

bool CountOverdueOnDays(const QSqlDatabase& db, const QList<QDate>& days, QList<qint64>* counts, StoreError* error)
{
    QList<qint64> out(days.size(), 0);
    if (days.isEmpty()) {
        *counts = out;
        return true;
    }
    const Engine engine = StoreSql::engineOf(db);
    const QDate first = *std::min_element(days.begin(), days.end());
    const QString licence = Quoted(Columns::kLicence);
    const QString paid = Quoted(Columns::kPaid);
    const QString valid = Quoted(Columns::kValidUntil);
    const QString counting = StoreSql::paymentNotDeleted(engine);

    // A registered licence's state on each day: whether a payment had been
    // taken by then, and the latest valid-until date among those. Kept in
    // two flat arrays, a row of days for each licence, so that a million
    // licences take a few bytes a day each rather than two lists of their own.
    constexpr qint32 kNone = std::numeric_limits<qint32>::min();   // no valid-until date yet
    const qsizetype dayCount = days.size();
    QList<qint64> julian;
    for (const QDate& d : days)
        julian << d.toJulianDay();
    LicencePlaces states;
    QList<qint32> latest;   // Julian days less the earliest day's, kNone for none
    QList<quint8> paidBy;   // 1 when a payment had been taken by the day
    const qint64 base = first.toJulianDay();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The registered practitioners, and whether one of their payments ran
    // out before the earliest day, taken on or before it: such a payment had
    // been taken by every day and is earlier than each.
    if (!store::Run(q,
                    QStringLiteral("SELECT cyry.") + licence + QStringLiteral(", CASE WHEN EXISTS (SELECT 1 FROM sf WHERE sf.")
                        + licence + QStringLiteral(" = cyry.") + licence + QStringLiteral(" AND sf.") + valid
                        + QStringLiteral(" < ? AND sf.") + paid + QStringLiteral(" <= ? AND ") + counting
                        + QStringLiteral(") THEN 1 ELSE 0 END FROM cyry"),
                    {Iso(first), Iso(first)}, error))
        return false;
    while (q.next()) {
        const QString key = q.value(0).toString();
        const quint8 before = q.value(1).toInt() != 0;
        bool isNew = false;
        const qint32 place = states.insert(key, &isNew);
        if (isNew) {
            latest.resize(latest.size() + dayCount, kNone);
            paidBy.resize(paidBy.size() + dayCount, before);
        } else {
            // The same licence again: its state starts anew, as the row read last says.
            std::fill_n(latest.begin() + qsizetype(place) * dayCount, dayCount, kNone);
            std::fill_n(paidBy.begin() + qsizetype(place) * dayCount, dayCount, before);
        }
    }
    q.finish();
    // Every other payment: those that run to the earliest day or beyond, and
    // those taken after it.
    if (!store::Run(q,
                    QStringLiteral("SELECT ") + licence + QStringLiteral(", ") + paid + QStringLiteral(", ") + valid
                        + QStringLiteral(" FROM sf WHERE (") + valid + QStringLiteral(" >= ? OR ") + paid
                        + QStringLiteral(" > ?) AND ") + counting,
                    {Iso(first), Iso(first)}, error))
        return false;
    while (q.next()) {
        const qint32 place = states.find(q.value(0).toString());
        if (place < 0)
            continue;
        const QDate p = DateOf(q.value(1));
        const QDate v = DateOf(q.value(2));
        if (!p.isValid() || !v.isValid())
            continue;
        const qint64 pj = p.toJulianDay();
        const qint32 vj = qint32(std::clamp<qint64>(v.toJulianDay() - base, kNone + 1, std::numeric_limits<qint32>::max()));
        const qsizetype row = qsizetype(place) * dayCount;
        for (qsizetype i = 0; i < dayCount; ++i) {
            if (pj > julian.at(i))
                continue;
            paidBy[row + i] = 1;
            if (latest[row + i] == kNone || vj > latest[row + i])
                latest[row + i] = vj;
        }
    }
    q.finish();
    const qsizetype licences = states.size();
    for (qsizetype row = 0; row < licences * dayCount; row += dayCount)
        for (qsizetype i = 0; i < dayCount; ++i)
            out[i] += paidBy[row + i] && (latest[row + i] == kNone || latest[row + i] < julian.at(i) - base);
    *counts = out;
    return true;
}
