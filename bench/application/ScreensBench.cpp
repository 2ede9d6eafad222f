// The decoration mode's two hot paths on the embedded movie, in a headless player with the
// application's block, the main timeline stopped on a room scene:
//
// BM_CataloguePress: one catalogue press (traeraescenario(1), as fb11 calls it) with 50 pieces
// kept in the room: the clean-up walk over the stage's 56 children removes the five pieces of the
// previous press (and their release listeners), then five pieces are built, placed, added to the
// stage, sent to their catalogue frames and listened to. The frame ends after every press,
// outside the measured time, as in the movie.
//
// BM_StageMouseUp/N: one "mouseUp" dispatched on the stage with N pieces on it, so N release
// functions registered, each calling stopDrag on its piece.
//
// The peer, in the same run: node --jitless building five equivalent objects per press (a walk
// over a child list with 50 kept, five removed with their listeners, five made, each with a
// catalogue child that binds its 120 frame methods into a Map, and two listeners) and dispatching one Event through an EventTarget with the
// same N listeners; its ns appear as the counter "node_jitless_ns" (left out, with a note, when
// node is not installed).
#include "bench/NodePeer.h"

#include "api.ids.h"
#include "app.ids.h"

#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/StageObject.h"
#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "application/ApplicationBlock.h"
#include "application/RootMovie.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "vm/core/ElapsedClock.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

constexpr int32_t kRoomFrame = 302;
constexpr int kKeptPieces = 50;
constexpr int kGroupPieces = 5;
constexpr int kScreensNodeRuns = 3;

// argv: mode ("press" or "up"), N (kept pieces or listeners), iterations. Prints ns per press or
// per dispatch.
constexpr const char* kScreensNodeScript = R"js(
const [mode, nText, itText] = process.argv.slice(2);
const N = Number(nText), IT = Number(itText);
class Catalogue {
  constructor() {
    this.frame = 1;
    this.scripts = new Map();
    for (let n = 1; n <= 120; n++) this.scripts.set(n - 1, this['frame' + n].bind(this));
  }
  gotoAndPlay(f) { this.frame = f; }
}
for (let n = 1; n <= 120; n++) Catalogue.prototype['frame' + n] = function () { this.stopped = true; };
class Piece extends EventTarget {
  constructor() { super(); this.x = 0; this.y = 0; this.fijacionropa = new Catalogue(); this.dragging = false; }
  startDrag() { this.dragging = true; }
  stopDrag() { this.dragging = false; }
}
const places = [[353, 35], [353, 105], [353, 175], [353, 245], [215, 245]];
const stage = new EventTarget();
const children = [{ x: 0, y: 0 }];
function press(first) {
  for (let i = children.length; i > 1; i--) {
    const k = i - 1, c = children[k];
    if (c.x > 350 || c.y > 230) {
      if (c.detenerArrastre) stage.removeEventListener('mouseup', c.detenerArrastre);
      children.splice(k, 1);
    }
  }
  const pieces = [];
  for (let n = 0; n < 5; n++) {
    const p = new Piece();
    pieces.push(p);
    p.x = places[n][0]; p.y = places[n][1];
    children.push(p);
    p.fijacionropa.gotoAndPlay(first + n);
    p.addEventListener('mousedown', () => pieces[n].startDrag(false));
    const stop = () => pieces[n].stopDrag();
    p.detenerArrastre = stop;
    stage.addEventListener('mouseup', stop);
  }
  return pieces;
}
if (mode === 'press') {
  for (let k = 0; k < N / 5; k++) for (const p of press(1)) { p.x = 100; p.y = 100; }
  press(1);
  for (let i = 0; i < 200; i++) press(1);
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < IT; i++) press(1);
  console.log(Number(process.hrtime.bigint() - t0) / IT);
} else {
  for (let k = 0; k < N / 5; k++) for (const p of press(1)) { p.x = 100; p.y = 100; }
  for (let i = 0; i < 200; i++) stage.dispatchEvent(new Event('mouseup'));
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < IT; i++) stage.dispatchEvent(new Event('mouseup'));
  console.log(Number(process.hrtime.bigint() - t0) / IT);
}
)js";

// The least of a few node runs (the machine's load swings either side from run to run).
double nodeJitless(const std::string& mode, int n, int iterations)
{
    static std::map<std::string, double> measured;
    const std::string key = mode + "/" + std::to_string(n);
    if (const auto found = measured.find(key); found != measured.end())
        return found->second;
    double best = -1;
    for (int run = 0; run < kScreensNodeRuns; ++run) {
        double ns = 0;
        if (!benchpeer::takeNumbers(benchpeer::runNodeScript(kScreensNodeScript, "--jitless",
                                                             {mode, std::to_string(n), std::to_string(iterations)}),
                                    &ns, 1))
            break;
        best = best < 0 ? ns : std::min(best, ns);
    }
    if (best < 0)
        benchpeer::reportNodeMissing();
    measured[key] = best;
    return best;
}

[[noreturn]] void screensFail(const char* what)
{
    std::fprintf(stderr, "bench_application: %s\n", what);
    std::exit(1);
}

