#pragma once
// The four printed reports, shown from the query window's print buttons.
#include <QDate>
#include <QString>

class cx_cxgn;
class DataEnvironment1;
class DataReport;
class ReportPreview;

// The query window's values a report is built from.
struct ReportInputs {
    QDate start;                 // DTPicker1
    QDate end;                   // DTPicker2
    int kindPosition = -1;       // chosen position of Combo1: -1 none, 0 全部, 1..3
    QDate cutoff;                // DTPicker4
    QString licence;             // Text1
};

// Shows DataReport1 .. DataReport4 (number 1 .. 4) in its preview window,
// beside the main window and not blocking the others. A report that does not
// exist is built from the inputs first; a report whose window is open is
// brought forward unchanged (DataReport4 runs its query once more). A failing
// connection or query is reported in a message box and shows no preview.
void ShowReport(int number, const ReportInputs& inputs);

// The query window's values as a report reads them when it is built:
// DTPicker1, DTPicker2, the chosen position of Combo1, DTPicker4, Text1.
ReportInputs ReportInputsOf(const cx_cxgn& window);
// The print buttons of the query window: Command10 (page 0) shows report 4,
// Command3 (page 1) report 3, Command5 (page 2) report 2, Command8 (page 3)
// report 1, each built from the window's values at the click.
void ConnectReportButtons(cx_cxgn& window);

// For tests and the end of the program.
namespace Reports {
DataReport* Existing(int number);          // nullptr when the report does not exist
ReportPreview* Window(int number);         // its open preview window, or nullptr
DataEnvironment1* Environment();           // nullptr when it does not exist
// Closes every preview and discards every report and the environment.
void DiscardAll();
} // namespace Reports
