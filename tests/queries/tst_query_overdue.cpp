// Page 1 of the query window: payments whose valid-until date lies before the cut-off.
#include <QtTest>
#include <algorithm>

#include <QSqlQuery>

#include "Database.h"
#include "DateText.h"
#include "FileHold.h"
#include "QueryTestSupport.h"
#include "TestFixture.h"

// Checks the list of payments that ran out before a cut-off date, from the rows chosen and their
// order to what happens when the run is stopped or fails. The cases store payments, open the
// window, set the cut-off in DTPicker4 and click Command2, then read DataGrid3 and its caption.
// Three data-driven cases also run the period list on page 2, and one of them the practitioner
// list on page 3, because these pages must likewise keep their display when a run does not
// complete. For those, the inputs of the pages are set together and the page number picks the grid
// and button.
class QueryOverdueTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

    // Turns each loaded row into one text with "|" between the cells and sorts the result, so a
    // comparison covers the contents and not the order. It does not fetch further rows, so it
    // suits short lists only.
    static QStringList rowsOf(const DataGrid* g)
    {
        QStringList out;
        const auto* m = g->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->data(m->index(r, c)).toString();
            out << cells.join('|');
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        fx->mdi();
        RegisterQueriesWindows();
    }
    void cleanup() { fx.reset(); }

    // Nine payments give five rows. A's, C's third and the "0" row are left out, and D's two
    // become one. E shows that a payment is listed without a practitioner, under the name stored
    // in the payment.
    void listsEachPaymentRunOutBeforeTheCutOff()
    {
        fx->addPractitioner("A", "甲");
        fx->addPractitioner("B", "乙");
        fx->addPractitioner("C", "丙");
        fx->addPractitioner("D", "丁");
        // E has been removed from cyry; his payments stay in sf.
        fx->addPayment("A", QDate(2006, 10, 10), QDate(2006, 11, 10), 90, 0, "1", "甲");   // the day itself
        fx->addPayment("B", QDate(2006, 10, 9), QDate(2006, 11, 9), 90, 0, "1", "乙");     // the day before
        fx->addPayment("C", QDate(2006, 4, 1), QDate(2006, 5, 1), 90, 0, "1", "丙");
        fx->addPayment("C", QDate(2006, 7, 1), QDate(2006, 8, 1), 90, 0, "1", "丙");
        fx->addPayment("C", QDate(2006, 12, 1), QDate(2007, 1, 1), 90, 0, "1", "丙");      // runs past it
        fx->addPayment("D", QDate(2006, 1, 1), QDate(2006, 2, 1), 90, 0, "1", "丁");
        // The amounts differ, but the list shows only licence, name and the two dates, so both
        // payments come out as the same row and appear once.
        fx->addPayment("D", QDate(2006, 1, 1), QDate(2006, 2, 1), 180, 0, "2", "丁");      // same four columns
        fx->addPayment("0", QDate(2006, 1, 1), QDate(2006, 2, 1), 90, 0, "1", "删");
        fx->addPayment("E", QDate(2005, 1, 1), QDate(2005, 2, 1), 90, 0, "1", "老王");

        cx_cxgn* w = OpenQueryWindow();
        QCOMPARE(w->DTPicker4->date(), QDate(2004, 7, 17));
        QCOMPARE(GridHeadings(w->DataGrid3), QStringList({"    牌证号", "    姓   名", "   交纳日期", "   有效日期"}));
        QCOMPARE(w->DataGrid3->caption(), QString("查询结果"));
        w->SSTab1->setCurrentIndex(1);
        w->DTPicker4->setDate(QDate(2006, 11, 10));
        QTest::mouseClick(w->Command2, Qt::LeftButton);

        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->DataGrid3->caption(), QString("查询结果： 共查到5 条记录"));
        // The expected rows are in sorted order because rowsOf sorts them; the order on screen is
        // checked in the next test.
        QCOMPARE(rowsOf(w->DataGrid3), QStringList({"B|乙|2006-10-9|2006-11-9", "C|丙|2006-4-1|2006-5-1",
                                                    "C|丙|2006-7-1|2006-8-1", "D|丁|2006-1-1|2006-2-1",
                                                    "E|老王|2005-1-1|2005-2-1"}));

        // Nothing before an early cut-off.
        w->DTPicker4->setDate(QDate(2005, 1, 1));
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList({"数据库中无记录"}));
        QCOMPARE(fx->messages.last().title, QString("查询"));
        QCOMPARE(w->DataGrid3->caption(), QString("查询结果： 共查到0 条记录"));
        QCOMPARE(w->DataGrid3->model()->rowCount(), 0);
        // An empty result still has its four columns, so the headings have something to stand on.
        QCOMPARE(w->DataGrid3->model()->columnCount(), 4);
    }

    // The list is the engine's DISTINCT over the payments in append order:
    // the same rows, in the order of their first payment, and the same count,
    // over more rows than one page of the grid.
    void theListIsTheEnginesDistinctInAppendOrder()
    {
        fx->addPractitioner("A", "甲");
        // One transaction around the inserts saves a commit for each row.
        QVERIFY(fx->exec("BEGIN"));
        for (int i = 0; i < 700; ++i) {
            // Licences (none of them in cyry any more but A) come back with
            // the same dates (repeats) or with another name; "0" rows stay
            // out, and so do payments valid past the cut-off.
            const int k = (i * 7) % 300;
            // k runs through all 300 values before it repeats, so turn i and turn i + 300 share a
            // licence and a payment date. Turns 1 and 301, for example, both give L7, paid on 8
            // January 2006 and valid for one month, which the list must show once.
            const QString licence = i % 11 == 0 ? "0" : QString("L%1").arg(k);
            const QDate paid = QDate(2006, 1, 1).addDays(k % 40);
            // Payments are made from 1 January to 9 February 2006. One month keeps them before the
            // cut-off of 10 November, while twelve months carry them past it.
            const QDate valid = paid.addMonths(i % 13 == 0 ? 12 : 1);
            fx->addPayment(licence, paid, valid, 90, 0, "1", i % 5 == 0 ? QString("别名") : QString("名%1").arg(k % 3));
        }
        fx->addPayment("A", QDate(2006, 1, 1), QDate(2006, 2, 1), 90, 0, "1", "甲");
        QVERIFY(fx->exec("COMMIT"));
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(1);
        w->DTPicker4->setDate(QDate(2006, 11, 10));
        QTest::mouseClick(w->Command2, Qt::LeftButton);

        QStringList expected;
        QSqlQuery q(Database::shared());
        // Grouping by the four shown columns gives the distinct rows, and the smallest id in a
        // group is its first payment. Ordering by that id gives the order the list has to follow.
        QVERIFY(q.exec("SELECT \"牌证号\", \"姓名\", \"交纳日期\", \"有效日期\" FROM sf "
                       "WHERE \"有效日期\" < '2006-11-10' AND \"牌证号\" <> '0' "
                       "GROUP BY \"牌证号\", \"姓名\", \"交纳日期\", \"有效日期\" ORDER BY MIN(id)"));
        // The store holds ISO dates and the grid shows display dates, so both are brought to the
        // display form before comparing.
        while (q.next())
            expected << QStringList{q.value(0).toString(), q.value(1).toString(),
                                    DateDisplayText(QDate::fromString(q.value(2).toString(), Qt::ISODate)),
                                    DateDisplayText(QDate::fromString(q.value(3).toString(), Qt::ISODate))}
                            .join('|');
        // The count comes from a separate DISTINCT query, so the caption is not measured against
        // the grouping used for the rows.
        QVERIFY(q.exec("SELECT COUNT(*) FROM (SELECT DISTINCT \"牌证号\", \"姓名\", \"交纳日期\", \"有效日期\" "
                       "FROM sf WHERE \"有效日期\" < '2006-11-10' AND \"牌证号\" <> '0') AS d"));
        QVERIFY(q.next());
        const int distinct = q.value(0).toInt();
        // Guards the test data itself: with one page or less, the fetching below would not be
        // exercised.
        QVERIFY2(distinct > PagedQueryModel::kPageSize && distinct < 600, qPrintable(QString::number(distinct)));
        // Checked before any further rows are fetched, so the caption must carry the full count
        // from the start.
        QCOMPARE(w->DataGrid3->caption(), FoundCaption(distinct));
        QAbstractItemModel* m = w->DataGrid3->model();
        while (m->canFetchMore({}))
            m->fetchMore({});
        QStringList shown;
        // The rows are left unsorted here, unlike in rowsOf, because their order is part of what
        // is compared.
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->data(m->index(r, c)).toString();
            shown << cells.join('|');
        }
        QCOMPARE(shown, expected);
        QCOMPARE(fx->messages.count(), 0);
    }

    // A long list shows its progress to the end; stopped half-way it leaves
    // the page as it was, with no message.
    void aStoppedListLeavesThePageAsItWas_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("overdue") << 1;
        QTest::newRow("period") << 2;
    }
    // Runs the list three times: a short run to the end, a long one that is stopped, and the long
    // one again. What the first run displayed is recorded and must be unchanged after the second.
    void aStoppedListLeavesThePageAsItWas()
    {
        QFETCH(int, page);
        // More rows than the pass reports progress after, over many days.
        QVERIFY(fx->exec("BEGIN"));
        // Ten payments a day over 600 days, from 1 January 2005 to 23 August 2006, each with its
        // own licence, so no two rows merge.
        for (int i = 0; i < 6000; ++i) {
            const QDate paid = QDate(2005, 1, 1).addDays(i / 10);
            fx->addPayment(QString("L%1").arg(i), paid, paid.addMonths(1), 90, 0, "1", "名");
        }
        QVERIFY(fx->exec("COMMIT"));
        // Stopped before the list showed its first rows (tst_pagedmodel
        // covers a stop after them).
        SetFirstScreenAfterForTests(3600 * 1000);
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(page);
        DataGrid* grid = page == 1 ? w->DataGrid3 : w->DataGrid2;
        QPushButton* run = page == 1 ? w->Command2 : w->Command1;
        // Both pages are set to find the same number. Payments of January 2005 run out by 28
        // February, before 1 March, while those of 1 February run out on the cut-off itself and
        // stay out. That leaves 31 days of ten payments, 310 rows.
        w->DTPicker4->setDate(QDate(2005, 3, 1));
        w->DTPicker1->setDate(QDate(2005, 1, 1));
        w->DTPicker2->setDate(QDate(2005, 1, 31));
        ChooseFromList(w->Combo1, 0);
        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(fx->progress.count(), 1);
        const ProgressTask first = fx->progress.tasks().first();
        QVERIFY(first.cancellable);
        QVERIFY(first.finished);
        QVERIFY(first.total > 0);
        // The last step reported must equal the total, so the progress does not stop short when
        // the list is complete.
        QCOMPARE(first.done.last(), first.total);
        const QString caption = grid->caption();
        const int rows = grid->model()->rowCount();
        // One cell of the last loaded row stands for the contents, as equal row counts alone would
        // not reveal replaced rows.
        const QString cell = grid->model()->data(grid->model()->index(rows - 1, 0)).toString();
        const QString total = w->Label12->text();
        const QString heading = w->Label15->text();
        QCOMPARE(caption, FoundCaption(310));

        // The whole ledger this time, stopped after the first stretch.
        w->DTPicker4->setDate(QDate(2007, 1, 1));
        w->DTPicker2->setDate(QDate(2006, 12, 31));
        // Asks for the next run to be cancelled at its first step, so it has to be set before the
        // click.
        fx->progress.cancelNextAt(1);
        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(fx->progress.count(), 2);
        QVERIFY(fx->progress.tasks().last().cancelled);
        QVERIFY(fx->progress.tasks().last().finished);
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(grid->caption(), caption);
        QCOMPARE(grid->model()->rowCount(), rows);
        QCOMPARE(grid->model()->data(grid->model()->index(rows - 1, 0)).toString(), cell);
        QCOMPARE(w->Label12->text(), total);
        QCOMPARE(w->Label15->text(), heading);

        // Not stopped, it runs to the end.
        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(grid->caption(), FoundCaption(6000));
        SetFirstScreenAfterForTests(-1);
    }

    // A file that another program holds is named as such; the page keeps
    // what it showed.
    void aFileHeldByAnotherProgramIsSaidSo_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("overdue") << 1;
        QTest::newRow("period") << 2;
    }
    // A first run while the file is free puts one row on the page. The file is then held and the
    // run repeated, which must give the message and leave that row and its caption alone.
    void aFileHeldByAnotherProgramIsSaidSo()
    {
        QFETCH(int, page);
        fx->addPayment("A", QDate(2006, 3, 1), QDate(2006, 4, 1), 90, 0, "1", "甲");
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(page);
        w->DTPicker4->setDate(QDate(2006, 11, 10));
        w->DTPicker1->setDate(QDate(2006, 3, 1));
        w->DTPicker2->setDate(QDate(2006, 3, 31));
        ChooseFromList(w->Combo1, 0);
        DataGrid* grid = page == 1 ? w->DataGrid3 : w->DataGrid2;
        QPushButton* run = page == 1 ? w->Command2 : w->Command1;
        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(grid->caption(), FoundCaption(1));

        ShortStoreWait shortWait;
        // The hold is a local object and ends with this function, before cleanup destroys the
        // fixture that owns the path.
        FileHold hold(fx->dbPath());
        QVERIFY(hold.isHeld());
        // The one payment also falls within these new dates, so a row count of 1 proves little by
        // itself; the message shows that the second run failed.
        w->DTPicker4->setDate(QDate(2007, 1, 1));
        w->DTPicker2->setDate(QDate(2006, 12, 31));
        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList{"查询失败：" + TestFixture::inUseReason()});
        QCOMPARE(grid->caption(), FoundCaption(1));
        QCOMPARE(grid->model()->rowCount(), 1);
        // A failed run has to close its progress too, or it would stay open over the window.
        QVERIFY(fx->progress.tasks().last().finished);
    }

    // A query that fails says why; the grid keeps what it showed.
    void aFailingQuerySaysWhyAndKeepsTheGrid_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("overdue") << 1;
        QTest::newRow("period") << 2;
        QTest::newRow("all practitioners") << 3;
    }
    // Makes one successful run, renames the table behind the page and runs again. In contrast to
    // the lookup on page 0, these pages keep their earlier rows and caption after a failure.
    void aFailingQuerySaysWhyAndKeepsTheGrid()
    {
        QFETCH(int, page);
        fx->addPractitioner("A", "甲");
        fx->addPayment("A", QDate(2006, 3, 1), QDate(2006, 4, 1), 90, 0, "1", "甲");
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(page);
        w->DTPicker4->setDate(QDate(2006, 11, 10));
        w->DTPicker1->setDate(QDate(2006, 3, 1));
        w->DTPicker2->setDate(QDate(2006, 3, 31));
        ChooseFromList(w->Combo1, 0);
        w->Option1->click();
        DataGrid* grid = page == 1 ? w->DataGrid3 : page == 2 ? w->DataGrid2 : w->DataGrid4;
        QPushButton* run = page == 1 ? w->Command2 : page == 2 ? w->Command1 : w->Command6;
        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(grid->model()->rowCount(), 1);
        const QString caption = grid->caption();

        // The practitioner list on page 3 reads cyry; the overdue and period lists read sf.
        QVERIFY(fx->exec(page == 3 ? "ALTER TABLE cyry RENAME TO gone" : "ALTER TABLE sf RENAME TO gone"));
        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY(fx->messages.last().text.startsWith("查询失败："));
        // The reason has to name the table concerned, so a general text after the prefix is not
        // enough.
        QVERIFY(fx->messages.last().text.contains("sf") || fx->messages.last().text.contains("cyry"));
        QCOMPARE(fx->messages.last().title, QString("查询"));
        QVERIFY(Navigation::instance().isShown(WindowId::Query));
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->caption(), caption);
        // Only the period page has this total. It must still show the 90 of the one payment,
        // matching the row that stays in the grid.
        if (page == 2)
            QCOMPARE(w->Label12->text(), QString("90"));
    }
};

QTEST_MAIN(QueryOverdueTest)
#include "tst_query_overdue.moc"
