// The sandbox bridge's copy of an object graph: duplicateValue of a tree of
// 100,000 plain objects (each {i, s, kids} with ten children per node down
// to the leaves) from one toplevel into a second, on a headless player's
// script core, through the object writer and reader. The same run asks node
// for structuredClone of the same tree; its ns per copy appear as the
// counter "node_ns" (left out, with a note, when node is not installed).
#include "bench/HeadlessFilesRuntime.h"
#include "bench/NodePeer.h"

#include "api/desktop/DoorObject.h"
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
constexpr const char* kNodeScript = R"js(
const nodes = 100000, branching = 10;
const all = [];
for (let i = 0; i < nodes; i++) all.push({ i: i, s: "node", kids: [] });
for (let i = 1; i < nodes; i++) all[Math.floor((i - 1) / branching)].kids.push(all[i]);
const root = all[0];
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
            PlayerToplevel* top = held.toplevel;
            auto* arrays = static_cast<ArrayClass*>(top->arrayClass.value());
            // Every node stays counted in the Array of all nodes while the
            // tree is built; the root keeps the tree afterwards.
            ArrayObject* all = arrays->newArray(kNodes);
            all->incrementRef();
            for (int i = 0; i < kNodes; ++i) {
                tolvane::ScriptObject* node = top->objectClass->newScriptObjectInstance();
                top->setPublicProperty(node, "i", core->intToAtom(i));
                top->setPublicProperty(node, "s", core->internConstantCString("node")->toAtom());
                top->setPublicProperty(node, "kids", arrays->newArray()->toAtom());
                all->setUintProperty(static_cast<uint32_t>(i), node->toAtom());
                if (i > 0) {
                    tolvane::ScriptObject* parent = atomToObject(all->getUintProperty(static_cast<uint32_t>((i - 1) / kBranching)));
                    auto* kids = static_cast<ArrayObject*>(atomToObject(top->getPublicProperty(parent, "kids")));
                    const Atom child = node->toAtom();
                    kids->push(&child, 1);
                }
            }
            held.root = atomToObject(all->getUintProperty(0));
            held.root->incrementRef();
            all->decrementRef();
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
        if (!benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, ""), value, 1)) {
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
