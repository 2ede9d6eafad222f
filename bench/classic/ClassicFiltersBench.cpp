// The classic filter and colour natives against the script filter and
// geometry classes, in the same run:
//
// BM_FilterObjects/0 - 100,000 classic drop-shadow filter objects, each
//                      constructed with eight arguments through its handler
//                      (class 1101) and its eleven properties read.
// BM_FilterObjects/1 - the same through the script DropShadowFilter class:
//                      constructed with the same eight arguments, the same
//                      eleven properties read through its natives.
// BM_ConcatChain/0   - a 1,000-element chain of classic ColorTransform
//                      objects concatenated into one (class 1105, index 1).
// BM_ConcatChain/1   - the same chain on script ColorTransform objects, each
//                      step a call of the class's concat method by name, as
//                      script makes it.
// BM_ConcatChain/2   - the floor: the same chain folded as bare arithmetic
//                      over the script objects' eight numbers.
#include "bench/classic/ClassicCoreRuntime.h"
#include "bench/classic/ClassicNativeCall.h"

#include "api/classic/ClassicFilterNatives.h"
#include "api/filters/FilterObjects.h"
#include "api/geom/GeometryClasses.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/Multiname.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace tolvane;

// Sets the filters built and read in one benchmark iteration, and is the factor that turns
// iterations into items in BM_FilterObjects.
constexpr int kFilterCount = 100000;
// Counts the concat steps, not the objects: each chain holds one more, because element 0 is the
// receiver that collects the result.
constexpr int kChainLength = 1000;

struct Held {
    PlayerToplevel* toplevel = nullptr;
};

// The first call of instance() builds both the script core and the classic player; nothing deletes
// the object, so no destructor of either side runs at program exit.
struct Runtime : ClassicCoreRuntime<Held> {
    static Runtime& instance()
    {
        static Runtime* shared = new Runtime;
        return *shared;
    }
    Runtime() : ClassicCoreRuntime("http://bench.test/filters.swf") {}
};

// One call of a handler; its result.
ScriptAtom callNative(void (*handler)(NativeCallInfo*), uintptr_t index, ScriptAtom thisValue, ScriptAtom* argv,
                      uint32_t argc, bool construct = false)
{
    return callClassicNative(Runtime::instance().classic.get(), handler, index, thisValue, argv, argc, construct);
}

// A number atom comes in two forms, and the type code picks the accessor that fits. An atom of a
// non-number type counts as 0, so a getter that returns one adds nothing to the sum.
double numberOf(ScriptAtom a)
{
    return a.isNumberType() ? (a.typeCode() == ScriptAtom::kTypeInteger ? a.intValue() : a.numberValue()) : 0;
}

