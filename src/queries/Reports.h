#pragma once
// The four printed reports, shown from the query window's print buttons.
#include <QDate>
#include <QString>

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

// For tests and the end of the program.
namespace Reports {
DataReport* Existing(int number);          // nullptr when the report does not exist
ReportPreview* Window(int number);         // its open preview window, or nullptr
DataEnvironment1* Environment();           // nullptr when it does not exist
// Closes every preview and discards every report and the environment.
void DiscardAll();
} // namespace Reports
