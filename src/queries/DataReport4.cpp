/*
 * Prints the payments of one licence number with a grand total. The constructor lays out the
 * columns and the footer sum, leaving the title empty; build binds the licence, sets the title and
 * lets refresh do the rest. Unlike DataReport3 it does not ask for distinct rows, so two identical
 * payments both appear and both count in the sum.
 */
#include "DataReport4.h"

#include "Columns.h"
#include "DataEnvironment1.h"
#include "Reports.h"
#include "Statement.h"
#include "StoreSql.h"

using namespace report;
using namespace reportstyle;

namespace {
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
}

// All payments of one licence number.
DataReport4::DataReport4()
    : DataReport(QStringLiteral("DataReport4"), QStringLiteral("command4"), QPageLayout::Portrait)
{
    ReportDefinition& d = m_definition;
    AddTitle(d, QString());
    const double w = d.bodyWidth();
    AddDateAndUnitLine(d, QStringLiteral("制表日期:"));
    // The first five columns take 34 * 3 + 26 * 2 = 154, and the last gets what is left of the
    // body width.
    AddColumns(d, 1, 0,
               {{QStringLiteral("  牌证号"), Columns::kLicence, 34},
                {QStringLiteral(" 交纳日期"), Columns::kPaid, 34},
                {QStringLiteral(" 有效日期"), Columns::kValidUntil, 34},
                {QStringLiteral("租金"), Columns::kRent, 26, kRight, MoneyFormat()},
                {QStringLiteral("罚金"), Columns::kFine, 26, kRight, MoneyFormat()},
                {QStringLiteral("合计"), Columns::kTotal, w - 154, kRight, MoneyFormat()}});
    // The three footer items adjoin and end at the right edge: w - 72 to w - 42, on to w - 12,
    // then to w.
    d.reportFooter.items << Label(QStringLiteral("Label5"), QStringLiteral("总计:"), 0, w - 72, 30, Text(), kRight)
                         << Sum(QStringLiteral("Function1"), d.dataMember, Columns::kTotal, QString(), 0,
                                w - 42, 30, Text())
                         << Label(QStringLiteral("Label6"), QStringLiteral("元"), 0, w - 12, 12, Text());
    d.reportFooter.spaceBefore = 3;
}

bool DataReport4::build(DataEnvironment1& env, const ReportInputs& in, QString* error)
{
    Select s;
    s.table = QStringLiteral("sf");
    // With no column list set, the select covers all named columns.
    s.where = store::Quoted(Columns::kLicence) + QStringLiteral(" = ? AND ") + StoreSql::paymentNotDeleted();
    s.binds = {in.licence};
    env.setCommandText(dataMember(), s);

    setTitle(QStringLiteral("车牌号") + in.licence + QStringLiteral("的租金收缴明细表"));
    return refresh(env, error);
}
