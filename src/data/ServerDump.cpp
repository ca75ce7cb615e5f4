#include "ServerDump.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

QString PgDumpProgram()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (!onPath.isEmpty())
        return onPath;
    const QString own = QStringLiteral("/usr/lib/postgresql/15/bin/pg_dump");
    return QFileInfo(own).isExecutable() ? own : QString();
}

bool DumpServerLedger(const ServerConfig& config, const QString& path, QString* why)
{
    const QString program = PgDumpProgram();
    if (program.isEmpty()) {
        if (why)
            *why = QStringLiteral("这台电脑上没有 pg_dump，请安装 postgresql-client-15 软件包。");
        return false;
    }
    QProcess dump;
    dump.setProcessChannelMode(QProcess::SeparateChannels);
    // The connection string goes as it is: libpq reads the password file.
    dump.start(program, {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                         QStringLiteral("--file=") + path, QStringLiteral("--dbname=") + config.conninfo});
    if (!dump.waitForStarted()) {
        if (why)
            *why = QStringLiteral("无法启动 %1：%2").arg(program, dump.errorString());
        return false;
    }
    dump.closeWriteChannel();
    dump.waitForFinished(-1);
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        if (why) {
            const QString said = QString::fromLocal8Bit(dump.readAllStandardError()).trimmed();
            *why = QStringLiteral("pg_dump 没有完成（%1）").arg(said.isEmpty() ? dump.errorString() : said);
        }
        return false;
    }
    return true;
}
