#pragma once
// The first-installation tool run as a process by the tests that drive it:
// its exit code and output, the administrator lines it asks for, and what a
// folder and its files hold before and after. TAVRISK_SETUP_EXE is the built
// tool, given to each such test by CMake.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

namespace setuptool {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

inline Run RunSetup(const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral(TAVRISK_SETUP_EXE), args);
    Run run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The code and the password twice, as the tool asks for them.
inline QByteArray AdminLines(const QString& code, const QString& password)
{
    return (code + '\n' + password + '\n' + password + '\n').toUtf8();
}

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

inline int ModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace setuptool
