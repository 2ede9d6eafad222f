// One "enterFrame" broadcast of the core player (CorePlayer::
// broadcastEnterFrame: the snapshot of the display list's weak list, then a
// target-only dispatch to each live dispatcher) to N = 10, 100 and 1,000
// display objects, each with one empty native listener. The counter
// "ns_per_listener" is our time per broadcast over N. The same run asks node
// for EventEmitter.emit of one event to N empty listeners; its time per
// listener appears as "node_ns_per_listener" (left out, with a note, when
// node is not installed).
#include "bench/events/BenchListeners.h"
#include "bench/NodePeer.h"
#include "api/events/EventDispatcherObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"

#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/FunctionObject.h"
#include "vm/values/strings/String.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tolvane;
using eventbench::CountingListener;

constexpr int32_t kDisplayObjectClassId = 345;
constexpr int kNodeRounds = 20000;

// ns per listener of one emit to 10, 100 and 1000 listeners.
constexpr const char* kNodeScript = R"js(
const { EventEmitter } = require('events');
const R = Number(process.argv[2]);
const out = [];
for (const n of [10, 100, 1000]) {
  let count = 0;
  const emitter = new EventEmitter();
  emitter.setMaxListeners(0);
  for (let i = 0; i < n; i++) emitter.on('enterFrame', () => { count++; });
  const rounds = Math.max(100, Math.floor(R * 10 / n));
  for (let i = 0; i < 1000; i++) emitter.emit('enterFrame');
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < rounds; i++) emitter.emit('enterFrame');
  out.push(Number(process.hrtime.bigint() - t0) / rounds / n);
  if (count === 0) out.push(-1);
}
console.log(out.join(' '));
)js";

struct NodePeer {
    NodePeer()
    {
        present = benchpeer::takeNumbers(benchpeer::runNodeScript(kNodeScript, "", {std::to_string(kNodeRounds)}), ns, 3);
        if (!present)
            benchpeer::reportNodeMissing();
    }
    bool present = false;
    double ns[3] = {};
};

// A core player with its script core, made once; its display objects are
// held by a root over a vector's storage.
struct Runtime {
    Runtime()
    {
        gc = eventbench::startCollector();
        registerCoreLibrary();
        registerApiLibrary();
        player = CorePlayer::create(&globals, gc);
        player->createVmCore();
        core = PlayerAvmCore::of(player->scriptCore());
        toplevel = core->toplevelForMovie(nullptr);
        root = std::make_unique<Krgc::GCRoot>(gc, &toplevel, sizeof toplevel);
    }

    // Display objects with one "enterFrame" listener each, until there are n.
    void grow(size_t n)
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        ClassClosure* cls = toplevel->resolveClassById(kDisplayObjectClassId);
        auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
        String* type = core->internConstantCString("enterFrame");
        held.reserve(2 * 1000);
        while (held.size() < 2 * n) {
            auto* object = ClassClosure::createSized<EventDispatcherObject>(cls->ivtable(), cls->prototypePtr());
            auto* f = ClassClosure::createSized<CountingListener>(model->vtable, model->callMethodEnv());
            f->setDelegate(model);
            object->incrementRef();
            f->incrementRef();
            held.push_back(object);
            held.push_back(f);
            heldRoot = std::make_unique<Krgc::GCRoot>(gc, held.data(), held.size() * sizeof(void*));
            object->addEventListener(type, f, false, 0, false);
        }
    }

    CoreGlobals globals;
    Krgc::GC* gc = nullptr;
    CorePlayer* player = nullptr;
    PlayerAvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;
    std::unique_ptr<Krgc::GCRoot> root;
    std::vector<tolvane::ScriptObject*> held;
    std::unique_ptr<Krgc::GCRoot> heldRoot;
};

Runtime& runtime()
{
    static Runtime* r = new Runtime;
    return *r;
}

const NodePeer& nodePeer()
{
    static const NodePeer* peer = new NodePeer;
    return *peer;
}

void BM_EnterFrameBroadcast(benchmark::State& state)
{
    Runtime& r = runtime();
    const int n = static_cast<int>(state.range(0));
    r.grow(static_cast<size_t>(n));
    const uint64_t before = CountingListener::calls;
    ExceptionFrame outer;
    outer.beginTry(r.core);
    for (auto _ : state)
        r.player->broadcastEnterFrame();
    outer.endTry();
    state.counters["calls_per_broadcast"] =
        static_cast<double>(CountingListener::calls - before) / static_cast<double>(state.iterations());
    state.counters["ns_per_listener"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate |
                                                                           benchmark::Counter::kInvert);
    const NodePeer& peer = nodePeer();
    if (peer.present)
        state.counters["node_ns_per_listener"] = peer.ns[n == 10 ? 0 : n == 100 ? 1 : 2];
}
BENCHMARK(BM_EnterFrameBroadcast)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
