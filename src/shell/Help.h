#pragma once
// Help: a short Chinese page for each window (what it is for, its keys, its
// messages), shipped with the program as resources (:/help/<name>.html, the
// name being the window's own: dj_cyrydj, frmlogon, MDIForm1). F1 in any
// window, and 帮助主题 in the 帮助 menu, open the page of the window at hand
// in the help window beside the main window.
#include <QString>
#include <QStringList>
#include <QWidget>

#include "WindowId.h"

class QTextBrowser;

// The page of a window of the navigation.
QString HelpPageName(WindowId id);
// Every page shipped: the windows', the login's and the main window's.
QStringList HelpPageNames();
// The resource path of a page (":/help/dj_cyrydj.html").
QString HelpPagePath(const QString& page);

// The page of the window that widget belongs to: its child window's, the
// login's, or, in the main window, that of the child window that is active
// there (the main window's own when none is).
QString HelpPageFor(const QWidget* widget);

// The help window: one, a window of its own; Esc closes it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // Shows page (bringing the window up, making it first when needed).
    static HelpWindow* show(const QString& page);
    // The help window when it exists.
    static HelpWindow* instance();
    // The page shown (the one opened, or the one a link led to).
    QString page() const;

    QTextBrowser* TextBrowser1;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit HelpWindow();
};

// Opens the help of the window the keyboard is in (F1).
void ShowHelpForFocus();
// F1 opens help in every window, the login's and the dialogs beside the main
// window included; installed once, on the application.
void InstallHelpKey();
