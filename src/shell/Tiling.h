#pragma once
// Where the tiling of the main window's client area puts child windows whose
// size is fixed: windows are only moved, never resized.
#include <QList>
#include <QPoint>
#include <QSize>

enum class TileDirection {
    OneAboveTheOther,   // 水平平铺: down a column, then the next column to the right
    SideBySide,         // 垂直平铺: along a row, then the next row below
};

// The top-left corners for windows of the given sizes, in the order given,
// counted from the area's top-left corner. Windows follow one another along a
// line (a column or a row) while they fit in the area, and a window that does
// not fit starts the next line beside the widest (tallest) of the line before.
// Where all lines fit in the area no two windows overlap. Where they do not,
// the lines are drawn together, each in proportion to its depth, until the
// last one ends at the area's far edge (or, deeper than the area itself,
// starts at (n-1)/n of it): neighbouring lines overlap, a window within a
// line still never overlaps another, and every window starts inside the area
// except one that follows a window longer than the area within its line.
QList<QPoint> TileOrigins(const QList<QSize>& sizes, const QSize& area, TileDirection direction);
