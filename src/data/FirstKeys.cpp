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
    // One line more, for the lines to begin at a cache line (a line that
    // straddles two would cost two reads from memory).
    m_words.assign(size_t(m_lines * 8 + 8), 0);
    const auto at = reinterpret_cast<quintptr>(m_words.data());
    m_line0 = m_words.data() + ((64 - at % 64) % 64) / sizeof(quint64);
}

// A digest's line is found by its high bits scaled onto the lines (lineOf),
// its eight bits in the line by a second digest of it.
void SeenFilter::add(quint64 digest)
{
    quint64* line = m_line0 + lineOf(digest) * 8;
    const quint64 bits = Remix(digest);
    for (int w = 0; w < 8; ++w)
        line[w] |= quint64(1) << ((bits >> (6 * w)) & 63);
}

bool SeenFilter::mayHave(quint64 digest) const
{
    const quint64* line = lineAt(digest);
    const quint64 bits = Remix(digest);
    for (int w = 0; w < 8; ++w)
        if (!(line[w] & (quint64(1) << ((bits >> (6 * w)) & 63))))
            return false;
    return true;
}

bool SeenFilter::insert(quint64 digest)
{
    quint64* line = m_line0 + lineOf(digest) * 8;
    const quint64 bits = Remix(digest);
    quint64 missing = 0;
    for (int w = 0; w < 8; ++w) {
        const quint64 bit = quint64(1) << ((bits >> (6 * w)) & 63);
        missing |= ~line[w] & bit;
        line[w] |= bit;
    }
    return missing == 0;
}

void RowDigest::addLong(const char* p, size_t n, quint64 tail)
{
    // 16 bytes a step; the last step reads the value's last 16 bytes, which
    // may overlap the step before.
    const char* end = p + n;
    while (end - p > 16) {
        m_h = fold(load64(p) ^ m_h ^ kSeed1, load64(p + 8) ^ kSeed2);
        p += 16;
    }
    m_h = fold(load64(end - 16) ^ m_h ^ kSeed1, load64(end - 8) ^ tail ^ kSeed2);
}

quint64 RowDigest::value() const
{
    return Finish(m_h);
}
