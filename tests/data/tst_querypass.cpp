// A query control's run with one pass over its rows, and a record view moved
// to a row by its store key.
#include <QSqlRecord>
#include <QtTest>

#include "ConnString.h"
#include "PagedQueryModel.h"
#include "QueryControl.h"
#include "RecordView.h"
#include "TestFixture.h"

class QueryPassTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

private slots:
    void init() { fx = std::make_unique<TestFixture>(); }
    void cleanup() { fx.reset(); }

    void onePassGivesTheRowsInOrderAndTheirCount()
    {
        fx->addPayment("A1", QDate(2006, 1, 1), QDate(2006, 2, 1), 10);
        fx->addPayment("B2", QDate(2006, 1, 2), QDate(2006, 2, 2), 20);
        fx->addPayment("A1", QDate(2006, 1, 3), QDate(2006, 2, 3), 30);
        QueryControl c;
        c.setConnection(ConnString());
        Select s;
        s.table = "sf";
        s.where = "\"牌证号\" = ?";
        s.binds = {"A1"};
        c.setQuery(s);
        QList<double> seen;
        QVERIFY(c.refresh({"合计"}, [&](const QSqlRecord& r) { seen << r.value(0).toDouble(); }));
        QCOMPARE(seen, QList<double>({10, 30}));
        QCOMPARE(c.rowCount(), 2);
        PagedQueryModel m;
        m.setColumns({{"x", "合计"}});
        m.setQuery(c);
        QCOMPARE(m.rowCount(), 2);

        // A distinct select is counted as its distinct rows.
        s.where.clear();
        s.binds.clear();
        s.columns = {"牌证号"};
        s.distinct = true;
        c.setQuery(s);
        int passed = 0;
        QVERIFY(c.refresh({}, [&](const QSqlRecord&) { ++passed; }));
        QCOMPARE(passed, 2);
        QCOMPARE(c.rowCount(), 2);

        // A failing run keeps the previous result.
        QVERIFY(fx->exec("ALTER TABLE sf RENAME TO gone"));
        QVERIFY(!c.refresh({}, [](const QSqlRecord&) {}));
        QVERIFY(!c.lastError().isEmpty());
        QCOMPARE(c.rowCount(), 2);
    }

    void moveToKeyMakesThatRowCurrent()
    {
        fx->addPayment("A1", QDate(2006, 1, 1), QDate(2006, 2, 1), 10);
        const qint64 b = fx->addPayment("B2", QDate(2006, 1, 2), QDate(2006, 2, 2), 20);
        RecordView v;
        v.setSource("sf");
        QVERIFY(v.moveToKey(b));
        QCOMPARE(v.field("牌证号").toString(), QString("B2"));
        QVERIFY(v.deleteCurrent());
        QCOMPARE(fx->count("sf"), 1);
        QVERIFY(!v.moveToKey(b));
        QVERIFY(!v.hasCurrent());
        QVERIFY(v.lastError().isEmpty());
        // Within a narrowed source only its own rows.
        v.setSource("sf", "牌证号", "B2");
        QVERIFY(!v.moveToKey(1));
    }
};

QTEST_MAIN(QueryPassTest)
#include "tst_querypass.moc"
