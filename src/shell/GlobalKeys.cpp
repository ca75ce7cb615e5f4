#include "GlobalKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

#include "Keys.h"
#include "MDIForm1.h"

GlobalKeys::GlobalKeys(MDIForm1* main)
    : QObject(main), m_main(main)
{
    qApp->installEventFilter(this);
}

GlobalKeys::~GlobalKeys()
{
    qApp->removeEventFilter(this);
}

bool GlobalKeys::isProgramShortcut(const QKeyEvent* e) const
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::ControlModifier)
        return false;
    switch (e->key()) {
    case Qt::Key_A:
    case Qt::Key_S:
    case Qt::Key_D:
    case Qt::Key_E:
        return true;
    default:
        return false;
    }
}

bool GlobalKeys::isAltE(const QKeyEvent* e) const
{
    return (e->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier && e->key() == Qt::Key_E;
}

// A modal dialog (a message box, a file or print dialog, a progress dialog,
// any dialog run with exec()) waits for its answer: the program's keys wait
// with it, and the dialog's fields keep their own meaning of the keys.
bool GlobalKeys::keysBlocked() const
{
    return QApplication::activeModalWidget() != nullptr;
}

void GlobalKeys::runShortcut(int key)
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    switch (key) {
    case Qt::Key_A: m_main->mnuRegister->trigger(); break;
    case Qt::Key_S: m_main->mnuAmend->trigger(); break;
    case Qt::Key_D: m_main->mnuBackup->trigger(); break;
    case Qt::Key_E: m_main->mnuOperators->trigger(); break;
    default: break;
    }
}

// Alt+E opens "信息维护(&E)"; pressed again it moves to "退出(&E)" (without
// ending the program), and once more back.
void GlobalKeys::altE()
{
    QMenuBar* bar = m_main->menuBar();
    QAction* info = m_main->mnuInfo->menuAction();
    QAction* exit = m_main->mnuExit->menuAction();
    if (bar->activeAction() == info) {
        bar->setActiveAction(exit);
    } else {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        m_main->activateWindow();
        bar->setActiveAction(info);
    }
}

bool GlobalKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        // Key events reach the window object first and then the widget: act
        // on the widget's only.
        if (!watched->isWidgetType())
            return false;
        auto* k = static_cast<QKeyEvent*>(event);
        if (isProgramShortcut(k) || isAltE(k)) {
            if (keysBlocked())
                return false;
            if (type == QEvent::ShortcutOverride) {
                // Taken before a text field or a menu's mnemonic claims it.
                event->accept();
                return true;
            }
            if (!k->isAutoRepeat()) {
                if (isAltE(k))
                    altE();
                else
                    runShortcut(k->key());
            }
            return true;
        }
        // Alt pressed on its own would close the open menu, and the E that
        // follows would open "信息维护(&E)" again: in the two menus that share
        // Alt+E it waits for the letter.
        if (type == QEvent::KeyPress && k->key() == Qt::Key_Alt
            && (watched == m_main->mnuInfo || watched == m_main->mnuExit))
            return true;
        if (type == QEvent::KeyPress && IsEnter(k) && k->modifiers() == Qt::NoModifier) {
            // Enter on a highlighted command of the menu bar chooses it.
            QMenuBar* bar = m_main->menuBar();
            QAction* active = bar->activeAction();
            const bool inMenuBar = watched == bar || watched == m_main->mnuExit;
            if (inMenuBar && active == m_main->mnuExit->menuAction()) {
                m_main->endProgram();
                return true;
            }
            if (watched == bar && active == m_main->mnuQuery) {
                bar->setActiveAction(nullptr);
                m_main->mnuQuery->trigger();
                return true;
            }
        }
        if (type == QEvent::KeyPress && k->key() == Qt::Key_CapsLock)
            QTimer::singleShot(0, m_main, &MDIForm1::refreshStatusBar);
        return false;
    }
    if (type == QEvent::MouseButtonPress && watched == m_main->menuBar()) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton
            && m_main->menuBar()->actionAt(m->position().toPoint()) == m_main->mnuExit->menuAction()) {
            m_main->endProgram();
            return true;
        }
    }
    return false;
}
