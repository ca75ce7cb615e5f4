// The desk's statements are prepared once per server session and run again
// from there; a session that is lost takes them with it, and the next
// session prepares them anew. The program reaches its ledger through a
// proxy of the test's own that cuts the line.
#include <QtTest>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>

#include "CutProxy.h"
#include "Database.h"
#include "FieldInput.h"
#include "Navigation.h"
#include "PaymentsWindows.h"
#include "ServerConfig.h"
#include "ServerSession.h"
#include "Statement.h"
#include "StoreWait.h"
#include "QueriesWindows.h"
#include "TestFixture.h"
#include "cx_cxgn.h"
#include "jf_jfdj.h"

class StatementCacheTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    std::unique_ptr<CutProxy> proxy;

    void throughProxy()
    {
        proxy = std::make_unique<CutProxy>(CutProxy::socketPathFor(fx->conninfo()));
        QString error;
        Database::closeShared();
        QFile::remove(ConnFilePath());
        QVERIFY2(WriteConnFile(ConnFilePath(), proxy->throughProxy(fx->conninfo()), &error), qPrintable(error));
        QVERIFY2(Database::openShared(&error), qPrintable(error));
    }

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
    // Types the licence into a window's Text1 (a 京 as a keyboard that sends
    // it) and presses Enter, as a new action; the statements the server
    // answered meanwhile.
    static quint64 statementsOfLookup(QLineEdit* text1, const QString& licence)
    {
        nextAction();
        text1->setFocus();
        text1->clear();
        const quint64 before = ServerSession::answered(Database::shared().driver());
        TypeChars(text1, licence);
        QTest::keyClick(text1, Qt::Key_Return);
        return ServerSession::answered(Database::shared().driver()) - before;
    }
    void pay(jf_jfdj* w, const QString& day)
    {
        lookUp(w, "A1");
        w->Text7->setFocus();
        QTest::keyClicks(w->Text7, day);
        QTest::keyClick(w->Text7, Qt::Key_Return);
        nextAction();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
    }

    // The statements the program's session holds prepared on the server:
    // name and text.
    static QMap<QString, QString> preparedOnServer()
    {
        QMap<QString, QString> out;
        QSqlQuery q(Database::shared());
        if (!q.exec(QStringLiteral("SELECT name, statement FROM pg_prepared_statements")))
            qFatal("prepared: %s", qPrintable(q.lastError().text()));
        // The text as prepared ("PREPARE name AS ..."), without its name.
        while (q.next()) {
            const QString text = q.value(1).toString();
            const qsizetype as = text.indexOf(QLatin1String(" AS "));
            out.insert(q.value(0).toString(), as < 0 ? text : text.mid(as + 4));
        }
        return out;
    }
    static int backendPid()
    {
        QSqlQuery q(Database::shared());
        return q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next() ? q.value(0).toInt() : -1;
    }
    // The payments stored, counted on a session of the test's own.
    int payments() const
    {
        int n = -1;
        const QString name = QStringLiteral("tavrisk-test-direct");
        {
            QString error;
            QSqlDatabase db = Database::openServer(*ParseConninfo(fx->conninfo(), nullptr), name, &error);
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM sf")) && q.next())
                n = q.value(0).toInt();
        }
        Database::closeOwn(name);
        return n;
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

    // A lookup and a payment done twice prepare their statements once: the
    // second time runs the same prepared statements, and prepares nothing new.
    void statementsArePreparedOncePerSession()
    {
        jf_jfdj* w = paymentWindow();
        QVERIFY(w);
        lookUp(w, "A1");
        QCOMPARE(w->Text2->text(), QString("张三"));
        const QMap<QString, QString> afterLookup = preparedOnServer();
        QVERIFY2(!afterLookup.isEmpty(), "the lookup's statements are kept prepared");
        QVERIFY(store::KeptPrepared(Database::shared().driver()) > 0);
        lookUp(w, "A1");
        QCOMPARE(w->Text2->text(), QString("张三"));
        QCOMPARE(preparedOnServer(), afterLookup);

        fx->messages.clear();
        pay(w, "20061105");
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        const QMap<QString, QString> afterPayment = preparedOnServer();
        QVERIFY(afterPayment.size() > afterLookup.size());
        int inserts = 0;
        for (const QString& text : afterPayment)
            inserts += text.contains(QLatin1String("INSERT INTO sf"));
        QCOMPARE(inserts, 1);
        // The second payment is the first on a licence that has one: it
        // reads that payment (statements of their own); the third prepares
        // nothing the second did not.
        fx->messages.clear();
        pay(w, "20070205");
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        const QMap<QString, QString> afterSecond = preparedOnServer();
        for (auto it = afterPayment.cbegin(); it != afterPayment.cend(); ++it)
            QCOMPARE(afterSecond.value(it.key()), it.value());
        fx->messages.clear();
        pay(w, "20070505");
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        QCOMPARE(preparedOnServer(), afterSecond);
        QCOMPARE(payments(), 3);
    }

    // What a lookup costs on the server once its statements are prepared (a
    // first lookup of the same kind prepares them): the payment window's is
    // one statement for the practitioner, the licence's latest payment and
    // its latest that counts, whatever it finds; the query window's one for
    // the practitioner with the licence's history, from which come its
    // count, its total and the grid's first page, whatever it finds. For the
    // query window, the grid's rows and the total found.
    void lookupStatements_data()
    {
        QTest::addColumn<bool>("payment");
        QTest::addColumn<QString>("licence");
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint64>("statements");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("total");
        QTest::newRow("payment, paid before") << true << "A1" << "张三" << quint64(1) << 0 << "";
        QTest::newRow("payment, never paid") << true << "B2" << "李四" << quint64(1) << 0 << "";
        QTest::newRow("payment, no such licence") << true << "Z9" << "" << quint64(1) << 0 << "";
        QTest::newRow("history") << false << "A1" << "张三" << quint64(1) << 3 << "合计:270元";
        QTest::newRow("history, 京") << false << "京C3" << "王五" << quint64(1) << 2 << "合计:134元";
        QTest::newRow("history, none") << false << "B2" << "" << quint64(1) << 0 << "";
        QTest::newRow("history, no such licence") << false << "Z9" << "" << quint64(1) << 0 << "";
    }
    void lookupStatements()
    {
        QFETCH(bool, payment);
        QFETCH(QString, licence);
        QFETCH(QString, name);
        QFETCH(quint64, statements);
        QFETCH(int, rows);
        QFETCH(QString, total);
        fx->addPractitioner("B2", "李四");
        fx->addPractitioner("京C3", "王五");
        fx->addPayment("京C3", QDate(2006, 11, 20), QDate(2007, 1, 20), 90, 0, "1", "王五");
        fx->addPayment("京C3", QDate(2006, 12, 20), QDate(2007, 2, 20), 44.5, 0, "1", "王五");
        fx->addPayment("A1", QDate(2006, 11, 5), QDate(2007, 1, 5), 180, 0, "1", "张三");
        fx->addPayment("A1", QDate(2006, 12, 5), QDate(2007, 2, 5), 90, 0, "1", "张三");
        // The latest payment is void: the one before it is the one shown.
        const qint64 voided = fx->addPayment("A1", QDate(2007, 1, 5), QDate(2007, 5, 5), 270, 0, "1", "张三");
        fx->exec(QStringLiteral("UPDATE sf SET \"作废时间\" = '2007-01-05 10:00:00' WHERE id = %1").arg(voided));
        fx->setToday(QDate(2007, 1, 20));
        RegisterPaymentsWindows();
        RegisterQueriesWindows();
        fx->mdi();
        QWidget* w = Navigation::instance().show(payment ? WindowId::Payment : WindowId::Query);
        QVERIFY(w);
        auto* text1 = w->findChild<QLineEdit*>("Text1");
        auto* text2 = w->findChild<QLineEdit*>("Text2");
        QVERIFY(text1 && text2);
        // Its statements prepared, the same lookup again.
        statementsOfLookup(text1, licence);
        fx->messages.clear();
        QCOMPARE(statementsOfLookup(text1, licence), statements);
        QCOMPARE(text2->text(), name);
        if (auto* p = qobject_cast<jf_jfdj*>(w); p && licence == "A1") {
            QCOMPARE(p->Label11->text(), QString("2006-12-5"));
            QCOMPARE(p->Label12->text(), QString("2007-2-5"));
            QCOMPARE(p->seenLast, voided);
        }
        if (auto* q = qobject_cast<cx_cxgn*>(w); q && !name.isEmpty()) {
            QCOMPARE(q->DataGrid1->model()->rowCount(), rows);
            QCOMPARE(q->DataGrid1->caption(), FoundCaption(rows));
            QCOMPARE(q->Label13->text(), total);
            // The grid's rows are there without a statement of their own.
            const quint64 before = ServerSession::answered(Database::shared().driver());
            auto* m = q->DataGrid1->model();
            QCOMPARE(m->data(m->index(rows - 1, 0)).toString(), licence);
            QCOMPARE(ServerSession::answered(Database::shared().driver()), before);
        }
        // Not found (or no history): its one message; found: none.
        QCOMPARE(fx->messages.count(), name.isEmpty() ? 1 : 0);
    }

    // The line is cut after the statements were kept: the action that meets
    // the cut fails and says so, the kept statements are forgotten, and the
    // next action on the new session prepares them again and works (a
    // statement of the old session would be unknown there).
    void aLostSessionTakesItsStatementsWithIt()
    {
        throughProxy();
        jf_jfdj* w = paymentWindow();
        QVERIFY(w);
        lookUp(w, "A1");
        QCOMPARE(w->Text2->text(), QString("张三"));
        const int before = backendPid();
        const QMap<QString, QString> kept = preparedOnServer();
        QVERIFY(!kept.isEmpty());

        proxy->cutNow();
        fx->messages.clear();
        lookUp(w, "A1");
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY2(fx->messages.last().text.contains("数据库服务器"), qPrintable(fx->messages.last().text));
        QCOMPARE(w->Text2->text(), QString());
        QCOMPARE(store::KeptPrepared(Database::shared().driver()), 0);

        fx->messages.clear();
        lookUp(w, "A1");
        QCOMPARE(fx->messages.texts(), QStringList());
        QCOMPARE(w->Text2->text(), QString("张三"));
        QVERIFY(backendPid() != before);
        const QMap<QString, QString> again = preparedOnServer();
        QStringList textsAgain = again.values(), textsKept = kept.values();
        textsAgain.sort();
        textsKept.sort();
        QCOMPARE(textsAgain, textsKept);
        for (const QString& name : again.keys())
            QVERIFY2(!kept.contains(name), qPrintable(name));

        fx->messages.clear();
        pay(w, "20061105");
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        QCOMPARE(payments(), 1);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!TestFixture::onServer())
        qFatal("TAVRISK_TEST_STORE names no test server");
    StatementCacheTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_statementcache.moc"
