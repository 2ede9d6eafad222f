// The script-level dispatch loop: dispatchEvent(new Event("x")) on a
// dispatcher with ten listeners, as compiled content runs it (the Event
// constructor through its class object, the compiled dispatchEvent called
// with its method environment), on the script core of a headless player.
// The same loop runs in node (EventTarget and Event) in the same run, with
// and without its JIT; the ns per dispatch of both appear as the counters
// "node_jitless_ns" and "node_ns" (left out, with a note, when node is not
// installed). Our listeners are native functions that count their calls;
// node's are arrow functions that do the same.
#include "bench/events/BenchListeners.h"
#include "bench/NodePeer.h"
#include "api.ids.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/FunctionObject.h"
#include "vm/values/strings/String.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using namespace tolvane;
using eventbench::CountingListener;

constexpr int32_t kDispatcherClassId = 259;
constexpr int32_t kEventClassId = 29;
constexpr int kListeners = 10;
constexpr int kNodeRounds = 1000000;

// ns per dispatchEvent(new Event("x")) with ten listeners.
constexpr const char* kNodeScript = R"js(
const R = Number(process.argv[2]);
let count = 0;
const target = new EventTarget();
for (let i = 0; i < 10; i++) target.addEventListener('x', () => { count++; });
for (let i = 0; i < 10000; i++) target.dispatchEvent(new Event('x'));
const t0 = process.hrtime.bigint();
for (let i = 0; i < R; i++) target.dispatchEvent(new Event('x'));
const ns = Number(process.hrtime.bigint() - t0) / R;
console.log(count > 0 ? ns : -1);
)js";

// ns per dispatch of node with the given flags, negative when node is absent.
double nodeNsPerDispatch(const char* flags)
{
    const std::vector<double> numbers = benchpeer::runNodeScript(kNodeScript, flags, {std::to_string(kNodeRounds)});
    return numbers.empty() ? -1 : numbers[0];
}

struct NodePeer {
    NodePeer() : jitless(nodeNsPerDispatch("--jitless")), jit(nodeNsPerDispatch(""))
    {
        if (jitless < 0 || jit < 0)
            benchpeer::reportNodeMissing();
    }
    double jitless;
    double jit;
};

// A headless player with its started script core and one dispatcher with
// ten listeners, made once.
struct Runtime {
    Runtime()
    {
        gc = eventbench::startCollector();
        registerCoreLibrary();
        registerApiLibrary();
        player = new coreplayer_test::HeadlessCorePlayer(&globals, gc);
        player->createVmCore();
        core = PlayerAvmCore::of(player->scriptCore());
        core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        root = new Krgc::GCRoot(gc, &held, sizeof held);
        held.toplevel = core->newToplevel(nullptr);
        PlayerToplevel* tl = held.toplevel;
        ClassClosure* dispatchers = tl->resolveClassById(kDispatcherClassId);
        Atom argv[] = {dispatchers->toAtom()};
        held.dispatcher = static_cast<EventDispatcherObject*>(atomToObject(dispatchers->construct(0, argv)));
        held.dispatcher->incrementRef();
        held.eventClass = tl->resolveClassById(kEventClassId);
        auto* model = static_cast<FunctionObject*>(tl->functionClass->prototypePtr());
        MethodFrameGuard running(core, tl->codeContext());
        for (int i = 0; i < kListeners; ++i) {
            auto* f = ClassClosure::createSized<CountingListener>(model->vtable, model->callMethodEnv());
            f->setDelegate(model);
            held.listeners[i] = f;
            held.dispatcher->addEventListener(core->internConstantCString("x"), f, false, 0, false);
        }
        dispatchEnv = (*aot::api::kAbcInfo.abcEnvCell)->methodForDirectCall(aot::api::EventDispatcher::method::dispatchEvent);
    }

    struct Held {
        PlayerToplevel* toplevel;
        EventDispatcherObject* dispatcher;
        ClassClosure* eventClass;
        FunctionObject* listeners[kListeners];
    } held{};
    CoreGlobals globals;
    Krgc::GC* gc = nullptr;
    coreplayer_test::HeadlessCorePlayer* player = nullptr;
    PlayerAvmCore* core = nullptr;
    Krgc::GCRoot* root = nullptr;
    MethodEnv* dispatchEnv = nullptr;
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

void BM_DispatchEventTenListeners(benchmark::State& state)
{
    Runtime& r = runtime();
    const Atom type = r.core->internConstantCString("x")->toAtom();
    ClassClosure* events = r.held.eventClass;
    EventDispatcherObject* dispatcher = r.held.dispatcher;
    const uint64_t before = CountingListener::calls;
    // Content runs inside the player's outermost frame, which has set the
    // stack limit once.
    ExceptionFrame outer;
    outer.beginTry(r.core);
    for (auto _ : state) {
        Atom argv[] = {events->toAtom(), type};
        auto* event = static_cast<EventObject*>(atomToObject(events->construct(1, argv)));
        benchmark::DoNotOptimize(aot::api::EventDispatcher::dispatchEvent(dispatcher, event, r.dispatchEnv));
    }
    outer.endTry();
    state.counters["calls_per_dispatch"] =
        static_cast<double>(CountingListener::calls - before) / static_cast<double>(state.iterations());
    const NodePeer& peer = nodePeer();
    if (peer.jitless >= 0 && peer.jit >= 0) {
        state.counters["node_jitless_ns"] = peer.jitless;
        state.counters["node_ns"] = peer.jit;
    }
}
BENCHMARK(BM_DispatchEventTenListeners)->Iterations(1000000)->Unit(benchmark::kNanosecond);

}  // namespace
