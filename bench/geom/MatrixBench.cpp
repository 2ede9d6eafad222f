// 10^6 rounds of m.concat(n) then m.transformPoint(p), each a call of the
// compiled body (a new Point made per round, as content makes it), against
// the same loop over plain objects in node --jitless in the same run: its
// ns per round appears as the counter "node_ns" beside ours (left out, with
// a note, when node is not installed).
#include "bench/NodePeer.h"
#include "api.ids.h"
#include "bench/PlayerBenchCore.h"
#include "api/geom/GeometryClasses.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/gc/GC.h"
#include "vm/objects/AbcEnv.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using namespace tolvane;

// Makes two matrices and a point once in a runtime kept for the whole process, then times direct
// calls of the compiled bodies on them. The node script runs once as well, before the timed loop,
// and only its per-round figure enters the report. The matrix m is shared and never reset, so each
// batch goes on from the transform the one before it left.
constexpr int32_t kMatrixClassId = 69;
constexpr int32_t kPointClassId = 78;
constexpr int kRounds = 1000000;

constexpr const char* kNodeScript = R"js(
class Point { constructor(x, y) { this.x = x; this.y = y; } }
class Matrix {
  constructor(a, b, c, d, tx, ty) { this.a = a; this.b = b; this.c = c; this.d = d; this.tx = tx; this.ty = ty; }
  concat(m) {
    const a = this.a * m.a + this.b * m.c, b = (this.a * m.b + this.b * m.d) + 0;
    const c = (this.c * m.a + this.d * m.c) + 0, d = this.d * m.d + this.c * m.b;
    const tx = (this.tx * m.a + m.tx) + this.ty * m.c, ty = (this.ty * m.d + m.ty) + this.tx * m.b;
    this.a = a; this.b = b; this.c = c; this.d = d; this.tx = tx; this.ty = ty;
  }
  transformPoint(p) { return new Point((this.a * p.x + this.c * p.y) + this.tx, (this.d * p.y + this.b * p.x) + this.ty); }
}
const R = Number(process.argv[2]);
const m = new Matrix(1, 0, 0, 1, 0, 0), n = new Matrix(0.9999, 0.01, -0.01, 0.9999, 0.5, 0.25), p = new Point(3, 4);
let sum = 0;
const t0 = process.hrtime.bigint();
for (let i = 0; i < R; i++) { m.concat(n); sum += m.transformPoint(p).x; }
console.log(Number(process.hrtime.bigint() - t0) / R, sum === 0 ? -1 : 1);
)js";

struct NodePeer {
    NodePeer()
    {
        double numbers[2] = {};
        // The script starts its clock after its own setup, so node's startup is not in the first
        // number. The second number is the sign of the sum and goes unused here.
        present = benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, "--jitless", {std::to_string(kRounds)}),
                                         numbers, 2);
        ns = numbers[0];
        if (!present)
            benchpeer::reportNodeMissing();
    }
    bool present = false;
    double ns = 0;
};

struct Held {
    PlayerToplevel* toplevel = nullptr;
    MatrixObject* m = nullptr;
    MatrixObject* n = nullptr;
    PointObject* p = nullptr;
};

struct Runtime : benchcore::PlayerBenchCore<Held> {
    Runtime()
    {
        // The base class has to fill held.toplevel before this body runs. Each signature string
        // has one letter per argument that follows: six for a Matrix, two for a Point.
        PlayerToplevel* top = held.toplevel;
        held.m = static_cast<MatrixObject*>(
            top->constructWithSignature(top->resolveClassById(kMatrixClassId), "nnnnnn", 1.0, 0.0, 0.0, 1.0, 0.0, 0.0));
        held.n = static_cast<MatrixObject*>(top->constructWithSignature(
            top->resolveClassById(kMatrixClassId), "nnnnnn", 0.9999, 0.01, -0.01, 0.9999, 0.5, 0.25));
        held.p = static_cast<PointObject*>(
            top->constructWithSignature(top->resolveClassById(kPointClassId), "nn", 3.0, 4.0));
    }
};

Runtime& runtime()
{
    static Runtime* r = new Runtime();
    return *r;
}

void BM_MatrixConcatAndTransformPoint(benchmark::State& state)
{
    Runtime& r = runtime();
    static const NodePeer peer;
    // Read after runtime() has built the player. Both method environments are looked up here, so
    // the loop pays for the calls alone.
    AbcEnv* abcEnv = *aot::api::kAbcInfo.abcEnvCell;
    MethodEnv* concatEnv = abcEnv->methodForDirectCall(aot::api::Matrix::method::concat);
    MethodEnv* transformEnv = abcEnv->methodForDirectCall(aot::api::Matrix::method::transformPoint);
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            aot::api::Matrix::concat(r.held.m, r.held.n, concatEnv);
            sum += aot::api::Matrix::transformPoint(r.held.m, r.held.p, transformEnv)->slots.x;
        }
    }
    benchmark::DoNotOptimize(sum);
    // Rate with invert yields seconds per round: 3 iterations in 0.15 s give 5e-08, while node_ns
    // is a plain number of nanoseconds.
    state.counters["ns_per_round"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRounds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (peer.present)
        state.counters["node_ns"] = peer.ns;
}
BENCHMARK(BM_MatrixConcatAndTransformPoint)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
