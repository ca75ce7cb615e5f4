// The print buttons of the query window show the reports built from the
// window's values at the click.
#include <QAction>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QtTest>

#include "ChildForm.h"
#include "DataReport.h"
#include "MDIForm1.h"
#include "QueryTestSupport.h"
#include "Reports.h"
#include "ShellWindows.h"
#include "TestFixture.h"
#include "ReportPreview.h"

namespace {

// Reads only Section1, so an item of the same name in a heading or sum section cannot slip into
// the list. Pages and texts are walked in order, so a table that runs over several pages comes
// back as one column.
QStringList DetailTexts(const DataReport* report, const QString& item)
{
    QStringList out;
    for (const report::LaidPage& page : report->pages().pages)
        for (const report::LaidText& t : page.texts)
            if (t.section == QLatin1String("Section1") && t.item == item)
                out << t.text;
    return out;
}

} // namespace

// Each test gets a new fixture from init, but Reports and Navigation are reached through static
// calls and outlive a test body. Whatever a test opens or registers there has to be undone before
// the next one starts.
class ReportButtonsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>(QDate(2006, 11, 10));
        fx->mdi();
        RegisterQueriesWindows();
        fx->addPractitioner("1024", "张三");
        fx->addPractitioner("2048", "李四");
        // Three payments fall in March 2006 and one in May. The March row with licence "0" is of
        // kind "2", like the one of 2048, so a choice by kind alone would list it too.
        fx->addPayment("1024", QDate(2006, 3, 1), QDate(2006, 4, 1), 90, 0, "1", "张三");
        fx->addPayment("2048", QDate(2006, 3, 15), QDate(2006, 5, 15), 180, 0, "2", "李四");
        fx->addPayment("0", QDate(2006, 3, 20), QDate(2006, 3, 21), 90, 0, "2", "赵六");
        fx->addPayment("1024", QDate(2006, 5, 1), QDate(2006, 6, 1), 90, 0, "1", "张三");
    }
    void cleanup()
    {
        // The previews and reports go first, while the fixture they were built from still stands.
        Reports::DiscardAll();
        fx.reset();
    }

    void pageAndReportListTheSamePayments_data()
    {
        QTest::addColumn<int>("page");
        // The number is the tab index in SSTab1, not the report: tab 2 leads to report 2, but tab
        // 1 to report 3.
        QTest::newRow("period") << 2;
        QTest::newRow("overdue") << 1;
    }

    // A payment without a licence (NULL) is no row marked for deletion: the
    // page lists it and so does its report, with the same count and total;
    // the row marked "0" stays out of both.
    void pageAndReportListTheSamePayments()
    {
        QFETCH(int, page);
        // The typed but empty QVariant stores NULL, which is neither "" nor "0". Paid on 10 March
        // and valid until 10 April, the row belongs both to the March span and to the overdue
        // list.
        fx->insert("sf", {{"牌证号", QVariant(QMetaType::fromType<QString>())}, {"姓名", "无牌"},
                          {"交纳日期", QDate(2006, 3, 10)}, {"有效日期", QDate(2006, 4, 10)}, {"租金", 270},
                          {"罚金", 0}, {"合计", 270}, {"标记", "1"}, {"折旧", 180}, {"管理", 90}});
        cx_cxgn* w = OpenQueryWindow();
        w->SSTab1->setCurrentIndex(page);
        DataGrid* grid = nullptr;
        int report = 0;
        if (page == 2) {
            w->DTPicker1->setDate(QDate(2006, 3, 1));
            w->DTPicker2->setDate(QDate(2006, 3, 31));
            ChooseFromList(w->Combo1, 0);
            // Command1 fills the grid and Command5 builds the report, each on its own path from
            // the same pickers. That is why the two results are worth comparing.
            w->Command1->click();
            QTest::mouseClick(w->Command5, Qt::LeftButton);
            grid = w->DataGrid2;
            report = 2;
        } else {
            // The cut-off itself is not overdue. The second payment of 1024 is valid until 1 June
            // and stays out, which leaves 1024 (1 April), 2048 (15 May) and the row without a
            // licence (10 April).
            w->DTPicker4->setDate(QDate(2006, 6, 1));
            w->Command2->click();
            QTest::mouseClick(w->Command3, Qt::LeftButton);
            grid = w->DataGrid3;
            report = 3;
        }
        const DataReport* printed = Reports::Existing(report);
        QVERIFY(printed);
        QCOMPARE(grid->model()->totalRows(), 3);
        QCOMPARE(printed->data().rows.size(), 3);
        QCOMPARE(GridColumnTexts(grid, 0), (QStringList {"1024", "2048", ""}));
        QCOMPARE(DetailTexts(printed, "Text1"), (QStringList {"1024", "2048", ""}));
        if (page == 2) {
            // 90 + 180 + 270 = 540; the 90 of the row marked "0" would have made it 630.
            QCOMPARE(w->Label12->text(), QStringLiteral("540"));
            QCOMPARE(report::SumOf(printed->data(), QStringLiteral("合计")), 540.0);
        }
    }

    void eachPageShowsItsReport()
    {
        cx_cxgn* w = OpenQueryWindow();
        QVERIFY(w);

        // Page 2: the span and the kind chosen from the list.
        w->DTPicker1->setDate(QDate(2006, 3, 1));
        w->DTPicker2->setDate(QDate(2006, 3, 31));
        ChooseFromList(w->Combo1, 2);
        QCOMPARE(w->Combo1->chosenPosition(), 2);
        // Command1 was not clicked, so the report must take its span and kind from the controls
        // and not from a grid filled earlier.
        QTest::mouseClick(w->Command5, Qt::LeftButton);
        DataReport* collection = Reports::Existing(2);
        QVERIFY(collection);
        QCOMPARE(collection->title(), QStringLiteral("2006.3.1 至 2006.3.31的租金收缴明细表"));
        QCOMPARE(DetailTexts(collection, "Text1"), QStringList {"2048"});

        // Page 1: the cut-off date.
        w->DTPicker4->setDate(QDate(2006, 5, 1));
        // Of the four payments only the first of 1024, valid until 1 April, ran out before 1 May
        // and is not marked "0".
        QTest::mouseClick(w->Command3, Qt::LeftButton);
        QVERIFY(Reports::Existing(3));
        QCOMPARE(Reports::Existing(3)->title(), QStringLiteral("截2006年5月1日 超期车辆表"));
        QCOMPARE(DetailTexts(Reports::Existing(3), "Text1"), QStringList {"1024"});

        // Page 0: the licence typed into Text1.
        QTest::keyClicks(w->Text1, "1024");
        // No Return was pressed after typing, so the report has to read the text of Text1 as it
        // stands at the click.
        QTest::mouseClick(w->Command10, Qt::LeftButton);
        QVERIFY(Reports::Existing(4));
        QCOMPARE(Reports::Existing(4)->title(), QStringLiteral("车牌号1024的租金收缴明细表"));
        QCOMPARE(DetailTexts(Reports::Existing(4), "Text2"), (QStringList {"2006-3-1", "2006-5-1"}));

        // Page 3: all practitioners, whichever option is chosen.
        QTest::mouseClick(w->Command8, Qt::LeftButton);
        QVERIFY(Reports::Existing(1));
        QCOMPARE(DetailTexts(Reports::Existing(1), "Text1"), (QStringList {"1024", "2048"}));

        QCOMPARE(fx->messages.count(), 0);
        // The previews stand beside the main window, not among its children.
        for (int n = 1; n <= 4; ++n) {
            ReportPreview* preview = Reports::Window(n);
            QVERIFY(preview && preview->isVisible() && preview->isWindow());
            for (QMdiSubWindow* sub : fx->mdi()->subWindowList())
                QVERIFY(sub->widget() != preview);
        }
    }

    // With "请选择" still in Combo1 the report covers the span for every kind,
    // without the rows marked "0".
    void collectionWithNoEntryChosenCoversTheSpan()
    {
        cx_cxgn* w = OpenQueryWindow();
        w->DTPicker1->setDate(QDate(2006, 3, 1));
        w->DTPicker2->setDate(QDate(2006, 3, 31));
        // Nothing is chosen here on purpose: -1 is the position of a list still showing its
        // prompt.
        QCOMPARE(w->Combo1->chosenPosition(), -1);
        QTest::mouseClick(w->Command5, Qt::LeftButton);
        QVERIFY(Reports::Existing(2));
        QCOMPARE(DetailTexts(Reports::Existing(2), "Text1"), (QStringList {"1024", "2048"}));
    }

    // The program's Ctrl keys work in a preview, which stands beside the
    // main window: Ctrl+A there opens the registration window.
    void programKeysWorkInThePreview()
    {
        // Navigation is one instance for the whole process, and init has already registered the
        // query windows with it. The test resets it before its own registrations and again at the
        // end.
        Navigation::instance().reset();
        RegisterShellWindows();
        Navigation::instance().registerWindow(WindowId::Register, [] { return new ChildForm(WindowId::Register); });
        MDIForm1 main;
        main.show();
        main.load();
        ReportInputs in;
        in.cutoff = QDate(2006, 5, 1);
        ShowReport(3, in);
        ReportPreview* preview = Reports::Window(3);
        QVERIFY(preview);
        // Without this check a window already loaded at the start would make the test pass with a
        // dead key.
        QVERIFY(!Navigation::instance().isLoaded(WindowId::Register));
        // The key goes to the window handle, not to a widget, so it passes through Qt's shortcut
        // handling as a typed key does.
        QTest::keyClick(preview->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(Navigation::instance().isLoaded(WindowId::Register));
        Reports::DiscardAll();
        Navigation::instance().reset();
    }

    // ... but not while the preview's print dialog waits for its answer.
    void programKeysWaitInThePrintDialog()
    {
        Navigation::instance().reset();
        RegisterShellWindows();
        for (WindowId id : {WindowId::Register, WindowId::Amend, WindowId::Backup, WindowId::Operators})
            Navigation::instance().registerWindow(id, [id] { return new ChildForm(id); });
        MDIForm1 main;
        main.show();
        main.load();
        ReportInputs in;
        in.cutoff = QDate(2006, 5, 1);
        ShowReport(3, in);
        ReportPreview* preview = Reports::Window(3);
        QVERIFY(preview);
        auto* print = preview->findChild<QAction*>("actionPrint");
        QVERIFY(print);

        QString dialogTitle;
        // -1 tells a callback that never got as far as counting from a count of zero windows.
        int opened = -1;
        // trigger() below returns only when the modal dialog has closed, so the keys must be sent
        // from inside the dialog's event loop. A timer started beforehand fires there.
        QTimer::singleShot(0, preview, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            dialogTitle = dialog->windowTitle();
            for (Qt::Key key : {Qt::Key_A, Qt::Key_S, Qt::Key_D, Qt::Key_E})
                QTest::keyClick(dialog->windowHandle(), key, Qt::ControlModifier);
            opened = int(Navigation::instance().isLoaded(WindowId::Register))
                + int(Navigation::instance().isLoaded(WindowId::Amend))
                + int(Navigation::instance().isLoaded(WindowId::Backup))
                + int(Navigation::instance().isLoaded(WindowId::Operators));
            // The pointer is a plain QWidget, so the dialog's reject slot is called by name. It
            // ends the loop and lets trigger() return.
            QMetaObject::invokeMethod(dialog, "reject");
        });
        print->trigger();
        QCOMPARE(dialogTitle, QString("打印"));
        QCOMPARE(opened, 0);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(fx->messages.count(), 0);   // nothing printed, nothing refused

        // The same key works again once the dialog is gone, so it was the dialog that held it back
        // and not a missing registration.
        QTest::keyClick(preview->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(Navigation::instance().isLoaded(WindowId::Register));
        Reports::DiscardAll();
        Navigation::instance().reset();
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs the private slots as tests. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ReportButtonsTest)
#include "tst_reportbuttons.moc"
