// The packed list of a result's keys: what goes in comes out, in place and in
// order, whatever the steps between keys; and the keys that come in no order
// are put in order.
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <limits>

#include "KeyList.h"

using Keys = QList<qint64>;
Q_DECLARE_METATYPE(Keys)

namespace {

Keys Run(qint64 first, qint64 step, int n)
{
    Keys k;
    for (int i = 0; i < n; ++i)
        k << first + step * i;
    return k;
}

} // namespace

class KeyListTest : public QObject {
    Q_OBJECT
private slots:
    void keysComeBackAsTheyWent_data()
    {
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<bool>("descending");
        QTest::newRow("none") << Keys() << false;
        QTest::newRow("one") << Keys{42} << false;
        QTest::newRow("a short block being filled") << Run(5, 1, 100) << false;
        QTest::newRow("a stretch of the table, blocks and a tail") << Run(1, 1, 128 * 40 + 17) << false;
        QTest::newRow("every third row") << Run(1000, 3, 128 * 3) << false;
        QTest::newRow("newest first") << Run(900000, -1, 128 * 5 + 3) << true;
        // A block whose steps differ in one key only must not be taken for a run.
        Keys bump = Run(1, 1, 128 * 2);
        bump[127] = bump[126] + 2;
        for (int i = 128; i < bump.size(); ++i)
            bump[i] += 1;
        QTest::newRow("one step of another size") << bump << false;
        Keys wide;
        QRandomGenerator rng(3);
        qint64 k = 1;
        for (int i = 0; i < 128 * 20 + 9; ++i) {
            k += 1 + qint64(rng.bounded(i % 5 == 0 ? 5000000u : 300u));
            wide << k;
        }
        QTest::newRow("gaps small and large") << wide << false;
        const qint64 big = std::numeric_limits<qint64>::max();
        QTest::newRow("keys at the ends of the range")
            << Keys{std::numeric_limits<qint64>::min(), -1, 0, 1, big - 1, big} << false;
    }
    void keysComeBackAsTheyWent()
    {
        QFETCH(Keys, keys);
        QFETCH(bool, descending);
        const KeyList list = KeyList::fromList(keys);
        QCOMPARE(list.size(), keys.size());
        QCOMPARE(list.toList(), keys);
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (list.at(i) != keys.at(i))
                QFAIL(qPrintable(QStringLiteral("key %1: %2, not %3").arg(i).arg(list.at(i)).arg(keys.at(i))));
        // A stretch from any place, and one that runs past the end.
        for (qsizetype from : {qsizetype(0), keys.size() / 3, keys.size() - 1}) {
            if (from < 0)
                continue;
            QCOMPARE(list.mid(from, 300), keys.mid(from, 300));
        }
        Keys reversed = keys;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(list.reversed().toList(), reversed);
        if (keys.isEmpty())
            return;
        QCOMPARE(list.indexOf(keys.last()), keys.size() - 1);
        QCOMPARE(list.indexOf(keys.first()), 0);
        // The place after a key (the key of the page shown last), and after
        // keys that are not in the list.
        const qint64 middle = keys.at(keys.size() / 2);
        const auto after = [&](qint64 key) {
            return descending ? std::upper_bound(keys.cbegin(), keys.cend(), key, std::greater<qint64>()) - keys.cbegin()
                              : std::upper_bound(keys.cbegin(), keys.cend(), key) - keys.cbegin();
        };
        QCOMPARE(list.upperBound(middle, descending), after(middle));
        if (!descending && middle < std::numeric_limits<qint64>::max())
            QCOMPARE(list.upperBound(middle + 1, false), after(middle + 1));
        QCOMPARE(list.upperBound(keys.last(), descending), keys.size());
    }

    // A stretch of the table, the usual result, costs next to nothing; keys
    // with small gaps about a byte each.
    void packedSmall()
    {
        KeyList run;
        for (qint64 k = 1; k <= 1000000; ++k)
            run.append(k);
        QVERIFY2(run.bytes() < 400000, qPrintable(QString::number(run.bytes())));
        KeyList gaps;
        for (qint64 k = 1, i = 0; i < 1000000; ++i, k += 1 + i % 7)
            gaps.append(k);
        QVERIFY2(gaps.bytes() < 1600000, qPrintable(QString::number(gaps.bytes())));
        QCOMPARE(gaps.at(999999), gaps.toList().last());
    }

    void keysInNoOrderArePutInOrder_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::newRow("within the span") << false << qint64(1) << qint64(5000);
        QTest::newRow("newest first") << true << qint64(1) << qint64(5000);
        QTest::newRow("keys outside the span read before") << false << qint64(1000) << qint64(3000);
        QTest::newRow("no span") << false << qint64(0) << qint64(-1);
    }
    void keysInNoOrderArePutInOrder()
    {
        QFETCH(bool, descending);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        Keys keys;
        for (qint64 k = 1; k <= 5000; k += 1 + k % 3)
            keys << k;
        Keys shuffled = keys;
        std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
        KeyBitmap bitmap(first, last);
        for (qint64 k : shuffled)
            bitmap.add(k);
        if (descending)
            std::reverse(keys.begin(), keys.end());
        QCOMPARE(bitmap.keys(descending).toList(), keys);
    }
};

QTEST_APPLESS_MAIN(KeyListTest)
#include "tst_keylist.moc"
