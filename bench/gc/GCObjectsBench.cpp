// The collected heap against glibc's malloc and the Boehm collector, in one
// run.
//
// Allocation (time per allocation, sizes 16..256 bytes drawn at random):
//   Churn     - a working set of 1024 live objects; each step replaces one.
//               Explicit frees: free, GC::freeObject, GC_free.
//               Fill::Whole writes every requested byte of the new object
//               instead of its first byte.
//   Garbage   - the same working set kept in memory the collector scans; the
//               replaced object is left to the collector (ours incremental,
//               Boehm's default). malloc has no such mode: its Churn is the
//               reference.
//   Both report the page faults per thousand allocations and the process's
//   peak resident memory during the run (and its growth over the run's
//   start); the page heap keeps the pages a cycle frees committed for the
//   next one, so the faults stay rare.
// Marking (live megabytes marked per second): a tree of one million 32-byte
//   objects, linked in a shuffled order; ours marks it from a root, Boehm
//   runs a full collection of the same graph.
//
// Run with --benchmark_repetitions=N --benchmark_report_aggregates_only=true
// for medians.
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <benchmark/benchmark.h>
#include <gc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr size_t kWorkingSet = 1024;
constexpr size_t kSequence = 1 << 16;
constexpr size_t kGraphObjects = 1000000;
constexpr size_t kGraphObjectBytes = 32;

// ZINTH_BENCH_HEAP_PAGES sets the page heap's initial size (and so the size
// below which it never gives memory back to the system).
struct Startup {
    Startup()
    {
        GC_INIT();
        Krgc::GCHeapConfig config;
        if (const char* pages = std::getenv("ZINTH_BENCH_HEAP_PAGES"))
            config.initialSize = std::strtoull(pages, nullptr, 10);
        Krgc::GCHeap::initInstance(config);
    }
} s_startup;

// Request sizes spread evenly over 16..256 bytes, and the slots replaced.
struct Workload {
    Workload()
    {
        std::mt19937 random(17);
        std::uniform_int_distribution<uint32_t> size(16, 256);
        std::uniform_int_distribution<uint32_t> slot(0, kWorkingSet - 1);
        sizes.resize(kSequence);
        slots.resize(kSequence);
        for (size_t i = 0; i < kSequence; ++i) {
            sizes[i] = size(random);
            slots[i] = slot(random);
        }
    }
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> slots;
};

const Workload& workload()
{
    static const Workload w;
    return w;
}

void touch(void* p)
{
    *static_cast<volatile char*>(p) = 1;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void reportFaults(benchmark::State& state, long faultsAtStart)
{
    const double allocations = static_cast<double>(state.iterations());
    state.counters["faults/1k allocs"] = static_cast<double>(minorFaults() - faultsAtStart) * 1000.0 / allocations;
}

// A "VmRSS:" or "VmHWM:" figure of the process, in megabytes.
double residentMegabytes(const char* field)
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return 0;
    char line[256];
    double megabytes = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, field, length) == 0) {
            megabytes = std::strtod(line + length, nullptr) / 1024.0;
            break;
        }
    }
    std::fclose(file);
    return megabytes;
}

// The process's peak resident size, restarted at the current size.
struct PeakResident {
    PeakResident()
    {
        if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", file);
            std::fclose(file);
        }
        atStart = residentMegabytes("VmRSS:");
    }
    void report(benchmark::State& state) const
    {
        const double peak = residentMegabytes("VmHWM:");
        state.counters["peak RSS MB"] = peak;
        state.counters["RSS growth MB"] = peak - atStart;
    }
    double atStart;
};

// ---- Churn: explicit frees

// Each allocator keeps the working set in memory its collector scans.
struct Malloc {
    void** table(size_t count) { return static_cast<void**>(std::calloc(count, sizeof(void*))); }
    void releaseTable(void** table) { std::free(table); }
    void* alloc(size_t size) { return std::malloc(size); }
    void free(void* p) { std::free(p); }
};

struct Ours {
    Ours() : gc(new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental)) {}
    ~Ours() { delete gc; }
    void** table(size_t count) { return static_cast<void**>(gc->allocRCRootSegment(count * sizeof(void*))); }
    void releaseTable(void** table) { gc->freeRCRootSegment(table); }
    void* alloc(size_t size) { return gc->alloc(size, Krgc::GC::kContainsPointers); }
    void free(void* p) { Krgc::GC::freeObject(p); }
    Krgc::GC* gc;
};

struct Boehm {
    void** table(size_t count) { return static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(count * sizeof(void*))); }
    void releaseTable(void** table) { GC_FREE(table); }
    void* alloc(size_t size) { return GC_MALLOC(size); }
    void free(void* p) { GC_FREE(p); }
};

// How much of each new object the loop writes: its first byte only, or every
// requested byte (as a constructor that sets all fields would; malloc's
// memory then pays for its lines at first use, ours for the lines it cleared
// at the free before).
enum class Fill { FirstByte, Whole };

