#include "FirstKeys.h"

#include <algorithm>

namespace {

quint64 Finish(quint64 k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

} // namespace

RecentKeys::RecentKeys(int capacity, bool grows)
    : m_capacity(std::max(1, capacity))
    , m_grows(grows)
{
    size_t slots = 1;
    while (slots < size_t(m_capacity) * 2)
        slots <<= 1;
    m_slots.assign(slots, Slot{0, 0, false});
}

void RecentKeys::grow()
{
    std::vector<Slot> old(m_slots.size() * 2, Slot{0, 0, false});
    old.swap(m_slots);
    m_capacity *= 2;
    const size_t mask = m_slots.size() - 1;
    for (const Slot& s : old) {
        if (!s.used)
            continue;
        size_t i = s.tag & mask;
        while (m_slots[i].used)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

void RecentKeys::clear()
{
    std::fill(m_slots.begin(), m_slots.end(), Slot{0, 0, false});
    m_used = 0;
}

namespace {

// The most a filter takes, whatever it was made for.
constexpr qint64 kFilterMostBytes = 48 << 20;

// A second digest from the first, for the bits within a line.
quint64 Remix(quint64 d)
{
    return Finish(d ^ 0x5851f42d4c957f2dULL);
}

} // namespace

SeenFilter::SeenFilter(qint64 expected)
{
    // 12 bits a combination, in lines of 8 words.
    const qint64 bytes = std::clamp<qint64>(std::max<qint64>(expected, 1) * 12 / 8, 64 * 16, kFilterMostBytes);
    m_lines = quint64((bytes + 63) / 64);
    m_words.assign(size_t(m_lines * 8), 0);
}

size_t SeenFilter::lineOf(quint64 digest) const
{
    // The digest's high bits scaled onto the lines.
    return size_t((unsigned __int128)(digest) * m_lines >> 64);
}

void SeenFilter::add(quint64 digest)
{
    quint64* line = m_words.data() + lineOf(digest) * 8;
    const quint64 bits = Remix(digest);
    for (int w = 0; w < 8; ++w)
        line[w] |= quint64(1) << ((bits >> (6 * w)) & 63);
}

bool SeenFilter::mayHave(quint64 digest) const
{
    const quint64* line = m_words.data() + lineOf(digest) * 8;
    const quint64 bits = Remix(digest);
    for (int w = 0; w < 8; ++w)
        if (!(line[w] & (quint64(1) << ((bits >> (6 * w)) & 63))))
            return false;
    return true;
}

void RowDigest::mix(quint64 word, quint64 kind)
{
    m_h ^= word + kind * 0x9e3779b97f4a7c15ULL;
    m_h *= 0x9fb21c651e98df25ULL;
    m_h ^= m_h >> 29;
}

void RowDigest::addBytes(const char* p, size_t n, int kind)
{
    mix(quint64(n), quint64(kind) + 16);
    while (n >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        mix(w, 5);
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, n);
        mix(w, 6);
    }
}

quint64 RowDigest::value() const
{
    return Finish(m_h);
}
