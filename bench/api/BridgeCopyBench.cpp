// The sandbox bridge's copy of an object graph: duplicateValue of a tree of
// 100,000 plain objects (each {i, s, kids} with ten children per node down
// to the leaves) from one toplevel into a second, on a headless player's
// script core, through the object writer and reader. The same run asks node
// for structuredClone of the same tree; its ns per copy appear as the
// counter "node_ns" (left out, with a note, when node is not installed).
#include "bench/HeadlessFilesRuntime.h"
#include "bench/NodePeer.h"

#include "api/desktop/DoorObject.h"
#include "bench/api/ObjectTree.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace tolvane;

constexpr int kNodes = 100000;
constexpr int kBranching = 10;

// ns per structuredClone of the same tree, after a warm-up.
constexpr const char* kNodeRounds = R"js(
let kept = 0;
for (let i = 0; i < 3; i++) kept += structuredClone(root).kids.length;
const rounds = 10;
const t0 = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) kept += structuredClone(root).kids.length;
console.log(Number(process.hrtime.bigint() - t0) / rounds, kept > 0 ? "" : "-1");
)js";

struct Held : benchfiles::HeldFiles {
    PlayerToplevel* other = nullptr;
    tolvane::ScriptObject* root = nullptr;
};

struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime("bench_api_bridge")
    {
        run([&] {
            held.other = core->newToplevel(nullptr);
            held.root = benchtree::buildObjectTree(core, held.toplevel, kNodes, kBranching, "node");
        });
    }
};

Runtime& runtime()
{
    static Runtime* r = new Runtime;
    return *r;
}

double nodeNs()
{
    static const double ns = [] {
        double value[1] = {};
        if (!benchpeer::takeNumbers(benchpeer::runNodeScript(benchtree::nodeTreeScript(kNodes, kBranching, "node") + kNodeRounds, ""), value, 1)) {
            benchpeer::reportNodeMissing();
            return 0.0;
        }
        return value[0];
    }();
    return ns;
}

void BM_DuplicateValue100000Nodes(benchmark::State& state)
{
    Runtime& r = runtime();
    uint32_t kids = 0;
    for (auto _ : state) {
        r.run([&] {
            const Atom copy = DoorObject::duplicateValue(r.held.root->toAtom(), r.held.toplevel, r.held.other);
            kids = isNonNullObject(copy)
                       ? static_cast<ArrayObject*>(atomToObject(
                             r.held.other->getPublicProperty(atomToObject(copy), "kids")))->getLength()
                       : 0;
        });
        benchmark::DoNotOptimize(kids);
    }
    if (kids != kBranching)
        state.SkipWithError("the copy does not hold the root's children");
    if (const double ns = nodeNs(); ns > 0)
        state.counters["node_ns"] = ns;
}
BENCHMARK(BM_DuplicateValue100000Nodes)->Unit(benchmark::kMillisecond);

}  // namespace
