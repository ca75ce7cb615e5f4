/*
 * Gives a grid its context menu and writes the grid's rows to an Excel workbook. The menu's export
 * action asks the caller's function for the sheet's name, title and foot lines at the moment of
 * the click, then runs ExportGridToExcel. That builds the sheet's columns with SheetOfGrid and
 * streams the result's rows into the workbook writer. Both walk the model's columns in the same
 * order, which keeps headings and values aligned.
 */
#include "GridMenu.h"

#include <QAction>
#include <QDir>
#include <QSqlRecord>

#include "DataGrid.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "ProgramDir.h"
#include "ProgressBox.h"
#include "RecordView.h"
#include "Schema.h"

namespace {

report::CellKind KindOf(ColumnType type)
{
    // Without a default label, a compiler with switch warnings on can point out a column type
    // added later.
    switch (type) {
    case ColumnType::Date: return report::CellKind::Date;
    case ColumnType::Number: return report::CellKind::Number;
    case ColumnType::Text: break;
    }
    return report::CellKind::Text;
}

// Widths in characters for the columns that hold long texts.
double WidthOf(const QString& field, report::CellKind kind)
{
    if (field == QStringLiteral("身份证号")) return 21;
    if (field == QStringLiteral("家庭住址")) return 36;
    if (field == QStringLiteral("联系电话") || field == QStringLiteral("户籍地")) return 15;
    if (field == QStringLiteral("备注")) return 24;
    // The field names above take precedence over the kind; a date column not named there gets 11.
    return kind == report::CellKind::Date ? 11 : 10;
}

} // namespace

void InstallGridMenu(DataGrid* grid, const GridSheetFn& info)
{
    QWidget* view = grid->view();
    // Under this policy Qt builds the menu from the view's own actions, in the order they were
    // added.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* excel = new QAction(QStringLiteral("导出Excel…"), view);
    excel->setObjectName(QStringLiteral("actionExportExcel"));
    // The info function is copied into the lambda and called on each click, so it describes the
    // grid as it is then.
    QObject::connect(excel, &QAction::triggered, grid, [grid, info] { ExportGridToExcel(grid, info()); });
    auto* copy = new QAction(QStringLiteral("复制"), view);
    copy->setObjectName(QStringLiteral("actionCopy"));
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while this view has the focus, so several grids in one window can
    // each have a copy action without clashing.
    copy->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QAction::triggered, grid, [grid] { grid->copySelection(); });
    view->addAction(excel);
    view->addAction(copy);
}

QAction* AddGridMenuEntry(DataGrid* grid, const QString& text, const std::function<void()>& handler)
{
    // The view owns the action; the returned pointer is for further setup by the caller.
    auto* action = new QAction(text, grid->view());
    QObject::connect(action, &QAction::triggered, grid, handler);
    grid->view()->addAction(action);
    return action;
}

report::Sheet SheetOfGrid(const DataGrid* grid, const GridSheetInfo& info)
{
    report::Sheet sheet;
    sheet.name = info.name;
    sheet.head = info.head;
    sheet.foot = info.foot;
    const auto result = grid->model()->result();
    // A grid without a result has no table to look types up in, so its columns all become text.
    const QString table = result ? result->select().table : QString();
    for (const GridColumn& c : grid->model()->columns()) {
        report::SheetColumn column;
        column.heading = c.heading;
        column.kind = table.isEmpty() ? report::CellKind::Text : KindOf(TypeOfColumn(table, c.field));
        column.width = WidthOf(c.field, column.kind);
        sheet.columns << column;
    }
    return sheet;
}

bool ExportGridToExcel(DataGrid* grid, const GridSheetInfo& info)
{
    QString fileName = GetSaveFileName(grid->window(), QStringLiteral("导出Excel"),
                                       QDir(ProgramDir()).filePath(info.fileName),
                                       QStringLiteral("Excel工作簿 (*.xlsx)"));
    if (fileName.isEmpty())
        return false;
    // A name such as list.v1 becomes list.v1.xlsx, while list.XLSX stays as it is.
    if (!fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".xlsx");

    const report::Sheet sheet = SheetOfGrid(grid, info);
    const auto result = grid->model()->result();
    QStringList fields;
    QList<ColumnType> types;
    for (const GridColumn& c : grid->model()->columns()) {
        fields << c.field;
        types << (result ? TypeOfColumn(result->select().table, c.field) : ColumnType::Text);
    }
    // One pass over the grid's result, each row written as it is read.
    const report::RowSource rows = [&](const report::RowFn& put, QString* error) {
        // No result is not an error: the workbook is still written, with its headings but no rows.
        if (!result)
            return true;
        bool going = true;
        QVariantList values;
        const bool ok = result->forEach(fields, [&](const QSqlRecord& record) {
            if (!going)
                return;   // stopped: the pass runs out without work
            values.clear();
            // Values are read by position, so the record must follow the order of fields.
            for (int i = 0; i < fields.size(); ++i)
                values << ValueFromStore(types.at(i), record.value(i));
            going = put(values);
        }, error);
        // A stop requested by the writer also counts as an unfinished pass, even when reading went
        // well.
        return ok && going;
    };
    ProgressBox box(grid, QStringLiteral("正在导出Excel…"), grid->model()->totalRows(), true);
    const report::WriteResult written =
        report::WriteWorkbook(fileName, sheet, grid->model()->totalRows(), rows, box.callback());
    box.finish();
    // A cancelled export returns false without a message, since the user asked for it.
    if (written.ok || written.cancelled)
        return written.ok;
    // Passing both texts to one arg call keeps a %2 inside the file name from being replaced by
    // the error text.
    ShowMessage(QStringLiteral("Excel文件 %1 无法写入：%2").arg(QDir::toNativeSeparators(fileName), written.error),
                SystemTitle(), MsgButtons::Ok, MsgIcon::Warning, grid->window());
    return false;
}
