// Menu entries, toolbar buttons, dashboard buttons and the program's Ctrl keys:
// which window shows and what becomes of the dashboard.
#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

#include "CenterForm.h"
#include "FakeWindows.h"
#include "MDIForm1.h"
#include "ShellWindows.h"
#include "TestFixture.h"
#include "Twips.h"
#include "frmlogon.h"
#include "gljm.h"

// Carries out the program's menu, toolbar, dashboard and Ctrl key entries one at a time and checks
// which child window comes up and whether the dashboard is shown, hidden or unloaded afterwards.
// Before each test a fixture, recording fake windows and a loaded main window are built; run()
// turns an entry string into a click or key press, and the outcome is read back from the shared
// Navigation instance and the fakes' load records. Deferred deletions are sent by hand before the
// results are read, since the test functions mostly run outside an event loop. Further tests cover
// Enter, unregistered windows, modal dialogs and the login.
enum Dash { Visible, Hidden, Closed };
// QTest keeps column values as QVariant, so WindowId needs a metatype before the first
// addColumn<WindowId> or QFETCH.
Q_DECLARE_METATYPE(WindowId)

class NavigationTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    // Notes by window id how often a window loaded and whether the dashboard showed at that
    // moment; entries() compares both.
    std::unique_ptr<FakeWindows> fakes;
    std::unique_ptr<MDIForm1> main;

    // Windows are always looked up here by id, because a pointer taken before an entry may belong
    // to a window that the entry closes.
    Navigation& nav() { return Navigation::instance(); }

    // Loaded is asked before shown: a window that is not loaded counts as Closed, and one that is
    // loaded but not shown as Hidden.
    Dash dashboard()
    {
        if (!nav().isLoaded(WindowId::Dashboard))
            return Closed;
        return nav().isShown(WindowId::Dashboard) ? Visible : Hidden;
    }

    // Carries out one entry: "menu:<action>", "toolbar:<n>", "dash:<button>",
    // "key:<letter>@<host window id>" (Ctrl+letter typed in the host's text field).
    void run(const QString& entry)
    {
        // The second part runs to the end of the string: "key:S@5" gives kind "key" and what
        // "S@5", which is split again at the '@' below.
        const QString kind = entry.section(':', 0, 0), what = entry.section(':', 1);
        if (kind == "menu") {
            // A failed check in this helper returns from run() only. The test is marked as failed,
            // but the calling function goes on with its next line.
            auto* a = main->findChild<QAction*>(what);
            QVERIFY2(a, qPrintable(what));
            a->trigger();
        } else if (kind == "toolbar") {
            QToolButton* b = main->toolbarButton(what.toInt());
            QVERIFY(b);
            b->click();
        } else if (kind == "dash") {
            // Needs a loaded dashboard, so an entry of this kind cannot be repeated once the
            // dashboard has closed.
            auto* d = qobject_cast<gljm*>(nav().window(WindowId::Dashboard));
            QVERIFY(d);
            d->findChild<QPushButton*>(what)->click();
        } else if (kind == "key") {
            // The letter must be a capital: 'S' is 18 after 'A', and Qt::Key_A + 18 is Qt::Key_S.
            const Qt::Key key = Qt::Key(Qt::Key_A + (what.at(0).unicode() - 'A'));
            const WindowId hostId = WindowId(what.section('@', 1).toInt());
            // The cast is not checked at run time, so the host id must name a window whose form is
            // a FakeForm.
            auto* host = static_cast<FakeForm*>(nav().window(hostId));
            if (!host)
                host = static_cast<FakeForm*>(nav().show(hostId));
            QVERIFY(host);
            // Gives Ctrl+A something to select; with an empty field the check for an empty
            // selection below would prove nothing.
            host->Text1->setText("abc");
            host->Text1->setFocus();
            // Through the window, as the platform delivers keys: the shortcut
            // override, then the key press to the window's focus widget.
            QCOMPARE(host->window()->focusWidget(), host->Text1);
            QTest::keyClick(host->window()->windowHandle(), key, Qt::ControlModifier);
            // The text field did not take the key for itself.
            QCOMPARE(host->Text1->selectedText(), QString());
            QCOMPARE(host->Text1->text(), QString("abc"));
        }
        // Objects given to deleteLater() would otherwise stay until an event loop runs, and the
        // caller's checks would still find them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void init()
    {
        // The fixture comes first and goes last, so it is there for the whole life of the windows.
        fx = std::make_unique<TestFixture>();
        fakes = std::make_unique<FakeWindows>();
        // Both registrations must be done before main->load(), which brings up the dashboard, and
        // before an entry asks for a window.
        RegisterShellWindows();
        fakes->registerAll();
        main = std::make_unique<MDIForm1>();
        main->show();
        main->load();
    }
    void cleanup()
    {
        // Reverse order of init(): the main window goes while the fakes and the fixture still
        // exist.
        main.reset();
        fakes.reset();
        fx.reset();
    }

    // The last column follows from the others: with "own" it is Visible, with "bar" it repeats the
    // dash column. The menu's Payment row closes by the title bar, so Hidden stays Hidden.
    void entries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<WindowId>("shown");
        // Held as int, as Dash has no metatype declaration here; the rows and the comparisons
        // convert it.
        QTest::addColumn<int>("dash");            // after the entry
        QTest::addColumn<bool>("dashAtLoad");     // the dashboard showing while the window loaded
        QTest::addColumn<QString>("closeBy");     // "own" button or title "bar"
        QTest::addColumn<int>("dashAfterClose");

        QTest::newRow("登记") << "menu:mnuRegister" << WindowId::Register << int(Visible) << true << "own" << int(Visible);
        // Hidden with false: the dashboard was already out of sight when the window loaded. The
        // Operators row has Hidden with true, so there it disappears only after the load.
        QTest::newRow("修改") << "menu:mnuAmend" << WindowId::Amend << int(Hidden) << false << "own" << int(Visible);
        QTest::newRow("交费登记") << "menu:mnuPayment" << WindowId::Payment << int(Hidden) << false << "bar" << int(Hidden);
        QTest::newRow("查询(&C)") << "menu:mnuQuery" << WindowId::Query << int(Visible) << true << "bar" << int(Visible);
        QTest::newRow("数据备份") << "menu:mnuBackup" << WindowId::Backup << int(Visible) << true << "own" << int(Visible);
        QTest::newRow("操作员管理") << "menu:mnuOperators" << WindowId::Operators << int(Hidden) << true << "own" << int(Visible);
        // The same window as mnuRegister but another result: the menu leaves the dashboard
        // showing, the toolbar hides it before the load.
        QTest::newRow("toolbar 3") << "toolbar:3" << WindowId::Register << int(Hidden) << false << "bar" << int(Hidden);
        QTest::newRow("toolbar 4") << "toolbar:4" << WindowId::Amend << int(Hidden) << false << "own" << int(Visible);
        // Here the toolbar hides the dashboard after the load, while mnuPayment hides it before.
        // The order belongs to the entry, not to the window.
        QTest::newRow("toolbar 6") << "toolbar:6" << WindowId::Payment << int(Hidden) << true << "own" << int(Visible);
        QTest::newRow("toolbar 8") << "toolbar:8" << WindowId::Query << int(Hidden) << true << "own" << int(Visible);
        QTest::newRow("toolbar 10") << "toolbar:10" << WindowId::Operators << int(Hidden) << true << "bar" << int(Hidden);
        // For About the dashAtLoad value is only a filler, since entries() does not compare it.
        QTest::newRow("toolbar 12") << "toolbar:12" << WindowId::About << int(Visible) << true << "bar" << int(Visible);
        // The dashboard's own buttons unload it before the new window loads, hence Closed with
        // false. These rows skip the second round in entries().
        QTest::newRow("新车领用登记") << "dash:Command1" << WindowId::Register << int(Closed) << false << "own" << int(Visible);
        QTest::newRow("车辆租金交纳登记") << "dash:Command2" << WindowId::Payment << int(Closed) << false << "bar" << int(Closed);
        QTest::newRow("数据查询") << "dash:Command3" << WindowId::Query << int(Closed) << false << "own" << int(Visible);
        QTest::newRow("数据库备份") << "dash:Command4" << WindowId::Backup << int(Closed) << false << "own" << int(Visible);
        // The program's keys, typed in a text field of another child window.
        const QString backup = QString::number(int(WindowId::Backup));
        // The four keys expect the same dashboard states as the menu entries for the same windows,
        // whichever window has the focus.
        QTest::newRow("Ctrl+A in a child's field") << "key:A@" + backup << WindowId::Register << int(Visible) << true << "own" << int(Visible);
        QTest::newRow("Ctrl+S in a child's field") << "key:S@" + backup << WindowId::Amend << int(Hidden) << false << "own" << int(Visible);
        // Ctrl+D opens Backup itself, so another window has to be the host here.
        QTest::newRow("Ctrl+D in a child's field") << "key:D@" + QString::number(int(WindowId::Query)) << WindowId::Backup << int(Visible) << true << "own" << int(Visible);
        QTest::newRow("Ctrl+E in a child's field") << "key:E@" + backup << WindowId::Operators << int(Hidden) << true << "own" << int(Visible);
        // ... and in the search dialog, a window of its own beside the main window.
        const QString search = QString::number(int(WindowId::SearchDialog));
        QTest::newRow("Ctrl+S in the search dialog") << "key:S@" + search << WindowId::Amend << int(Hidden) << false << "own" << int(Visible);
        QTest::newRow("Ctrl+E in the search dialog") << "key:E@" + search << WindowId::Operators << int(Hidden) << true << "own" << int(Visible);
    }

    void entries()
    {
        QFETCH(QString, entry);
        QFETCH(WindowId, shown);
        QFETCH(int, dash);
        QFETCH(bool, dashAtLoad);
        QFETCH(QString, closeBy);
        QFETCH(int, dashAfterClose);
        // The expected states hold only when starting from a visible dashboard.
        QVERIFY(nav().isShown(WindowId::Dashboard));

        run(entry);
        QVERIFY(nav().isShown(shown));
        ChildForm* w = nav().window(shown);
        // Being shown is not enough: the new window must also be the active one, in front of a
        // host that had the focus before.
        QCOMPARE(main->mdiArea->activeSubWindow(), w->frameWindow());
        QCOMPARE(int(dashboard()), dash);
        // About is left out here and in the second round, where the window is treated as a
        // FakeForm.
        if (shown != WindowId::About) {
            QCOMPARE(fakes->loads.value(int(shown)), 1);
            QCOMPARE(fakes->dashboardAtLoad.value(int(shown)), dashAtLoad);
        }

        // Each window exists once: a second time brings back the same one as
        // it was, also after it was hidden.
        if (dash != Closed && shown != WindowId::About) {
            // Reached only while the dashboard is still loaded, as run() could not press its
            // buttons otherwise.
            auto* f = static_cast<FakeForm*>(w);
            f->Text1->setText("kept");
            nav().hide(shown);
            run(entry);
            QCOMPARE(nav().window(shown), w);
            QVERIFY(nav().isShown(shown));
            // An equal pointer alone could be a new window at a reused address; the kept text and
            // the load count of 1 rule that out.
            QCOMPARE(f->Text1->text(), QString("kept"));
            QCOMPARE(fakes->loads.value(int(shown)), 1);
        }

        // Closing: the window's own button shows the dashboard again (loaded
        // anew and placed by CenterForm when it was closed); the title bar's
        // close box leaves it as it was.
        QWidget* oldDashboard = nav().window(WindowId::Dashboard);
        if (closeBy == "own")
            w->closeAndShowDashboard();
        else
            w->frameWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!nav().isLoaded(shown));
        QCOMPARE(int(dashboard()), dashAfterClose);
        // True for the Command1, Command3 and Command4 rows, where the dashboard has to be built
        // again.
        if (dash == Closed && dashAfterClose == Visible) {
            auto* d = nav().window(WindowId::Dashboard);
            QVERIFY(d != oldDashboard || !oldDashboard);
            // Computed from the screen's size, not the MDI area's, and by way of twips, so that
            // the rounding follows the same conversions.
            QPoint expected(TwipsToPx(CenterOffsetTwips(PxToTwips(main->screen()->geometry().width()),
                                                        PxToTwips(d->frameWindow()->width()))),
                            TwipsToPx(CenterOffsetTwips(PxToTwips(main->screen()->geometry().height()),
                                                        PxToTwips(d->frameWindow()->height()))));
            // Moved back into the client area as far as it fits there.
            const QSize room = main->mdiArea->viewport()->size();
            // The inner max keeps the upper bound from falling below 0, which std::clamp does not
            // allow. With room 800 and a window of 300, x = 650 becomes 500; a window of 900 goes
            // to 0.
            expected.setX(std::clamp(expected.x(), 0, std::max(0, room.width() - d->frameWindow()->width())));
            expected.setY(std::clamp(expected.y(), 0, std::max(0, room.height() - d->frameWindow()->height())));
            // The horizontal and vertical differences are added, so one pixel of rounding in each
            // direction still passes.
            QVERIFY((d->frameWindow()->pos() - expected).manhattanLength() <= 2);
        }
    }

    // Enter in the dashboard presses the focused button, elsewhere the default
    // button Command1.
    void dashboardEnter_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<WindowId>("opens");
        QTest::newRow("on Command1") << "Command1" << WindowId::Register;
        QTest::newRow("on Command3") << "Command3" << WindowId::Query;
        // The keypad sends Qt::Key_Enter, a different code from Qt::Key_Return, so it needs a row
        // of its own.
        QTest::newRow("on Command4, keypad Enter") << "Command4" << WindowId::Backup;
        QTest::newRow("on the dashboard itself") << "" << WindowId::Register;
    }
    void dashboardEnter()
    {
        QFETCH(QString, focus);
        QFETCH(WindowId, opens);
        auto* d = qobject_cast<gljm*>(nav().window(WindowId::Dashboard));
        QVERIFY(d->Command1->isDefault());
        // The cast gives both branches of the conditional one common type, as gljm* and
        // QPushButton* do not convert to each other.
        QWidget* target = focus.isEmpty() ? static_cast<QWidget*>(d) : d->findChild<QPushButton*>(focus);
        target->setFocus();
        QTest::keyClick(target, focus == "Command4" ? Qt::Key_Enter : Qt::Key_Return);
        // From here on d must not be used, because the key press has closed the dashboard.
        QVERIFY(nav().isShown(opens));
        QCOMPARE(int(dashboard()), int(Closed));
    }

    // Windows of later parts do nothing until they are registered.
    void unregisteredEntriesDoNothing()
    {
        // Starts again without the fakes that init() registered; only the shell's own windows are
        // registered below.
        nav().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RegisterShellWindows();
        main->load();
        for (const char* a : {"mnuRegister", "mnuAmend", "mnuPayment", "mnuQuery", "mnuBackup", "mnuOperators"})
            main->findChild<QAction*>(a)->trigger();
        // Button 12 is missing because it opens About, and the last check wants the dashboard
        // alone in the MDI area.
        for (int n : {3, 4, 6, 8, 10})
            main->toolbarButton(n)->click();
        auto* d = qobject_cast<gljm*>(nav().window(WindowId::Dashboard));
        // With Payment registered this button closes the dashboard; here the very same dashboard
        // must still be there afterwards.
        d->Command2->click();
        QVERIFY(nav().isShown(WindowId::Dashboard));
        QCOMPARE(nav().window(WindowId::Dashboard), d);
        QCOMPARE(main->mdiArea->subWindowList().size(), 1);
    }

    // While a modal dialog waits for its answer the program's keys wait too:
    // typed in the dialog they open nothing, and a field of the dialog keeps
    // Ctrl+A (select all) for itself. Closed, the keys work again.
    void keysWaitWhileAModalDialogIsOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a dialog run by exec()") << "dialog";
        QTest::newRow("message box") << "message";
        QTest::newRow("input box") << "input";
        QTest::newRow("file dialog") << "file";
        QTest::newRow("progress dialog, window-modal") << "progress";
    }
    void keysWaitWhileAModalDialogIsOpen()
    {
        QFETCH(QString, kind);
        auto* host = static_cast<FakeForm*>(nav().show(WindowId::Query));
        QVERIFY(host);
        // Remembered rather than assumed, since showing Query may itself have changed the
        // dashboard.
        const Dash dashBefore = dashboard();

        // The dialogs also have main as parent. Deleting them here first is fine, as a QObject
        // takes itself out of its parent's children when destroyed.
        std::unique_ptr<QDialog> dialog;
        QLineEdit* field = nullptr;
        if (kind == "dialog") {
            dialog = std::make_unique<QDialog>(main.get());
            field = new QLineEdit(dialog.get());
        } else if (kind == "message") {
            dialog = std::make_unique<QMessageBox>(QMessageBox::NoIcon, "Tavrisk", "text", QMessageBox::Ok, main.get());
        } else if (kind == "input") {
            auto* input = new QInputDialog(main.get());
            dialog.reset(input);
            input->setOption(QInputDialog::NoButtons, false);
        } else if (kind == "file") {
            auto* files = new QFileDialog(main.get(), "打开", fx->dir());
            // A native dialog would offer no QLineEdit to find and no Qt window to send the keys
            // to.
            files->setOption(QFileDialog::DontUseNativeDialog);
            dialog.reset(files);
        } else {
            auto* progress = new QProgressDialog("备份", "取消", 0, 10, main.get());
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            dialog.reset(progress);
        }

        // Everything is read inside the dialog, which is then closed whatever
        // was seen, and checked once it has closed.
        bool modal = false;
        QStringList opened;
        QString selected;
        // Holds no QTest checks: a failing one would return before done(), and exec() would never
        // end.
        auto whileOpen = [&] {
            modal = QApplication::activeModalWidget() == dialog.get();
            if (!field)
                field = dialog->findChild<QLineEdit*>();
            if (field) {
                field->setText("abc");
                field->setFocus();
            }
            // Ctrl+A comes last, so nothing typed later can disturb the selection that is read
            // below.
            for (Qt::Key key : {Qt::Key_S, Qt::Key_D, Qt::Key_E, Qt::Key_A})
                QTest::keyClick(dialog->windowHandle(), key, Qt::ControlModifier);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Query is not in the list because it is already open as the host.
            for (WindowId id : {WindowId::Register, WindowId::Amend, WindowId::Backup, WindowId::Operators})
                if (nav().isLoaded(id))
                    opened << QString::number(int(id));
            if (field)
                selected = field->selectedText();
            dialog->done(QDialog::Rejected);
        };
        if (kind == "progress") {
            dialog->show();
            // Waits until the window is really on screen, as show() returns earlier.
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            whileOpen();
        } else {
            // Has to be queued before exec() blocks; it fires once the dialog's own event loop
            // runs.
            QTimer::singleShot(0, dialog.get(), whileOpen);
            dialog->exec();
        }

        // Without a modal dialog the remaining checks would say nothing about waiting keys.
        QVERIFY(modal);
        QCOMPARE(opened, QStringList());
        QCOMPARE(int(dashboard()), int(dashBefore));
        // The message box and the progress dialog have no line edit, so there is no selection to
        // compare.
        if (field)
            QCOMPARE(selected, QString("abc"));
        QVERIFY(!QApplication::activeModalWidget());

        dialog.reset();
        // Query is still loaded and serves as host again; the key that only selected text in the
        // dialog now opens Register.
        run("key:A@" + QString::number(int(WindowId::Query)));
        QVERIFY(nav().isShown(WindowId::Register));
    }

    // Before the login the keys belong to the fields: Ctrl+A selects all.
    void keysOnlyAfterLogin()
    {
        // Takes the main window and its shortcuts away, leaving only the login form. The reset in
        // cleanup() then finds an empty pointer and does nothing.
        main.reset();
        frmlogon login;
        login.load();
        login.show();
        login.Text1->setText("admin");
        QTest::keyClick(login.Text1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(login.Text1->selectedText(), QString("admin"));
        QVERIFY(!nav().isLoaded(WindowId::Register));
    }
};

QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
