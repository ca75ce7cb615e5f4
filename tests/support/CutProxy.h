#pragma once
// A loopback TCP proxy in front of the test server's Unix socket, for the
// tests of a server connection that goes away at a chosen moment.
//
// It listens on 127.0.0.1 (an ephemeral port); every client it accepts gets a
// connection of its own to the server's socket (a line), and the bytes go
// both ways. It reads the PostgreSQL wire protocol (v3) on both directions of
// each line, as far as it needs to know which statement an answer belongs to:
// the client's startup packet (and SSL / GSS encryption requests, whose
// one-byte answer it passes on), simple queries, the extended protocol's
// Parse / Bind / Execute / Sync, and statements prepared in SQL
// (PREPARE name AS ... / EXECUTE name (...), which is what Qt's QPSQL driver
// sends for a prepared QSqlQuery); on the server's side ReadyForQuery ends an
// answer.
//
// The proxy runs on a thread of its own (poll() on plain sockets), so a test
// may block the main thread in a window or a QSqlQuery while lines are
// forwarded. Every public function may be called from any thread; those that
// change the lines return once the proxy has done it.
#include <QString>
#include <QStringList>
#include <memory>

class CutProxy {
public:
    // unixSocketPath: the server's socket file (socketPathFor()).
    explicit CutProxy(const QString& unixSocketPath);
    ~CutProxy();
    CutProxy(const CutProxy&) = delete;
    CutProxy& operator=(const CutProxy&) = delete;

    quint16 port() const;

    // The socket file of the server a libpq connection string names by a
    // directory (host=/some/dir): <dir>/.s.PGSQL.<port>, port 5432 unless
    // port= says otherwise. Empty when the host is no directory.
    static QString socketPathFor(const QString& conninfo);
    // conninfo with host and port of this proxy instead of its own, and
    // without encryption: "... host=127.0.0.1 port=P sslmode=disable
    // gssencmode=disable" (what a test writes into clgl.conn).
    QString throughProxy(const QString& conninfo) const;

    // Arms a cut: once the occurrence-th statement executed (on any line)
    // whose SQL text contains sqlContains has been answered, up to and
    // including the ReadyForQuery that ends the answer, that line is closed
    // on both sides at once, before anything more is forwarded either way.
    // The client has its result; its next statement meets a closed line, and
    // the server's session ends (what was open is rolled back). Executed
    // means a simple query with that text, an EXECUTE of a statement prepared
    // in SQL with it, or an Execute of a portal bound to a statement parsed
    // with it; preparing alone does not count. A new call replaces a cut
    // that has not happened yet.
    void cutAfterAnswer(const QString& sqlContains, int occurrence = 1);
    // Arms a cut as cutAfterAnswer does (its first occurrence), but the
    // statement's answer never reaches the client: the server has done it,
    // the client meets a line closed while it waits. thenDown: the proxy
    // goes down at that moment (setDown), so the client cannot ask again.
    void dropAnswer(const QString& sqlContains, bool thenDown = false);
    // Whether the cut armed last has happened (waits up to timeoutMs for it).
    bool waitCut(int timeoutMs);
    bool cutDone() const;
    // How many lines armed cuts have closed so far.
    int cuts() const;

    // Closes every open line at once; new connections are served as before.
    void cutNow();
    // Down: every open line is closed and every new connection is closed as
    // soon as it is accepted (connecting fails as with a server that went
    // away). Up: served again, on the same port.
    void setDown(bool down);
    // Stalled: nothing is forwarded from the server to the clients (they
    // wait for answers that do not come); unstalled, what was held goes on.
    void setStalled(bool stalled);

    // The SQL texts executed so far on every line, in order; an EXECUTE of a
    // statement prepared in SQL and an Execute of a portal appear as the text
    // that was prepared.
    QStringList statements() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
