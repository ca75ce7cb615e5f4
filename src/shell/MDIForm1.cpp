/*
 * Builds the main window, with its menu bar, toolbar and status bar round an MDI area, and turns
 * its commands into calls on Navigation. Menu actions and toolbar buttons pass through three small
 * helpers that differ in what becomes of the dashboard. The constructor only builds; load() has to
 * follow, since it gives Navigation the MDI area and opens the dashboard. Ending by command and
 * closing the window meet in endProgram(), with m_ending telling closeEvent() whether the end was
 * agreed to.
 */
#include "MDIForm1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "Backup.h"
#include "CapsLock.h"
#include "ChildForm.h"
#include "Clock.h"
#include "DateText.h"
#include "FormBuilder.h"
#include "GlobalKeys.h"
#include "Help.h"
#include "SysInfo.h"
#include "MessageBox.h"
#include "Navigation.h"
#include "ProgramEnd.h"
#include "ShellResources.h"
#include "Twips.h"
#include "Workspace.h"

namespace {

Navigation& nav()
{
    return Navigation::instance();
}

// A window of a later part of the program does nothing until it is registered.
void showKeepingDashboard(WindowId id)
{
    if (nav().isRegistered(id))
        nav().show(id);
}

// The registration is tested before anything is hidden; otherwise a window not yet registered
// would leave the user without the dashboard and with nothing in its place.
void hideDashboardThenShow(WindowId id)
{
    if (!nav().isRegistered(id))
        return;
    nav().hide(WindowId::Dashboard);
    nav().show(id);
}

// The same test as in hideDashboardThenShow(), but the new window is shown before the dashboard
// goes.
void showThenHideDashboard(WindowId id)
{
    if (!nav().isRegistered(id))
        return;
    nav().show(id);
    nav().hide(WindowId::Dashboard);
}

// The menu bar: its menus, their entries, and the commands on the bar
// itself. The shortcuts are shown in the menus; GlobalKeys carries them out
// in every window, so the actions' own shortcuts never fire.
// A row names the member that holds its menu or its action, and the
// control is named as the member is; menus stand on the bar, a command in
// the menu of its second column (none: on the bar).
struct MenuEntry {
    // Two columns make a menu, three or four a command. The member must be a QMenu* here and a
    // QAction* in the other constructor, so a row of the wrong form does not compile.
    template <auto member>
    constexpr MenuEntry(ui::Into<member>, const char* text)
        : menu(member)
        , name(ui::detail::MemberName<member>::text.data())
        , text(text)
    {
    }
    template <auto member>
    constexpr MenuEntry(ui::Into<member>, QMenu* MDIForm1::*in, const char* text, int keys = 0)
        : action(member)
        , in(in)
        , name(ui::detail::MemberName<member>::text.data())
        , text(text)
        , keys(keys)
    {
    }
    // Exactly one of menu and action is set in a row; buildMenus() tells the two kinds apart by
    // testing menu.
    QMenu* MDIForm1::*menu = nullptr;
    QAction* MDIForm1::*action = nullptr;
    QMenu* MDIForm1::*in = nullptr;
    // Points into the static text of MemberName, so it stays valid for the whole run.
    const char* name;
    const char* text;
    // Key and modifiers in one number; 0 means that no shortcut is shown.
    int keys = 0;
};
// Qt::Key_A is 0x41 and the Ctrl bit 0x04000000, so ctrl(Qt::Key_A) gives 0x04000041, the form
// QKeySequence takes.
constexpr int ctrl(Qt::Key key)
{
    return (Qt::CTRL | key).toCombined();
}
// Row order is the order on screen. A menu's row must also come before the rows of its commands,
// because buildMenus() works in one pass and looks the menu up in its member. F1 is only displayed
// here; the filter of InstallHelpKey() answers it.
constexpr MenuEntry kMenus[] = {
    {ui::into<&MDIForm1::mnuInfo>, "信息维护(&E)"},
    {ui::into<&MDIForm1::mnuRegister>, &MDIForm1::mnuInfo, "登记", ctrl(Qt::Key_A)},
    {ui::into<&MDIForm1::mnuAmend>, &MDIForm1::mnuInfo, "修改", ctrl(Qt::Key_S)},
    {ui::into<&MDIForm1::mnuPay>, "交费(&J)"},
    {ui::into<&MDIForm1::mnuPayment>, &MDIForm1::mnuPay, "交费登记"},
    {ui::into<&MDIForm1::mnuQuery>, nullptr, "查询(&C)"},
    {ui::into<&MDIForm1::mnuChart>, nullptr, "收入图表(&T)"},
    {ui::into<&MDIForm1::mnuAdmin>, "系统管理(&S)"},
    {ui::into<&MDIForm1::mnuBackup>, &MDIForm1::mnuAdmin, "数据备份", ctrl(Qt::Key_D)},
    {ui::into<&MDIForm1::mnuOperators>, &MDIForm1::mnuAdmin, "操作员管理", ctrl(Qt::Key_E)},
    {ui::into<&MDIForm1::mnuSettlement>, &MDIForm1::mnuAdmin, "交班结算"},
    {ui::into<&MDIForm1::mnuWindow>, "窗口(&W)"},
    {ui::into<&MDIForm1::mnuTileH>, &MDIForm1::mnuWindow, "水平平铺"},
    {ui::into<&MDIForm1::mnuTileV>, &MDIForm1::mnuWindow, "垂直平铺"},
    {ui::into<&MDIForm1::mnuCascade>, &MDIForm1::mnuWindow, "层叠排列"},
    {ui::into<&MDIForm1::mnuHelp>, "帮助(&H)"},
    {ui::into<&MDIForm1::mnuHelpTopics>, &MDIForm1::mnuHelp, "帮助主题", Qt::Key_F1},
    {ui::into<&MDIForm1::mnuSysInfo>, &MDIForm1::mnuHelp, "系统信息"},
    {ui::into<&MDIForm1::mnuAbout>, &MDIForm1::mnuHelp, "关于"},
    // A menu without entries: GlobalKeys ends the program when it is chosen,
    // so that a second Alt+E only moves to it.
    {ui::into<&MDIForm1::mnuExit>, "退出(&E)"},
};

// The child windows that take part in tiling, oldest first; hidden and minimized ones are left
// out.
QList<QMdiSubWindow*> visibleSubWindows(QMdiArea* area)
{
    QList<QMdiSubWindow*> out;
    for (QMdiSubWindow* s : area->subWindowList(QMdiArea::CreationOrder))
        if (s->isVisible() && !s->isMinimized())
            out << s;
    return out;
}

} // namespace

