/*
 * Builds a list grid's context menu from the actions held by the grid's view, and writes the
 * grid's rows to an Excel workbook. An event filter opens the menu itself, so whatever actions the
 * view carries at that moment, in their order, are the entries. Row-bound actions carry a property
 * that the filter reads to grey them while no row is current. Export first describes the columns
 * as a sheet, then streams the rows from the grid's result into the workbook writer, with a
 * progress box that can report a cancel.
 */
#include "GridMenu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSqlRecord>
#include <QTableView>

#include "Columns.h"
#include "DataGrid.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "ProgramDir.h"
#include "ProgressBox.h"
#include "RecordView.h"
#include "Schema.h"
#include "StoreFailure.h"

namespace {

// Integer and Number fall together here, so SheetOfGrid asks for the column type again before it
// gives amounts their two decimals.
report::CellKind KindOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Date: return report::CellKind::Date;
    case ColumnType::Number:
    case ColumnType::Integer: return report::CellKind::Number;
    case ColumnType::Text: break;
    }
    return report::CellKind::Text;
}

// Widths in characters for the columns that hold long texts.
double WidthOf(const QString& field, report::CellKind kind)
{
    // The field is tested before the kind, so a column named here keeps its width whatever its
    // type; the rest get 11 for a date and 10 otherwise.
    if (field == Columns::kIdNumber) return 21;
    if (field == Columns::kAddress) return 36;
    if (field == Columns::kPhone || field == Columns::kDomicile) return 15;
    if (field == Columns::kRemark) return 24;
    return kind == report::CellKind::Date ? 11 : 10;
}

// Marks an entry that needs the grid's current row.
constexpr const char* kNeedsRow = "tavriskNeedsRow";

// Opens the grid's menu from its actions: a right click in the rows, or the
// menu key (which the platform turns into a context menu event for the
// focused view).
class GridMenuFilter : public QObject {
public:
    // The grid is the filter's parent and deletes it, so m_grid stays valid for the filter's
    // lifetime.
    explicit GridMenuFilter(DataGrid* grid) : QObject(grid), m_grid(grid) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return false;
        auto* e = static_cast<QContextMenuEvent*>(event);
        QTableView* view = m_grid->view();
        // Both tests are needed: a menu key event has a different reason and takes the branch that
        // places the menu by the current cell.
        const bool byMouse = watched == view->viewport() && e->reason() == QContextMenuEvent::Mouse;
        QPoint at = e->globalPos();
        if (byMouse) {
            const QModelIndex under = view->indexAt(e->pos());
            // A row that is already selected is left alone, since making it current would collapse
            // a selection of several rows before it could be copied.
            if (under.isValid() && !view->selectionModel()->isSelected(under))
                view->setCurrentIndex(under);
        } else {
            // Without a current index the rectangle is empty, and the menu opens at the middle of
            // the view instead.
            const QRect cell = view->visualRect(view->currentIndex());
            at = cell.isValid() ? view->viewport()->mapToGlobal(cell.bottomLeft())
                                : view->mapToGlobal(view->rect().center());
        }
        const QList<QAction*> entries = view->actions();
        if (entries.isEmpty())
            return true;
        QMenu menu(view);
        menu.setObjectName(QStringLiteral("gridMenu"));
        const bool hasRow = m_grid->currentKey() >= 0;
        QList<QAction*> greyed;
        for (QAction* a : entries) {
            // Only entries that are enabled now are greyed and remembered, so one that its owner
            // had disabled is not enabled by the loop after the menu closes.
            if (a->property(kNeedsRow).toBool() && !hasRow && a->isEnabled()) {
                a->setEnabled(false);
                greyed << a;
            }
            menu.addAction(a);
        }
        if (!byMouse) {
            for (QAction* a : entries)
                if (a->isEnabled()) {
                    menu.setActiveAction(a);
                    break;
                }
        }
        // This blocks until the menu closes; the greyed entries must stay disabled until then.
        menu.exec(at);
        // Its shortcut still answers (and says what is missing).
        for (QAction* a : greyed)
            a->setEnabled(true);
        // Consuming the event keeps the view from opening a second menu of its own under
        // ActionsContextMenu.
        return true;
    }

private:
    DataGrid* m_grid;
};

} // namespace

