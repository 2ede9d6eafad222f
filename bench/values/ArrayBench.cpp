// Arrays: push of 1,000,000 ints and of 1,000,000 doubles, the sum of the
// ints read back by index, and a NUMERIC sort of 100,000 random doubles;
// vectors: Vector.<int> and Vector.<Number> of 1,000,000 elements filled by
// index and summed. The same workloads run inside node (Array push of both,
// indexed sum, sort((a, b) => a - b), Int32Array and Float64Array) in the
// same run; its ns per operation appear as the counter "node_ns" beside ours
// (left out, with a note, when node is not installed).
#include "bench/NodePeer.h"
#include "bench/objects/BenchRuntime.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/PoolObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/arrays/ArraySorter.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

constexpr uint32_t kPushCount = 1000000;
constexpr uint32_t kSortCount = 100000;

enum Workload {
    kPush,
    kIndexedSum,
    kNumericSort,
    kIntVectorFillSum,
    kDoubleVectorFillSum,
    kPushDouble,
    kWorkloadCount
};

// The doubles to sort, from a fixed generator shared with the node script.
std::vector<double> sortInput()
{
    std::vector<double> values(kSortCount);
    uint32_t state = 12345;
    for (double& v : values) {
        state = state * 1103515245u + 12345u;
        v = static_cast<double>((state >> 8) & 0xFFFFFF) / 16.0 - 500000.0;
    }
    return values;
}

constexpr const char* kNodeScript = R"js(
const N = 1000000, M = 100000;
const input = new Array(M);
let state = 12345;
for (let i = 0; i < M; i++) {
  state = (Math.imul(state, 1103515245) + 12345) >>> 0;
  input[i] = ((state >>> 8) & 0xFFFFFF) / 16 - 500000;
}
function time(op, runs) {
  for (let i = 0; i < 2; i++) op();
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < runs; i++) op();
  return Number(process.hrtime.bigint() - t0) / runs;
}
let filled = null;
const push = () => { const a = []; for (let i = 0; i < N; i++) a.push(i); filled = a; return a.length; };
push();
const pushDoubles = () => { const a = []; for (let i = 0; i < N; i++) a.push(i + 0.5); return a.length; };
const sum = () => { let s = 0; for (let i = 0; i < filled.length; i++) s += filled[i]; return s; };
const sort = () => input.slice().sort((a, b) => a - b).length;
const ints = () => {
  const v = new Int32Array(N); for (let i = 0; i < N; i++) v[i] = i;
  let s = 0; for (let i = 0; i < N; i++) s += v[i]; return s;
};
const doubles = () => {
  const v = new Float64Array(N); for (let i = 0; i < N; i++) v[i] = i + 0.5;
  let s = 0; for (let i = 0; i < N; i++) s += v[i]; return s;
};
console.log([time(push, 10), time(sum, 20), time(sort, 10), time(ints, 20), time(doubles, 20), time(pushDoubles, 10)].join(" "));
)js";

struct NodePeer {
    NodePeer()
    {
        present = benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, ""), times, kWorkloadCount);
        if (!present)
            benchpeer::reportNodeMissing();
    }
    bool present = false;
    double times[kWorkloadCount] = {};
};

const NodePeer& nodePeer()
{
    static const NodePeer* peer = new NodePeer;
    return *peer;
}

void reportPeer(benchmark::State& state, Workload workload)
{
    const NodePeer& peer = nodePeer();
    if (peer.present)
        state.counters["node_ns"] = peer.times[workload];
}

// Pushes kPushCount values, one a call, onto a new array each iteration;
// valueOf makes the i-th value.
template <class ValueOf>
void pushAll(benchmark::State& state, Workload workload, ValueOf valueOf)
{
    BenchRuntime f;
    ArrayClass* arrays = ArrayClass::of(f.runtime->toplevel);
    for (auto _ : state) {
        ArrayObject* a = arrays->newArray();
        for (uint32_t i = 0; i < kPushCount; ++i) {
            const Atom value = valueOf(f.core, i);
            a->push(&value, 1);
        }
        benchmark::DoNotOptimize(a->getLength());
    }
    reportPeer(state, workload);
}

void BM_ArrayPush(benchmark::State& state)
{
    pushAll(state, kPush, [](AvmCore*, uint32_t i) { return integerToAtom(static_cast<int32_t>(i)); });
}
BENCHMARK(BM_ArrayPush)->Unit(benchmark::kMillisecond);

// The same with doubles (i + 0.5), each boxed as it is pushed.
void BM_ArrayPushDouble(benchmark::State& state)
{
    pushAll(state, kPushDouble,
            [](AvmCore* core, uint32_t i) { return core->doubleToAtom(static_cast<double>(i) + 0.5); });
}
BENCHMARK(BM_ArrayPushDouble)->Unit(benchmark::kMillisecond);

