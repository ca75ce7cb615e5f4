#include "ShellWindows.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include "Database.h"
#include "MDIForm1.h"
#include "MessageBox.h"
#include "ProgramDir.h"
#include "StoreEngine.h"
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

bool OpenProgramDatabase()
{
    QString error;
    OpenFailure why = OpenFailure::None;
    if (Database::openShared(&error, &why))
        return true;
    // The first installation makes a missing database; a file of ours that is
    // in use or cannot be written needs no new one.
    if (ProgramLedgerSetup() == LedgerSetup::ServerTables) {
        if (why == OpenFailure::NotOurs)
            error += QStringLiteral("\n\n请先在这个数据库里建立数据表：\ntavrisk-setup --server \"连接设置\" \"%1\"\n"
                                    "（或用 --copy-to-server 把已有的 clgl.mdb 移到服务器上）")
                         .arg(QDir::toNativeSeparators(ProgramDir()));
    } else if (why == OpenFailure::Missing || why == OpenFailure::NotOurs) {
        error += QStringLiteral("\n\n请先运行首次安装程序建立数据库：\ntavrisk-setup \"%1\"")
                     .arg(QDir::toNativeSeparators(ProgramDir()));
    } else if (why == OpenFailure::Folder) {
        // The first installation makes no database where a folder stands.
        error += QStringLiteral("\n\n请把这个文件夹改名或移走，再把数据库文件 clgl.mdb 放到程序目录中，"
                                "或运行首次安装程序建立新的数据库：\ntavrisk-setup \"%1\"")
                     .arg(QDir::toNativeSeparators(ProgramDir()));
    }
    ShowMessage(error, SystemTitle(), MsgButtons::Ok, MsgIcon::Critical);
    return false;
}

frmlogon* StartLogin()
{
    auto* login = new frmlogon;
    login->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(login, &frmlogon::loggedIn, [] {
        auto* main = new MDIForm1;
        main->setAttribute(Qt::WA_DeleteOnClose);
        // Fill the screen's work area first: without a window manager (or
        // with one that ignores the request) the maximised state alone
        // leaves the window at its restored size.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            main->setGeometry(screen->availableGeometry());
        main->showMaximized();
        main->load();
    });
    login->load();
    login->show();
    return login;
}
