#pragma once
// The shell's own windows (the dashboard and the about box) and the start of
// the program: the login window, then the main window.
class frmlogon;

void RegisterShellWindows();

// Shows the login window; a successful login opens the main window maximised
// with the dashboard. Returns the login window (deleted when it closes).
frmlogon* StartLogin();
