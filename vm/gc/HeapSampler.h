// The heap profiler's side of the page heap: the sampler that a collector
// may have attached. The collector layer tells the heap how to find the
// sampler of a collector; allocations and releases of fixed memory are then
// reported to the sampler of the collector entered on the calling thread.
#pragma once

#include <cstddef>

namespace Krgc {

class GC;

class HeapSampler {
public:
    virtual ~HeapSampler() = default;
    virtual bool isSampling() const = 0;
    virtual void recordAllocation(const void* address, size_t size) = 0;
    virtual void recordDeallocation(const void* address, size_t size) = 0;
};

// Answers the sampler attached to a collector, or null.
using SamplerLookup = HeapSampler* (*)(GC* collector);
void setSamplerLookup(SamplerLookup lookup);

}  // namespace Krgc
