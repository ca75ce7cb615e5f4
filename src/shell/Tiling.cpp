#include "Tiling.h"

#include <algorithm>

QList<QPoint> TileOrigins(const QList<QSize>& sizes, const QSize& area, TileDirection direction)
{
    // Along: the direction in which a line grows; across: the one in which
    // lines follow one another.
    const bool columns = direction == TileDirection::OneAboveTheOther;
    auto along = [columns](const QSize& s) { return columns ? s.height() : s.width(); };
    auto across = [columns](const QSize& s) { return columns ? s.width() : s.height(); };
    const int areaAlong = along(area);
    const int areaAcross = across(area);

    struct Place {
        int line;
        int along;
    };
    QList<Place> places;
    QList<int> lineStart{0};   // across, for each line
    QList<int> lineDepth{0};   // across: the deepest window of each line
    int next = 0;              // along, in the current line
    for (const QSize& s : sizes) {
        if (next > 0 && next + along(s) > areaAlong) {
            lineStart << lineStart.last() + lineDepth.last();
            lineDepth << 0;
            next = 0;
        }
        places << Place{int(lineStart.size()) - 1, next};
        next += along(s);
        lineDepth.last() = std::max(lineDepth.last(), across(s));
    }

    // Lines that run past the area are drawn together, each in proportion to
    // how far it lay from the first, until the last one ends at the far edge.
    // A last line deeper than the area runs past it whatever is done: then
    // the lines share the area, the last one starting at (n-1)/n of it.
    const qint64 lastStart = lineStart.last();
    if (lastStart > 0 && lastStart + lineDepth.last() > areaAcross) {
        const qint64 lines = lineStart.size();
        qint64 room = qint64(areaAcross) - lineDepth.last();
        if (room <= 0)
            room = std::max<qint64>(0, areaAcross) * (lines - 1) / lines;
        for (int& start : lineStart)
            start = int(start * room / lastStart);
    }

    QList<QPoint> out;
    out.reserve(places.size());
    for (const Place& p : places) {
        const int a = lineStart.at(p.line);
        out << (columns ? QPoint(a, p.along) : QPoint(p.along, a));
    }
    return out;
}
