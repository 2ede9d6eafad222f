// On a core started as the product starts one: a late-bound call of a
// compiled (int, Number) -> Number method through its method environment (BaseExecMgr::call: the caller its
// recorded call shape chose unboxes, calls the entry adapter and boxes the result) against the same typed
// function called through std::function in the same run. The counter
// "gcBytesPerCall" reports the collector bytes the calls leave in use. The
// argument is the Number passed: 2 gives the integral result 6 (an integer
// Atom, nothing allocated), 2.5 gives 7.5, whose boxed result is the one
// allocation of the call.
#include "bench/objects/StartedBenchRuntime.h"

#include "tests/support/abc/AbcBuilder.h"

#include "vm/compiled/CompiledEntry.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using tolvane::Atom;

double typedBody(int32_t a, double b)
{
    return a * b;
}

double adapter(tolvane::MethodEnv*, int32_t, uint64_t* args)
{
    return typedBody(tolvane::slotInt(args[1]), tolvane::slotDouble(args[2]));
}

struct Fixture : StartedBenchRuntime {
    Fixture()
    {
        mgr = tolvane::BaseExecMgr::of(core);

        abctest::AbcBuilder b;
        abctest::MethodSpec f;
        f.paramTypes = {b.qname("", "int"), b.qname("", "Number")};
        f.returnType = b.qname("", "Number");
        uint32_t fIndex = b.method(f);
        b.body({fIndex, 1, 3, 0, 1, {0x47}, {}, {}});
        uint32_t init = b.method({});
        b.body({init, 1, 1, 0, 1, {0x47}, {}, {}});
        b.script({init, {abctest::Trait::method(b.qname("", "f"), 2, fIndex)}});
        tolvane::PoolObject* pool = loadContent(b.bytes());
        scriptEnv = scriptEnvOf(pool);
        receiver = scriptEnv->initGlobalObject()->toAtom();
        tolvane::MethodInfo* method = pool->methodAt(fIndex);
        method->setCompiled(reinterpret_cast<void (*)()>(&adapter), tolvane::MethodInfo::CompiledInvoker::kNumber);
        method->resolveSignature(toplevel);
        mgr->init(method, nullptr);
        env = keepEnv(tolvane::MethodEnv::create(gc, method, scriptEnv->scope()));
    }

    tolvane::BaseExecMgr* mgr = nullptr;
    tolvane::ScriptEnv* scriptEnv = nullptr;
    tolvane::MethodEnv* env = nullptr;
    Atom receiver = 0;
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

void BM_LateBoundCompiledCall(benchmark::State& state)
{
    Fixture& f = fixture();
    const double number = state.range(0) == 0 ? 2.0 : 2.5;
    Atom args[2] = {tolvane::integerToAtom(3), f.core->doubleToAtom(number)};
    const size_t before = f.gc->bytesInUse();
    int64_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.mgr->call(f.env, f.receiver, 2, args));
        ++calls;
    }
    // Net bytes: a collection during the run can free results again.
    const double grown = static_cast<double>(f.gc->bytesInUse()) - static_cast<double>(before);
    state.counters["gcBytesPerCall"] = calls ? grown / static_cast<double>(calls) : 0;
}
BENCHMARK(BM_LateBoundCompiledCall)->Arg(0)->Arg(1);

void BM_TypedFunctionThroughStdFunction(benchmark::State& state)
{
    std::function<double(int32_t, double)> call = &typedBody;
    int32_t a = 3;
    double b = state.range(0) == 0 ? 2.0 : 2.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(call(a, b));
    }
}
BENCHMARK(BM_TypedFunctionThroughStdFunction)->Arg(0)->Arg(1);

}  // namespace
