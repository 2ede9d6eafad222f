/*
 * Packs the entries of four pages into each table byte and creates a table only when a page in its
 * chunk is recorded. After init ties the map to a heap and its arena base, record and clear edit
 * entries, and destroy returns the tables through that same heap. Clearing never narrows the
 * bounds, so a cleared page is known by its zero entry.
 */
#include "vm/gc/GCPageMap.h"

#include "vm/gc/GCHeap.h"

#include <cassert>

namespace Krgc {

void GCPageMap::init(GCHeap* heap)
{
    m_heap = heap;
    m_base = reinterpret_cast<uintptr_t>(heap->arenaBase());
    m_low = UINTPTR_MAX;
    m_high = 0;
    for (uint8_t*& table : m_tables)
        table = nullptr;
}

void GCPageMap::destroy()
{
    for (uint8_t*& table : m_tables) {
        if (table)
            m_heap->free(table);
        table = nullptr;
    }
}

uint8_t* GCPageMap::tableFor(uintptr_t address)
{
    uint8_t*& table = m_tables[chunkOf(address)];
    // Zeroed, so that pages not yet recorded read as kPageNone.
    if (!table)
        table = static_cast<uint8_t*>(m_heap->alloc(1, GCHeap::kExpand | GCHeap::kZero));
    return table;
}

void GCPageMap::record(const void* address, size_t pages, PageKind kind)
{
    const auto start = reinterpret_cast<uintptr_t>(address);
    assert(m_heap->isArenaAddress(address) && (start & (kBlockSize - 1)) == 0);
    const uintptr_t end = start + pages * kBlockSize;
    if (start < m_low)
        m_low = start;
    if (end > m_high)
        m_high = end;
    for (uintptr_t page = start; page < end; page += kBlockSize) {
        const uintptr_t offset = page - m_base;
        // Offset 0x5000 is page 5: byte 0x5000 >> 14 = 1, shift (0x5000 >> 11) & 6 = 2. The OR
        // needs an entry that is still zero: kind 2 over an old 1 would read as 3.
        tableFor(page)[(offset >> 14) & (kBlockSize - 1)] |= static_cast<uint8_t>(kind << ((offset >> 11) & 6));
    }
}

void GCPageMap::clear(const void* address, size_t pages)
{
    const auto start = reinterpret_cast<uintptr_t>(address);
    for (uintptr_t page = start; page < start + pages * kBlockSize; page += kBlockSize) {
        const uintptr_t offset = page - m_base;
        uint8_t* table = m_tables[chunkOf(page)];
        assert(table && "only recorded pages are cleared");
        table[(offset >> 14) & (kBlockSize - 1)] &= static_cast<uint8_t>(~(3u << ((offset >> 11) & 6)));
    }
}

size_t GCPageMap::tableCount() const
{
    size_t count = 0;
    for (uint8_t* table : m_tables)
        count += table != nullptr;
    return count;
}

}  // namespace Krgc
