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

#include "CapsLock.h"
#include "ChildForm.h"
#include "Clock.h"
#include "DateText.h"
#include "GlobalKeys.h"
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

void hideDashboardThenShow(WindowId id)
{
    if (!nav().isRegistered(id))
        return;
    nav().hide(WindowId::Dashboard);
    nav().show(id);
}

void showThenHideDashboard(WindowId id)
{
    if (!nav().isRegistered(id))
        return;
    nav().show(id);
    nav().hide(WindowId::Dashboard);
}

QMenu* namedMenu(QMenuBar* bar, const QString& name, const QString& title)
{
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(name);
    return menu;
}

// An entry of a menu, or a command on the menu bar itself.
template <class Owner>
QAction* namedAction(Owner* owner, const QString& name, const QString& text)
{
    QAction* action = owner->addAction(text);
    action->setObjectName(name);
    return action;
}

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
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }

    m_keys = new GlobalKeys(this);
}

MDIForm1::~MDIForm1() = default;

void MDIForm1::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));

    mnuInfo = namedMenu(bar, QStringLiteral("mnuInfo"), QStringLiteral("信息维护(&E)"));
    mnuRegister = namedAction(mnuInfo, QStringLiteral("mnuRegister"), QStringLiteral("登记"));
    mnuAmend = namedAction(mnuInfo, QStringLiteral("mnuAmend"), QStringLiteral("修改"));

    mnuPay = namedMenu(bar, QStringLiteral("mnuPay"), QStringLiteral("交费(&J)"));
    mnuPayment = namedAction(mnuPay, QStringLiteral("mnuPayment"), QStringLiteral("交费登记"));

    mnuQuery = namedAction(bar, QStringLiteral("mnuQuery"), QStringLiteral("查询(&C)"));

    mnuAdmin = namedMenu(bar, QStringLiteral("mnuAdmin"), QStringLiteral("系统管理(&S)"));
    mnuBackup = namedAction(mnuAdmin, QStringLiteral("mnuBackup"), QStringLiteral("数据备份"));
    mnuOperators = namedAction(mnuAdmin, QStringLiteral("mnuOperators"), QStringLiteral("操作员管理"));

    mnuWindow = namedMenu(bar, QStringLiteral("mnuWindow"), QStringLiteral("窗口(&W)"));
    mnuTileH = namedAction(mnuWindow, QStringLiteral("mnuTileH"), QStringLiteral("水平平铺"));
    mnuTileV = namedAction(mnuWindow, QStringLiteral("mnuTileV"), QStringLiteral("垂直平铺"));
    mnuCascade = namedAction(mnuWindow, QStringLiteral("mnuCascade"), QStringLiteral("层叠排列"));

    // A menu without entries: GlobalKeys ends the program when it is chosen,
    // so that a second Alt+E only moves to it.
    mnuExit = namedMenu(bar, QStringLiteral("mnuExit"), QStringLiteral("退出(&E)"));

    // The shortcuts are shown in the menus; GlobalKeys carries them out in
    // every window, so the actions' own shortcuts never fire.
    const std::pair<QAction*, QKeySequence> shortcuts[] = {
        {mnuRegister, QKeySequence(Qt::CTRL | Qt::Key_A)},
        {mnuAmend, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {mnuBackup, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {mnuOperators, QKeySequence(Qt::CTRL | Qt::Key_E)},
    };
    for (const auto& [action, keys] : shortcuts) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
    }

    connect(mnuRegister, &QAction::triggered, this, [] { showKeepingDashboard(WindowId::Register); });
    connect(mnuAmend, &QAction::triggered, this, [] { hideDashboardThenShow(WindowId::Amend); });
    connect(mnuPayment, &QAction::triggered, this, [] { hideDashboardThenShow(WindowId::Payment); });
    connect(mnuQuery, &QAction::triggered, this, [] { showKeepingDashboard(WindowId::Query); });
    connect(mnuBackup, &QAction::triggered, this, [] { showKeepingDashboard(WindowId::Backup); });
    connect(mnuOperators, &QAction::triggered, this, [] { showThenHideDashboard(WindowId::Operators); });
    connect(mnuTileH, &QAction::triggered, this, &MDIForm1::tileHorizontally);
    connect(mnuTileV, &QAction::triggered, this, &MDIForm1::tileVertically);
    connect(mnuCascade, &QAction::triggered, mdiArea, &QMdiArea::cascadeSubWindows);
}

