/*
 * Turns the arrears rows and counts into a portrait list and opens it in a preview window. The
 * definition and the data are built apart and meet through the shared data member and column
 * names, so a field renamed in one has to be renamed in the other. Rows are taken in the order
 * given, without sorting or querying here.
 */
#include "ArrearsReport.h"

#include <QLocale>
#include <QPointer>
#include <memory>

#include "Clock.h"
#include "Columns.h"
#include "DataReport.h"
#include "Navigation.h"
#include "ReportPreview.h"
#include "Workbook.h"

using namespace report;
using namespace reportstyle;

namespace {

const QString kMember = QStringLiteral("arrears");
const QString kDays = QStringLiteral("逾期天数");

// The QPointer turns null once the window object is destroyed, so it cannot dangle between two
// reports.
QPointer<ReportPreview>& Window()
{
    static QPointer<ReportPreview> window;
    return window;
}

} // namespace

ReportDefinition ArrearsReportDefinition(const QDate& cutoff, const ArrearsCounts& counts, int days)
{
    ReportDefinition d;
    d.name = QStringLiteral("ArrearsReport");
    d.dataMember = kMember;
    d.orientation = QPageLayout::Portrait;
    AddTitle(d, QStringLiteral("截%1年%2月%3日 欠费名单").arg(cutoff.year()).arg(cutoff.month()).arg(cutoff.day()));
    d.pageHeader.items << Label(QStringLiteral("Label2"), QStringLiteral("制表日期:"), 0, 10, 22, Text())
                       << Label(QStringLiteral("Label3"), QStringLiteral("%D"), 0, 32, 70, Text());
    AddColumns(d, 1, 10,
               {{QStringLiteral(" 牌证号"), Columns::kLicence, 32},
                {QStringLiteral(" 姓名"), Columns::kName, 30},
                {QStringLiteral(" 联系电话"), Columns::kPhone, 40},
                {QStringLiteral(" 有效期至"), Columns::kValidUntil, 32},
                {QStringLiteral(" 逾期天数"), kDays, 26, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0")}});
    d.reportFooter.spaceBefore = 3;
    d.reportFooter.items << Label(QStringLiteral("Label5"),
                                  QStringLiteral("欠费车辆：%1 辆    %2 天内到期：%3 辆")
                                      .arg(counts.overdue)
                                      .arg(days)
                                      .arg(counts.dueSoon),
                                  0, 10, 160, Heading());
    return d;
}

ReportData ArrearsReportData(const QList<ArrearsRow>& rows)
{
    ReportData data;
    data.dataMember = kMember;
    // Each row below lists its values in exactly this order, since a row carries no field names of
    // its own.
    data.fields = {Columns::kLicence, Columns::kName, Columns::kPhone, Columns::kValidUntil, kDays};
    data.rows.reserve(rows.size());
    for (const ArrearsRow& r : rows)
        data.rows << QVariantList{r.licence, r.name, r.phone, r.validUntil, double(r.daysOverdue)};
    return data;
}

void ShowArrearsReport(const QDate& cutoff, const QList<ArrearsRow>& rows, const ArrearsCounts& counts, int days)
{
    struct Shown {
        ReportDefinition definition;
        ReportData data;
    };
    // Held by shared pointer because the workbook writer runs after this function has returned;
    // its captured copy keeps the definition and rows alive.
    auto shown = std::make_shared<Shown>(Shown{ArrearsReportDefinition(cutoff, counts, days), ArrearsReportData(rows)});
    const LaidReport pages = LayOut(shown->definition, shown->data, {Today(), QLocale()});
    // Closed before the pointer is overwritten below, after which the old preview could no longer
    // be reached from here.
    if (ReportPreview* old = Window())
        old->close();
    auto* window = new ReportPreview(pages, shown->definition.reportHeader.items.first().caption);
    Window() = window;
    window->setWorkbookWriter([shown](const QString& fileName, const ProgressFn& progress) {
        return WriteReportWorkbook(fileName, shown->definition, shown->data, {Today(), QLocale()}, progress);
    });
    Navigation::instance().addSideWindow(window);
    window->show();
    window->raise();
    window->activateWindow();
}

ReportPreview* ArrearsReportWindow()
{
    return Window();
}