void classicFilters(benchmark::State& state)
{
    Runtime& r = Runtime::instance();
    ClassicPlayer* player = r.classic.get();
    ScriptAtom args[8];
    // In constructor order: distance, angle, colour, alpha, blurX, blurY, strength and quality.
    // They must stay equal to the literals in scriptFilters, or the two rows no longer build the
    // same filter.
    const double values[8] = {6, 30, 0x102030, 0.75, 3, 2, 1.5, 2};
    // The plain atoms in args hold no count, so these copies keep the values referenced while the
    // same eight arguments serve every construct call.
    RCScriptAtom keptArgs[8];
    for (int k = 0; k < 8; ++k) {
        args[k].setDouble(values[k], player);
        keptArgs[k] = args[k];
    }
    for (auto _ : state) {
        double sum = 0;
        for (int n = 0; n < kFilterCount; ++n) {
            // Declared inside the loop, so each filter loses its count at the end of its pass;
            // that release is part of the timed work.
            RCScriptAtom object;
            object = ScriptAtom::ofPointer(player->newScriptObject(0), ScriptAtom::kObject);
            callNative(classicfilters::dropShadowFilterNative, 0, object.atom(), args, 8, true);
            // The getters sit at the odd indices, so the step of two visits 1, 3, 5 up to 21,
            // which makes eleven reads.
            for (uintptr_t getter = 1; getter <= 21; getter += 2) {
                const ScriptAtom v = callNative(classicfilters::dropShadowFilterNative, getter, object.atom(), nullptr, 0);
                sum += numberOf(v);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

void scriptFilters(benchmark::State& state)
{
    Runtime& r = Runtime::instance();
    AvmCore* core = r.core;
    for (auto _ : state) {
        double sum = 0;
        for (int n = 0; n < kFilterCount; ++n) {
            // The argument atoms are made again for each object, so their boxing is inside the
            // timing; the classic side prepares its arguments once before the loop.
            const Atom made = r.construct(kDropShadowFilterClassId,
                                          {core->doubleToAtom(6), core->doubleToAtom(30), core->uintToAtom(0x102030),
                                           core->doubleToAtom(0.75), core->doubleToAtom(3), core->doubleToAtom(2),
                                           core->doubleToAtom(1.5), core->intToAtom(2)});
            auto* f = static_cast<DropShadowFilterObject*>(atomToScriptObject(made));
            // These are direct C++ calls on the object, without a property lookup by name.
            sum += f->get_distance() + f->get_angle() + f->get_color() + f->get_alpha() + f->get_quality() +
                   f->get_inner() + f->get_knockout() + f->get_blurX() + f->get_blurY() + f->get_strength() +
                   f->get_hideObject();
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_FilterObjects(benchmark::State& state)
{
    if (state.range(0) == 0)
        classicFilters(state);
    else
        scriptFilters(state);
    // With items counted as filters, the reported rate is filters per second, the same unit in
    // both rows.
    state.SetItemsProcessed(state.iterations() * kFilterCount);
}

void classicChain(benchmark::State& state)
{
    Runtime& r = Runtime::instance();
    ClassicPlayer* player = r.classic.get();
    std::vector<RCScriptAtom> chain(kChainLength + 1);
    // The vector's storage is the objects' only holder the collector scans:
    // their counts keep them from the zero-count table, not from marking.
    const Krgc::GCRoot rooted(r.classicGc, chain.data(), chain.size() * sizeof(RCScriptAtom));
    // The vector must not grow from here on, because the root covers the address and byte size it
    // was given. The root is declared after the vector and is therefore destroyed first, while the
    // storage still exists.
    for (int n = 0; n <= kChainLength; ++n) {
        chain[n] = ScriptAtom::ofPointer(player->newScriptObject(0), ScriptAtom::kObject);
        ScriptAtom args[8];
        // Four multipliers come first, then four offsets. The red offset is (n % 3) * 0.5, so it
        // cycles through 0, 0.5 and 1; n = 5 gives 1. makeScriptChain uses the same numbers.
        const double values[8] = {1.001, 0.999, 1.0, 1.0, n % 3 * 0.5, 1, -1, 0};
        for (int k = 0; k < 8; ++k)
            args[k].setDouble(values[k], player);
        callNative(colorTransformNative, 0, chain[n].atom(), args, 8, true);
    }
    for (auto _ : state) {
        ScriptAtom into = chain[0].atom();
        for (int n = 1; n <= kChainLength; ++n) {
            ScriptAtom other = chain[n].atom();
            callNative(colorTransformNative, 1, into, &other, 1);
        }
        benchmark::DoNotOptimize(callNative(colorTransformNative, 103, into, nullptr, 0));
    }
}

// The script chain, made once; its storage is a collector root (the objects'
// counts keep them from the zero-count table, not from marking).
struct ScriptChain {
    // Raw pointers, counted by hand in makeScriptChain. The size must stay fixed while root refers
    // to this storage.
    std::vector<ColorTransformObject*> objects;
    std::unique_ptr<Krgc::GCRoot> root;
};

ScriptChain* makeScriptChain()
{
    Runtime& r = Runtime::instance();
    AvmCore* core = r.core;
    auto* made = new ScriptChain;
    // Sizing first fills the storage with null pointers and fixes its address. The root is then
    // registered before any object is made, so a collection during a later construct finds the
    // objects stored so far.
    made->objects.resize(kChainLength + 1);
    made->root = std::make_unique<Krgc::GCRoot>(r.gc, made->objects.data(),
                                                made->objects.size() * sizeof(ColorTransformObject*));
    std::vector<ColorTransformObject*>& chain = made->objects;
    for (int n = 0; n <= kChainLength; ++n) {
        const Atom value = r.construct(PlayerToplevel::kColorTransformClassId,
                                       {core->doubleToAtom(1.001), core->doubleToAtom(0.999), core->doubleToAtom(1),
                                        core->doubleToAtom(1), core->doubleToAtom(n % 3 * 0.5), core->doubleToAtom(1),
                                        core->doubleToAtom(-1), core->doubleToAtom(0)});
        auto* object = static_cast<ColorTransformObject*>(atomToScriptObject(value));
        // A raw pointer in the vector adds no count of its own, so one is taken here and kept for
        // the life of the program.
        object->incrementRef();
        chain[n] = object;
    }
    return made;
}

const std::vector<ColorTransformObject*>& scriptChainObjects()
{
    // Built by whichever road asks first, ahead of its timed loop; the script road and the
    // arithmetic road work on the same objects.
    static ScriptChain* chain = makeScriptChain();
    return chain->objects;
}

void scriptChain(benchmark::State& state)
{
    AvmCore* core = Runtime::instance().core;
    const std::vector<ColorTransformObject*>& chain = scriptChainObjects();
    // The public name as the newest API's code sees it.
    const uint32_t bits = uint32_t{1} << (PlayerAvmCore::kLastApiVersion - core->apiVersionFirst);
    Namespace* ns = core->namespaceForApi(
        core->internNamespace(core->newNamespace(core->kEmptyString, Namespace::kPublic, 0)), bits);
    const Multiname concat(ns, core->internConstantCString("concat"));
    Toplevel* toplevel = Runtime::instance().held.toplevel;
    VTable* vtable = chain[0]->vtable;
    // Every call in the loop has chain[0] as its receiver, so one vtable and one binding, looked
    // up before timing starts, hold for all of them.
    const uint32_t binding = toplevel->getBinding(vtable->traits, &concat);
    for (auto _ : state) {
        ColorTransformObject* into = chain[0];
        for (int n = 1; n <= kChainLength; ++n) {
            // Slot 0 carries the receiver and slot 1 the argument; the count of 1 passed below
            // covers the argument alone.
            Atom argv[2] = {into->toAtom(), chain[n]->toAtom()};
            toplevel->callPropertyWithBinding(into->toAtom(), &concat, 1, argv, vtable, binding);
        }
        benchmark::DoNotOptimize(into->slots.redMultiplier);
    }
}

void arithmeticChain(benchmark::State& state)
{
    const std::vector<ColorTransformObject*>& chain = scriptChainObjects();
    for (auto _ : state) {
        auto& into = chain[0]->slots;
        for (int n = 1; n <= kChainLength; ++n) {
            const auto& other = chain[n]->slots;
            // The offsets must be updated before the multipliers, since they need the old ones. On
            // a fresh chain, step 1 gives a red offset of 0 + 1.001 * 0.5 = 0.5005, and only then
            // does the multiplier become 1.002001; the other order would give 0.5010005.
            into.redOffset += into.redMultiplier * other.redOffset;
            into.greenOffset += into.greenMultiplier * other.greenOffset;
            into.blueOffset += into.blueMultiplier * other.blueOffset;
            into.alphaOffset += into.alphaMultiplier * other.alphaOffset;
            into.redMultiplier *= other.redMultiplier;
            into.greenMultiplier *= other.greenMultiplier;
            into.blueMultiplier *= other.blueMultiplier;
            into.alphaMultiplier *= other.alphaMultiplier;
        }
        benchmark::DoNotOptimize(into.redMultiplier);
    }
}

void BM_ConcatChain(benchmark::State& state)
{
    if (state.range(0) == 0)
        classicChain(state);
    else if (state.range(0) == 1)
        scriptChain(state);
    else
        arithmeticChain(state);
    // An item is one concat step, so the three roads report comparable rates.
    state.SetItemsProcessed(state.iterations() * kChainLength);
}

}  // namespace

BENCHMARK(BM_FilterObjects)->ArgName("script")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcatChain)->ArgName("road")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
