// An application format through a private clipboard: setData of a tree of
// 20,000 plain objects (each {i, s, kids}, ten children per node, about
// 1 MB serialised) under an application format, then getData with
// "cloneOnly", which reads the serialised copy back. The same run asks node
// for v8.serialize then v8.deserialize of the same tree; its ns per round
// appear as the counter "node_ns" (left out, with a note, when node is not
// installed).
#include "bench/HeadlessFilesRuntime.h"
#include "bench/NodePeer.h"

#include "api/desktop/ClipboardObject.h"
#include "bench/api/ObjectTree.h"
#include "vm/values/arrays/ArrayObject.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tolvane;

constexpr int kNodes = 20000;
constexpr int kBranching = 10;

constexpr const char* kText = "a clipboard node of the tree";

// ns per round and the serialised size, after a warm-up.
constexpr const char* kNodeRounds = R"js(
const v8 = require("v8");
let kept = 0;
for (let i = 0; i < 3; i++) kept += v8.deserialize(v8.serialize(root)).kids.length;
const rounds = 20;
const t0 = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) kept += v8.deserialize(v8.serialize(root)).kids.length;
console.log(Number(process.hrtime.bigint() - t0) / rounds, v8.serialize(root).length, kept > 0 ? "" : "-1");
)js";

struct Held : benchfiles::HeldFiles {
    tolvane::ScriptObject* clipboard = nullptr;
    tolvane::ScriptObject* root = nullptr;
};

struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime("bench_api_clipboard")
    {
        run([&] {
            PlayerToplevel* top = held.toplevel;
            held.root = benchtree::buildObjectTree(core, top, kNodes, kBranching, kText);
            held.clipboard = top->constructWithSignature(top->apiClass(ClipboardObject::kClipboardClassId), "");
            if (!held.clipboard)
                benchfiles::fail("bench_api_clipboard", "no clipboard");
            held.clipboard->incrementRef();
        });
    }
};

Runtime& runtime()
{
    static Runtime* r = new Runtime;
    return *r;
}

// ns per round and the serialised size.
const double* nodeFigures()
{
    static double values[2] = {};
    static const bool taken = [] {
        if (!benchpeer::takeNumbers(benchpeer::runNodeScript(benchtree::nodeTreeScript(kNodes, kBranching, kText) + kNodeRounds, ""), values, 2)) {
            benchpeer::reportNodeMissing();
            return false;
        }
        return true;
    }();
    return taken ? values : nullptr;
}

void BM_SetDataGetDataCloneOnly20000Nodes(benchmark::State& state)
{
    Runtime& r = runtime();
    uint32_t kids = 0;
    for (auto _ : state) {
        r.run([&] {
            PlayerToplevel* top = r.held.toplevel;
            top->callMethodWithSignature(r.held.clipboard, "setData", "sa", "tree", r.held.root->toAtom());
            const Atom copy = top->callMethodWithSignature(r.held.clipboard, "getData", "ss", "tree", "cloneOnly");
            kids = isNonNullObject(copy) && copy != r.held.root->toAtom()
                           ? static_cast<ArrayObject*>(atomToObject(top->getPublicProperty(atomToObject(copy), "kids")))
                                     ->getLength()
                           : 0;
        });
        benchmark::DoNotOptimize(kids);
    }
    if (kids != kBranching)
        state.SkipWithError("the clone does not hold the root's children");
    if (const double* figures = nodeFigures()) {
        state.counters["node_ns"] = figures[0];
        state.counters["serialised_bytes"] = figures[1];
    }
}
BENCHMARK(BM_SetDataGetDataCloneOnly20000Nodes)->Unit(benchmark::kMillisecond);

}  // namespace
