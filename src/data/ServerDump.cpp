/*
 * Backs up the server ledger by running pg_dump as a child process and watching its output file
 * grow. DumpServerLedger finds the program, asks the server for the size of the tables when
 * progress is wanted, then polls until pg_dump ends or the caller stops it. A stop returns false
 * with *cancelled set and *why untouched, which tells it from a failure. The output file is not
 * removed in either case; that is left to the caller.
 */
#include "ServerDump.h"

#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include "Database.h"

namespace {

// The bytes the ledger's tables and its journal take on the server, for the progress of a dump;
// 0 when the server does not say.
qint64 ledgerSize(const ServerConfig& config)
{
    const QString name = QStringLiteral("tavrisk-dump-size");
    qint64 size = 0;
    {
        // The inner block ends the query and the handle before closeOwn, since Qt wants neither
        // alive when a connection is removed.
        QSqlDatabase db = Database::openServer(config, name, nullptr);
        if (db.isOpen()) {
            QSqlQuery q(db);
            // pg_table_size leaves out indexes, whose data a dump does not hold either. If a table
            // is missing the query fails and the size stays 0.
            if (q.exec(QStringLiteral("SELECT COALESCE(pg_table_size('cyry'), 0) + COALESCE(pg_table_size('sf'), 0) "
                                      "+ COALESCE(pg_table_size('gl'), 0) + COALESCE(pg_table_size('rz'), 0)"))
                && q.next())
                size = q.value(0).toLongLong();
        }
    }
    Database::closeOwn(name);
    return size;
}

QString g_programForTests;

} // namespace

void SetPgDumpProgramForTests(const QString& program)
{
    g_programForTests = program;
}

QString PgDumpProgram()
{
    // Null, not empty, means no override, so "" is returned as it is and reads as no pg_dump.
    if (!g_programForTests.isNull())
        return g_programForTests;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (!onPath.isEmpty())
        return onPath;
    const QString own = QStringLiteral("/usr/lib/postgresql/15/bin/pg_dump");
    return QFileInfo(own).isExecutable() ? own : QString();
}

bool DumpServerLedger(const ServerConfig& config, const QString& path, const ProgressFn& progress, bool* cancelled,
                      QString* why)
{
    if (cancelled)
        *cancelled = false;
    const QString program = PgDumpProgram();
    if (program.isEmpty()) {
        if (why)
            *why = QStringLiteral("这台电脑上没有 pg_dump，请安装 postgresql-client-15 软件包。");
        return false;
    }
    // At least 1, so an unknown size still gives a valid range. Without progress the extra
    // connection is not opened.
    const qint64 total = progress ? qMax<qint64>(1, ledgerSize(config)) : 1;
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
    // With its input closed, pg_dump cannot sit waiting for something typed.
    dump.closeWriteChannel();
    // While pg_dump writes, the window shows how far it has got and the
    // operator may stop it.
    for (bool first = true; first || !dump.waitForFinished(progress ? 50 : -1); first = false) {
        // waitForFinished also answers false once the process has already ended; without this test
        // the loop would go on. The first pass skips it, so 0 is reported before any waiting.
        if (!first && dump.state() == QProcess::NotRunning)
            break;
        // Capped at total: with an unknown size, 4096 bytes are reported as 1 of 1.
        const qint64 done = first ? 0 : QFileInfo(path).size();
        if (!ReportProgress(progress, qMin(done, total), total)) {
            dump.kill();
            // Waits until the process is really gone, so nothing writes to path after the return.
            dump.waitForFinished(-1);
            if (cancelled)
                *cancelled = true;
            return false;
        }
    }
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        if (why) {
            const QString said = QString::fromLocal8Bit(dump.readAllStandardError()).trimmed();
            *why = QStringLiteral("pg_dump 没有完成（%1）").arg(said.isEmpty() ? dump.errorString() : said);
        }
        return false;
    }
    // The answer is ignored: the dump is complete, so a stop asked for now changes nothing.
    ReportProgress(progress, total, total);
    return true;
}
