// The server's write transaction: bound to the session it began on
// (StoreTransaction.h, ServerSession.h).
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <libpq-fe.h>

#include "ConnString.h"
#include "Database.h"
#include "ServerConfig.h"
#include "ServerEngine.h"
#include "ServerSession.h"
#include "Statement.h"

namespace {

bool run(QSqlDatabase& db, const QString& sql, StoreError* error)
{
    QSqlQuery q(db);
    return store::Run(q, sql, {}, error);
}

enum class Outcome { Committed, NotCommitted, Unknown };

// Whether the server committed the transaction xid, asked on a session of
// its own: the line of ours broke while the commit was under way, so its
// answer never came. A transaction still in progress (its session has not
// yet seen the line go) is asked again for a few seconds.
Outcome outcomeOf(PGconn* line, qint64 xid)
{
    const QString name = QStringLiteral("tavrisk-outcome");
    Outcome outcome = Outcome::Unknown;
    {
        QString why;
        // The program's ledger as clgl.conn names it; another server (a
        // tool's) by the broken line's own host, port, database and user.
        QSqlDatabase db;
        if (Database::isServer()) {
            db = Database::openOwn(QString(), name, &why);
        } else if (const auto config = ParseConninfo(
                       QStringLiteral("host='%1' port='%2' dbname='%3' user='%4'")
                           .arg(QString::fromUtf8(PQhost(line)), QString::fromUtf8(PQport(line)),
                                QString::fromUtf8(PQdb(line)), QString::fromUtf8(PQuser(line))),
                       nullptr)) {
            db = Database::openServer(*config, name, &why);
        }
        for (int attempt = 0; db.isOpen() && attempt < 20; ++attempt) {
            QSqlQuery q(db);
            if (!q.prepare(QStringLiteral("SELECT txid_status(?)")))
                break;
            q.addBindValue(xid);
            if (!q.exec() || !q.next())
                break;
            const QString status = q.value(0).toString();
            if (status == QLatin1String("committed")) {
                outcome = Outcome::Committed;
                break;
            }
            if (status == QLatin1String("aborted")) {
                outcome = Outcome::NotCommitted;
                break;
            }
            q.finish();
            QThread::msleep(150);
        }
    }
    Database::closeOwn(name);
    return outcome;
}

class ServerTransaction final : public WriteTransaction {
public:
    ServerTransaction(QSqlDatabase db, PGconn* conn)
        : m_db(std::move(db)), m_conn(conn), m_backend(PQbackendPID(conn))
    {
        ServerSession::transactionBegun(m_db.driver());
    }

    bool commit(StoreError* error) override;
    void rollback() override;

private:
    bool sameSessionStillOpen() const;
    void end();

    QSqlDatabase m_db;
    PGconn* m_conn;   // the server's session it began on
    int m_backend;
    bool m_open = true;
};

bool ServerTransaction::sameSessionStillOpen() const
{
    PGconn* conn = ServerSession::ConnOf(m_db);
    return conn && conn == m_conn && PQstatus(conn) == CONNECTION_OK && PQbackendPID(conn) == m_backend
        && PQtransactionStatus(conn) == PQTRANS_INTRANS;
}

bool ServerTransaction::commit(StoreError* error)
{
    // On the server: only the session the transaction began on can commit
    // it, and only while the server holds it open and unfailed (a COMMIT of
    // a failed transaction rolls it back without an error, and one on a new
    // session commits nothing).
    auto lostSession = [&] {
        ServerSession::lost(m_db.driver());
        if (error) {
            *error = StoreErrorOf(QSqlError(), m_db.driver());
            if (!error->failed() || !IsConnectionFailure(error->failure))
                *error = StoreError{StoreFailure::Disconnected, QStringLiteral("the transaction's session is gone"), true};
        }
        rollback();
        return false;
    };
    if (!sameSessionStillOpen()) {
        if (ServerSession::ConnOf(m_db) == m_conn && PQstatus(m_conn) == CONNECTION_OK
            && PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
            if (error)
                *error = StoreError{StoreFailure::Other, QStringLiteral("a statement of the transaction failed"), true};
            rollback();
            return false;
        }
        return lostSession();
    }
    // The transaction's number, to ask after it if the commit's answer is lost.
    qint64 xid = 0;
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT txid_current()")) || !q.next()) {
            if (error)
                *error = StoreErrorOf(q.lastError(), m_db);
            q.finish();
            if (error && !error->failed())
                *error = StoreError{StoreFailure::Other, QStringLiteral("no transaction number"), true};
            rollback();
            return false;
        }
        xid = q.value(0).toLongLong();
    }
    StoreError failed;
    if (run(m_db, QStringLiteral("COMMIT"), &failed)) {
        end();
        return true;
    }
    if (!failed.failed())
        failed = StoreErrorOf(QSqlError(), m_db.driver());
    end();
    if (!IsConnectionFailure(failed.failure)) {
        if (error)
            *error = failed;
        return false;
    }
    // The line broke with the commit under way: the server may have stored it.
    switch (outcomeOf(m_conn, xid)) {
    case Outcome::Committed:
        return true;
    case Outcome::NotCommitted:
        break;
    case Outcome::Unknown:
        failed.failure = StoreFailure::Uncertain;
        break;
    }
    if (error)
        *error = failed;
    return false;
}

void ServerTransaction::end()
{
    if (!m_open)
        return;
    m_open = false;
    ServerSession::transactionEnded(m_db.driver());
}

void ServerTransaction::rollback()
{
    if (!m_open)
        return;
    // A session that is not the transaction's has nothing of it to roll back.
    if (sameSessionStillOpen() || (ServerSession::ConnOf(m_db) == m_conn && PQstatus(m_conn) == CONNECTION_OK))
        run(m_db, QStringLiteral("ROLLBACK"), nullptr);
    end();
}

} // namespace

std::unique_ptr<WriteTransaction> ServerEngine::openWrite(QSqlDatabase& db, StoreError* error) const
{
    if (!run(db, beginWrite(), error))
        return nullptr;
    if (PGconn* conn = ServerSession::ConnOf(db))
        return std::make_unique<ServerTransaction>(db, conn);
    return plainTransaction(db);
}
