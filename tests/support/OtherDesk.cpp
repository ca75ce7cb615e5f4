/*
 * Plays a second desk writing to the ledger while the test's own windows are open. OtherDesk runs
 * its statements over a named connection in this process. OtherProgram writes a whole script into
 * a child process, which runs the statements, prints a word, sleeps inside the open transaction
 * and then commits. Both store a payment through the statements of OtherProgram::payment(). A test
 * that wants to meet the write under way calls waitHeld() first and finish() afterwards.
 */
#include "OtherDesk.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "Database.h"
#include "FileHold.h"
#include "ConnString.h"
#include "StoreSql.h"
#include "TestFixture.h"

namespace {
int g_serial = 0;
const QString kOtherApplication = QStringLiteral("tavrisk-other-program");
// What the other program prints once its statements have run, before it
// holds its transaction open.
const QByteArray kHeldWord = "tavrisk-other-program-holds";
}

// Doubles each quote inside and puts quotes around the whole: O'K becomes 'O''K'.
QString SqlLiteral(const QString& text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

OtherDesk::OtherDesk()
    : m_name(QStringLiteral("other-desk-%1").arg(++g_serial))
{
    QString error;
    if (!Database::openOwn(DatabasePath(), m_name, &error).isOpen())
        qFatal("OtherDesk: %s", qPrintable(error));
}

OtherDesk::~OtherDesk()
{
    Database::closeOwn(m_name);
}

QSqlDatabase OtherDesk::db() const
{
    return QSqlDatabase::database(m_name, false);
}

bool OtherDesk::exec(const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(db());
    bool ok;
    // Without values the text runs unprepared, as the BEGIN that payment() supplies needs on the
    // server.
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        q.prepare(sql);
        for (const QVariant& b : binds)
            q.addBindValue(b);
        ok = q.exec();
    }
    if (!ok)
        qWarning("OtherDesk: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return ok;
}

// payment() brings the begin but no end, so the COMMIT is added here. A statement that fails rolls
// the transaction back, so no half payment or lock stays behind.
bool OtherDesk::pay(const QString& licence, const QDate& paid, const QDate& validUntil, double total)
{
    for (const QString& s : OtherProgram::payment(licence, paid, validUntil, total))
        if (!exec(s)) {
            exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    return exec(QStringLiteral("COMMIT"));
}

QStringList OtherProgram::payment(const QString& licence, const QDate& paid, const QDate& validUntil, double total)
{
    const Engine engine = StoreSql::current();
    QStringList statements{StoreSql::beginWrite(engine)};
    const QString lock = StoreSql::lockLicence(engine);
    // The script is plain text with nothing to bind to, so the licence is written into the
    // statement as a literal.
    if (!lock.isEmpty())
        statements << QString(lock).replace(QLatin1Char('?'), SqlLiteral(licence));
    // %4 is filled last and used twice: a total of 300 is stored as rent 300, fine 0 and sum 300.
    statements << QStringLiteral("INSERT INTO sf (\"牌证号\", \"姓名\", \"交纳日期\", \"有效日期\", \"租金\", \"罚金\", "
                                 "\"合计\", \"标记\") VALUES (%1, '另一处', '%2', '%3', %4, 0, %4, '1')")
                      .arg(SqlLiteral(licence), paid.toString(Qt::ISODate), validUntil.toString(Qt::ISODate))
                      .arg(total);
    return statements;
}

OtherProgram::OtherProgram(const TestFixture& fx, const QStringList& statements, int holdMs)
    : m_process(std::make_unique<QProcess>())
    , m_path(fx.dbPath())
    , m_conninfo(fx.conninfo())
{
    QStringList body = statements;
    // A list from payment() starts with its own BEGIN; a second one inside the open transaction
    // must not be added.
    const bool begins = !body.isEmpty() && body.first().startsWith(QLatin1String("BEGIN"));
    QByteArray script;
    if (TestFixture::onServer()) {
        // A failing statement ends psql before the echo, so the word proves that all of them ran.
        script = "\\set ON_ERROR_STOP 1\n";
        if (!begins)
            script += "BEGIN;\n";
        for (const QString& s : body)
            script += s.toUtf8() + ";\n";
        script += "\\echo " + kHeldWord + "\n";
        // The sleep sits between the word and the COMMIT: a holdMs of 250 gives 0.25 seconds of
        // open transaction.
        script += QStringLiteral("SELECT pg_sleep(%1);\nCOMMIT;\n").arg(holdMs / 1000.0).toUtf8();
        m_process->start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"),
                                                  m_conninfo + QStringLiteral(" application_name=") + kOtherApplication});
    } else {
        // The other program waits up to five seconds for a lock of ours. .bail ends the shell at
        // the first error, before the word.
        script = "PRAGMA busy_timeout = 5000;\n.bail on\n";
        // IMMEDIATE takes the write lock at the start, not at the first change.
        if (!begins)
            script += "BEGIN IMMEDIATE;\n";
        for (const QString& s : body)
            script += s.toUtf8() + ";\n";
        script += ".print " + kHeldWord + "\n";
        script += QStringLiteral(".shell sleep %1\nCOMMIT;\n").arg(holdMs / 1000.0).toUtf8();
        // The sqlite3 shell itself cannot change the ledger (the journal's
        // triggers call the program's functions): a shell of ours.
        m_process->start(QStringLiteral(TAVRISK_TEST_SQLSHELL), {m_path});
    }
    if (!m_process->waitForStarted())
        qFatal("OtherProgram: cannot start %s", qPrintable(m_process->program()));
    m_process->write(script);
    // No event loop runs meanwhile: the script goes into the pipe now.
    m_process->waitForBytesWritten();
    // The end of input lets the shell exit after the COMMIT.
    m_process->closeWriteChannel();
}

OtherProgram::~OtherProgram()
{
    // A test that stopped before finish() can leave the program running; it is ended and waited
    // for before the QProcess goes.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

bool OtherProgram::waitHeld(int timeoutMs)
{
    // The other program says so itself once its statements have run inside
    // its open transaction: no probe from here can miss a hold that comes
    // late on a loaded machine, nor take a lock that stands in its way.
    return WaitForWord(*m_process, kHeldWord, timeoutMs, &m_error);
}

// Exit code 0 is not enough: any error output also counts as failure. error() then holds that
// output in place of what waitHeld() left.
bool OtherProgram::finish()
{
    m_process->waitForFinished(30000);
    m_error = QString::fromUtf8(m_process->readAllStandardError());
    return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0 && m_error.isEmpty();
}
