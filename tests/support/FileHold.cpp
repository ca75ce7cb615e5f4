/*
 * Holds the ledger locked the way another program would, and probes whether a lock stands. A
 * FileHold takes its lock in the constructor and gives it up in release(), which the destructor
 * calls too. It keeps either a named Qt connection or a child process, and release() undoes
 * whichever of the two is set. For a child, WaitForWord() reads its output until it says that the
 * lock is taken. The probes open a connection or shell of their own for each call, so they leave
 * the caller's connections alone.
 */
#include "FileHold.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include "Database.h"
#include "StoreWait.h"

namespace {
// Shared by the probes and the holds. Qt finds connections by name, and adding one under a name in
// use would replace the earlier one.
int g_serial = 0;
}

bool WaitForWord(QProcess& process, const QByteArray& word, int timeoutMs, QString* why)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        // Output is read before the process state is looked at, so a word written just before the
        // process ended still counts.
        while (process.canReadLine()) {
            if (process.readLine().trimmed() == word)
                return true;
        }
        if (process.state() == QProcess::NotRunning) {
            *why = QStringLiteral("the other program ended before it held its lock: ")
                + QString::fromUtf8(process.readAllStandardError());
            return false;
        }
        // Each wait is the time left, but at most a second: with 250 ms left it waits 250 ms.
        const qint64 left = timeoutMs - t.elapsed();
        if (left <= 0) {
            *why = QStringLiteral("the other program did not say within %1 s that it held its lock: ")
                       .arg(timeoutMs / 1000)
                + QString::fromUtf8(process.readAllStandardError());
            return false;
        }
        // Returns as soon as output arrives or the process ends.
        process.waitForReadyRead(int(qMin<qint64>(left, 1000)));
    }
}

// Reading sqlite_master needs a shared lock, which an exclusive lock refuses, and the zero busy
// timeout makes the refusal immediate. A file that cannot be opened gives false.
bool FileIsHeld(const QString& dbPath)
{
    const QString name = QStringLiteral("filehold-probe-%1").arg(++g_serial);
    bool held = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        db.setDatabaseName(dbPath);
        if (db.open()) {
            QSqlQuery q(db);
            held = !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return held;
}

bool AnotherProcessCanWrite(const QString& dbPath)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbPath});
    if (!p.waitForStarted())
        qFatal("FileHold: cannot start sqlite3");
    // The table is made and dropped again, so success leaves no trace in the schema. The verdict
    // is the error output: a refused statement writes there.
    p.write("PRAGMA busy_timeout = 0;\nCREATE TABLE IF NOT EXISTS other_program (x);\n"
            "INSERT INTO other_program VALUES (1);\nDELETE FROM other_program;\nDROP TABLE other_program;\n.quit\n");
    p.waitForBytesWritten();
    p.closeWriteChannel();
    p.waitForFinished();
    const QByteArray err = p.readAllStandardError();
    return err.isEmpty();
}

FileHold::FileHold(const QString& dbPath, By by)
    : m_path(dbPath)
{
    if (Database::isServer()) {
        // The server ledger: another desk's session holds every table.
        m_connection = QStringLiteral("filehold-%1").arg(++g_serial);
        QString error;
        QSqlDatabase db = Database::openOwn(dbPath, m_connection, &error);
        if (!db.isOpen())
            qFatal("FileHold: %s", qPrintable(error));
        QSqlQuery q(db);
        // LOCK TABLE lasts only as long as its transaction. ACCESS EXCLUSIVE refuses even a plain
        // SELECT.
        m_held = q.exec(QStringLiteral("BEGIN"))
            && q.exec(QStringLiteral("LOCK TABLE cyry, sf, gl IN ACCESS EXCLUSIVE MODE"));
        return;
    }
    if (by == By::Connection) {
        m_connection = QStringLiteral("filehold-%1").arg(++g_serial);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        db.setDatabaseName(dbPath);
        if (!db.open())
            qFatal("FileHold: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // If somebody else has the lock this fails at once; the test goes on and isHeld() tells.
        m_held = q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        return;
    }
    m_process = std::make_unique<QProcess>();
    // -bail: a BEGIN that fails ends the shell before it can say "held".
    m_process->start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), dbPath});
    if (!m_process->waitForStarted())
        qFatal("FileHold: cannot start sqlite3");
    m_process->write("BEGIN EXCLUSIVE;\n.print held\n");
    m_process->waitForBytesWritten();
    QString why;
    m_held = WaitForWord(*m_process, "held", kLockTakenTimeoutMs, &why);
    if (!m_held)
        qWarning("FileHold: %s", qPrintable(why));
}

FileHold::~FileHold()
{
    release();
}

void FileHold::release()
{
    if (!m_connection.isEmpty()) {
        {
            // false looks the connection up without opening it.
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        // The cleared name and the reset process make a second release() harmless, as when the
        // destructor follows an explicit call.
        m_connection.clear();
    }
    if (m_process) {
        m_process->write("ROLLBACK;\n.quit\n");
        m_process->waitForBytesWritten();
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(10000))
            m_process->kill();
        m_process.reset();
    }
    m_held = false;
}

// Remembers the wait in force, so that nested objects restore theirs in reverse order.
ShortStoreWait::ShortStoreWait(int ms)
    : m_saved(StoreWait::timeoutMs())
{
    StoreWait::setTimeoutMs(ms);
}

ShortStoreWait::~ShortStoreWait()
{
    StoreWait::setTimeoutMs(m_saved);
}
