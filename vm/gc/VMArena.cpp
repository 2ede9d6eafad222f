/*
 * Reserves one contiguous address range and hands out runs of its pages, tracked in a bitmap whose
 * set bits mean reserved. After init, reserve only claims bits; commit must succeed before the
 * pages are used. Decommit leaves the bits set, so the run can be committed again, while release
 * also returns it for reuse. Nothing here locks, so callers must serialise access to the bitmap,
 * the count and the hint.
 */
#include "vm/gc/VMArena.h"

#include "vm/gc/GCLayout.h"
#include "vm/gc/GCPlatform.h"

#include <sys/mman.h>

#include <bit>
#include <cassert>

namespace Krgc {

static_assert(kArenaAlignment % kBlockSize == 0);

bool VMArena::init(size_t maxBytes)
{
    assert(!m_base);
    // Only a refused reservation leads to a try at half the size; a failed bitmap mapping ends the
    // attempt.
    for (size_t bytes = maxBytes; bytes >= kArenaMinBytes; bytes /= 2) {
        // Reserve one alignment granule more, then trim both ends so that the
        // arena starts on a page-map granule.
        const size_t mappingBytes = bytes + kArenaAlignment;
        char* mapping = static_cast<char*>(reserveAddressSpace(nullptr, mappingBytes));
        if (!mapping)
            continue;
        const auto raw = reinterpret_cast<uintptr_t>(mapping);
        // Were the alignment 0x100000, a mapping at 0x12345000 would give a base of 0x12400000,
        // with 0xBB000 bytes trimmed in front and 0x45000 behind.
        const uintptr_t aligned = (raw + kArenaAlignment - 1) & ~(uintptr_t{kArenaAlignment} - 1);
        char* base = reinterpret_cast<char*>(aligned);
        if (base > mapping)
            releaseAddressSpace(mapping, static_cast<size_t>(base - mapping));
        char* end = base + bytes;
        char* mappingEnd = mapping + mappingBytes;
        if (mappingEnd > end)
            releaseAddressSpace(end, static_cast<size_t>(mappingEnd - end));

        const size_t pages = bytes / kBlockSize;
        const size_t bitmapBytes = (pages + kBitsPerWord - 1) / kBitsPerWord * sizeof(uint64_t);
        // Anonymous mappings start zeroed, so every page begins as free.
        void* bits = mmap(nullptr, bitmapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (bits == MAP_FAILED) {
            releaseAddressSpace(base, bytes);
            return false;
        }
        m_base = base;
        m_pages = pages;
        m_bits = static_cast<uint64_t*>(bits);
        m_bitmapBytes = bitmapBytes;
        m_reservedPages = 0;
        m_firstFreeHint = 0;
        return true;
    }
    return false;
}

void VMArena::destroy()
{
    if (!m_base)
        return;
    releaseAddressSpace(m_base, bytes());
    munmap(m_bits, m_bitmapBytes);
    m_base = nullptr;
    m_bits = nullptr;
    m_pages = 0;
    m_reservedPages = 0;
}

bool VMArena::isFree(size_t first, size_t count) const
{
    // Subtracting instead of adding keeps a huge count from wrapping past the check.
    if (first > m_pages || count > m_pages - first)
        return false;
    for (size_t page = first; page < first + count; ++page) {
        if (m_bits[page / kBitsPerWord] & (uint64_t{1} << (page % kBitsPerWord)))
            return false;
    }
    return true;
}

void VMArena::mark(size_t first, size_t count, bool reserved)
{
    for (size_t page = first; page < first + count; ++page) {
        const uint64_t bit = uint64_t{1} << (page % kBitsPerWord);
        if (reserved)
            m_bits[page / kBitsPerWord] |= bit;
        else
            m_bits[page / kBitsPerWord] &= ~bit;
    }
    // No free page lies below the hint, which is what lets findFree start there. The count moves
    // by the whole run, so callers must pass pages that are all in the opposite state.
    if (reserved) {
        m_reservedPages += count;
        if (first == m_firstFreeHint)
            m_firstFreeHint = first + count;
    } else {
        m_reservedPages -= count;
        if (first < m_firstFreeHint)
            m_firstFreeHint = first;
    }
}

size_t VMArena::findFree(size_t count) const
{
    size_t runStart = m_firstFreeHint;
    size_t runLength = 0;
    size_t page = m_firstFreeHint;
    while (page < m_pages) {
        const uint64_t word = m_bits[page / kBitsPerWord];
        // Skip whole words quickly when they are all reserved or all free.
        if (page % kBitsPerWord == 0 && page + kBitsPerWord <= m_pages) {
            if (word == ~uint64_t{0}) {
                runLength = 0;
                page += kBitsPerWord;
                runStart = page;
                continue;
            }
            // runStart stays put, so runs cross words: with pages 60 to 191 free and 70 wanted,
            // the lengths go 4, 68, 132 and the answer is 60.
            if (word == 0) {
                runLength += kBitsPerWord;
                page += kBitsPerWord;
                if (runLength >= count)
                    return runStart;
                continue;
            }
        }
        if (word & (uint64_t{1} << (page % kBitsPerWord))) {
            runLength = 0;
            runStart = page + 1;
        } else if (++runLength >= count) {
            return runStart;
        }
        ++page;
    }
    // One past the last page stands for no fit; reserve tests for it.
    return m_pages;
}

void* VMArena::reserve(size_t pages, void* address)
{
    if (!m_base || pages == 0)
        return nullptr;
    size_t first;
    if (address) {
        // A requested address is met exactly or refused, never moved elsewhere.
        if (!contains(address) || reinterpret_cast<uintptr_t>(address) % kBlockSize != 0)
            return nullptr;
        first = pageIndex(address);
        if (!isFree(first, pages))
            return nullptr;
    } else {
        first = findFree(pages);
        if (first >= m_pages)
            return nullptr;
    }
    mark(first, pages, true);
    return m_base + first * kBlockSize;
}

bool VMArena::release(void* address, size_t pages)
{
    assert(contains(address));
    poisonMemory(address, pages * kBlockSize);
    const bool dropped = resetMemory(address, pages * kBlockSize);
    // The pages become free even when the reset reports failure; the caller learns of that only
    // from the result.
    mark(pageIndex(address), pages, false);
    return dropped;
}

bool VMArena::commit(void* address, size_t pages)
{
    assert(contains(address));
    if (!commitMemory(address, pages * kBlockSize))
        return false;
    // Follows a successful commit only, so after a failure the range keeps its poison.
    unpoisonMemory(address, pages * kBlockSize);
    return true;
}

bool VMArena::decommit(void* address, size_t pages)
{
    assert(contains(address));
    poisonMemory(address, pages * kBlockSize);
    return decommitMemory(address, pages * kBlockSize);
}

}  // namespace Krgc
