#include <QApplication>

#include "ConnString.h"
#include "Database.h"
#include "Fonts.h"
#include "MessageBox.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrisk"));
    InstallFontSubstitutions();
    QString error;
    if (!Database::openShared(&error)) {
        ShowMessage(error + QStringLiteral("\n请先用 tavrisk-setup 建立数据库：tavrisk-setup ") + QStringLiteral("<程序目录>"));
        return 1;
    }
    return 0;
}
