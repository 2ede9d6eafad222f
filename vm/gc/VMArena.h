// The address space of the page heap: one reservation of at most 4 GiB made
// when the heap starts. Every region the heap reserves, every expansion and
// every large mapping is carved out of it, so that all heap pages lie between
// base() and base() + bytes() and page maps can be indexed by the offset.
//
// reserve() and release() stand for the system's reservation calls: a range
// that is released goes back to the arena inaccessible (its pages read as
// zero when committed again). decommit() gives a committed range's pages back
// to the system and leaves the range as it is: they read as zero when touched
// again.
#pragma once

#include "vm/gc/GCLayout.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

class VMArena {
public:
    VMArena() = default;
    ~VMArena() { destroy(); }
    VMArena(const VMArena&) = delete;
    VMArena& operator=(const VMArena&) = delete;

    // Reserves the arena (the largest power of two from 4 GiB down to 64 MiB
    // that the system grants). False when nothing could be had.
    bool init(size_t maxBytes);
    void destroy();

    bool isInitialized() const { return m_base != nullptr; }
    char* base() const { return m_base; }
    size_t bytes() const { return m_pages * kBlockSize; }
    bool contains(const void* address) const
    {
        auto a = reinterpret_cast<uintptr_t>(address);
        auto b = reinterpret_cast<uintptr_t>(m_base);
        return a >= b && a - b < bytes();
    }

    // Takes pages of address space: at the given address (null when any of
    // them is taken), or, without one, the lowest free range that fits.
    void* reserve(size_t pages, void* address = nullptr);
    // Returns a reserved range to the arena, dropping its contents.
    bool release(void* address, size_t pages);
    bool commit(void* address, size_t pages);
    bool decommit(void* address, size_t pages);

    size_t reservedPages() const { return m_reservedPages; }

private:
    static constexpr size_t kBitsPerWord = 64;

    bool isFree(size_t first, size_t count) const;
    void mark(size_t first, size_t count, bool reserved);
    size_t findFree(size_t count) const;
    size_t pageIndex(const void* address) const
    {
        return static_cast<size_t>(static_cast<const char*>(address) - m_base) / kBlockSize;
    }

    char* m_base = nullptr;
    size_t m_pages = 0;
    // Reservation bitmap, one bit per page, kept outside the arena.
    uint64_t* m_bits = nullptr;
    size_t m_bitmapBytes = 0;
    size_t m_reservedPages = 0;
    // No page below this index is free.
    size_t m_firstFreeHint = 0;
    // Extra system reservation made to align the arena, trimmed at init.
    char* m_mappingBase = nullptr;
    size_t m_mappingBytes = 0;
};

}  // namespace Krgc
