// The loopback proxy of the tests of a lost server connection: it forwards
// both ways, cuts a line right after the answer to a chosen statement, and
// stands in for a server that is down or that stops answering.
#include <QtTest>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <thread>

#include "CutProxy.h"
#include "ServerConfig.h"
#include "TestFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray int32(quint32 n)
{
    const quint32 be = htonl(n);
    return QByteArray(reinterpret_cast<const char*>(&be), 4);
}

QByteArray message(char type, const QByteArray& body)
{
    return type + int32(body.size() + 4) + body;
}

QByteArray cstr(const QByteArray& s)
{
    return s + '\0';
}

// A client that writes the protocol by hand: what libpq does not send here
// (a GSS encryption request, the extended protocol's messages).
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            qFatal("RawClient: connect: %s", strerror(errno));
    }
    ~RawClient() { ::close(m_fd); }

    void send(const QByteArray& bytes) { ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL); }

    // Reads until n bytes are there; false when the line ends or nothing
    // comes in time.
    bool fill(int n, int timeoutMs)
    {
        while (m_in.size() < n) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            m_in.append(buffer, got);
        }
        return true;
    }
    QByteArray byte(int timeoutMs)
    {
        if (!fill(1, timeoutMs))
            return QByteArray();
        const QByteArray b = m_in.left(1);
        m_in.remove(0, 1);
        return b;
    }
    // The types of the messages up to and including ReadyForQuery, the first
    // data row's first column in *value; false when the line ends first.
    bool answer(QByteArray* types, QByteArray* value = nullptr, int timeoutMs = 10000)
    {
        types->clear();
        for (;;) {
            if (!fill(5, timeoutMs))
                return false;
            const int length = int(ntohl(*reinterpret_cast<const quint32*>(m_in.constData() + 1)));
            if (!fill(1 + length, timeoutMs))
                return false;
            const char type = m_in.at(0);
            const QByteArray body = m_in.mid(5, length - 4);
            m_in.remove(0, 1 + length);
            *types += type;
            if (type == 'D' && value && value->isNull()) {
                // Int16 column count, Int32 length, the value.
                const int size = int(ntohl(*reinterpret_cast<const quint32*>(body.constData() + 2)));
                *value = body.mid(6, size);
            }
            if (type == 'Z')
                return true;
        }
    }
    // Whether the proxy closed the line (the end arrives in time).
    bool closed(int timeoutMs = 10000)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        char c;
        return ::recv(m_fd, &c, 1, 0) <= 0;
    }

private:
    int m_fd = -1;
    QByteArray m_in;
};

} // namespace

class CutProxyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    std::unique_ptr<CutProxy> proxy;
    QStringList m_connections;
    QString m_direct;

    // A QPSQL connection of its own by a libpq connection string.
    QSqlDatabase open(const QString& conninfo)
    {
        static int serial = 0;
        const QString name = QStringLiteral("cutproxy-%1").arg(++serial);
        m_connections << name;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(QStringLiteral("connect_timeout=10 ") + conninfo);
        db.open();
        return db;
    }
    QSqlDatabase viaProxy() { return open(proxy->throughProxy(fx->conninfo())); }
    // One connection straight to the server for the test's own looks.
    QSqlDatabase direct()
    {
        if (m_direct.isEmpty()) {
            open(fx->conninfo());
            m_direct = m_connections.last();
        }
        return QSqlDatabase::database(m_direct, false);
    }

    // The one value of a query, on a connection straight to the server.
    QVariant directValue(const QString& sql)
    {
        QSqlQuery q(direct());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }

    static QByteArray startupPacket(const QString& conninfo)
    {
        const auto config = ParseConninfo(conninfo, nullptr);
        const QByteArray body = int32(196608) + cstr("user") + cstr(config->user.toUtf8()) + cstr("database")
            + cstr(config->dbname.toUtf8()) + '\0';
        return int32(body.size() + 4) + body;
    }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        const QString socket = CutProxy::socketPathFor(fx->conninfo());
        QVERIFY2(QFileInfo::exists(socket), qPrintable(socket));
        proxy = std::make_unique<CutProxy>(socket);
        QVERIFY(QSqlQuery(direct()).exec(QStringLiteral("CREATE TABLE t (id integer, name text)")));
    }
    void cleanup()
    {
        for (const QString& name : std::as_const(m_connections)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        m_connections.clear();
        m_direct.clear();
        proxy.reset();
        fx.reset();
    }

    void socketPath_data()
    {
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("path");
        QTest::newRow("default port") << "host=/tmp/pg user=tavrisk dbname=x" << "/tmp/pg/.s.PGSQL.5432";
        QTest::newRow("port given") << "port=6543 host='/tmp/p g'" << "/tmp/p g/.s.PGSQL.6543";
        QTest::newRow("network host") << "host=db.example port=5432" << "";
    }
    void socketPath()
    {
        QFETCH(QString, conninfo);
        QFETCH(QString, path);
        QCOMPARE(CutProxy::socketPathFor(conninfo), path);
    }

    // Statements and their answers go through, prepared ones too (Qt's
    // driver prepares in SQL), on the ways a desk connects.
    void forwards_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("no encryption") << "plain";
        QTest::newRow("encryption asked for, refused") << "ssl";
        QTest::newRow("the program's clgl.conn") << "file";
    }
    void forwards()
    {
        QFETCH(QString, how);
        QString conninfo = proxy->throughProxy(fx->conninfo());
        if (how == QLatin1String("ssl")) {
            conninfo += QStringLiteral(" sslmode=prefer");   // libpq takes the last
        } else if (how == QLatin1String("file")) {
            // The fixture's file is there; WriteConnFile writes no file over another.
            QVERIFY(QFile::remove(ConnFilePath()));
            QString error;
            QVERIFY2(WriteConnFile(ConnFilePath(), conninfo, &error), qPrintable(error));
            const auto config = ReadConnFile(ConnFilePath(), &error);
            QVERIFY2(config, qPrintable(error));
            QCOMPARE(config->port, QString::number(proxy->port()));
            conninfo = config->conninfo;
        }
        QSqlDatabase db = open(conninfo);
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));

        QSqlQuery insert(db);
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)")));
        for (int id : {1, 2}) {
            insert.addBindValue(id);
            insert.addBindValue(QStringLiteral("张三 %1").arg(id));
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
            QCOMPARE(insert.numRowsAffected(), 1);
        }
        QSqlQuery select(db);
        QVERIFY(select.exec(QStringLiteral("SELECT name FROM t ORDER BY id")));
        QStringList names;
        while (select.next())
            names << select.value(0).toString();
        QCOMPARE(names, (QStringList{"张三 1", "张三 2"}));
        QCOMPARE(directValue(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);

        // Each execution once, as prepared; the preparation is none.
        const QStringList seen = proxy->statements();
        QCOMPARE(seen.filter(QStringLiteral("INSERT INTO t")).size(), 2);
        QVERIFY(seen.filter(QStringLiteral("PREPARE"), Qt::CaseInsensitive).isEmpty());
        QVERIFY(seen.contains(QStringLiteral("SELECT name FROM t ORDER BY id")));
        QVERIFY(!proxy->cutDone());
        QCOMPARE(proxy->cuts(), 0);
    }

    // The occurrence-th INSERT inside a transaction has its answer, the next
    // statement meets a closed line, and the server rolled the transaction
    // back; a new connection through the proxy works.
    void cutAfterTheAnswer_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<int>("occurrence");
        QTest::newRow("simple query, first") << false << 1;
        QTest::newRow("simple query, third") << false << 3;
        QTest::newRow("prepared, first") << true << 1;
        QTest::newRow("prepared, second") << true << 2;
    }
    void cutAfterTheAnswer()
    {
        QFETCH(bool, prepared);
        QFETCH(int, occurrence);
        QSqlDatabase db = viaProxy();
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery pid(db);
        QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
        const int session = pid.value(0).toInt();
        QVERIFY(db.transaction());
        // Armed before the statement is prepared: preparing does not count.
        proxy->cutAfterAnswer(QStringLiteral("INSERT INTO t"), occurrence);
        QSqlQuery insert(db);
        if (prepared)
            QVERIFY(insert.prepare(QStringLiteral("INSERT INTO t (id) VALUES (?)")));
        for (int id = 1; id <= occurrence; ++id) {
            // Also the statements in between go through.
            QSqlQuery other(db);
            QVERIFY2(other.exec(QStringLiteral("SELECT %1").arg(id)), qPrintable(other.lastError().text()));
            QVERIFY(!proxy->cutDone());
            bool ok;
            if (prepared) {
                insert.addBindValue(id);
                ok = insert.exec();
            } else {
                ok = insert.exec(QStringLiteral("INSERT INTO t (id) VALUES (%1)").arg(id));
            }
            QVERIFY2(ok, qPrintable(insert.lastError().text()));
            QCOMPARE(insert.numRowsAffected(), 1);
        }
        QSqlQuery next(db);
        QVERIFY(!next.exec(QStringLiteral("SELECT count(*) FROM t")));
        // It never reached the server.
        QVERIFY(proxy->statements().last().startsWith(QLatin1String("INSERT INTO t")));
        QVERIFY(proxy->waitCut(10000));
        QCOMPARE(proxy->cuts(), 1);
        QVERIFY(!db.commit());
        // The server's session ended, and with it the transaction.
        QTRY_COMPARE_WITH_TIMEOUT(
            directValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(session)).toInt(), 0,
            10000);
        QCOMPARE(directValue(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);

        QSqlDatabase again = viaProxy();
        QVERIFY2(again.isOpen(), qPrintable(again.lastError().text()));
        QSqlQuery q(again);
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO t (id) VALUES (9)")), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM t")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(directValue(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
        QCOMPARE(proxy->cuts(), 1);
    }

    // A client of its own words: the server's one-byte answers to both
    // encryption requests are passed on and the protocol is followed after
    // them; the extended protocol's Execute is counted, its Parse is not.
    void handWrittenProtocol_data()
    {
        QTest::addColumn<bool>("extended");
        QTest::newRow("simple query") << false;
        QTest::newRow("parse, bind, execute") << true;
    }
    void handWrittenProtocol()
    {
        QFETCH(bool, extended);
        RawClient client(proxy->port());
        client.send(int32(8) + int32(80877104));   // GSSENCRequest
        QCOMPARE(client.byte(10000), QByteArray("N"));
        client.send(int32(8) + int32(80877103));   // SSLRequest
        QCOMPARE(client.byte(10000), QByteArray("N"));
        client.send(startupPacket(fx->conninfo()));
        QByteArray types;
        QVERIFY(client.answer(&types));
        QVERIFY2(types.startsWith('R') && types.contains('K'), types.constData());

        proxy->cutAfterAnswer(QStringLiteral("40 + 2"));
        QByteArray value;
        if (extended) {
            client.send(message('P', cstr("s1") + cstr("SELECT 40 + 2") + QByteArray(2, '\0')) + message('S', {}));
            QVERIFY(client.answer(&types));
            QCOMPARE(types, QByteArray("1Z"));
            // Bind: portal, statement, no formats, no values, no result formats.
            client.send(message('B', cstr("") + cstr("s1") + QByteArray(6, '\0'))
                        + message('E', cstr("") + int32(0)) + message('S', {}));
            QVERIFY(client.answer(&types, &value));
            QCOMPARE(types, QByteArray("2DCZ"));
        } else {
            client.send(message('Q', cstr("SELECT 40 + 2")));
            QVERIFY(client.answer(&types, &value));
            QCOMPARE(types, QByteArray("TDCZ"));
        }
        QCOMPARE(value, QByteArray("42"));
        QVERIFY(client.closed());
        QVERIFY(proxy->waitCut(10000));
        QCOMPARE(proxy->statements(), QStringList{"SELECT 40 + 2"});
    }

    // Every open line closed at once; afterwards connecting works again at
    // once (a cut), or only once the proxy is up again (down).
    void closingEveryLine_data()
    {
        QTest::addColumn<bool>("down");
        QTest::newRow("cut now") << false;
        QTest::newRow("down, then up") << true;
    }
    void closingEveryLine()
    {
        QFETCH(bool, down);
        QList<QSqlDatabase> lines;
        for (int i = 0; i < 2; ++i) {
            lines << viaProxy();
            QVERIFY2(lines.last().isOpen(), qPrintable(lines.last().lastError().text()));
            QVERIFY(QSqlQuery(lines.last()).exec(QStringLiteral("SELECT 1")));
        }
        if (down)
            proxy->setDown(true);
        else
            proxy->cutNow();
        for (const QSqlDatabase& db : std::as_const(lines))
            QVERIFY(!QSqlQuery(db).exec(QStringLiteral("SELECT 1")));
        const quint16 port = proxy->port();
        if (down) {
            QSqlDatabase refused = viaProxy();
            QVERIFY(!refused.isOpen());
            proxy->setDown(false);
        }
        QCOMPARE(proxy->port(), port);
        QSqlDatabase db = viaProxy();
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("SELECT 1")));
        QCOMPARE(proxy->cuts(), 0);
    }

    // Stalled, the client's statement gets no answer; once unstalled, the
    // answer held back arrives.
    void stalledAnswerComesLate()
    {
        QSqlDatabase db = viaProxy();
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        proxy->setStalled(true);
        std::atomic<bool> unstalled = false;
        std::thread later([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            unstalled = true;
            proxy->setStalled(false);
        });
        QSqlQuery q(db);
        const bool ok = q.exec(QStringLiteral("SELECT 'late'"));
        const bool answeredAfter = unstalled;
        later.join();
        QVERIFY2(ok, qPrintable(q.lastError().text()));
        QVERIFY(answeredAfter);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("late"));

        // A client with a short wait of its own sees nothing while stalled.
        RawClient client(proxy->port());
        client.send(startupPacket(fx->conninfo()));
        QByteArray types;
        QVERIFY(client.answer(&types));
        proxy->setStalled(true);
        client.send(message('Q', cstr("SELECT 1")));
        QVERIFY(!client.answer(&types, nullptr, 300));
        proxy->setStalled(false);
        QVERIFY(client.answer(&types));
        QCOMPARE(types, QByteArray("TDCZ"));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!TestFixture::onServer())
        qFatal("TAVRISK_TEST_STORE names no test server");
    CutProxyTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cutproxy.moc"
