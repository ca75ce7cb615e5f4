#include "CutProxy.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QtGlobal>
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Request codes of the 8-byte packets a client may send before its startup.
constexpr quint32 kSslRequest = 80877103;
constexpr quint32 kGssEncRequest = 80877104;
constexpr quint32 kCancelRequest = 80877102;
// A startup packet is small; a length beyond this is no protocol we read.
constexpr quint32 kMaxStartup = 10000;

quint32 be32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

// Whether in starts with a whole typed message (a type byte, then its
// length, which counts itself): its length in *length.
enum class Framed { Whole, Partial, NotOurs };
Framed typedMessage(const QByteArray& in, quint32* length)
{
    if (in.size() < 5)
        return Framed::Partial;
    *length = be32(in.constData() + 1);
    if (*length < 4)
        return Framed::NotOurs;
    return quint32(in.size()) < *length + 1 ? Framed::Partial : Framed::Whole;
}

// The NUL-terminated string at *pos of a message body; moves pos past it.
QByteArray cstring(const QByteArray& body, int* pos)
{
    const int end = body.indexOf('\0', *pos);
    if (end < 0) {
        const QByteArray s = body.mid(*pos);
        *pos = body.size();
        return s;
    }
    const QByteArray s = body.mid(*pos, end - *pos);
    *pos = end + 1;
    return s;
}

void setNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A value for a libpq connection string, quoted when it needs it.
QString conninfoValue(const QString& value)
{
    if (!value.isEmpty() && !value.contains(QRegularExpression(QStringLiteral("[\\s'\\\\]"))))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The keys libpq parsed out of conninfo that carry a value, in its order.
QList<QPair<QString, QString>> conninfoKeys(const QString& conninfo)
{
    QList<QPair<QString, QString>> keys;
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &message);
    if (!options)
        qFatal("CutProxy: no connection string: %s: %s", qPrintable(conninfo), message ? message : "");
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val)
            keys.append({QString::fromUtf8(o->keyword), QString::fromUtf8(o->val)});
    PQconninfoFree(options);
    return keys;
}

struct Portal {
    QByteArray sql;
    bool executed = false;
};

// One client's connection and its own connection to the server.
struct Line {
    int client = -1;
    int server = -1;
    QByteArray fromClient;   // read from the client, not yet a whole message
    QByteArray toServer;     // whole messages, to be written to the server
    QByteArray fromServer;
    QByteArray toClient;
    bool startup = true;     // the client's next packet has no type byte
    int rawAnswers = 0;      // one-byte answers the server owes (encryption requests)
    bool opaque = false;     // encrypted or unknown: bytes only from now on
    // One entry per ReadyForQuery the server owes: the armed cut (its
    // number) that closes the line once that answer has reached the client,
    // 0 for none.
    std::deque<quint64> answers;
    quint64 syncCuts = 0;    // an Execute since the last Sync was the armed cut
    std::map<QByteArray, QByteArray> parsed;     // extended protocol: statement -> SQL
    std::map<QByteArray, Portal> portals;        // portal -> the SQL bound to it
    std::map<QString, QByteArray> sqlPrepared;   // PREPARE name (lower case) -> SQL
    bool closing = false;    // read no more; close once the output is written
    quint64 armedCut = 0;    // closing by this armed cut
};

} // namespace

struct CutProxy::Impl {
    QByteArray socketPath;
    int listener = -1;
    quint16 port = 0;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable changed;
    // Requests of the public functions, applied by the proxy's thread.
    quint64 requested = 0;
    quint64 applied = 0;
    quint64 cutNowRequests = 0;
    bool stop = false;
    bool down = false;
    bool stalled = false;
    // The armed cut.
    bool armed = false;
    quint64 armNumber = 0;   // counts the calls of cutAfterAnswer
    QByteArray armText;
    int armOccurrence = 1;
    int armSeen = 0;
    bool cutHappened = false;
    int cutCount = 0;
    // The armed cut drops the answer instead of passing it on (its number),
    // and then the proxy goes down.
    quint64 dropNumber = 0;
    bool downAfterDrop = false;
    QStringList executed;

