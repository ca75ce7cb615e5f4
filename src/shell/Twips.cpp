/*
 * Converts between twips and pixels at the primary screen's logical DPI, read on each call;
 * results round to the nearest whole number.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {
double dpi()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    const double d = s ? s->logicalDotsPerInch() : 96.0;
    return d > 0 ? d : 96.0;
}
} // namespace

int TwipsToPx(int twips)
{
    // At 96 DPI, 240 twips give 240 * 96 / 1440 = 16 pixels.
    return int(std::lround(twips * dpi() / 1440.0));
}

int PxToTwips(int px)
{
    return int(std::lround(px * 1440.0 / dpi()));
}

QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(TwipsToPx(left), TwipsToPx(top), TwipsToPx(width), TwipsToPx(height));
}

QSize TwipsSize(int width, int height)
{
    return QSize(TwipsToPx(width), TwipsToPx(height));
}
