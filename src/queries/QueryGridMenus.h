#pragma once
// The context menus of the four grids of the query window: what each
// workbook is named and titled by (the licence, the cut-off, the span), and
// the count and total lines under its rows.
class cx_cxgn;

void InstallQueryGridMenus(cx_cxgn& window);

class QWidget;
#include <QString>
#include <functional>
#include <optional>

// The reason for a void, asked of the clerk (tests answer it); nothing when
// the clerk cancelled.
using VoidReasonAsker = std::function<std::optional<QString>(QWidget* parent)>;
void SetVoidReasonAsker(VoidReasonAsker asker);   // empty: the real dialog

// Whether the payment may be deleted: not once its day is closed (then it
// is told, with who closed it and when, and only an administrator's void is
// left). False too when the store cannot tell (told as well).
bool DeleteAllowed(qint64 paymentKey, QWidget* parent);

// The history grid's "作废…": asks for the reason (required) and marks the
// payment on the grid's current row void; an operator's closed day only an
// administrator may void. Then the window shows the licence again.
void VoidChosenPayment(cx_cxgn& window);
