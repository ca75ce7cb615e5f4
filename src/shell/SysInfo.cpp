/*
 * Starts the Windows system information tool, and separately builds a text saying what the program
 * is working on. StartSysInfo goes through three replaceable functions, which read a registry
 * value, check for a file and start a program; a message box appears only when nothing was
 * started. SystemInformationText takes the ledger's place from the connection file or the database
 * path, and the schema version from the shared connection when that is open.
 */
#include "SysInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>

#include "ConnString.h"
#include "Database.h"
#include "MessageBox.h"
#include "Schema.h"
#include "ServerConfig.h"
#include "Version.h"

namespace {

const QString kSysInfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kSysInfoValue = QStringLiteral("PATH");
const QString kSysInfoLocationKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kSysInfoLocationValue = QStringLiteral("MSINFO");
constexpr int kMaxValueChars = 1024;

// Its members are empty until a test sets them, and StartSysInfo replaces each empty one with the
// default.
SysInfoPlatform g_platform;

// On failure the caller's value is left untouched; value may be null when only the key's presence
// matters.
bool readRegistry(RegistryRoot root, const QString& keyName, const QString& valueName, QString* value)
{
#if defined(Q_OS_WIN)
    if (root != RegistryRoot::LocalMachine)
        return false;
    QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\") + keyName, QSettings::NativeFormat);
    if (key.status() != QSettings::NoError || !key.contains(valueName))
        return false;
    QString text = key.value(valueName).toString();
    text.truncate(kMaxValueChars);
    // Cut after the length limit, so a zero beyond the first 1024 characters plays no part; "abc",
    // a zero and "def" give "abc".
    if (const qsizetype zero = text.indexOf(QChar(0)); zero >= 0)
        text.truncate(zero);
    if (value)
        *value = text;
    return true;
#else
    Q_UNUSED(root);
    Q_UNUSED(keyName);
    Q_UNUSED(valueName);
    Q_UNUSED(value);
    return false;
#endif
}

bool startDetached(const QString& program)
{
    // The path goes in as one program name with no arguments, so spaces in it do not split it.
    return QProcess::startDetached(program, {});
}

} // namespace

bool GetKeyValue(RegistryRoot root, const QString& keyName, const QString& valueName, QString* value)
{
    return readRegistry(root, keyName, valueName, value);
}

SysInfoPlatform DefaultSysInfoPlatform()
{
    return {GetKeyValue, [](const QString& p) { return QFileInfo(p).isFile(); }, startDetached};
}

void SetSysInfoPlatformForTests(const SysInfoPlatform& platform)
{
    g_platform = platform;
}

void StartSysInfo()
{
    const SysInfoPlatform def = DefaultSysInfoPlatform();
    const auto readKey = g_platform.readKey ? g_platform.readKey : def.readKey;
    const auto fileExists = g_platform.fileExists ? g_platform.fileExists : def.fileExists;
    const auto startProgram = g_platform.startProgram ? g_platform.startProgram : def.startProgram;

    QString program;
    // This value is the program's full path and is tried without a file check; an empty one counts
    // as not found.
    if (!readKey(RegistryRoot::LocalMachine, kSysInfoKey, kSysInfoValue, &program) || program.isEmpty()) {
        // A replaced readKey may write to program and still return false, and below only an empty
        // program means "not found".
        program.clear();
        QString dir;
        // The second key gives only a folder, so the file name is added and the file must exist.
        if (readKey(RegistryRoot::LocalMachine, kSysInfoLocationKey, kSysInfoLocationValue, &dir)
            && fileExists(dir + QStringLiteral("\\MSINFO32.EXE")))
            program = dir + QStringLiteral("\\MSINFO32.EXE");
    }
    if (program.isEmpty() || !startProgram(program))
        ShowMessage(QStringLiteral("此时系统信息不可用"), SystemTitle(), MsgButtons::Ok);
}

QString SystemInformationText()
{
    QStringList lines;
    lines << QStringLiteral("程序：%1 版本 %2").arg(SystemTitle(), QStringLiteral(TAVRISK_VERSION_TEXT));
    if (Database::isServer()) {
        QString why;
        // When no configuration comes back, the reason in why takes its place in the line.
        const auto config = ReadConnFile(ConnFilePath(), &why);
        lines << (config ? QStringLiteral("数据库：服务器，%1（%2）").arg(config->described(), ConnFilePath())
                         : QStringLiteral("数据库：服务器，%1").arg(why));
    } else {
        lines << QStringLiteral("数据库：文件 %1").arg(QDir::toNativeSeparators(QDir(DatabasePath()).absolutePath()));
    }
    // Stays as the answer when the shared connection is closed; this function does not open it.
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
