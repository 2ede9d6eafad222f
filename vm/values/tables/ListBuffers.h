// The two buffers behind the virtual machine's list templates. A list is one
// word, the address of its buffer; the buffer starts with the number of items
// and holds the items after it, one pointer-sized word each. Capacity is not
// stored: it follows from the size the allocator actually gave the buffer.
//
//   CollectorListBuffer  from the collector, zero-filled and scanned; stores
//                        of items and of the buffer's address observe the
//                        marking barriers.
//   FixedListBuffer      from fixed memory, never scanned; it records its
//                        collector, which is charged with the buffer's size
//                        as external memory.
#pragma once

#include "vm/gc/GC.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tolvane {

// One item of a buffer list.
using ListWord = uintptr_t;

// Limits shared by every buffer list: 2^27 items, and requests of 2^30 words.
inline constexpr uint32_t kMaxListItems = uint32_t{1} << 27;
inline constexpr uint64_t kMaxListRequestWords = uint64_t{1} << 30;
// Every buffer has room for at least this many items.
inline constexpr uint32_t kMinListItems = 4;

// Ends the process through the collector's too-large abort.
[[noreturn]] void abortListTooLarge();

// Items a list's buffer is grown to when it needs room for needed items: a
// quarter more, so that copying stays amortised.
constexpr uint64_t listGrowthItems(uint32_t needed)
{
    return uint64_t{needed} + needed / 4;
}

class CollectorListBuffer {
public:
    static constexpr bool kInCollector = true;
    // The length word, padded to the alignment of the items.
    static constexpr size_t kHeaderBytes = sizeof(ListWord);
    static_assert(sizeof(uint32_t) <= kHeaderBytes);

    // A zeroed, scanned buffer with room for at least items items.
    static void* allocate(Krgc::GC* gc, uint64_t items);
    static void release(void* buffer) { Krgc::GC::freeObject(buffer); }
    static Krgc::GC* collector(const void* buffer) { return Krgc::GC::GetGC(buffer); }
    static uint32_t capacity(const void* buffer)
    {
        return static_cast<uint32_t>((Krgc::GC::Size(buffer) - kHeaderBytes) / sizeof(ListWord));
    }
    static uint32_t& length(void* buffer) { return *static_cast<uint32_t*>(buffer); }
    static ListWord* items(void* buffer)
    {
        return reinterpret_cast<ListWord*>(static_cast<char*>(buffer) + kHeaderBytes);
    }
    // Stores a buffer's address into a list word, with the marking barrier on
    // the collector object that holds the word (none outside the heap).
    static void publish(Krgc::GC* gc, void** listWord, void* buffer)
    {
        Krgc::GC::writeBarrierNoStore(gc, listWord);
        *listWord = buffer;
    }
    // Moves count items inside the buffer. A marked buffer too large to be
    // scanned in one piece is queued again first.
    static void move(void* buffer, uint32_t to, uint32_t from, uint32_t count)
    {
        constexpr size_t kHeaderWords = kHeaderBytes / sizeof(void*);
        Krgc::GC::movePointers(collector(buffer), buffer, to + kHeaderWords, buffer, from + kHeaderWords, count);
    }
};

class FixedListBuffer {
public:
    static constexpr bool kInCollector = false;

    struct Header {
        uint32_t length;
        Krgc::GC* gc;
    };
    static constexpr size_t kHeaderBytes = sizeof(Header);
    static_assert(kHeaderBytes % sizeof(ListWord) == 0);

    // A buffer with room for at least items items, charged to gc.
    static void* allocate(Krgc::GC* gc, uint64_t items);
    // Frees the buffer and credits its collector.
    static void release(void* buffer) { collector(buffer)->freeExternal(buffer); }
    static Krgc::GC* collector(const void* buffer) { return static_cast<const Header*>(buffer)->gc; }
    static uint32_t capacity(const void* buffer);
    static uint32_t& length(void* buffer) { return static_cast<Header*>(buffer)->length; }
    static ListWord* items(void* buffer)
    {
        return reinterpret_cast<ListWord*>(static_cast<char*>(buffer) + kHeaderBytes);
    }
    static void publish(Krgc::GC*, void** listWord, void* buffer) { *listWord = buffer; }
    static void move(void* buffer, uint32_t to, uint32_t from, uint32_t count)
    {
        std::memmove(items(buffer) + to, items(buffer) + from, size_t{count} * sizeof(ListWord));
    }
};

}  // namespace tolvane
