// The sampler's records read as content reads them: 1,000,000 object-creation
// samples walked through getSamples' iterator (one NewObjectSample object per
// step, its id read back as compiled content reads a typed variable's field),
// beside the same records decoded with Sampler::readSample in C++ in the same
// run (the peer). Reported only: the peer's decode with a plain Object made
// per record (the collector's floor under any walk that makes an object per
// step), and what sampling costs a loop that makes 1,000,000 objects.
#include "bench/HeadlessFilesRuntime.h"

#include "api/toplevel/PlayerToplevel.h"
#include "api/utils/sampler/SamplerScript.h"
#include "player/security/SecurityDomain.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/Sampler.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

#include "api.ids.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tolvane;

constexpr uint32_t kSamples = 1000000;
constexpr int32_t kLocalTrusted = 3;

struct Held : benchfiles::HeldFiles {
    ::SecurityDomain* trustedDomain = nullptr;
    SecurityContext* trustedSecurity = nullptr;
    PlayerCodeContext* trustedCode = nullptr;
    tolvane::ScriptObject* object = nullptr;
};

struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime("bench_api_sampler")
    {
        // Content of a trusted sandbox: the sampler answers it.
        held.trustedDomain = new (gc) ::SecurityDomain(nullptr, kLocalTrusted, UrlResolution(), true);
        held.trustedSecurity = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false,
                                                        held.trustedDomain, held.trustedDomain);
        held.trustedCode = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(held.toplevel->codeContext()->domainEnv(),
                              const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, held.trustedSecurity);
        held.object = held.toplevel->objectClass->newScriptObjectInstance();
        held.object->incrementRef();
        sampler = core->createSampler();
        sampler->timerThread = false;
        core->sampler = sampler;
    }

    // The sampler's buffer holds exactly kSamples creation records of the
    // one kept object, sampling paused.
    void fill()
    {
        sampler->startSampling();
        sampler->clearSamples();
        for (uint32_t i = 0; i < kSamples; ++i)
            sampler->recordObjectCreation(held.object, reinterpret_cast<uintptr_t>(held.object->vtable));
        sampler->pauseSampling();
        if (sampler->sampleCount != kSamples)
            benchfiles::fail(program, "the sampler did not keep every record");
    }

    // Runs the body as the trusted content.
    template <class Body>
    void runTrusted(const Body& body)
    {
        PlayerCodeContext* saved = held.code;
        held.code = held.trustedCode;
        run(body);
        held.code = saved;
    }

    // The instance traits of NewObjectSample.
    const Traits* newObjectSampleType()
    {
        ClassClosure* cls = PlayerToplevel::of(held.toplevel)->apiClass(SamplerScript::kNewObjectSampleClassId);
        if (!cls)
            benchfiles::fail(program, "no NewObjectSample class");
        return cls->ivtable()->traits;
    }

    Sampler* sampler = nullptr;
};

Runtime& runtime()
{
    static Runtime* made = new Runtime;
    return *made;
}

void BM_SamplesThroughGetSamples(benchmark::State& state)
{
    Runtime& r = runtime();
    Krgc::GCAutoEnter entered(r.gc);
    r.fill();
    double sum = 0;
    for (auto _ : state) {
        r.runTrusted([&] {
            const Atom iterator = SamplerScript::getSamples(r.held.toplevel->builtinScriptEnv()->global());
            if (!isNonNullObject(iterator))
                benchfiles::fail(r.program, "getSamples gave no iterator");
            tolvane::ScriptObject* it = atomToObject(iterator);
            // Each sample is read as compiled content reads a variable typed
            // NewObjectSample: the value's type checked, then its Number
            // field read as the double it is (as the peer reads the decoded
            // record's id).
            const Traits* sampleType = r.newObjectSampleType();
            uint32_t seen = 0;
            for (int32_t i = it->nextNameIndex(0); i; i = it->nextNameIndex(i)) {
                const Atom sample = it->nextValue(i);
                if (!atomIsOfType(sample, sampleType))
                    break;
                sum += static_cast<NewObjectSampleObject*>(atomToObject(sample))->newObjectSlots.id;
                ++seen;
            }
            if (seen != kSamples)
                benchfiles::fail(r.program, "the walk ended early");
        });
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_SamplesThroughGetSamples)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Decodes the kept records with Sampler::readSample, doing perRecord after
// each one.
template <class PerRecord>
void decodeRecords(benchmark::State& state, const PerRecord& perRecord)
{
    Runtime& r = runtime();
    Krgc::GCAutoEnter entered(r.gc);
    r.fill();
    uint64_t sum = 0;
    for (auto _ : state) {
        uint32_t count = 0;
        const uint8_t* cursor = r.sampler->getSamples(count);
        for (uint32_t i = 0; i < count; ++i) {
            Sampler::Sample sample;
            r.sampler->readSample(cursor, sample);
            perRecord(r);
            sum += sample.id;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

void BM_SamplesThroughReadSample(benchmark::State& state)
{
    decodeRecords(state, [](Runtime&) {});
}
BENCHMARK(BM_SamplesThroughReadSample)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor under the walk: the same decode with one plain Object made per
// record and dropped (what the collector's allocation, count table and
// reaping cost alone, with no sample object's fields). Report only.
void BM_ReadSampleAndMakeAPlainObject(benchmark::State& state)
{
    decodeRecords(state, [](Runtime& r) {
        benchmark::DoNotOptimize(r.held.toplevel->objectClass->newScriptObjectInstance());
    });
}
BENCHMARK(BM_ReadSampleAndMakeAPlainObject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Making 1,000,000 plain objects with sampling on (arg 1) and off (arg 0).
void BM_ObjectLoop(benchmark::State& state)
{
    Runtime& r = runtime();
    Krgc::GCAutoEnter entered(r.gc);
    const bool sampling = state.range(0) != 0;
    for (auto _ : state) {
        if (sampling) {
            r.sampler->startSampling();
            r.sampler->clearSamples();
        }
        for (uint32_t i = 0; i < kSamples; ++i)
            benchmark::DoNotOptimize(r.held.toplevel->objectClass->newScriptObjectInstance());
        if (sampling)
            r.sampler->pauseSampling();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_ObjectLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