    // The proxy thread's own.
    std::list<Line> lines;
    quint64 cutNowSeen = 0;

    void wake()
    {
        const char c = 1;
        (void)!::write(wakeWrite, &c, 1);
    }

    // Posts a change to the proxy's thread and waits until it has applied it.
    template <typename Change>
    void request(Change change)
    {
        std::unique_lock lock(mutex);
        change();
        const quint64 mine = ++requested;
        wake();
        changed.wait(lock, [&] { return applied >= mine; });
    }

    void run();
    void acceptClients(bool refuse);
    void closeLine(Line& line);
    void readFrom(Line& line, bool fromClient);
    void writeTo(Line& line, bool toClient);
    void parseClient(Line& line);
    void parseServer(Line& line);
    void simpleQuery(Line& line, const QByteArray& sql);
    quint64 executes(const QByteArray& sql);
};

CutProxy::CutProxy(const QString& unixSocketPath)
    : d(std::make_unique<Impl>())
{
    d->socketPath = unixSocketPath.toLocal8Bit();
    if (d->socketPath.isEmpty() || d->socketPath.size() >= int(sizeof(sockaddr_un::sun_path)))
        qFatal("CutProxy: no usable socket path: %s", d->socketPath.constData());
    d->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d->listener < 0)
        qFatal("CutProxy: socket: %s", strerror(errno));
    const int one = 1;
    setsockopt(d->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(d->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(d->listener, 64) != 0)
        qFatal("CutProxy: listen on 127.0.0.1: %s", strerror(errno));
    socklen_t length = sizeof address;
    getsockname(d->listener, reinterpret_cast<sockaddr*>(&address), &length);
    d->port = ntohs(address.sin_port);
    setNonBlocking(d->listener);
    int pipe[2];
    if (::pipe2(pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        qFatal("CutProxy: pipe: %s", strerror(errno));
    d->wakeRead = pipe[0];
    d->wakeWrite = pipe[1];
    d->thread = std::thread([this] { d->run(); });
}

CutProxy::~CutProxy()
{
    {
        std::lock_guard lock(d->mutex);
        d->stop = true;
    }
    d->wake();
    d->thread.join();
    for (Line& line : d->lines)
        d->closeLine(line);
    ::close(d->listener);
    ::close(d->wakeRead);
    ::close(d->wakeWrite);
}

quint16 CutProxy::port() const
{
    return d->port;
}

QString CutProxy::socketPathFor(const QString& conninfo)
{
    QString host;
    QString port;
    for (const auto& [key, value] : conninfoKeys(conninfo)) {
        if (key == QLatin1String("host"))
            host = value.section(QLatin1Char(','), 0, 0);
        else if (key == QLatin1String("port"))
            port = value.section(QLatin1Char(','), 0, 0);
    }
    if (!host.startsWith(QLatin1Char('/')))
        return QString();
    if (port.isEmpty())
        port = QStringLiteral("5432");
    return host + QStringLiteral("/.s.PGSQL.") + port;
}

QString CutProxy::throughProxy(const QString& conninfo) const
{
    static const QStringList replaced{QStringLiteral("host"), QStringLiteral("hostaddr"), QStringLiteral("port"),
                                      QStringLiteral("sslmode"), QStringLiteral("gssencmode")};
    QStringList parts{QStringLiteral("host=127.0.0.1"), QStringLiteral("port=%1").arg(d->port)};
    for (const auto& [key, value] : conninfoKeys(conninfo))
        if (!replaced.contains(key))
            parts << key + QLatin1Char('=') + conninfoValue(value);
    parts << QStringLiteral("sslmode=disable") << QStringLiteral("gssencmode=disable");
    return parts.join(QLatin1Char(' '));
}

void CutProxy::dropAnswer(const QString& sqlContains, bool thenDown)
{
    std::lock_guard lock(d->mutex);
    d->armed = true;
    ++d->armNumber;
    d->armText = sqlContains.toUtf8();
    d->armOccurrence = 1;
    d->armSeen = 0;
    d->cutHappened = false;
    d->dropNumber = d->armNumber;
    d->downAfterDrop = thenDown;
}

void CutProxy::cutAfterAnswer(const QString& sqlContains, int occurrence)
{
    std::lock_guard lock(d->mutex);
    d->dropNumber = 0;
    d->armed = true;
    ++d->armNumber;
    d->armText = sqlContains.toUtf8();
    d->armOccurrence = qMax(1, occurrence);
    d->armSeen = 0;
    d->cutHappened = false;
}

bool CutProxy::waitCut(int timeoutMs)
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return d->cutHappened; });
}

