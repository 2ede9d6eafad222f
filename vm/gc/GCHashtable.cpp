/*
 * Keeps every probe finite by counting deleted markers as occupied: put rebuilds before live
 * entries and markers together pass three quarters, so an empty entry is there to stop a search.
 * All size changes run from rehash or rebuild into resize, which either fills new zeroed storage
 * or hands over to rebuildInPlace. Both reinsert through insertFresh and leave no markers behind.
 * A rebuild that may fail leaves the old contents usable. Entry pointers from find do not survive
 * a rebuild, and nothing here locks.
 */
#include "vm/gc/GCHashtable.h"

#include "vm/gc/GCHeap.h"
#include "vm/gc/SystemAlloc.h"

#include <cassert>
#include <cstring>

namespace Krgc {

// A deleted marker does not end the probe, since the key may lie beyond it. Growing steps over a
// power-of-two capacity reach every entry: key 0x28 at capacity 16 starts at 5 and goes on to 6, 8
// and 11.
GCHashtable::Entry* GCHashtable::find(uintptr_t key) const
{
    assert(key > kDeleted);
    if (!m_table)
        return nullptr;
    const uint32_t mask = m_capacity - 1;
    uint32_t index = hashOf(key, m_capacity);
    for (uint32_t step = 1;; ++step) {
        Entry& entry = m_table[index];
        if (entry.key == key)
            return &entry;
        if (entry.key == kEmpty)
            return nullptr;
        index = (index + step) & mask;
    }
}

// A stored value of 0 looks the same as an absent key; find tells them apart.
uintptr_t GCHashtable::get(uintptr_t key) const
{
    Entry* entry = find(key);
    return entry ? entry->value : 0;
}

void GCHashtable::put(uintptr_t key, uintptr_t value)
{
    assert(key > kDeleted);
    if (!m_table)
        rehash(false);
    const uint32_t mask = m_capacity - 1;
    uint32_t index = hashOf(key, m_capacity);
    Entry* firstDeleted = nullptr;
    for (uint32_t step = 1;; ++step) {
        Entry& entry = m_table[index];
        if (entry.key == key) {
            entry.value = value;
            return;
        }
        if (entry.key == kEmpty)
            break;
        // The marker is only remembered here. Reusing it at once could store a second copy of a
        // key that sits further along the probe.
        if (entry.key == kDeleted && !firstDeleted)
            firstDeleted = &entry;
        index = (index + step) & mask;
    }
    if (firstDeleted) {
        firstDeleted->key = key;
        firstDeleted->value = value;
        // m_count already includes the marker, so only m_deleted changes.
        --m_deleted;
        return;
    }
    // At capacity 16 an insertion that finds 12 occupied entries rebuilds first (48 >= 48). With
    // 12 live the capacity becomes 32; with 6 live and 6 markers it stays 16 and only the markers
    // go.
    if (uint64_t{m_count} * 4 >= uint64_t{m_capacity} * 3) {
        rehash(false);
        // The new table holds no deleted markers: the probe ends at the
        // first empty entry.
        const uint32_t newMask = m_capacity - 1;
        index = hashOf(key, m_capacity);
        for (uint32_t step = 1; m_table[index].key != kEmpty; ++step)
            index = (index + step) & newMask;
    }
    m_table[index] = {value, key};
    ++m_count;
}

void GCHashtable::remove(uintptr_t key, bool allowShrink)
{
    Entry* entry = find(key);
    if (!entry)
        return;
    // Writing kEmpty instead would cut the probe of any key that had stepped over this entry.
    entry->key = kDeleted;
    entry->value = 0;
    ++m_deleted;
    // Capacity 64 with 12 live entries shrinks to 32 (60 < 64). At the initial capacity the
    // rebuild only drops markers.
    if (allowShrink && uint64_t{live()} * 5 < m_capacity)
        rehash(true);
}

void GCHashtable::rehash(bool canFail)
{
    const uint32_t liveEntries = live();
    // A destroyed table starts again at its initial size.
    uint32_t capacity = m_capacity ? m_capacity : kInitialCapacity;
    // The m_table test keeps a capacity that rebuild recorded before any storage existed: after
    // rebuild(64) on an unused table, the first put allocates 64 entries rather than 32.
    if (uint64_t{liveEntries} * 2 > capacity)
        capacity *= 2;
    else if (uint64_t{liveEntries} * 5 < capacity && capacity > kInitialCapacity && m_table)
        capacity /= 2;
    resize(capacity, canFail);
}

void GCHashtable::rebuild(uint32_t capacity)
{
    assert(capacity >= kInitialCapacity && (capacity & (capacity - 1)) == 0);
    assert(uint64_t{live()} * 4 < uint64_t{capacity} * 3);
    if (!m_table) {
        m_capacity = capacity;
        return;
    }
    resize(capacity, true);
}

void GCHashtable::resize(uint32_t capacity, bool canFail)
{
    if (canFail) {
        GCHeap* heap = GCHeap::instance();
        if (heap && heap->status() == kMemoryAbort)
            return;
    }
    if (capacity == m_capacity && m_table) {
        rebuildInPlace(canFail);
        return;
    }
    // Zeroed memory is a table of empty entries, because kEmpty is 0. The fields change only after
    // the allocation succeeded, so a failure keeps the old table.
    auto* table = static_cast<Entry*>(
        systemAlloc(size_t{capacity} * sizeof(Entry), kSystemAllocZero | (canFail ? kSystemAllocCanFail : 0)));
    if (!table)
        return;

    Entry* old = m_table;
    const uint32_t oldCapacity = m_capacity;
    m_table = table;
    m_capacity = capacity;
    m_count = 0;
    m_deleted = 0;
    for (uint32_t i = 0; old && i < oldCapacity; ++i) {
        if (old[i].key <= kDeleted)
            continue;
        insertFresh(table, capacity, old[i]);
        ++m_count;
    }
    systemFreeIfSet(old);
}

// Does not compare keys, so the caller must pass a key the table does not hold yet.
void GCHashtable::insertFresh(Entry* table, uint32_t capacity, const Entry& entry)
{
    const uint32_t mask = capacity - 1;
    uint32_t index = hashOf(entry.key, capacity);
    for (uint32_t step = 1; table[index].key != kEmpty; ++step)
        index = (index + step) & mask;
    table[index] = entry;
}

void GCHashtable::rebuildInPlace(bool canFail)
{
    if (m_deleted == 0)
        return;
    const uint32_t liveEntries = live();
    // The live entries wait aside while the storage is cleared: a table
    // whose entries mostly died (a sweep) copies few.
    Entry* kept = nullptr;
    if (liveEntries != 0) {
        kept = static_cast<Entry*>(
            systemAlloc(size_t{liveEntries} * sizeof(Entry), canFail ? kSystemAllocCanFail : 0));
        // Giving up is possible only before the memset below; after it the copy in kept is the
        // only one.
        if (!kept)
            return;
        uint32_t n = 0;
        for (uint32_t i = 0; i < m_capacity; ++i) {
            if (m_table[i].key > kDeleted)
                kept[n++] = m_table[i];
        }
        assert(n == liveEntries);
    }
    std::memset(m_table, 0, size_t{m_capacity} * sizeof(Entry));
    for (uint32_t i = 0; i < liveEntries; ++i)
        insertFresh(m_table, m_capacity, kept[i]);
    m_count = liveEntries;
    m_deleted = 0;
    systemFreeIfSet(kept);
}

void GCHashtable::destroy()
{
    systemFreeIfSet(m_table);
    m_table = nullptr;
    m_capacity = 0;
    m_count = 0;
    m_deleted = 0;
}

}  // namespace Krgc
