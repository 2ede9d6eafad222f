// The AMF coders on a large object graph: writeObject of a tree of 680,000
// plain objects (each {i, s, kids}, ten children per node, about 10 MB of
// AMF3) into a ByteArray, and readObject of those bytes back into a tree, on
// a headless player's script core; AMF0 the same (report only). The node
// peer is not an AMF coder (none may be run here): JSON.stringify and
// JSON.parse of the same tree in the same run, as the counters "node_write_ns"
// and "node_read_ns" with the JSON text's size (left out, with a note, when
// node is not installed).
#include "bench/HeadlessFilesRuntime.h"
#include "bench/NodePeer.h"

#include "bench/api/ObjectTree.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tolvane;

constexpr int kNodes = 680000;
constexpr int kBranching = 10;

// ns per JSON.stringify and per JSON.parse of the same tree, after a
// warm-up, then the text's length.
constexpr const char* kNodeRounds = R"js(
let text = JSON.stringify(root);
let kept = JSON.parse(text).kids.length;
const rounds = 5;
let t0 = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) text = JSON.stringify(root);
const writeNs = Number(process.hrtime.bigint() - t0) / rounds;
t0 = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) kept += JSON.parse(text).kids.length;
const readNs = Number(process.hrtime.bigint() - t0) / rounds;
console.log(writeNs, readNs, text.length, kept > 0 ? "" : "-1");
)js";

struct Held : benchfiles::HeldFiles {
    tolvane::ScriptObject* root = nullptr;
    ByteArrayObject* bytes[2] = {};
};

struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime("bench_api_amf")
    {
        run([&] {
            held.root = benchtree::buildObjectTree(core, held.toplevel, kNodes, kBranching, "node");
            for (uint32_t encoding : {0u, 3u}) {
                ByteArrayObject*& b = held.bytes[encoding == 3];
                b = static_cast<ByteArrayObject*>(held.toplevel->constructWithSignature(held.toplevel->byteArrayClass(), ""));
                b->incrementRef();
                b->set_objectEncoding(encoding);
                b->writeObject(held.root->toAtom());
            }
        });
    }
};

Runtime& runtime()
{
    static Runtime* r = new Runtime;
    return *r;
}

struct NodeFigures {
    double writeNs = 0;
    double readNs = 0;
    double textBytes = 0;
};

const NodeFigures& nodeFigures()
{
    static const NodeFigures figures = [] {
        double values[3] = {};
        NodeFigures f;
        const std::string script = benchtree::nodeTreeScript(kNodes, kBranching, "node") + kNodeRounds;
        if (!benchpeer::takeNumbers(benchpeer::runNodeScript(script, "--max-old-space-size=4096"), values, 3)) {
            benchpeer::reportNodeMissing();
            return f;
        }
        f.writeNs = values[0];
        f.readNs = values[1];
        f.textBytes = values[2];
        return f;
    }();
    return figures;
}

void addNodeCounters(benchmark::State& state, bool write)
{
    const NodeFigures& f = nodeFigures();
    if (f.textBytes <= 0)
        return;
    state.counters[write ? "node_write_ns" : "node_read_ns"] = write ? f.writeNs : f.readNs;
    state.counters["json_bytes"] = f.textBytes;
}

void writeGraph(benchmark::State& state, bool amf3)
{
    Runtime& r = runtime();
    ByteArrayObject* bytes = r.held.bytes[amf3];
    uint32_t length = 0;
    for (auto _ : state) {
        r.run([&] {
            bytes->clear();
            bytes->writeObject(r.held.root->toAtom());
            length = bytes->get_length();
        });
        benchmark::DoNotOptimize(length);
    }
    state.counters["amf_bytes"] = length;
    if (amf3)
        addNodeCounters(state, true);
}

void readGraph(benchmark::State& state, bool amf3)
{
    Runtime& r = runtime();
    ByteArrayObject* bytes = r.held.bytes[amf3];
    uint32_t kids = 0;
    for (auto _ : state) {
        r.run([&] {
            bytes->set_position(0);
            const Atom copy = bytes->readObject();
            kids = isNonNullObject(copy) ? static_cast<ArrayObject*>(atomToObject(r.held.toplevel->getPublicProperty(
                                                atomToObject(copy), "kids")))->getLength()
                                         : 0;
        });
        benchmark::DoNotOptimize(kids);
    }
    if (kids != kBranching)
        state.SkipWithError("the read tree does not hold the root's children");
    state.counters["amf_bytes"] = bytes->get_length();
    if (amf3)
        addNodeCounters(state, false);
}

void BM_Amf3WriteTree(benchmark::State& state) { writeGraph(state, true); }
void BM_Amf3ReadTree(benchmark::State& state) { readGraph(state, true); }
void BM_Amf0WriteTree(benchmark::State& state) { writeGraph(state, false); }
void BM_Amf0ReadTree(benchmark::State& state) { readGraph(state, false); }
BENCHMARK(BM_Amf3WriteTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Amf3ReadTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Amf0WriteTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Amf0ReadTree)->Unit(benchmark::kMillisecond);

}  // namespace
