/*
 * Prints a list of payments by date. The constructor fixes the layout once, with an empty title;
 * each build call then stores a fresh select under the report's data member, sets the title from
 * the cut-off and hands over to refresh, whose result it returns.
 */
#include "DataReport3.h"

#include "Columns.h"
#include "DataEnvironment1.h"
#include "Reports.h"
#include "Statement.h"
#include "StoreSql.h"

using namespace report;
using namespace reportstyle;

// The payments whose valid-until date lies before a cut-off date.
DataReport3::DataReport3()
    : DataReport(QStringLiteral("DataReport3"), QStringLiteral("command3"), QPageLayout::Portrait)
{
    ReportDefinition& d = m_definition;
    AddTitle(d, QString());
    d.pageHeader.items << Label(QStringLiteral("Label2"), QStringLiteral("制表日期:"), 0, 10, 22, Text())
                       << Label(QStringLiteral("Label3"), QStringLiteral("%D"), 0, 32, 70, Text());
    // Each field named here must also be in the column list that build selects.
    AddColumns(d, 1, 10,
               {{QStringLiteral("  车牌号"), Columns::kLicence, 36},
                {QStringLiteral("   姓名"), Columns::kName, 44},
                {QStringLiteral("  交纳日期"), Columns::kPaid, 40},
                {QStringLiteral("  有效日期"), Columns::kValidUntil, 40}});
}

bool DataReport3::build(DataEnvironment1& env, const ReportInputs& in, QString* error)
{
    // Like the overdue list on screen, the rows marked for removal stay out.
    Select s;
    s.table = QStringLiteral("sf");
    s.columns = {Columns::kLicence, Columns::kName, Columns::kPaid, Columns::kValidUntil};
    // Payments alike in all four columns print as one row.
    s.distinct = true;
    // The comparison is strict: a payment valid until the cut-off day itself is not listed.
    s.where = store::Quoted(Columns::kValidUntil) + QStringLiteral(" < ? AND ") + StoreSql::paymentNotDeleted();
    s.binds = {in.cutoff};
    env.setCommandText(dataMember(), s);

    setTitle(QStringLiteral("截%1年%2月%3日 超期车辆表").arg(in.cutoff.year()).arg(in.cutoff.month()).arg(in.cutoff.day()));
    return refresh(env, error);
}
