// One event dispatched natively (dispatchEventInternal) through a 3-deep
// display path (sprite in container on stage) whose three objects each have
// N capture and N target-or-bubble listeners for the type, N = 1, 10, 100:
// 5N listener calls a dispatch. The same workload runs in node in the same
// run: three EventTargets, the capture type dispatched on the stage and the
// container and the bubble type on the sprite, the container and the stage,
// walked by hand; its ns per dispatch appears as the counter "node_ns"
// beside ours (left out, with a note, when node is not installed). Our
// listeners are native functions that count their calls; node's are arrow
// functions that do the same.
#include "bench/events/BenchListeners.h"
#include "bench/NodePeer.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"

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
#include <string>

namespace {

using namespace tolvane;
using eventbench::CountingListener;

constexpr int32_t kDisplayObjectClassId = 345;
constexpr int32_t kStageClassId = 434;
constexpr int32_t kEventClassId = 29;
constexpr int kNodeRounds = 20000;

// ns per dispatch for 1, 10 and 100 listeners per side and object.
constexpr const char* kNodeScript = R"js(
const R = Number(process.argv[2]);
const out = [];
for (const n of [1, 10, 100]) {
  let count = 0;
  const stage = new EventTarget(), container = new EventTarget(), sprite = new EventTarget();
  for (const t of [stage, container, sprite])
    for (let i = 0; i < n; i++) { t.addEventListener('xc', () => { count++; }); t.addEventListener('x', () => { count++; }); }
  const capture = new Event('xc'), bubble = new Event('x');
  const dispatch = () => {
    stage.dispatchEvent(capture); container.dispatchEvent(capture);
    sprite.dispatchEvent(bubble); container.dispatchEvent(bubble); stage.dispatchEvent(bubble);
  };
  for (let i = 0; i < 1000; i++) dispatch();
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < R; i++) dispatch();
  out.push(Number(process.hrtime.bigint() - t0) / R);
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

// The started player core with the API block, made once.
struct Runtime {
    Runtime()
    {
        gc = eventbench::startCollector();
        registerCoreLibrary();
        registerApiLibrary();
        core = new PlayerAvmCore(nullptr, gc, /*debugSupport=*/false);
        core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        root = new Krgc::GCRoot(gc, &held, sizeof held);
        core->startUp();
        held.toplevel = core->newToplevel(nullptr);
    }

    // Three display objects on their nodes, each with n listeners a side.
    struct Scene {
        EventDispatcherObject* objects[3];
        PropagationPath* path;
        EventObject* event;
    };
    Scene scene(int n)
    {
        PlayerToplevel* tl = held.toplevel;
        Scene s{};
        const int32_t classes[3] = {kDisplayObjectClassId, kDisplayObjectClassId, kStageClassId};
        s.path = new PropagationPath(gc);
        auto* model = static_cast<FunctionObject*>(tl->functionClass->prototypePtr());
        MethodFrameGuard running(core, tl->codeContext());
        for (int i = 0; i < 3; ++i) {
            ClassClosure* cls = tl->resolveClassById(classes[i]);
            auto* object = ClassClosure::createSized<EventDispatcherObject>(cls->ivtable(), cls->prototypePtr());
            hold(object);
            auto* node = new (gc) SObject();
            node->setScriptObject(object);
            held.nodes[nodeCount++] = node;
            s.path->append(gc->weakRefFor(node));
            s.objects[i] = object;
            for (int k = 0; k < 2 * n; ++k) {
                auto* f = ClassClosure::createSized<CountingListener>(model->vtable, model->callMethodEnv());
                f->setDelegate(model);
                object->addEventListener(core->internConstantCString("x"), f, k % 2 == 0, 0, false);
            }
        }
        ClassClosure* events = tl->resolveClassById(kEventClassId);
        Atom argv[] = {events->toAtom(), core->internConstantCString("x")->toAtom(), kTrueAtom, kFalseAtom};
        s.event = static_cast<EventObject*>(atomToObject(events->construct(3, argv)));
        hold(s.event);
        return s;
    }
    void hold(tolvane::ScriptObject* object)
    {
        object->incrementRef();
        held.objects[objectCount++] = object;
    }

    struct Held {
        PlayerToplevel* toplevel;
        tolvane::ScriptObject* objects[64];
        SObject* nodes[16];
    } held{};
    int objectCount = 0;
    int nodeCount = 0;
    Krgc::GC* gc = nullptr;
    PlayerAvmCore* core = nullptr;
    Krgc::GCRoot* root = nullptr;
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

void BM_NativePropagation(benchmark::State& state)
{
    Runtime& r = runtime();
    const int n = static_cast<int>(state.range(0));
    static std::map<int, Runtime::Scene> scenes;
    if (!scenes.count(n))
        scenes[n] = r.scene(n);
    const Runtime::Scene& s = scenes[n];
    EventDispatcherObject* sprite = s.objects[0];
    const uint64_t before = CountingListener::calls;
    // Dispatches run inside the player's outermost frame, which has set the
    // stack limit once.
    ExceptionFrame outer;
    outer.beginTry(r.core);
    for (auto _ : state)
        sprite->dispatchEventInternal(s.event, s.path);
    outer.endTry();
    state.counters["calls_per_dispatch"] =
        static_cast<double>(CountingListener::calls - before) / static_cast<double>(state.iterations());
    const NodePeer& peer = nodePeer();
    if (peer.present)
        state.counters["node_ns"] = peer.ns[n == 1 ? 0 : n == 10 ? 1 : 2];
}
BENCHMARK(BM_NativePropagation)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kNanosecond);

}  // namespace
