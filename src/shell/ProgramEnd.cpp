#include "ProgramEnd.h"

#include <QApplication>
#include <QWidget>

#include "Backup.h"
#include "Database.h"
#include "Navigation.h"

namespace {
std::function<void()> g_handler;
bool g_ending = false;
}

void EndProgram()
{
    if (g_handler) {
        g_handler();
        return;
    }
    if (g_ending)
        return;
    g_ending = true;
    // Nothing to save: every change was stored when it was made.
    Navigation::instance().closeAll();
    // The day's automatic backup, while the ledger is still open; a failure
    // is told at the next start (nobody is left to read it now).
    if (Database::isSharedOpen()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        MakeAutoBackup();
        QApplication::restoreOverrideCursor();
    }
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->isVisible())
            w->close();
    QCoreApplication::exit(0);
}

void SetEndProgramHandler(std::function<void()> handler)
{
    g_handler = std::move(handler);
}
