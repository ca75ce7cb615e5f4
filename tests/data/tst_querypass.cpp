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

    void aGridOverAPassPagesByTheRowsItFound()
    {
        // Sparse matches (every seventh row) over more than two pages: the
        // pages come from the keys the pass found, in order; a row removed
        // after the pass is skipped, not shown empty.
        QVERIFY(fx->exec("BEGIN"));
        QList<qint64> wanted;
        for (int i = 0; i < 7 * 600; ++i) {
            const qint64 id = fx->addPayment(i % 7 ? "other" : "L", QDate(2006, 1, 1), QDate(2006, 2, 1), i);
            if (i % 7 == 0)
                wanted << id;
        }
        QVERIFY(fx->exec("COMMIT"));
        QueryControl c;
        c.setQuery({"sf", {"牌证号", "租金"}, "\"牌证号\" = ?", {"L"}});
        double sum = 0;
        QVERIFY(c.refresh({"租金"}, [&](const QSqlRecord& r) { sum += r.value(0).toDouble(); }));
        QCOMPARE(c.rowCount(), 600);
        PagedQueryModel m;
        m.setColumns({{"牌证号", "牌证号"}, {"租金", "租金"}});
        m.setQuery(c);
        QCOMPARE(m.rowCount(), PagedQueryModel::kPageSize);
        QVERIFY(fx->exec("DELETE FROM sf WHERE id = ?", {wanted.at(300)}));
        while (m.canFetchMore({}))
            m.fetchMore({});
        QCOMPARE(m.rowCount(), 599);
        for (int r = 0; r < m.rowCount(); ++r) {
            const qint64 expected = wanted.at(r < 300 ? r : r + 1);
            QCOMPARE(m.rowKey(r), expected);
            QCOMPARE(m.rawValue(r, "租金").toDouble(), double(7 * (r < 300 ? r : r + 1)));
        }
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
