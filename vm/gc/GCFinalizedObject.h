// The base of heap objects whose destructor runs when the collector finds
// them dead. Deleting one runs the destructor and returns the memory to its
// allocator at once.
//
// A destructor may run out of memory like any other code inside an entry into
// the runtime, and the out-of-memory abort unwinds to the thread's entry frame
// as an exception: destructors of collected objects are therefore not
// noexcept. The sweep, the reap and the collector's teardown leave the
// collector consistent when one of them is interrupted that way.
#pragma once

#include "vm/gc/GCObject.h"

#include <cstddef>

namespace Krgc {

class GCFinalizedObject : public GCObject {
public:
    GCFinalizedObject() = default;
    virtual ~GCFinalizedObject() noexcept(false) = default;
    GCFinalizedObject(const GCFinalizedObject&) = delete;
    GCFinalizedObject& operator=(const GCFinalizedObject&) = delete;

    static void* operator new(size_t size, GC* gc, int flags = GC::kContainsPointers)
    {
        return gc->alloc(size, flags | GC::kFinalize);
    }
    static void* operator new(size_t size, GC* gc, size_t extra, int flags)
    {
        return gc->allocWithExtra(size, extra, flags | GC::kFinalize);
    }
    static void operator delete(void* memory, GC*, int) { GC::freeObject(memory); }
    static void operator delete(void* memory, GC*, size_t, int) { GC::freeObject(memory); }
    static void operator delete(void* memory) { GC::freeObject(memory); }
};

}  // namespace Krgc
