// A connection to the server lost during work: the action says so and stores
// nothing, and the next action connects again.
#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

#include "Database.h"
#include "Navigation.h"
#include "OtherDesk.h"
#include "PaymentsWindows.h"
#include "StoreWait.h"
#include "TestFixture.h"
#include "jf_jfdj.h"

class ConnectionLostTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

    // The server ends the session of the program's shared connection (a
    // restart, an administrator, a network that went).
    void loseTheConnection()
    {
        QSqlQuery q(Database::shared());
        QVERIFY(q.exec("SELECT pg_backend_pid()") && q.next());
        const int pid = q.value(0).toInt();
        q.finish();
        OtherDesk admin;
        QVERIFY(admin.exec(QString("SELECT pg_terminate_backend(%1)").arg(pid)));
        QVERIFY(admin.exec(QString("DO $$BEGIN WHILE EXISTS (SELECT 1 FROM pg_stat_activity WHERE pid = %1) "
                                   "LOOP PERFORM pg_sleep(0.01); END LOOP; END$$")
                               .arg(pid)));
    }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        StoreWait::idle();
    }
    void cleanup() { fx.reset(); }

    void aPaymentWhenTheConnectionIsLost()
    {
        fx->addPractitioner("A1", "张三", {{"性别", "男"}, {"登记日期", QDate(2006, 1, 5)}});
        RegisterPaymentsWindows();
        fx->mdi();
        auto* w = qobject_cast<jf_jfdj*>(Navigation::instance().show(WindowId::Payment));
        QVERIFY(w);
        w->Text1->setFocus();
        QTest::keyClicks(w->Text1, "A1");
        QTest::keyClick(w->Text1, Qt::Key_Return);
        w->Text7->setFocus();
        QTest::keyClicks(w->Text7, "20061105");
        QTest::keyClick(w->Text7, Qt::Key_Return);
        QCOMPARE(w->Text10->text(), QString("2007-2-05"));

        loseTheConnection();
        fx->messages.clear();
        StoreWait::idle();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.count(), 1);
        const QString text = fx->messages.last().text;
        QVERIFY2(text.contains("连接断开") && text.contains("没有保存"), qPrintable(text));
        QVERIFY(w->Command1->isEnabled());

        // The next action connects again; nothing of the first was stored.
        StoreWait::idle();
        QCOMPARE(fx->count("sf"), 0);
        fx->messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"   交费成功!  "});
        QCOMPARE(fx->count("sf"), 1);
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
