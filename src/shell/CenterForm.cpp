/*
 * Centres windows by the screen's size, calculating in twips and converting to pixels only for the
 * move. CenterForm places the window, and for a child window then calls KeepInClientArea, which
 * corrects the position against the space the MDI area really offers.
 */
#include "CenterForm.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "Twips.h"

int CenterOffsetTwips(double screenTwips, double windowTwips)
{
    // A window larger than the screen gives a negative offset: 1000 against 1003 is -3, halved to
    // -1.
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
    // A top-level window's size() leaves out its frame, so frameGeometry is used there.
    const QSize size = target->isWindow() ? target->frameGeometry().size() : target->size();
    // Work in twips exactly as the layout is given.
    const double px2tw = 1440.0 / (screen->logicalDotsPerInch() > 0 ? screen->logicalDotsPerInch() : 96.0);
    // At 96 dpi a pixel is 15 twips: 1920 against 800 pixels is 28800 - 12000 = 16800, halved to
    // 8400.
    const int left = CenterOffsetTwips(s.width() * px2tw, size.width() * px2tw);
    const int top = CenterOffsetTwips(s.height() * px2tw, size.height() * px2tw);
    QPoint p(TwipsToPx(left), TwipsToPx(top));
    // A top-level window moves in desktop coordinates, where the primary screen need not start at
    // 0,0.
    if (target->isWindow())
        p += s.topLeft();
    target->move(p);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(target))
        KeepInClientArea(sub);
}

void KeepInClientArea(QMdiSubWindow* sub)
{
    if (!sub || !sub->mdiArea())
        return;
    QMdiArea* area = sub->mdiArea();
    QSize room = area->viewport()->size();
    // Another window that runs off the area brings a scroll bar, which takes
    // its room from this one's.
    QRect others;
    for (QMdiSubWindow* w : area->subWindowList())
        if (w != sub && w->isVisible())
            others |= w->geometry();
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    if (!area->horizontalScrollBar()->isVisible() && (others.left() < 0 || others.right() >= room.width()))
        room.rheight() -= bar;
    // Uses the height just reduced, since a horizontal bar can make a vertical one necessary. With
    // no other windows the empty rectangle (left 0, right -1) triggers neither test.
    if (!area->verticalScrollBar()->isVisible() && (others.top() < 0 || others.bottom() >= room.height()))
        room.rwidth() -= bar;
    QPoint p = sub->pos();
    // The inner max keeps clamp's bounds in order; a window wider than the room sits at 0.
    p.setX(std::clamp(p.x(), 0, std::max(0, room.width() - sub->width())));
    p.setY(std::clamp(p.y(), 0, std::max(0, room.height() - sub->height())));
    sub->move(p);
}
