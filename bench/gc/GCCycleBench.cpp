// Pauses of the collection cycle on a large heap: 256 MB of live small
// objects (16..128 bytes, two pointers each, linked as one random tree).
//
// Pauses - a mutator allocates short-lived 64-byte objects and now and then
//          replaces a subtree with new nodes through the write barrier,
//          keeping the live size constant, while incremental cycles run on
//          their own. Reported per phase: the longest pause and the mean pause
//          (milliseconds), against the policy's mark time slice, and the
//          number of each phase's pauses; for the mark increments also the
//          99th percentile and how many took longer than twice the slice.
//          The run lasts a few whole cycles.
// Full   - a full (non-incremental) collection of the same heap: time per
//          live megabyte.
//
// ZINTH_BENCH_LIVE_MB sets the live size (default 256); ZINTH_BENCH_HEAP_PAGES
// the page heap's initial size. ZINTH_BENCH_CPU_CLOCK=1 runs the policy on the
// thread's processor time instead of the wall clock: on a loaded machine the
// pauses then show the collector's own work, without the time the thread
// waited for a processor.
#include "vm/gc/CollectionPolicy.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using Krgc::CollectionPolicy;
using Krgc::GC;

constexpr size_t kMegabyte = 1024 * 1024;
constexpr size_t kGarbageBytes = 64;
constexpr size_t kCyclesPerRun = 3;

