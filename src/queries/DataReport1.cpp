#include "DataReport1.h"

#include <QLocale>
#include <cmath>

#include "Clock.h"
#include "Columns.h"
#include "DataEnvironment1.h"
#include "Reports.h"

using namespace report;
using namespace reportstyle;

// All practitioners under a fixed title. Nine columns: landscape.
DataReport1::DataReport1()
    : DataReport(QStringLiteral("DataReport1"), QStringLiteral("command1"), QPageLayout::Landscape)
{
    ReportDefinition& d = m_definition;
    AddTitle(d, QStringLiteral("Tavrisk从业人员汇总表"));
    const double w = d.bodyWidth();
    // The date line stands at the right edge, as "单位:元" does in the others.
    d.pageHeader.items << Label(QStringLiteral("Label2"), QStringLiteral("制作日期："), 0, w - 76, 30, Text(),
                                Qt::AlignRight | Qt::AlignVCenter)
                       << Label(QStringLiteral("Label3"), QStringLiteral("%D"), 0, w - 46, 46, Text(),
                                Qt::AlignRight | Qt::AlignVCenter);
    AddColumns(d, 1, 0,
               {{QStringLiteral("  牌证号"), Columns::kLicence, 22},
                {QStringLiteral("    姓 名"), Columns::kName, 24},
                {QStringLiteral(" 性别"), Columns::kSex, 14},
                {QStringLiteral("  出生年月"), Columns::kBorn, 26},
                {QStringLiteral("  联系电话"), Columns::kPhone, 30},
                {QStringLiteral("  户籍地"), Columns::kDomicile, 32},
                {QStringLiteral(" 社区"), Columns::kCommunity, 26},
                {QStringLiteral("   身份证号"), Columns::kIdNumber, 45},
                {QStringLiteral("   家庭住址"), Columns::kAddress, w - 219}});
    d.pageFooter.items << Label(QStringLiteral("Label4"), QStringLiteral("当前页/总页"), 0, w / 2 - 40, 40, Text(),
                                Qt::AlignRight | Qt::AlignVCenter)
                       << Label(QStringLiteral("Label5"), QStringLiteral("%p/%P"), 0, w / 2, 30, Text());
}

bool DataReport1::build(DataEnvironment1& env, const ReportInputs&, QString* error)
{
    // The date line ends at the right edge: the date's cell as wide as
    // today's date, its caption just before it.
    const double w = m_definition.bodyWidth();
    const double dateWidth = std::ceil(TextWidthMm(QLocale().toString(Today(), QLocale::LongFormat), Text())
                                       + 2 * kCellPaddingMm + 1);
    if (ReportItem* date = m_definition.findItem(QStringLiteral("Label3"))) {
        date->left = w - dateWidth;
        date->width = dateWidth;
    }
    if (ReportItem* caption = m_definition.findItem(QStringLiteral("Label2")))
        caption->left = w - dateWidth - caption->width;
    // Command1 keeps its stored text: all practitioners in the table's order.
    return refresh(env, error);
}
