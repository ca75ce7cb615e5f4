// A store that cannot answer: a file held by another program, a full disk.
// A failed query is told apart from "not found", an action waits once, and a
// refused write stores nothing and leaves the file whole.
#include <QEventLoop>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include "Database.h"
#include "FileHold.h"
#include "QueryControl.h"
#include "RecordView.h"
#include "StoreFailure.h"
#include "StoreWait.h"
#include "TestFixture.h"

namespace {

QString integrity()
{
    QSqlQuery q(Database::shared());
    return q.exec("PRAGMA integrity_check") && q.next() ? q.value(0).toString() : QString();
}

} // namespace

class StoreFailureTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

private slots:
    void init() { fx = std::make_unique<TestFixture>(); }
    void cleanup() { fx.reset(); }

    void aFailedLookupIsNeitherFoundNorNotFound()
    {
        ShortStoreWait shortWait;
        fx->addPractitioner("A1", "张三");
        fx->addPractitioner("B2", "李四");
        RecordView v;
        v.setSource("cyry");
        QVERIFY(v.findFirst("牌证号", "A1"));
        QCOMPARE(v.field("姓名").toString(), QString("张三"));

        FileHold hold(fx->dbPath());
        QVERIFY(hold.isHeld());
        QVERIFY(!v.findFirst("牌证号", "B2"));
        QVERIFY(v.failed());
        QVERIFY(!v.noMatch());
        QCOMPARE(v.failure().failure, StoreFailure::InUse);
        // The earlier row is not taken for the answer.
        QVERIFY(!v.hasCurrent());
        QVERIFY(v.field("姓名").isNull());
        QVERIFY(!v.moveLast());
        QVERIFY(v.failed());
        hold.release();

        QVERIFY(!v.findFirst("牌证号", "C3"));
        QVERIFY(v.noMatch());
        QVERIFY(!v.failed());
        QVERIFY(v.findFirst("牌证号", "B2"));
        QCOMPARE(v.field("姓名").toString(), QString("李四"));
    }

    void oneActionWaitsOnceForAllItsStatements()
    {
        ShortStoreWait shortWait;
        fx->addPractitioner("A1", "张三");
        FileHold hold(fx->dbPath());
        QVERIFY(hold.isHeld());
        const int before = StoreWait::waitsBegun();
        {
            StoreAction action;
            RecordView people;
            people.setSource("cyry");
            QVERIFY(!people.refresh());
            QueryControl payments;
            payments.setQuery(Select{"sf", {}, {}, {}});
            QVERIFY(!payments.refresh());
            QCOMPARE(payments.failure().failure, StoreFailure::InUse);
            RecordView add;
            add.setSource("sf");
            add.addNew();
            add.setValue("牌证号", "A1");
            QVERIFY(!add.update());
            QCOMPARE(add.failure().failure, StoreFailure::InUse);
            QCOMPARE(people.failure().failure, StoreFailure::InUse);
        }
        QCOMPARE(StoreWait::waitsBegun() - before, 1);
        // The next action has a wait of its own.
        {
            StoreAction next;
            RecordView people;
            people.setSource("cyry");
            QVERIFY(!people.refresh());
        }
        QCOMPARE(StoreWait::waitsBegun() - before, 2);
        hold.release();
        QCOMPARE(fx->count("sf"), 0);
    }

    void anActionOfTheOperatorEndsWhenTheProgramIsIdle()
    {
        // A key press begins an action; once the program waits for input
        // again, work it does by itself (a grid fetching a page) waits anew
        // instead of failing at once on the spent wait of that action.
        ShortStoreWait shortWait;
        QLineEdit box;
        RecordView v;
        v.setSource("cyry");
        FileHold hold(fx->dbPath());
        QVERIFY(hold.isHeld());
        const int waits = StoreWait::waitsBegun();
        QTest::keyClick(&box, Qt::Key_A);
        QVERIFY(!v.refresh());
        QVERIFY(!v.refresh());
        QCOMPARE(StoreWait::waitsBegun() - waits, 1);
        {
            // The event loop with nothing to do (qWait never lets it wait).
            QEventLoop idle;
            QTimer::singleShot(20, &idle, &QEventLoop::quit);
            idle.exec();
        }
        QVERIFY(!v.refresh());
        QCOMPARE(StoreWait::waitsBegun() - waits, 2);
        QTest::keyClick(&box, Qt::Key_B);
        QVERIFY(!v.refresh());
        QCOMPARE(StoreWait::waitsBegun() - waits, 3);
    }

    void aFullDiskRefusesTheWriteAndKeepsTheFile()
    {
        fx->addPractitioner("A1", "张三");
        fx->addPayment("A1", QDate(2006, 10, 1), QDate(2007, 1, 1), 270);
        fx->fillDisk();
        const int rows = fx->count("sf");

        RecordView v;
        v.setSource("sf");
        v.addNew();
        v.setValue("牌证号", "A1");
        v.setValue("姓名", "张三");
        v.setValue("交纳日期", QDate(2007, 1, 1));
        v.setValue("有效日期", QDate(2007, 4, 1));
        v.setValue("合计", 270.0);
        QVERIFY(!v.update());
        QCOMPARE(v.failure().failure, StoreFailure::DiskFull);
        const QString text = StoreFailureText(v.failure(), StoreAccess::Write);
        QVERIFY2(text.contains("磁盘已满") && text.contains("没有保存"), qPrintable(text));

        QCOMPARE(fx->count("sf"), rows);
        QCOMPARE(integrity(), QString("ok"));
        fx->diskFreed();
    }
};

QTEST_MAIN(StoreFailureTest)
#include "tst_storefailure.moc"
