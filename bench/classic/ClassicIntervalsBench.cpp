// The interval manager under load: 1,000, 3,000 and 10,000 live intervals
// of 10 ms on a headless core player, 1,000 frame passes with the manual
// clock moved on 10 ms before each, so every interval fires once a pass (a
// counting interval whose action adds one). The same run asks node
// --jitless to drive as many setInterval timers of 10 ms through
// @sinonjs/fake-timers with ticks of 10 ms; its ns per tick appear as the
// counter "node_ns_per_pass" (left out, with a note, when node or the
// package is missing). The peer's tick looks for each next timer through the
// whole timer list, so its cost grows with the square of the timers (0.3 s
// a tick for 1,000 in node's interpreter, 4 s for 3,000): it is timed for
// one tick after one warm-up tick, and only up to 3,000 timers.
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

constexpr int kPasses = 1000;
constexpr int kPeriodMs = 10;

constexpr const char* kIntervalsNodeScript = R"js(
let FakeTimers;
try { FakeTimers = require("@sinonjs/fake-timers"); }
catch (e) { FakeTimers = require("/usr/share/nodejs/@sinonjs/fake-timers"); }
const out = [];
for (const n of [1000, 3000]) {
  const clock = FakeTimers.createClock();
  let fired = 0;
  for (let i = 0; i < n; i++) clock.setInterval(() => { fired++; }, 10);
  clock.tick(10);
  const t0 = process.hrtime.bigint();
  clock.tick(10);
  out.push(Number(process.hrtime.bigint() - t0));
}
console.log(out.join(" "));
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

void BM_FramePassesOfIntervals(benchmark::State& state)
{
    struct Peer {
        bool present = false;
        double ns[2] = {};
    };
    static const Peer peer = [] {
        // Debian installs the package where node looks only when told.
        setenv("NODE_PATH", "/usr/share/nodejs", 0);
        Peer p;
        p.present = benchpeer::takeNumbers(benchpeer::runNodeScript(kIntervalsNodeScript, "--jitless"), p.ns, 2);
        if (!p.present)
            benchpeer::reportNodeMissing();
        return p;
    }();
    const int intervals = static_cast<int>(state.range(0));
    ScopedManualClock clock(ElapsedClock::process().startMicroseconds() * 1000 + 1000000000ull);
    CorePlayer* player = IntervalsBench::instance().player.get();
    IntervalMgr* manager = player->intervalManager();
    uint64_t fired = 0;
    for (int i = 0; i < intervals; ++i) {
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
    if (peer.present && intervals <= 3000)
        state.counters["node_ns_per_pass"] = peer.ns[intervals <= 1000 ? 0 : 1];
}

}  // namespace

BENCHMARK(BM_FramePassesOfIntervals)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
