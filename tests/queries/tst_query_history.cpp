// Page 0 of the query window: the licence lookup, the payment history with its
// total, and the delete with the redisplay after the window reopens.
#include <QPointer>
#include <QtTest>

#include "FieldInput.h"
#include "FileHold.h"
#include "QueryTestSupport.h"
#include "SharedValues.h"
#include "StoreWait.h"
#include "Journal.h"
#include "OtherDesk.h"
#include "TestFixture.h"

// Exercises the licence lookup on page 0 of the query window through real key and mouse events,
// then checks what the boxes, grid, total and photo show. Most cases fill the store first, open
// the window, look a licence up and compare the display or the stored rows of sf. The delete cases
// have one more step: the click replaces the window with a new one, so they fetch the new window
// from Navigation and check that one. Failures are provoked by holding the store file, renaming a
// table or making journal writes fail, and the recorded messages are compared with the display.
class QueryHistoryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

    // Replaces the licence the way a clerk would. Key events are sent instead of setText because
    // the window does its work in the key press: typing hides Label7 and updates CurrentPlate, and
    // Enter starts the query. A lookup may leave text in the box, so it is cleared first.
    void lookUp(cx_cxgn* w, const QString& licence)
    {
        w->Text1->clear();
        QTest::keyClicks(w->Text1, licence);
        QTest::keyClick(w->Text1, Qt::Key_Return);
    }

    // A1 with a photo and three payments (totals 180, 90, 270), B2 without payments.
    void seed()
    {
        fx->writePhoto("a1.bmp", Qt::red);
        fx->addPractitioner("A1", "张三",
                            {{"出生年月", QDate(1970, 1, 5)},
                             {"性别", "男"},
                             {"联系电话", "5551234"},
                             {"身份证号", "110101197001050011"},
                             {"照片", "a1.bmp"}});
        // No file is written for b2.bmp, and the birth date, phone and identity number are left
        // out. B2 therefore serves both the missing photo and the empty detail cases.
        fx->addPractitioner("B2", "李四", {{"性别", "女"}, {"照片", "b2.bmp"}});
        fx->addPayment("A1", QDate(2006, 11, 5), QDate(2007, 1, 5), 180, 0, "1", "张三");
        // X9 has a payment but no practitioner. Its row lies between A1's first and second
        // payments, so a position in A1's grid does not match a position in the table.
        fx->addPayment("X9", QDate(2006, 11, 6), QDate(2007, 1, 6), 999, 0, "1", "别人");
        fx->addPayment("A1", QDate(2006, 12, 15), QDate(2007, 2, 5), 90, 0, "1", "张三");
        fx->addPayment("A1", QDate(2007, 1, 5), QDate(2007, 5, 5), 270, 0, "1", "张三");
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so a case starts
    // from its own fixture and the row counts below can be exact.
    void init()
    {
        fx = std::make_unique<TestFixture>();
        fx->mdi();
        RegisterQueriesWindows();
    }
    // Runs even when a failed check has left the test early, so the fixture is destroyed before
    // the next init builds another.
    void cleanup() { fx.reset(); }

    // A licence typed, pasted or picked finds its practitioner and history
    // as it is written (an old row under "0" included).
    void licenceAsWritten_data() { LicenceEntryRows(); }
    // The rows come from the shared LicenceEntryRows: the way of entering, the text that arrives,
    // and the licence expected from it. The practitioner and the payment are stored under the
    // expected licence, so a name and a single grid row appear only if the entry ended up as
    // exactly that text.
    void licenceAsWritten()
    {
        QFETCH(QString, way);
        QFETCH(QString, arriving);
        QFETCH(QString, licence);
        fx->addPractitioner(licence, "张三");
        fx->addPayment(licence, QDate(2006, 11, 5), QDate(2007, 1, 5), 180, 0, "1", "张三");
        cx_cxgn* w = OpenQueryWindow();
        EnterLicence(w->Text1, w->Command13, way, arriving);
        QTest::keyClick(w->Text1, Qt::Key_Return);
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->Text2->text(), QString("张三"));
        QCOMPARE(w->DataGrid1->model()->rowCount(), 1);
        // CurrentPlate is shared state outside the window, so it is checked separately from what
        // the window displays.
        QCOMPARE(CurrentPlate, licence);
    }

    void opensOnPageZeroAndLooksUpOnEnter()
    {
        seed();
        cx_cxgn* w = OpenQueryWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("查询"));
        QCOMPARE(w->SSTab1->count(), 5);
        QCOMPARE(w->SSTab1->tabText(0), QString("单个车辆交费情况"));
        QCOMPARE(w->SSTab1->tabText(3), QString("从业人员汇表查询"));
        QCOMPARE(w->SSTab1->tabText(4), QString("欠费名单"));
        QCOMPARE(w->SSTab1->currentIndex(), 0);
        // The window must open with the cursor in the licence box, so that a clerk can type at
        // once.
        QCOMPARE(w->focusWidget(), w->Text1);
        QCOMPARE(w->DataGrid1->caption(), QString("查询结果"));
        QCOMPARE(GridHeadings(w->DataGrid1),
                 QStringList({" 牌证号", "  交纳日期", "  有效日期", "  租 金", "  罚 金", "合  计(元)"}));
        // isHidden reports the label's own hidden state and does not depend on whether its parents
        // are on screen.
        QVERIFY(!w->Label7->isHidden());

        // Each key sees the text without itself; only Enter looks up.
        QTest::keyClicks(w->Text1, "A1");
        // The press of "1" is handled before the character enters the box, so the handler still
        // reads "A". The later Enter adds no character and reads the full "A1".
        QCOMPARE(CurrentPlate, QString("A"));
        QVERIFY(w->Label7->isHidden());
        QVERIFY(w->Text2->text().isEmpty());
        QTest::keyClick(w->Text1, Qt::Key_Left);   // not a key press: nothing stored
        QCOMPARE(CurrentPlate, QString("A"));
        QTest::keyClick(w->Text1, Qt::Key_Return);
        QCOMPARE(CurrentPlate, QString("A1"));

        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->Text2->text(), QString("张三"));
        QCOMPARE(w->Text3->text(), QString("1970-1-5"));
        QCOMPARE(w->Text4->text(), QString("男"));
        QCOMPARE(w->Text5->text(), QString("5551234"));
        QCOMPARE(w->Text6->text(), QString("110101197001050011"));
        QVERIFY(!w->Image1->pixmap().isNull());
        // A pixel inside the picture shows that the stored file itself was loaded and not just
        // some pixmap.
        QCOMPARE(w->Image1->pixmap().toImage().pixelColor(2, 2), QColor(Qt::red));
        QCOMPARE(w->DataGrid1->caption(), QString("查询结果： 共查到3 条记录"));
        // The grid writes dates without leading zeros and lists the payments in the order they
        // were added. X9's row from 6 November must not appear.
        QCOMPARE(GridColumnTexts(w->DataGrid1, 1), QStringList({"2006-11-5", "2006-12-15", "2007-1-5"}));
        QCOMPARE(GridColumnTexts(w->DataGrid1, 5), QStringList({"180", "90", "270"}));
        QCOMPARE(w->DataGrid1->currentRow(), 0);
        // 180 + 90 + 270 = 540, the sum of the last grid column.
        QCOMPARE(w->Label13->text(), QString("合计:540元"));
        QVERIFY(w->DataGrid1->view()->editTriggers() == QAbstractItemView::NoEditTriggers);
    }

    void anUnknownLicenceKeepsTheEarlierDisplay()
    {
        seed();
        cx_cxgn* w = OpenQueryWindow();
        lookUp(w, "A1");
        // A copy of the image is kept because the comparison is made after the failed lookup, when
        // the label could already hold something else.
        const QImage photo = w->Image1->pixmap().toImage();

        // Enter in an empty box does nothing at all.
        w->Text1->clear();
        QTest::keyClick(w->Text1, Qt::Key_Return);
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->Text2->text(), QString("张三"));

        lookUp(w, "a1");   // letter case counts
        QCOMPARE(fx->messages.texts(), QStringList({"无此牌证号!请核对!"}));
        QCOMPARE(fx->messages.last().title, QString("查询"));
        // After the message the box is emptied and takes the focus again, ready for another
        // licence. Everything else from A1's lookup has to stay, as the checks that follow show.
        QVERIFY(w->Text1->text().isEmpty());
        QCOMPARE(w->focusWidget(), w->Text1);
        QCOMPARE(w->Text2->text(), QString("张三"));
        QCOMPARE(w->Text3->text(), QString("1970-1-5"));
        QCOMPARE(w->Image1->pixmap().toImage(), photo);
        QCOMPARE(w->DataGrid1->model()->rowCount(), 3);
        QCOMPARE(w->DataGrid1->caption(), QString("查询结果： 共查到3 条记录"));
        QCOMPARE(w->Label13->text(), QString("合计:540元"));
    }

    // B2 is known but has no payments, which is a different outcome from an unknown licence: the
    // grid and the photo change, and the name found is not left standing. A1 is looked up first so
    // that there is an earlier display to replace.
    void aPractitionerWithoutPayments()
    {
        seed();
        cx_cxgn* w = OpenQueryWindow();
        lookUp(w, "A1");
        lookUp(w, "B2");
        QCOMPARE(fx->messages.texts(), QStringList({"库中无些用户的交费记录"}));
        QCOMPARE(fx->messages.last().title, QString("查询"));
        // All six boxes end up empty, the licence included, and the object name in the failure
        // text tells which one did not.
        for (QLineEdit* t : {w->Text1, w->Text2, w->Text3, w->Text4, w->Text5, w->Text6})
            QVERIFY2(t->text().isEmpty(), qPrintable(t->objectName()));
        QCOMPARE(w->focusWidget(), w->Text1);
        QCOMPARE(w->DataGrid1->caption(), QString("查询结果： 共查到0 条记录"));
        QCOMPARE(w->DataGrid1->model()->rowCount(), 0);
        QCOMPARE(w->Label13->text(), QString("合计:540元"));   // left as it was
        // B2's photo file is missing: A1's photo does not stay beside B2.
        QVERIFY(w->Image1->pixmap().isNull());
        QVERIFY(w->Label7->isHidden());
    }

    void aDetailWithoutValueIsShownEmpty()
    {
        seed();
        // This one payment keeps B2 out of the "no payments" path, which would empty the boxes and
        // so hide whether missing details are handled.
        fx->addPayment("B2", QDate(2006, 11, 1), QDate(2006, 12, 1), 90);
        cx_cxgn* w = OpenQueryWindow();
        lookUp(w, "A1");
        lookUp(w, "B2");
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->Text2->text(), QString("李四"));
        QCOMPARE(w->Text4->text(), QString("女"));
        // Birth date, phone and identity number were never stored for B2. The boxes must be empty
        // and must not keep A1's values from the lookup just before.
        QVERIFY(w->Text3->text().isEmpty());
        QVERIFY(w->Text5->text().isEmpty());
        QVERIFY(w->Text6->text().isEmpty());
        QVERIFY(w->Image1->pixmap().isNull());
        QCOMPARE(w->Label13->text(), QString("合计:90元"));
    }

    // A history longer than the grid's first page, among another licence's
    // payments: every row is there in order (the later ones fetched by
    // their keys), and the total counts them all.
    void aLongHistoryShowsEveryRow()
    {
        fx->addPractitioner("A1", "张三");
        const QDate first(2006, 1, 1);
        for (int i = 0; i < 300; ++i) {
            // The amounts run 1, 2, 3 over and over, so 300 rows hold 100 of each and sum to 600.
            // Payment dates move on by one day a row, which ties a row's position to a date.
            fx->addPayment("A1", first.addDays(i), first.addDays(i + 60), 1 + i % 3);
            if (i % 7 == 0)
                fx->addPayment("X9", first.addDays(i), first.addDays(i + 60), 1000);
        }
        cx_cxgn* w = OpenQueryWindow();
        lookUp(w, "A1");
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->DataGrid1->caption(), QString("查询结果： 共查到300 条记录"));
        // The caption has the full count at once, but the model may hold only the first rows. It
        // is asked for more until it has none, because the column checks need the rows themselves.
        QAbstractItemModel* m = w->DataGrid1->model();
        while (m->canFetchMore({}))
            m->fetchMore({});
        QCOMPARE(m->rowCount(), 300);
        const QStringList paid = GridColumnTexts(w->DataGrid1, 1);
        QCOMPARE(paid.at(0), QString("2006-1-1"));
        // Row n was paid n days after 1 January: 255 days on is 13 September, and the next row
        // must be 14 September. A row skipped or repeated while fetching would shift these dates.
        QCOMPARE(paid.at(255), QString("2006-9-13"));
        QCOMPARE(paid.at(256), QString("2006-9-14"));
        QCOMPARE(paid.at(299), QString("2006-10-27"));
        // X9's payments were stored among these with an amount of 1000, so one that slipped in
        // would show here and in the total.
        QCOMPARE(GridColumnTexts(w->DataGrid1, 0).count("A1"), 300);
        QCOMPARE(w->Label13->text(), QString("合计:600元"));
    }

    // The total is rounded after each addition, with halves going to the even number. For 1.5
    // twice: 1.5 becomes 2, then 3.5 becomes 4, where a single rounding of 3 would give 3. For 0.5
    // three times: 0.5 becomes 0 at each step, so the total stays 0.
    void theTotalRoundsTheRunningSum_data()
    {
        QTest::addColumn<QList<double>>("amounts");
        QTest::addColumn<QString>("label");
        // 90.5 rounds to 90, and 90 more makes 180. Adding first would give 180.5, which also ends
        // at 180.
        QTest::newRow("90.5 then 90") << QList<double>{90.5, 90} << "合计:180元";
        QTest::newRow("91.5") << QList<double>{91.5} << "合计:92元";
        QTest::newRow("halves at each step") << QList<double>{0.5, 0.5, 0.5} << "合计:0元";
        QTest::newRow("1.5 twice") << QList<double>{1.5, 1.5} << "合计:4元";
        // 91 + 0.5 = 91.5 goes to 92. Rounding the row alone would turn 0.5 into 0 and leave 91.
        QTest::newRow("the sum is rounded, not the row") << QList<double>{91, 0.5} << "合计:92元";
        // 30000 + 2767.5 = 32767.5 rounds to 32768, and 1 more gives 32769, beyond what a signed
        // 16-bit number holds.
        QTest::newRow("past 32767") << QList<double>{30000, 2767.5, 1} << "合计:32769元";
        QTest::newRow("far past 16 bits") << QList<double>{1e9, 1e9, 0.25} << "合计:2000000000元";
        // 90 - 100.5 = -10.5, and the even neighbour is -10, so halves do not simply move away
        // from zero.
        QTest::newRow("a negative amount") << QList<double>{90, -100.5} << "合计:-10元";
    }
    void theTotalRoundsTheRunningSum()
    {
        QFETCH(QList<double>, amounts);
        QFETCH(QString, label);
        fx->addPractitioner("T1", "王五");
        // The payments are added in list order because the order can change the result: 0.5 before
        // 91 would give 91 and not 92.
        for (double a : amounts)
            fx->addPayment("T1", QDate(2006, 1, 1), QDate(2006, 2, 1), a);
        cx_cxgn* w = OpenQueryWindow();
        lookUp(w, "T1");
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->Label13->text(), label);
    }

    // Follows one licence through three deletes. Each click closes the window and opens another
    // that repeats the lookup by itself, so a pointer taken before a click must not be used after
    // it.
    void deleteRemovesTheCurrentRowsPaymentAndRedisplays()
    {
        seed();
        const qint64 marked = fx->addPayment("0", QDate(2006, 1, 1), QDate(2006, 2, 1), 90);
        cx_cxgn* w = OpenQueryWindow();
        lookUp(w, "A1");
        // The current row decides what is deleted; the column has no bearing on it. Row 1 is A1's
        // payment of 90.
        w->DataGrid1->view()->setCurrentIndex(w->DataGrid1->model()->index(1, 2));
        // The key is read before the click, because the grid it comes from goes away with the
        // window.
        const qint64 second = w->DataGrid1->currentKey();
        // Things the reopening must put back in their opening state.
        w->DTPicker1->setDate(QDate(2006, 3, 1));
        ChooseFromList(w->Combo1, 1);
        QCOMPARE(w->Combo1->chosenPosition(), 1);
        w->SSTab1->setCurrentIndex(0);

        // A QPointer becomes null when its object is destroyed, which a plain pointer cannot show.
        QPointer<cx_cxgn> old = w;
        QTest::mouseClick(w->Command12, Qt::LeftButton);
        auto* again = qobject_cast<cx_cxgn*>(Navigation::instance().window(WindowId::Query));
        QVERIFY(again);
        QVERIFY(again != old.data());
        // The old window is destroyed by a deferred delete, which does not run by itself while the
        // test function is still executing. Sending those events here carries it out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());

        QList<qint64> ids;
        for (const QVariantMap& r : fx->rows("sf"))
            ids << r.value("id").toLongLong();
        QVERIFY(!ids.contains(second));
        QVERIFY(ids.contains(marked));   // a row already marked "0" is not what goes
        // Four seeded payments and the marked row make five, less the one deleted.
        QCOMPARE(ids.size(), 4);

        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(again->Text1->text(), QString("A1"));
        QCOMPARE(again->Text2->text(), QString("张三"));
        QVERIFY(!again->Image1->pixmap().isNull());
        QVERIFY(again->Label7->isHidden());
        QCOMPARE(again->DataGrid1->caption(), QString("查询结果： 共查到2 条记录"));
        QCOMPARE(GridColumnTexts(again->DataGrid1, 5), QStringList({"180", "270"}));
        // 180 + 270 = 450, reckoned afresh from the remaining rows.
        QCOMPARE(again->Label13->text(), QString("合计:450元"));
        QCOMPARE(again->DTPicker1->date(), QDate(2004, 7, 15));
        QCOMPARE(again->Combo1->currentText(), QString("请选择"));
        QCOMPARE(again->Combo1->chosenPosition(), -1);

        // Deleting the last two: the redisplay's own message.
        QTest::mouseClick(again->Command12, Qt::LeftButton);
        // No row is chosen this time. The reopened window stands on its first row, so the 180 goes
        // and 270 remains.
        auto* third = qobject_cast<cx_cxgn*>(Navigation::instance().window(WindowId::Query));
        QCOMPARE(third->Label13->text(), QString("合计:270元"));
        QTest::mouseClick(third->Command12, Qt::LeftButton);
        auto* fourth = qobject_cast<cx_cxgn*>(Navigation::instance().window(WindowId::Query));
        // The list holds one text for the whole run: the first two redisplays found payments and
        // said nothing.
        QCOMPARE(fx->messages.texts(), QStringList({"库中无此用户的交费记录"}));
        QVERIFY(fourth->Text1->text().isEmpty());
        QCOMPARE(fourth->DataGrid1->caption(), QString("查询结果： 共查到0 条记录"));
        QCOMPARE(fx->count("sf"), 2);   // X9's payment and the marked row remain
    }

    // Another desk appends payments for the licence while its history is
    // shown: the delete removes the row this window showed, and the
    // redisplay shows what the other desk stored.
    void deleteRemovesTheRowShownWhateverAnotherDeskAppended()
    {
        seed();
        cx_cxgn* w = OpenQueryWindow();
        lookUp(w, "A1");
        w->DataGrid1->view()->setCurrentIndex(w->DataGrid1->model()->index(0, 2));
        const qint64 shown = w->DataGrid1->currentKey();
        {
            // The inner block ends the other desk's work and destroys its object before this
            // window deletes anything.
            OtherDesk desk;
            QVERIFY(desk.pay("A1", QDate(2007, 5, 5), QDate(2007, 8, 5), 270));
            // Removing X9's row shifts the positions of the later rows in the table.
            QVERIFY(desk.exec("DELETE FROM sf WHERE \"牌证号\" = 'X9'"));
            QVERIFY(desk.pay("A1", QDate(2007, 8, 5), QDate(2007, 11, 5), 270));
        }
        QTest::mouseClick(w->Command12, Qt::LeftButton);
        auto* again = qobject_cast<cx_cxgn*>(Navigation::instance().window(WindowId::Query));
        QVERIFY(again);
        QStringList paid;
        QList<qint64> ids;
        for (const QVariantMap& r : fx->rows("sf")) {
            ids << r.value("id").toLongLong();
            paid << r.value("交纳日期").toString();
        }
        QVERIFY(!ids.contains(shown));
        // These are the stored ISO dates, not the grid's unpadded form. The first payment is gone,
        // and the two from the other desk are at the end.
        QCOMPARE(paid, (QStringList{"2006-12-15", "2007-01-05", "2007-05-05", "2007-08-05"}));
        QCOMPARE(again->DataGrid1->caption(), QString("查询结果： 共查到4 条记录"));
        // 90 + 270 + 270 + 270 = 900.
        QCOMPARE(again->Label13->text(), QString("合计:900元"));
    }

    // Delete is clicked twice with no current row, first before any lookup and then after one that
    // found no payments. The window is reopened both times, and the four stored payments must
    // survive.
    void deleteWithAnEmptyGridRemovesNothing()
    {
        seed();
        cx_cxgn* w = OpenQueryWindow();
        // Nothing looked up yet: the window reopens empty.
        QTest::mouseClick(w->Command12, Qt::LeftButton);
        cx_cxgn* again = qobject_cast<cx_cxgn*>(Navigation::instance().window(WindowId::Query));
        QVERIFY(again && again != w);
        QCOMPARE(fx->count("sf"), 4);
        QCOMPARE(fx->messages.count(), 0);
        QVERIFY(again->Text1->text().isEmpty());

        // A practitioner without payments: the redisplay says so again.
        lookUp(again, "B2");
        // The lookup of B2 has already given its own message; it is cleared so that only the
        // redisplay's message is counted.
        fx->messages.clear();
        QTest::mouseClick(again->Command12, Qt::LeftButton);
        cx_cxgn* third = qobject_cast<cx_cxgn*>(Navigation::instance().window(WindowId::Query));
        QCOMPARE(fx->count("sf"), 4);
        QCOMPARE(fx->messages.texts(), QStringList({"库中无此用户的交费记录"}));
        QVERIFY(third->Text1->text().isEmpty());
    }

    // A payment row deleted leaves one journal row with its values before;
    // when that row cannot be written the payment stays and the delete says
    // nothing was removed.
    void aDeletedPaymentIsJournalled_data()
    {
        QTest::addColumn<bool>("journalFails");
        QTest::newRow("deleted") << false;
        QTest::newRow("journal fails") << true;
    }
    // Runs the same delete with the journal working and with it failing. The two outcomes go
    // together: either the payment is gone and one journal row exists, or neither has happened.
    void aDeletedPaymentIsJournalled()
    {
        QFETCH(bool, journalFails);
        seed();
        Journal::SetOperator("clerk");
        // The failure is switched on after the payments are seeded and before the delete, the step
        // whose journal write is under test.
        if (journalFails)
            fx->failJournalWrites();
        // Whole rows are kept, not just their number, so that the failing case can show that no
        // column was altered.
        const QList<QVariantMap> stored = fx->rows("sf");
        cx_cxgn* w = OpenQueryWindow();
        lookUp(w, "A1");
        w->DataGrid1->view()->setCurrentIndex(w->DataGrid1->model()->index(2, 0));
        // Row 2 is the payment of 270 from 5 January 2007. Its key must turn up as the record
        // number in the journal.
        const qint64 key = w->DataGrid1->currentKey();
        QTest::mouseClick(w->Command12, Qt::LeftButton);
        const QList<QVariantMap> journal = fx->journal();
        if (journalFails) {
            QCOMPARE(fx->rows("sf"), stored);
            QCOMPARE(journal.size(), 0);
            QCOMPARE(fx->messages.count(), 1);
            QCOMPARE(fx->messages.last().title, QString("查询"));
            // The message has to give both the cause, the journal, and the consequence, that no
            // record was removed.
            QVERIFY2(fx->messages.last().text.contains("操作日志无法写入")
                         && fx->messages.last().text.contains("没有删除任何记录"),
                     qPrintable(fx->messages.last().text));
            return;
        }
        QCOMPARE(fx->count("sf"), stored.size() - 1);
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal[0]["操作员"].toString(), QString("clerk"));
        QCOMPARE(journal[0]["操作"].toString(), QString("删除交费记录"));
        QCOMPARE(journal[0]["数据表"].toString(), QString("sf"));
        QCOMPARE(journal[0]["记录号"].toLongLong(), key);
        // Compared as one string, so the order of the fields and the number format count too. The
        // rent of 270 is made up of 180 and 90, and the receipt number equals the row's key, which
        // is filled in through %1.
        QCOMPARE(journal[0]["修改前"].toString(),
                 QString("{\"牌证号\":\"A1\",\"姓名\":\"张三\",\"交纳日期\":\"2007-01-05\",\"有效日期\":\"2007-05-05\","
                         "\"租金\":270,\"罚金\":0,\"合计\":270,\"标记\":\"1\",\"折旧\":180,\"管理\":90,"
                         "\"收据号\":%1}")
                     .arg(key));
        // A deleted row has no values after the change, so the column is null and not an empty
        // text.
        QVERIFY(journal[0]["修改后"].isNull());
    }

    void eachCloseButtonClosesTheWindow_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("button");
        QTest::newRow("page 0") << 0 << "Command11";
        QTest::newRow("page 1") << 1 << "Command9";
        QTest::newRow("page 2") << 2 << "Command4";
        QTest::newRow("page 3") << 3 << "Command7";
    }
    // Each page has its own button, and a button on a page that is not in front is not visible.
    // The page is therefore selected first, and visibility is checked before the click.
    void eachCloseButtonClosesTheWindow()
    {
        QFETCH(int, page);
        QFETCH(QString, button);
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(page);
        auto* b = w->findChild<QPushButton*>(button);
        QVERIFY(b);
        QVERIFY(b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(!Navigation::instance().isLoaded(WindowId::Query));
    }

    // A store that cannot be read must not be reported as a licence that does not exist. The typed
    // licence stays in the box, so Enter alone repeats the lookup once the file is free.
    void aFileHeldByAnotherProgramIsNoUnknownLicence()
    {
        seed();
        cx_cxgn* w = OpenQueryWindow();
        ShortStoreWait shortWait;
        auto hold = std::make_unique<FileHold>(fx->dbPath());
        QVERIFY(hold->isHeld());
        // The counter keeps running, so the checks use the difference from this starting value.
        const int waits = StoreWait::waitsBegun();
        QTest::keyClicks(w->Text1, "A1");   // typing never waits
        QCOMPARE(StoreWait::waitsBegun(), waits);
        QTest::keyClick(w->Text1, Qt::Key_Return);
        // One Enter begins exactly one wait, although a lookup needs both the practitioner and the
        // payments.
        QCOMPARE(StoreWait::waitsBegun() - waits, 1);
        QCOMPARE(fx->messages.texts(), QStringList{"查询失败：" + TestFixture::inUseReason()});
        QCOMPARE(w->Text1->text(), QString("A1"));
        QCOMPARE(w->Text2->text(), QString());
        // Releasing the hold is the only thing that changes before the second Enter.
        hold.reset();
        fx->messages.clear();
        QTest::keyClick(w->Text1, Qt::Key_Return);
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->Text2->text(), QString("张三"));
    }

    // A lookup that fails shows nothing of the one before it: no earlier
    // practitioner's details, rows or total beside the licence typed.
    void aFailingQueryShowsNothingOfTheEarlierLookup()
    {
        seed();
        cx_cxgn* w = OpenQueryWindow();
        lookUp(w, "A1");
        // With sf renamed, the query for payments fails although B2 can still be found as a
        // practitioner. The failure thus comes part-way through a lookup, when A1's rows are still
        // on display.
        QVERIFY(fx->exec("ALTER TABLE sf RENAME TO sf_gone"));
        lookUp(w, "B2");
        QCOMPARE(fx->messages.count(), 1);
        QVERIFY(fx->messages.last().text.startsWith("查询失败："));
        // Something must follow the prefix, so that the reason is given as well.
        QVERIFY(fx->messages.last().text.size() > QString("查询失败：").size());
        QCOMPARE(fx->messages.last().title, QString("查询"));
        QVERIFY(Navigation::instance().isShown(WindowId::Query));
        // Unlike an unknown licence, which leaves the earlier display alone, a failure empties
        // name, rows and total.
        QCOMPARE(w->Text2->text(), QString());
        QCOMPARE(w->DataGrid1->model()->rowCount(), 0);
        QCOMPARE(w->Label13->text(), QString());
    }
};

QTEST_MAIN(QueryHistoryTest)
#include "tst_query_history.moc"
