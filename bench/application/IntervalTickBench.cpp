// The memory game's clock: one tick of the player's interval timers with 1, 10 and 100
// intervals of 1 ms running (setInterval with a closure and two extra arguments), each tick
// dispatching a TimerEvent to its SetIntervalTimer, whose listener calls the closure through
// Function's apply with the two arguments. The closure is indexOf bound to an empty Array. The same
// run asks node --jitless to dispatch an Event through as many EventTargets to a listener that
// calls Function.prototype.apply with the same arguments; its ns per round appear as the
// counter "node_jitless_ns" (left out, with a note, when node is not installed).
//
// BM_SumarLevel4 times one call of the game's sumar at level 4 on the embedded movie: the
// remembering step (twenty moves of the selectors and the ten icons put in place) and the
// answering step (ten gotoAndStop, the selectors and icons moved, the interval cleared).
#include "bench/NodePeer.h"

#include "app.ids.h"
#include "builtin.ids.h"

#include "api/display/MovieClipObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "application/ApplicationBlock.h"
#include "application/RootMovie.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/tick/IntervalMgr.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/ElapsedClock.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

constexpr int kNodeRounds = 20000;
// The player paces intervals on sixtieths of a second: a 1 ms interval fires once per slot,
// so each measured step moves the clock into the next slot.
constexpr uint64_t kSlotStepMs = 17;
constexpr int kNodeRuns = 3;

// ns per round: one Event dispatched to each of N targets, whose listener applies a function
// to two arguments.
constexpr const char* kIntervalNodeScript = R"js(
const N = Number(process.argv[2]);
const rounds = Number(process.argv[3]);
const args = [1, 2];
let sum = 0;
const f = [].indexOf.bind([]);
const targets = [];
for (let i = 0; i < N; i++) {
  const t = new EventTarget();
  t.addEventListener("timer", () => { sum += f.apply(null, args); });
  targets.push(t);
}
const round = () => { for (const t of targets) t.dispatchEvent(new Event("timer")); };
for (let i = 0; i < 200; i++) round();
const t0 = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) round();
console.log(Number(process.hrtime.bigint() - t0) / rounds, sum < 0 ? "" : "-1");
)js";

double nodeJitlessNs(int intervals)
{
    std::vector<double> runs;
    double ns = 0;
    for (int run = 0; run < kNodeRuns; ++run) {
        if (!benchpeer::takeNumbers(benchpeer::runNodeScript(kIntervalNodeScript, "--jitless",
                                                             {std::to_string(intervals),
                                                              std::to_string(kNodeRounds / intervals)}),
                                    &ns, 1))
            break;
        runs.push_back(ns);
    }
    if (runs.empty()) {
        benchpeer::reportNodeMissing();
        return 0;
    }
    return *std::min_element(runs.begin(), runs.end());
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_intervals: %s\n", what);
    std::exit(1);
}

// A headless player with the embedded movie on the memory game's frame.
struct GameRuntime {
    GameRuntime()
    {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        registerCoreLibrary();
        registerApiLibrary();
        aot::app::installApplicationBlock();
        clock.set(ElapsedClock::process().startMicroseconds() * 1000 + 1000000000ull);
        player = new coreplayer_test::HeadlessCorePlayer(&globals, gc);
        player->createVmCore();
        core = PlayerAvmCore::of(player->scriptCore());
        root = new Krgc::GCRoot(gc, &held, sizeof held);
        const auto section = aot::app::rootMovieSection();
        movieBytes.assign(section.begin(), section.end());
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player, movieBytes);
        for (int tick = 0; tick < 4; ++tick)
            coreplayer_test::tickOneFrame(player, clock);
        SObject* rootNode = movie ? movie->rootNode() : nullptr;
        held.document = rootNode ? dynamic_cast<MovieClipObject*>(rootNode->getScriptObject()) : nullptr;
        if (!held.document)
            fail("the movie has no document");
        held.toplevel = PlayerToplevel::of(held.document->toplevel());
        run([&] { held.document->gotoAndStop(core->internConstantCString("jugar")->toAtom(), nullptr); },
            "entering the game");
        if (held.document->get_currentFrame() != 306)
            fail("the game's frame was not reached");
    }

    template <class Body>
    void run(const Body& body, const char* what = "the script")
    {
        ExceptionFrame frame;
        frame.beginTry(core);
        try {
            MethodFrameGuard running(core, held.toplevel->codeContext());
            body();
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
            std::fprintf(stderr, "bench_intervals: %s raised\n", what);
            std::exit(1);
        }
        frame.endTry();
    }

    Atom publicProperty(tolvane::ScriptObject* object, const char* name) { return held.toplevel->getPublicProperty(object, name); }
    Atom definition(const char* name)
    {
        Atom found = kUndefinedAtom;
        run([&] {
            found = held.toplevel->resolveDefinitionByName(held.toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                           core->internConstantCString(name));
        }, name);
        return found;
    }

    struct Held {
        PlayerToplevel* toplevel = nullptr;
        MovieClipObject* document = nullptr;
        tolvane::ScriptObject* kept = nullptr;
    };
    CoreGlobals globals;
    ScopedManualClock clock{0};
    Krgc::GC* gc = nullptr;
    coreplayer_test::HeadlessCorePlayer* player = nullptr;
    PlayerAvmCore* core = nullptr;
    Krgc::GCRoot* root = nullptr;
    Held held;
    std::vector<uint8_t> movieBytes;
};

