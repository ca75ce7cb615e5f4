// Page 3 of the query window and the search dialog beside the main window.
#include <QPointer>
#include <QSqlRecord>
#include <QtTest>

#include "Database.h"
#include "FieldInput.h"
#include "FileHold.h"
#include "StoreWait.h"
#include "PractitionerSearch.h"
#include "QueryTestSupport.h"
#include "TestFixture.h"
#include "cx_cxgn_dg.h"

class QuerySearchTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

    static void search(cx_cxgn_dg* d, const QString& text)
    {
        d->Text1->clear();
        if (!text.isEmpty())
            d->Text1->insert(text);   // Chinese text arrives as an input method would give it
        QTest::keyClick(d->Text1, Qt::Key_Return);
    }
    static cx_cxgn_dg* dialog()
    {
        return qobject_cast<cx_cxgn_dg*>(Navigation::instance().window(WindowId::SearchDialog));
    }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        fx->mdi();
        RegisterQueriesWindows();
        fx->addPractitioner("A1", "张三", {{"出生年月", QDate(1970, 1, 5)}, {"登记日期", QDate(2006, 1, 1)}});
        fx->addPractitioner("B2", "李四");
        fx->addPractitioner("C3", "张三", {{"备注", "第二个张三"}});
    }
    void cleanup() { fx.reset(); }

    void listsAllOnlyWithAllRecordsChosen()
    {
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(3);
        QCOMPARE(GridHeadings(w->DataGrid4), QStringList({" 牌证号", " 姓 名", "性别", " 出生年月", " 联系电话", "  户籍地",
                                                          " 社  区", "    身份证号", "    家庭住址", "备注"}));
        QVERIFY(w->DataGrid4->caption().isEmpty());
        QVERIFY(!w->Option1->isChecked() && !w->Option2->isChecked());

        QTest::mouseClick(w->Command6, Qt::LeftButton);   // no option chosen
        QCOMPARE(w->DataGrid4->model()->rowCount(), 0);
        QVERIFY(w->DataGrid4->caption().isEmpty());

        w->Option1->click();
        QVERIFY(!Navigation::instance().isLoaded(WindowId::SearchDialog));
        QTest::mouseClick(w->Command6, Qt::LeftButton);
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->DataGrid4->caption(), QString("查询结果： 共查到3 条记录"));
        QCOMPARE(GridColumnTexts(w->DataGrid4, 0), QStringList({"A1", "B2", "C3"}));
        QCOMPARE(GridColumnTexts(w->DataGrid4, 3), QStringList({"1970-1-5", "", ""}));
        QCOMPARE(GridColumnTexts(w->DataGrid4, 9), QStringList({"", "", "第二个张三"}));

        // "单个记录" opens the dialog; "查   询" then does nothing.
        w->DataGrid4->clearRows();
        w->Option2->click();
        QVERIFY(Navigation::instance().isShown(WindowId::SearchDialog));
        QTest::mouseClick(w->Command6, Qt::LeftButton);
        QCOMPARE(w->DataGrid4->model()->rowCount(), 0);
    }

    void anEmptyTableSaysSo()
    {
        QVERIFY(fx->exec("DELETE FROM cyry"));
        cx_cxgn* w = OpenQueryWindow();
        w->Option1->click();
        QTest::mouseClick(w->Command6, Qt::LeftButton);
        QCOMPARE(fx->messages.texts(), QStringList({"数据库中无记录"}));
        QCOMPARE(fx->messages.last().title, QString("查询"));
        QCOMPARE(w->DataGrid4->caption(), QString("查询结果： 共查到0 条记录"));
    }

    // A licence typed, pasted or picked in the dialog finds its practitioner
    // as it is written; the picker is there only while a licence is searched for.
    void licenceAsWritten_data() { LicenceEntryRows(); }
    void licenceAsWritten()
    {
        QFETCH(QString, way);
        QFETCH(QString, arriving);
        QFETCH(QString, licence);
        fx->addPractitioner(licence, "赵六");
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(3);
        w->Option2->click();
        cx_cxgn_dg* d = dialog();
        QVERIFY(d && d->Option1->isChecked());
        QVERIFY(d->Command1->isVisibleTo(d));
        EnterLicence(d->Text1, d->Command1, way, arriving);
        QTest::keyClick(d->Text1, Qt::Key_Return);
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(GridColumnTexts(w->DataGrid4, 0), QStringList{licence});
        d->Option2->click();
        QVERIFY(!d->Command1->isVisibleTo(d));
    }

    // A name search lists the practitioners of exactly that name first, then
    // those whose name holds the text, each group in the order registered;
    // % and _ are letters like the others.
    void nameSearchPutsExactNamesFirst_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("exact, then longer names") << "张伟" << QStringList{"E5", "D4", "G7"};
        QTest::newRow("part of a name") << "张" << QStringList{"A1", "C3", "D4", "E5", "F6", "G7"};
        QTest::newRow("two of one name") << "张三" << QStringList{"A1", "C3"};
        QTest::newRow("blanks around") << " 张伟 " << QStringList{"E5", "D4", "G7"};
        QTest::newRow("percent sign") << "%" << QStringList{"F6"};
        QTest::newRow("underscore") << "_" << QStringList{"F6"};
        QTest::newRow("a quote") << "'" << QStringList{};
        QTest::newRow("nobody") << "王" << QStringList{};
    }
    void nameSearchPutsExactNamesFirst()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        fx->addPractitioner("D4", "张伟明");
        fx->addPractitioner("E5", "张伟");
        fx->addPractitioner("F6", "50%_张");
        fx->addPractitioner("G7", "李张伟");
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(3);
        w->Option2->click();
        cx_cxgn_dg* d = dialog();
        QVERIFY(d);
        d->Option2->click();
        search(d, typed);
        QCOMPARE(GridColumnTexts(w->DataGrid4, 0), found);
        QCOMPARE(w->DataGrid4->caption(), QString("查询结果： 共查到%1 条记录").arg(found.size()));
        QCOMPARE(fx->messages.texts(), found.isEmpty() ? QStringList{"数据库中无记录"} : QStringList());
    }

    // More rows than one page of the grid: the exact names still come first,
    // and each row once, as the grid fetches page after page.
    void nameSearchOverSeveralPages()
    {
        QStringList expected{"Z0", "Z1"};
        for (int i = 0; i < 600; ++i) {
            fx->addPractitioner(QString("P%1").arg(i), QString("王五%1").arg(i));
            expected << QString("P%1").arg(i);
        }
        fx->addPractitioner("Z0", "王五");
        fx->addPractitioner("Z1", "王五");
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(3);
        w->Option2->click();
        cx_cxgn_dg* d = dialog();
        d->Option2->click();
        search(d, "王五");
        QCOMPARE(w->DataGrid4->caption(), QString("查询结果： 共查到602 条记录"));
        auto* model = w->DataGrid4->model();
        while (model->canFetchMore({}))
            model->fetchMore({});
        QCOMPARE(GridColumnTexts(w->DataGrid4, 0), expected);
        // A pass over the result (an export, a copy) goes in the same order.
        QStringList passed;
        QVERIFY(d->Adodc1.forEach({"牌证号"}, [&](const QSqlRecord& r) { passed << r.value(0).toString(); }));
        QCOMPARE(passed, expected);
    }

    void theDialogSearchesByExactLicenceOrName()
    {
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(3);
        w->Option2->click();
        cx_cxgn_dg* d = dialog();
        QVERIFY(d);
        // In front of the main window, and active.
        QCoreApplication::processEvents();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(d));
        // A window of its own beside the main window, centred, not blocking.
        QVERIFY(d->isWindow());
        QVERIFY(!d->isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(d->windowTitle(), QString("单个记录查询"));
        QVERIFY(!(d->windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(d->Frame1->title(), QString("选择查询条件"));
        // Ready for a licence number.
        QVERIFY(d->Option1->isChecked());
        QCOMPARE(d->Label1->text(), QString("输入牌证号:"));
        QCOMPARE(d->focusWidget(), d->Text1);

        search(d, "B2");
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(w->DataGrid4->caption(), QString("查询结果： 共查到1 条记录"));
        QCOMPARE(GridColumnTexts(w->DataGrid4, 1), QStringList({"李四"}));
        QCOMPARE(d->Text1->text(), QString("B2"));
        QVERIFY(Navigation::instance().isShown(WindowId::SearchDialog));

        search(d, "b2");   // exact: letter case counts
        QCOMPARE(fx->messages.texts(), QStringList({"数据库中无记录"}));
        QCOMPARE(w->DataGrid4->caption(), QString("查询结果： 共查到0 条记录"));
        QCOMPARE(w->DataGrid4->model()->rowCount(), 0);

        d->Option2->click();
        QCOMPARE(d->Label1->text(), QString("输入姓名:"));
        QCOMPARE(d->focusWidget(), d->Text1);
        fx->messages.clear();
        search(d, "王");
        QCOMPARE(fx->messages.texts(), QStringList({"数据库中无记录"}));
        search(d, "");
        QCOMPARE(fx->messages.count(), 2);
        search(d, "张三");
        QCOMPARE(fx->messages.count(), 2);
        QCOMPARE(w->DataGrid4->caption(), QString("查询结果： 共查到2 条记录"));
        QCOMPARE(GridColumnTexts(w->DataGrid4, 0), QStringList({"A1", "C3"}));

        // The rows stay with the grid after the dialog has gone.
        QPointer<cx_cxgn_dg> gone = d;
        d->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gone.isNull());
        QVERIFY(!Navigation::instance().isLoaded(WindowId::SearchDialog));
        QCOMPARE(GridColumnTexts(w->DataGrid4, 0), QStringList({"A1", "C3"}));
        QCOMPARE(GridColumnTexts(w->DataGrid4, 3), QStringList({"1970-1-5", ""}));

        // Back to all records.
        w->Option1->click();
        QTest::mouseClick(w->Command6, Qt::LeftButton);
        QCOMPARE(GridColumnTexts(w->DataGrid4, 0), QStringList({"A1", "B2", "C3"}));
    }

    // The dialog's box takes a licence in plain ASCII whatever input method
    // is on, and a name through the input method; so does the query
    // window's own licence box.
    void theLicenceBoxesTakePlainAscii()
    {
        cx_cxgn* w = OpenQueryWindow();
        VerifyFieldRules(w->Text1, "牌证号", 0, FieldChars::Licence, fx->messages);
        w->SSTab1->setCurrentIndex(3);
        w->Option2->click();
        cx_cxgn_dg* d = dialog();
        QVERIFY(d && d->Option1->isChecked());
        VerifyFieldRules(d->Text1, "牌证号", 0, FieldChars::Licence, fx->messages);
        d->Option2->click();
        VerifyFieldRules(d->Text1, "姓名", 0, FieldChars::Any, fx->messages);
        SendInputMethod(d->Text1, "张三");
        QTest::keyClick(d->Text1, Qt::Key_Return);
        QCOMPARE(GridColumnTexts(w->DataGrid4, 0), QStringList({"A1", "C3"}));
        d->Option1->click();
        VerifyFieldRules(d->Text1, "牌证号", 0, FieldChars::Licence, fx->messages);
    }

    void aSearchWithTheQueryWindowClosedOpensIt()
    {
        cx_cxgn* w = OpenQueryWindow();
        w->Option2->click();
        cx_cxgn_dg* d = dialog();
        w->closeAndShowDashboard();   // closing the query window leaves the dialog open
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Navigation::instance().isLoaded(WindowId::Query));
        QVERIFY(Navigation::instance().isShown(WindowId::SearchDialog));

        search(d, "C3");
        auto* again = qobject_cast<cx_cxgn*>(Navigation::instance().window(WindowId::Query));
        QVERIFY(again);
        QCOMPARE(again->SSTab1->currentIndex(), 3);
        QCOMPARE(GridColumnTexts(again->DataGrid4, 0), QStringList({"C3"}));
        QVERIFY(!again->Option1->isChecked() && !again->Option2->isChecked());

        // The dialog closes with the program.
        Navigation::instance().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Navigation::instance().isLoaded(WindowId::SearchDialog));
    }
    // The matches listed while typing: licence, name or telephone holding the
    // text, those that begin with it first, each group in the order
    // registered; Latin letters without regard to case, a province character
    // as it is; % and _ are letters.
    void matchesWhileTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("prefixes");   // how many of them begin with the text
        QTest::newRow("letter case, prefix first") << "a1" << QStringList{"A1", "京A12345", "XA1"} << 1;
        QTest::newRow("province character") << "京A1" << QStringList{"京A12345"} << 1;
        QTest::newRow("stored in lower case") << "京A" << QStringList{"京A12345", "京a9"} << 2;
        QTest::newRow("licence or name beginning") << "京" << QStringList{"京A12345", "京a9", "XA1", "沪C1"} << 3;
        QTest::newRow("telephone beginning") << "138" << QStringList{"京A12345", "沪C1"} << 2;
        QTest::newRow("inside telephones") << "0000" << QStringList{"京A12345", "XA1", "沪C1"} << 0;
        QTest::newRow("name") << "张三" << QStringList{"A1", "C3"} << 2;
        QTest::newRow("inside a name") << "三" << QStringList{"A1", "C3"} << 0;
        QTest::newRow("blanks around") << " b2 " << QStringList{"B2"} << 1;
        QTest::newRow("percent sign") << "%" << QStringList{} << 0;
        QTest::newRow("underscore") << "_1" << QStringList{} << 0;
        QTest::newRow("nobody") << "Q9" << QStringList{} << 0;
    }
    void matchesWhileTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        QFETCH(int, prefixes);
        fx->addPractitioner("京A12345", "王五", {{"联系电话", "13800001111"}});
        fx->addPractitioner("京a9", "赵六", {{"联系电话", "010-8888"}});
        fx->addPractitioner("XA1", "京生", {{"联系电话", "13900002222"}});
        fx->addPractitioner("沪C1", "孙北京", {{"联系电话", "1380000"}});
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(3);
        w->Option2->click();
        cx_cxgn_dg* d = dialog();
        QVERIFY(d);
        d->Text1->insert(typed);
        // The list follows once typing rests, without Enter.
        QTRY_VERIFY(!d->Label2->text().startsWith("输入"));
        QStringList shown;
        for (int i = 0; i < d->List1->topLevelItemCount(); ++i)
            shown << d->List1->topLevelItem(i)->text(0);
        QCOMPARE(shown, listed);
        QCOMPARE(d->Label2->text(),
                 listed.isEmpty() ? QString("没有相符的人员") : QString("相符的人员：%1个").arg(listed.size()));
        QCOMPARE(fx->messages.count(), 0);
        // The store's own answer, with which group each row is in.
        PractitionerMatches found;
        QVERIFY(FindPractitioners(d->Adodc1.database(), typed, 50, &found));
        QCOMPARE(found.rows.size(), listed.size());
        int begins = 0;
        for (const PractitionerMatch& m : found.rows)
            begins += m.prefix;
        QCOMPARE(begins, prefixes);
    }

    // At most the given number of rows, and the dialog says there are more.
    void matchesAreLimited()
    {
        for (int i = 0; i < 5; ++i)
            fx->addPractitioner(QString("K%1").arg(i), "钱", {{"联系电话", "555"}});
        PractitionerMatches found;
        QVERIFY(FindPractitioners(Database::shared(), "k", 3, &found));
        QCOMPARE(found.rows.size(), 3);
        QVERIFY(found.more);
        QCOMPARE(found.rows.at(2).licence, QString("K2"));
        QVERIFY(FindPractitioners(Database::shared(), "k", 5, &found));
        QCOMPARE(found.rows.size(), 5);
        QVERIFY(!found.more);
        QVERIFY(FindPractitioners(Database::shared(), "  ", 5, &found));
        QVERIFY(found.rows.isEmpty());
    }

    // Typing, then Down and Enter on a row: the row's licence is shown in the
    // query window as a licence search shows it, and the dialog stays.
    void enterOnAMatchShowsIt()
    {
        fx->addPractitioner("京A12345", "王五", {{"联系电话", "13800001111"}});
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(3);
        w->Option2->click();
        cx_cxgn_dg* d = dialog();
        QVERIFY(d);
        d->Option2->click();   // by name: the list still finds licences
        QTest::keyClicks(d->Text1, "c");
        QTRY_COMPARE(d->List1->topLevelItemCount(), 1);
        QTest::keyClick(d->Text1, Qt::Key_Down);
        QCOMPARE(d->focusWidget(), d->List1);
        QCOMPARE(d->List1->currentItem()->text(1), QString("张三"));
        QTest::keyClick(d->List1, Qt::Key_Return);
        QCOMPARE(fx->messages.count(), 0);
        QCOMPARE(GridColumnTexts(w->DataGrid4, 0), QStringList{"C3"});
        QCOMPARE(w->DataGrid4->caption(), QString("查询结果： 共查到1 条记录"));
        QVERIFY(Navigation::instance().isShown(WindowId::SearchDialog));
    }

    // Typing never waits for another program's lock: the list says the
    // ledger is busy at once, no wait begins, and once the lock is gone the
    // next pause lists the matches.
    void typingDoesNotWaitForABusyLedger()
    {
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(3);
        w->Option2->click();
        cx_cxgn_dg* d = dialog();
        QVERIFY(d);
        auto hold = std::make_unique<FileHold>(fx->dbPath());
        QVERIFY(hold->isHeld());
        StoreWait::idle();
        const int waits = StoreWait::waitsBegun();
        d->Text1->insert("a");
        d->refreshMatches();
        QVERIFY2(d->Label2->text().startsWith("暂时无法列出相符的人员："), qPrintable(d->Label2->text()));
        QCOMPARE(StoreWait::waitsBegun(), waits);
        QCOMPARE(d->List1->topLevelItemCount(), 0);
        QCOMPARE(fx->messages.count(), 0);
        hold.reset();
        d->Text1->insert("1");
        QTRY_COMPARE(d->List1->topLevelItemCount(), 1);
        QCOMPARE(d->List1->topLevelItem(0)->text(0), QString("A1"));
    }
};

QTEST_MAIN(QuerySearchTest)
#include "tst_query_search.moc"
