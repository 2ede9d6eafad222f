// The classic value natives on the core player, called through their
// handlers as the classic native dispatch calls them: over 1,000,000 time
// values of the years 1019 to 2966 under America/New_York, setTime and the
// nine local field getters of one Date, and the Date's text form (index 19);
// parseInt and parseFloat of a megabyte of number texts (one call per text,
// 131,072 texts) and escape of a megabyte of mixed text (one call). The same
// calls run in node --jitless (its interpreter; the JIT would make the
// comparison one with compiled code) in the same run, on the same values
// made by the same formulas; its ns per iteration appear as the counter
// "node_ns" (left out, with a note, when node is not installed).
#include "bench/NodePeer.h"
#include "bench/classic/ClassicBenchPlayer.h"
#include "bench/classic/ClassicNativeCall.h"

#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/natives/ClassicDate.h"
#include "player/core/classic/ClassicCoreNatives.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/security/SecurityContextTable.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTimeCount = 1000000;
constexpr int kTextBytes = 1 << 20;
constexpr int kNumberTextBytes = 8;  // each number text, padded with spaces
constexpr const char* kZone = "America/New_York";

enum Workload { kDateGetters, kDateText, kParseInt, kParseFloat, kEscape, kWorkloadCount };

// Time value k: 1,000,000 values about 17.5 hours apart from 1019 on.
double timeValue(int k) {
    return std::floor(-3e13 + k * 63000000.7);
}

// Number text k of the parseInt and parseFloat workloads.
std::string numberText(int k, bool fraction) {
    static const char* const kInts[] = {"0x1F", "017", "-42", "9999", "z12"};
    static const char* const kFloats[] = {"3.25", "-0.5e3", "1e-7", "42", ".5x"};
    std::string text = (fraction ? kFloats : kInts)[k % 5];
    text += std::to_string(k % 10);
    text.resize(kNumberTextBytes, ' ');
    return text;
}

// 1 MB of letters, digits, spaces, punctuation and UTF-8 pairs.
std::string mixedText() {
    std::string text;
    for (int k = 0; static_cast<int>(text.size()) < kTextBytes; ++k) {
        text += "word" + std::to_string(k % 100) + (k % 3 ? " " : ", \xC3\xA9-");
    }
    text.resize(kTextBytes);
    return text;
}

constexpr const char* kNodeScript = R"js(
const N = 1000000, TEXTS = 131072, BYTES = 1048576;
const times = new Float64Array(N);
for (let k = 0; k < N; k++) times[k] = Math.floor(-3e13 + k * 63000000.7);
const ints = ["0x1F", "017", "-42", "9999", "z12"], floats = ["3.25", "-0.5e3", "1e-7", "42", ".5x"];
const pad = s => (s + "        ").slice(0, 8);
const intTexts = [], floatTexts = [];
for (let k = 0; k < TEXTS; k++) { intTexts.push(pad(ints[k % 5] + (k % 10))); floatTexts.push(pad(floats[k % 5] + (k % 10))); }
let mixed = ""; for (let k = 0; Buffer.byteLength(mixed) < BYTES; k++) mixed += "word" + (k % 100) + (k % 3 ? " " : ", \u00e9-");
mixed = Buffer.from(mixed).subarray(0, BYTES).toString("latin1");
function time(op, runs) {
  op();
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < runs; i++) op();
  return Number(process.hrtime.bigint() - t0) / runs;
}
const d = new Date(0);
console.log([
  time(() => { let s = 0; for (let k = 0; k < N; k++) { d.setTime(times[k]);
    s += d.getFullYear() + d.getYear() + d.getMonth() + d.getDate() + d.getDay() + d.getHours() + d.getMinutes() +
         d.getSeconds() + d.getMilliseconds(); } return s; }, 2),
  time(() => { let n = 0; for (let k = 0; k < N; k++) { d.setTime(times[k]); n += d.toString().length; } return n; }, 2),
  time(() => { let s = 0; for (let k = 0; k < TEXTS; k++) { const v = parseInt(intTexts[k]); if (v === v) s += v; } return s; }, 5),
  time(() => { let s = 0; for (let k = 0; k < TEXTS; k++) { const v = parseFloat(floatTexts[k]); if (v === v) s += v; } return s; }, 5),
  time(() => escape(mixed).length, 5),
].join(" "));
)js";

struct NodePeer {
    NodePeer() {
        present = benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, "--jitless"), times, kWorkloadCount);
        if (!present) {
            benchpeer::reportNodeMissing();
        }
    }
    bool present = false;
    double times[kWorkloadCount] = {};
};

void reportPeer(benchmark::State& state, Workload workload) {
    static const NodePeer* peer = new NodePeer;
    if (peer->present) {
        state.counters["node_ns"] = peer->times[workload];
    }
}