void MDIForm1::buildToolbar()
{
    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setIconSize(TwipsSize(480, 480));
    Toolbar1->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    struct Item {
        int index;
        const char* caption;
        const char* hover;
        const char* icon;
    };
    const Item buttons[] = {
        {3, "登记记录", "登记新记录", "register"},
        {4, "修改/删除", "修改记录", "amend"},
        {6, "交费功能", "交费", "payment"},
        {8, "查询功能", "查询", "query"},
        {10, "系统管理", "", nullptr},
        {12, " 帮    助", "帮助", "help"},
        {14, "退出", "退出", nullptr},
    };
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
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            connect(b, &QToolButton::clicked, this, [this, index] { Toolbar1_ButtonClick(index); });
            Toolbar1->addWidget(b);
            m_buttons.insert(index, b);
        }
    }
}

QToolButton* MDIForm1::toolbarButton(int index) const
{
    return m_buttons.value(index);
}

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
    auto panel = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, StatusBar1);
        l->setObjectName(QLatin1String(name));
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
        return l;
    };
    panelText = panel("StatusBar1_Panel1", QStringLiteral("欢迎使用 %1").arg(SystemTitle()));
    panelDate = panel("StatusBar1_Panel2", QString());
    panelTime = panel("StatusBar1_Panel3", QString());
    panelCaps = panel("StatusBar1_Panel4", QStringLiteral("CAPS"));
    panelDate->setAlignment(Qt::AlignCenter);
    panelTime->setAlignment(Qt::AlignCenter);
    panelCaps->setAlignment(Qt::AlignCenter);
    StatusBar1->addWidget(panelText, 1);
    StatusBar1->addPermanentWidget(panelDate);
    StatusBar1->addPermanentWidget(panelTime);
    StatusBar1->addPermanentWidget(panelCaps);

    // The status bar keeps its own clock.
    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("StatusBar1_Clock"));
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &MDIForm1::refreshStatusBar);
    m_clock->start();
    refreshStatusBar();
}

void MDIForm1::refreshStatusBar()
{
    panelDate->setText(DateDisplayText(Today()));
    panelTime->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    // Dimmed while Caps Lock is off, and where its state cannot be read.
    panelCaps->setEnabled(CapsLockState().value_or(false));
}

void MDIForm1::load()
{
    nav().setMdiArea(mdiArea);
    showKeepingDashboard(WindowId::Dashboard);
}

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
        const auto* form = qobject_cast<ChildForm*>(s->widget());
        if (form && form->windowId() == WindowId::Dashboard)
            dashboard = s;
        else
            subs << s;
    }
    if (subs.isEmpty())
        return;
    QList<QSize> sizes;
    for (const QMdiSubWindow* s : subs)
        sizes << s->size();
    // The whole client area, as it is once no window lies outside it.
    const QList<QPoint> places = TileOrigins(sizes, mdiArea->contentsRect().size(), direction);
    for (int i = 0; i < subs.size(); ++i)
        subs[i]->move(places.at(i));
    if (dashboard) {
        if (mdiArea->activeSubWindow() == dashboard)
            mdiArea->setActiveSubWindow(subs.first());
        dashboard->lower();
    }
}

void MDIForm1::endProgram()
{
    m_ending = true;
    nav().closeAll();
    EndProgram();
}

void MDIForm1::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (!m_ending)
        endProgram();
}
