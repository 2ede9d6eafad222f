// The support routines compiled code calls for what it cannot bind: a
// late-bound get and a set of o.x on a dynamic object with eight properties,
// and a late-bound call of a compiled add(a:int, b:int):int through
// aotCallPropertyAtom. Each runs 10^7 times. The same loops are timed inside
// node (with its optimising compiler and with --jitless) in the same run;
// their ns per operation appear as counters ("node_ns", "node_jitless_ns")
// beside ours, and the program says so and leaves them out when node is not
// installed. The routines look every name up in full, with no inline cache.
#include "bench/NodePeer.h"
#include "bench/objects/StartedBenchRuntime.h"

#include "tests/support/abc/AbcBuilder.h"

#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/strings/String.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace tolvane;

constexpr int64_t kIterations = 10'000'000;

// The loops of the benchmarks below, for node: prints the ns per operation
// of get, set and call.
constexpr const char* kNodeScript = R"js(
const N = 1e7;
function timed(body) { const t0 = process.hrtime.bigint(); body(); return Number(process.hrtime.bigint() - t0) / N; }
const o = {a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, x: 8};
let sink = 0;
const get = timed(() => { let s = 0; for (let i = 0; i < N; i++) s += o.x; sink += s; });
const set = timed(() => { for (let i = 0; i < N; i++) o.x = i; });
class C { add(a, b) { return (a + b) | 0; } }
const c = new C();
const call = timed(() => { let s = 0; for (let i = 0; i < N; i++) s = (s + c.add(i, 1)) | 0; sink += s; });
console.log(get, set, call, sink === 0.5 ? "" : "");
)js";

struct NodeTimes {
    bool present = false;
    double get = 0, set = 0, call = 0;
};

// Runs the script with node and the given options; nothing when node is
// absent or fails.
NodeTimes timeInNode(const char* options)
{
    NodeTimes times;
    double numbers[3] = {};
    times.present = benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, options), numbers, 3);
    times.get = numbers[0];
    times.set = numbers[1];
    times.call = numbers[2];
    return times;
}

struct NodePeer {
    NodePeer()
    {
        optimising = timeInNode("");
        jitless = timeInNode("--jitless");
        if (!optimising.present)
            benchpeer::reportNodeMissing();
    }
    NodeTimes optimising;
    NodeTimes jitless;
};

const NodePeer& nodePeer()
{
    static const NodePeer* peer = new NodePeer;
    return *peer;
}

void reportNode(benchmark::State& state, double NodeTimes::*which)
{
    const NodePeer& peer = nodePeer();
    if (!peer.optimising.present)
        return;
    state.counters["node_ns"] = peer.optimising.*which;
    state.counters["node_jitless_ns"] = peer.jitless.*which;
}

// add(a:int, b:int):int
uintptr_t adapterOfAdd(MethodEnv*, int32_t, uint64_t* args)
{
    return intResult(slotInt(args[1]) + slotInt(args[2]));
}

struct Fixture : StartedBenchRuntime {
    Fixture()
    {
        mgr = BaseExecMgr::of(core);
        Namespace* ns = core->publicNamespaceForCurrentApi();
        object = keep(ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass->prototypePtr()));
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "x"}) {
            const Multiname property(ns, core->internConstantCString(name));
            toplevel->setProperty(object->toAtom(), &property, integerToAtom(1), object->vtable);
        }
        x = Multiname(ns, core->internConstantCString("x"));
        add = Multiname(ns, core->internConstantCString("add"));
        makeInstance();
    }

    // An instance of a class C whose add is compiled; env is its script's.
    void makeInstance()
    {
        abctest::AbcBuilder b;
        abctest::MethodSpec addSpec;
        addSpec.paramTypes = {b.qname("", "int"), b.qname("", "int")};
        addSpec.returnType = b.qname("", "int");
        const uint32_t addIndex = b.method(addSpec);
        abctest::ClassSpec c;
        c.name = b.qname("", "C");
        c.superName = b.qname("", "Object");
        c.iinit = b.method({});
        c.cinit = b.method({});
        c.instanceTraits = {abctest::Trait::method(b.qname("", "add"), 1, addIndex)};
        const uint32_t classIndex = b.addClass(c);
        const uint32_t init = b.method({});
        for (uint32_t m : {addIndex, c.iinit, c.cinit, init})
            b.body({m, 1, 2, 0, 1, {0x47}, {}, {}});
        b.script({init, {abctest::Trait::classTrait(c.name, 0, classIndex)}});
        PoolObject* pool = loadContent(b.bytes());
        MethodInfo* method = pool->methodAt(addIndex);
        method->setCompiled(reinterpret_cast<void (*)()>(&adapterOfAdd), MethodInfo::CompiledInvoker::kGeneral);
        ScriptEnv* script = scriptEnvOf(pool);
        VTable* ivtable = instanceVTable(pool, classIndex, script);
        mgr->init(method, nullptr);
        instance = keep(newInstance(ivtable));
        env = script;
    }

    BaseExecMgr* mgr = nullptr;
    ScriptObject* object = nullptr;
    ScriptObject* instance = nullptr;
    MethodEnv* env = nullptr;
    Multiname x;
    Multiname add;
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

void BM_LateBoundGet(benchmark::State& state)
{
    Fixture& f = fixture();
    const Atom o = f.object->toAtom();
    for (auto _ : state)
        benchmark::DoNotOptimize(aotGetPropertyOfAtom(f.toplevel, &f.x, o));
    reportNode(state, &NodeTimes::get);
}
BENCHMARK(BM_LateBoundGet)->Iterations(kIterations)->Unit(benchmark::kNanosecond);

void BM_LateBoundSet(benchmark::State& state)
{
    Fixture& f = fixture();
    const Atom o = f.object->toAtom();
    int32_t i = 0;
    for (auto _ : state)
        aotSetPropertyOfAtomToAtom(f.toplevel, &f.x, o, integerToAtom(++i & 0xFFFF));
    reportNode(state, &NodeTimes::set);
}
BENCHMARK(BM_LateBoundSet)->Iterations(kIterations)->Unit(benchmark::kNanosecond);

void BM_LateBoundCallOfCompiledMethod(benchmark::State& state)
{
    Fixture& f = fixture();
    const Atom receiver = f.instance->toAtom();
    constexpr uint32_t kObjectIntInt = 0x17700000;
    int32_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(aotCallPropertyAtomV(f.env, &f.add, receiver, kObjectIntInt, receiver, ++i, 1));
    reportNode(state, &NodeTimes::call);
}
BENCHMARK(BM_LateBoundCallOfCompiledMethod)->Iterations(kIterations)->Unit(benchmark::kNanosecond);

}  // namespace
