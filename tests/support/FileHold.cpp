#include "FileHold.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include "Database.h"
#include "StoreWait.h"

namespace {
int g_serial = 0;
}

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
        m_held = q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        return;
    }
    m_process = std::make_unique<QProcess>();
    m_process->start(QStringLiteral("sqlite3"), {dbPath});
    if (!m_process->waitForStarted())
        qFatal("FileHold: cannot start sqlite3");
    m_process->write("BEGIN EXCLUSIVE;\n");
    m_process->waitForBytesWritten();
    // The shell answers nothing: the lock is there once a reader is refused.
    QElapsedTimer t;
    t.start();
    while (!(m_held = FileIsHeld(dbPath)) && t.elapsed() < 10000)
        QThread::msleep(10);
}

FileHold::~FileHold()
{
    release();
}

void FileHold::release()
{
    if (!m_connection.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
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

ShortStoreWait::ShortStoreWait(int ms)
    : m_saved(StoreWait::timeoutMs())
{
    StoreWait::setTimeoutMs(ms);
}

ShortStoreWait::~ShortStoreWait()
{
    StoreWait::setTimeoutMs(m_saved);
}
