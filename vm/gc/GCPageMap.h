// The page map of a collector: two bits for every 4096-byte page of the arena,
// telling whether the page belongs to the collector and what it holds. One
// table of one page covers 64 MiB; tables are taken from the page heap when
// first needed. Addresses are indexed by their offset from the arena's base.
#pragma once

#include "vm/gc/GCLayout.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

class GCHeap;

enum PageKind : uint8_t {
    kPageNone = 0,
    // A page of a size-class block.
    kPageSmallBlock = 1,
    // A further page of a large object.
    kPageLargeContinuation = 2,
    // The first page of a large object.
    kPageLargeFirst = 3,
};

class GCPageMap {
public:
    GCPageMap() = default;
    GCPageMap(const GCPageMap&) = delete;
    GCPageMap& operator=(const GCPageMap&) = delete;

    void init(GCHeap* heap);
    // Returns every table to the page heap.
    void destroy();

    // Widens the recorded range and ORs kind into the entry of each page.
    void record(const void* address, size_t pages, PageKind kind);
    // Clears the entries of the pages.
    void clear(const void* address, size_t pages);

    // Whether the address lies in the recorded range in a chunk with a table:
    // the first test of every candidate pointer.
    bool covers(uintptr_t address) const
    {
        return address >= m_low && address < m_high && hasTableFor(address);
    }
    // The second half of covers, for a caller that has tested the bounds
    // itself against low() and high() held in registers: reading them again
    // would cost two loads and two compares a word.
    bool hasTableFor(uintptr_t address) const { return m_tables[chunkOf(address)] != nullptr; }
    // The kind of the page that holds a covered address.
    PageKind kindOf(uintptr_t address) const
    {
        const uintptr_t offset = address - m_base;
        const uint8_t entry = m_tables[offset >> kPageMapChunkShift][(offset >> 14) & (kBlockSize - 1)];
        return static_cast<PageKind>((entry >> ((offset >> 11) & 6)) & 3);
    }
    // kindOf for any address: kPageNone outside the covered range.
    PageKind kindAt(const void* address) const
    {
        const auto a = reinterpret_cast<uintptr_t>(address);
        return covers(a) ? kindOf(a) : kPageNone;
    }

    uintptr_t low() const { return m_low; }
    uintptr_t high() const { return m_high; }
    size_t tableCount() const;

private:
    size_t chunkOf(uintptr_t address) const { return (address - m_base) >> kPageMapChunkShift; }
    uint8_t* tableFor(uintptr_t address);

    GCHeap* m_heap = nullptr;
    uintptr_t m_base = 0;
    uintptr_t m_low = UINTPTR_MAX;
    uintptr_t m_high = 0;
    uint8_t* m_tables[kPageMapChunks] = {};
};

}  // namespace Krgc
