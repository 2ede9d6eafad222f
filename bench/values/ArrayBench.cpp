// Arrays: push of 1,000,000 ints, the sum of them read back by index, and a
// NUMERIC sort of 100,000 random doubles. The same workloads run inside node
// (Array push, indexed sum, sort((a, b) => a - b)) in the same run; its ns
// per operation appear as the counter "node_ns" beside ours (left out, with
// a note, when node is not installed).
#include "bench/objects/BenchRuntime.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/arrays/ArraySorter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

constexpr uint32_t kPushCount = 1000000;
constexpr uint32_t kSortCount = 100000;

enum Workload { kPush, kIndexedSum, kNumericSort, kWorkloadCount };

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
const sum = () => { let s = 0; for (let i = 0; i < filled.length; i++) s += filled[i]; return s; };
const sort = () => input.slice().sort((a, b) => a - b).length;
console.log([time(push, 10), time(sum, 20), time(sort, 10)].join(" "));
)js";

struct NodePeer {
    NodePeer()
    {
        char script[] = "/tmp/array-bench-js-XXXXXX";
        const int fd = mkstemp(script);
        const std::string text = kNodeScript;
        const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0)
            close(fd);
        if (written) {
            if (FILE* pipe = popen((std::string("node ") + script + " 2>/dev/null").c_str(), "r")) {
                present = true;
                for (double& t : times)
                    present = present && std::fscanf(pipe, "%lf", &t) == 1;
                pclose(pipe);
            }
        }
        unlink(script);
        if (!present)
            std::fprintf(stderr, "node is not installed: the comparison with node is left out\n");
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

void BM_ArrayPush(benchmark::State& state)
{
    BenchRuntime f;
    ArrayClass* arrays = ArrayClass::of(f.runtime->toplevel);
    for (auto _ : state) {
        ArrayObject* a = arrays->newArray();
        for (uint32_t i = 0; i < kPushCount; ++i) {
            const Atom value = integerToAtom(static_cast<int32_t>(i));
            a->push(&value, 1);
        }
        benchmark::DoNotOptimize(a->getLength());
    }
    reportPeer(state, kPush);
}
BENCHMARK(BM_ArrayPush)->Unit(benchmark::kMillisecond);

void BM_ArrayIndexedSum(benchmark::State& state)
{
    BenchRuntime f;
    ArrayObject* a = ArrayClass::of(f.runtime->toplevel)->newArray();
    for (uint32_t i = 0; i < kPushCount; ++i) {
        const Atom value = integerToAtom(static_cast<int32_t>(i));
        a->push(&value, 1);
    }
    for (auto _ : state) {
        // The element read of compiled code, with its integer shortcut.
        double sum = 0;
        const int32_t length = static_cast<int32_t>(a->getLength());
        for (int32_t i = 0; i < length; ++i) {
            const Atom v = a->getIntProperty(i);
            sum += isIntegerAtom(v) ? integerAtomValue(v) : f.core->atomToNumber(v);
        }
        benchmark::DoNotOptimize(sum);
    }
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

}  // namespace

BENCHMARK_MAIN();