bool CutProxy::cutDone() const
{
    std::lock_guard lock(d->mutex);
    return d->cutHappened;
}

int CutProxy::cuts() const
{
    std::lock_guard lock(d->mutex);
    return d->cutCount;
}

void CutProxy::cutNow()
{
    d->request([&] { ++d->cutNowRequests; });
}

void CutProxy::setDown(bool down)
{
    d->request([&] { d->down = down; });
}

void CutProxy::setStalled(bool stalled)
{
    d->request([&] { d->stalled = stalled; });
}

QStringList CutProxy::statements() const
{
    std::lock_guard lock(d->mutex);
    return d->executed;
}

// The proxy's thread.
void CutProxy::Impl::run()
{
    for (;;) {
        bool isDown;
        bool isStalled;
        bool cutAll;
        quint64 serving;
        {
            std::lock_guard lock(mutex);
            if (stop)
                return;
            isDown = down;
            isStalled = stalled;
            cutAll = cutNowRequests != cutNowSeen;
            cutNowSeen = cutNowRequests;
            serving = requested;
        }
        // Lines closed this way never had the answer an armed cut waits for.
        if (cutAll || isDown)
            for (Line& line : lines) {
                // A line an armed cut is closing already keeps its cut.
                if (!line.closing)
                    line.armedCut = 0;
                closeLine(line);
            }
        // Lines that are done: closed by a cut, or written out after their end.
        for (auto it = lines.begin(); it != lines.end();) {
            if (it->closing && it->client >= 0 && it->toClient.isEmpty() && it->toServer.isEmpty())
                closeLine(*it);
            if (it->client < 0) {
                if (it->armedCut) {
                    std::lock_guard lock(mutex);
                    // A cut armed again since then waits for its own.
                    if (it->armedCut == armNumber)
                        cutHappened = true;
                    ++cutCount;
                    changed.notify_all();
                }
                it = lines.erase(it);
            } else {
                ++it;
            }
        }
        {
            std::lock_guard lock(mutex);
            if (applied < serving) {
                applied = serving;
                changed.notify_all();
            }
        }

        // What to wait for: a line that is closing reads no more, and a
        // stalled proxy neither reads from the server nor writes to clients.
        std::vector<pollfd> fds{{wakeRead, POLLIN, 0}, {listener, POLLIN, 0}};
        std::vector<std::pair<Line*, bool>> owners{{nullptr, false}, {nullptr, false}};
        for (Line& line : lines) {
            short client = 0;
            short server = 0;
            if (!line.closing)
                client |= POLLIN;
            if (!line.closing && !isStalled)
                server |= POLLIN;
            if (!line.toClient.isEmpty() && !isStalled)
                client |= POLLOUT;
            if (!line.toServer.isEmpty())
                server |= POLLOUT;
            if (client) {
                fds.push_back({line.client, client, 0});
                owners.push_back({&line, true});
            }
            if (server) {
                fds.push_back({line.server, server, 0});
                owners.push_back({&line, false});
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            qFatal("CutProxy: poll: %s", strerror(errno));
        }
        if (fds[0].revents) {
            char drain[64];
            while (::read(wakeRead, drain, sizeof drain) > 0) {
            }
        }
        if (fds[1].revents)
            acceptClients(isDown);
        for (size_t i = 2; i < fds.size(); ++i) {
            auto [line, clientSide] = owners[i];
            const short got = fds[i].revents;
            if (!got || line->client < 0)
                continue;
            if ((got & POLLOUT) && !(clientSide && isStalled))
                writeTo(*line, clientSide);
            if (line->client >= 0 && (got & (POLLIN | POLLHUP | POLLERR)) && !line->closing)
                readFrom(*line, clientSide);
            else if (line->client >= 0 && (got & (POLLHUP | POLLERR)) && !(got & POLLOUT))
                closeLine(*line);   // closing, and that side is gone
        }
    }
}

void CutProxy::Impl::acceptClients(bool refuse)
{
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        if (refuse) {
            ::close(client);
            continue;
        }
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, socketPath.constData(), socketPath.size());
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            qWarning("CutProxy: cannot reach %s: %s", socketPath.constData(), strerror(errno));
            if (server >= 0)
                ::close(server);
            ::close(client);
            continue;
        }
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setNonBlocking(client);
        setNonBlocking(server);
        Line& line = lines.emplace_back();
        line.client = client;
        line.server = server;
    }
}

