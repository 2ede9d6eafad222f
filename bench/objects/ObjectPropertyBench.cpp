// Property access of script objects against absl::flat_hash_map<uintptr_t,
// uintptr_t> in the same run, on the same interned keys (the map holds the
// keys' Atom words and looks them up with its own hash):
//   - a dynamic read of an own property (getAtomProperty), and of a property
//     three delegates up the prototype chain, whose objects have tables of
//     their own that do not hold it;
//   - a dynamic write over a present property (setAtomProperty);
//   - Toplevel::getProperty of a declared String slot (the binding lookup
//     in the Traits, then the slot read).
// Each iteration handles every key once; compare the times per item.
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// for medians.
#include "bench/objects/StartedBenchRuntime.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/values/strings/String.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using tolvane::Atom;
using tolvane::ScriptObject;

constexpr int kKeys = 64;

// The runtime, the keys and the objects of every benchmark, made once.
struct Fixture : StartedBenchRuntime {
    Fixture()
    {
        root = new Krgc::GCRoot(gc, kept, sizeof kept);

        tolvane::ContentBlock block;
        const uint32_t bag = block.addClass("Bag", "Object", true);
        const uint32_t point = block.addClass(
            "Point", "Object", false,
            {abctest::Trait::slot(block.qname("x"), 1, block.qname("Number")),
             abctest::Trait::slot(block.qname("y"), 2, block.qname("Number")),
             abctest::Trait::slot(block.qname("label"), 3, block.qname("String"))});
        tolvane::PoolObject* pool = loadContent(block.bytes());
        tolvane::ScriptEnv* script = scriptEnvOf(pool);
        tolvane::VTable* bags = instanceVTable(pool, bag, script);
        tolvane::VTable* points = instanceVTable(pool, point, script);

        for (int i = 0; i < kKeys; ++i) {
            const std::string text = "property" + std::to_string(i);
            keys.push_back(core->internLatin1(text)->toAtom());
        }
        own = keep(newInstance(bags));
        for (int i = 0; i < kKeys; ++i) {
            own->setAtomProperty(keys[i], tolvane::integerToAtom(i));
            map.insert_or_assign(keys[i], tolvane::integerToAtom(i));
        }
        // far -> three objects with tables of other names -> the owner.
        ScriptObject* owner = keep(newInstance(bags));
        for (int i = 0; i < kKeys; ++i)
            owner->setAtomProperty(keys[i], tolvane::integerToAtom(i));
        ScriptObject* chain = owner;
        for (int level = 0; level < 3; ++level) {
            ScriptObject* next = keep(ScriptObject::create(bags, chain));
            for (int i = 0; i < 8; ++i)
                next->setAtomProperty(core->internLatin1("other" + std::to_string(level * 8 + i))->toAtom(),
                                      tolvane::integerToAtom(i));
            chain = next;
        }
        far = chain;

        slotted = keep(newInstance(points));
        // A String slot: reading it boxes nothing.
        slotName = tolvane::Multiname(core->publicNamespaceForCurrentApi(), core->internLatin1("label"));
        toplevel->setProperty(slotted->toAtom(), &slotName, core->internLatin1("a label")->toAtom(),
                                       slotted->vtable);
    }

    ScriptObject* keep(ScriptObject* object)
    {
        kept[keptCount++] = object;
        return object;
    }

    static Fixture& instance()
    {
        static Fixture fixture;
        return fixture;
    }

    RCPtr<ScriptObject*> kept[8];
    int keptCount = 0;
    Krgc::GCRoot* root;
    std::vector<Atom> keys;
    absl::flat_hash_map<uintptr_t, uintptr_t> map;
    ScriptObject* own;
    ScriptObject* far;
    ScriptObject* slotted;
    tolvane::Multiname slotName;
};

void BM_OwnPropertyRead(benchmark::State& state)
{
    Fixture& f = Fixture::instance();
    for (auto _ : state) {
        for (Atom key : f.keys)
            benchmark::DoNotOptimize(f.own->getAtomProperty(key));
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_OwnPropertyRead);

void BM_ThreeDelegatesUpRead(benchmark::State& state)
{
    Fixture& f = Fixture::instance();
    for (auto _ : state) {
        for (Atom key : f.keys)
            benchmark::DoNotOptimize(f.far->getAtomProperty(key));
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ThreeDelegatesUpRead);

void BM_PropertyWrite(benchmark::State& state)
{
    Fixture& f = Fixture::instance();
    Atom value = tolvane::integerToAtom(1);
    for (auto _ : state) {
        for (Atom key : f.keys)
            f.own->setAtomProperty(key, value);
        value ^= Atom{1} << tolvane::kAtomTagBits;
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_PropertyWrite);

void BM_GetPropertySlot(benchmark::State& state)
{
    Fixture& f = Fixture::instance();
    tolvane::Toplevel* toplevel = f.toplevel;
    const Atom obj = f.slotted->toAtom();
    tolvane::VTable* vtable = f.slotted->vtable;
    for (auto _ : state) {
        for (int i = 0; i < kKeys; ++i)
            benchmark::DoNotOptimize(toplevel->getProperty(obj, &f.slotName, vtable));
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_GetPropertySlot);

void BM_AbslFind(benchmark::State& state)
{
    Fixture& f = Fixture::instance();
    for (auto _ : state) {
        for (Atom key : f.keys)
            benchmark::DoNotOptimize(f.map.find(key)->second);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_AbslFind);

void BM_AbslInsertOrAssign(benchmark::State& state)
{
    Fixture& f = Fixture::instance();
    uintptr_t value = tolvane::integerToAtom(1);
    for (auto _ : state) {
        for (Atom key : f.keys)
            f.map.insert_or_assign(key, value);
        value ^= uintptr_t{1} << tolvane::kAtomTagBits;
        benchmark::DoNotOptimize(f.map);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_AbslInsertOrAssign);

}  // namespace