// A headless player playing the embedded movie, its main timeline stopped on the first room.
struct ScreensRuntime {
    ScreensRuntime()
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
        const std::span<const uint8_t> bytes = aot::app::rootMovieSection();
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player, bytes);
        for (int tick = 0; tick < 4; ++tick)
            coreplayer_test::tickOneFrame(player, clock);
        SObject* rootNode = movie ? movie->rootNode() : nullptr;
        held.document = rootNode ? dynamic_cast<MovieClipObject*>(rootNode->getScriptObject()) : nullptr;
        if (!held.document)
            screensFail("the movie has no document");
        held.toplevel = PlayerToplevel::of(held.document->toplevel());
        inMovie([&] { held.document->gotoAndStop(core->intToAtom(kRoomFrame), nullptr); });
        tick();
        if (movie->m_currentFrame + 1 != kRoomFrame)
            screensFail("the main timeline is not on the first room");
        held.stage = held.document->get_stage();
        held.mouseEvent = held.toplevel->resolveClassById(int32_t(aot::api::MouseEvent::kClassIndex));
        mouseUp = core->internConstantCString("mouseUp");
    }

    // body run as the movie's code runs: its code context, an exception frame; a raise ends the
    // program.
    void inMovie(const std::function<void()>& body)
    {
        ExceptionFrame frame;
        frame.beginTry(core);
        try {
            MethodFrameGuard running(core, held.toplevel->codeContext());
            body();
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
            screensFail("the movie's code raised");
        }
        frame.endTry();
    }
    void tick() { coreplayer_test::tickOneFrame(player, clock); }

    // traeraescenario(1), bound on the document's own method table as fb11 calls it.
    void press()
    {
        MethodEnv* method = held.document->vtable->methodEnv(aot::app::MainTimeline::disp::traeraescenario - 1);
        Atom argv[] = {held.document->toAtom(), core->intToAtom(1)};
        inMovie([&] { method->invoke(1, argv); });
    }
    // The pieces of the last press moved into the room: kept from now on.
    void keepLastGroup()
    {
        inMovie([&] {
            const int32_t count = held.stage->get_numChildren();
            for (int32_t k = count - kGroupPieces; k < count; ++k) {
                DisplayObject* piece = held.stage->childAt(k);
                piece->set_x(100);
                piece->set_y(100);
            }
        });
    }
    // Only the document on the stage: home through finicio.
    void clearStage()
    {
        MethodEnv* method = held.document->vtable->methodEnv(aot::app::MainTimeline::disp::finicio - 1);
        Atom argv[] = {held.document->toAtom(), kNullObjectAtom};
        inMovie([&] { method->invoke(1, argv); });
        inMovie([&] { held.document->gotoAndStop(core->intToAtom(kRoomFrame), nullptr); });
        tick();
    }
    // One new "mouseUp" event dispatched on the stage.
    void dispatchMouseUp()
    {
        inMovie([&] {
            auto* event = static_cast<EventObject*>(held.toplevel->constructWithSignature(held.mouseEvent, "S", mouseUp));
            held.stage->dispatchEventFunction(event);
        });
    }

    struct Held {
        PlayerToplevel* toplevel = nullptr;
        MovieClipObject* document = nullptr;
        StageObject* stage = nullptr;
        ClassClosure* mouseEvent = nullptr;
    };
    CoreGlobals globals;
    ScopedManualClock clock{0};
    Krgc::GC* gc = nullptr;
    coreplayer_test::HeadlessCorePlayer* player = nullptr;
    PlayerAvmCore* core = nullptr;
    Krgc::GCRoot* root = nullptr;
    Held held;
    String* mouseUp = nullptr;
};

ScreensRuntime& screensRuntime()
{
    static ScreensRuntime* r = new ScreensRuntime;
    return *r;
}

void BM_CataloguePress(benchmark::State& state)
{
    ScreensRuntime& r = screensRuntime();
    r.clearStage();
    for (int k = 0; k < kKeptPieces / kGroupPieces; ++k) {
        r.press();
        r.keepLastGroup();
        r.tick();
    }
    r.press();
    r.tick();
    if (r.held.stage->get_numChildren() != 1 + kKeptPieces + kGroupPieces)
        screensFail("the stage does not hold the kept pieces and one group");
    for (auto _ : state) {
        r.press();
        state.PauseTiming();
        r.tick();
        state.ResumeTiming();
    }
    if (r.held.stage->get_numChildren() != 1 + kKeptPieces + kGroupPieces)
        screensFail("a press changed the number of pieces");
    const double peer = nodeJitless("press", kKeptPieces, 2000);
    if (peer >= 0)
        state.counters["node_jitless_ns"] = peer;
}
BENCHMARK(BM_CataloguePress)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

void BM_StageMouseUp(benchmark::State& state)
{
    ScreensRuntime& r = screensRuntime();
    const auto listeners = static_cast<int>(state.range(0));
    r.clearStage();
    for (int k = 0; k < listeners / kGroupPieces; ++k) {
        r.press();
        r.keepLastGroup();
        r.tick();
    }
    if (r.held.stage->get_numChildren() != 1 + listeners)
        screensFail("the stage does not hold the pieces");
    for (auto _ : state)
        r.dispatchMouseUp();
    const double peer = nodeJitless("up", listeners, listeners >= 500 ? 2000 : 20000);
    if (peer >= 0)
        state.counters["node_jitless_ns"] = peer;
}
BENCHMARK(BM_StageMouseUp)
    ->Arg(5)
    ->Arg(50)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
