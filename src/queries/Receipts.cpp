#include "Receipts.h"

#include <QAction>
#include <QLocale>
#include <QPointer>

#include "Clock.h"
#include "DataGrid.h"
#include "GridMenu.h"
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
    AddGridRowAction(grid, action, GridEntryPlace::First);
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