GameRuntime& gameRuntime()
{
    static GameRuntime* r = new GameRuntime;
    return *r;
}

// setInterval([].indexOf, 1, 1, 2) n times, then clearInterval of each when done.
void BM_IntervalTick(benchmark::State& state)
{
    GameRuntime& r = gameRuntime();
    const int intervals = static_cast<int>(state.range(0));
    const Atom setInterval = r.definition("zinth.utils.setInterval");
    const Atom clearInterval = r.definition("zinth.utils.clearInterval");
    // The closure: indexOf bound to an empty Array (two arguments, no state grows).
    Atom max = kNullObjectAtom;
    r.run([&] {
        ClassClosure* arrays = r.held.toplevel->arrayClass.value();
        Atom none[] = {arrays->toAtom()};
        tolvane::ScriptObject* empty = atomToObject(arrays->construct(0, none));
        r.held.kept = empty;
        const Multiname indexOf(r.core->as3Namespace, r.core->internConstantCString("indexOf"));
        max = r.held.toplevel->getProperty(empty->toAtom(), &indexOf, empty->vtable);
        if (!isObjectAtom(max) || atomIsNull(max))
            fail("indexOf not found");
        Atom argv[] = {kNullObjectAtom, r.core->intToAtom(1), r.core->intToAtom(2)};
        if (r.core->atomToInt32(atomToObject(max)->call(2, argv)) != -1)
            fail("[].indexOf(1, 2) is not -1");
    }, "indexOf");
    if (!isObjectAtom(setInterval))
        fail("setInterval not found");
    std::vector<Atom> ids;
    // The game's own interval is stopped first: only the benchmark's run.
    r.run([&] {
        Atom argv[] = {kUndefinedAtom, r.held.document->getSlotAtom(aot::app::MainTimeline::slot::a - 1)};
        atomToObject(clearInterval)->call(1, argv);
        for (int i = 0; i < intervals; ++i) {
            Atom args[] = {kUndefinedAtom, max, r.core->intToAtom(1), r.core->intToAtom(1), r.core->intToAtom(2)};
            ids.push_back(atomToObject(setInterval)->call(4, args));
        }
    }, "setInterval");
    IntervalMgr* manager = r.player->intervalManager();
    // Once: each step of the clock is one tick of every interval, its closure called with the
    // two arguments (an Array's bound push records them).
    r.run([&] {
        ClassClosure* arrays = r.held.toplevel->arrayClass.value();
        Atom none[] = {arrays->toAtom()};
        tolvane::ScriptObject* calls = atomToObject(arrays->construct(0, none));
        const Multiname push(r.core->as3Namespace, r.core->internConstantCString("push"));
        const Atom record = r.held.toplevel->getProperty(calls->toAtom(), &push, calls->vtable);
        Atom args[] = {kUndefinedAtom, record, r.core->intToAtom(1), r.core->intToAtom(1), r.core->intToAtom(2)};
        const Atom id = atomToObject(setInterval)->call(4, args);
        for (int i = 0; i < 100; ++i) {
            r.clock.advanceMilliseconds(kSlotStepMs);
            manager->runTimers(false);
        }
        Atom clear[] = {kUndefinedAtom, id};
        atomToObject(clearInterval)->call(1, clear);
        const double recorded = r.core->atomToNumber(r.publicProperty(calls, "length"));
        if (recorded != 2.0 * 100)
        {
            std::fprintf(stderr, "recorded %g\n", recorded);
            fail("the intervals did not tick once per millisecond");
        }
    }, "the tick check");
    for (auto _ : state) {
        r.clock.advanceMilliseconds(kSlotStepMs);
        manager->runTimers(false);
    }
    r.run([&] {
        for (const Atom id : ids) {
            Atom argv[] = {kUndefinedAtom, id};
            atomToObject(clearInterval)->call(1, argv);
        }
    });
    state.counters["intervals"] = intervals;
    state.counters["ns_per_interval"] = benchmark::Counter(
        static_cast<double>(intervals), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double node = nodeJitlessNs(intervals);
    if (node > 0)
        state.counters["node_jitless_ns"] = node;
}
BENCHMARK(BM_IntervalTick)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

// One call of sumar at level 4: range 0 the remembering step (contador below 5), 1 the
// answering step.
void BM_SumarLevel4(benchmark::State& state)
{
    GameRuntime& r = gameRuntime();
    MovieClipObject* document = r.held.document;
    namespace slot = aot::app::MainTimeline::slot;
    const bool answering = state.range(0) == 1;
    const Atom sumar = r.publicProperty(document, "sumar");
    document->storeSlotFromAtom(slot::nivel - 1, r.core->intToAtom(4));
    for (auto _ : state) {
        document->storeSlotFromAtom(slot::contador - 1, r.core->intToAtom(answering ? 5 : 0));
        r.run([&] {
            Atom argv[] = {document->toAtom()};
            atomToObject(sumar)->call(0, argv);
        }, "sumar");
    }
}
BENCHMARK(BM_SumarLevel4)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