MDIForm1::MDIForm1(QWidget* parent)
    : QMainWindow(parent)
{
    InitShellResources();
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(SystemTitle());
    setWindowIcon(QIcon(QStringLiteral(":/shell/icons/app.svg")));

    // Made before the menus, since buildMenus() connects the cascade command to it.
    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setBackground(WorkspaceColour());
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);

    buildMenus();
    buildToolbar();
    buildStatusBar();

    // Restored, the client area is 8055 x 5145 twips, centred on the screen.
    resize(TwipsSize(8055, 5145));
    // Centred on the area free of taskbars, not on the full screen. With 1920 x 1040 free from 0,0
    // and a window of 537 x 343 pixels, the centre 959,519 less 268,171 puts the corner at
    // 691,348. Without a screen the position is left alone.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }

    // Has to follow buildMenus(): the filter starts watching the whole application at once, and it
    // reads the menu and action members.
    m_keys = new GlobalKeys(this);
    InstallHelpKey();
}

MDIForm1::~MDIForm1() = default;

void MDIForm1::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));

    for (const MenuEntry& e : kMenus) {
        const QString text = QString::fromUtf8(e.text);
        if (e.menu) {
            QMenu* menu = bar->addMenu(text);
            menu->setObjectName(QLatin1String(e.name));
            this->*e.menu = menu;
            continue;
        }
        // The member read here was filled by an earlier row of the table; a command without a menu
        // goes on the bar itself.
        QWidget* owner = e.in ? static_cast<QWidget*>(this->*e.in) : bar;
        QAction* action = owner->addAction(text);
        action->setObjectName(QLatin1String(e.name));
        if (e.keys) {
            action->setShortcut(QKeySequence(e.keys));
            // The key text stays visible in the menu while the key itself goes through GlobalKeys,
            // which triggers this same action. Either way the connections below do the work.
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        this->*e.action = action;
    }

    connect(mnuRegister, &QAction::triggered, this, [] { showKeepingDashboard(WindowId::Register); });
    connect(mnuAmend, &QAction::triggered, this, [] { hideDashboardThenShow(WindowId::Amend); });
    connect(mnuPayment, &QAction::triggered, this, [] { hideDashboardThenShow(WindowId::Payment); });
    connect(mnuQuery, &QAction::triggered, this, [] { showKeepingDashboard(WindowId::Query); });
    connect(mnuChart, &QAction::triggered, this, [] { showKeepingDashboard(WindowId::TakingsChart); });
    connect(mnuBackup, &QAction::triggered, this, [] { showKeepingDashboard(WindowId::Backup); });
    // Starting from the main window, HelpPageFor() gives the page of the active child form, or the
    // main page when there is none.
    connect(mnuHelpTopics, &QAction::triggered, this, [this] { HelpWindow::show(HelpPageFor(this)); });
    connect(mnuSysInfo, &QAction::triggered, this, [this] { ShowSystemInformation(this); });
    connect(mnuAbout, &QAction::triggered, this, [] { showKeepingDashboard(WindowId::About); });
    connect(mnuOperators, &QAction::triggered, this, [] { showThenHideDashboard(WindowId::Operators); });
    connect(mnuSettlement, &QAction::triggered, this, [] { showKeepingDashboard(WindowId::Settlement); });
    connect(mnuTileH, &QAction::triggered, this, &MDIForm1::tileHorizontally);
    connect(mnuTileV, &QAction::triggered, this, &MDIForm1::tileVertically);
    // Cascading is left to Qt and, unlike tile(), does not set the dashboard apart.
    connect(mnuCascade, &QAction::triggered, mdiArea, &QMdiArea::cascadeSubWindows);
}

