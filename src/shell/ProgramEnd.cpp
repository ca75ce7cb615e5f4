#include "ProgramEnd.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

#include "Backup.h"
#include "Database.h"
#include "MDIForm1.h"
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
    // The day's automatic backup, while the ledger is still open, once an
    // operator has logged in (the main window is there); a failure is told
    // at the next start (nobody is left to read it now).
    const auto windows = QApplication::topLevelWidgets();
    const bool loggedIn = std::any_of(windows.cbegin(), windows.cend(),
                                      [](QWidget* w) { return qobject_cast<MDIForm1*>(w) != nullptr; });
    if (loggedIn && Database::isSharedOpen()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        MakeAutoBackup();
        QApplication::restoreOverrideCursor();
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->close();
    QCoreApplication::exit(0);
}

void SetEndProgramHandler(std::function<void()> handler)
{
    g_handler = std::move(handler);
}
