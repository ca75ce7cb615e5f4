#pragma once
// The distinct combinations met in a pass over rows in append order, each
// kept as the key of the row where it first occurred, found again through a
// table of digests of the values: at most 24 bytes a combination (its key,
// and its slot in a table never more than half full) instead of the values
// themselves.
//
// A digest says only that two combinations may be the same. Every digest hit
// is confirmed by the caller against the values of the row it points to (the
// stored row, read again by its key); only a confirmed hit counts as a
// repeat, so two different combinations that share a digest are both kept.
#include <QList>
#include <QtGlobal>
#include <cstring>
#include <vector>

class FirstKeys {
public:
    FirstKeys();

    // Records the combination with this digest as first met in the row with
    // this key, unless same(earlierKey) confirms that an earlier row with the
    // same digest holds the same values. True when the combination is new.
    template <typename Same>
    bool insert(quint64 digest, qint64 key, Same&& same)
    {
        if ((m_keys.size() + 1) * 2 > qsizetype(m_slots.size()))
            grow();
        const quint32 tag = quint32(digest >> 32) ^ quint32(digest);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = tag & mask;; i = (i + 1) & mask) {
            Slot& s = m_slots[i];
            if (s.index == kEmpty) {
                s.tag = tag;
                s.index = quint32(m_keys.size());
                m_keys.append(key);
                return true;
            }
            if (s.tag == tag && same(m_keys.at(s.index)))
                return false;
        }
    }

    qsizetype size() const { return m_keys.size(); }
    // The first keys in the order they were met; the set is empty afterwards.
    QList<qint64> takeKeys();

private:
    // A slot holds 32 bits of the digest and where its key stands in m_keys.
    struct Slot {
        quint32 tag;
        quint32 index;
    };
    static constexpr quint32 kEmpty = 0xffffffffu;
    void grow();
    std::vector<Slot> m_slots;
    QList<qint64> m_keys;
};

// A 64-bit digest of a row's values, column by column: each value's kind,
// length and bytes go in, so ("ab", "c") and ("a", "bc") differ.
class RowDigest {
public:
    void addNull() { mix(0x6e756c6cULL, 1); }
    void addInteger(qint64 v) { mix(quint64(v), 2); }
    void addReal(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        mix(bits, 3);
    }
    void addBytes(const char* p, size_t n, int kind);
    quint64 value() const;

private:
    void mix(quint64 word, quint64 kind);
    quint64 m_h = 0x243f6a8885a308d3ULL;
};
