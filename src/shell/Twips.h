#pragma once
// Window geometry is given in twips (1440 to the inch), converted through the
// logical DPI of the primary screen (96 when there is none).
#include <QRect>
#include <QSize>

int TwipsToPx(int twips);
int PxToTwips(int px);
QRect TwipsRect(int left, int top, int width, int height);
QSize TwipsSize(int width, int height);
