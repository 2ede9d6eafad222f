// The classic MovieClip natives against the ActionScript 3 display natives
// on one headless core player drawing into memory, in the same run:
//
// BM_AttachRemove/0 - 10,000 clips of the exported 40 x 30 pixel square
//                     attached to the root timeline (class 900, index 0)
//                     and removed again (index 19), the actions the
//                     attachment queued run after each pair (as after a
//                     script call).
// BM_AttachRemove/1 - 10,000 new Sprites added to a container (addChild)
//                     and removed again (removeChild).
// BM_HitTest/0/f    - 100,000 hit tests of points around an attached square
//                     (index 4), by bounds (f 0) or by shape (f 1).
// BM_HitTest/1/f    - the same points through hitTestPoint of an
//                     ActionScript 3 display object bound to a square clip
//                     of its own. Without an ActionScript 3 stage (this
//                     player runs a classic movie) its shape test answers
//                     false at once: the shape row is reported, not
//                     compared.
#include "api/display/ContainerObject.h"
#include "api/display/SpriteObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "bench/classic/ClassicNativeCall.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/GCRoot.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

// The number of attach and remove pairs in one iteration; the reported time covers all of them,
// not a single pair.
constexpr int kClips = 10000;
constexpr int kHitTests = 100000;
// The stage size in pixels. The movie header needs twips, 20 to the pixel, so squareMovie writes
// 8,000 by 6,000, while the memory display context takes the pixel size as it is.
constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;
constexpr int32_t kContainerClassId = 425;
constexpr int32_t kSpriteClassId = 431;
constexpr int32_t kContentVersion10Api = 667;

// A SWF 8 movie whose library exports a red square sprite as "square".
std::vector<uint8_t> squareMovie()
{
    // Characters are defined before they are used: shape 1 comes before the sprite that places it,
    // and sprite 2 before the export that names it.
    swftest::SwfMovieBuilder b;
    // The SWF header stores the frame rate as 8.8 fixed point, so 24 frames per second is 24 << 8
    // = 6,144.
    b.version(8).frameRate(24 << 8);
    b.frameRect({0, kWidth * 20, 0, kHeight * 20, {}});
    swftest::FillStyle fill;
    fill.color = {0xCC, 0x20, 0x20, 0xFF};
    b.add(swftest::rectangleShape(1, 40, 30, fill));
    swftest::DefineSprite sprite;
    sprite.id = 2;
    sprite.tags = {swftest::placeObject(1, 1), swftest::showFrame()};
    b.add(swftest::defineSprite(sprite));
    const swftest::AssetEntry exported[] = {{2, "square"}};
    b.add(swftest::exportAssets(exported));
    // The main timeline's one frame places nothing. The square exists only in the library until a
    // benchmark attaches it.
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// The benchmarks share this one stage, built on first use and never deleted. Its parts point at
// one another by address, so it must not be copied or moved. A benchmark has to check failure
// before it touches the other members.
struct Stage {
    static Stage& instance()
    {
        static Stage* shared = new Stage;
        return *shared;
    }

    // These pointers sit together in one block so that a single collector root can cover them all.
    // A collected object that only Stage refers to belongs here, since a pointer in another member
    // is outside that root.
    struct Held {
        PlayerCodeContext* context;
        SecurityContext* security;
        SObject* holderNode;
        ContainerObject* holder;
        SpriteObject* target;
    };

    CoreGlobals globals;
    Krgc::GC* gc = nullptr;
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;
    PlayerAvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;
    // A member rather than a local, so the bytes last as long as the movie loaded from them.
    std::vector<uint8_t> file;
    ScriptPlayer* movie = nullptr;
    ::ScriptObject* rootObject = nullptr;
    Held held{};
    std::unique_ptr<Krgc::GCRoot> root;
    DisplayList* list = nullptr;
    // The render state keeps this raster's address, and the display list keeps the render state's,
    // so both have to live as long as the list draws.
    RRaster raster{};
    DisplayRenderState state;
    TestContextView view;
    std::unique_ptr<MemoryDisplayContext> context;
    // Empty when setup succeeded. Otherwise the constructor returned early or skipped the script
    // side, and members that are set later still hold their null defaults.
    std::string failure;

private:
    Stage()
    {
        Krgc::GCHeapConfig config;
        // The heap has to be initialised before the next line asks for its instance.
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        registerCoreLibrary();
        registerApiLibrary();
        player = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
        SecurityContext* own = player->securityContextTable().contextForUrl("http://bench.test/clips.swf", 8);
        player->setActiveSecurityContext(own);
        file = squareMovie();
        movie = coreplayer_test::loadRootMovie(player.get(), file);
        // A failed load also ends as a null root object, so the one test below covers both cases.
        rootObject = movie ? player->ensureTimelineScriptObject(movie) : nullptr;
        if (!rootObject) {
            failure = "the movie did not load";
            return;
        }
        rootObject->setSecurityContext(own);
        player->getGlobalObject(true);
        // The script core is fetched from the player only after this call has created it; a null
        // result is recorded as a failure.
        player->createVmCore();
        core = PlayerAvmCore::of(player->scriptCore());
        if (!core) {
            failure = "no script core";
            return;
        }
        core->setConfiguredApiVersion(kContentVersion10Api);
        toplevel = core->toplevelForMovie(nullptr);
        // Registered before the first allocation stored in held, so the security context is
        // already reachable if allocating the code context starts a collection.
        root = std::make_unique<Krgc::GCRoot>(gc, &held, sizeof held);
        held.security = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, nullptr, nullptr);
        held.security->setForcedDecision(SecurityContext::kForceAllow);
        held.context = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(toplevel->codeContext()->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)),
                              nullptr, held.security);
        // The script side hangs its container under the display list's root, and the list is set
        // in here. That is why this runs first and a failure skips makeScriptSide.
        startDrawing();
        if (failure.empty())
            makeScriptSide();
    }

    void startDrawing()
    {
        player->rasterThreadAllocators(0);
        if (!globals.renderGlobals()) {
            failure = "no render globals";
            return;
        }
        rasterInit(&raster, globals.renderGlobals());
        raster.player = player.get();
        list = player->mainDisplayList();
        state.pixelScale = 1;
        state.raster = &raster;
        list->renderState = &state;
        context = std::make_unique<MemoryDisplayContext>(&view, kWidth, kHeight);
        // Stage coordinates are twips and the drawing surface is in pixels, so the matrix scales
        // by 1/20: an x of 2,000 twips lands on pixel 100.
        matrixSetScaleFloat(1.0f / 20.0f, 1.0f / 20.0f, &list->stageMatrix);
        list->setDisplayContext(context.get());
        // Runs last, once the list has its render state, matrix and display context.
        list->refreshTree();
    }

