// CenterForm: the difference rounded half to even, then halved towards zero.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QScreen>
#include <QtTest>

#include "CenterForm.h"
#include "TestFixture.h"
#include "Twips.h"

class CenterFormTest : public QObject {
    Q_OBJECT
private slots:
    void offsets_data()
    {
        QTest::addColumn<double>("screen");
        QTest::addColumn<double>("window");
        QTest::addColumn<int>("offset");
        QTest::newRow("difference 5") << 105.0 << 100.0 << 2;
        QTest::newRow("difference -5") << 100.0 << 105.0 << -2;
        QTest::newRow("difference 4") << 104.0 << 100.0 << 2;
        QTest::newRow("exact half 2.5 rounds to 2") << 102.5 << 100.0 << 1;
        QTest::newRow("exact half 3.5 rounds to 4") << 103.5 << 100.0 << 2;
        QTest::newRow("exact half -2.5 rounds to -2") << 100.0 << 102.5 << -1;
        QTest::newRow("exact half -3.5 rounds to -4") << 100.0 << 103.5 << -2;
        QTest::newRow("near half 2.6") << 102.6 << 100.0 << 1;
        QTest::newRow("near half 2.4") << 102.4 << 100.0 << 1;
        QTest::newRow("difference 1") << 101.0 << 100.0 << 0;
        QTest::newRow("difference -1") << 100.0 << 101.0 << 0;
        QTest::newRow("window larger than the screen") << 15360.0 << 16071.0 << -355;
        QTest::newRow("equal") << 15360.0 << 15360.0 << 0;
    }
    void offsets()
    {
        QFETCH(double, screen);
        QFETCH(double, window);
        QFETCH(int, offset);
        QCOMPARE(CenterOffsetTwips(screen, window), offset);
    }

    // A window of its own is centred on the screen; a child window stands at
    // the same offsets from the client area's corner; one larger than the
    // screen gets negative offsets.
    void placesWindows()
    {
        TestFixture fx;
        const QScreen* s = QGuiApplication::primaryScreen();
        const QRect screen = s->geometry();
        auto expected = [&](QSize size) {
            return QPoint(TwipsToPx(CenterOffsetTwips(PxToTwips(screen.width()) * 1.0, PxToTwips(size.width()) * 1.0)),
                          TwipsToPx(CenterOffsetTwips(PxToTwips(screen.height()) * 1.0, PxToTwips(size.height()) * 1.0)));
        };
        auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; };

        QWidget own;
        own.resize(300, 200);
        CenterForm(&own);
        QVERIFY(near(own.pos(), screen.topLeft() + expected(own.frameGeometry().size())));

        QWidget big;
        big.resize(screen.width() + 201, screen.height() + 101);
        CenterForm(&big);
        QVERIFY(big.x() < screen.x() && big.y() < screen.y());
        QVERIFY(near(big.pos(), screen.topLeft() + QPoint(-100, -50)));

        QMdiArea* area = fx.mdi();
        area->resize(screen.size());
        auto* form = new QWidget;
        form->setFixedSize(240, 120);
        QMdiSubWindow* sub = area->addSubWindow(form);
        sub->adjustSize();
        CenterForm(form);
        QVERIFY(near(sub->pos(), expected(sub->size())));

        // A client area smaller than the screen (menus, toolbar and status
        // bar, a large scale factor): the child stays inside as far as it
        // fits, its top left corner in sight when it does not.
        area->resize(screen.width() / 2, 150);
        QCoreApplication::processEvents();
        CenterForm(form);
        const QSize room = area->viewport()->size();
        QCOMPARE(sub->y(), std::max(0, room.height() - sub->height()));
        QVERIFY(sub->x() >= 0 && sub->geometry().right() < room.width());
        // Another window running off to the right brings the horizontal
        // scroll bar, whose room the child leaves free.
        auto* wide = new QWidget;
        wide->setFixedSize(area->width() * 2, 40);
        QMdiSubWindow* wideSub = area->addSubWindow(wide);
        wideSub->show();
        wideSub->move(0, 0);
        CenterForm(form);
        const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
        QCOMPARE(sub->y(), std::max(0, room.height() - bar - sub->height()));
        delete wideSub;

        form->setFixedSize(screen.width(), 400);
        sub->adjustSize();
        CenterForm(form);
        QCOMPARE(sub->pos(), QPoint(0, 0));
    }
};

QTEST_MAIN(CenterFormTest)
#include "tst_centerform.moc"