template <class Allocator, Fill fill = Fill::FirstByte>
void BM_Churn(benchmark::State& state)
{
    const Workload& w = workload();
    Allocator allocator;
    void** live = allocator.table(kWorkingSet);
    for (size_t i = 0; i < kWorkingSet; ++i)
        live[i] = allocator.alloc(w.sizes[i]);
    size_t step = 0;
    for (auto _ : state) {
        const size_t i = step++ & (kSequence - 1);
        void*& slot = live[w.slots[i]];
        allocator.free(slot);
        slot = allocator.alloc(w.sizes[i]);
        if constexpr (fill == Fill::Whole)
            std::memset(slot, static_cast<int>(i), w.sizes[i]);
        else
            touch(slot);
    }
    for (size_t i = 0; i < kWorkingSet; ++i)
        allocator.free(live[i]);
    allocator.releaseTable(live);
    state.SetItemsProcessed(state.iterations());
}

// ---- Garbage: the collector reclaims

void BM_GarbageOurs(benchmark::State& state)
{
    const Workload& w = workload();
    auto* gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
    {
        std::vector<void*> live(kWorkingSet);
        Krgc::GCRoot root(gc, live.data(), live.size() * sizeof(void*));
        size_t step = 0;
        const long faults = minorFaults();
        const PeakResident resident;
        for (auto _ : state) {
            const size_t i = step++ & (kSequence - 1);
            void* p = gc->alloc(w.sizes[i], Krgc::GC::kContainsPointers);
            touch(p);
            live[w.slots[i]] = p;
        }
        state.counters["collections"] = gc->sweepCount();
        reportFaults(state, faults);
        resident.report(state);
    }
    delete gc;
    state.SetItemsProcessed(state.iterations());
}

void BM_GarbageBoehm(benchmark::State& state)
{
    const Workload& w = workload();
    // The working set lives in Boehm's own scanned memory.
    auto** live = static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(kWorkingSet * sizeof(void*)));
    const size_t collections = GC_get_gc_no();
    const long faults = minorFaults();
    const PeakResident resident;
    size_t step = 0;
    for (auto _ : state) {
        const size_t i = step++ & (kSequence - 1);
        void* p = GC_MALLOC(w.sizes[i]);
        touch(p);
        live[w.slots[i]] = p;
    }
    state.counters["collections"] = static_cast<double>(GC_get_gc_no() - collections);
    reportFaults(state, faults);
    resident.report(state);
    GC_FREE(live);
    state.SetItemsProcessed(state.iterations());
}

// ---- Marking a graph of one million objects

// Children of the node at position i of a shuffled order: the nodes at
// positions 2i + 1 and 2i + 2, so that every node is reachable from the
// first and neighbours in memory are rarely neighbours in the graph.
template <class Alloc>
std::vector<void**> buildGraph(Alloc&& alloc)
{
    std::vector<void**> nodes(kGraphObjects);
    for (auto& node : nodes)
        node = static_cast<void**>(alloc(kGraphObjectBytes));
    std::vector<uint32_t> order(kGraphObjects);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (size_t i = 0; i < kGraphObjects; ++i) {
        void** node = nodes[order[i]];
        for (size_t child = 0; child < 2; ++child) {
            const size_t position = 2 * i + 1 + child;
            node[child] = position < kGraphObjects ? nodes[order[position]] : nullptr;
        }
    }
    std::vector<void**> root{nodes[order[0]]};
    return root;
}

constexpr double kGraphBytes = double(kGraphObjects) * kGraphObjectBytes;

void BM_MarkGraphOurs(benchmark::State& state)
{
    auto* gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeDisabled);
    {
        void* rootWord = buildGraph([gc](size_t size) { return gc->alloc(size, Krgc::GC::kContainsPointers); })[0];
        Krgc::GCRoot root(gc, &rootWord, sizeof rootWord);
        for (auto _ : state) {
            state.PauseTiming();
            gc->startCycle();
            state.ResumeTiming();
            gc->markRoots(true);
            state.PauseTiming();
            // The rest of the cycle (a sweep that finds everything alive).
            gc->finishMarking(false);
            state.ResumeTiming();
        }
        state.counters["marked MB/s"] =
            benchmark::Counter(kGraphBytes / 1048576.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    }
    delete gc;
}

// Boehm finds the graph through this word of static data.
void* volatile s_boehmRoot;

void BM_FullCollectionBoehm(benchmark::State& state)
{
    // Nodes are held only by the builder's table until they are linked.
    GC_disable();
    s_boehmRoot = buildGraph([](size_t size) { return GC_MALLOC(size); })[0];
    GC_enable();
    GC_gcollect();
    for (auto _ : state)
        GC_gcollect();
    state.counters["marked MB/s"] =
        benchmark::Counter(kGraphBytes / 1048576.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    s_boehmRoot = nullptr;
    GC_gcollect();
}

BENCHMARK(BM_Churn<Malloc>);
BENCHMARK(BM_Churn<Ours>);
BENCHMARK(BM_Churn<Boehm>);
BENCHMARK(BM_Churn<Malloc, Fill::Whole>);
BENCHMARK(BM_Churn<Ours, Fill::Whole>);
BENCHMARK(BM_Churn<Boehm, Fill::Whole>);
BENCHMARK(BM_GarbageOurs);
BENCHMARK(BM_GarbageBoehm);
BENCHMARK(BM_MarkGraphOurs)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FullCollectionBoehm)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
