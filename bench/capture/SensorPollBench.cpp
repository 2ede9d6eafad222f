// Sensor polling as content does it: 1,000 Accelerometer objects made in the
// application sandbox, each with one "update" listener and an interval of
// 15 ms, on one synthetic source whose reading changes every 15 ms of the
// manual clock; 10 s of that clock run through the player's interval passes,
// so every poll dispatches an AccelerometerEvent (about 666,000 of them).
// The figure is the CPU time per dispatch and the dispatches per CPU second.
// node runs the same shape in the same run: 1,000 EventEmitters, each with
// one listener, each emitting a new event object from its own setInterval
// of 15 ms for 10 s of real time; its CPU time per emit is the counter
// "node_ns" (left out, with a note, when node is not installed).
#include "bench/NodePeer.h"
#include "bench/events/BenchListeners.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"

#include "api/sensors/SensorObjects.h"
#include "api/toplevel/PlayerToplevel.h"
#include "media/capture/sensors/HostSensorSources.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/tick/IntervalMgr.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/MethodEnv.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/FunctionObject.h"
#include "vm/values/strings/String.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace tolvane;
using eventbench::CountingListener;

constexpr int kObjects = 1000;
constexpr uint64_t kIntervalMs = 15;
constexpr uint64_t kRunMs = 10000;

constexpr const char* kNodeScript = R"js(
const { EventEmitter } = require('events');
const N = Number(process.argv[2]), PERIOD = Number(process.argv[3]), RUN = Number(process.argv[4]);
let count = 0;
const timers = [];
const c0 = process.cpuUsage();
for (let i = 0; i < N; i++) {
  const e = new EventEmitter();
  e.on('update', (event) => { count++; });
  let n = 0;
  timers.push(setInterval(() => {
    n++;
    e.emit('update', { type: 'update', timestamp: n * PERIOD, accelerationX: -n, accelerationY: 0, accelerationZ: 1 });
  }, PERIOD));
}
setTimeout(() => {
  for (const t of timers) clearInterval(t);
  const c = process.cpuUsage(c0);
  console.log(count > 0 ? ((c.user + c.system) * 1000) / count : -1);
  console.log(count);
}, RUN);
)js";

struct NodePeer {
    NodePeer()
    {
        const std::vector<double> numbers = benchpeer::runNodeScript(
            kNodeScript, "", {std::to_string(kObjects), std::to_string(kIntervalMs), std::to_string(kRunMs)});
        if (numbers.size() < 2 || numbers[0] < 0)
            benchpeer::reportNodeMissing();
        else {
            nsPerEmit = numbers[0];
            emits = numbers[1];
        }
    }
    double nsPerEmit = -1;
    double emits = 0;
};

// A platform whose accelerometer is a synthetic source on the manual clock,
// with a new reading every 15 ms for the whole run.
class PollPlatform final : public VirtualGlobals {
public:
    SensorEventSource* createAccelerometerEventSource() override
    {
        std::vector<SyntheticStep> script;
        for (uint64_t at = kIntervalMs; at <= kRunMs + kIntervalMs; at += kIntervalMs) {
            SyntheticStep step;
            step.atMs = double(at);
            step.acceleration = {double(at) / 1000.0, double(at), 0, -1};
            script.push_back(step);
        }
        return new SyntheticAccelerometerEventSource(coreGlobals(), std::move(script), clock);
    }
    std::function<double()> clock;
};

struct Runtime {
    Runtime() : clock(1000000000ull)
    {
        gc = eventbench::startCollector();
        registerCoreLibrary();
        registerApiLibrary();
        platform.setAccelerometerSupported(true);
        platform.clock = [this] { return double(clock.nanoseconds()) / 1e6; };
        globals.setVirtualGlobals(&platform, false);
        player = new coreplayer_test::HeadlessCorePlayer(&globals, gc);
        player->createVmCore();
        core = PlayerAvmCore::of(player->scriptCore());
        core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        root = new Krgc::GCRoot(gc, &held, sizeof held);
        held.toplevel = core->newToplevel(nullptr);
        PlayerToplevel* tl = held.toplevel;
        // Application content makes the objects.
        auto* domain = new (gc) SecurityDomain(nullptr, kSandboxApplication, UrlResolution(), true);
        auto* security = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, domain, domain);
        CodeContext* api = tl->codeContext();
        held.application = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, security);
        MethodFrameGuard running(core, held.application);
        const Atom found = tl->resolveDefinitionByName(tl->playerglobalEnv()->abcEnv()->domainEnv(),
                                                       core->internConstantCString("zinth.sensors.Accelerometer"));
        auto* accelerometers = static_cast<ClassClosure*>(atomToObject(found));
        auto* model = static_cast<FunctionObject*>(tl->functionClass->prototypePtr());
        String* update = core->internConstantCString("update");
        for (int i = 0; i < kObjects; ++i) {
            Atom argv[] = {accelerometers->toAtom()};
            auto* sensor = static_cast<SensorObject*>(atomToObject(accelerometers->construct(0, argv)));
            sensor->setRequestedUpdateInterval(double(kIntervalMs));
            auto* f = ClassClosure::createSized<CountingListener>(model->vtable, model->callMethodEnv());
            f->setDelegate(model);
            sensor->addEventListener(update, f, false, 0, false);
            // Counted objects held only by a root would be reaped by the
            // zero-count table: each keeps a count of its own.
            sensor->incrementRef();
            f->incrementRef();
            held.objects[i] = sensor;
            held.listeners[i] = f;
        }
    }

    struct Held {
        PlayerToplevel* toplevel;
        PlayerCodeContext* application;
        // Scanned by the root: the objects and their listeners.
        SensorObject* objects[kObjects];
        FunctionObject* listeners[kObjects];
    } held{};
    ScopedManualClock clock;
    PollPlatform platform;
    CoreGlobals globals;
    Krgc::GC* gc = nullptr;
    coreplayer_test::HeadlessCorePlayer* player = nullptr;
    PlayerAvmCore* core = nullptr;
    Krgc::GCRoot* root = nullptr;
};

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_SensorPolling(benchmark::State& state)
{
    static Runtime* r = new Runtime;
    static const NodePeer* peer = new NodePeer;
    ExceptionFrame outer;
    outer.beginTry(r->core);
    uint64_t dispatched = 0;
    double cpu = 0;
    for (auto _ : state) {
        const uint64_t before = CountingListener::calls;
        const double start = cpuNow();
        // 10 s of the manual clock, one interval pass per 5 ms.
        for (uint64_t t = 0; t < kRunMs; t += 5) {
            r->clock.advanceMilliseconds(5);
            r->player->intervalManager()->runFramePass();
        }
        cpu += cpuNow() - start;
        dispatched += CountingListener::calls - before;
    }
    outer.endTry();
    state.counters["dispatches"] = double(dispatched) / double(state.iterations());
    state.counters["ns_per_dispatch"] = dispatched ? cpu * 1e9 / double(dispatched) : -1;
    state.counters["dispatches_per_cpu_s"] = cpu > 0 ? double(dispatched) / cpu : 0;
    if (peer->nsPerEmit >= 0) {
        state.counters["node_ns"] = peer->nsPerEmit;
        state.counters["node_emits"] = peer->emits;
        if (dispatched)
            state.counters["ratio"] = (cpu * 1e9 / double(dispatched)) / peer->nsPerEmit;
    }
}
// Each iteration is one 10 s run of the clock; the source's script covers
// the first run, later runs poll an unchanged reading and dispatch nothing.
BENCHMARK(BM_SensorPolling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
