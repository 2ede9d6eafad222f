// StyleSheet.parseCSS of a 1 MB sheet (rules of two simple selectors and
// five declarations, a comment now and then) through the compiled body:
// the CSS reader into an object of style objects, then a TextFormat made
// for every style. The reader alone (_parseCSSInternal) is measured beside
// it. The peer, in the same run, is css-tree's parse of the same text in
// node, with its default options (values parsed too) and with values kept
// raw; its milliseconds appear as the counters "node_ms" and
// "node_raw_ms" (left out, with a note, when node or css-tree is missing).
#include "api.ids.h"
#include "api/text/StyleSheetObject.h"
#include "bench/NodePeer.h"
#include "bench/PlayerBenchCore.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/values/strings/String.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace tolvane;

constexpr int32_t kStyleSheetClassId = 366;
constexpr size_t kSheetBytes = size_t{1} << 20;

std::string benchSheet()
{
    std::string css;
    for (int i = 0; css.size() < kSheetBytes; ++i) {
        if (i % 16 == 0)
            css += "/* section " + std::to_string(i / 16) + " */\n";
        css += ".c" + std::to_string(i) + ", H" + std::to_string(i % 7) + "x" + std::to_string(i) +
               " {\n  color: #" + std::to_string(100000 + i % 899999) + ";\n  font-size: " + std::to_string(8 + i % 30) +
               "px;\n  font-family: \"Times New Roman\", serif;\n  text-align: center;\n  margin-left: " +
               std::to_string(i % 40) + ";\n}\n";
    }
    return css;
}

// css-tree from node's own paths, or from the folder Debian's node-css-tree
// package installs into (its dependencies beside it).
constexpr const char* kNodeScript = R"js(
const fs = require("fs");
let csstree;
try { csstree = require("css-tree"); } catch (e) { process.exit(1); }
const text = fs.readFileSync(process.argv[2], "utf8");
const rounds = Number(process.argv[3]);
function measure(options) {
  let best = Infinity, rules = 0;
  for (let r = 0; r < rounds; r++) {
    const t0 = process.hrtime.bigint();
    const ast = csstree.parse(text, options);
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    if (ms < best) best = ms;
    rules = ast.children.size;
  }
  return [best, rules];
}
const full = measure({});
const raw = measure({ parseValue: false, parseRulePrelude: false });
console.log(full[0], raw[0], full[1]);
)js";

struct NodePeer {
    explicit NodePeer(const std::string& css)
    {
        const char* path = std::getenv("NODE_PATH");
        const std::string paths = std::string(path ? path : "") + (path && *path ? ":" : "") + "/usr/share/nodejs";
        setenv("NODE_PATH", paths.c_str(), 1);
        double numbers[3] = {};
        present = benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, "", {"10"}, {css}), numbers, 3);
        fullMs = numbers[0];
        rawMs = numbers[1];
        rules = numbers[2];
        if (!present)
            std::fprintf(stderr, "node or css-tree is missing: the comparison with css-tree is left out\n");
    }
    bool present = false;
    double fullMs = 0;
    double rawMs = 0;
    double rules = 0;
};

struct Held {
    PlayerToplevel* toplevel = nullptr;
    StyleSheetObject* sheet = nullptr;
};

struct Runtime : benchcore::PlayerBenchCore<Held> {
    Runtime() : text(benchSheet()) {}
    // The sheet's text as a new string, made before each round (outside
    // the time) and held by the round's own frame.
    String* cssText() { return core->newStringFromUtf8CString(text.c_str()); }
    StyleSheetObject* newSheet()
    {
        ClassClosure* cls = held.toplevel->resolveClassById(kStyleSheetClassId);
        Atom argv[] = {cls->toAtom()};
        auto* made = dynamic_cast<StyleSheetObject*>(atomToObject(cls->construct(0, argv)));
        if (!made) {
            std::fprintf(stderr, "no StyleSheet was made\n");
            std::abort();
        }
        return made;
    }
    const std::string text;
};

size_t countNames(ScriptObject* table)
{
    size_t count = 0;
    for (int32_t i = table->nextNameIndex(0); i != 0; i = table->nextNameIndex(i))
        ++count;
    return count;
}

Runtime& runtime()
{
    static Runtime* r = new Runtime();
    return *r;
}

const NodePeer& peer()
{
    static const NodePeer* shared = new NodePeer(runtime().text);
    return *shared;
}

void addPeerCounters(benchmark::State& state)
{
    const NodePeer& p = peer();
    state.counters["bytes"] = static_cast<double>(runtime().text.size());
    if (p.present) {
        state.counters["node_ms"] = p.fullMs;
        state.counters["node_raw_ms"] = p.rawMs;
        state.counters["node_rules"] = p.rules;
    }
}

// The compiled parseCSS into a new sheet each round: the reader's objects,
// then one TextFormat per style through transform.
void BM_ParseCss(benchmark::State& state)
{
    Runtime& r = runtime();
    // A sheet made first: its class's methods are set up with the class.
    r.held.sheet = r.newSheet();
    AbcEnv* abcEnv = *aot::api::kAbcInfo.abcEnvCell;
    MethodEnv* parseEnv = abcEnv->methodForDirectCall(aot::api::StyleSheet::method::parseCSS);
    size_t styles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        String* css = r.cssText();
        state.ResumeTiming();
        StyleSheetObject* sheet = r.newSheet();
        aot::api::StyleSheet::parseCSS(sheet, css, parseEnv);
        state.PauseTiming();
        benchmark::DoNotOptimize(css);
        ScriptObject* table = atomToObject(sheet->get__styles());
        if (!table) {
            state.SkipWithError("no style table");
            break;
        }
        styles = countNames(table);
        state.ResumeTiming();
    }
    state.counters["styles"] = static_cast<double>(styles);
    addPeerCounters(state);
}
BENCHMARK(BM_ParseCss)->Unit(benchmark::kMillisecond)->Iterations(10);

// The reader alone: CSS text into an object of style objects.
void BM_ParseCssInternal(benchmark::State& state)
{
    Runtime& r = runtime();
    r.held.sheet = r.newSheet();
    bool parsed = true;
    size_t styles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        String* css = r.cssText();
        state.ResumeTiming();
        const Atom result = r.held.sheet->_parseCSSInternal(css);
        state.PauseTiming();
        benchmark::DoNotOptimize(css);
        parsed = parsed && isNonNullObject(result);
        styles = parsed ? countNames(atomToObject(result)) : 0;
        state.ResumeTiming();
    }
    if (!parsed)
        state.SkipWithError("the sheet did not parse");
    state.counters["styles"] = static_cast<double>(styles);
    addPeerCounters(state);
}
BENCHMARK(BM_ParseCssInternal)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
