// The leading fields shared by the headers of size-class blocks and large
// objects, and the state byte every collected object has. Code that holds the
// page address of an object can find its collector, its allocator, its size
// and its state byte through these fields without knowing which allocator made
// it: the collector of any object is the first word of the page that holds the
// object's start.
#pragma once

#include "vm/gc/GCLayout.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

class GC;
class GCAllocBase;

// Bits of an object's state byte.
enum ItemState : uint8_t {
    // Reached in the current collection.
    kItemMarked = 1,
    // On a mark stack, not yet scanned.
    kItemQueued = 2,
    // The destructor is still to run.
    kItemFinalize = 4,
    // A weak reference for the object exists in the collector's table.
    kItemHasWeakRef = 8,
    // Marked and queued together: the item is free.
    kItemFree = kItemMarked | kItemQueued,
    kItemMarkBits = kItemMarked | kItemQueued,
};

struct GCBlockHeader {
    GC* gc;
    GCAllocBase* alloc;
    // The next block of the owning allocator's list.
    GCBlockHeader* next;
    // The state byte of the item at page offset o is bits[o >> sizeShift].
    uint8_t* bits;
    // Item size of a size-class block, usable size of a large object.
    uint32_t size;
    uint8_t sizeShift;
    // The objects may hold pointers to collected objects and are scanned.
    bool containsPointers;
    // The objects are reference counted.
    bool rcobject;

    static GCBlockHeader* of(const void* address)
    {
        return reinterpret_cast<GCBlockHeader*>(reinterpret_cast<uintptr_t>(address) & ~uintptr_t{kBlockSize - 1});
    }

    uint8_t* stateByte(const void* item) const
    {
        return bits + ((reinterpret_cast<uintptr_t>(item) & (kBlockSize - 1)) >> sizeShift);
    }

    // A large object's header keeps its state byte at index 0 of a shift that
    // covers the whole page; no size class has a shift that large.
    bool isLargeObject() const { return sizeShift == kBlockShift; }
};

}  // namespace Krgc
