#pragma once
// What a distinct pass over rows in append order uses to tell a combination
// of values met before from a new one, in memory that does not grow with the
// rows' values:
// - RecentKeys, an exact table of the combinations met last (a digest of
//   their values and the key of a row that holds them), let go and begun
//   anew when full: repeats close together, the usual kind, are found there;
// - SeenFilter, a filter that has seen every combination met so far, a few
//   bits each: a combination it has not seen is new for sure; one it may have
//   seen is looked for among the earlier rows by the store.
//
// A digest says only that two combinations may be the same. Every digest hit
// is confirmed by the caller against the values of the row it points to (the
// stored row, read again by its key); only a confirmed hit counts as a
// repeat, so two different combinations that share a digest are both kept.
#include <QtGlobal>
#include <cstring>
#include <vector>

class RecentKeys {
public:
    // Combinations held at most before the table begins anew; with grows,
    // the table grows instead and holds every combination met.
    explicit RecentKeys(int capacity, bool grows = false);

    // Records the combination with this digest as met in the row with this
    // key, unless same(earlierKey) confirms that a row held here with the
    // same digest holds the same values. True when it is not held here.
    template <typename Same>
    bool insert(quint64 digest, qint64 key, Same&& same)
    {
        if (m_used >= m_capacity)
            m_grows ? grow() : clear();
        const quint32 tag = quint32(digest >> 32) ^ quint32(digest);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = tag & mask;; i = (i + 1) & mask) {
            Slot& s = m_slots[i];
            if (!s.used) {
                s = Slot{key, tag, true};
                ++m_used;
                return true;
            }
            if (s.tag == tag && same(s.key))
                return false;
        }
    }
    void clear();

private:
    void grow();
    struct Slot {
        qint64 key;
        quint32 tag;
        bool used;
    };
    std::vector<Slot> m_slots;   // twice the capacity: never more than half full
    qsizetype m_capacity;
    qsizetype m_used = 0;
    bool m_grows;
};

// A filter of the digests seen: one line of 512 bits a digest, eight of its
// bits set. About 12 bits a combination for the combinations it was made
// for; more than that only makes "may have seen" likelier.
class SeenFilter {
public:
    explicit SeenFilter(qint64 expected);
    void add(quint64 digest);
    bool mayHave(quint64 digest) const;
    qsizetype bytes() const { return qsizetype(m_words.size() * sizeof(quint64)); }

private:
    size_t lineOf(quint64 digest) const;
    std::vector<quint64> m_words;
    quint64 m_lines;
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
