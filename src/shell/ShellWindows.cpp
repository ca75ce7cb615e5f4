#include "ShellWindows.h"

#include "MDIForm1.h"
#include "Navigation.h"
#include "frmAbout.h"
#include "frmlogon.h"
#include "gljm.h"

void RegisterShellWindows()
{
    Navigation& nav = Navigation::instance();
    nav.registerWindow(WindowId::Dashboard, [] { return new gljm; });
    nav.registerWindow(WindowId::About, [] { return new frmAbout; });
}

frmlogon* StartLogin()
{
    auto* login = new frmlogon;
    login->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(login, &frmlogon::loggedIn, [] {
        auto* main = new MDIForm1;
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->showMaximized();
        main->load();
    });
    login->load();
    login->show();
    return login;
}
