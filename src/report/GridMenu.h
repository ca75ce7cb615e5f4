#pragma once
// The context menu of a list grid, built in one place for every window that
// has one (the query window's grids, the operators' window's journal page):
// "导出Excel…" (every row the grid lists, into a workbook) and "复制" (the
// selected cells, also on Ctrl+C), then any entries a caller adds.
#include <QList>
#include <QString>
#include <functional>

#include "Workbook.h"

class DataGrid;
class QAction;
class QWidget;

// What a grid's workbook says about its rows, asked for when it is exported.
struct GridSheetInfo {
    QString name;                       // the sheet's name
    QList<report::SheetLine> head;      // above the headings, the title first
    QList<report::SheetLine> foot;      // under the rows: the count, a total
    QString fileName;                   // the file name offered, without a folder
};
using GridSheetFn = std::function<GridSheetInfo()>;

// Gives the grid its menu; info describes the rows at the time of export.
// The menu opens on the mouse's right button (which first makes the row under
// the pointer current, unless it is already selected) and on the keyboard's
// menu key (below the current cell, its first entry chosen, so that one Enter
// takes it).
void InstallGridMenu(DataGrid* grid, const GridSheetFn& info);
// A caller's own entry, after the others.
QAction* AddGridMenuEntry(DataGrid* grid, const QString& text, const std::function<void()>& handler);

// An entry that acts on the grid's current row: it is greyed in the menu
// while the grid has no current row. First: before the other entries (the
// one the menu key chooses); otherwise after them.
enum class GridEntryPlace { First, Last };
void AddGridRowAction(DataGrid* grid, QAction* action, GridEntryPlace place);

// Asks for a file name and writes every row of the grid to it; false when
// cancelled or when the file cannot be written (the reason in a message box).
bool ExportGridToExcel(DataGrid* grid, const GridSheetInfo& info);

// The sheet of a grid: its columns as shown, kinds by the store's columns.
report::Sheet SheetOfGrid(const DataGrid* grid, const GridSheetInfo& info);
