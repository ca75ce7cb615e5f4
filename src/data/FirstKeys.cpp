#include "FirstKeys.h"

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

FirstKeys::FirstKeys()
    : m_slots(1024, Slot{0, kEmpty})
{
}

void FirstKeys::grow()
{
    std::vector<Slot> old(m_slots.size() * 2, Slot{0, kEmpty});
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const Slot& s : old) {
        if (s.index == kEmpty)
            continue;
        size_t i = s.tag & mask;
        while (m_slots[i].index != kEmpty)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

QList<qint64> FirstKeys::takeKeys()
{
    QList<qint64> keys = std::move(m_keys);
    m_keys.clear();
    std::vector<Slot>(1024, Slot{0, kEmpty}).swap(m_slots);
    return keys;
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
