#pragma once
// The keys of a result's rows, in the rows' order, packed: a list that holds
// twenty million keys in a few megabytes. Keys go in blocks of 128; a block
// keeps its first key and, when every key after it differs from the one
// before by the same step (the rows of a stretch of the table), only that
// step; any other block keeps each difference in as few bytes as it needs
// (zigzag, 7 bits a byte). The block being filled is held as it is.
//
// Reading a key by its place decodes at most one block; a pass in order
// (Reader) decodes each block once.
#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <vector>

// A signed difference as an unsigned number that is small when the
// difference is near zero either way (0, -1, 1, -2 ... as 0, 1, 2, 3 ...),
// for writing it in as few 7-bit bytes as it needs.
inline quint64 Zigzag(qint64 v)
{
    return (quint64(v) << 1) ^ quint64(v >> 63);
}
inline qint64 Unzigzag(quint64 v)
{
    return qint64(v >> 1) ^ -qint64(v & 1);
}

class KeyList {
public:
    static constexpr int kBlock = 128;

    KeyList() = default;
    static KeyList fromList(const QList<qint64>& keys);

    void append(qint64 key);
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    qint64 at(qsizetype i) const;
    qint64 last() const { return at(m_size - 1); }
    // The keys [from, from + n), fewer at the end.
    QList<qint64> mid(qsizetype from, qsizetype n) const;
    QList<qint64> toList() const { return mid(0, m_size); }
    // The place of the first key equal to key, or -1 (a walk in order).
    qsizetype indexOf(qint64 key) const;
    // For keys in ascending order (descending when told): the place of the
    // first key that comes after key, size() when none does.
    qsizetype upperBound(qint64 key, bool descending) const;
    // The same keys in the reverse order.
    KeyList reversed() const;
    // The bytes the list holds (for the benchmark and tests).
    qsizetype bytes() const;

    // The keys one after the other, from a place on.
    class Reader {
    public:
        explicit Reader(const KeyList& list, qsizetype from = 0);
        bool next(qint64* key);

    private:
        void load(qsizetype block);
        const KeyList& m_list;
        qsizetype m_at;
        qint64 m_block[kBlock];
        qsizetype m_loaded = -1;
    };

private:
    struct Block {
        qint64 first = 0;
        qint64 step = 0;     // every difference, when steps is empty
        qint64 offset = 0;   // where its differences start in m_steps
        bool uniform = true;
    };
    void seal();
    // The keys of a sealed block into out (kBlock of them).
    void decode(qsizetype block, qint64* out) const;

    std::vector<Block> m_blocks;
    QByteArray m_steps;
    std::vector<qint64> m_tail;   // the block being filled
    qsizetype m_size = 0;
};

// Keys that come in no order (each once), put in order: a bit a key of the
// table's span of keys [first, last]. A key outside the span (a row added
// after the span was read) or a span too wide for bits is kept plain and
// sorted in at the end.
class KeyBitmap {
public:
    KeyBitmap(qint64 first, qint64 last);
    void add(qint64 key);
    KeyList keys(bool descending) const;

private:
    qint64 m_first = 0;
    qint64 m_span = 0;
    std::vector<quint64> m_bits;
    std::vector<qint64> m_outside;
};