void CutProxy::Impl::closeLine(Line& line)
{
    if (line.client < 0)
        return;
    ::close(line.client);
    ::close(line.server);
    line.client = -1;
    line.server = -1;
}

void CutProxy::Impl::readFrom(Line& line, bool fromClient)
{
    char buffer[65536];
    const ssize_t n = ::recv(fromClient ? line.client : line.server, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        // That side ended: what the other side has not had yet still goes
        // to it (a client's Terminate, the server's last error).
        line.closing = true;
        if (fromClient)
            line.toClient.clear();
        else
            line.toServer.clear();
        return;
    }
    if (fromClient) {
        line.fromClient.append(buffer, n);
        parseClient(line);
    } else {
        line.fromServer.append(buffer, n);
        parseServer(line);
    }
}

void CutProxy::Impl::writeTo(Line& line, bool toClient)
{
    QByteArray& out = toClient ? line.toClient : line.toServer;
    const ssize_t n = ::send(toClient ? line.client : line.server, out.constData(), out.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n < 0) {
        closeLine(line);
        return;
    }
    out.remove(0, n);
}

// Records an executed statement; the number of the armed cut it completes (0 for none).
quint64 CutProxy::Impl::executes(const QByteArray& sql)
{
    std::lock_guard lock(mutex);
    executed << QString::fromUtf8(sql);
    if (!armed || !sql.contains(armText) || ++armSeen < armOccurrence)
        return 0;
    armed = false;
    return armNumber;
}

