#pragma once
// Excel workbooks of what a report or a grid shows: one sheet with title lines,
// the column headings, every row and the lines under them (sums, counts).
// Numbers are number cells, dates date cells shown as 2006-11-5, texts (the
// licence and identity numbers among them) text cells. The rows are streamed
// into the file as they come, so a long list is never held twice.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "Progress.h"
#include "ReportDefinition.h"
#include "ReportLayout.h"

namespace report {

enum class CellKind { Text, Number, Date };

struct SheetColumn {
    QString heading;            // as shown, without its padding spaces
    CellKind kind = CellKind::Text;
    QString numberFormat;       // an Excel number format for number cells (empty: general)
    double width = 12;          // in characters
    int decimals = -1;          // number cells rounded to so many decimals as written (-1: as they come)
};

// A line above or under the rows: a text in the first column, or cells in
// the columns given (a sum beside its caption).
struct SheetLine {
    QVariantList cells;         // QString: text; double: number; QDate: date; null: empty
    QString numberFormat;       // for the number cells of the line
    bool bold = false;
    // The line's second cell is the sum of this column's cells as they were
    // written (-1: the cells as given), so that the total and the figures
    // above it always add up.
    int sumOfColumn = -1;
};

struct Sheet {
    QString name;               // the sheet's name; cut and cleaned to what Excel takes
    QList<SheetLine> head;      // above the headings (the title first)
    QList<SheetColumn> columns;
    QList<SheetLine> foot;      // under the rows
};

// Hands every row to put, in order, values in the order of the columns
// (QString, double, QDate or null); stops early and answers false when put
// does, or with the reason in *error when the rows cannot be read.
using RowFn = std::function<bool(const QVariantList& row)>;
using RowSource = std::function<bool(const RowFn& put, QString* error)>;

struct WriteResult {
    bool ok = false;
    bool cancelled = false;
    QString error;              // why the file could not be written
};

// Every sheet prints: A4, landscape when its columns are wider than a
// portrait page, fitted to one page wide, the headings on every page.
// Writes the workbook to a temporary file beside fileName and puts it in
// place only once it is complete: a failed or cancelled write leaves an
// earlier file as it was and no temporary file behind. rowCount is for the
// progress only.
WriteResult WriteWorkbook(const QString& fileName, const Sheet& sheet, qint64 rowCount, const RowSource& rows,
                          const ProgressFn& progress = {});

// The sheet of a report: its title, the date line of its page header, its
// column headings and fields, and its report footer with the sums; the rows
// are the report's rows.
Sheet SheetOf(const ReportDefinition& definition, const ReportData& data, const LayoutContext& context);
WriteResult WriteReportWorkbook(const QString& fileName, const ReportDefinition& definition,
                                const ReportData& data, const LayoutContext& context,
                                const ProgressFn& progress = {});

// A sheet name Excel accepts: without []:*?/\, at most 31 characters.
QString SheetName(const QString& name);
// The text of a heading as written: its padding spaces gone.
QString HeadingText(const QString& heading);

} // namespace report
