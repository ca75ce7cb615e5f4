#pragma once
// Base of every window the navigation opens. The navigation creates the form,
// puts it into the main window's client area (or beside it), calls load() and
// shows it. load() is the window's load step (CenterForm, views, focus).
#include <QWidget>

#include "WindowId.h"

class ChildForm : public QWidget {
    Q_OBJECT
public:
    explicit ChildForm(WindowId id, QWidget* parent = nullptr);
    WindowId windowId() const { return m_id; }

    // The window's load step; runs once each time the window is loaded anew.
    virtual void load() {}

    // The client area in twips (fixed size).
    void setFormSize(int widthTwips, int heightTwips);

    // The window itself as the user sees it: the QMdiSubWindow around a child
    // window, or the form when it stands on its own.
    QWidget* frameWindow();

    // Closes this window and shows the dashboard (a window's own close button).
    void closeAndShowDashboard();

    // Asked before the window is left or closed (and before the program
    // ends): a window that holds what the operator typed and did not store
    // asks whether to go; false keeps it open with what it holds.
    virtual bool confirmLeave() { return true; }

    // Window flags of the frame around a child window: a fixed single border
    // with a title and a close box, no minimise or maximise button.
    virtual Qt::WindowFlags frameFlags() const
    {
        return Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint;
    }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WindowId m_id;
};
