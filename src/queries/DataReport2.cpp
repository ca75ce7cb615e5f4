/*
 * Lists the payments made in a span of days, with sums of depreciation, management and total. The
 * constructor fixes the layout once; each build then replaces the command's query, sets the title
 * and refreshes, so one object can serve several spans in turn.
 */
#include "DataReport2.h"

#include "Columns.h"
#include "DataEnvironment1.h"
#include "Reports.h"
#include "Statement.h"
#include "StoreSql.h"

using namespace report;
using namespace reportstyle;

namespace {
// In number-format notation the part after the semicolon is for negative amounts: -1234.5 becomes
// (￥1,234.50).
const QString kMoney = QStringLiteral("\"￥\"#,##0.00;(\"￥\"#,##0.00)");
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
}

// The rent collected in a span, with three sums.
DataReport2::DataReport2()
    : DataReport(QStringLiteral("DataReport2"), QStringLiteral("command2"), QPageLayout::Portrait)
{
    ReportDefinition& d = m_definition;
    // The empty caption still creates the title item that build fills in later.
    AddTitle(d, QString());
    const double w = d.bodyWidth();
    AddDateAndUnitLine(d, QStringLiteral("制表日期："));
    // The first five widths add up to 144 and the date column takes the rest of the body. Changing
    // one of them means changing the 144 as well.
    AddColumns(d, 1, 0,
               {{QStringLiteral(" 牌证号"), Columns::kLicence, 28},
                {QStringLiteral("  姓名"), Columns::kName, 32},
                {QStringLiteral(" 折旧"), Columns::kDepreciation, 28, kRight, MoneyFormat()},
                {QStringLiteral(" 管理"), Columns::kManagement, 28, kRight, MoneyFormat()},
                {QStringLiteral(" 合计"), Columns::kTotal, 28, kRight, MoneyFormat()},
                {QStringLiteral(" 交费日期"), Columns::kPaid, w - 144}});
    d.pageFooter.items << Label(QStringLiteral("Label5"), QStringLiteral("当前页码/总页码"), 0, w / 2 - 45, 45, Text(),
                                kRight)
                       << Label(QStringLiteral("Label6"), QStringLiteral("%p/%P"), 0, w / 2, 30, Text());
    const QString member = d.dataMember;
    // On each of the three lines the caption ends at w - 70 where the sum starts, and the sum ends
    // at w - 12 where the unit starts.
    d.reportFooter.items
        << Label(QStringLiteral("Label7"), QStringLiteral("折旧(合计):"), 0, w - 110, 40, Text(), kRight)
        << Sum(QStringLiteral("Function1"), member, Columns::kDepreciation, kMoney, 0, w - 70, 58, Text())
        << Label(QStringLiteral("Label8"), QStringLiteral("元"), 0, w - 12, 12, Text())
        << Label(QStringLiteral("Label9"), QStringLiteral("管理(合计):"), 1, w - 110, 40, Text(), kRight)
        << Sum(QStringLiteral("Function2"), member, Columns::kManagement, kMoney, 1, w - 70, 58, Text())
        << Label(QStringLiteral("Label10"), QStringLiteral("元"), 1, w - 12, 12, Text())
        << Label(QStringLiteral("Label11"), QStringLiteral("总计："), 2, w - 110, 40, Text(), kRight)
        << Sum(QStringLiteral("Function3"), member, Columns::kTotal, kMoney, 2, w - 70, 58, Text())
        << Label(QStringLiteral("Label12"), QStringLiteral("元"), 2, w - 12, 12, Text());
    d.reportFooter.spaceBefore = 3;
}

bool DataReport2::build(DataEnvironment1& env, const ReportInputs& in, QString* error)
{
    // The chosen span, without the rows marked for removal; a kind narrows it.
    // With no entry chosen the report covers the span for all kinds, as 全部.
    Select s;
    s.table = QStringLiteral("sf");
    // These must cover the fields used by the detail columns and the sums, as fetch returns no
    // others.
    s.columns = {Columns::kLicence, Columns::kName, Columns::kDepreciation,
                 Columns::kManagement, Columns::kTotal, Columns::kPaid};
    // Both ends are included, so an equal start and end select a single day.
    s.where = QStringLiteral("%1 >= ? AND %1 <= ? AND ").arg(store::Quoted(Columns::kPaid))
        + StoreSql::paymentNotDeleted();
    // Binds follow the order of the question marks; the kind's value is appended together with its
    // own mark.
    s.binds = {in.start, in.end};
    // Positions 1 to 3 filter on the mark as text, so 2 binds "2". Any other position leaves all
    // kinds in.
    if (in.kindPosition >= 1 && in.kindPosition <= 3) {
        s.where += QStringLiteral(" AND ") + store::Quoted(Columns::kMark) + QStringLiteral(" = ?");
        s.binds << QString::number(in.kindPosition);
    }
    // Has to precede refresh, which runs whatever query the command holds at that moment.
    env.setCommandText(dataMember(), s);

    // Months and days are not padded: 5 March 2024 reads 2024.3.5.
    setTitle(QStringLiteral("%1.%2.%3 至 %4.%5.%6的租金收缴明细表")
                 .arg(in.start.year()).arg(in.start.month()).arg(in.start.day())
                 .arg(in.end.year()).arg(in.end.month()).arg(in.end.day()));
    return refresh(env, error);
}