void MDIForm1::buildToolbar()
{
    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setIconSize(TwipsSize(480, 480));
    // Together with the disabled context menu below, this takes away the ways Qt offers the user
    // to hide the toolbar.
    Toolbar1->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    struct Item {
        int index;
        const char* caption;
        const char* hover;
        const char* icon;
    };
    // index is both the place on the bar and the number handed to Toolbar1_ButtonClick(). Numbers
    // absent from the table become separators, and a null icon makes a button of text only.
    const Item buttons[] = {
        {3, "登记记录", "登记新记录", "register"},
        {4, "修改/删除", "修改记录", "amend"},
        {6, "交费功能", "交费", "payment"},
        {8, "查询功能", "查询", "query"},
        {10, "系统管理", "", nullptr},
        {12, " 帮    助", "帮助", "help"},
        {14, "退出", "退出", nullptr},
    };
    // Places 1 and 2 give separators, 3 the register button, 5 a separator again, and 15 a blank
    // widget 240 twips wide that closes the row.
    for (int index = 1; index <= 15; ++index) {
        const Item* item = nullptr;
        for (const Item& b : buttons)
            if (b.index == index)
                item = &b;
        if (index == 15) {
            auto* placeholder = new QWidget(Toolbar1);
            placeholder->setObjectName(QStringLiteral("Toolbar1_Item15"));
            placeholder->setFixedWidth(TwipsToPx(240));
            Toolbar1->addWidget(placeholder);
        } else if (!item) {
            Toolbar1->addSeparator();
        } else {
            auto* b = new QToolButton(Toolbar1);
            b->setObjectName(QStringLiteral("Toolbar1_Button%1").arg(index));
            b->setText(QString::fromUtf8(item->caption));
            b->setToolTip(QString::fromUtf8(item->hover));
            b->setAutoRaise(true);
            if (item->icon) {
                b->setIcon(QIcon(QStringLiteral(":/shell/icons/%1.svg").arg(QLatin1String(item->icon))));
                b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            } else {
                b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            }
            // Lets the buttons without an icon grow to the full height of the bar, level with
            // those that have one.
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            // index is captured by value, as the loop variable is gone by the time of the click.
            connect(b, &QToolButton::clicked, this, [this, index] { Toolbar1_ButtonClick(index); });
            Toolbar1->addWidget(b);
            m_buttons.insert(index, b);
        }
    }
}

// Null for a place that holds no button, such as 5 or 15.
QToolButton* MDIForm1::toolbarButton(int index) const
{
    return m_buttons.value(index);
}

// The toolbar and the menu do not treat the dashboard alike: button 3 hides it before showing the
// register window, while mnuRegister leaves it open. A change to one route does not carry over to
// the other.
void MDIForm1::Toolbar1_ButtonClick(int index)
{
    switch (index) {
    case 3: hideDashboardThenShow(WindowId::Register); break;
    case 4: hideDashboardThenShow(WindowId::Amend); break;
    case 6: showThenHideDashboard(WindowId::Payment); break;
    case 8: showThenHideDashboard(WindowId::Query); break;
    case 10: showThenHideDashboard(WindowId::Operators); break;
    case 12: showKeepingDashboard(WindowId::About); break;
    case 14: endProgram(); break;
    default: break;
    }
}