// The element read of compiled code, with its integer shortcut. The sum is
// returned, not handed to DoNotOptimize inside the loop's function: that
// would keep it in memory, and a store and load on every element would be
// measured with the read.
double indexedSum(AvmCore* core, ArrayObject* a)
{
    double sum = 0;
    const int32_t length = static_cast<int32_t>(a->getLength());
    for (int32_t i = 0; i < length; ++i) {
        const Atom v = a->getIntProperty(i);
        if (isIntegerAtom(v)) [[likely]]
            sum += integerAtomValue(v);
        else
            sum += core->atomToNumber(v);
    }
    return sum;
}

void BM_ArrayIndexedSum(benchmark::State& state)
{
    BenchRuntime f;
    ArrayObject* a = ArrayClass::of(f.runtime->toplevel)->newArray();
    for (uint32_t i = 0; i < kPushCount; ++i) {
        const Atom value = integerToAtom(static_cast<int32_t>(i));
        a->push(&value, 1);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(indexedSum(f.core, a));
    reportPeer(state, kIndexedSum);
}
BENCHMARK(BM_ArrayIndexedSum)->Unit(benchmark::kMillisecond);

void BM_ArrayNumericSort(benchmark::State& state)
{
    BenchRuntime f;
    Toplevel* toplevel = f.runtime->toplevel;
    ArrayClass* arrays = ArrayClass::of(toplevel);
    std::vector<Atom> values;
    for (double v : sortInput())
        values.push_back(f.core->doubleToAtom(v));
    const Atom flags = integerToAtom(ArraySorter::kNumeric);
    ArrayObject* args = arrays->newArrayFromValues(&flags, 1);
    for (auto _ : state) {
        // The copy is part of the work, as the node side slices first.
        ArrayObject* a = arrays->newArrayFromValues(values.data(), kSortCount);
        benchmark::DoNotOptimize(ArrayClass::genericSort(toplevel, a->toAtom(), args));
    }
    reportPeer(state, kNumericSort);
}
BENCHMARK(BM_ArrayNumericSort)->Unit(benchmark::kMillisecond);

// The vector classes of the benchmark runtime, made once.
void makeVectorClasses(ToplevelRuntime* runtime)
{
    static const bool made = [runtime] {
        const struct {
            const char* name;
            ToplevelRuntime::ClassCreator creator;
        } classes[] = {
            {"Vector$object", [](VTable* v) -> ClassClosure* { return ObjectVectorClass::create(v); }},
            {"Vector$int", [](VTable* v) -> ClassClosure* { return IntVectorClass::create(v); }},
            {"Vector$double", [](VTable* v) -> ClassClosure* { return DoubleVectorClass::create(v); }},
        };
        const auto& names = ToplevelRuntime::builtinClassNames();
        for (const auto& c : classes) {
            for (uint32_t index = 0; index < names.size(); ++index) {
                if (names[index] == c.name)
                    runtime->newClass(runtime->builtinPool->classAt(index), nullptr, c.creator);
            }
        }
        return true;
    }();
    (void)made;
}

// Fills a new vector of kPushCount elements by index and sums it back,
// through the typed element access of compiled code.
template <class Vector, class T>
double fillAndSum(Vector* v, T offset)
{
    for (uint32_t i = 0; i < kPushCount; ++i)
        v->setElement(i, static_cast<T>(i) + offset);
    double sum = 0;
    for (uint32_t i = 0; i < kPushCount; ++i)
        sum += v->getElement(i);
    return sum;
}

void BM_IntVectorFillSum(benchmark::State& state)
{
    BenchRuntime f;
    makeVectorClasses(f.runtime);
    IntVectorClass* ints = IntVectorClass::of(f.runtime->toplevel);
    for (auto _ : state)
        benchmark::DoNotOptimize(fillAndSum(ints->newVector(kPushCount), int32_t{0}));
    reportPeer(state, kIntVectorFillSum);
}
BENCHMARK(BM_IntVectorFillSum)->Unit(benchmark::kMillisecond);

void BM_DoubleVectorFillSum(benchmark::State& state)
{
    BenchRuntime f;
    makeVectorClasses(f.runtime);
    DoubleVectorClass* doubles = DoubleVectorClass::of(f.runtime->toplevel);
    for (auto _ : state)
        benchmark::DoNotOptimize(fillAndSum(doubles->newVector(kPushCount), 0.5));
    reportPeer(state, kDoubleVectorFillSum);
}
BENCHMARK(BM_DoubleVectorFillSum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
