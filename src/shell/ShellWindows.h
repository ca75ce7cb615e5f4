#pragma once
// The shell's own windows (the dashboard and the about box) and the start of
// the program: the login window, then the main window.
class frmlogon;

void RegisterShellWindows();

// Opens the program's database (never creating it). When it cannot be used
// (missing, not a database of this program, not writable) a message names the
// full path and the first-installation command, and false is returned: the
// program then ends with nothing created or changed.
bool OpenProgramDatabase();

// Shows the login window; a successful login opens the main window maximised
// with the dashboard. Returns the login window (deleted when it closes).
frmlogon* StartLogin();