void MDIForm1::buildStatusBar()
{
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // The panels from left to right: the welcome text takes the room left
    // over; date, time and Caps Lock keep to the right.
    const struct {
        QLabel* MDIForm1::*member;
        const char* name;
        QString text;
        // Also decides the side: a panel with no alignment set is the stretching one on the left,
        // the others become permanent widgets on the right.
        Qt::Alignment alignment;
    } panels[] = {
        {&MDIForm1::panelText, "StatusBar1_Panel1", QStringLiteral("欢迎使用 %1").arg(SystemTitle()), Qt::Alignment()},
        {&MDIForm1::panelDate, "StatusBar1_Panel2", QString(), Qt::AlignCenter},
        {&MDIForm1::panelTime, "StatusBar1_Panel3", QString(), Qt::AlignCenter},
        {&MDIForm1::panelCaps, "StatusBar1_Panel4", QStringLiteral("CAPS"), Qt::AlignCenter},
    };
    for (const auto& p : panels) {
        auto* l = new QLabel(p.text, StatusBar1);
        l->setObjectName(QLatin1String(p.name));
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
        this->*p.member = l;
        if (p.alignment) {
            l->setAlignment(p.alignment);
            StatusBar1->addPermanentWidget(l);
        } else {
            // Stretch 1 gives this panel the spare width. Unlike permanent widgets, it can be
            // covered by a temporary status message.
            StatusBar1->addWidget(l, 1);
        }
    }

    // The status bar keeps its own clock.
    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("StatusBar1_Clock"));
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &MDIForm1::refreshStatusBar);
    m_clock->start();
    // Fills date, time and Caps Lock at once instead of after the first second; the panels must
    // exist by now.
    refreshStatusBar();
}

// Runs each second and also shortly after a Caps Lock press, which GlobalKeys reports through a
// zero timer. The date is read afresh each time, so it changes at midnight while the program runs.
void MDIForm1::refreshStatusBar()
{
    panelDate->setText(DateDisplayText(Today()));
    panelTime->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    // Dimmed while Caps Lock is off, and where its state cannot be read.
    panelCaps->setEnabled(CapsLockState().value_or(false));
}

void MDIForm1::load()
{
    // Navigation gets the area before the first window is shown, as the dashboard is to open
    // inside it.
    nav().setMdiArea(mdiArea);
    showKeepingDashboard(WindowId::Dashboard);
    // The automatic backup at the last end failed: say so now, once.
    const QString backupFailed = TakeAutoBackupFailure();
    // An empty text means that there is nothing to report.
    if (!backupFailed.isEmpty())
        ShowMessage(backupFailed, QStringLiteral("自动备份"), MsgButtons::Ok, MsgIcon::Warning, this);
}

// Horizontal tiling puts the windows one above the other, vertical tiling side by side.
void MDIForm1::tileHorizontally()
{
    tile(TileDirection::OneAboveTheOther);
}

void MDIForm1::tileVertically()
{
    tile(TileDirection::SideBySide);
}

// The open child windows keep their sizes and are moved to the places of
// TileOrigins, in the order in which they were opened. The dashboard is left
// out: it stays where it is, behind them.
void MDIForm1::tile(TileDirection direction)
{
    QList<QMdiSubWindow*> subs;
    QMdiSubWindow* dashboard = nullptr;
    for (QMdiSubWindow* s : visibleSubWindows(mdiArea)) {
        // A child window whose widget is no ChildForm gives null here and is tiled like the rest.
        const auto* form = qobject_cast<ChildForm*>(s->widget());
        if (form && form->windowId() == WindowId::Dashboard)
            dashboard = s;
        else
            subs << s;
    }
    // With only the dashboard open, or nothing at all, no window moves.
    if (subs.isEmpty())
        return;
    // sizes, subs and places run in parallel: entry i of each belongs to the same window, so
    // TileOrigins() must return a place for every size.
    QList<QSize> sizes;
    for (const QMdiSubWindow* s : subs)
        sizes << s->size();
    // The whole client area, as it is once no window lies outside it.
    const QList<QPoint> places = TileOrigins(sizes, mdiArea->contentsRect().size(), direction);
    for (int i = 0; i < subs.size(); ++i)
        subs[i]->move(places.at(i));
    if (dashboard) {
        // The activation moves to the first tiled window before the dashboard is lowered, so that
        // the active window is not the one sent to the back.
        if (mdiArea->activeSubWindow() == dashboard)
            mdiArea->setActiveSubWindow(subs.first());
        dashboard->lower();
    }
}

// Asks first, then closes the child windows and ends the program. A refusal returns with m_ending
// still false, which is how closeEvent() learns of it. Once m_ending is true, a further call skips
// the question.
void MDIForm1::endProgram()
{
    // Details typed and not stored are not dropped without a word.
    if (!m_ending && !nav().confirmLeaveAll())
        return;
    // Set before anything is closed: a close event that reaches this window during the steps below
    // is then accepted without starting the end again.
    m_ending = true;
    nav().closeAll();
    EndProgram();
}

void MDIForm1::closeEvent(QCloseEvent* event)
{
    // Closing by the window's frame arrives here first and runs the same end as the exit command.
    // If the user refuses to leave, m_ending is still false afterwards and the event is ignored,
    // which keeps the window open.
    if (!m_ending) {
        endProgram();
        if (!m_ending) {
            event->ignore();
            return;
        }
    }
    event->accept();
}
