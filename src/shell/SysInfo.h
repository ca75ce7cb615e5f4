#pragma once
// The about box's "系统信息(&S)...": finds the system information tool through
// the registry of the machine (Windows) and starts it. Elsewhere no key is
// found and the box says the information is not available.
#include <QString>
#include <functional>

enum class RegistryRoot { LocalMachine };

// Reads a value of a registry key: at most 1024 characters, a text cut at its
// terminating zero. False when the key or value cannot be read (always
// false where there is no registry).
bool GetKeyValue(RegistryRoot root, const QString& keyName, const QString& valueName, QString* value);

// Tries the tool's own key, then its shared location (if the program file
// exists there), and starts it in a normal window; failing both, or when it
// does not start, shows "此时系统信息不可用" titled with the application title.
void StartSysInfo();

// What StartSysInfo asks of the platform; tests replace it.
struct SysInfoPlatform {
    std::function<bool(RegistryRoot, const QString&, const QString&, QString*)> readKey;
    std::function<bool(const QString&)> fileExists;
    std::function<bool(const QString&)> startProgram;
};
SysInfoPlatform DefaultSysInfoPlatform();
void SetSysInfoPlatformForTests(const SysInfoPlatform& platform);   // empty members: the default

// 帮助 > 系统信息: what the program is and what it works on, for the operator
// to read out when he asks for help: the program's version, the ledger (the
// file's full path, or the server's host, port and database as clgl.conn
// names them; never a password, which that file never holds) and the
// ledger's schema version beside the latest this program knows.
class QWidget;
QString SystemInformationText();
// The text in a message box titled "系统信息".
void ShowSystemInformation(QWidget* parent);
