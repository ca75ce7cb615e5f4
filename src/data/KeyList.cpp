/*
 * Stores a sequence of 64-bit keys compactly and in the order appended. New keys gather in m_tail;
 * each time it reaches kBlock keys, seal turns it into a block, either an evenly spaced run (first
 * key and step) or a first key with its differences packed in the shared m_steps. Since sealed
 * blocks are all full, place i lies in block i / kBlock, and the number after the last block means
 * the tail. KeyBitmap takes keys in any order and returns them as a KeyList, sorted and without
 * duplicates.
 */
#include "KeyList.h"

#include <algorithm>
#include <bit>

KeyList KeyList::fromList(const QList<qint64>& keys)
{
    KeyList list;
    for (qint64 k : keys)
        list.append(k);
    return list;
}

void KeyList::append(qint64 key)
{
    m_tail.push_back(key);
    ++m_size;
    if (m_tail.size() == size_t(kBlock))
        seal();
}

// Must run only on a full tail, since decode always produces kBlock keys.
void KeyList::seal()
{
    Block b;
    b.first = m_tail.front();
    b.offset = m_steps.size();
    // Differences are taken unsigned because signed overflow is undefined; they wrap, and decode
    // wraps back to the same key.
    b.step = m_tail.size() > 1 ? qint64(quint64(m_tail[1]) - quint64(m_tail[0])) : 0;
    for (size_t i = 2; i < m_tail.size() && b.uniform; ++i)
        b.uniform = qint64(quint64(m_tail[i]) - quint64(m_tail[i - 1])) == b.step;
    if (!b.uniform) {
        b.step = 0;
        for (size_t i = 1; i < m_tail.size(); ++i) {
            // Seven bits go into each byte, lowest first, with the high bit set while more follow:
            // z = 300 is written as 0xAC, 0x02.
            quint64 z = Zigzag(qint64(quint64(m_tail[i]) - quint64(m_tail[i - 1])));
            while (z >= 0x80) {
                m_steps.append(char(0x80 | (z & 0x7f)));
                z >>= 7;
            }
            m_steps.append(char(z));
        }
    }
    m_blocks.push_back(b);
    m_tail.clear();
}

void KeyList::decode(qsizetype block, qint64* out) const
{
    const Block& b = m_blocks[size_t(block)];
    out[0] = b.first;
    if (b.uniform) {
        for (int i = 1; i < kBlock; ++i)
            out[i] = qint64(quint64(out[i - 1]) + quint64(b.step));
        return;
    }
    // Nothing marks a block's end in m_steps; reading exactly kBlock - 1 differences from its
    // offset is what stops in time.
    const auto* p = reinterpret_cast<const uchar*>(m_steps.constData()) + b.offset;
    for (int i = 1; i < kBlock; ++i) {
        quint64 z = 0;
        int shift = 0;
        uchar c;
        do {
            c = *p++;
            z |= quint64(c & 0x7f) << shift;
            shift += 7;
        } while (c & 0x80);
        out[i] = qint64(quint64(out[i - 1]) + quint64(Unzigzag(z)));
    }
}

qint64 KeyList::at(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < m_size);
    const qsizetype block = i / kBlock;
    const int place = int(i % kBlock);
    if (block == qsizetype(m_blocks.size()))
        return m_tail[size_t(place)];
    const Block& b = m_blocks[size_t(block)];
    if (b.uniform)
        return qint64(quint64(b.first) + quint64(b.step) * quint64(place));
    // An uneven block is decoded whole for a single key, so runs of keys are better read through
    // Reader.
    qint64 keys[kBlock];
    decode(block, keys);
    return keys[place];
}

QList<qint64> KeyList::mid(qsizetype from, qsizetype n) const
{
    QList<qint64> out;
    if (from < 0 || from >= m_size || n <= 0)
        return out;
    // Clips at the end: 5 keys asked from place 8 of 10 give 2.
    n = std::min(n, m_size - from);
    out.reserve(n);
    Reader r(*this, from);
    qint64 k;
    while (out.size() < n && r.next(&k))
        out.append(k);
    return out;
}

