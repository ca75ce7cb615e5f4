// A query control's run with one pass over its rows, and a record view moved
// to a row by its store key.
#include <bit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <array>

#include "ConnString.h"
#include "Database.h"
#include "PagedQueryModel.h"
#include "QueryControl.h"
#include "RecordView.h"
#include "StoreSql.h"
#include "TestFixture.h"

class QueryPassTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

private slots:
    void init() { fx = std::make_unique<TestFixture>(); }
    void cleanup()
    {
        SetDigestFoldForTests(nullptr);
        SetDistinctRecentForTests(0);
        PagedQueryModel::setWholeListRowsForTests(0);
        fx.reset();
    }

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

    void aGridOverAPassPagesByTheRowsItFound_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::newRow("told whole") << true;
        QTest::newRow("grown as it is scrolled") << false;
    }
    void aGridOverAPassPagesByTheRowsItFound()
    {
        // Sparse matches (every seventh row) over more than two pages: the
        // pages come from the keys the pass found, in order. A row removed
        // after the pass keeps its place without values in a list told
        // whole; a list grown page by page skips it.
        QFETCH(bool, whole);
        PagedQueryModel::setWholeListRowsForTests(whole ? 0 : 599);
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
        PagedQueryModel::setWholeListRowsForTests(0);
        QCOMPARE(m.rowCount(), whole ? 600 : PagedQueryModel::kPageSize);
        QVERIFY(fx->exec("DELETE FROM sf WHERE id = ?", {wanted.at(300)}));
        while (m.canFetchMore({}))
            m.fetchMore({});
        if (whole) {
            QCOMPARE(m.rowCount(), 600);
            for (int r = 0; r < m.rowCount(); ++r) {
                QCOMPARE(m.rowKey(r), wanted.at(r));
                if (r == 300)
                    QVERIFY(!m.rawValue(r, "租金").isValid());
                else
                    QCOMPARE(m.rawValue(r, "租金").toDouble(), double(7 * r));
            }
            return;
        }
        QCOMPARE(m.rowCount(), 599);
        for (int r = 0; r < m.rowCount(); ++r) {
            const qint64 expected = wanted.at(r < 300 ? r : r + 1);
            QCOMPARE(m.rowKey(r), expected);
            QCOMPARE(m.rawValue(r, "租金").toDouble(), double(7 * (r < 300 ? r : r + 1)));
        }
    }

    // A pass along a date column (for its progress by day) still hands the
    // rows over in key order, each value as the engine's driver reads it:
    // texts, whole and fractional numbers, and no value.
    void aPassAlongTheDatesHandsTheRowsInKeyOrder()
    {
        // Appended out of date order, some out of the span.
        const int days[] = {9, 2, 30, 5, 2, 14, 1, 7};
        QVERIFY(fx->exec("BEGIN"));
        for (int i = 0; i < 8; ++i) {
            const QDate paid(2006, 1, days[i]);
            fx->addPayment(QString("L%1").arg(i), paid, paid.addMonths(1), 90 + i * 0.25, i);
        }
        QVERIFY(fx->exec("UPDATE sf SET \"罚金\" = NULL WHERE \"牌证号\" = 'L3'"));
        // Amounts whose every digit counts when read back from the server's text.
        QVERIFY(fx->exec("UPDATE sf SET \"租金\" = 0.1 + 0.2, \"罚金\" = 1e-7 / 3 WHERE \"牌证号\" = 'L6'"));
        // A number column of the file also keeps a text; the server's takes none.
        if (!TestFixture::onServer())
            QVERIFY(fx->exec("UPDATE sf SET \"租金\" = 'about 90' WHERE \"牌证号\" = 'L5'"));
        QVERIFY(fx->exec("COMMIT"));
        const QStringList columns = {"牌证号", "租金", "罚金", "交纳日期"};
        const QString where = "\"交纳日期\" BETWEEN ? AND ?";
        const QVariantList binds = {"2006-01-01", "2006-01-20"};

        QList<QVariantList> expected;
        QSqlQuery q(Database::shared());
        QVERIFY(q.prepare("SELECT \"牌证号\", \"租金\", \"罚金\", \"交纳日期\" FROM sf WHERE " + where + " ORDER BY id"));
        for (const QVariant& b : binds)
            q.addBindValue(b);
        QVERIFY(q.exec());
        while (q.next())
            expected << QVariantList{q.value(0), q.value(1), q.value(2), q.value(3)};
        QCOMPARE(expected.size(), 7);

        QueryControl c;
        c.setQuery({"sf", columns, where, binds});
        qint64 lastDone = -1, lastTotal = -1;
        c.setProgress({[&](qint64 done, qint64 total) {
                           lastDone = done;
                           lastTotal = total;
                           return true;
                       },
                       "交纳日期", QDate(2006, 1, 1), QDate(2006, 1, 20)});
        QList<QVariantList> seen;
        QVERIFY(c.refresh(columns, [&](const QSqlRecord& r) {
            seen << QVariantList{r.value(0), r.value(1), r.value(2), r.value(3)};
        }));
        QCOMPARE(seen, expected);
        for (qsizetype i = 0; i < seen.size(); ++i)
            for (int col = 0; col < 4; ++col) {
                QCOMPARE(seen[i][col].typeId(), expected[i][col].typeId());
                QCOMPARE(seen[i][col].isNull(), expected[i][col].isNull());
                if (expected[i][col].typeId() == QMetaType::Double)
                    QCOMPARE(std::bit_cast<quint64>(seen[i][col].toDouble()),
                             std::bit_cast<quint64>(expected[i][col].toDouble()));
            }
        QCOMPARE(c.rowCount(), 7);
        QCOMPARE(lastDone, lastTotal);
        QCOMPARE(lastTotal, 20);
    }

    // A distinct select keeps the first row of each combination, in append
    // order, exactly as the engine's own DISTINCT counts them: also when
    // every digest collides, since only the stored values decide; and on the
    // file also when the repeats are found not among the combinations met
    // last but through an index, by their values, or with no index at all.
    void distinctKeepsTheFirstRowOfEachCombination_data()
    {
        QTest::addColumn<int>("fold");
        QTest::addColumn<int>("recent");
        QTest::addColumn<bool>("throughIndex");
        QTest::newRow("digests as they are") << 0 << 0 << true;
        QTest::newRow("two digests in all") << 1 << 0 << true;
        QTest::newRow("one digest for every row") << 2 << 0 << true;
        QTest::newRow("repeats found through the index") << 0 << 1 << true;
        QTest::newRow("through the index, two digests in all") << 1 << 3 << true;
        QTest::newRow("through the index, one digest for every row") << 2 << 2 << true;
        QTest::newRow("no index to look through") << 0 << 1 << false;
    }
    void distinctKeepsTheFirstRowOfEachCombination()
    {
        QFETCH(int, fold);
        QFETCH(int, recent);
        QFETCH(bool, throughIndex);
        if (TestFixture::onServer() && (recent > 0 || !throughIndex))
            QSKIP("the server groups the rows itself");
        static const std::array<quint64 (*)(quint64), 3> folds = {
            nullptr, [](quint64 d) { return d & 1; }, [](quint64) { return quint64(7); }};
        SetDigestFoldForTests(folds.at(size_t(fold)));
        SetDistinctRecentForTests(recent, throughIndex);
        auto pay = [&](const QVariant& licence, const QVariant& name, const QVariant& valid = QDate(2006, 2, 1),
                       const QDate& paid = QDate(2006, 1, 1), const QVariant& voided = QVariant()) {
            QVariantMap row{{"牌证号", licence}, {"姓名", name}, {"交纳日期", paid}, {"有效日期", valid}, {"合计", 90}};
            if (voided.isValid())
                row.insert("作废时间", voided);
            fx->insert("sf", row);
        };
        QVERIFY(fx->exec("BEGIN"));
        pay("W", "己", QDate(2006, 2, 1), QDate(2006, 1, 1), "2006-01-01 10:00:00");   // void: no earlier row of the list
        pay("A", "甲");
        pay("A", "甲");                               // a repeat
        pay("A1", "23");                              // the same characters split otherwise
        pay("A12", "3");
        pay("0", "删");                               // marked for removal
        pay("N", QVariant());                         // no name, twice: one row
        pay("N", QVariant());
        pay("N", "");                                 // an empty name is not no name
        if (!TestFixture::onServer())
            pay("B", QByteArray("\xe7\x94\xb2"));      // the bytes of 甲, stored as a blob (the file's text column takes one)
        pay("B", "甲");
        pay("C", "丙", QDate(2006, 11, 10));          // valid until the cut-off itself
        pay("D", "丁", QVariant());                   // no valid-until date
        pay("V", "戊", QDate(2006, 3, 1));             // rows that differ in one date only
        pay("V", "戊", QDate(2006, 4, 1));
        pay("V", "戊", QDate(2006, 4, 1), QDate(2006, 1, 2));
        // Enough rows for several pages and for the set of digests to grow,
        // half of them repeats of earlier ones.
        for (int i = 0; i < 1200; ++i)
            pay(QString("L%1").arg(i % 600), QString("名%1").arg(i % 600 % 7));
        pay("A", "甲");
        pay("W", "己");                               // the first of its values the list holds
        pay("V", "戊", QDate(2006, 3, 1));             // a repeat from far back
        QVERIFY(fx->exec("COMMIT"));

        const QString where = StoreSql::unindexed("有效日期") + " < ? AND " + StoreSql::paymentNotDeleted();
        const QVariantList binds{"2006-11-10"};
        QueryControl c;
        c.setQuery({"sf", {"牌证号", "姓名", "交纳日期", "有效日期"}, where, binds, true});
        QVERIFY2(c.refresh(), qPrintable(c.lastError()));
        SetDigestFoldForTests(nullptr);
        SetDistinctRecentForTests(0);

        // The engine's answer: each combination once, at its first row.
        QList<qint64> expected;
        QSqlQuery q(Database::shared());
        QVERIFY(q.prepare("SELECT MIN(id) FROM sf WHERE " + where
                          + " GROUP BY \"牌证号\", \"姓名\", \"交纳日期\", \"有效日期\" ORDER BY MIN(id)"));
        for (const QVariant& b : binds)
            q.addBindValue(b);
        QVERIFY(q.exec());
        while (q.next())
            expected << q.value(0).toLongLong();
        QVERIFY(q.prepare("SELECT COUNT(*) FROM (SELECT DISTINCT \"牌证号\", \"姓名\", \"交纳日期\", \"有效日期\" "
                          "FROM sf WHERE " + where + ") AS d"));
        for (const QVariant& b : binds)
            q.addBindValue(b);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(c.rowCount(), q.value(0).toLongLong());
        QCOMPARE(c.rowCount(), qint64(expected.size()));
        QCOMPARE(expected.size(), (TestFixture::onServer() ? 10 : 11) + 600);

        PagedQueryModel m;
        m.setColumns({{"牌证号", "牌证号"}, {"姓名", "姓名"}});
        m.setQuery(c);
        while (m.canFetchMore({}))
            m.fetchMore({});
        QList<qint64> shown;
        for (int r = 0; r < m.rowCount(); ++r)
            shown << m.rowKey(r);
        QCOMPARE(shown, expected);

        // A pass over the result sees the same rows.
        QList<qint64> passed;
        int row = 0;
        QVERIFY(c.forEach({"牌证号"}, [&](const QSqlRecord& r) {
            if (row < m.rowCount())
                QCOMPARE(r.value(0), m.data(m.index(row, 0)));
            ++row;
        }));
        QCOMPARE(row, m.rowCount());
    }

    // A long pass (one that shows its progress) gives what the engine's own
    // select gives: the rows in order (newest first too; a pass of one
    // column's values gives the same values in any order), their count, the
    // total of their amounts and the grid's pages, whether it goes along the
    // dates or the keys, and inside a transaction of the caller's, which it
    // leaves open. Stopped half-way, it fails, keeps the result before it and
    // leaves the connection ready for the next statement.
    void aLongPassGivesTheEnginesRows_data()
    {
        QTest::addColumn<bool>("alongDates");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<bool>("stopHalfWay");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("oneColumn");
        const QDate year(2006, 12, 31), month(2006, 1, 31);
        QTest::newRow("along the dates, most of the ledger") << true << false << false << false << year << false;
        QTest::newRow("along the dates, a month of it") << true << false << false << false << month << false;
        QTest::newRow("along the dates, newest first") << true << true << false << false << year << false;
        QTest::newRow("by key") << false << false << false << false << year << false;
        QTest::newRow("by key, newest first") << false << true << false << false << year << false;
        QTest::newRow("inside a transaction") << true << false << true << false << year << false;
        QTest::newRow("stopped half-way") << true << false << false << true << year << false;
        // The total's pass: each row's 合计 alone, as the record would hold it.
        QTest::newRow("one column, along the dates") << true << false << false << false << month << true;
        QTest::newRow("one column, by key") << false << false << false << false << year << true;
    }
    void aLongPassGivesTheEnginesRows()
    {
        QFETCH(bool, alongDates);
        QFETCH(bool, newestFirst);
        QFETCH(bool, inTransaction);
        QFETCH(bool, stopHalfWay);
        QFETCH(QDate, to);
        QFETCH(bool, oneColumn);
        // More rows than a stretch of the server's cursor, days in append
        // order with some out of it, amounts with fractions, and rows the
        // condition leaves out.
        QVERIFY(fx->exec("BEGIN"));
        QList<TestFixture::Payment> payments;
        for (int i = 0; i < 40000; ++i) {
            const QDate paid = QDate(2006, 1, 1).addDays(i % 7 == 3 ? 400 - i % 400 : i / 100);
            payments << TestFixture::Payment{i % 11 == 5 ? "0" : QString("L%1").arg(i % 900), paid,
                                             paid.addMonths(1), 90 + (i % 4) * 0.25, double(i % 3)};
        }
        fx->addPayments(payments);
        // Amounts that are no number: none, and (the file's number column
        // keeps one) a text.
        QVERIFY(fx->exec("UPDATE sf SET \"合计\" = NULL WHERE id % 97 = 1"));
        if (!TestFixture::onServer())
            QVERIFY(fx->exec("UPDATE sf SET \"合计\" = '12 元' WHERE id % 89 = 2"));
        QVERIFY(fx->exec("COMMIT"));
        const QString where = "\"交纳日期\" BETWEEN ? AND ? AND " + StoreSql::paymentNotDeleted();
        const QVariantList binds{"2006-01-01", to.toString(Qt::ISODate)};
        const QStringList columns{"牌证号", "合计"};

        QueryControl c;
        Select s{"sf", columns, where, binds};
        s.newestFirst = newestFirst;
        c.setQuery(s);
        QVERIFY(c.refresh());
        const qint64 before = c.rowCount();
        if (inTransaction) {
            QVERIFY(fx->exec("BEGIN"));
            fx->addPayment("T1", QDate(2006, 6, 1), QDate(2006, 7, 1), 5);
        }
        QList<qint64> ids;
        QList<QVariantList> expected;
        double expectedTotal = 0;
        QSqlQuery q(Database::shared());
        QVERIFY(q.prepare("SELECT id, \"牌证号\", \"合计\" FROM sf WHERE " + where + " ORDER BY id"
                          + (newestFirst ? " DESC" : "")));
        for (const QVariant& b : binds)
            q.addBindValue(b);
        QVERIFY(q.exec());
        while (q.next()) {
            ids << q.value(0).toLongLong();
            expected << QVariantList{q.value(1), q.value(2)};
            expectedTotal += q.value(2).toDouble();
        }
        q.finish();
        QVERIFY(ids.size() > (to.month() == 1 ? 1000 : 30000));

        qint64 lastDone = -1, lastTotal = -1, reports = 0;
        PassProgress progress{[&](qint64 done, qint64 total) {
            lastDone = done;
            lastTotal = total;
            return !stopHalfWay || ++reports < 3;
        }};
        if (alongDates) {
            progress.dateColumn = "交纳日期";
            progress.from = QDate(2006, 1, 1);
            progress.to = to;
        }
        c.setProgress(progress);
        QList<QVariantList> seen;
        double total = 0;
        const bool ok = oneColumn ? c.refreshColumn("合计", [&](const QVariant& v) {
            seen << QVariantList{v};
            total += v.toDouble();
        })
                                  : c.refresh(columns, [&](const QSqlRecord& r) {
                                        seen << QVariantList{r.value(0), r.value(1)};
                                        total += r.value(1).toDouble();
                                    });
        if (oneColumn) {
            for (QVariantList& row : expected)
                row.removeFirst();
            // The same values, each as often, null and type alike.
            const auto byValue = [](const QVariantList& a, const QVariantList& b) {
                return std::tuple(a[0].isNull(), a[0].typeId(), a[0].toString())
                    < std::tuple(b[0].isNull(), b[0].typeId(), b[0].toString());
            };
            std::sort(seen.begin(), seen.end(), byValue);
            std::sort(expected.begin(), expected.end(), byValue);
        }
        if (stopHalfWay) {
            QVERIFY(!ok);
            QVERIFY(c.cancelled());
            QCOMPARE(c.rowCount(), before);
            QSqlQuery next(Database::shared());
            QVERIFY2(next.exec("SELECT count(*) FROM sf") && next.next(), qPrintable(next.lastError().text()));
            QCOMPARE(next.value(0).toLongLong(), 40000);
            return;
        }
        QVERIFY2(ok, qPrintable(c.lastError()));
        QCOMPARE(seen.size(), expected.size());
        QCOMPARE(seen, expected);
        for (qsizetype i = 0; i < seen.size(); ++i) {
            const QVariant& a = seen[i].last();
            const QVariant& b = expected[i].last();
            QCOMPARE(a.typeId(), b.typeId());
            QCOMPARE(a.isNull(), b.isNull());
        }
        QCOMPARE(c.rowCount(), qint64(ids.size()));
        QCOMPARE(total, expectedTotal);
        QCOMPARE(lastDone, lastTotal);

        PagedQueryModel m;
        m.setColumns({{"牌证号", "牌证号"}});
        m.setQuery(c);
        while (m.canFetchMore({}))
            m.fetchMore({});
        QList<qint64> shown;
        for (int r = 0; r < m.rowCount(); ++r)
            shown << m.rowKey(r);
        QCOMPARE(shown, ids);

        if (inTransaction) {
            // The caller's transaction is still open: its row goes with it.
            QVERIFY(fx->exec("ROLLBACK"));
            QSqlQuery left(Database::shared());
            QVERIFY(left.exec("SELECT count(*) FROM sf WHERE \"牌证号\" = 'T1'") && left.next());
            QCOMPARE(left.value(0).toLongLong(), 0);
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
