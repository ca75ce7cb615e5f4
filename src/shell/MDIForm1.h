#pragma once
// The main window: menus, toolbar, the client area for child windows and the
// status bar. It opens once after the login and shows the dashboard at once.
#include <QMainWindow>

#include "Tiling.h"
#include "WindowId.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class GlobalKeys;

class MDIForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIForm1(QWidget* parent = nullptr);
    ~MDIForm1() override;

    // The load step: the navigation gets this client area; the dashboard shows.
    void load();

    // The toolbar's click handler: dispatches on the item's number (1 to 15).
    void Toolbar1_ButtonClick(int index);
    QToolButton* toolbarButton(int index) const;   // nullptr for separators
    // Refreshes the status bar's date, time and Caps Lock panels.
    void refreshStatusBar();
    // Ends the program at once: windows beside the main window close too.
    void endProgram();

    QMdiArea* mdiArea;
    QToolBar* Toolbar1;
    QStatusBar* StatusBar1;
    QLabel* panelText;
    QLabel* panelDate;
    QLabel* panelTime;
    QLabel* panelCaps;

    QMenu* mnuInfo;          // 信息维护(&E)
    QAction* mnuRegister;    // 登记
    QAction* mnuAmend;       // 修改
    QMenu* mnuPay;           // 交费(&J)
    QAction* mnuPayment;     // 交费登记
    QAction* mnuQuery;       // 查询(&C), a command on the menu bar
    QAction* mnuChart;       // 收入图表(&T), a command on the menu bar
    QMenu* mnuAdmin;         // 系统管理(&S)
    QAction* mnuBackup;      // 数据备份
    QAction* mnuSettlement;  // 交班结算
    QAction* mnuOperators;   // 操作员管理
    QMenu* mnuWindow;        // 窗口(&W)
    QAction* mnuTileH;       // 水平平铺
    QAction* mnuTileV;       // 垂直平铺
    QAction* mnuCascade;     // 层叠排列
    QMenu* mnuHelp;          // 帮助(&H)
    QAction* mnuHelpTopics;   // 帮助主题 (F1): the page of the window at hand
    QAction* mnuSysInfo;      // 系统信息: the version, the ledger and its schema version
    QAction* mnuAbout;        // 关于
    QMenu* mnuExit;          // 退出(&E), a command on the menu bar

    // Child windows one above the other / side by side (fixed-size windows
    // keep their size and are only moved; the dashboard is left out).
    void tileHorizontally();
    void tileVertically();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void tile(TileDirection direction);

    QHash<int, QToolButton*> m_buttons;
    QTimer* m_clock;
    GlobalKeys* m_keys;
    bool m_ending = false;
};