public:
    // A node as placement leaves it, the last child of parent when given.
    SObject* placedNode(SObject* parent)
    {
        auto* node = new (gc) SObject();
        // An identity matrix with no offset; the scale percentages below must agree with it, hence
        // 100 for both.
        matrixSet(&node->matrix, 1, 0, 0, 1, 0, 0);
        node->xScalePercent = node->yScalePercent = 100;
        node->flags |= SObject::Visible;
        if (parent) {
            node->parent = parent;
            // Children form a singly linked list through nextSibling. The node goes behind the
            // last child, or becomes firstChild when the parent has none yet.
            if (SObject* last = parent->lastChild())
                last->nextSibling = node;
            else
                parent->firstChild = node;
            // Told only after the parent and sibling links are in place. The node then takes over
            // its parent's render record, which a node without a parent does not get.
            parent->noteChildLinked(node);
            node->setRenderRecord(parent->renderRecord);
        }
        return node;
    }
    // T has to be the C++ class behind classId, because the cast is unchecked. The object always
    // gets a fresh node, and a null parent leaves that node outside the tree.
    template <class T>
    T* make(int32_t classId, SObject* parent)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        auto* made = static_cast<T*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        made->setNode(placedNode(parent));
        return made;
    }

private:
    void makeScriptSide()
    {
        // Makes the held code context the running one while instances are created; scriptAddRemove
        // and scriptHitTests do the same.
        MethodFrameGuard running(core, held.context);
        // The node is stored in held before the container is allocated, so the root covers it
        // during that allocation. make gives the container a loose node of its own, which the
        // setNode call below replaces with this one.
        held.holderNode = placedNode(list->getRootNode());
        held.holder = make<ContainerObject>(kContainerClassId, nullptr);
        held.holder->setNode(held.holderNode);
    }
};

