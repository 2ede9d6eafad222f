// The construction of one decoration piece, as each catalogue press makes five: `new objetos()`
// on a headless player's script core (SWF 10, the application block loaded through its stub).
// The piece's timeline places its catalogue clip S_103, whose constructor reads its 120 frame
// methods as bound methods of the new clip and registers them with one addFrameScript call of
// 240 arguments. As in the movie, five pieces are made per catalogue press and the frame then
// ends: after every fifth piece the player ticks one frame, outside the measured time. Until that
// frame the player's list of new timelines holds each new clip (its timeline plays from the next
// frame on), so a run that never ticked would keep every piece it made alive and measure a live
// heap of hundreds of megabytes that the movie never has. The same run asks node to construct an object holding a child that binds 120
// methods and registers them in a Map, with --jitless and with its JIT; the ns per piece of each
// appear as the counters "node_jitless_ns" and "node_ns" (left out, with a note, when node is
// not installed).
#include "bench/NodePeer.h"

#include "app.ids.h"

#include "api/display/MovieClipObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "application/ApplicationBlock.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/ElapsedClock.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/strings/StringBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

constexpr uint16_t kCatalogueSprite = 1;
constexpr uint16_t kPieceSprite = 2;
constexpr int32_t kCatalogueFrames = 120;
constexpr int kNodePieces = 20000;
constexpr int kPiecesPerPress = 5;

// ns per piece: a piece holds a catalogue whose constructor binds its 120 frame methods and
// registers them in a Map, frame index to bound method.
constexpr const char* kNodeScript = R"js(
const N = Number(process.argv[2]);
class Catalogue {
  constructor() {
    this.scripts = new Map();
    for (let n = 1; n <= 120; n++) this.scripts.set(n - 1, this['frame' + n].bind(this));
  }
}
for (let n = 1; n <= 120; n++) Catalogue.prototype['frame' + n] = function () { this.stopped = true; };
class Piece { constructor() { this.fijacionropa = new Catalogue(); } }
let kept = 0;
for (let i = 0; i < 200; i++) kept += new Piece().fijacionropa.scripts.size;
const t0 = process.hrtime.bigint();
for (let i = 0; i < N; i++) kept += new Piece().fijacionropa.scripts.size;
console.log(Number(process.hrtime.bigint() - t0) / N, kept > 0 ? "" : "-1");
)js";

// The peer is timed a few seconds after the pieces, in the same process: on a loaded machine
// either side can be slowed by 2x from one second to the next, so each side reports its best
// (the piece's "min" over repetitions, node's least of kNodeRuns runs) beside the median.
constexpr int kNodeRuns = 3;

struct NodePeer {
    NodePeer()
    {
        double ns = 0;
        for (int run = 0; run < kNodeRuns; ++run) {
            if (!benchpeer::takeNumbers(
                    benchpeer::runNodeScript(kNodeScript, "--jitless", {std::to_string(kNodePieces / 10)}), &ns, 1))
                break;
            jitlessPresent = true;
            jitlessRuns.push_back(ns);
        }
        if (jitlessPresent) {
            std::sort(jitlessRuns.begin(), jitlessRuns.end());
            jitless = jitlessRuns.front();
            jitlessMedian = jitlessRuns[jitlessRuns.size() / 2];
        }
        present = benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, "", {std::to_string(kNodePieces)}),
                                         &ns, 1);
        optimising = ns;
        if (!present || !jitlessPresent)
            benchpeer::reportNodeMissing();
    }
    bool present = false;
    bool jitlessPresent = false;
    double optimising = 0;
    double jitless = 0;
    double jitlessMedian = 0;
    std::vector<double> jitlessRuns;
};

