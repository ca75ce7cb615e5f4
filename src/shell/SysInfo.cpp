#include "SysInfo.h"

#include <QDir>
#include <QSqlDatabase>

#include "ConnString.h"
#include "Database.h"
#include "MessageBox.h"
#include "Schema.h"
#include "ServerConfig.h"
#include "Version.h"

QString SystemInformationText()
{
    QStringList lines;
    lines << QStringLiteral("程序：%1 版本 %2").arg(SystemTitle(), QStringLiteral(TAVRISK_VERSION_TEXT));
    if (Database::isServer()) {
        QString why;
        const auto config = ReadConnFile(ConnFilePath(), &why);
        lines << (config ? QStringLiteral("数据库：服务器，%1（%2）").arg(config->described(), ConnFilePath())
                         : QStringLiteral("数据库：服务器，%1").arg(why));
    } else {
        lines << QStringLiteral("数据库：文件 %1").arg(QDir::toNativeSeparators(QDir(DatabasePath()).absolutePath()));
    }
    QString version = QStringLiteral("未知（数据库没有打开）");
    if (Database::isSharedOpen()) {
        QSqlDatabase db = Database::shared();
        const SchemaVersion read = ReadSchemaVersion(db);
        version = read.state == SchemaVersion::Failed ? QStringLiteral("无法读取（%1）").arg(read.error.detail)
                                                      : QString::number(read.found);
    }
    lines << QStringLiteral("数据库结构版本：%1（本程序的最新版本：%2）").arg(version).arg(LatestSchemaVersion());
    return lines.join(QLatin1Char('\n'));
}

void ShowSystemInformation(QWidget* parent)
{
    ShowMessage(SystemInformationText(), QStringLiteral("系统信息"), MsgButtons::Ok, MsgIcon::Information, parent);
}