// The returned atom is plain and holds no count, so callers put it straight into an RCScriptAtom.
ScriptAtom nameAtom(ClassicPlayer* player, const std::string& text)
{
    ScriptAtom a;
    a.setCString(player, text.c_str(), 8);
    return a;
}

void classicAttachRemove(benchmark::State& state)
{
    Stage& s = Stage::instance();
    coreplayer_test::HeadlessCorePlayer* player = s.player.get();
    RCScriptAtom symbol;
    symbol = nameAtom(player, "square");
    RCScriptAtom name;
    name = nameAtom(player, "clip");
    const ScriptAtom self = ScriptAtom::object(s.rootObject);
    for (auto _ : state) {
        int made = 0;
        for (int k = 0; k < kClips; ++k) {
            // The depth runs through 0 to 999 and starts again, so k = 2345 uses 345. Reusing
            // depths and the one name works because each clip is removed before the next is
            // attached.
            ScriptAtom args[3] = {symbol.atom(), name.atom(), ScriptAtom::integer(k % 1000)};
            const ScriptAtom clip = callClassicNative(player, classicMovieClipNative, 0, self, args, 3);
            ::ScriptObject* clipObject = clip.toScriptObject();
            // A failed attach is skipped rather than counted, so made falls short of kClips and
            // the row is reported as an error below.
            if (!clipObject)
                continue;
            ++made;
            callClassicNative(player, classicMovieClipNative, 19, ScriptAtom::object(clipObject), nullptr, 0);
            // What the attachment queued runs once the calling script's
            // block ends, as the player runs it after a script call.
            // The headless player only records its action runs: the core
            // player's own run is called.
            player->CorePlayer::doActions(1);
        }
        if (made != kClips)
            state.SkipWithError("a clip was not attached");
        benchmark::DoNotOptimize(made);
    }
}

void scriptAddRemove(benchmark::State& state)
{
    Stage& s = Stage::instance();
    MethodFrameGuard running(s.core, s.held.context);
    for (auto _ : state) {
        int added = 0;
        for (int k = 0; k < kClips; ++k) {
            // Making the Sprite and its node is inside the timing, as the classic side's attach
            // also creates its clip. The node starts without a parent, and addChild links it under
            // the holder.
            auto* child = s.make<SpriteObject>(kSpriteClassId, nullptr);
            s.held.holder->addChild(child);
            s.held.holder->removeChild(child);
            ++added;
        }
        benchmark::DoNotOptimize(added);
    }
}

