// An open-addressing table from pointer-sized keys to pointer-sized values,
// kept outside the collected heap (its entries are not traced). Key 0 marks an
// empty entry and key 1 a deleted one, so real keys are addresses. The probe
// for a key starts at the key rotated right by 3 bits, masked with the
// capacity (a power of two), and steps by 1, 2, 3 ... entries; an empty entry
// ends it. The table grows at three quarters full and may shrink below a
// fifth. A rebuild at the same capacity (the table full of deleted markers,
// or dropMarkers) keeps its storage and reinserts the live entries in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Krgc {

class GCHashtable {
public:
    struct Entry {
        uintptr_t value;
        uintptr_t key;
    };
    enum : uintptr_t {
        kEmpty = 0,
        kDeleted = 1,
    };
    static constexpr uint32_t kInitialCapacity = 16;

    // Without storage: the first put allocates kInitialCapacity entries.
    GCHashtable() = default;
    ~GCHashtable() { destroy(); }
    GCHashtable(const GCHashtable&) = delete;
    GCHashtable& operator=(const GCHashtable&) = delete;

    // Stores or replaces the value of a key.
    void put(uintptr_t key, uintptr_t value);
    // The value, or 0 when the key is absent.
    uintptr_t get(uintptr_t key) const;
    // Removes a key; with allowShrink the table may shrink afterwards.
    void remove(uintptr_t key, bool allowShrink);
    // Rebuilds the table at a size chosen from its fill. With canFail the
    // rebuild is skipped when memory is short (or the page heap aborts).
    void rehash(bool canFail);
    // Rebuilds the table at exactly capacity entries (a power of two, at
    // least kInitialCapacity, with room for the live entries below three
    // quarters), without deleted markers. At the current capacity the
    // storage is kept. Skipped when memory is short or the page heap aborts.
    void rebuild(uint32_t capacity);
    // Frees the storage and zeroes every field.
    void destroy();

    // The entry holding key, or null.
    Entry* find(uintptr_t key) const;

    // Visits every entry with a real key, in entry order. fn may mark the
    // entry deleted (through remove without shrinking).
    template <class Fn>
    void forEach(Fn&& fn)
    {
        for (uint32_t i = 0; i < m_capacity && m_table; ++i) {
            if (m_table[i].key > kDeleted)
                fn(m_table[i]);
        }
    }

    // Visits every entry with a real key, in entry order; an entry for which
    // keep returns false becomes a deleted marker (the table never shrinks
    // here: rebuild afterwards to drop the markers).
    template <class Keep>
    void sweep(Keep&& keep)
    {
        for (uint32_t i = 0; i < m_capacity && m_table; ++i) {
            Entry& entry = m_table[i];
            if (entry.key > kDeleted && !keep(entry)) {
                entry.key = kDeleted;
                entry.value = 0;
                ++m_deleted;
            }
        }
    }

    uint32_t capacity() const { return m_capacity; }
    // Occupied entries, deleted markers included.
    uint32_t count() const { return m_count; }
    uint32_t deleted() const { return m_deleted; }
    uint32_t live() const { return m_count - m_deleted; }
    bool hasStorage() const { return m_table != nullptr; }

    static uint32_t hashOf(uintptr_t key, uint32_t capacity)
    {
        return static_cast<uint32_t>(((key >> 3) | (key << (sizeof(uintptr_t) * 8 - 3))) & (capacity - 1));
    }

private:
    // Inserts a live entry into a table without deleted markers.
    static void insertFresh(Entry* table, uint32_t capacity, const Entry& entry);
    // Moves the entries to a table of capacity entries (the same storage
    // when the capacity stays).
    void resize(uint32_t capacity, bool canFail);
    // Reinserts the live entries into the same storage.
    void rebuildInPlace(bool canFail);

    Entry* m_table = nullptr;
    uint32_t m_capacity = kInitialCapacity;
    uint32_t m_count = 0;
    uint32_t m_deleted = 0;
};

}  // namespace Krgc
