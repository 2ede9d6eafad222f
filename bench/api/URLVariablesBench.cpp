// URLVariables of a 1 MB query (distinct names, percent escapes, "+" and a
// name repeated now and then) through the compiled bodies: decode into a new
// object, and toString of the decoded object. The peer, in the same run, is
// node's URLSearchParams on the same text (construction, then toString);
// its milliseconds appear as the counters "node_parse_ms" and
// "node_tostring_ms" (wall time), "node_parse_cpu_ms" and
// "node_tostring_cpu_ms" (the process's CPU time), each the best of 10
// (left out, with a note, when node is missing).
#include "api.ids.h"
#include "bench/NodePeer.h"
#include "bench/PlayerBenchCore.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/values/strings/String.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using namespace tolvane;

// Times decoding a long query into a URLVariables object and writing it back, by calling the
// compiled method bodies directly with their method environments. One runtime holds the query
// text, which both benchmarks and the node peer use, so all figures are for the same input. Node
// runs once, when the first benchmark has finished its loop and asks for the peer's counters, and
// the second benchmark reuses those figures.
constexpr size_t kQueryBytes = size_t{1} << 20;

// Item 0 is "list=0" and item 1 is "name1=value+1%20%C3%A9", whose value decodes to "value 1 é".
// Every 50th item repeats the name "list", so decoding also meets duplicate names. The length is
// tested before each item, so the result passes kQueryBytes by less than one item.
std::string benchQuery()
{
    std::string query;
    for (int i = 0; query.size() < kQueryBytes; ++i) {
        if (i)
            query += '&';
        if (i % 50 == 0)
            query += "list=" + std::to_string(i);
        else
            query += "name" + std::to_string(i) + "=value+" + std::to_string(i) + "%20%C3%A9";
    }
    return query;
}

// The first argument is the path of the query file and the second is the number of rounds. Wall
// time comes in nanoseconds and CPU time in microseconds, hence the different divisors to reach
// milliseconds. Each of the four figures keeps its own minimum, so they may come from different
// rounds. NodeFigures depends on the order of the five printed values.
constexpr const char* kNodeScript = R"js(
const fs = require("fs");
const text = fs.readFileSync(process.argv[2], "utf8");
const rounds = Number(process.argv[3]);
const cpuMs = (since) => { const u = process.cpuUsage(since); return (u.user + u.system) / 1e3; };
let parseBest = Infinity, writeBest = Infinity, parseCpu = Infinity, writeCpu = Infinity, length = 0;
for (let r = 0; r < rounds; r++) {
  let c0 = process.cpuUsage();
  let t0 = process.hrtime.bigint();
  const params = new URLSearchParams(text);
  parseBest = Math.min(parseBest, Number(process.hrtime.bigint() - t0) / 1e6);
  parseCpu = Math.min(parseCpu, cpuMs(c0));
  c0 = process.cpuUsage();
  t0 = process.hrtime.bigint();
  length = params.toString().length;
  writeBest = Math.min(writeBest, Number(process.hrtime.bigint() - t0) / 1e6);
  writeCpu = Math.min(writeCpu, cpuMs(c0));
}
console.log(parseBest, writeBest, length, parseCpu, writeCpu);
)js";

struct NodeFigures {
    explicit NodeFigures(const std::string& query)
    {
        double numbers[5] = {};
        // Takes the five values in the order the script prints them. Index 2 is the length of the
        // written text, which is skipped below.
        present = benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, "", {"10"}, {query}), numbers, 5);
        parseMs = numbers[0];
        toStringMs = numbers[1];
        parseCpuMs = numbers[3];
        toStringCpuMs = numbers[4];
        if (!present)
            benchpeer::reportNodeMissing();
    }
    // The figures mean something only when this is true; addPeerCounters tests it and otherwise
    // leaves the node counters out.
    bool present = false;
    double parseMs = 0;
    double toStringMs = 0;
    // The process's CPU time of the same rounds (best of 10).
    double parseCpuMs = 0;
    double toStringCpuMs = 0;
};

struct Held {
    PlayerToplevel* toplevel = nullptr;
    ScriptObject* decoded = nullptr;
};

// The base class is constructed before text is filled, and text is const, so the peer and the
// engine read identical bytes.
struct Runtime : benchcore::PlayerBenchCore<Held> {
    Runtime() : text(benchQuery()) {}
    String* queryText()
    {
        return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                                       false);
    }
    ScriptObject* newVariables()
    {
        // Goes through the ordinary constructor with no arguments. A result that is null or not an
        // object stops the process, so callers need no check of their own.
        Atom made = construct(aot::api::URLVariables::kClassIndex, {});
        if (!isNonNullObject(made)) {
            std::fprintf(stderr, "no URLVariables was made\n");
            std::abort();
        }
        return atomToObject(made);
    }
    const std::string text;
};

Runtime& runtime()
{
    static Runtime* r = new Runtime();
    return *r;
}

const NodeFigures& peer()
{
    // The node process is started by the first call, so that call must stay outside the timed
    // loops.
    static const NodeFigures* figures = new NodeFigures(runtime().text);
    return *figures;
}

void addPeerCounters(benchmark::State& state)
{
    state.counters["bytes"] = static_cast<double>(runtime().text.size());
    if (peer().present) {
        state.counters["node_parse_ms"] = peer().parseMs;
        state.counters["node_tostring_ms"] = peer().toStringMs;
        state.counters["node_parse_cpu_ms"] = peer().parseCpuMs;
        state.counters["node_tostring_cpu_ms"] = peer().toStringCpuMs;
    }
}

// Reads the environment cell of the compiled API code. Both callers have the runtime up and one
// URLVariables made before they come here.
MethodEnv* directEnv(uint32_t methodIndex)
{
    return (*aot::api::kAbcInfo.abcEnvCell)->methodForDirectCall(methodIndex);
}

void BM_DecodeOneMegabyteQuery(benchmark::State& state)
{
    Runtime& r = runtime();
    r.newVariables();
    MethodEnv* decodeEnv = directEnv(aot::api::URLVariables::method::decode);
    for (auto _ : state) {
        state.PauseTiming();
        // The string and the target are new in every round and made with the clock stopped.
        // Decoding into a used object would start with the names of the round before already
        // present.
        String* query = r.queryText();
        ScriptObject* target = r.newVariables();
        state.ResumeTiming();
        aot::api::URLVariables::decode(target, query, decodeEnv);
        state.PauseTiming();
        r.held.decoded = target;
        // Using the query after the call keeps its pointer live until the decode is over.
        benchmark::DoNotOptimize(query);
        state.ResumeTiming();
    }
    addPeerCounters(state);
}
BENCHMARK(BM_DecodeOneMegabyteQuery)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ToStringOfOneMegabyteQuery(benchmark::State& state)
{
    Runtime& r = runtime();
    ScriptObject* decoded = r.newVariables();
    // The object is decoded once before the loop, so only writing it out is timed, and every round
    // writes the same variables.
    aot::api::URLVariables::decode(decoded, r.queryText(), directEnv(aot::api::URLVariables::method::decode));
    r.held.decoded = decoded;
    MethodEnv* toStringEnv = directEnv(aot::api::URLVariables::method::toString);
    int32_t length = 0;
    for (auto _ : state) {
        String* written = aot::api::URLVariables::toString(decoded, toStringEnv);
        // The length of the last round's text goes out as a counter, which shows that the whole
        // query was written and not an empty string.
        length = written->length();
        benchmark::DoNotOptimize(written);
    }
    state.counters["written_chars"] = length;
    addPeerCounters(state);
}
BENCHMARK(BM_ToStringOfOneMegabyteQuery)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
