// The main window: Alt+E, the end of the program, the status bar, the
// toolbar, tiling, and the about box.
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "FakeWindows.h"
#include "MDIForm1.h"
#include "ProgramEnd.h"
#include "ShellWindows.h"
#include "Database.h"
#include "Schema.h"
#include "ServerConfig.h"
#include "SysInfo.h"
#include "TestFixture.h"
#include "Twips.h"
#include "frmAbout.h"

class MainWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    std::unique_ptr<FakeWindows> fakes;
    std::unique_ptr<MDIForm1> main;
    int ends = 0;

    Navigation& nav() { return Navigation::instance(); }

    // Where a key goes: an open menu takes the keyboard.
    QWidget* keyTarget()
    {
        if (QWidget* p = QApplication::activePopupWidget())
            return p;
        if (QWidget* f = QApplication::focusWidget())
            return f;
        return main.get();
    }

    frmAbout* openAbout()
    {
        main->toolbarButton(12)->click();
        return qobject_cast<frmAbout*>(nav().window(WindowId::About));
    }

private slots:
    void init()
    {
        fx = std::make_unique<TestFixture>();
        fakes = std::make_unique<FakeWindows>();
        ends = 0;
        SetEndProgramHandler([this] { ++ends; });
        RegisterShellWindows();
        fakes->registerAll();
        main = std::make_unique<MDIForm1>();
        main->show();
        main->load();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }
    void cleanup()
    {
        while (QWidget* p = QApplication::activePopupWidget())
            p->close();
        SetSysInfoPlatformForTests({});
        SetEndProgramHandler({});
        main.reset();
        fakes.reset();
        fx.reset();
    }

    // Alt+E opens "信息维护(&E)"; again, it moves to "退出(&E)" without ending
    // the program; Enter there ends it. From a text field of a child window.
    void altEMovesToExitBeforeEnding()
    {
        auto* f = static_cast<FakeForm*>(nav().show(WindowId::Register));
        f->Text1->setFocus();
        QMenuBar* bar = main->menuBar();
        QTest::keyClick(f->Text1, Qt::Key_E, Qt::AltModifier);
        QCOMPARE(bar->activeAction(), main->mnuInfo->menuAction());
        QTRY_VERIFY(main->mnuInfo->isVisible());
        QTest::keyClick(keyTarget(), Qt::Key_E, Qt::AltModifier);
        QCOMPARE(bar->activeAction(), main->mnuExit->menuAction());
        QVERIFY(!main->mnuInfo->isVisible());
        QCOMPARE(ends, 0);
        QVERIFY(nav().isLoaded(WindowId::Register));
        // A third Alt+E goes back; a fourth to "退出(&E)" again; Enter chooses it.
        QTest::keyClick(keyTarget(), Qt::Key_E, Qt::AltModifier);
        QCOMPARE(bar->activeAction(), main->mnuInfo->menuAction());
        QTest::keyClick(keyTarget(), Qt::Key_E, Qt::AltModifier);
        QCOMPARE(bar->activeAction(), main->mnuExit->menuAction());
        QCOMPARE(ends, 0);
        QTest::keyClick(keyTarget(), Qt::Key_Return);
        QCOMPARE(ends, 1);
        QVERIFY(!nav().isLoaded(WindowId::Register));
    }

    // A window holding details that were not stored keeps the program
    // from ending while its question is answered no, whichever way the end
    // is asked for; once it lets go, the program ends.
    void aWindowWithUnsavedDetailsHoldsTheEnd()
    {
        auto* f = static_cast<FakeForm*>(nav().show(WindowId::Register));
        f->mayLeave = false;
        main->close();
        main->toolbarButton(14)->click();
        QCOMPARE(ends, 0);
        QCOMPARE(f->leaveAsked, 2);
        QVERIFY(main->isVisible());
        QVERIFY(nav().isLoaded(WindowId::Register));
        f->mayLeave = true;
        main->close();
        QCOMPARE(ends, 1);
        QVERIFY(!nav().isLoaded(WindowId::Register));
    }

    void endOfProgram_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("退出(&E) clicked") << "menu";
        QTest::newRow("退出(&E) clicked while 信息维护(&E) is open") << "menu over popup";
        QTest::newRow("toolbar 14") << "toolbar";
        QTest::newRow("close box") << "close";
    }

    // Ends at once, and the windows beside the main window close too.
    void endOfProgram()
    {
        QFETCH(QString, how);
        QPointer<ChildForm> search = nav().show(WindowId::SearchDialog);
        QPointer<ChildForm> child = nav().show(WindowId::Payment);
        QVERIFY(search && search->isWindow() && search->isVisible());
        QMenuBar* bar = main->menuBar();
        const QPoint exitAt = bar->actionGeometry(main->mnuExit->menuAction()).center();
        if (how == "menu") {
            QTest::mouseClick(bar, Qt::LeftButton, {}, exitAt);
        } else if (how == "menu over popup") {
            // The open menu takes the mouse and hands a press on the menu bar on.
            bar->setActiveAction(main->mnuInfo->menuAction());
            QTRY_VERIFY(main->mnuInfo->isVisible());
            QCOMPARE(ends, 0);
            QTest::mousePress(main->mnuInfo, Qt::LeftButton, {}, main->mnuInfo->mapFromGlobal(bar->mapToGlobal(exitAt)));
        }
        else if (how == "toolbar")
            main->toolbarButton(14)->click();
        else
            main->close();
        QCOMPARE(ends, 1);
        QCOMPARE(fx->messages.count(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!search);
        QVERIFY(!child);
        QVERIFY(!nav().isLoaded(WindowId::Dashboard));
    }

    // Clicking another menu does not end the program, nor does moving over
    // "退出(&E)" while that menu is open.
    void otherMenusDoNotEnd()
    {
        QMenuBar* bar = main->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(main->mnuInfo->menuAction()).center());
        QTRY_VERIFY(main->mnuInfo->isVisible());
        const QPoint exitAt = bar->actionGeometry(main->mnuExit->menuAction()).center();
        const QPointF global = bar->mapToGlobal(QPointF(exitAt));
        QMouseEvent move(QEvent::MouseMove, main->mnuInfo->mapFromGlobal(global), global, Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(main->mnuInfo, &move);
        QTRY_COMPARE(bar->activeAction(), main->mnuExit->menuAction());
        QCOMPARE(ends, 0);
    }

    void statusBarKeepsItsOwnClock()
    {
        QCOMPARE(main->panelDate->text(), QString("2006-11-10"));
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(main->panelTime->text()).hasMatch());
        QCOMPARE(main->panelCaps->text(), QString("CAPS"));
        QVERIFY(!main->panelCaps->isEnabled());   // no keyboard state offscreen: dimmed
        QVERIFY(!main->panelText->text().isEmpty());
        fx->setToday(QDate(2007, 1, 5));
        QTRY_COMPARE_WITH_TIMEOUT(main->panelDate->text(), QString("2007-1-5"), 2500);
        // Left to right: text, date, time, Caps Lock.
        QVERIFY(main->panelText->x() < main->panelDate->x());
        QVERIFY(main->panelDate->x() < main->panelTime->x());
        QVERIFY(main->panelTime->x() < main->panelCaps->x());
    }

    void toolbarItems()
    {
        // Fifteen items: separators at 1, 2, 5, 7, 9, 11, 13, a placeholder at 15.
        const QList<QAction*> items = main->Toolbar1->actions();
        QCOMPARE(items.size(), 15);
        for (int n : {1, 2, 5, 7, 9, 11, 13})
            QVERIFY2(items.at(n - 1)->isSeparator(), qPrintable(QString::number(n)));
        for (int n : {3, 4, 6, 8, 10, 12, 14})
            QCOMPARE(main->Toolbar1->widgetForAction(items.at(n - 1)), main->toolbarButton(n));
        for (int n : {3, 4, 6, 8, 12}) {
            QVERIFY(!main->toolbarButton(n)->icon().pixmap(32, 32).isNull());
            QCOMPARE(main->toolbarButton(n)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        }
        for (int n : {10, 14})
            QCOMPARE(main->toolbarButton(n)->toolButtonStyle(), Qt::ToolButtonTextOnly);
        QVERIFY(main->toolbarButton(10)->toolTip().isEmpty());
        QCOMPARE(main->toolbarButton(12)->text(), QString(" 帮    助"));
        // Other numbers do nothing.
        for (int n : {0, 1, 2, 5, 15, 16})
            main->Toolbar1_ButtonClick(n);
        QCOMPARE(ends, 0);
        QCOMPARE(main->mdiArea->subWindowList().size(), 1);
    }

    // Tiling moves the open child windows, at their own fixed sizes and in the
    // order they were opened, so that none overlaps another where the client
    // area holds them all; the dashboard stays where it is, behind them.
    void tiling_data()
    {
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<QSize>("mainSize");
        QTest::addColumn<bool>("fits");
        QTest::newRow("水平平铺, room for all") << false << QSize(760, 560) << true;
        QTest::newRow("垂直平铺, room for all") << true << QSize(760, 560) << true;
        QTest::newRow("水平平铺, too small") << false << QSize(420, 300) << false;
        QTest::newRow("垂直平铺, too small") << true << QSize(420, 300) << false;
    }
    void tiling()
    {
        QFETCH(bool, sideBySide);
        QFETCH(QSize, mainSize);
        QFETCH(bool, fits);
        main->resize(mainSize);
        auto* dash = qobject_cast<QMdiSubWindow*>(nav().window(WindowId::Dashboard)->frameWindow());
        QVERIFY(dash);
        QList<QMdiSubWindow*> tiled;
        for (WindowId id : {WindowId::Register, WindowId::Query, WindowId::Backup, WindowId::About}) {
            QVERIFY(nav().show(id));
            tiled << qobject_cast<QMdiSubWindow*>(nav().window(id)->frameWindow());
            QVERIFY(tiled.last());
            tiled.last()->move(7, 7);   // all on one another to start with
        }
        dash->move(11, 13);
        main->mdiArea->setActiveSubWindow(dash);   // on top of them all, to start with
        const QRect dashWas = dash->geometry();
        QList<QSize> sizes;
        for (QMdiSubWindow* s : tiled)
            sizes << s->size();
        QVERIFY(sizes.at(3) != sizes.at(0));   // the about box has a size of its own

        (sideBySide ? main->mnuTileV : main->mnuTileH)->trigger();

        const QRect area(QPoint(0, 0), main->mdiArea->contentsRect().size());
        QCOMPARE(dash->geometry(), dashWas);
        QVERIFY(tiled.contains(main->mdiArea->activeSubWindow()));
        const QObjectList stack = main->mdiArea->viewport()->children();
        QSet<QPoint> corners;
        bool overlap = false;
        for (int i = 0; i < tiled.size(); ++i) {
            QMdiSubWindow* s = tiled.at(i);
            QCOMPARE(s->size(), sizes.at(i));
            QVERIFY(stack.indexOf(dash) < stack.indexOf(s));   // the dashboard lies behind
            QVERIFY2(area.contains(s->pos()), qPrintable(QString("window %1 at %2,%3").arg(i).arg(s->x()).arg(s->y())));
            corners << s->pos();
            for (int j = 0; j < i; ++j)
                overlap = overlap || s->geometry().intersects(tiled.at(j)->geometry());
            if (fits)
                QVERIFY(area.contains(s->geometry()));
        }
        QCOMPARE(tiled.first()->pos(), QPoint(0, 0));
        QCOMPARE(corners.size(), tiled.size());
        // Apart where the area holds them; where it cannot, they overlap (and
        // each still starts inside it, as checked above).
        QCOMPARE(overlap, !fits);
    }

    void cascade()
    {
        nav().show(WindowId::Register);
        nav().show(WindowId::Query);
        const auto subs = main->mdiArea->subWindowList(QMdiArea::CreationOrder);
        QCOMPARE(subs.size(), 3);
        main->mnuCascade->trigger();
        QSet<int> xs;
        for (auto* s : subs)
            xs << s->x();
        QCOMPARE(xs.size(), 3);
    }

    void aboutBox()
    {
        frmAbout* a = openAbout();
        QVERIFY(a);
        QVERIFY(nav().isShown(WindowId::Dashboard));
        QCOMPARE(a->windowTitle(), QString("关于 Tavrisk"));
        QCOMPARE(a->lblTitle->text(), QString("Tavrisk"));
        QCOMPARE(a->lblVersion->text(), QString("版本 1.0.0"));
        QCOMPARE(a->lblDescription->text(), QString("Tavrisk"));
        QCOMPARE(a->lblDisclaimer->text(), QString("警告: ..."));
        QVERIFY(!a->picIcon->pixmap().isNull());
        QCOMPARE(a->frameWindow()->pos(), QPoint(TwipsToPx(2340), TwipsToPx(1935)));
        QCOMPARE(a->size(), TwipsSize(5730, 3555));
        QCOMPARE(a->focusWidget(), a->cmdOK);

        // Enter on the focused cmdSysInfo presses it, not cmdOK.
        a->cmdSysInfo->setFocus();
        QTest::keyClick(a->cmdSysInfo, Qt::Key_Return);
        QCOMPARE(fx->messages.texts(), QStringList{"此时系统信息不可用"});
        QCOMPARE(fx->messages.last().title, QString("Tavrisk"));
        QVERIFY(nav().isLoaded(WindowId::About));
    }

    void aboutBoxClosesOnEnterAndEsc_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void aboutBoxClosesOnEnterAndEsc()
    {
        QFETCH(int, key);
        frmAbout* a = openAbout();
        QTest::keyClick(a->cmdOK, Qt::Key(key));
        QVERIFY(!nav().isLoaded(WindowId::About));
        QVERIFY(nav().isShown(WindowId::Dashboard));
        if (key == Qt::Key_Escape) {   // Esc also while cmdSysInfo has the focus
            frmAbout* b = openAbout();
            b->cmdSysInfo->setFocus();
            QTest::keyClick(b->cmdSysInfo, Qt::Key(key));
            QVERIFY(!nav().isLoaded(WindowId::About));
            QCOMPARE(fx->messages.count(), 0);
        }
    }

    // The search for the system information tool: the tool's own key, then its
    // shared location when the program file is there.
    void sysInfoLookup_data()
    {
        QTest::addColumn<QString>("pathValue");       // empty: not readable
        QTest::addColumn<QString>("locationValue");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("started");         // empty: the message
        QTest::newRow("nothing") << "" << "" << false << true << "";
        QTest::newRow("own key") << "C:\\T\\msinfo.exe" << "C:\\L" << true << true << "C:\\T\\msinfo.exe";
        QTest::newRow("shared location") << "" << "C:\\L" << true << true << "C:\\L\\MSINFO32.EXE";
        QTest::newRow("shared location, no file") << "" << "C:\\L" << false << true << "";
        QTest::newRow("does not start") << "C:\\T\\msinfo.exe" << "" << false << false << "";
    }
    void sysInfoLookup()
    {
        QFETCH(QString, pathValue);
        QFETCH(QString, locationValue);
        QFETCH(bool, fileThere);
        QFETCH(bool, starts);
        QFETCH(QString, started);
        QStringList ran;
        SetSysInfoPlatformForTests(
            {[&](RegistryRoot root, const QString& key, const QString& value, QString* out) {
                 if (root != RegistryRoot::LocalMachine)
                     return false;
                 QString v;
                 if (key == "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO" && value == "PATH")
                     v = pathValue;
                 else if (key == "SOFTWARE\\Microsoft\\Shared Tools Location" && value == "MSINFO")
                     v = locationValue;
                 if (v.isEmpty())
                     return false;
                 *out = v;
                 return true;
             },
             [&](const QString& p) { return fileThere && p == locationValue + "\\MSINFO32.EXE"; },
             [&](const QString& p) {
                 ran << p;
                 return starts;
             }});
        openAbout()->cmdSysInfo->click();
        if (!started.isEmpty()) {
            QCOMPARE(ran, QStringList{started});
            QCOMPARE(fx->messages.count(), 0);
        } else {
            QCOMPARE(fx->messages.texts(), QStringList{"此时系统信息不可用"});
        }
    }

    // 帮助 > 系统信息: the program's version, the ledger (the file's full path,
    // or the server as clgl.conn names it) and the ledger's schema version
    // beside the latest the program knows.
    void systemInformation()
    {
        main->mnuSysInfo->trigger();
        QCOMPARE(fx->messages.count(), 1);
        QCOMPARE(fx->messages.last().title, QString("系统信息"));
        const QStringList lines = fx->messages.last().text.split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QString("程序：Tavrisk 版本 1.0.0"));
        QCOMPARE(Database::isServer(), !qEnvironmentVariableIsEmpty("TAVRISK_TEST_STORE"));
        if (Database::isServer()) {
            // The server as clgl.conn names it, never a password.
            QString why;
            const auto config = ReadConnFile(ConnFilePath(), &why);
            QVERIFY2(config, qPrintable(why));
            QCOMPARE(lines.at(1), "数据库：服务器，" + config->described() + "（" + ConnFilePath() + "）");
            QVERIFY(lines.at(1).contains(config->dbname));
            QVERIFY(!fx->messages.last().text.contains("password"));
        } else {
            QCOMPARE(lines.at(1),
                     "数据库：文件 " + QDir::toNativeSeparators(QDir(fx->dir()).absoluteFilePath("clgl.mdb")));
        }
        QCOMPARE(lines.at(2), QString("数据库结构版本：%1（本程序的最新版本：%1）").arg(LatestSchemaVersion()));
    }

#ifndef Q_OS_WIN
    void noRegistryHere()
    {
        QString v = "unchanged";
        QVERIFY(!GetKeyValue(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", &v));
        QCOMPARE(v, QString("unchanged"));
    }
#endif
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
