// The run loop's zero-delay performs and timer firings against the GLib main
// loop doing the same idle and timeout callbacks, on the real clock:
//   - 100,000 performs queued at once, then run;
//   - 100,000 performs in a chain, each queuing the next (one per turn);
//   - 10,000 one-shot timers of no delay, scheduled at once, then fired.
#include "host/runloop/RunLoop.h"
#include "host/runloop/Timer.h"

#include <benchmark/benchmark.h>

#if ZINTH_BENCH_HAVE_GLIB
#include <glib.h>
#endif

namespace {

// Each case queues callbacks that change a counter on the benchmark's stack, then turns the loop
// until the counter shows that the last one has run. Queuing is timed together with running. Since
// the callbacks hold the counter by reference or pointer, an iteration must not end while one is
// still pending. The GLib cases repeat the same three shapes with the same counts, so the items
// per second can be compared directly.
constexpr int kPerforms = 100'000;
constexpr int kTimers = 10'000;

void BM_RunLoopPerformsQueued(benchmark::State& state) {
    host::RunLoop& loop = host::RunLoop::main();
    for (auto _ : state) {
        int ran = 0;
        for (int i = 0; i < kPerforms; ++i) {
            loop.performLater([&ran] { ++ran; });
        }
        // Exactly kPerforms callbacks were queued, so equality is reached by the last one and
        // nothing is left holding a reference to ran.
        loop.runUntil([&] { return ran == kPerforms; });
        benchmark::DoNotOptimize(ran);
    }
    state.SetItemsProcessed(state.iterations() * kPerforms);
}
BENCHMARK(BM_RunLoopPerformsQueued)->Unit(benchmark::kMillisecond);

// Counts down from the number of steps wanted: with 100,000, the first step leaves 99,999 and
// queues another, and the last one leaves 0 and queues nothing. Pending performs capture this, so
// the object must stay in place until remaining is 0.
struct PerformChain {
    host::RunLoop* loop;
    int remaining;
    void step() {
        if (--remaining > 0) {
            loop->performLater([this] { step(); });
        }
    }
};

void BM_RunLoopPerformsChained(benchmark::State& state) {
    host::RunLoop& loop = host::RunLoop::main();
    for (auto _ : state) {
        PerformChain chain{&loop, kPerforms};
        loop.performLater([&chain] { chain.step(); });
        loop.runUntil([&] { return chain.remaining == 0; });
    }
    state.SetItemsProcessed(state.iterations() * kPerforms);
}
BENCHMARK(BM_RunLoopPerformsChained)->Unit(benchmark::kMillisecond);

void BM_RunLoopTimers(benchmark::State& state) {
    host::RunLoop& loop = host::RunLoop::main();
    for (auto _ : state) {
        int fired = 0;
        for (int i = 0; i < kTimers; ++i) {
            host::Timer::schedule(loop, 0, false, [&fired](host::Timer&) { ++fired; });
        }
        loop.runUntil([&] { return fired == kTimers; });
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_RunLoopTimers)->Unit(benchmark::kMillisecond);

#if ZINTH_BENCH_HAVE_GLIB

// G_SOURCE_REMOVE makes the source one-shot; a source that stayed attached would be dispatched
// again and count more than once.
gboolean countOnce(gpointer counter) {
    ++*static_cast<int*>(counter);
    return G_SOURCE_REMOVE;
}

// Tests the counter rather than counting iterations, because one iteration may dispatch many ready
// sources. TRUE lets an iteration block while nothing is ready, so enough sources to reach the
// target must already be attached.
void runContextUntil(GMainContext* context, const int& counter, int target) {
    while (counter < target) {
        g_main_context_iteration(context, TRUE);
    }
}

void BM_GlibIdleQueued(benchmark::State& state) {
    // g_idle_add attaches to the default context, so that is the one that has to be iterated.
    GMainContext* context = g_main_context_default();
    for (auto _ : state) {
        int ran = 0;
        for (int i = 0; i < kPerforms; ++i) {
            g_idle_add(countOnce, &ran);
        }
        runContextUntil(context, ran, kPerforms);
    }
    state.SetItemsProcessed(state.iterations() * kPerforms);
}
BENCHMARK(BM_GlibIdleQueued)->Unit(benchmark::kMillisecond);

struct GlibChain {
    int remaining;
};

gboolean glibChainStep(gpointer data) {
    auto* chain = static_cast<GlibChain*>(data);
    // Same countdown as PerformChain::step. The next step is a new idle source, while the return
    // value removes the current one.
    if (--chain->remaining > 0) {
        g_idle_add(glibChainStep, chain);
    }
    return G_SOURCE_REMOVE;
}

void BM_GlibIdleChained(benchmark::State& state) {
    GMainContext* context = g_main_context_default();
    for (auto _ : state) {
        GlibChain chain{kPerforms};
        g_idle_add(glibChainStep, &chain);
        while (chain.remaining > 0) {
            g_main_context_iteration(context, TRUE);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPerforms);
}
BENCHMARK(BM_GlibIdleChained)->Unit(benchmark::kMillisecond);

void BM_GlibTimeouts(benchmark::State& state) {
    GMainContext* context = g_main_context_default();
    for (auto _ : state) {
        int fired = 0;
        for (int i = 0; i < kTimers; ++i) {
            // Uses the same one-shot callback as the idle case, so only the kind of source
            // differs.
            g_timeout_add(0, countOnce, &fired);
        }
        runContextUntil(context, fired, kTimers);
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_GlibTimeouts)->Unit(benchmark::kMillisecond);

#else

void BM_GlibPeerMissing(benchmark::State& state) {
    state.SkipWithError("glib-2.0 was not found at configure time: the GLib peer is skipped");
    for (auto _ : state) {
    }
}
BENCHMARK(BM_GlibPeerMissing);

#endif

}  // namespace
