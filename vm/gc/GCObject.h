// The base of plain objects on the collected heap. A GCObject has no virtual
// table: the collector never runs code of it.
//
//     auto* node = new (gc) Node(...);                      // scanned
//     auto* blob = new (gc, 0) Blob(...);                   // not scanned
//     auto* big = new (gc, extraBytes, GC::kContainsPointers) Array(...);
#pragma once

#include "vm/gc/GC.h"

#include <cstddef>

namespace Krgc {

class GCObject {
public:
    static void* operator new(size_t size, GC* gc, int flags = GC::kContainsPointers)
    {
        return gc->alloc(size, flags);
    }
    static void* operator new(size_t size, GC* gc, size_t extra, int flags)
    {
        return gc->allocWithExtra(size, extra, flags);
    }
    // A constructor that unwinds gives the memory back.
    static void operator delete(void* memory, GC*, int) { GC::freeObject(memory); }
    static void operator delete(void* memory, GC*, size_t, int) { GC::freeObject(memory); }
    static void operator delete(void* memory) { GC::freeObject(memory); }

    GC* gc() const { return GC::GetGC(this); }
};

}  // namespace Krgc
