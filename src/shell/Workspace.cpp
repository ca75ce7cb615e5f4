#include "Workspace.h"

#include <QApplication>
#include <QPalette>

QColor WorkspaceColour()
{
    // Qt's workspace brush is the palette's dark role (as QMdiArea paints it).
    return QApplication::palette().color(QPalette::Dark);
}
