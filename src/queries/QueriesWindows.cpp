#include "QueriesWindows.h"

#include "Navigation.h"
#include "TakingsChart.h"
#include "cx_cxgn.h"
#include "cx_cxgn_dg.h"

void RegisterQueriesWindows()
{
    Navigation& nav = Navigation::instance();
    nav.registerWindow(WindowId::Query, [] { return new cx_cxgn; });
    nav.registerWindow(WindowId::TakingsChart, [] { return new TakingsChart; });
    nav.registerWindow(
        WindowId::SearchDialog,
        [] {
            // Beside the main window, above it, yet not one of its children.
            QMdiArea* area = Navigation::instance().mdiArea();
            return new cx_cxgn_dg(area ? area->window() : nullptr);
        },
        Navigation::Placement::Side);
}
