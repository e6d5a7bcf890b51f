#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace importing {

// The set of domains a campaign holds, for the import's duplicate test. A campaign of millions of
// sites must fit in a few hundred megabytes: each domain is kept once as UTF-8 bytes in blocks that
// never move, and the table holds only where each one lies (5 bytes a slot), about a third of what
// a set of strings takes.
class DomainSet {
public:
    DomainSet();
    ~DomainSet();
    void clear();
    void reserve(qsizetype count);
    void insert(const QString& key);
    bool contains(const QString& key) const;
    bool remove(const QString& key);
    qsizetype size() const { return m_count; }

private:
    static constexpr uint32_t kEmpty = 0;
    static constexpr uint32_t kRemoved = 0xffffffffu;
    static constexpr size_t kBlock = 1 << 20;
    static uint64_t hashOf(const char* p, size_t n);
    static QByteArray keyBytes(const QString& key);
    static uint8_t tagOf(uint64_t hash) { return uint8_t(hash >> 56); }
    // The slot that holds key, or the free one where it would go (-1 in a full table).
    size_t find(const QByteArray& key, uint64_t hash, bool* found) const;
    const char* entry(uint32_t ref, size_t* length) const;
    uint32_t store(const QByteArray& key);
    void grow(size_t slots);

    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = kBlock; // bytes used in the last block; a full block makes the first store open one
    std::vector<uint32_t> m_slots;
    // The top byte of each slot's hash: most slots of another key are passed over on it alone.
    std::vector<uint8_t> m_tags;
    qsizetype m_count = 0;
    qsizetype m_taken = 0; // slots in use or marked removed
};

} // namespace importing
