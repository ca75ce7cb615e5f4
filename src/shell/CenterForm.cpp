#include "CenterForm.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "Twips.h"

int CenterOffsetTwips(double screenTwips, double windowTwips)
{
    const long difference = std::lrint(screenTwips - windowTwips);   // half to even
    return int(difference / 2);                                      // truncates towards zero
}

void CenterForm(QWidget* window)
{
    if (!window)
        return;
    QWidget* target = window;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        target = sub;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    const QSize size = target->isWindow() ? target->frameGeometry().size() : target->size();
    // Work in twips exactly as the layout is given.
    const double px2tw = 1440.0 / (screen->logicalDotsPerInch() > 0 ? screen->logicalDotsPerInch() : 96.0);
    const int left = CenterOffsetTwips(s.width() * px2tw, size.width() * px2tw);
    const int top = CenterOffsetTwips(s.height() * px2tw, size.height() * px2tw);
    QPoint p(TwipsToPx(left), TwipsToPx(top));
    if (target->isWindow())
        p += s.topLeft();
    // A child window is placed by the screen's size, but it lives in the
    // main window's client area, which is smaller by the menus, the toolbar
    // and the status bar (much smaller at a large scale factor): it is moved
    // back in as far as it fits, its top left corner never out of sight.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(target); sub && sub->mdiArea()) {
        const QSize room = sub->mdiArea()->viewport()->size();
        p.setX(std::clamp(p.x(), 0, std::max(0, room.width() - size.width())));
        p.setY(std::clamp(p.y(), 0, std::max(0, room.height() - size.height())));
    }
    target->move(p);
}
