#include "ServerSession.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <libpq-events.h>
#include <libpq-fe.h>
#include <mutex>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "Statement.h"
#include "StoreWait.h"

namespace {

constexpr int kDefaultTimeoutMs = 20000;
constexpr int kLongTimeoutMs = 10 * 60 * 1000;

// What the store knows of one connection (by its driver, which a
// QSqlDatabase keeps through every close and open). The user-interface
// thread runs every statement; the watch thread reads only the lines.
struct Session {
    int transactions = 0;
    quint64 lostIn = 0;   // the action that met the loss; 0: not lost
    StoreError openFailure;
    int longDepth = 0;
    int baseMs = kDefaultTimeoutMs;   // its statements' timeout outside long work
};

QHash<const QSqlDriver*, Session>& sessions()
{
    static QHash<const QSqlDriver*, Session> s;
    return s;
}

int& timeoutSetting()
{
    static int ms = kDefaultTimeoutMs;
    return ms;
}

// The watch: every TCP line of a server connection, looked at a few times a
// second. A line on which we have sent a request since the last answer came
// (the bytes sent have grown since then), and on which nothing has been sent
// or heard for longer than a statement may take, has no answer coming: it is
// shut down, so the statement waiting on it fails at once. The client
// library says when an answer has come (its result-created event, on the
// thread that runs the statements). The line's socket is known by its
// descriptor and the socket's inode, so a descriptor the client library has
// closed and the system has handed out again is never touched.
class Watch {
public:
    static Watch& instance()
    {
        static Watch w;
        return w;
    }

    void add(const QSqlDriver* driver, PGconn* conn, int fd, int limitMs)
    {
        struct stat st {};
        if (fstat(fd, &st) != 0)
            return;
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_lines, [&](const Line& l) { return l.driver == driver || l.conn == conn; });
            m_lines.push_back(Line{driver, conn, fd, st.st_ino, limitMs, bytesSent(fd), false});
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        PQregisterEventProc(conn, &Watch::onEvent, "tavrisk-watch", nullptr);
    }
    void remove(const QSqlDriver* driver)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_lines, [&](const Line& l) { return l.driver == driver; });
    }
    void setLimit(const QSqlDriver* driver, int limitMs)
    {
        std::lock_guard lock(m_mutex);
        for (Line& l : m_lines)
            if (l.driver == driver)
                l.limitMs = limitMs;
    }
    bool wasCut(const QSqlDriver* driver)
    {
        std::lock_guard lock(m_mutex);
        for (const Line& l : m_lines)
            if (l.driver == driver)
                return l.cut;
        return false;
    }
    ~Watch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    struct Line {
        const QSqlDriver* driver;
        PGconn* conn;
        int fd;
        ino_t inode;
        int limitMs;        // how long an answer may take, the server's own timeout included
        quint64 answered;   // the bytes sent when the last answer came
        bool cut;
    };

    static bool tcpInfo(int fd, tcp_info* info)
    {
        *info = tcp_info {};
        socklen_t size = sizeof *info;
        return getsockopt(fd, IPPROTO_TCP, TCP_INFO, info, &size) == 0;
    }
    static quint64 bytesSent(int fd)
    {
        tcp_info info;
        return tcpInfo(fd, &info) ? info.tcpi_bytes_sent : 0;
    }

    static int onEvent(PGEventId id, void* info, void*)
    {
        if (id == PGEVT_RESULTCREATE)
            instance().answered(static_cast<PGEventResultCreate*>(info)->conn);
        return 1;
    }
    void answered(PGconn* conn)
    {
        std::lock_guard lock(m_mutex);
        for (Line& l : m_lines)
            if (l.conn == conn)
                l.answered = bytesSent(l.fd);
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_wake.wait_for(lock, std::chrono::milliseconds(200));
            for (Line& l : m_lines) {
                if (l.cut)
                    continue;
                struct stat st {};
                if (fstat(l.fd, &st) != 0 || st.st_ino != l.inode)
                    continue;
                tcp_info info;
                if (!tcpInfo(l.fd, &info))
                    continue;
                const bool asked = info.tcpi_bytes_sent > l.answered;
                const unsigned limit = unsigned(l.limitMs);
                if (asked && info.tcpi_last_data_sent > limit && info.tcpi_last_data_recv > limit) {
                    shutdown(l.fd, SHUT_RDWR);
                    l.cut = true;
                }
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Line> m_lines;
    std::thread m_thread;
    bool m_stop = false;
};

// The watch waits a little longer than the server's own timeout, so that a
// server that still works ends the statement itself and says so.
int watchLimit(int timeoutMs)
{
    return timeoutMs + std::min(5000, timeoutMs / 2);
}

bool isTcp(int fd)
{
    sockaddr_storage addr {};
    socklen_t size = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
        return false;
    return addr.ss_family == AF_INET || addr.ss_family == AF_INET6;
}

// The statements answered on each connection, by its client library's
// connection (the event comes with no driver): a result the library makes
// for each statement that ends, not for each row of a result that comes row
// by row.
QHash<const PGconn*, quint64>& answers()
{
    static QHash<const PGconn*, quint64> a;
    return a;
}

// A tool's own connection may run on a thread of its own.
std::mutex& answersMutex()
{
    static std::mutex m;
    return m;
}

int countAnswer(PGEventId id, void* info, void*)
{
    if (id == PGEVT_RESULTCREATE) {
        const auto* created = static_cast<PGEventResultCreate*>(info);
        if (PQresultStatus(created->result) != PGRES_SINGLE_TUPLE) {
            std::lock_guard lock(answersMutex());
            ++answers()[created->conn];
        }
    } else if (id == PGEVT_CONNDESTROY) {
        std::lock_guard lock(answersMutex());
        answers().remove(static_cast<PGEventConnDestroy*>(info)->conn);
    }
    return 1;
}

void setServerTimeout(const QSqlDatabase& db, int ms)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("SET statement_timeout = %1").arg(ms));
}

} // namespace

