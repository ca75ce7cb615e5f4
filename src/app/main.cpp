// The composition root: registers every window with the navigation and starts the login.
#include <QApplication>
#include <QDir>

#include "AdminWindows.h"
#include "ConnString.h"
#include "Database.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "PaymentsWindows.h"
#include "ProgramDir.h"
#include "QueriesWindows.h"
#include "RegistryWindows.h"
#include "ShellWindows.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrisk"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // The program ends through EndProgram only (the login window closes
    // before the main window opens).
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutions();

    // The database is opened, never created: a missing or unusable file ends
    // the program with nothing created or changed.
    QString error;
    if (!Database::openShared(&error)) {
        ShowMessage(error
                        + QStringLiteral("\n\n请先运行首次安装程序建立数据库：\ntavrisk-setup \"%1\"")
                              .arg(QDir::toNativeSeparators(ProgramDir())),
                    SystemTitle(), MsgButtons::Ok, MsgIcon::Critical);
        return 1;
    }

    RegisterShellWindows();
    RegisterRegistryWindows();
    RegisterPaymentsWindows();
    RegisterQueriesWindows();
    RegisterAdminWindows();

    StartLogin();
    const int rc = app.exec();
    Database::closeShared();
    return rc;
}
