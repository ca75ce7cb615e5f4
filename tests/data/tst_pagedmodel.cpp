// The grid model's memory as a view scrolls (the rows it holds, let go and
// fetched again by key), and a long list's first rows shown while it counts.
#include <QSqlRecord>
#include <QTableView>
#include <QThread>
#include <QtTest>

#include "ConnString.h"
#include "FirstScreen.h"
#include "PagedQueryModel.h"
#include "QueryControl.h"
#include "QueryTestSupport.h"
#include "StoreSql.h"
#include "TestFixture.h"

namespace {

// What a grid shows of a row: its key and every cell's text.
QString shown(const PagedQueryModel& m, int row)
{
    QStringList cells{QString::number(m.rowKey(row))};
    for (int c = 0; c < m.columnCount(); ++c)
        cells << m.data(m.index(row, c)).toString();
    return cells.join(u'|');
}

const QList<GridColumn> kColumns{{"牌证号", "牌证号"}, {"交纳日期", "交纳日期"}, {"租金", "租金"}};

} // namespace

class PagedModelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

    // 5,000 payments of 50 licences; every fifth repeats the one before it
    // in the columns a distinct select takes.
    void seed()
    {
        QVERIFY(fx->exec("BEGIN"));
        for (int i = 0; i < 5000; ++i) {
            const int n = i % 5 == 4 ? i - 1 : i;
            fx->addPayment(QStringLiteral("L%1").arg(n % 50), QDate(2006, 1, 1).addDays(n / 50),
                           QDate(2006, 2, 1).addDays(n / 50), n, 0, "1", QStringLiteral("名%1").arg(n % 50));
        }
        QVERIFY(fx->exec("COMMIT"));
    }

    // The control's select for a case, run to the end.
    static Select selectOf(const QString& kind)
    {
        Select s{"sf", {"牌证号", "交纳日期", "租金"}, StoreSql::paymentNotDeleted(), {}};
        s.newestFirst = kind == "newest first";
        s.distinct = kind == "distinct";
        return s;
    }
    bool run(QueryControl& c, const QString& kind)
    {
        if (kind == "a pass's keys")
            return c.refresh({"租金"}, [this](const QSqlRecord&) { ++handedOn; });
        return c.refresh();
    }
    // The rows a pass handed on.
    int handedOn = 0;

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        RegisterQueriesWindows();
        // The server's passes come over in many stretches here, with the
        // first screen's rows looked for between them.
        SetPassStretchForTests(512);
        handedOn = 0;
    }
    void cleanup()
    {
        SetPassStretchForTests(0);
        SetFirstScreenAfterForTests(-1);
        PagedQueryModel::setWholeListRowsForTests(0);
        fx.reset();
    }

    void heldRowsStayBoundedAndComeBackEqual_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rows");
        QTest::newRow("the table in key order") << "key order" << 5000;
        QTest::newRow("the keys a pass kept") << "a pass's keys" << 5000;
        QTest::newRow("newest first") << "newest first" << 5000;
        QTest::newRow("distinct rows") << "distinct" << 4000;
    }
    void heldRowsStayBoundedAndComeBackEqual()
    {
        QFETCH(QString, kind);
        QFETCH(int, rows);
        seed();
        QueryControl c;
        c.setQuery(selectOf(kind));
        QVERIFY(run(c, kind));
        QCOMPARE(c.rowCount(), rows);

        constexpr int kPage = 50, kHeld = 4;
        PagedQueryModel m;
        m.setPaging(kPage, kHeld);
        m.setColumns(kColumns);
        m.setQuery(c);
        // Scrolled to the end as a view does: each new page read as it
        // comes; never more than the held pages' rows.
        QStringList first;
        int most = 0;
        while (true) {
            for (int r = int(first.size()); r < m.rowCount(); ++r)
                first << shown(m, r);
            most = std::max(most, m.heldRows());
            if (!m.canFetchMore({}))
                break;
            m.fetchMore({});
        }
        QCOMPARE(m.rowCount(), rows);
        QCOMPARE(m.totalRows(), qint64(rows));
        QVERIFY2(most <= kPage * kHeld, qPrintable(QString::number(most)));
        QCOMPARE(m.refetchedPages(), 0);
        // The order of the select: keys rising, or falling newest first.
        QVERIFY(kind == "newest first" ? m.rowKey(0) > m.rowKey(rows - 1) : m.rowKey(0) < m.rowKey(rows - 1));

        // A row appended elsewhere changes none of the rows listed. Far
        // jumps back and forth: each page let go comes back as it was.
        fx->addPayment("L1", QDate(2006, 1, 1), QDate(2006, 2, 1), 1);
        for (const int r : {0, rows - 1, 1, rows / 2, kPage + 3, rows - kPage - 1, 7}) {
            QCOMPARE(shown(m, r), first.at(r));
            QVERIFY(m.heldRows() <= kPage * kHeld);
        }
        for (int r = 0; r < rows; r += 17)
            QCOMPARE(shown(m, r), first.at(r));
        QVERIFY(m.refetchedPages() > 0);

        // A row removed since keeps its place, without values; its
        // neighbours are unchanged. (A distinct list on the server is a copy
        // its run made, which keeps the row.)
        if (kind == "distinct")
            return;
        const int gone = rows / 3;
        QVERIFY(fx->exec("DELETE FROM sf WHERE id = ?", {m.rowKey(gone)}));
        QCOMPARE(shown(m, 0), first.at(0));   // its page is let go
        QCOMPARE(shown(m, rows - 1), first.at(rows - 1));
        QCOMPARE(m.rowKey(gone), first.at(gone).section(u'|', 0, 0).toLongLong());
        QCOMPARE(m.rawValue(gone, "租金"), QVariant());
        QCOMPARE(shown(m, gone + 1), first.at(gone + 1));
        QCOMPARE(shown(m, gone - 1), first.at(gone - 1));
    }

    // A list whose run kept its keys is told to the view whole: Ctrl+End
    // goes straight to its last row, reading that page alone, and every row
    // shows as the list grown page by page shows it. Past the bound it
    // grows as it is scrolled, as any other list.
    void aKeptListIsWholeAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the keys a pass kept") << "a pass's keys";
        QTest::newRow("distinct rows") << "distinct";
    }
    void aKeptListIsWholeAtOnce()
    {
        QFETCH(QString, kind);
        seed();
        QueryControl c;
        c.setQuery(selectOf(kind));
        QVERIFY(run(c, kind));
        const int rows = int(c.rowCount());
        QVERIFY(rows > 1000);
        constexpr int kPage = 50, kHeld = 4;

        // Longer than the bound: grown page by page to the end.
        PagedQueryModel::setWholeListRowsForTests(rows - 1);
        QStringList grown;
        {
            PagedQueryModel m;
            m.setPaging(kPage, kHeld);
            m.setColumns(kColumns);
            m.setQuery(c);
            QCOMPARE(m.rowCount(), kPage);
            QVERIFY(m.canFetchMore({}));
            while (true) {
                for (int r = int(grown.size()); r < m.rowCount(); ++r)
                    grown << shown(m, r);
                if (!m.canFetchMore({}))
                    break;
                m.fetchMore({});
            }
            QCOMPARE(grown.size(), rows);
        }
        PagedQueryModel::setWholeListRowsForTests(rows);

        PagedQueryModel m;
        m.setPaging(kPage, kHeld);
        m.setColumns(kColumns);
        m.setQuery(c);
        QCOMPARE(m.rowCount(), rows);
        QVERIFY(!m.canFetchMore({}));
        QTableView view;
        view.setModel(&m);
        view.setCurrentIndex(m.index(0, 0));
        QCOMPARE(shown(m, 0), grown.first());
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view.currentIndex().row(), rows - 1);
        QCOMPARE(shown(m, rows - 1), grown.last());
        QCOMPARE(m.readPages(), 2);
        QCOMPARE(m.refetchedPages(), 0);
        // Far places, and each row of a page read again after it was let go.
        for (const int r : {rows / 2, 7, rows - kPage - 1, kPage * 3 + 1, rows - 1})
            QCOMPARE(shown(m, r), grown.at(r));
        for (int r = 0; r < rows; r += 13)
            QCOMPARE(shown(m, r), grown.at(r));
        QVERIFY(m.heldRows() <= kPage * kHeld);
        QVERIFY(m.refetchedPages() > 0);
        // A row removed since keeps its place, without values. (A distinct
        // list on the server is a copy its run made, which keeps the row.)
        if (kind == "distinct")
            return;
        const int gone = rows - 3;
        QVERIFY(fx->exec("DELETE FROM sf WHERE id = ?", {m.rowKey(gone)}));
        for (int p = 0; p < kHeld; ++p)   // the last page is let go
            QCOMPARE(shown(m, p * kPage), grown.at(p * kPage));
        QCOMPARE(m.rowKey(gone), grown.at(gone).section(u'|', 0, 0).toLongLong());
        QCOMPARE(m.rawValue(gone, "租金"), QVariant());
        QCOMPARE(shown(m, gone + 1), grown.at(gone + 1));
        QCOMPARE(m.rowCount(), rows);
    }

    // A long run hands its first rows over while it still counts: they are
    // the rows the finished run starts with. The run is slowed by its own
    // progress (a pause at its first report), so the first rows come at a
    // later report, before the last.
    void firstRowsShowBeforeTheCount_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("slowed");
        QTest::newRow("a pass, slowed") << "a pass's keys" << true;
        QTest::newRow("distinct, slowed") << "distinct" << true;
        QTest::newRow("a pass, quick") << "a pass's keys" << false;
        QTest::newRow("distinct, quick") << "distinct" << false;
    }
    void firstRowsShowBeforeTheCount()
    {
        QFETCH(QString, kind);
        QFETCH(bool, slowed);
        seed();
        // A quick run is one that ends within the moment: here, an hour.
        SetFirstScreenAfterForTests(slowed ? 300 : 3600 * 1000);
        QueryControl c;
        c.setQuery(selectOf(kind));
        int reports = 0;
        int shownAt = -1;
        PagedQueryModel early;
        early.setColumns(kColumns);
        c.setProgress({[&](qint64, qint64) {
            if (++reports == 1 && slowed)
                QThread::msleep(350);
            return true;
        }, {}, {}, {}});
        c.setFirstScreen([&](std::shared_ptr<const QueryResult> rows) {
            QCOMPARE(shownAt, -1);
            shownAt = reports;
            QVERIFY(!rows->counted());
            early.setResult(std::move(rows));
        });
        QVERIFY(run(c, kind));
        if (kind != "distinct")
            QCOMPARE(handedOn, 5000);
        if (!slowed) {
            QCOMPARE(shownAt, -1);
            return;
        }
        // After the pause, before the report of the end of the run.
        QCOMPARE(shownAt, 1);
        QVERIFY(reports > shownAt);
        QCOMPARE(early.rowCount(), 256);
        PagedQueryModel done;
        done.setColumns(kColumns);
        done.setQuery(c);
        QVERIFY(c.result()->counted());
        QCOMPARE(done.totalRows(), qint64(kind == "distinct" ? 4000 : 5000));
        for (int r = 0; r < early.rowCount(); ++r)
            QCOMPARE(shown(early, r), shown(done, r));
        QVERIFY(!early.canFetchMore({}));
    }

    // In the query window: a long list's first rows are in the grid while
    // the count goes on; stopping the count keeps them and says the count
    // is not finished (the period page then shows no total). Not stopped,
    // the list ends counted.
    void theWindowKeepsTheFirstRowsWhenStopped_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("stop");
        QTest::newRow("overdue, stopped") << 1 << true;
        QTest::newRow("overdue, to the end") << 1 << false;
        QTest::newRow("period, stopped") << 2 << true;
        QTest::newRow("period, to the end") << 2 << false;
    }
    void theWindowKeepsTheFirstRowsWhenStopped()
    {
        QFETCH(int, page);
        QFETCH(bool, stop);
        seed();
        fx->mdi();
        SetFirstScreenAfterForTests(0);
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(page);
        w->DTPicker4->setDate(QDate(2007, 1, 1));
        w->DTPicker1->setDate(QDate(2006, 1, 1));
        w->DTPicker2->setDate(QDate(2006, 12, 31));
        ChooseFromList(w->Combo1, 0);
        w->Label12->setText("999");
        DataGrid* grid = page == 1 ? w->DataGrid3 : w->DataGrid2;
        const PagedQueryModel* m = grid->model();
        QList<bool> finishedAtBind;
        connect(m, &QAbstractItemModel::modelReset, this, [&] {
            finishedAtBind << (fx->progress.count() > 0 && fx->progress.tasks().last().finished);
        });
        if (stop)
            fx->progress.cancelNextAt(0);
        QTest::mouseClick(page == 1 ? w->Command2 : w->Command1, Qt::LeftButton);
        QCOMPARE(fx->messages.count(), 0);
        QVERIFY(fx->progress.tasks().last().finished);
        QCOMPARE(fx->progress.tasks().last().cancelled, stop);
        const int rows = page == 1 ? 4000 : 5000;
        if (stop) {
            QCOMPARE(finishedAtBind, QList<bool>({false}));
            QCOMPARE(m->rowCount(), 256);
            QCOMPARE(grid->caption(), UnfinishedCaption(256));
            QCOMPARE(grid->caption(), QString("查询结果： 统计未完成，已列出前256 条记录"));
            QCOMPARE(w->Label12->text(), page == 1 ? QString("999") : QString());
        } else {
            QCOMPARE(finishedAtBind, QList<bool>({false, true}));
            QCOMPARE(grid->caption(), FoundCaption(rows));
            QCOMPARE(m->totalRows(), qint64(rows));
            if (page == 2)
                QVERIFY(w->Label12->text() != "999" && !w->Label12->text().isEmpty());
        }
        // The fifth payment repeats the fourth: the overdue list shows it once.
        QCOMPARE(GridColumnTexts(grid, 0).mid(0, 6),
                 page == 1 ? QStringList({"L0", "L1", "L2", "L3", "L5", "L6"})
                           : QStringList({"L0", "L1", "L2", "L3", "L3", "L5"}));
    }
};

QTEST_MAIN(PagedModelTest)
#include "tst_pagedmodel.moc"
