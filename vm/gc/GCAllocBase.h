// The base of the collector's two allocators, through which an object is
// returned to whichever allocator its block header names.
#pragma once

namespace Krgc {

class GCAllocBase {
public:
    GCAllocBase() = default;
    virtual ~GCAllocBase() = default;
    GCAllocBase(const GCAllocBase&) = delete;
    GCAllocBase& operator=(const GCAllocBase&) = delete;

    virtual void free(void* item) = 0;
};

}  // namespace Krgc