void CutProxy::Impl::simpleQuery(Line& line, const QByteArray& sql)
{
    // Qt's QPSQL driver prepares in SQL and executes the name with the
    // values written into the statement.
    static const QRegularExpression prepare(QStringLiteral("^\\s*PREPARE\\s+(\\S+?)\\s*(\\([^)]*\\))?\\s+AS\\s+"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression execute(QStringLiteral("^\\s*EXECUTE\\s+([^\\s(;]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression deallocate(QStringLiteral("^\\s*DEALLOCATE\\s+(PREPARE\\s+)?([^\\s;]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(sql);
    quint64 cut = 0;
    if (const auto m = prepare.match(text); m.hasMatch()) {
        line.sqlPrepared[m.captured(1).toLower()] = text.mid(m.capturedEnd()).toUtf8();
    } else if (const auto m = execute.match(text); m.hasMatch()) {
        const auto it = line.sqlPrepared.find(m.captured(1).toLower());
        cut = executes(it != line.sqlPrepared.end() ? it->second : sql);
    } else {
        if (const auto m = deallocate.match(text); m.hasMatch())
            line.sqlPrepared.erase(m.captured(2).toLower());
        cut = executes(sql);
    }
    line.answers.push_back(cut);
}

void CutProxy::Impl::parseClient(Line& line)
{
    QByteArray& in = line.fromClient;
    while (!line.closing && !in.isEmpty()) {
        if (line.opaque) {
            line.toServer += in;
            in.clear();
            return;
        }
        if (line.startup) {
            if (in.size() < 8)
                return;
            const quint32 length = be32(in.constData());
            if (length < 8 || length > kMaxStartup) {
                line.opaque = true;
                continue;
            }
            if (quint32(in.size()) < length)
                return;
            const quint32 code = be32(in.constData() + 4);
            if (code == kSslRequest || code == kGssEncRequest)
                ++line.rawAnswers;
            else if (code != kCancelRequest) {
                line.startup = false;
                line.answers.push_back(0);
            }
            line.toServer += in.left(length);
            in.remove(0, length);
            continue;
        }
        quint32 length = 0;
        const Framed framed = typedMessage(in, &length);
        if (framed == Framed::Partial)
            return;
        if (framed == Framed::NotOurs) {
            line.opaque = true;
            continue;
        }
        const char type = in.at(0);
        const QByteArray body = in.mid(5, length - 4);
        int pos = 0;
        switch (type) {
        case 'Q':
            simpleQuery(line, cstring(body, &pos));
            break;
        case 'P': {
            const QByteArray name = cstring(body, &pos);
            line.parsed[name] = cstring(body, &pos);
            break;
        }
        case 'B': {
            const QByteArray portal = cstring(body, &pos);
            const QByteArray statement = cstring(body, &pos);
            const auto it = line.parsed.find(statement);
            line.portals[portal] = Portal{it != line.parsed.end() ? it->second : QByteArray()};
            break;
        }
        case 'E': {
            const auto it = line.portals.find(cstring(body, &pos));
            // A portal run again for more rows is one execution.
            if (it != line.portals.end() && !it->second.executed) {
                it->second.executed = true;
                if (const quint64 cut = executes(it->second.sql))
                    line.syncCuts = cut;
            }
            break;
        }
        case 'C': {
            const char what = body.isEmpty() ? '\0' : body.at(0);
            pos = 1;
            const QByteArray name = cstring(body, &pos);
            if (what == 'S')
                line.parsed.erase(name);
            else if (what == 'P')
                line.portals.erase(name);
            break;
        }
        case 'S':
            line.answers.push_back(line.syncCuts);
            line.syncCuts = 0;
            break;
        case 'F':   // a function call is answered up to ReadyForQuery too
            line.answers.push_back(0);
            break;
        default:
            break;
        }
        line.toServer += in.left(length + 1);
        in.remove(0, length + 1);
    }
}

void CutProxy::Impl::parseServer(Line& line)
{
    QByteArray& in = line.fromServer;
    while (!line.closing && !in.isEmpty()) {
        if (line.opaque) {
            line.toClient += in;
            in.clear();
            return;
        }
        if (line.rawAnswers > 0) {
            // 'N': no encryption, the protocol goes on in plain text.
            --line.rawAnswers;
            if (in.at(0) != 'N')
                line.opaque = true;
            line.toClient += in.left(1);
            in.remove(0, 1);
            continue;
        }
        quint32 length = 0;
        const Framed framed = typedMessage(in, &length);
        if (framed == Framed::Partial)
            return;
        if (framed == Framed::NotOurs) {
            line.opaque = true;
            continue;
        }
        const char type = in.at(0);
        // The answers come in the order of the statements: the first one
        // owed is the one arriving.
        bool dropping = false;
        bool downAfter = false;
        if (!line.answers.empty() && line.answers.front()) {
            std::lock_guard lock(mutex);
            dropping = line.answers.front() == dropNumber;
            downAfter = downAfterDrop;
        }
        if (!dropping)
            line.toClient += in.left(length + 1);
        in.remove(0, length + 1);
        if (type == 'Z' && !line.answers.empty()) {
            const quint64 cut = line.answers.front();
            line.answers.pop_front();
            if (cut && dropping && downAfter) {
                std::lock_guard lock(mutex);
                down = true;
            }
            if (cut) {
                // The client gets this answer and nothing after it; the
                // server gets nothing more.
                line.closing = true;
                line.armedCut = cut;
                line.toServer.clear();
                in.clear();
            }
        }
    }
}