void InstallGridMenu(DataGrid* grid, const GridSheetFn& info)
{
    QTableView* view = grid->view();
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* filter = new GridMenuFilter(grid);
    // Mouse events reach the viewport and the menu key reaches the focused view, so the filter has
    // to sit on both.
    view->installEventFilter(filter);
    view->viewport()->installEventFilter(filter);
    auto* excel = new QAction(QStringLiteral("导出Excel…"), view);
    excel->setObjectName(QStringLiteral("actionExportExcel"));
    // The sheet's description is fetched on each trigger, not here, so its head and foot match the
    // rows listed at that time.
    QObject::connect(excel, &QAction::triggered, grid, [grid, info] { ExportGridToExcel(grid, info()); });
    auto* copy = new QAction(QStringLiteral("复制"), view);
    copy->setObjectName(QStringLiteral("actionCopy"));
    copy->setShortcut(QKeySequence::Copy);
    // Limited to the focused view, so that Ctrl+C in another grid or a text field of the same
    // window is not claimed or made ambiguous.
    copy->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QAction::triggered, grid, [grid] { grid->copySelection(); });
    view->addAction(excel);
    view->addAction(copy);
}

QAction* AddGridMenuEntry(DataGrid* grid, const QString& text, const std::function<void()>& handler)
{
    auto* action = new QAction(text, grid->view());
    QObject::connect(action, &QAction::triggered, grid, handler);
    grid->view()->addAction(action);
    return action;
}

// The view does not take ownership of the action. With First, each call goes ahead of the entries
// already there, so the last such call heads the menu.
void AddGridRowAction(DataGrid* grid, QAction* action, GridEntryPlace place)
{
    action->setProperty(kNeedsRow, true);
    QWidget* view = grid->view();
    const QList<QAction*> entries = view->actions();
    if (place == GridEntryPlace::First && !entries.isEmpty())
        view->insertAction(entries.first(), action);
    else
        view->addAction(action);
}

report::Sheet SheetOfGrid(const DataGrid* grid, const GridSheetInfo& info)
{
    report::Sheet sheet;
    sheet.name = info.name;
    sheet.head = info.head;
    sheet.foot = info.foot;
    const auto result = grid->model()->result();
    const QString table = result ? result->select().table : QString();
    for (const GridColumn& c : grid->model()->columns()) {
        report::SheetColumn column;
        column.heading = c.heading;
        // Without a result there is no table to look types up in, so each column counts as text.
        column.kind = table.isEmpty() ? report::CellKind::Text : KindOf(TypeOfColumn(table, c.field));
        column.width = WidthOf(c.field, column.kind);
        // Amounts to the cent, as the grid's totals count them.
        if (!table.isEmpty() && TypeOfColumn(table, c.field) == ColumnType::Number)
            column.decimals = 2;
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
    // A typed "list" becomes "list.xlsx", while "list.XLSX" stays as it is.
    if (!fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".xlsx");

    const report::Sheet sheet = SheetOfGrid(grid, info);
    const auto result = grid->model()->result();
    QStringList fields;
    QList<ColumnType> types;
    for (const GridColumn& c : grid->model()->columns()) {
        fields << c.field;
        // Kept in step with fields: index i means the same column in fields, types and the record
        // read below.
        types << (result ? TypeOfColumn(result->select().table, c.field) : ColumnType::Text);
    }
    // One pass over the grid's result, each row written as it is read.
    const report::RowSource rows = [&](const report::RowFn& put, QString* error) {
        // A grid without a result counts as a successful pass with no rows.
        if (!result)
            return true;
        bool going = true;
        QVariantList values;
        StoreError failure;
        const bool ok = result->forEach(fields, [&](const QSqlRecord& record) {
            if (!going)
                return;   // stopped: the pass runs out without work
            values.clear();
            for (int i = 0; i < fields.size(); ++i)
                values << ValueFromStore(types.at(i), record.value(i));
            // A false answer from the writer asks to stop; the flag then skips the remaining
            // records.
            going = put(values);
        }, &failure);
        if (!ok && error)
            *error = StoreFailureText(failure, StoreAccess::Read);
        // A stop requested by the writer returns false with the error text untouched, unlike a
        // failed read, which fills it.
        return ok && going;
    };
    ProgressBox box(grid, QStringLiteral("正在导出Excel…"), grid->model()->totalRows(), true);
    const report::WriteResult written =
        report::WriteWorkbook(fileName, sheet, grid->model()->totalRows(), rows, box.callback());
    box.finish();
    if (written.ok)
        ShowMessage(QStringLiteral("Excel文件已导出到：\n%1").arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath())),
                    SystemTitle(), MsgButtons::Ok, MsgIcon::Information, grid->window());
    // A cancelled export returns false without a message; only a real failure goes on to the
    // warning.
    if (written.ok || written.cancelled)
        return written.ok;
    ShowMessage(QStringLiteral("Excel文件 %1 无法写入：%2").arg(QDir::toNativeSeparators(fileName), written.error),
                SystemTitle(), MsgButtons::Ok, MsgIcon::Warning, grid->window());
    return false;
}
