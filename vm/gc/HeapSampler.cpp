#include "vm/gc/HeapSampler.h"

#include "vm/gc/FixedHeap.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

#include <atomic>

namespace Krgc {

namespace {

std::atomic<SamplerLookup> s_samplerLookup{nullptr};

HeapSampler* samplerOfEnteredCollector()
{
    if (!GCHeap::instance())
        return nullptr;
    // The thread's current collector: its registered entry frame's, or the
    // one it entered without such a frame (a thread that never registered
    // one still frees and allocates through the collector it entered).
    SamplerLookup lookup = s_samplerLookup.load(std::memory_order_acquire);
    GC* collector = lookup ? GC::current() : nullptr;
    return collector ? lookup(collector) : nullptr;
}

}  // namespace

void setSamplerLookup(SamplerLookup lookup)
{
    s_samplerLookup.store(lookup, std::memory_order_release);
}

void reportAllocationToProfiler(const void* address, size_t size)
{
    HeapSampler* sampler = samplerOfEnteredCollector();
    if (sampler && sampler->isSampling())
        sampler->recordAllocation(address, size);
}

void reportFreeToProfiler(const void* address, size_t size)
{
    if (HeapSampler* sampler = samplerOfEnteredCollector())
        sampler->recordDeallocation(address, size);
}

}  // namespace Krgc
