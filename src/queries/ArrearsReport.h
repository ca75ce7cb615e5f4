#pragma once
// The printed arrears list (欠费名单): the rows the query window's arrears
// page shows, in its order, laid out by the report writer and shown in a
// preview that prints, writes PDF and writes the rows to a workbook.
#include <QDate>
#include <QList>

#include "Arrears.h"
#include "ReportDefinition.h"
#include "ReportLayout.h"

class ReportPreview;

// The report's definition and rows for the list at the cut-off.
report::ReportDefinition ArrearsReportDefinition(const QDate& cutoff, const ArrearsCounts& counts, int days);
report::ReportData ArrearsReportData(const QList<ArrearsRow>& rows);

// Shows the list in its preview window, a window of its own beside the main
// window; a preview already open is replaced.
void ShowArrearsReport(const QDate& cutoff, const QList<ArrearsRow>& rows, const ArrearsCounts& counts, int days);
// The preview window on show, or nullptr (tests, the end of the program).
ReportPreview* ArrearsReportWindow();
