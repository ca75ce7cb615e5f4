#include "Receipts.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTableView>

#include "Clock.h"
#include "DataGrid.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "report/ReportPreview.h"

namespace {

const QString kTitle = QStringLiteral("打印收据");

QPointer<ReportPreview>& Preview()
{
    static QPointer<ReportPreview> preview;
    return preview;
}

// The context menu of one grid: a right click in its rows, or the menu key
// (which the platform turns into a context menu event for the focused view).
class ReceiptMenu : public QObject {
public:
    ReceiptMenu(DataGrid* grid, QAction* action) : QObject(grid), m_grid(grid), m_action(action) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return false;
        auto* e = static_cast<QContextMenuEvent*>(event);
        QTableView* view = m_grid->view();
        const bool byMouse = watched == view->viewport() && e->reason() == QContextMenuEvent::Mouse;
        QPoint at = e->globalPos();
        if (byMouse) {
            const QModelIndex under = view->indexAt(e->pos());
            if (under.isValid())
                view->setCurrentIndex(under);
        } else {
            // From the keyboard: below the current cell.
            const QRect cell = view->visualRect(view->currentIndex());
            at = cell.isValid() ? view->viewport()->mapToGlobal(cell.bottomLeft())
                                : view->mapToGlobal(view->rect().center());
        }
        QMenu menu(view);
        menu.setObjectName(QStringLiteral("receiptMenu"));
        menu.setFont(SongTi(10.5));
        menu.addAction(m_action);
        m_action->setEnabled(m_grid->currentKey() >= 0);
        // Opened from the keyboard, Enter chooses the entry at once.
        if (!byMouse && m_action->isEnabled())
            menu.setActiveAction(m_action);
        menu.exec(at);
        m_action->setEnabled(true);
        return true;
    }

private:
    DataGrid* m_grid;
    QAction* m_action;
};

} // namespace

bool ShowReceipt(const ReceiptInput& input)
{
    ReceiptValues values;
    QString why;
    if (!ReadReceipt(input, &values, &why)) {
        ShowMessage(why, kTitle, MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    const ReceiptReport receipt(values, {Today(), QLocale()});
    ReportPreview* window = Preview();
    if (window) {
        window->setPages(receipt.pages());
        window->setObjectName(receipt.pages().name);
        window->setWindowTitle(receipt.caption());
        if (window->isMinimized())
            window->showNormal();
    } else {
        window = new ReportPreview(receipt.pages(), receipt.caption());
        Preview() = window;
        Navigation::instance().addSideWindow(window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

void AddReceiptMenu(DataGrid* grid)
{
    QTableView* view = grid->view();
    auto* action = new QAction(QStringLiteral("打印收据"), grid);
    action->setObjectName(QStringLiteral("actionPrintReceipt"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid->addAction(action);
    QObject::connect(action, &QAction::triggered, grid, [grid] {
        ReceiptInput input;
        input.paymentKey = grid->currentKey();
        ShowReceipt(input);
    });
    auto* menu = new ReceiptMenu(grid, action);
    view->installEventFilter(menu);
    view->viewport()->installEventFilter(menu);
}

namespace Receipts {

ReportPreview* Window()
{
    return Preview().data();
}

void Discard()
{
    if (ReportPreview* w = Preview()) {
        Preview() = nullptr;
        w->close();
    }
}

} // namespace Receipts
