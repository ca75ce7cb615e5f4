/*
 * Turns one payment into a receipt and shows it in a single shared preview window or prints it on
 * the default printer. Both ways read the payment into ReceiptValues, complete those from the
 * journal and only then lay out a ReceiptReport, since the layout is made from the finished
 * values. The journal row comes before the output: the preview asks for it through its output
 * guard, and direct printing writes it just before painting. A failed read or a failed journal row
 * ends the run with a message.
 */
#include "Receipts.h"

#include <QAction>
#include <QLocale>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>

#include "Clock.h"
#include "DataGrid.h"
#include "GridMenu.h"
#include "Journal.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "StoreMessage.h"
#include "ReportPainter.h"
#include "ReportPreview.h"

namespace {

const QString kTitle = QStringLiteral("打印收据");

// The pointer is returned by reference so that callers can replace or clear it. A QPointer turns
// null by itself when its window is destroyed, so the next ShowReceipt then makes a new one.
QPointer<ReportPreview>& Preview()
{
    static QPointer<ReportPreview> preview;
    return preview;
}

// What the journal knows of a payment: the operator who recorded it (unless
// the caller names one), and whether a receipt of it was printed before.
void AddWhatTheJournalKnows(ReceiptValues& values, qint64 key)
{
    if (values.operatorCode.isEmpty())
        values.operatorCode = Journal::OperatorOf(JournalAction::PaymentRecorded, QStringLiteral("sf"), key);
    // A reprint the caller asked for stays one, whatever the journal holds.
    values.reprint = values.reprint || Journal::Has(JournalAction::ReceiptPrinted, QStringLiteral("sf"), key);
}

// Each receipt that leaves the program, on paper or as a PDF file, is
// journalled first; one that cannot be journalled is not handed out. After
// it the preview shows the receipt as a reprint, "补打" beside its number.
bool JournalReceipt(ReportPreview* window, ReceiptValues& values, qint64 key, const ReportPreview::Output& output)
{
    // The row takes the reprint mark as it stands before the change below: the first output is
    // journalled with 否, the next from the same preview with 是.
    const JournalEntry entry{JournalAction::ReceiptPrinted, QStringLiteral("sf"), key, QString(),
                             Journal::ValuesText({{QStringLiteral("收据号"), values.number},
                                                  {QStringLiteral("补打"), values.reprint ? QStringLiteral("是")
                                                                                         : QStringLiteral("否")},
                                                  {output.pdf ? QStringLiteral("文件") : QStringLiteral("打印机"),
                                                   output.target}})};
    StoreError error;
    if (!Journal::Record(entry, &error)) {
        ShowStoreFailure(error, StoreAccess::Read, kTitle, window, QStringLiteral("收据没有打印："));
        return false;
    }
    // Runs at most once for a guard, because the mark then stays set in the guard's own values and
    // later copies need no new layout.
    if (!values.reprint) {
        values.reprint = true;
        const ReceiptReport again(values, {Today(), QLocale()});
        window->setPages(again.pages());
    }
    return true;
}

} // namespace

bool ShowReceipt(const ReceiptInput& input)
{
    ReceiptValues values;
    QString why;
    // Returns before the preview is touched, so a receipt already on show stays there with its own
    // guard.
    if (!ReadReceipt(input, &values, &why)) {
        ShowMessage(why, kTitle, MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    AddWhatTheJournalKnows(values, input.paymentKey);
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
    // The guard keeps the receipt as it is on show: a reprint after the first.
    window->setOutputGuard([window, values, key = input.paymentKey](const ReportPreview::Output& output) mutable {
        // The lambda is mutable because JournalReceipt sets the reprint mark in the captured copy,
        // which must last from one output to the next. Each ShowReceipt sets a new guard, so the
        // key and values journalled are those of the receipt on show.
        return JournalReceipt(window, values, key, output);
    });
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

bool PrintReceiptAtOnce(qint64 paymentKey)
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    // In this branch the result says whether the preview opened, not whether anything was printed.
    if (printer.isNull()) {
        ShowMessage(QStringLiteral("这台电脑没有默认打印机，收据没有直接打印。请在预览中选择打印机。"), kTitle,
                    MsgButtons::Ok, MsgIcon::Warning);
        ReceiptInput input;
        input.paymentKey = paymentKey;
        return ShowReceipt(input);
    }
    ReceiptInput input;
    input.paymentKey = paymentKey;
    ReceiptValues values;
    QString why;
    if (!ReadReceipt(input, &values, &why)) {
        ShowMessage(why, kTitle, MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    AddWhatTheJournalKnows(values, paymentKey);
    const ReceiptReport receipt(values, {Today(), QLocale()});
    QPrinter out(printer, QPrinter::HighResolution);
    report::PreparePrinter(out, receipt.pages());
    // Written before painting, so the row remains when painting then fails, and a later receipt of
    // this payment counts as a reprint.
    const JournalEntry entry{JournalAction::ReceiptPrinted, QStringLiteral("sf"), paymentKey, QString(),
                             Journal::ValuesText({{QStringLiteral("收据号"), values.number},
                                                  {QStringLiteral("补打"), values.reprint ? QStringLiteral("是")
                                                                                         : QStringLiteral("否")},
                                                  {QStringLiteral("打印机"), out.printerName()}})};
    StoreError error;
    if (!Journal::Record(entry, &error)) {
        ShowStoreFailure(error, StoreAccess::Read, kTitle, nullptr, QStringLiteral("收据没有打印："));
        return false;
    }
    QString failed;
    if (!report::PaintReport(&out, receipt.pages(), &failed)) {
        ShowMessage(QStringLiteral("打印失败：") + failed, kTitle, MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    return true;
}

void AddReceiptMenu(DataGrid* grid)
{
    auto* action = new QAction(QStringLiteral("打印收据"), grid);
    action->setObjectName(QStringLiteral("actionPrintReceipt"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action belongs to the grid as well as to its menu, so Ctrl+P works while the menu is
    // closed; the shortcut context limits it to focus in the grid or its children.
    grid->addAction(action);
    // The key is read when the action is triggered, so it is that of the row current at that
    // moment. With the grid as context, the connection ends with the grid and the captured pointer
    // is not used after it.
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
        // Cleared before closing, so code that runs during the close already finds no preview.
        Preview() = nullptr;
        w->close();
    }
}

} // namespace Receipts
