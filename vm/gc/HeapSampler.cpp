#include "vm/gc/HeapSampler.h"

#include "vm/gc/FixedHeap.h"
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
    HeapEntryFrame* frame = HeapEntryFrame::current();
    SamplerLookup lookup = s_samplerLookup.load(std::memory_order_acquire);
    if (!frame || !frame->collector() || !lookup)
        return nullptr;
    return lookup(frame->collector());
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
