#include "CenterForm.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>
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
    target->move(p);
}
