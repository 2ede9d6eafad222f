// A base for the rasteriser's heap records: they come zero-filled from the
// system allocator, so that running out of memory takes the collector's
// abort path like every other allocation of the rasteriser.
#pragma once

#include <cstddef>

#include "vm/gc/SystemAlloc.h"

class SystemAllocated {
public:
    static void* operator new(size_t size) { return Krgc::systemAlloc(size, Krgc::kSystemAllocZero); }
    static void operator delete(void* pointer) { Krgc::systemFree(pointer); }
};
