#pragma once
// Opens, hides and closes windows by id. Child windows live in the main
// window's QMdiArea inside a QMdiSubWindow; side windows (the search dialog,
// report previews) stand beside the main window and close with it.
#include <QHash>
#include <QList>
#include <QMdiArea>
#include <QObject>
#include <QPointer>
#include <functional>

#include "WindowId.h"

class ChildForm;

class Navigation : public QObject {
    Q_OBJECT
public:
    enum class Placement { Child, Side };
    static Navigation& instance();

    void registerWindow(WindowId id, std::function<ChildForm*()> factory, Placement placement = Placement::Child);
    bool isRegistered(WindowId id) const;
    void setMdiArea(QMdiArea* area);
    QMdiArea* mdiArea() const { return m_area; }

    // Loads the window if it is closed (its load step runs) and shows it; a
    // hidden window comes back as it was. Returns the window (nullptr when no
    // factory is registered).
    ChildForm* show(WindowId id);
    void hide(WindowId id);
    // Unloads the window; the dashboard stays as it is.
    void close(WindowId id);
    // A window's own close button: unloads it and shows the dashboard.
    void closeAndShowDashboard(WindowId id);
    // Unloads and loads anew (the load step runs again).
    ChildForm* reopen(WindowId id);

    ChildForm* window(WindowId id) const;        // nullptr when closed
    bool isLoaded(WindowId id) const { return window(id) != nullptr; }
    bool isShown(WindowId id) const;             // loaded and visible

    // A window beside the main window that closes when the program ends.
    void addSideWindow(QWidget* window);
    // Closes every window the navigation knows (end of the program, tests).
    void closeAll();
    // Asks every open window whether it may be left (ChildForm::confirmLeave);
    // false at the first that says no.
    bool confirmLeaveAll();
    // Forgets factories and windows (tests).
    void reset();
    // A window that is closing (by any means) is no longer loaded.
    void forget(ChildForm* form);

signals:
    void windowLoaded(WindowId id, ChildForm* window);
    void windowClosed(WindowId id);

private:
    struct Entry {
        std::function<ChildForm*()> factory;
        Placement placement = Placement::Child;
        QPointer<ChildForm> form;
    };
    QHash<int, Entry> m_entries;
    QPointer<QMdiArea> m_area;
    QList<QPointer<QWidget>> m_side;
};
