#pragma once
// Receipts in the report preview, and the history grid's way to ask for one.
#include "ReceiptReport.h"

class DataGrid;
class ReportPreview;

// Shows the receipt of the input's payment in the receipt preview, a window
// beside the main window (one at a time: a further receipt replaces the one
// on show). A payment whose amounts cannot be printed, a missing one, or no
// payment chosen gives a message box titled "打印收据" and no preview.
//
// The receipt names the operator whose journal row recorded the payment
// (unless the input names one) and says "补打" when the journal holds a
// receipt of it printed before. Each receipt printed or written as a PDF file
// is journalled before it leaves the program, and is not handed out when that
// row cannot be written; the copies after it are reprints.
bool ShowReceipt(const ReceiptInput& input);
// The receipt of a payment printed at once on this computer's default
// printer, journalled first as the preview's are; without a default printer
// the clerk is told so and the preview opens instead.
bool PrintReceiptAtOnce(qint64 paymentKey);

// The payment grid's "打印收据": the first entry of the grid's menu (the
// mouse's right button or the keyboard's menu key) and Ctrl+P while the grid
// has the focus, each for the payment on the grid's current row. The grid's
// menu must be installed first.
void AddReceiptMenu(DataGrid* grid);

namespace Receipts {
ReportPreview* Window();   // the receipt preview on show, or nullptr
void Discard();            // closes it
} // namespace Receipts
