// The classic Array and String natives on the workloads native player code
// gives them: sort(16) of 100,000 shuffled numbers, sort() of 100,000
// strings, sortOn(['a', 'b'], [16, 0]) of 10,000 objects, and split and
// join of a megabyte of text. The same calls run in node --jitless (its
// interpreter; the JIT would make the comparison one with compiled code) in
// the same run; its ns per operation appear as the counter "node_ns" (left
// out, with a note, when node is not installed). Each sort starts from a
// fresh copy of its input, made outside the timing.
#include "bench/NodePeer.h"
#include "bench/classic/ClassicBenchPlayer.h"

#include "player/classic/model/ScriptObject.h"
#include "player/classic/natives/ClassicArrayNatives.h"
#include "player/classic/natives/ClassicStringNatives.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/RCPtr.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// These sizes are repeated as literals in the node script (N, M and 1048576), which can't see
// them. Change both together, or node_ns describes a different amount of work.
constexpr int kSortCount = 100000;
constexpr int kSortOnCount = 10000;
constexpr int kTextBytes = 1 << 20;

// Each value is an index into NodePeer::times, so the order must match the order of the time(...)
// lines the script prints. A new workload goes before kWorkloadCount, which sizes the array.
enum Workload { kNumericSort, kStringSort, kSortOn, kSplit, kJoin, kWorkloadCount };

// The same pseudo-random sequence as the node script.
std::vector<int32_t> shuffled(int n) {
    std::vector<int32_t> values(static_cast<size_t>(n));
    uint32_t state = 12345;
    for (int32_t& v : values) {
        // Unsigned arithmetic wraps modulo 2^32, which the script reproduces with Math.imul and
        // >>> 0. From 12345 the first state is 3554416254; shifted right by 8 and masked to 20
        // bits it gives 252950. Values therefore lie in 0 to 1048575 and may repeat.
        state = state * 1103515245u + 12345u;
        v = static_cast<int32_t>((state >> 8) & 0xFFFFF);
    }
    return values;
}

// "w" and a number, then ",", to a megabyte.
std::string textOfWords() {
    std::string text;
    // The size is tested before each append, so the text may run up to four bytes past a megabyte
    // and always ends with a comma. The script's loop has the same condition and builds the same
    // text.
    for (int k = 0; static_cast<int>(text.size()) < kTextBytes; ++k) {
        text += "w" + std::to_string(k % 1000) + ",";
    }
    return text;
}

// Each operation runs twice untimed to warm up, then the average of its timed runs is printed in
// nanoseconds. The five averages go out on one line, separated by spaces, for takeNumbers to read.
constexpr const char* kNodeScript = R"js(
const N = 100000, M = 10000;
function shuffled(n) {
  const out = new Array(n); let state = 12345;
  for (let i = 0; i < n; i++) { state = (Math.imul(state, 1103515245) + 12345) >>> 0; out[i] = (state >>> 8) & 0xFFFFF; }
  return out;
}
const numbers = shuffled(N);
const strings = numbers.map(v => "s" + v);
const pairs = shuffled(M).map((v, i) => ({a: v % 100, b: "n" + (v >>> 7)}));
let text = ""; for (let k = 0; text.length < 1048576; k++) text += "w" + (k % 1000) + ",";
const parts = text.split(",");
function time(op, runs) {
  for (let i = 0; i < 2; i++) op();
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < runs; i++) op();
  return Number(process.hrtime.bigint() - t0) / runs;
}
const cmpText = (x, y) => (x < y ? -1 : x > y ? 1 : 0);
console.log([
  time(() => numbers.slice().sort((x, y) => x - y).length, 5),
  time(() => strings.slice().sort().length, 5),
  time(() => pairs.slice().sort((x, y) => (x.a - y.a) || cmpText(x.b, y.b)).length, 5),
  time(() => text.split(",").length, 10),
  time(() => parts.join(",").length, 10),
].join(" "));
)js";

struct NodePeer {
    NodePeer()
    {
        // The default initialisers of present and times, though declared below, have already run
        // here, so the array is zeroed before it is handed over.
        present = benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, "--jitless"), times, kWorkloadCount);
        if (!present)
            benchpeer::reportNodeMissing();
    }
    bool present = false;
    double times[kWorkloadCount] = {};
};

void reportPeer(benchmark::State& state, Workload workload) {
    // The static makes the script run once, at the first report, however often the framework
    // re-enters a benchmark while choosing iteration counts. Callers report after their timing
    // loop, so the wait for node is not measured.
    static const NodePeer* peer = new NodePeer;
    if (peer->present) {
        state.counters["node_ns"] = peer->times[workload];
    }
}

ScriptAtom objectAtom(ScriptObject* obj) {
    return ScriptAtom::ofPointer(obj, ScriptAtom::kObject);
}

// One call of a table's handler; the result.
ScriptAtom callNative(void (*handler)(NativeCallInfo*), uintptr_t index, ScriptAtom thisValue,
                      std::vector<ScriptAtom> arguments) {
    // The braces zero the fields not set below, so isConstructor stays 0 and this is a plain call.
    NativeCallInfo call{};
    call.player = ClassicBenchPlayer::instance().player;
    call.argc = static_cast<int32_t>(arguments.size());
    // The arguments were passed by value, so argv points into this call's own copy, which lives
    // only until the return. A handler that writes to argv can't change what the next iteration
    // passes.
    call.argv = arguments.data();
    call.result = ScriptAtom::undefined();
    call.thisAtom = thisValue;
    call.methodIndex = index;
    handler(&call);
    return call.result;
}