void BM_AttachRemove(benchmark::State& state)
{
    Stage& s = Stage::instance();
    // A stage that failed to set up has null pointers, so the benchmark reports the reason and
    // leaves before its timed loop.
    if (!s.failure.empty()) {
        state.SkipWithError(s.failure.c_str());
        return;
    }
    if (state.range(0) == 0)
        classicAttachRemove(state);
    else
        scriptAddRemove(state);
}
// Process CPU time counts the work of all the program's threads, not just the one running the
// loop.
BENCHMARK(BM_AttachRemove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The k-th point around (100, 50)-(140, 80): a grid over (90, 40)-(150, 90).
void pointOf(int k, int32_t* x, int32_t* y)
{
    *x = 90 + (k * 7) % 61;
    *y = 40 + (k * 13) % 51;
}

// A square clip attached to the root at the depth, moved to (100, 50) and
// drawn once (as a playing movie's frame is before its script runs); kept
// holds its handle. Its timeline, or null.
ScriptThread* attachSquare(Stage& s, const char* name, int32_t depth, RCScriptAtom* kept)
{
    coreplayer_test::HeadlessCorePlayer* player = s.player.get();
    RCScriptAtom symbol;
    symbol = nameAtom(player, "square");
    RCScriptAtom instance;
    instance = nameAtom(player, name);
    // The array holds plain atoms; symbol and instance keep the two strings counted until the call
    // is over.
    ScriptAtom attach[3] = {symbol.atom(), instance.atom(), ScriptAtom::integer(depth)};
    *kept = callClassicNative(player, classicMovieClipNative, 0, ScriptAtom::object(s.rootObject), attach, 3);
    ::ScriptObject* object = kept->atom().toScriptObject();
    ScriptThread* timeline = object ? object->getTimeline() : nullptr;
    // Null covers both a failed attach and an object without a timeline. Callers must test for it
    // before using the clip.
    if (!timeline)
        return nullptr;
    player->setTimelineProperty(timeline, 0, 100);
    player->setTimelineProperty(timeline, 1, 50);
    // Everything is invalidated first, so the update that follows has the whole stage to draw,
    // including the clip at its new position.
    s.list->invalidateAll();
    s.list->updateScreen();
    return timeline;
}

void classicHitTests(benchmark::State& state, bool shape)
{
    Stage& s = Stage::instance();
    coreplayer_test::HeadlessCorePlayer* player = s.player.get();
    RCScriptAtom clip;
    // Depth 2000 lies above the 0 to 999 that classicAttachRemove uses and differs from the peer's
    // 2001, so the clips do not compete for a depth.
    if (!attachSquare(s, "target", 2000, &clip)) {
        state.SkipWithError("the target clip was not attached");
        return;
    }
    ::ScriptObject* target = clip.atom().toScriptObject();
    for (auto _ : state) {
        int hits = 0;
        // The x steps repeat after 61 tests and the y steps after 51. These share no factor, so
        // the points repeat after 61 * 51 = 3,111 tests, and 100,000 tests go round the grid about
        // 32 times.
        for (int k = 0; k < kHitTests; ++k) {
            int32_t x = 0;
            int32_t y = 0;
            // For k = 5 the point is (125, 54), inside the square; for k = 10 it is (99, 68), one
            // pixel left of it.
            pointOf(k, &x, &y);
            ScriptAtom args[3] = {ScriptAtom::integer(x), ScriptAtom::integer(y), ScriptAtom::boolean(shape)};
            const ScriptAtom hit = callClassicNative(player, classicMovieClipNative, 4, ScriptAtom::object(target), args, 3);
            // Only a boolean true counts as a hit; any other result adds 0.
            hits += hit == ScriptAtom::boolean(true) ? 1 : 0;
        }
        // Both sides test the same points, so equal hit counts show that two rows did comparable
        // work.
        state.counters["hits"] = hits;
        benchmark::DoNotOptimize(hits);
    }
    // The benchmark library may call this function several times, and removing the clip lets each
    // call attach to a free depth.
    callClassicNative(player, classicMovieClipNative, 19, ScriptAtom::object(target), nullptr, 0);
}

// The peer tests the same kind of node: a square clip attached from the
// library, seen through an ActionScript 3 display object bound to its node.
void scriptHitTests(benchmark::State& state, bool shape)
{
    Stage& s = Stage::instance();
    RCScriptAtom clip;
    ScriptThread* timeline = attachSquare(s, "peer", 2001, &clip);
    if (!timeline) {
        state.SkipWithError("the peer clip was not attached");
        return;
    }
    MethodFrameGuard running(s.core, s.held.context);
    ClassClosure* cls = s.toplevel->resolveClassById(kSpriteClassId);
    // Created without make, which would give it a new node of its own; here it has to take the
    // attached clip's node.
    auto* peer = static_cast<SpriteObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
    // Stored in held so the collector's root reaches the object during the loop. The next run
    // overwrites it, so only the latest peer is kept this way.
    s.held.target = peer;
    peer->setNode(timeline->rootNode());
    for (auto _ : state) {
        int hits = 0;
        for (int k = 0; k < kHitTests; ++k) {
            int32_t x = 0;
            int32_t y = 0;
            pointOf(k, &x, &y);
            // A direct C++ call with plain integers, whereas the classic row packs three atoms and
            // goes through the native handler for each point.
            hits += peer->_hitTest(true, x, y, shape, nullptr) ? 1 : 0;
        }
        state.counters["hits"] = hits;
        benchmark::DoNotOptimize(hits);
    }
}

void BM_HitTest(benchmark::State& state)
{
    Stage& s = Stage::instance();
    if (!s.failure.empty()) {
        state.SkipWithError(s.failure.c_str());
        return;
    }
    const bool shape = state.range(1) != 0;
    if (state.range(0) == 0)
        classicHitTests(state, shape);
    else
        scriptHitTests(state, shape);
}
// The first argument picks the side and the second the test, so the two bounds rows run next to
// each other, then the two shape rows.
BENCHMARK(BM_HitTest)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
