// Allocate-and-free through the fixed-size allocator against glibc's malloc
// and free, in the same run, for sizes from 8 to 2,000 bytes.
//
// Three patterns, each timed per allocate-and-free pair:
//   Churn  - a working set of live objects; each step frees one (in a
//            shuffled order) and allocates its replacement.
//   Batch  - allocate a batch, then free it in a shuffled order.
//   Mixed  - churn with sizes spread over 8..2000 bytes.
// The fixed heap runs twice: on a thread inside the runtime (an entry frame
// is registered, so the thread keeps its cache of free items) and on a
// thread outside it (every call takes the class's lock).
// Run with --benchmark_repetitions=N --benchmark_report_aggregates_only=true
// to get medians.
#include "vm/gc/FixedHeap.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr size_t kWorkingSet = 1024;
constexpr size_t kBatch = 256;

struct HeapStarter {
    HeapStarter()
    {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
    }
} s_heapStarter;

struct NoScope {};

// A thread inside the runtime: its cache serves the classes.
struct FixedAllocator {
    using Scope = Krgc::HeapEntryFrame;
    static void* alloc(size_t size) { return Krgc::FixedHeap::instance()->alloc(size); }
    static void free(void* p) { Krgc::FixedHeap::instance()->free(p); }
};

// A thread outside the runtime: straight to the classes.
struct FixedAllocatorNoCache {
    using Scope = NoScope;
    static void* alloc(size_t size) { return Krgc::FixedHeap::instance()->alloc(size); }
    static void free(void* p) { Krgc::FixedHeap::instance()->free(p); }
};

struct GlibcAllocator {
    using Scope = NoScope;
    static void* alloc(size_t size) { return std::malloc(size); }
    static void free(void* p) { std::free(p); }
};

std::vector<uint32_t> shuffledSlots(size_t count, size_t length, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> slots(length);
    for (auto& slot : slots)
        slot = static_cast<uint32_t>(random() % count);
    return slots;
}

// Sizes spread evenly over the logarithm of 8..2000 bytes.
std::vector<uint32_t> mixedSizes(size_t length)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> exponent(3.0, 10.965784);  // log2(8) .. log2(2000)
    std::vector<uint32_t> sizes(length);
    for (auto& size : sizes)
        size = static_cast<uint32_t>(std::exp2(exponent(random)));
    return sizes;
}

template <class Allocator>
void touch(void* p)
{
    *static_cast<volatile char*>(p) = 1;
    benchmark::DoNotOptimize(p);
}

template <class Allocator>
void BM_Churn(benchmark::State& state)
{
    [[maybe_unused]] const typename Allocator::Scope scope;
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<void*> live(kWorkingSet);
    for (auto& p : live) {
        p = Allocator::alloc(size);
        touch<Allocator>(p);
    }
    const auto order = shuffledSlots(kWorkingSet, 1 << 16, 1);
    size_t step = 0;
    for (auto _ : state) {
        const uint32_t slot = order[step++ & 0xFFFF];
        Allocator::free(live[slot]);
        live[slot] = Allocator::alloc(size);
        touch<Allocator>(live[slot]);
    }
    for (void* p : live)
        Allocator::free(p);
    state.SetItemsProcessed(state.iterations());
}

template <class Allocator>
void BM_Batch(benchmark::State& state)
{
    [[maybe_unused]] const typename Allocator::Scope scope;
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<void*> batch(kBatch);
    auto order = shuffledSlots(kBatch, kBatch, 2);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    for (auto _ : state) {
        for (auto& p : batch) {
            p = Allocator::alloc(size);
            touch<Allocator>(p);
        }
        for (uint32_t slot : order)
            Allocator::free(batch[slot]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

template <class Allocator>
void BM_Mixed(benchmark::State& state)
{
    [[maybe_unused]] const typename Allocator::Scope scope;
    const auto sizes = mixedSizes(1 << 16);
    std::vector<void*> live(kWorkingSet);
    for (size_t i = 0; i < kWorkingSet; ++i) {
        live[i] = Allocator::alloc(sizes[i]);
        touch<Allocator>(live[i]);
    }
    const auto order = shuffledSlots(kWorkingSet, 1 << 16, 4);
    size_t step = 0;
    for (auto _ : state) {
        const size_t i = step++ & 0xFFFF;
        const uint32_t slot = order[i];
        Allocator::free(live[slot]);
        live[slot] = Allocator::alloc(sizes[i]);
        touch<Allocator>(live[slot]);
    }
    for (void* p : live)
        Allocator::free(p);
    state.SetItemsProcessed(state.iterations());
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int size : {8, 16, 24, 32, 48, 64, 96, 128, 200, 256, 400, 512, 800, 1024, 1500, 2000})
        b->Arg(size);
}

BENCHMARK(BM_Churn<FixedAllocator>)->Apply(sizes);
BENCHMARK(BM_Churn<FixedAllocatorNoCache>)->Apply(sizes);
BENCHMARK(BM_Churn<GlibcAllocator>)->Apply(sizes);
BENCHMARK(BM_Batch<FixedAllocator>)->Apply(sizes);
BENCHMARK(BM_Batch<FixedAllocatorNoCache>)->Apply(sizes);
BENCHMARK(BM_Batch<GlibcAllocator>)->Apply(sizes);
BENCHMARK(BM_Mixed<FixedAllocator>);
BENCHMARK(BM_Mixed<FixedAllocatorNoCache>);
BENCHMARK(BM_Mixed<GlibcAllocator>);

}  // namespace