namespace ServerSession {

PGconn* ConnOf(const QSqlDriver* driver)
{
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return nullptr;
    // The handle's type is named by the driver's declaration or by the
    // struct behind it, whichever was registered first in the process.
    const QVariant v = driver->handle();
    if (v.isValid() && (qstrcmp(v.typeName(), "PGconn*") == 0 || qstrcmp(v.typeName(), "pg_conn*") == 0))
        return *static_cast<PGconn* const*>(v.constData());
    return nullptr;
}

PGconn* ConnOf(const QSqlDatabase& db)
{
    return db.isValid() ? ConnOf(db.driver()) : nullptr;
}

int timeoutMs()
{
    return timeoutSetting();
}

void setTimeoutMs(int ms)
{
    timeoutSetting() = std::max(1, ms);
}

int longTimeoutMs()
{
    return std::max(kLongTimeoutMs, timeoutSetting());
}

void opened(const QSqlDatabase& db, int statementMs)
{
    const QSqlDriver* driver = db.driver();
    PGconn* conn = ConnOf(driver);
    if (!conn)
        return;
    // Statements prepared on an earlier session are not on this one.
    store::DropPrepared(driver);
    Session& s = sessions()[driver];
    s.lostIn = 0;
    s.openFailure = StoreError();
    s.transactions = 0;
    s.baseMs = statementMs;
    const int ms = s.longDepth > 0 ? std::max(statementMs, longTimeoutMs()) : statementMs;
    // Counted from here on; registered once on each connection of the library.
    bool counted = false;
    {
        std::lock_guard lock(answersMutex());
        counted = answers().contains(conn);
    }
    if (!counted && PQregisterEventProc(conn, &countAnswer, "tavrisk-answers", nullptr)) {
        std::lock_guard lock(answersMutex());
        answers().insert(conn, 0);
    }
    setServerTimeout(db, ms);
    const int fd = PQsocket(conn);
    if (fd >= 0 && isTcp(fd))
        Watch::instance().add(driver, conn, fd, watchLimit(ms));
    else
        Watch::instance().remove(driver);
}

void closing(const QSqlDatabase& db)
{
    if (!db.isValid())
        return;
    store::DropPrepared(db.driver());
    Watch::instance().remove(db.driver());
}

void openFailed(const QSqlDriver* driver, const StoreError& why)
{
    if (!driver)
        return;
    Session& s = sessions()[driver];
    s.openFailure = why;
    s.lostIn = StoreWait::actionSerial();
    Watch::instance().remove(driver);
}

StoreError lastOpenFailure(const QSqlDriver* driver)
{
    return sessions().value(driver).openFailure;
}

void lost(const QSqlDriver* driver)
{
    if (!driver)
        return;
    // The session's prepared statements went with it.
    store::DropPrepared(driver);
    Session& s = sessions()[driver];
    if (s.lostIn == 0)
        s.lostIn = StoreWait::actionSerial();
}

bool mayReconnect(const QSqlDriver* driver)
{
    auto it = sessions().find(driver);
    if (it == sessions().end())
        return true;
    if (it->transactions > 0)
        return false;
    return it->lostIn == 0 || it->lostIn != StoreWait::actionSerial();
}

bool cutForNoAnswer(const QSqlDriver* driver)
{
    return Watch::instance().wasCut(driver);
}

quint64 answered(const QSqlDriver* driver)
{
    const PGconn* conn = ConnOf(driver);
    std::lock_guard lock(answersMutex());
    return conn ? answers().value(conn) : 0;
}

void transactionBegun(const QSqlDriver* driver)
{
    if (driver)
        ++sessions()[driver].transactions;
}

void transactionEnded(const QSqlDriver* driver)
{
    auto it = sessions().find(driver);
    if (it != sessions().end() && it->transactions > 0)
        --it->transactions;
}

bool inTransaction(const QSqlDriver* driver)
{
    return sessions().value(driver).transactions > 0;
}

} // namespace ServerSession

LongStatements::LongStatements(const QSqlDatabase& db)
{
    if (!ServerSession::ConnOf(db))
        return;
    m_db = db;
    m_driver = db.driver();
    if (sessions()[m_driver].longDepth++ == 0) {
        setServerTimeout(db, ServerSession::longTimeoutMs());
        Watch::instance().setLimit(m_driver, watchLimit(ServerSession::longTimeoutMs()));
    }
}

LongStatements::~LongStatements()
{
    if (!m_driver)
        return;
    Session& s = sessions()[m_driver];
    if (--s.longDepth > 0)
        return;
    Watch::instance().setLimit(m_driver, watchLimit(s.baseMs));
    // Back to the connection's own timeout on the same session; a session
    // that is gone gets it when it is opened again.
    if (PGconn* conn = ServerSession::ConnOf(m_driver); conn && PQstatus(conn) == CONNECTION_OK)
        setServerTimeout(m_db, s.baseMs);
}
