// A connection to the server lost during work: the action that met it says
// so and stores nothing of itself, never a half, and the next action
// connects again. The program reaches its ledger through a proxy of the
// test's own that cuts the line at a chosen moment, goes down, or stops
// passing answers on.
#include <QtTest>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextEdit>
#include <csignal>
#include <sys/types.h>

#include "CutProxy.h"
#include "DataGrid.h"
#include "Database.h"
#include "Navigation.h"
#include "OtherDesk.h"
#include "PaymentsWindows.h"
#include "QueryTestSupport.h"
#include "QueriesWindows.h"
#include "RegistryWindows.h"
#include "ServerConfig.h"
#include "ServerSession.h"
#include "StoreWait.h"
#include "TestFixture.h"
#include "cx_cxgn.h"
#include "dj_cyrydj.h"
#include "dj_cyryxg.h"
#include "jf_jfdj.h"

namespace {

// A server process stopped for a while: it goes on when this ends, whatever
// the test did meanwhile, and at the latest after a minute even when this
// test dies first (a stopped backend would keep the server from stopping).
class Stopped {
public:
    explicit Stopped(int pid) : m_pid(pid)
    {
        QProcess::startDetached("sh", {"-c", QString("sleep 60; kill -CONT %1").arg(pid)});
        ::kill(m_pid, SIGSTOP);
    }
    ~Stopped() { resume(); }
    void resume()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    int m_pid;
};

} // namespace

class ConnectionLostTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    std::unique_ptr<CutProxy> proxy;

    // The program's ledger is reached through the proxy from now on.
    void throughProxy()
    {
        proxy = std::make_unique<CutProxy>(CutProxy::socketPathFor(fx->conninfo()));
        QString error;
        Database::closeShared();
        QFile::remove(ConnFilePath());
        QVERIFY2(WriteConnFile(ConnFilePath(), proxy->throughProxy(fx->conninfo()), &error), qPrintable(error));
        QVERIFY2(Database::openShared(&error), qPrintable(error));
    }

    // One action of the operator ends: the program waits for input again.
    static void nextAction() { StoreWait::idle(); }

    jf_jfdj* paymentWindow()
    {
        RegisterPaymentsWindows();
        fx->mdi();
        return qobject_cast<jf_jfdj*>(Navigation::instance().show(WindowId::Payment));
    }
    void lookUp(jf_jfdj* w, const QString& licence)
    {
        nextAction();
        w->Text1->setFocus();
        w->Text1->clear();
        QTest::keyClicks(w->Text1, licence);
        QTest::keyClick(w->Text1, Qt::Key_Return);
    }
    void readyToPay(jf_jfdj* w)
    {
        lookUp(w, "A1");
        w->Text7->setFocus();
        QTest::keyClicks(w->Text7, "20061105");
        QTest::keyClick(w->Text7, Qt::Key_Return);
    }

    // A table's rows in append order, read on a session of the test's own
    // straight to the server (not through the proxy, and not disturbing the
    // program's own connection).
    QList<QVariantMap> rows(const QString& table) const
    {
        QList<QVariantMap> out;
        const QString name = QStringLiteral("tavrisk-test-direct");
        {
            QString error;
            QSqlDatabase db = Database::openServer(*ParseConninfo(fx->conninfo(), nullptr), name, &error);
            if (!db.isOpen())
                qFatal("direct: %s", qPrintable(error));
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table)))
                qFatal("direct: %s", qPrintable(q.lastError().text()));
            while (q.next()) {
                QVariantMap m;
                for (int i = 0; i < q.record().count(); ++i)
                    m.insert(q.record().fieldName(i), q.value(i));
                out << m;
            }
        }
        Database::closeOwn(name);
        return out;
    }
    int count(const QString& table) const { return int(rows(table).size()); }

    // The rows of the ledger's tables and its journal.
    QList<QList<QVariantMap>> ledger() const
    {
        return {rows("sf"), rows("cyry"), rows("rz")};
    }

    // Every journal row of a change points at a row of its table, and its
    // values after are that row's.
    void journalPointsAtRealRows()
    {
        for (const QVariantMap& j : rows("rz")) {
            const QString table = j.value("数据表").toString();
            // The fixture's own seeds are journalled as changes made outside
            // the program; a seeded payment may be gone since.
            if (table.isEmpty() || j.value("修改后").isNull() || j.value("来源").toString() == "程序外")
                continue;
            QVERIFY2(j.value("修改后").toString() != "{}", qPrintable(j.value("操作").toString()));
            bool found = false;
            for (const QVariantMap& r : rows(table))
                found = found || r.value("id").toLongLong() == j.value("记录号").toLongLong();
            QVERIFY2(found, qPrintable(j.value("操作").toString()));
        }
    }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        ServerSession::setTimeoutMs(20000);
        nextAction();
        fx->addPractitioner("A1", "张三", {{"性别", "男"}, {"登记日期", QDate(2006, 1, 5)}});
    }
    void cleanup()
    {
        fx.reset();
        proxy.reset();
    }

    // The line is cut right after the server has answered one statement of
    // an action, before the next: nothing of the action is stored, the clerk
    // is told the connection was lost and that it was not saved, and the
    // same action done again stores it whole.
    void aCutInsideAnActionStoresNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("storedAtOnce");
        QTest::newRow("payment: the licence's lock") << "payment" << "pg_advisory_xact_lock" << false;
        QTest::newRow("payment: its row") << "payment" << "INSERT INTO sf" << false;
        // The journal row is the server's trigger's: the change is named first.
        QTest::newRow("payment: its journal row named") << "payment" << "set_config" << false;
        QTest::newRow("payment: its transaction's number") << "payment" << "txid_current" << false;
        QTest::newRow("payment: the commit answered") << "payment" << "COMMIT" << true;
        QTest::newRow("registration: its row") << "registration" << "INSERT INTO cyry" << false;
        QTest::newRow("registration: its journal row named") << "registration" << "set_config" << false;
        QTest::newRow("amendment: its row") << "amendment" << "UPDATE cyry" << false;
        QTest::newRow("deletion of a payment: its row") << "deletion" << "DELETE FROM sf" << false;
    }
    void aCutInsideAnActionStoresNothing()
    {
        QFETCH(QString, action);
        QFETCH(QString, statement);
        QFETCH(bool, storedAtOnce);
        if (action == "deletion") {
            fx->addPayment("A1", QDate(2006, 9, 1), QDate(2006, 10, 1), 90);
            fx->addPayment("A1", QDate(2006, 10, 1), QDate(2006, 11, 1), 90);
        }
        throughProxy();

        // Everything up to the action itself; then the action, once or again.
        std::function<void()> act;
        QString done;
        QString notDone = "没有保存";
        if (action == "payment") {
            jf_jfdj* w = paymentWindow();
            QVERIFY(w);
            readyToPay(w);
            QVERIFY(w->Command1->isEnabled());
            act = [w] { QTest::mouseClick(w->Command1, Qt::LeftButton); };
            done = "   交费成功!  ";
        } else if (action == "registration") {
            RegisterRegistryWindows();
            fx->mdi();
            auto* w = qobject_cast<dj_cyrydj*>(Navigation::instance().show(WindowId::Register));
            QVERIFY(w);
            w->Text1->setText("B2");
            w->Text2->setText("李四");
            w->Text5->setText("110101198101010018");
            w->Text7->setFocus();
            QTest::keyClick(w->Text7, Qt::Key_Return);
            QVERIFY(w->Command2->isEnabled());
            act = [w] { QTest::mouseClick(w->Command2, Qt::LeftButton); };
            done = "新牌证号发行成功！";
        } else if (action == "amendment") {
            RegisterRegistryWindows();
            fx->mdi();
            auto* w = qobject_cast<dj_cyryxg*>(Navigation::instance().show(WindowId::Amend));
            QVERIFY(w);
            w->Text1->setFocus();
            QTest::keyClicks(w->Text1, "A1");
            QTest::keyClick(w->Text1, Qt::Key_Return);
            QCOMPARE(w->Text2->text(), QString("张三"));
            w->Text2->setText("张三丰");
            act = [w] { QTest::mouseClick(w->Command2, Qt::LeftButton); };
            done = "信息修改成功！";
        } else {
            RegisterQueriesWindows();
            fx->mdi();
            auto* w = qobject_cast<cx_cxgn*>(Navigation::instance().show(WindowId::Query));
            QVERIFY(w);
            w->Text1->setFocus();
            QTest::keyClicks(w->Text1, "A1");
            QTest::keyClick(w->Text1, Qt::Key_Return);
            QCOMPARE(w->DataGrid1->model()->rowCount(), 2);
            w->DataGrid1->view()->setCurrentIndex(w->DataGrid1->model()->index(0, 0));
            act = [w] { QTest::mouseClick(w->Command12, Qt::LeftButton); };
            notDone = "没有删除任何记录";
        }

        const auto before = ledger();
        fx->messages.clear();
        proxy->cutAfterAnswer(statement);
        nextAction();
        act();
        QVERIFY2(proxy->waitCut(10000), qPrintable(proxy->statements().join("\n")));
        if (storedAtOnce) {
            QCOMPARE(fx->messages.texts(), QStringList{done});
            QCOMPARE(count("sf"), before[0].size() + 1);
            QCOMPARE(rows("rz").size(), before[2].size() + 1);
            journalPointsAtRealRows();
            return;
        }
        QCOMPARE(fx->messages.count(), 1);
        const QString said = fx->messages.last().text;
        QVERIFY2(said.contains("连接断开") && said.contains(notDone), qPrintable(said));
        QCOMPARE(ledger(), before);

        // The next action connects again and does it whole.
        fx->messages.clear();
        nextAction();
        if (action == "deletion") {
            // Deleting reopens the window; what it shows is what was left.
            auto* w = qobject_cast<cx_cxgn*>(Navigation::instance().window(WindowId::Query));
            QCOMPARE(w->DataGrid1->model()->rowCount(), 2);
            act();
            QCOMPARE(fx->messages.count(), 0);
            QCOMPARE(count("sf"), before[0].size() - 1);
        } else {
            act();
            QCOMPARE(fx->messages.texts(), QStringList{done});
        }
        QCOMPARE(rows("rz").size(), before[2].size() + 1);
        journalPointsAtRealRows();
    }

    // The answer to the COMMIT itself is lost with the line: the server is
    // asked on a session of its own whether it was stored, and the clerk is
    // told what is true. When the server cannot be asked either, the clerk is
    // told it is not known, and no second payment can be taken on the same
    // lookup.
    void aCommitWhoseAnswerIsLost_data()
    {
        QTest::addColumn<bool>("serverOutOfReach");
        QTest::newRow("the server asked") << false;
        QTest::newRow("the server out of reach") << true;
    }
    void aCommitWhoseAnswerIsLost()
    {
        QFETCH(bool, serverOutOfReach);
        throughProxy();
        jf_jfdj* w = paymentWindow();
        QVERIFY(w);
        readyToPay(w);
        fx->messages.clear();
        proxy->dropAnswer("COMMIT", serverOutOfReach);
        nextAction();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QVERIFY(proxy->waitCut(10000));
        // The server stored it either way: its answer alone was lost.
        QCOMPARE(count("sf"), 1);
        // The payment's row beside the seed's (the practitioner added outside the program).
        QCOMPARE(rows("rz").size(), 2);
        QCOMPARE(rows("rz").last()["操作"].toString(), QString("交费"));
        journalPointsAtRealRows();
        QCOMPARE(fx->messages.count(), 1);
        const QString said = fx->messages.last().text;
        if (!serverOutOfReach) {
            QCOMPARE(said, QString("   交费成功!  "));
            return;
        }
        QVERIFY2(said.contains("无法确定") && said.contains("交费"), qPrintable(said));
        QVERIFY(!w->Command1->isEnabled());
        proxy->setDown(false);
        // A new lookup shows the payment that was stored.
        lookUp(w, "A1");
        QCOMPARE(w->Label12->text(), QString("2007-2-5"));
        QVERIFY(w->Command1->isEnabled());
    }

    // The server goes down between two lookups: every lookup says so, shows
    // nothing and leaves 确认交纳 disabled, also for a licence that is not
    // registered; nothing is stored when it comes back until a lookup works.
    void aServerThatIsDownFailsEveryLookup()
    {
        throughProxy();
        jf_jfdj* w = paymentWindow();
        QVERIFY(w);
        lookUp(w, "A1");
        QCOMPARE(w->Text2->text(), QString("张三"));
        QVERIFY(w->Command1->isEnabled());

        proxy->setDown(true);
        fx->messages.clear();
        for (const char* licence : {"A1", "A1", "ZZ99"}) {
            const int shown = fx->messages.count();
            lookUp(w, licence);
            QCOMPARE(fx->messages.count(), shown + 1);
            const QString said = fx->messages.last().text;
            QVERIFY2(said.contains("数据库服务器") && !said.contains("无此牌"), qPrintable(said));
            QCOMPARE(w->Text1->text(), QString(licence));
            for (QLineEdit* e : {w->Text2, w->Text3, w->Text4, w->Text14})
                QCOMPARE(e->text(), QString());
            QCOMPARE(w->Label12->text(), QString());
            QVERIFY(!w->Command1->isEnabled());
        }
        QTest::mouseClick(w->Command1, Qt::LeftButton);

        proxy->setDown(false);
        QCOMPARE(count("sf"), 0);
        fx->messages.clear();
        lookUp(w, "ZZ99");
        QCOMPARE(fx->messages.texts(), QStringList{"   无此牌正号!请核查!   "});
        QVERIFY(!w->Command1->isEnabled());
        fx->messages.clear();
        readyToPay(w);
        QVERIFY(w->Command1->isEnabled());
        nextAction();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        QCOMPARE(count("sf"), 1);
    }

    // The server goes down after a lookup: the payment says the line is gone
    // and that it was not saved; when the server is back, the next press stores it.
    void aPaymentWhileTheServerIsDown()
    {
        throughProxy();
        jf_jfdj* w = paymentWindow();
        QVERIFY(w);
        readyToPay(w);
        QCOMPARE(w->Text10->text(), QString("2007-2-05"));
        proxy->setDown(true);
        fx->messages.clear();
        nextAction();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.count(), 1);
        const QString said = fx->messages.last().text;
        QVERIFY2(said.contains("数据库服务器") && said.contains("本次交费没有保存"), qPrintable(said));
        // Once more while it is down: said again, and it does not wait twice
        // as long for a server that it already found gone.
        fx->messages.clear();
        nextAction();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY2(fx->messages.last().text.contains("本次交费没有保存"), qPrintable(fx->messages.last().text));

        proxy->setDown(false);
        QCOMPARE(count("sf"), 0);
        QCOMPARE(rows("rz").size(), 1);   // the seed's alone
        fx->messages.clear();
        nextAction();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        QCOMPARE(count("sf"), 1);
        // The payment's row beside the seed's (the practitioner added outside the program).
        QCOMPARE(rows("rz").size(), 2);
        QCOMPARE(rows("rz").last()["操作"].toString(), QString("交费"));
        journalPointsAtRealRows();
    }

    // The server's process for this desk stops answering (stopped by a
    // signal, as a hung server or a network that drops everything would
    // be): the statement fails once its time is up, with words that say so.
    void aServerThatStopsAnsweringIsTold()
    {
        ServerSession::setTimeoutMs(1000);
        throughProxy();
        jf_jfdj* w = paymentWindow();
        QVERIFY(w);
        lookUp(w, "A1");
        QCOMPARE(w->Text2->text(), QString("张三"));
        int pid = 0;
        {
            QSqlQuery q(Database::shared());
            QVERIFY(q.exec("SELECT pg_backend_pid()") && q.next());
            pid = q.value(0).toInt();
        }
        fx->messages.clear();
        QElapsedTimer clock;
        {
            Stopped stopped(pid);
            clock.start();
            lookUp(w, "A1");
            qInfo("the lookup was told after %lld ms", clock.elapsed());
        }
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY2(fx->messages.last().text.contains("没有响应"), qPrintable(fx->messages.last().text));
        QCOMPARE(w->Text2->text(), QString());
        QVERIFY(!w->Command1->isEnabled());

        fx->messages.clear();
        lookUp(w, "A1");
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->Text2->text(), QString("张三"));
    }

    // The connection lost while nobody was working (a server restarted
    // overnight): the first action says so, the next one works.
    void aPaymentWhenTheConnectionIsLost()
    {
        jf_jfdj* w = paymentWindow();
        QVERIFY(w);
        readyToPay(w);
        QCOMPARE(w->Text10->text(), QString("2007-2-05"));

        QSqlQuery q(Database::shared());
        QVERIFY(q.exec("SELECT pg_backend_pid()") && q.next());
        const int pid = q.value(0).toInt();
        q.finish();
        OtherDesk admin;
        QVERIFY(admin.exec(QString("SELECT pg_terminate_backend(%1)").arg(pid)));
        QVERIFY(admin.exec(QString("DO $$BEGIN WHILE EXISTS (SELECT 1 FROM pg_stat_activity WHERE pid = %1) "
                                   "LOOP PERFORM pg_sleep(0.01); END LOOP; END$$")
                               .arg(pid)));
        fx->messages.clear();
        nextAction();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.count(), 1);
        const QString text = fx->messages.last().text;
        QVERIFY2(text.contains("连接断开") && text.contains("本次交费没有保存"), qPrintable(text));
        QVERIFY(w->Command1->isEnabled());

        nextAction();
        QCOMPARE(count("sf"), 0);
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        QCOMPARE(count("sf"), 1);
    }

    // A long list's rows are read page by page long after its run. A page
    // met by a lost session shows empty, and the clerk is told once: not
    // again for the next pages, nor for the next actions while the server
    // stays away (the box's own closing is an action: telling each time
    // would never end). Once the server is back the next action opens the
    // session anew and the rows are there; a later loss is told again.
    void aGridPageAfterTheConnectionIsLost()
    {
        constexpr int kRows = 1500;
        QVERIFY(fx->exec("BEGIN"));
        for (int i = 0; i < kRows; ++i)
            fx->addPayment(QStringLiteral("L%1").arg(i, 5, 10, QChar('0')), QDate(2006, 3, 1).addDays(i % 28),
                           QDate(2006, 4, 1), 90 + i % 7);
        QVERIFY(fx->exec("COMMIT"));
        throughProxy();
        RegisterQueriesWindows();
        fx->mdi();
        cx_cxgn* w = OpenQueryWindow();
        QVERIFY(w);
        w->SSTab1->setCurrentIndex(2);
        w->DTPicker1->setDate(QDate(2006, 3, 1));
        w->DTPicker2->setDate(QDate(2006, 3, 31));
        ChooseFromList(w->Combo1, 0);
        nextAction();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        PagedQueryModel* m = w->DataGrid2->model();
        QCOMPARE(m->rowCount(), kRows);
        QCOMPARE(m->rawValue(0, "牌证号").toString(), QString("L00000"));
        auto licence = [](int row) { return QStringLiteral("L%1").arg(row, 5, 10, QChar('0')); };

        proxy->setDown(true);
        fx->messages.clear();
        nextAction();
        QVERIFY(!m->rawValue(kRows - 1, "牌证号").isValid());
        QVERIFY(!m->rawValue(kRows / 2, "牌证号").isValid());
        QTRY_COMPARE(fx->messages.count(), 1);
        const QString text = fx->messages.last().text;
        QVERIFY2(text.startsWith("查询失败：") && text.contains("数据库服务器"), qPrintable(text));
        nextAction();
        QVERIFY(!m->rawValue(kRows - 1, "牌证号").isValid());
        QCoreApplication::processEvents();
        QCOMPARE(fx->messages.count(), 1);

        proxy->setDown(false);
        nextAction();
        QCOMPARE(m->rawValue(kRows - 1, "牌证号").toString(), licence(kRows - 1));
        QCOMPARE(m->rawValue(kRows / 2, "牌证号").toString(), licence(kRows / 2));
        QCoreApplication::processEvents();
        QCOMPARE(fx->messages.count(), 1);

        proxy->cutNow();
        nextAction();
        QVERIFY(!m->rawValue(kRows / 3, "牌证号").isValid());
        QTRY_COMPARE(fx->messages.count(), 2);
        QVERIFY2(fx->messages.last().text.contains("连接断开"), qPrintable(fx->messages.last().text));
        nextAction();
        QCOMPARE(m->rawValue(kRows / 3, "牌证号").toString(), licence(kRows / 3));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!TestFixture::onServer())
        qFatal("TAVRISK_TEST_STORE names no test server");
    ConnectionLostTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_connectionlost.moc"