size_t environment(const char* name, size_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

struct Startup {
    Startup()
    {
        Krgc::GCHeapConfig config;
        config.initialSize = environment("ZINTH_BENCH_HEAP_PAGES", config.initialSize);
        Krgc::GCHeap::initInstance(config);
    }
} s_startup;

struct Node {
    Node* child[2];
};

// The calling thread's processor time.
class ThreadCpuClock : public Krgc::GCClock {
public:
    uint64_t now() override
    {
        timespec time;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<uint64_t>(time.tv_sec) * kTicksPerSecond + static_cast<uint64_t>(time.tv_nsec);
    }
};


// The live heap: one collector and a tree of nodes reachable from one root
// word. Nodes are made top-down and stored into reachable parents through
// the barrier, so the tree is whole at every allocation, whatever cycle runs.
class LiveHeap {
public:
    explicit LiveHeap(size_t liveBytes) : m_gc(new GC(Krgc::GCHeap::instance(), GC::kModeIncremental))
    {
        if (environment("ZINTH_BENCH_CPU_CLOCK", 0)) {
            static ThreadCpuClock clock;
            m_gc->setClock(&clock);
        }
        Krgc::GCAutoEnter enter(m_gc);
        m_root = std::make_unique<Krgc::GCRoot>(m_gc, &m_rootWord, sizeof m_rootWord);
        m_rootWord = makeNode();
        m_live = GC::Size(m_rootWord);
        std::vector<Node*> open{m_rootWord, m_rootWord};
        while (m_live < liveBytes) {
            // A random open slot: memory order and tree order differ.
            const size_t pick = m_random() % open.size();
            Node* parent = open[pick];
            open[pick] = open.back();
            open.pop_back();
            Node* node = makeNode();
            store(parent, parent->child[0] ? 1 : 0, node);
            open.push_back(node);
            open.push_back(node);
            m_live += GC::Size(node);
        }
        while (m_gc->isMarking())
            m_gc->finishMarking(false);
    }
    ~LiveHeap()
    {
        m_root.reset();
        delete m_gc;
    }

    GC* gc() const { return m_gc; }
    size_t liveBytes() const { return m_live; }

    // Replaces a small subtree deep in the tree (or an empty slot at its
    // bottom) with a fresh chain of nodes stored through the barrier: the
    // old subtree becomes garbage and the live size stays about the same.
    void replaceSubtree(size_t nodes)
    {
        Node* parent = m_rootWord;
        size_t slot = m_random() & 1;
        for (int depth = 0; depth < 20 && parent->child[slot]; ++depth) {
            parent = parent->child[slot];
            slot = m_random() & 1;
        }
        Node* chain = nullptr;
        for (size_t i = 0; i < nodes; ++i) {
            Node* node = makeNode();
            store(node, 0, chain);
            chain = node;
        }
        store(parent, slot, chain);
    }

private:
    Node* makeNode()
    {
        const size_t bytes = 16 + (m_random() % 8) * 16;
        return static_cast<Node*>(m_gc->alloc(bytes, GC::kContainsPointers | GC::kZero));
    }
    void store(Node* holder, size_t slot, Node* value) { GC::writeBarrier(&holder->child[slot], value); }

    GC* m_gc;
    std::unique_ptr<Krgc::GCRoot> m_root;
    Node* m_rootWord = nullptr;
    size_t m_live = 0;
    std::mt19937_64 m_random{7};
};

LiveHeap& liveHeap()
{
    static LiveHeap heap(environment("ZINTH_BENCH_LIVE_MB", 256) * kMegabyte);
    return heap;
}

double milliseconds(uint64_t ticks)
{
    return Krgc::GCClock::milliseconds(ticks);
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_IncrementalPauses(benchmark::State& state)
{
    LiveHeap& heap = liveHeap();
    GC* gc = heap.gc();
    Krgc::GCAutoEnter enter(gc);
    CollectionPolicy& policy = gc->policy();
    size_t allocations = 0;
    // Each increment's length, read from the policy's totals after every
    // step of the mutator (an allocation starts at most one increment).
    std::vector<double> increments;
    uint64_t seenIncrements = 0;
    uint64_t seenIncrementTime = 0;
    const auto noteIncrements = [&] {
        const uint64_t count = policy.eventCount[CollectionPolicy::kMarkIncrement];
        if (count == seenIncrements)
            return;
        const double each = milliseconds(policy.phaseTime[CollectionPolicy::kMarkIncrement] - seenIncrementTime)
                            / static_cast<double>(count - seenIncrements);
        increments.insert(increments.end(), count - seenIncrements, each);
        seenIncrements = count;
        seenIncrementTime = policy.phaseTime[CollectionPolicy::kMarkIncrement];
    };
    for (auto _ : state) {
        // Whole cycles from an idle collector, counted from here on only.
        while (gc->isMarking())
            gc->finishMarking(false);
        std::fill(std::begin(policy.longestPause), std::end(policy.longestPause), 0);
        std::fill(std::begin(policy.phaseTime), std::end(policy.phaseTime), 0);
        std::fill(std::begin(policy.eventCount), std::end(policy.eventCount), 0);
        seenIncrements = seenIncrementTime = 0;
        const uint32_t sweepsAtStart = gc->sweepCount();
        const long faultsAtStart = minorFaults();
        while (gc->sweepCount() < sweepsAtStart + kCyclesPerRun) {
            gc->alloc(kGarbageBytes, GC::kContainsPointers);
            noteIncrements();
            if (++allocations % 4096 == 0) {
                heap.replaceSubtree(64);
                noteIncrements();
            }
        }
        state.counters["page faults"] = static_cast<double>(minorFaults() - faultsAtStart);
    }
    const auto phase = [&](CollectionPolicy::Phase which, const char* name) {
        const uint64_t count = policy.eventCount[which];
        state.counters[std::string(name) + " max ms"] = milliseconds(policy.longestPause[which]);
        state.counters[std::string(name) + " mean ms"] =
            count ? milliseconds(policy.phaseTime[which]) / static_cast<double>(count) : 0;
        state.counters[std::string(name) + " count"] = static_cast<double>(count);
    };
    phase(CollectionPolicy::kMarkIncrement, "increment");
    phase(CollectionPolicy::kStartCycle, "start");
    phase(CollectionPolicy::kFinalMark, "final mark");
    phase(CollectionPolicy::kSweep, "sweep");
    state.counters["slice ms"] = policy.markTimeSlice * 1000;
    std::sort(increments.begin(), increments.end());
    if (!increments.empty()) {
        state.counters["increment p99 ms"] = increments[increments.size() * 99 / 100];
        const double limit = 2 * policy.markTimeSlice * 1000;
        state.counters["increments over 2x slice"] =
            static_cast<double>(increments.end() - std::upper_bound(increments.begin(), increments.end(), limit));
    }
    state.counters["load"] = policy.load;
    state.counters["mark rate MB/s"] = policy.markRate / kMegabyte;
    state.counters["live MB"] = static_cast<double>(heap.liveBytes()) / kMegabyte;
    state.counters["heap MB"] = static_cast<double>(policy.pagesInUse * Krgc::kBlockSize) / kMegabyte;
    state.counters["allocations"] = static_cast<double>(allocations);
}

void BM_FullCollection(benchmark::State& state)
{
    LiveHeap& heap = liveHeap();
    GC* gc = heap.gc();
    Krgc::GCAutoEnter enter(gc);
    while (gc->isMarking())
        gc->finishMarking(false);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        gc->collect(false);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double liveMegabytes = static_cast<double>(heap.liveBytes()) / kMegabyte;
    state.counters["live MB"] = liveMegabytes;
    state.counters["ms per live MB"] = total / static_cast<double>(state.iterations()) / liveMegabytes;
}

BENCHMARK(BM_IncrementalPauses)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullCollection)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