ScriptAtom text(const std::string& s) {
    ScriptAtom a;
    a.setCString(ClassicBenchPlayer::instance().player, s.c_str(), 10);
    return a;
}

// Sorts a fresh array of the values each iteration.
void sortEach(benchmark::State& state, const std::vector<ScriptAtom>& values, std::vector<ScriptAtom> arguments,
              uintptr_t method) {
    TestClassicPlayer* player = ClassicBenchPlayer::instance().player;
    for (auto _ : state) {
        // The sort reorders the array itself, so reusing one would time already sorted input from
        // the second iteration on. Building the new array is kept off the clock.
        state.PauseTiming();
        Krgc::RCPtr<ScriptObject*> array(player->newArrayObject(static_cast<int>(values.size())));
        for (const ScriptAtom v : values) {
            array->appendElement(v, 0);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(callNative(ClassicArrayNatives::dispatch, method, objectAtom(array), arguments));
    }
}

void BM_NumericSort(benchmark::State& state) {
    std::vector<ScriptAtom> values;
    for (const int32_t v : shuffled(kSortCount)) {
        values.push_back(ScriptAtom::integer(v));
    }
    sortEach(state, values, {ScriptAtom::integer(16)}, ClassicArrayNatives::kSort);
    reportPeer(state, kNumericSort);
}

void BM_StringSort(benchmark::State& state) {
    TestClassicPlayer* player = ClassicBenchPlayer::instance().player;
    // The strings stay reachable from a kept array: each goes into it as it
    // is made, before anything else is allocated.
    ScriptObject* holder = player->keep(player->newArrayObject(kSortCount));
    for (const int32_t v : shuffled(kSortCount)) {
        holder->appendElement(text("s" + std::to_string(v)), 0);
    }
    std::vector<ScriptAtom> values;
    for (int32_t k = 0; k < kSortCount; ++k) {
        ScriptAtom value;
        // The atoms are read back in insertion order, so sortEach gets the same shuffled sequence
        // as the script's strings.
        holder->getElement(k, &value);
        values.push_back(value);
    }
    sortEach(state, values, {}, ClassicArrayNatives::kSort);
    reportPeer(state, kStringSort);
}

void BM_SortOnTwoFields(benchmark::State& state) {
    TestClassicPlayer* player = ClassicBenchPlayer::instance().player;
    std::vector<ScriptAtom> values;
    for (const int32_t v : shuffled(kSortOnCount)) {
        ScriptObject* pair = player->keep(player->newScriptObject(0));
        // For the first value, 252950, the pair is a = 50 and b = "n1976". With 10,000 objects
        // sharing at most 100 values of a, ties are common and the second field has to decide
        // them.
        pair->setVariable(player->internName("a"), ScriptAtom::integer(v % 100), 0);
        pair->setVariable(player->internName("b"), text("n" + std::to_string(v >> 7)), 0);
        values.push_back(objectAtom(pair));
    }
    ScriptObject* fields = player->keep(player->newArrayObject(2));
    fields->appendElement(text("a"), 0);
    fields->appendElement(text("b"), 0);
    // Options pair with fields by position: 16 goes with "a" and 0 with "b". The script's
    // comparator mirrors this, subtracting a and comparing b as text only when a is equal.
    ScriptObject* options = player->keep(player->newArrayObject(2));
    options->appendElement(ScriptAtom::integer(16), 0);
    options->appendElement(ScriptAtom::integer(0), 0);
    sortEach(state, values, {objectAtom(fields), objectAtom(options)}, ClassicArrayNatives::kSortOn);
    reportPeer(state, kSortOn);
}

void BM_SplitMegabyte(benchmark::State& state) {
    TestClassicPlayer* player = ClassicBenchPlayer::instance().player;
    ScriptObject* holder = player->keep(player->newScriptObject(0));
    holder->setVariable(player->internName("text"), text(textOfWords()), 0);
    // The lookup is dereferenced directly because the variable was set on the line above. The kept
    // holder keeps the string reachable through the loop.
    const ScriptAtom s = holder->findVariable(player->internName("text"))->m_value.atom();
    const ScriptAtom comma = text(",");
    for (auto _ : state) {
        const ScriptAtom parts = callNative(ClassicStringNatives::dispatch, ClassicStringNatives::kSplit, s, {comma});
        benchmark::DoNotOptimize(parts);
    }
    reportPeer(state, kSplit);
}

void BM_JoinMegabyte(benchmark::State& state) {
    TestClassicPlayer* player = ClassicBenchPlayer::instance().player;
    const ScriptAtom parts = callNative(ClassicStringNatives::dispatch, ClassicStringNatives::kSplit,
                                        text(textOfWords()), {text(",")});
    // The split is setup and runs once, outside the timing. Its array is the receiver of every
    // join below, so it has to outlive the loop.
    player->keep(parts.objectValue());
    const ScriptAtom comma = text(",");
    for (auto _ : state) {
        benchmark::DoNotOptimize(callNative(ClassicArrayNatives::dispatch, ClassicArrayNatives::kJoin, parts, {comma}));
    }
    reportPeer(state, kJoin);
}

}  // namespace

// The unit changes only how the benchmark's own times are shown; node_ns stays in nanoseconds. A
// row of 5 ms compares with a node_ns of 5,000,000.
BENCHMARK(BM_NumericSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOnTwoFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinMegabyte)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
