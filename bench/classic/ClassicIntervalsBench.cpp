// The interval manager under load: 10,000 live intervals of 10 ms on a
// headless core player, 1,000 frame passes with the manual clock moved on
// 10 ms before each, so every interval fires once a pass (a counting
// interval whose action adds one). The same run asks node --jitless to
// drive 10,000 setInterval timers of 10 ms through @sinonjs/fake-timers
// with ticks of 10 ms; its ns per tick appear as the counter
// "node_ns_per_pass" (left out, with a note, when node or the package is
// missing). The peer's tick looks for each next timer through the whole
// timer list, so 10,000 firings take of the order of a second in node's
// interpreter: it is timed over 20 ticks after 2 warm-up ticks, not 1,000.
#include "bench/NodePeer.h"
#include "bench/classic/ClassicBenchPlayer.h"

#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/tick/IntervalMgr.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "vm/core/ElapsedClock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kIntervals = 10000;
constexpr int kPasses = 1000;
constexpr int kPeriodMs = 10;

constexpr const char* kIntervalsNodeScript = R"js(
let FakeTimers;
try { FakeTimers = require("@sinonjs/fake-timers"); }
catch (e) { FakeTimers = require("/usr/share/nodejs/@sinonjs/fake-timers"); }
const clock = FakeTimers.createClock();
let fired = 0;
for (let i = 0; i < 10000; i++) clock.setInterval(() => { fired++; }, 10);
for (let k = 0; k < 2; k++) clock.tick(10);
const TICKS = 20;
const t0 = process.hrtime.bigint();
for (let k = 0; k < TICKS; k++) clock.tick(10);
console.log(Number(process.hrtime.bigint() - t0) / TICKS, fired);
)js";

class CountingInterval final : public IntervalMgr::Interval {
public:
    CountingInterval(CorePlayer* player, uint64_t* count) : Interval(kPeriodMs, true, player, nullptr, nullptr), m_count(count)
    {
    }
    void fire() override { ++*m_count; }

private:
    uint64_t* m_count;
};

struct IntervalsBench {
    static IntervalsBench& instance()
    {
        static IntervalsBench* shared = new IntervalsBench;
        return *shared;
    }
    CoreGlobals globals;
    Krgc::GC* gc = nullptr;
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;

private:
    IntervalsBench()
    {
        ClassicBenchPlayer::instance();  // the page heap
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        player = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
    }
};

void BM_FramePassesOf10000Intervals(benchmark::State& state)
{
    static double nodeNs = [] {
        // Debian installs the package where node looks only when told.
        setenv("NODE_PATH", "/usr/share/nodejs", 0);
        double out[2] = {};
        if (!benchpeer::takeNumbers(benchpeer::runNodeScript(kIntervalsNodeScript, "--jitless"), out, 2)) {
            benchpeer::reportNodeMissing();
            return -1.0;
        }
        return out[0];
    }();
    ScopedManualClock clock(ElapsedClock::process().startMicroseconds() * 1000 + 1000000000ull);
    CorePlayer* player = IntervalsBench::instance().player.get();
    IntervalMgr* manager = player->intervalManager();
    uint64_t fired = 0;
    for (int i = 0; i < kIntervals; ++i) {
        double id = 0;
        manager->addInterval(new CountingInterval(player, &fired), &id);
    }
    manager->runFramePass();
    for (auto _ : state) {
        for (int k = 0; k < kPasses; ++k) {
            clock.advanceMilliseconds(kPeriodMs);
            manager->runFramePass();
        }
    }
    benchmark::DoNotOptimize(fired);
    manager->removeAll();
    state.counters["ns_per_pass"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPasses,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["fires_per_pass"] = static_cast<double>(fired) / (static_cast<double>(state.iterations()) * kPasses);
    if (nodeNs >= 0)
        state.counters["node_ns_per_pass"] = nodeNs;
}

}  // namespace

BENCHMARK(BM_FramePassesOf10000Intervals)->Unit(benchmark::kMillisecond);
