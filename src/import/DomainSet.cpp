/*
 * Holds a set of domain keys as UTF-8 entries packed into fixed 1 MiB blocks, indexed by an
 * open-addressing table with linear probing. insert grows the table before slots in use or removed
 * would pass 70%. It then finds the key or a free slot and writes the bytes through store. A
 * reference is an entry's 4-byte-aligned offset divided by 4, plus one, so that 0 and all-ones
 * stay free for empty and removed. A one-byte tag for each slot lets most probes skip comparing
 * bytes.
 */
#include "DomainSet.h"

#include <cstring>
#include <stdexcept>

namespace importing {

namespace {
// An entry is its length (2 bytes) and its bytes, starting on a 4-byte boundary, so that a slot's
// 32 bits address 16 GiB of domains.
constexpr size_t kAlign = 4;
constexpr size_t kLengthBytes = 2;
// Two length bytes cap an entry at 65,535 bytes; keyBytes shortens a longer key to 65,519 bytes
// plus at most 16 hex digits.
constexpr size_t kMaxKey = 0xffff;
} // namespace

DomainSet::DomainSet() = default;
DomainSet::~DomainSet() = default;

void DomainSet::clear() {
    m_blocks.clear();
    m_used = kBlock;
    m_slots.clear();
    m_tags.clear();
    m_count = 0;
    m_taken = 0;
}

// Picks the smallest power of two, at least 16, whose 70% covers count, the same limit insert
// uses. For example, 100 keys give 256 slots, since 128 slots hold only 89. The table never
// shrinks.
void DomainSet::reserve(qsizetype count) {
    size_t wanted = 16;
    while (wanted * 7 / 10 < size_t(count))
        wanted *= 2;
    if (wanted > m_slots.size())
        grow(wanted);
}

QByteArray DomainSet::keyBytes(const QString& key) {
    QByteArray bytes = key.toUtf8();
    // A domain longer than any host name can be is kept by its first bytes and its hash; such a
    // line is no usable record anyway.
    if (size_t(bytes.size()) > kMaxKey)
        bytes = bytes.left(qsizetype(kMaxKey) - 16) +
                QByteArray::number(qulonglong(hashOf(bytes.constData(), size_t(bytes.size()))), 16);
    return bytes;
}

uint64_t DomainSet::hashOf(const char* p, size_t n) {
    // FNV-1a, then mixed, so that the low bits used for the slot depend on every byte.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ uint8_t(p[i])) * 1099511628211ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// Undoes store's numbering: ref r points at byte (r-1)*4, so ref 262,145 is byte 0 of block 1. The
// length is read low byte first.
const char* DomainSet::entry(uint32_t ref, size_t* length) const {
    const uint64_t at = uint64_t(ref - 1) * kAlign;
    const char* p = m_blocks[size_t(at / kBlock)].get() + at % kBlock;
    *length = size_t(uint8_t(p[0])) | size_t(uint8_t(p[1])) << 8;
    return p + kLengthBytes;
}

// Probes from hash & mask until an empty slot. The first removed slot seen is returned in its
// place so that it gets reused. After a full pass it returns that removed slot, or -1.
size_t DomainSet::find(const QByteArray& key, uint64_t hash, bool* found) const {
    *found = false;
    if (m_slots.empty())
        return size_t(-1);
    const size_t mask = m_slots.size() - 1;
    size_t free = size_t(-1);
    for (size_t i = size_t(hash) & mask, probes = 0; probes < m_slots.size(); i = (i + 1) & mask, ++probes) {
        const uint32_t ref = m_slots[i];
        if (ref == kEmpty)
            return free != size_t(-1) ? free : i;
        if (ref == kRemoved) {
            if (free == size_t(-1))
                free = i;
            continue;
        }
        if (m_tags[i] != tagOf(hash))
            continue; // not this key, told without reading its bytes
        size_t n = 0;
        const char* p = entry(ref, &n);
        if (n == size_t(key.size()) && std::memcmp(p, key.constData(), n) == 0) {
            *found = true;
            return i;
        }
    }
    return free;
}

uint32_t DomainSet::store(const QByteArray& key) {
    // Rounds up to a multiple of 4 so that the next entry starts aligned: a 9-byte key takes 2 + 9
    // = 11 bytes, rounded to 12.
    const size_t need = (kLengthBytes + size_t(key.size()) + kAlign - 1) / kAlign * kAlign;
    // An entry never straddles two blocks; the tail of a block that is too short is left unused.
    if (m_used + need > kBlock) {
        m_blocks.push_back(std::make_unique<char[]>(kBlock));
        m_used = 0;
    }
    char* p = m_blocks.back().get() + m_used;
    p[0] = char(key.size() & 0xff);
    p[1] = char(size_t(key.size()) >> 8);
    std::memcpy(p + kLengthBytes, key.constData(), size_t(key.size()));
    const uint64_t at = uint64_t(m_blocks.size() - 1) * kBlock + m_used;
    m_used += need;
    // Stops before a reference could equal kRemoved.
    if (at / kAlign + 1 >= kRemoved)
        throw std::length_error("too many domains for one import");
    return uint32_t(at / kAlign + 1);
}

// Re-inserts each live reference into wanted slots, which must be a power of two for the mask.
// Each hash is recomputed from the stored bytes and no keys are compared. Removed slots are
// dropped, so m_taken falls back to m_count.
void DomainSet::grow(size_t wanted) {
    std::vector<uint32_t> old;
    old.swap(m_slots);
    m_slots.assign(wanted, kEmpty);
    m_tags.assign(wanted, 0);
    m_taken = m_count;
    const size_t mask = wanted - 1;
    for (uint32_t ref : old) {
        if (ref == kEmpty || ref == kRemoved)
            continue;
        size_t n = 0;
        const char* p = entry(ref, &n);
        const uint64_t hash = hashOf(p, n);
        size_t i = size_t(hash) & mask;
        while (m_slots[i] != kEmpty)
            i = (i + 1) & mask;
        m_slots[i] = ref;
        m_tags[i] = tagOf(hash);
    }
}

void DomainSet::insert(const QString& key) {
    const QByteArray bytes = keyBytes(key);
    // Sixteen slots take 11 keys; the 12th insert doubles the table, since 12 * 10 = 120 > 112. An
    // empty table first gets 16 slots.
    if (size_t(m_taken + 1) * 10 > m_slots.size() * 7)
        grow(m_slots.empty() ? 16 : m_slots.size() * 2);
    bool found = false;
    const uint64_t hash = hashOf(bytes.constData(), size_t(bytes.size()));
    const size_t i = find(bytes, hash, &found);
    if (found)
        return;
    // Reusing a removed slot leaves m_taken as it is.
    if (m_slots[i] == kEmpty)
        ++m_taken;
    m_slots[i] = store(bytes);
    m_tags[i] = tagOf(hash);
    ++m_count;
}

bool DomainSet::contains(const QString& key) const {
    const QByteArray bytes = keyBytes(key);
    bool found = false;
    find(bytes, hashOf(bytes.constData(), size_t(bytes.size())), &found);
    return found;
}

bool DomainSet::remove(const QString& key) {
    const QByteArray bytes = keyBytes(key);
    bool found = false;
    const size_t i = find(bytes, hashOf(bytes.constData(), size_t(bytes.size())), &found);
    if (!found)
        return false;
    // The bytes stay in their block; a removal is rare (a write that failed).
    m_slots[i] = kRemoved;
    --m_count;
    return true;
}

} // namespace importing
