// Where tiling puts child windows of fixed sizes.
#include <QtTest>

#include "Tiling.h"

using Sizes = QList<QSize>;
using Points = QList<QPoint>;
// Lets the enum be stored in a test column. The two list types need no such line, as Qt registers
// lists of known types itself.
Q_DECLARE_METATYPE(TileDirection)

class TilingTest : public QObject {
    Q_OBJECT
private slots:
    void origins_data()
    {
        QTest::addColumn<TileDirection>("direction");
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<Points>("expected");
        const auto down = TileDirection::OneAboveTheOther, along = TileDirection::SideBySide;
        const QSize area(100, 100);

        // No windows give an empty list of origins, not an error.
        QTest::newRow("none") << down << Sizes{} << area << Points{};
        QTest::newRow("one column") << down << Sizes{{40, 30}, {50, 30}, {30, 40}} << area
                                    << Points{{0, 0}, {0, 30}, {0, 60}};
        // 50 + 50 is exactly 100: a window that ends on the edge still fits in its line.
        QTest::newRow("filled to the edge") << down << Sizes{{50, 50}, {50, 50}} << area << Points{{0, 0}, {0, 50}};
        // 30 + 50 + 30 = 110 passes 100, so the third window starts a column at x = 60, the larger
        // of the widths 40 and 60.
        QTest::newRow("next column beside the widest") << down << Sizes{{40, 30}, {60, 50}, {30, 30}} << area
                                                       << Points{{0, 0}, {0, 30}, {60, 0}};
        QTest::newRow("one row") << along << Sizes{{30, 40}, {30, 50}, {40, 30}} << area
                                 << Points{{0, 0}, {30, 0}, {60, 0}};
        QTest::newRow("next row below the tallest") << along << Sizes{{30, 40}, {50, 60}, {30, 30}} << area
                                                    << Points{{0, 0}, {30, 0}, {0, 60}};
        // A window longer than the area stands alone in its line.
        QTest::newRow("longer than the area") << down << Sizes{{30, 150}, {30, 20}} << area
                                              << Points{{0, 0}, {30, 0}};
        // Lines that do not fit are drawn together until the last ends at the edge.
        QTest::newRow("columns drawn together") << down << Sizes{{60, 60}, {60, 60}, {60, 60}} << area
                                                << Points{{0, 0}, {20, 0}, {40, 0}};
        // Untouched, the rows would start at 0, 60 and 120. The last may start at 100 - 60 = 40 at
        // most, so all starts shrink by 40/120 and 60 becomes 20.
        QTest::newRow("rows drawn together") << along << Sizes{{60, 60}, {60, 60}, {60, 60}} << area
                                             << Points{{0, 0}, {0, 20}, {0, 40}};
        // Starts 0, 60 and 80 shrink by 60/80, since the last column is 40 wide and must start at
        // 60; the middle one lands on 45.
        QTest::newRow("drawn together by depth") << down << Sizes{{60, 60}, {20, 60}, {40, 60}} << QSize(100, 100)
                                                 << Points{{0, 0}, {45, 0}, {60, 0}};
        // The last line deeper than the area: the lines share it.
        QTest::newRow("last column wider than the area") << down << Sizes{{50, 80}, {150, 80}} << area
                                                         << Points{{0, 0}, {50, 0}};
        // Three columns share the width of 100, rounded down: 0, 33 and 66.
        QTest::newRow("last of three wider than the area") << down << Sizes{{40, 80}, {40, 80}, {150, 80}} << area
                                                           << Points{{0, 0}, {33, 0}, {66, 0}};
    }
    void origins()
    {
        QFETCH(TileDirection, direction);
        QFETCH(Sizes, sizes);
        QFETCH(QSize, area);
        QFETCH(Points, expected);
        QCOMPARE(TileOrigins(sizes, area, direction), expected);
    }
};

// The calculation needs no application object, so none is created.
QTEST_APPLESS_MAIN(TilingTest)
#include "tst_tiling.moc"
