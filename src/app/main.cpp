// The composition root: registers every window with the navigation and starts the login.
#include <QApplication>

#include "ActionWatch.h"
#include "AdminWindows.h"
#include "Database.h"
#include "Fonts.h"
#include "Help.h"
#include "PaymentsWindows.h"
#include "QueriesWindows.h"
#include "Receipts.h"
#include "RegistryWindows.h"
#include "ShellWindows.h"
#include "TillReceipt.h"
#include "Translations.h"
#include "Version.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrisk"));
    QApplication::setApplicationVersion(QStringLiteral(TAVRISK_VERSION_TEXT));
    // The program ends through EndProgram only (the login window closes
    // before the main window opens).
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutions();
    InstallQtChinese();
    // Where each action of the operator begins and ends, for the store's
    // one wait per action.
    WatchOperatorActions();

    // The database is opened, never created: a missing or unusable file ends
    // the program with nothing created or changed.
    if (!OpenProgramDatabase())
        return 1;

    RegisterShellWindows();
    RegisterRegistryWindows();
    RegisterPaymentsWindows();
    RegisterQueriesWindows();
    RegisterAdminWindows();
    // The payment window's receipt: the query library's preview or printer.
    SetTillReceipt([](qint64 key, bool atOnce) {
        ReceiptInput input;
        input.paymentKey = key;
        return atOnce ? PrintReceiptAtOnce(key) : ShowReceipt(input);
    });

    // F1 opens the help of the window at hand, the login's included.
    InstallHelpKey();
    StartLogin();
    const int rc = app.exec();
    Database::closeShared();
    return rc;
}
