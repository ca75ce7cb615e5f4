// Page 2 of the query window: the payments taken in a span, their count,
// total and heading.
#include <QLineEdit>
#include <QtTest>

#include "QueryTestSupport.h"
#include "TestFixture.h"

// Drives the payment query of the query window through its widgets and checks what the user would
// then see. Each test opens the window on a fresh fixture, sets the two dates and the choice in
// Combo1, clicks Command1, and reads back the grid, its caption, the total in Label12 and, in the
// table-driven test, the messages and the heading in Label15. The payments are written through the
// fixture before the click, so the expected rows and totals follow from the data listed in the
// test itself.
class QueryPeriodTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

private slots:
    void init()
    {
        // Qt Test calls init before each test function and before each data row, so payments and
        // recorded messages from one row can't reach the next.
        fx = std::make_unique<TestFixture>();
        fx->mdi();
        RegisterQueriesWindows();
    }
    void cleanup() { fx.reset(); }

    void opensWithNothingChosen()
    {
        cx_cxgn* w = OpenQueryWindow();
        QCOMPARE(w->DTPicker1->date(), QDate(2004, 7, 15));
        QCOMPARE(w->DTPicker2->date(), QDate(2004, 7, 15));
        QVERIFY(w->DTPicker1->calendarPopup());
        QCOMPARE(w->Combo1->currentText(), QString("请选择"));
        QCOMPARE(w->Combo1->currentIndex(), -1);
        // The list position and the chosen position are checked separately, because the query goes
        // by a deliberate choice and not by the text in the box.
        QCOMPARE(w->Combo1->chosenPosition(), -1);
        QCOMPARE(w->Combo1->count(), 4);
        QStringList entries;
        for (int i = 0; i < w->Combo1->count(); ++i)
            entries << w->Combo1->itemText(i);
        // The prompt "请选择" is not an entry of the list. Position 0 stands for every kind, and
        // positions 1 to 3 match the kind given as the last argument of addPayment.
        QCOMPARE(entries, QStringList({"全部", "1", "2", "3"}));
        QCOMPARE(GridHeadings(w->DataGrid2),
                 QStringList({"   牌证号", "   交纳日期", "  有效日期", "  租  金", "  罚  金", "   合   计"}));
        QCOMPARE(w->DataGrid2->caption(), QString("查询结果"));
    }

    // Supplies the rows for periodQuery, which runs once for each. The column names and types must
    // agree with the QFETCH lines there, or the fetch fails at run time.
    void periodQuery_data()
    {
        // How Combo1 is set: a position chosen from the list, -1 for none, or
        // a text typed into the box.
        QTest::addColumn<int>("position");
        // An empty text means that nothing is typed, so the choice made by position stands.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("licences");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("heading");

        const QDate m1(2006, 3, 1), m31(2006, 3, 31);
        const QString march = "2006-3-1  ----  2006-3-31  收费情况";
        // Halves go to the even number, row by row: P1 90.5 gives 90, P2 90, P6 3, P3 91.5 gives
        // 92 and P7 90 + 0.5 gives 90, together 365. Rounding only the final sum would give 366,
        // and rounding halves up would give 368. The rows come in the order they were added, so P3
        // of 31 March stands before P7 of 20 March.
        QTest::newRow("全部, per-row rounding, licence 0 left out")
            << 0 << "" << m1 << m31 << QStringList() << QStringList({"P1", "P2", "P6", "P3", "P7"})
            << "查询结果： 共查到5 条记录" << "365" << march;
        QTest::newRow("kind 1") << 1 << "" << m1 << m31 << QStringList() << QStringList({"P1", "P3", "P7"})
                                << "查询结果： 共查到3 条记录" << "272" << march;
        QTest::newRow("kind 2") << 2 << "" << m1 << m31 << QStringList() << QStringList({"P2"})
                                << "查询结果： 共查到1 条记录" << "90" << march;
        QTest::newRow("kind 3") << 3 << "" << m1 << m31 << QStringList() << QStringList({"P6"})
                                << "查询结果： 共查到1 条记录" << "3" << march;
        // Both ends of the span count, so equal dates still find that day's payments: 90 + 3 = 93.
        QTest::newRow("same day") << 0 << "" << QDate(2006, 3, 15) << QDate(2006, 3, 15) << QStringList()
                                  << QStringList({"P2", "P6"}) << "查询结果： 共查到2 条记录" << "93"
                                  << "2006-3-15  ----  2006-3-15  收费情况";
        // A valid span without payments still sets the caption, a total of 0 and the heading. A
        // refused query, as in the rows below, leaves all three as they were on opening.
        QTest::newRow("no payments") << 0 << "" << QDate(2005, 1, 1) << QDate(2005, 1, 31)
                                     << QStringList({"数据库中无记录"}) << QStringList()
                                     << "查询结果： 共查到0 条记录" << "0"
                                     << "2005-1-1  ----  2005-1-31  收费情况";
        // 20000 + 20000 passes the largest signed 16-bit value, so the total needs a wider type.
        QTest::newRow("above 32767") << 0 << "" << QDate(2006, 6, 1) << QDate(2006, 6, 30) << QStringList()
                                     << QStringList({"B1", "B2"}) << "查询结果： 共查到2 条记录" << "40000"
                                     << "2006-6-1  ----  2006-6-30  收费情况";
        QTest::newRow("end before start") << 0 << "" << m31 << m1 << QStringList({"日期选择错误！"})
                                          << QStringList() << "查询结果" << "" << "";
        // The dates are reversed on purpose: if the date check ran before the check for a choice,
        // its message would appear and the row would fail.
        QTest::newRow("请选择 does nothing, not even the date check")
            << -1 << "" << m31 << m1 << QStringList() << QStringList() << "查询结果" << "" << "";
        QTest::newRow("a typed entry chooses nothing")
            << -1 << "1" << m31 << m1 << QStringList() << QStringList() << "查询结果" << "" << "";
        // The dates are valid here, so if the earlier choice of position 0 survived the typing,
        // the click would list the March payments.
        QTest::newRow("a typed entry after a choice chooses nothing")
            << 0 << "2" << m1 << m31 << QStringList() << QStringList() << "查询结果" << "" << "";
    }
    void periodQuery()
    {
        QFETCH(int, position);
        QFETCH(QString, typed);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, licences);
        QFETCH(QString, caption);
        QFETCH(QString, total);
        QFETCH(QString, heading);

        // P5 on 28 February and P4 on 1 April lie one day outside March, while P1 and P3 lie on
        // its first and last day. Together they pin down both ends of the span.
        fx->addPayment("P5", QDate(2006, 2, 28), QDate(2006, 3, 28), 90, 0, "1");
        fx->addPayment("P1", QDate(2006, 3, 1), QDate(2006, 4, 1), 90.5, 0, "1");
        fx->addPayment("P2", QDate(2006, 3, 15), QDate(2006, 4, 15), 90.5, 0, "2");
        // The licence "0" falls inside March with kind 1, so only its licence keeps it out.
        // Counting it would add 500 to the total.
        fx->addPayment("0", QDate(2006, 3, 10), QDate(2006, 4, 10), 500, 0, "1");
        fx->addPayment("P6", QDate(2006, 3, 15), QDate(2006, 4, 15), 3, 0, "3");
        fx->addPayment("P3", QDate(2006, 3, 31), QDate(2006, 4, 30), 91.5, 0, "1");
        fx->addPayment("P7", QDate(2006, 3, 20), QDate(2006, 4, 20), 90, 0.5, "1");
        fx->addPayment("P4", QDate(2006, 4, 1), QDate(2006, 5, 1), 90, 0, "1");
        fx->addPayment("B1", QDate(2006, 6, 2), QDate(2006, 7, 2), 20000, 0, "1");
        fx->addPayment("B2", QDate(2006, 6, 3), QDate(2006, 7, 3), 20000, 0, "1");

        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(2);
        w->DTPicker1->setDate(start);
        w->DTPicker2->setDate(end);
        if (position >= 0)
            ChooseFromList(w->Combo1, position);
        if (!typed.isEmpty()) {
            // Typed over the box, confirmed with Enter, and the focus moves on:
            // Qt's own combo box would pick the matching entry on each.
            QApplication::setActiveWindow(w->window());
            // Keyboard focus is given only within the active window, hence the activation first.
            // Without it, leaving the box below would send no focus-out event.
            w->Combo1->setFocus();
            w->Combo1->lineEdit()->selectAll();
            QTest::keyClicks(w->Combo1, typed);
            QTest::keyClick(w->Combo1, Qt::Key_Return);
            w->DTPicker1->setFocus();
            // Guards the test itself: the text must still be in the box at the click, or the row
            // would prove nothing about typed entries.
            QCOMPARE(w->Combo1->currentText(), typed);
        }
        QTest::mouseClick(w->Command1, Qt::LeftButton);

        QCOMPARE(fx->messages.texts(), messages);
        // With no message expected the loop has nothing to check; the comparison above has already
        // settled the number.
        for (const MessageRequest& m : fx->messages.messages())
            QCOMPARE(m.title, QString("查询"));
        QCOMPARE(GridColumnTexts(w->DataGrid2, 0), licences);
        QCOMPARE(w->DataGrid2->caption(), caption);
        QCOMPARE(w->Label12->text(), total);
        QCOMPARE(w->Label15->text(), heading);
        // The heading stands clear of the wrapped "选择交费方式" and of the
        // grid below it.
        QVERIFY(!w->Label15->geometry().intersects(w->Label16->geometry()));
        QVERIFY(w->Label15->geometry().bottom() < w->DataGrid2->geometry().top());
    }

    void theGridShowsDisplayTexts()
    {
        fx->addPayment("P1", QDate(2006, 3, 5), QDate(2006, 12, 5), 90, 1.5, "1");
        cx_cxgn* w = OpenQueryWindow();
        w->DTPicker1->setDate(QDate(2006, 3, 1));
        w->DTPicker2->setDate(QDate(2006, 3, 31));
        // Needed even for a query over every kind, since a click without a choice does nothing.
        ChooseFromList(w->Combo1, 0);
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        const auto* m = w->DataGrid2->model();
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->data(m->index(0, c)).toString();
        // Dates show without leading zeros and amounts without padding. The row's sum keeps its
        // fraction, 90 + 1.5 = 91.5, while the total below counts the same row as 92.
        QCOMPARE(row, QStringList({"P1", "2006-3-5", "2006-12-5", "90", "1.5", "91.5"}));
        QCOMPARE(w->Label12->text(), QString("92"));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
QTEST_MAIN(QueryPeriodTest)
#include "tst_query_period.moc"