std::vector<uint8_t> appStub()
{
    std::ifstream in(ZINTH_APP_STUB, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A movie binding the piece and catalogue sprites to their classes, one piece on its frame.
std::vector<uint8_t> pieceMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(24 << 8);
    b.add(swftest::fileAttributes());
    swftest::DefineSprite catalogue;
    catalogue.id = kCatalogueSprite;
    for (int32_t frame = 0; frame < kCatalogueFrames; ++frame)
        catalogue.tags.push_back(swftest::showFrame());
    b.add(swftest::defineSprite(catalogue));
    swftest::DefineSprite piece;
    piece.id = kPieceSprite;
    swftest::PlaceObject2 child;
    child.depth = 1;
    child.characterId = kCatalogueSprite;
    child.name = "fijacionropa";
    piece.tags.push_back(swftest::placeObject2(child));
    piece.tags.push_back(swftest::showFrame());
    b.add(swftest::defineSprite(piece));
    b.add(swftest::doAbc2(0, "cosvela_qdx", stub));
    const swftest::AssetEntry entries[] = {{kCatalogueSprite, "cosvela_qdx.S_103"}, {kPieceSprite, "objetos"}};
    b.add(swftest::symbolClass(entries));
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = kPieceSprite;
    place.name = "pieza";
    b.add(swftest::placeObject2(place));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_application: %s\n", what);
    std::exit(1);
}

// A headless player that loaded the movie, with the objetos class read from the piece it
// placed.
struct Runtime {
    Runtime()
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
        movieBytes = pieceMovie(appStub());
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player, movieBytes);
        for (int tick = 0; tick < 4; ++tick)
            coreplayer_test::tickOneFrame(player, clock);
        SObject* pieceNode = movie && movie->rootNode() ? movie->rootNode()->firstChild.value() : nullptr;
        tolvane::ScriptObject* piece = pieceNode ? pieceNode->getScriptObject() : nullptr;
        if (!piece)
            fail("the movie placed no piece");
        held.toplevel = PlayerToplevel::of(piece->toplevel());
        const Atom cls = held.toplevel->getPublicProperty(piece, "constructor");
        if (!isObjectAtom(cls) || atomIsNull(cls))
            fail("the piece has no class");
        held.pieces = static_cast<ClassClosure*>(atomToObject(cls));
        // Once: the piece made by script holds its catalogue clip, with its 120 frame scripts.
        tolvane::ScriptObject* made = construct();
        auto* clip = dynamic_cast<MovieClipObject*>(
            atomToObject(made->getSlotAtom(aot::app::objetos::slot::fijacionropa - 1)));
        if (!clip || !clip->hasFrameScript(0) || !clip->hasFrameScript(kCatalogueFrames - 1) ||
            clip->hasFrameScript(kCatalogueFrames))
            fail("the piece's catalogue clip did not register its 120 frame scripts");
    }

    // new objetos(), inside the movie's code.
    tolvane::ScriptObject* construct()
    {
        ExceptionFrame frame;
        frame.beginTry(core);
        tolvane::ScriptObject* made = nullptr;
        try {
            MethodFrameGuard running(core, held.toplevel->codeContext());
            Atom argv[] = {held.pieces->toAtom()};
            made = atomToObject(held.pieces->construct(0, argv));
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
            fail("new objetos() raised");
        }
        frame.endTry();
        return made;
    }

    struct Held {
        PlayerToplevel* toplevel = nullptr;
        ClassClosure* pieces = nullptr;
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

Runtime& runtime()
{
    static Runtime* r = new Runtime;
    return *r;
}

const NodePeer& nodePeer()
{
    static const NodePeer* peer = new NodePeer;
    return *peer;
}

void BM_ConstructCataloguePiece(benchmark::State& state)
{
    Runtime& r = runtime();
    int made = 0;
    const uint32_t sweepsBefore = r.gc->sweepCount();
    for (auto _ : state) {
        tolvane::ScriptObject* piece = r.construct();
        benchmark::DoNotOptimize(piece);
        if (++made % kPiecesPerPress == 0) {
            state.PauseTiming();
            coreplayer_test::tickOneFrame(r.player, r.clock);
            state.ResumeTiming();
        }
    }
    // The collector's policy paces its cycles by the time they take: the pieces made per
    // collection set how many receivers each of the 120 bound-method caches holds.
    const uint32_t collections = r.gc->sweepCount() - sweepsBefore;
    state.counters["collections"] = collections;
    if (collections != 0)
        state.counters["pieces_per_collection"] = static_cast<double>(made) / collections;
    const NodePeer& peer = nodePeer();
    if (peer.jitlessPresent) {
        state.counters["node_jitless_ns"] = peer.jitless;
        state.counters["node_jitless_median_ns"] = peer.jitlessMedian;
    }
    if (peer.present)
        state.counters["node_ns"] = peer.optimising;
}
BENCHMARK(BM_ConstructCataloguePiece)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
