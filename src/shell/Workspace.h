#pragma once
#include <QColor>

// The system colour of an application's workspace (the main window's client
// area and the dashboard's background).
QColor WorkspaceColour();