// A headless core player on a collector of its own, its security context
// the content's own; the process's zone is New York (node inherits it).
struct CoreBench {
    static CoreBench& instance() {
        static CoreBench* shared = new CoreBench;
        return *shared;
    }
    CoreGlobals globals;
    Krgc::GC* gc = nullptr;
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;

private:
    CoreBench() {
        setenv("TZ", kZone, 1);
        tzset();
        ClassicBenchPlayer::instance();  // the page heap
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        player = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
        player->setActiveSecurityContext(
            player->securityContextTable().contextForUrl("http://bench.test/values.swf", 8));
    }
};

// One call of a handler; its result.
ScriptAtom callNative(void (*handler)(NativeCallInfo*), uintptr_t index, ScriptAtom thisValue, ScriptAtom* argv,
                      uint32_t argc, bool construct = false)
{
    return callClassicNative(CoreBench::instance().player.get(), handler, index, thisValue, argv, argc, construct);
}

ScriptAtom text(const std::string& s) {
    ScriptAtom a;
    a.setCString(CoreBench::instance().player.get(), s.c_str(), 8);
    return a;
}

// A date object kept for the program's life.
ScriptAtom keptDate() {
    ClassicPlayer* player = CoreBench::instance().player.get();
    static RCScriptAtom* kept = new RCScriptAtom;
    *kept = ScriptAtom::ofPointer(player->newScriptObject(0), ScriptAtom::kObject);
    ScriptAtom zero = ScriptAtom::integer(0);
    callNative(classicDateNative, 256, kept->atom(), &zero, 1, true);
    return kept->atom();
}

void BM_DateGetters(benchmark::State& state) {
    ClassicPlayer* player = CoreBench::instance().player.get();
    const ScriptAtom date = keptDate();
    for (auto _ : state) {
        double sum = 0;
        for (int k = 0; k < kTimeCount; ++k) {
            ScriptAtom t;
            t.setDouble(timeValue(k), player);
            callNative(classicDateNative, 17, date, &t, 1);
            for (uintptr_t getter = 0; getter <= 8; ++getter) {
                sum += callNative(classicDateNative, getter, date, nullptr, 0).numberValue();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    reportPeer(state, kDateGetters);
}

void BM_DateText(benchmark::State& state) {
    ClassicPlayer* player = CoreBench::instance().player.get();
    const ScriptAtom date = keptDate();
    for (auto _ : state) {
        size_t length = 0;
        for (int k = 0; k < kTimeCount; ++k) {
            ScriptAtom t;
            t.setDouble(timeValue(k), player);
            callNative(classicDateNative, 17, date, &t, 1);
            RCScriptAtom shown;
            shown = callNative(classicDateNative, 19, date, nullptr, 0);
            length += shown.atom().isStringType() ? 1 : 0;
        }
        benchmark::DoNotOptimize(length);
    }
    reportPeer(state, kDateText);
}

// The number texts as script strings, held by an array.
std::vector<ScriptAtom> numberTexts(bool fraction) {
    ClassicPlayer* player = CoreBench::instance().player.get();
    ScriptObject* holder = player->newArrayObject(0);
    static std::vector<std::unique_ptr<RCScriptAtom>> kept;
    kept.push_back(std::make_unique<RCScriptAtom>());
    *kept.back() = ScriptAtom::ofPointer(holder, ScriptAtom::kObject);
    std::vector<ScriptAtom> texts;
    for (int k = 0; k < kTextBytes / kNumberTextBytes; ++k) {
        holder->appendElement(text(numberText(k, fraction)), 0);
        ScriptAtom value;
        holder->getElement(k, &value);
        texts.push_back(value);
    }
    return texts;
}

void parseEach(benchmark::State& state, bool fraction, Workload workload) {
    std::vector<ScriptAtom> texts = numberTexts(fraction);
    for (auto _ : state) {
        double sum = 0;
        for (ScriptAtom& t : texts) {
            const double v = callNative(globalFunctionsNative, fraction ? 3 : 2, ScriptAtom::undefined(), &t, 1)
                                 .numberValue();
            sum += std::isnan(v) ? 0 : v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTextBytes);
    reportPeer(state, workload);
}

void BM_ParseIntMegabyte(benchmark::State& state) {
    parseEach(state, false, kParseInt);
}

void BM_ParseFloatMegabyte(benchmark::State& state) {
    parseEach(state, true, kParseFloat);
}

void BM_EscapeMegabyte(benchmark::State& state) {
    static RCScriptAtom* kept = new RCScriptAtom;
    *kept = text(mixedText());
    ScriptAtom source = kept->atom();
    for (auto _ : state) {
        RCScriptAtom escaped;
        escaped = callNative(globalFunctionsNative, 0, ScriptAtom::undefined(), &source, 1);
        benchmark::DoNotOptimize(escaped.atom());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTextBytes);
    reportPeer(state, kEscape);
}

}  // namespace

BENCHMARK(BM_DateGetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseIntMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFloatMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapeMegabyte)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
