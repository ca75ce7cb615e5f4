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

// Asks the memory for the cache line at p, to be read soon. As an
// instruction of its own on x86: the compiler drops a builtin prefetch in
// places.
inline void Prefetch(const void* p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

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
        const quint32 tag = tagOf(digest);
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
    // Records a combination known to be new (no row held here can hold it).
    void add(quint64 digest, qint64 key)
    {
        if (m_used >= m_capacity)
            m_grows ? grow() : clear();
        const quint32 tag = tagOf(digest);
        const size_t mask = m_slots.size() - 1;
        size_t i = tag & mask;
        while (m_slots[i].used)
            i = (i + 1) & mask;
        m_slots[i] = Slot{key, tag, true};
        ++m_used;
    }
    // Asks the memory for the place of this digest ahead of its insert.
    void prefetch(quint64 digest) const
    {
        Prefetch(m_slots.data() + (tagOf(digest) & (m_slots.size() - 1)));
    }
    void clear();

private:
    static quint32 tagOf(quint64 digest) { return quint32(digest >> 32) ^ quint32(digest); }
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
// A line is one cache line of the machine: a look at a digest is one read
// from memory, which prefetch() can ask for ahead of time.
class SeenFilter {
public:
    explicit SeenFilter(qint64 expected);
    SeenFilter(const SeenFilter&) = delete;
    SeenFilter& operator=(const SeenFilter&) = delete;
    void add(quint64 digest);
    bool mayHave(quint64 digest) const;
    // Adds the digest; true when the filter may have seen it before.
    bool insert(quint64 digest);
    void prefetch(quint64 digest) const { Prefetch(lineAt(digest)); }
    qsizetype bytes() const { return qsizetype(m_words.size() * sizeof(quint64)); }

private:
    const quint64* lineAt(quint64 digest) const { return m_line0 + lineOf(digest) * 8; }
    size_t lineOf(quint64 digest) const { return size_t((unsigned __int128)(digest)*m_lines >> 64); }
    std::vector<quint64> m_words;
    quint64* m_line0 = nullptr;   // the first line, at a 64-byte boundary in m_words
    quint64 m_lines;
};

// A 64-bit digest of a row's values, column by column: each value's kind,
// length and bytes go in, so ("ab", "c") and ("a", "bc") differ. A value of
// up to 16 bytes (a licence, a name, a date) costs one multiplication: it is
// read as two words that together hold every byte of it.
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
    void addBytes(const char* p, size_t n, int kind)
    {
        const quint64 tail = (quint64(n) << 8) ^ quint64(kind);
        if (n > 16) {
            addLong(p, n, tail);
            return;
        }
        quint64 a = 0, b = 0;
        if (n >= 8) {
            a = load64(p);
            b = load64(p + n - 8);
        } else if (n >= 4) {
            a = load32(p);
            b = load32(p + n - 4);
        } else if (n > 0) {
            a = quint64(uchar(p[0])) << 16 | quint64(uchar(p[n >> 1])) << 8 | uchar(p[n - 1]);
        }
        m_h = fold(a ^ m_h ^ kSeed1, b ^ tail ^ kSeed2);
    }
    quint64 value() const;

private:
    static constexpr quint64 kSeed1 = 0xa0761d6478bd642fULL;
    static constexpr quint64 kSeed2 = 0xe7037ed1a0b428dbULL;
    static constexpr quint64 kSeed3 = 0x8ebc6af09c88c6e3ULL;
    // The two halves of the 128-bit product, folded.
    static quint64 fold(quint64 a, quint64 b)
    {
        const unsigned __int128 r = (unsigned __int128)(a)*b;
        return quint64(r) ^ quint64(r >> 64);
    }
    static quint64 load64(const char* p)
    {
        quint64 w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    static quint64 load32(const char* p)
    {
        quint32 w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    void mix(quint64 word, quint64 kind) { m_h = fold(word ^ m_h ^ kSeed1, kind ^ kSeed3); }
    void addLong(const char* p, size_t n, quint64 tail);
    quint64 m_h = 0x243f6a8885a308d3ULL;
};
