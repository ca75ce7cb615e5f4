#pragma once
// The context menus of the four grids of the query window: what each
// workbook is named and titled by (the licence, the cut-off, the span), and
// the count and total lines under its rows.
class cx_cxgn;

void InstallQueryGridMenus(cx_cxgn& window);
