#include "SysInfo.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include "MessageBox.h"

namespace {

const QString kSysInfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kSysInfoValue = QStringLiteral("PATH");
const QString kSysInfoLocationKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kSysInfoLocationValue = QStringLiteral("MSINFO");
constexpr int kMaxValueChars = 1024;

SysInfoPlatform g_platform;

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
    if (!readKey(RegistryRoot::LocalMachine, kSysInfoKey, kSysInfoValue, &program) || program.isEmpty()) {
        program.clear();
        QString dir;
        if (readKey(RegistryRoot::LocalMachine, kSysInfoLocationKey, kSysInfoLocationValue, &dir)
            && fileExists(dir + QStringLiteral("\\MSINFO32.EXE")))
            program = dir + QStringLiteral("\\MSINFO32.EXE");
    }
    if (program.isEmpty() || !startProgram(program))
        ShowMessage(QStringLiteral("此时系统信息不可用"), SystemTitle(), MsgButtons::Ok);
}
