// The help: a page for every window, shipped with the program, and F1 (or
// 帮助主题) opening the page of the window at hand.
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest>

#include "AdminWindows.h"
#include "ChildForm.h"
#include "Help.h"
#include "MDIForm1.h"
#include "Navigation.h"
#include "PaymentsWindows.h"
#include "ProgramEnd.h"
#include "QueriesWindows.h"
#include "RegistryWindows.h"
#include "ShellWindows.h"
#include "TestFixture.h"
#include "frmlogon.h"

// Checks the help from two sides: the text of the page files on disk, and the page a live window
// brings up through F1 or the menu command. One table of windows and page names feeds both
// data-driven tests, and the login and the main window are added by hand where needed. Each run of
// a test gets a new fixture, main window and set of registered windows, taken down again in
// reverse dependency order. The metatype declaration lets a WindowId be a column of a QtTest data
// table.
Q_DECLARE_METATYPE(WindowId)

namespace {

// The name is both the row's label and the page name HelpPageName must give for the id, so
// Dashboard has to yield "gljm".
const QList<QPair<const char*, WindowId>> kWindows = {
    {"gljm", WindowId::Dashboard},  {"dj_cyrydj", WindowId::Register}, {"dj_cyryxg", WindowId::Amend},
    {"jf_jfdj", WindowId::Payment}, {"cx_cxgn", WindowId::Query},      {"cx_cxgn_dg", WindowId::SearchDialog},
    {"Form1", WindowId::Operators}, {"xtwh_sjbf", WindowId::Backup},   {"frmAbout", WindowId::About},
};

QString pageText(const QString& page)
{
    // A file that cannot be opened reads as empty text, which everyWindowHasAPage reports together
    // with its path.
    QFile f(HelpPagePath(page));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class HelpTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestFixture> fx;
    // Declared after fx, so it is destroyed first even without cleanup().
    std::unique_ptr<MDIForm1> main;

private slots:
    void initTestCase() { InstallHelpKey(); }
    void init()
    {
        fx = std::make_unique<TestFixture>();
        SetEndProgramHandler([] {});
        RegisterShellWindows();
        RegisterRegistryWindows();
        RegisterPaymentsWindows();
        RegisterQueriesWindows();
        RegisterAdminWindows();
        main = std::make_unique<MDIForm1>();
        main->show();
        main->load();
    }
    void cleanup()
    {
        // Deleted outright, so that instance() holds no window from this test when the next one
        // starts.
        if (HelpWindow* h = HelpWindow::instance())
            delete h;
        Navigation::instance().closeAll();
        main.reset();
        SetEndProgramHandler({});
        fx.reset();
    }

    // Each window's page is shipped, names the window as its title, and
    // says what it is for, its keys and its messages; its links lead to pages
    // that are there.
    void everyWindowHasAPage_data()
    {
        QTest::addColumn<QString>("page");
        for (const auto& [name, id] : kWindows) {
            QTest::newRow(name) << HelpPageName(id);
            QCOMPARE(HelpPageName(id), QString(name));
        }
        QTest::newRow("login") << "frmlogon";
        QTest::newRow("main window") << "MDIForm1";
    }
    void everyWindowHasAPage()
    {
        QFETCH(QString, page);
        QVERIFY(HelpPageNames().contains(page));
        const QString text = pageText(page);
        QVERIFY2(!text.isEmpty(), qPrintable(HelpPagePath(page)));
        // At least one character is needed, so an empty title fails; the same text must then stand
        // in a plain h1.
        const QRegularExpressionMatch title = QRegularExpression("<title>([^<]+)</title>").match(text);
        QVERIFY(title.hasMatch());
        QVERIFY(text.contains("<h1>" + title.captured(1) + "</h1>"));
        for (const char* section : {"<h2>用途</h2>", "<h2>按键</h2>", "<h2>提示信息</h2>"})
            QVERIFY2(text.contains(QString::fromUtf8(section)), section);
        // Only the login's page may leave F1 unmentioned.
        QVERIFY(text.contains("F1") || page == "frmlogon");
        // Only links ending in .html are followed: href="gljm.html" gives "gljm", while one with a
        // #fragment after it is passed over.
        auto links = QRegularExpression("href=\"([^\"]+)\\.html\"").globalMatch(text);
        while (links.hasNext()) {
            const QString to = links.next().captured(1);
            QVERIFY2(HelpPageNames().contains(to), qPrintable(to));
        }
    }

    // The main window's page links every other page.
    void mainPageLinksEveryPage()
    {
        const QString text = pageText("MDIForm1");
        for (const QString& page : HelpPageNames())
            if (page != "MDIForm1")
                QVERIFY2(text.contains("href=\"" + page + ".html\""), qPrintable(page));
    }

    // F1 in a field of a window opens that window's page, whatever window
    // was active before.
    void f1OpensThePageOfTheWindow_data()
    {
        QTest::addColumn<WindowId>("id");
        for (const auto& [name, id] : kWindows)
            QTest::newRow(name) << id;
    }
    void f1OpensThePageOfTheWindow()
    {
        QFETCH(WindowId, id);
        // This page belongs to no row of kWindows, so the comparison below passes only if F1
        // really changed the page.
        HelpWindow::show("MDIForm1");
        QWidget* w = Navigation::instance().show(id);
        QVERIFY(w);
        // Without a focus widget the key goes to the window itself.
        QWidget* at = w->focusWidget() ? w->focusWidget() : w;
        at->setFocus();
        QTest::keyClick(at, Qt::Key_F1);
        QVERIFY(HelpWindow::instance());
        QCOMPARE(HelpWindow::instance()->page(), HelpPageName(id));
        QVERIFY(HelpWindow::instance()->isVisible());
        QVERIFY(HelpWindow::instance()->windowTitle().startsWith("帮助 - "));
        QVERIFY(!HelpWindow::instance()->TextBrowser1->toPlainText().isEmpty());
        QCOMPARE(fx->messages.count(), 0);
    }

    // F1 at the login, and 帮助主题 in the 帮助 menu with a child window active.
    void f1AtLoginAndTheHelpMenu()
    {
        frmlogon login;
        login.load();
        login.show();
        QWidget* at = login.focusWidget() ? login.focusWidget() : &login;
        QTest::keyClick(at, Qt::Key_F1);
        QCOMPARE(HelpWindow::instance()->page(), QString("frmlogon"));
        login.close();

        QCOMPARE(main->mnuHelp->title(), QString("帮助(&H)"));
        QCOMPARE(main->mnuHelpTopics->shortcut(), QKeySequence(Qt::Key_F1));
        QWidget* amend = Navigation::instance().show(WindowId::Amend);
        QVERIFY(amend);
        // The help window still shows the login's page here, so the trigger has to replace it.
        main->mnuHelpTopics->trigger();
        QCOMPARE(HelpWindow::instance()->page(), QString("dj_cyryxg"));
        // Esc closes the help window.
        QTest::keyClick(HelpWindow::instance()->TextBrowser1, Qt::Key_Escape);
        // Closing may finish only once events are processed, hence the retrying check.
        QTRY_VERIFY(!HelpWindow::instance());
    }
};

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
