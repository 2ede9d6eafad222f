// The heap profiler's side of the page heap and the collector: the sampler
// that a collector may have attached. The collector layer tells the heap how
// to find the sampler of a collector; allocations and releases of fixed
// memory are then reported to the sampler of the collector entered on the
// calling thread. The collector itself lets its sampler take pending samples
// while it works, and accounts its phases under pseudo-frames.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Krgc {

class GC;

// The span of the addresses a sampler holds records of; empty while the
// lowest lies above the highest.
struct AddressSpan {
    uintptr_t lowest = UINTPTR_MAX;
    uintptr_t highest = 0;

    bool mayHold(uintptr_t address) const { return address >= lowest && address <= highest; }
    void widen(uintptr_t address)
    {
        lowest = address < lowest ? address : lowest;
        highest = address > highest ? address : highest;
    }
    void clear()
    {
        lowest = UINTPTR_MAX;
        highest = 0;
    }
};

class HeapSampler {
public:
    // The collector's phases, each accounted under its own pseudo-frame
    // ("[mark]", "[sweep]", "[reap]") when that label is interned.
    enum Phase {
        kPhaseMark,
        kPhaseSweep,
        kPhaseReap,
        kPhaseCount,
    };

    virtual bool isSampling() const = 0;
    virtual void recordAllocation(const void* address, size_t size) = 0;
    virtual void recordDeallocation(const void* address, size_t size) = 0;
    // Writes the time samples that fell due since the last ones.
    virtual void takePendingSamples() = 0;
    // Whether a time sample may be due: the collector asks for the samples
    // only then, so that an allocation with a sampler attached costs one
    // load, not a call.
    bool samplesMayBeDue() const { return sampleDue.load(std::memory_order_relaxed) != 0; }

    // Raised by the sampler's clock (another thread) when a time sample falls
    // due, cleared when the samples are taken.
    std::atomic<uint32_t> sampleDue{0};
    // Whether the sampler records allocations now (started and not paused).
    // A plain field, so that a new script object's creation tests it with
    // one load while a sampler is attached; the sampler's thread never
    // writes it.
    bool sampling = false;
    // Every recorded object not freed yet lies in it (the sampler keeps it):
    // a script object's teardown looks for the sampler of its core only for
    // an address inside.
    AddressSpan recordedSpan;
    virtual void beginPhase(Phase phase) = 0;
    virtual void endPhase(Phase phase) = 0;

protected:
    // Samplers are owned and deleted as what they are, never through this
    // interface.
    ~HeapSampler() = default;
};

// A collector phase under its pseudo-frame for the extent of a scope (none
// without a sampler).
class SamplerPhaseScope {
public:
    SamplerPhaseScope(HeapSampler* sampler, HeapSampler::Phase phase) : m_sampler(sampler), m_phase(phase)
    {
        if (m_sampler)
            m_sampler->beginPhase(phase);
    }
    ~SamplerPhaseScope()
    {
        if (m_sampler)
            m_sampler->endPhase(m_phase);
    }
    SamplerPhaseScope(const SamplerPhaseScope&) = delete;
    SamplerPhaseScope& operator=(const SamplerPhaseScope&) = delete;

private:
    HeapSampler* const m_sampler;
    const HeapSampler::Phase m_phase;
};

// Answers the sampler attached to a collector, or null.
using SamplerLookup = HeapSampler* (*)(GC* collector);
void setSamplerLookup(SamplerLookup lookup);

}  // namespace Krgc
