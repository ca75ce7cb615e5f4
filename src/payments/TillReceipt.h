#pragma once
// The receipt at the till: the payment window hands the payment it has just
// stored to whoever shows receipts (the query library's receipt preview,
// registered by the program at its start), and keeps this computer's choice
// of printing it at once on the default printer.
#include <QtGlobal>
#include <functional>

// Shows the receipt of the payment with this store key in its preview, or
// prints it at once on the default printer; false when no receipt was given
// out (the shower says why).
using TillReceiptFn = std::function<bool(qint64 paymentKey, bool straightToPrinter)>;
void SetTillReceipt(TillReceiptFn fn);
// False when nothing is registered.
bool GiveTillReceipt(qint64 paymentKey, bool straightToPrinter);

// This computer's choice (kept in tavrisk.ini in the program directory,
// beside clgl.conn): a receipt printed at once after each payment. Off
// until it is set.
bool PrintsReceiptAtOnce();
void SetPrintsReceiptAtOnce(bool on);