// Scans from the start, so it needs no sorted order and finds the first of equal keys.
qsizetype KeyList::indexOf(qint64 key) const
{
    Reader r(*this);
    qint64 k;
    for (qsizetype i = 0; r.next(&k); ++i)
        if (k == key)
            return i;
    return -1;
}

// The list must already be sorted in the direction given. For 2, 4, 4, 7 ascending and key 4 the
// result is 3; when no key comes after, it is the size.
qsizetype KeyList::upperBound(qint64 key, bool descending) const
{
    // The first place whose key comes after key, by halving.
    qsizetype lo = 0, hi = m_size;
    while (lo < hi) {
        const qsizetype m = lo + (hi - lo) / 2;
        const qint64 k = at(m);
        if (descending ? k < key : k > key)
            hi = m;
        else
            lo = m + 1;
    }
    return lo;
}

KeyList KeyList::reversed() const
{
    KeyList out;
    qint64 keys[kBlock];
    // The tail holds the newest keys, so it goes out first, then the blocks from last to first.
    for (auto it = m_tail.rbegin(); it != m_tail.rend(); ++it)
        out.append(*it);
    for (qsizetype b = qsizetype(m_blocks.size()) - 1; b >= 0; --b) {
        decode(b, keys);
        for (int i = kBlock - 1; i >= 0; --i)
            out.append(keys[i]);
    }
    return out;
}

qsizetype KeyList::bytes() const
{
    return qsizetype(m_blocks.capacity() * sizeof(Block)) + m_steps.capacity()
        + qsizetype(m_tail.capacity() * sizeof(qint64)) + qsizetype(sizeof(*this));
}

KeyList::Reader::Reader(const KeyList& list, qsizetype from)
    : m_list(list)
    , m_at(std::max<qsizetype>(0, from))
{
}

void KeyList::Reader::load(qsizetype block)
{
    m_list.decode(block, m_block);
    m_loaded = block;
}

bool KeyList::Reader::next(qint64* key)
{
    if (m_at >= m_list.m_size)
        return false;
    const qsizetype block = m_at / kBlock;
    const int place = int(m_at % kBlock);
    ++m_at;
    if (block == qsizetype(m_list.m_blocks.size())) {
        *key = m_list.m_tail[size_t(place)];
        return true;
    }
    // The decoded block is kept, so reading on within it costs no further decoding.
    if (block != m_loaded)
        load(block);
    *key = m_block[place];
    return true;
}

namespace {

// The widest span kept as bits: 128 MB of them.
constexpr qint64 kMostBits = qint64(1) << 30;

} // namespace

KeyBitmap::KeyBitmap(qint64 first, qint64 last)
    : m_first(first)
{
    const qint64 span = last >= first ? last - first + 1 : 0;
    // An empty or too wide span gets no bits.
    if (span > 0 && span <= kMostBits) {
        m_span = span;
        m_bits.assign(size_t((span + 63) / 64), 0);
    }
}

void KeyBitmap::add(qint64 key)
{
    const qint64 at = key - m_first;
    // With first 1000, key 1070 is bit 6 of word 1. Adding a key again sets the same bit; repeats
    // in m_outside are dropped later by keys().
    if (key >= m_first && at < m_span)
        m_bits[size_t(at / 64)] |= quint64(1) << (at % 64);
    else
        m_outside.push_back(key);
}

KeyList KeyBitmap::keys(bool descending) const
{
    std::vector<qint64> outside = m_outside;
    std::sort(outside.begin(), outside.end());
    outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
    // The keys below the span, the span's, then those above it, ascending.
    KeyList out;
    auto below = std::lower_bound(outside.begin(), outside.end(), m_first);
    auto put = [&](qint64 k) { out.append(k); };
    std::for_each(outside.begin(), below, put);
    for (size_t w = 0; w < m_bits.size(); ++w) {
        quint64 bits = m_bits[w];
        while (bits) {
            // Takes the lowest set bit, then bits & (bits - 1) clears it: 10100 in binary yields
            // 2, then 4.
            const int b = std::countr_zero(bits);
            put(m_first + qint64(w) * 64 + b);
            bits &= bits - 1;
        }
    }
    std::for_each(below, outside.end(), put);
    return descending ? out.reversed() : out;
}
