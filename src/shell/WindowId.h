#pragma once
// The windows the shell opens by id; app/main.cpp registers a factory for each.
enum class WindowId {
    Dashboard,     // gljm
    Register,      // dj_cyrydj
    Amend,         // dj_cyryxg
    Payment,       // jf_jfdj
    Query,         // cx_cxgn
    SearchDialog,  // cx_cxgn_dg, a window of its own beside the main window
    Operators,     // Form1
    Backup,        // xtwh_sjbf
    About,         // frmAbout
    TakingsChart,  // the takings by month as a chart
    Settlement,    // xtwh_jbjs
};
