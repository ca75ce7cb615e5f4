// The composition root: registers every window with the navigation and starts the login.
#include <QApplication>

#include "AdminWindows.h"
#include "ConnString.h"
#include "Database.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "PaymentsWindows.h"
#include "QueriesWindows.h"
#include "RegistryWindows.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrisk"));
    InstallFontSubstitutions();
    QString error;
    if (!Database::openShared(&error)) {
        ShowMessage(error + QStringLiteral("\n请先用 tavrisk-setup 建立数据库：tavrisk-setup <程序目录>"));
        return 1;
    }
    RegisterRegistryWindows();
    RegisterPaymentsWindows();
    RegisterQueriesWindows();
    RegisterAdminWindows();
    return 0;
}
