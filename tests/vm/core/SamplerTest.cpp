// The sampler: time samples filled in for the elapsed milliseconds, the
// allocation, creation and deletion records, the buffer-full callback and
// when it may run, the buffer's allocation, the timer thread's stop, and the
// types that creation samples keep alive through a sweep.
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCCallback.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace tolvane {
namespace {

uint64_t s_now = 0;
uint64_t fakeClock()
{
    return s_now;
}

class SamplerTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        sampler = core->createSampler();
        core->sampler = sampler;
        // Time samples are flagged by the cases themselves (the timer
        // thread's own cases turn it back on): a flag set by the thread
        // whenever the machine lets it added samples the counts do not
        // expect.
        sampler->timerThread = false;
        // With a callback the buffer is 16 MB rather than 256 MB.
        fallback = newFunction();
        sampler->setCallback(fallback);
    }
    void TearDown() override
    {
        delete sampler;
        core->sampler = nullptr;
        ToplevelTest::TearDown();
    }

    std::vector<Sampler::Sample> samples() const
    {
        uint32_t count = 0;
        const uint8_t* cursor = sampler->getSamples(count);
        std::vector<Sampler::Sample> out(count);
        for (Sampler::Sample& sample : out)
            sampler->readSample(cursor, sample);
        return out;
    }
    // A finalised collected object (its state keeps the finalize bit).
    void* newObject() { return core->gc->alloc(32, Krgc::GC::kFinalize | Krgc::GC::kZero); }
    // Fills the buffer with time samples until less than a third of it is
    // free, so that the next record with a callback asks for it.
    //
    // Popping the filler frame is a sampling point: the frame goes while the
    // fake clock and no callback are in place (at most one more time
    // sample), and the real clock takes over from the present, so that a
    // later flag adds at most a sample or two instead of one per
    // millisecond since the fake clock's epoch (which ran the callback
    // thousands of times).
    void nearlyFill()
    {
        ScriptObject* callback = sampler->getCallback();
        sampler->setCallback(nullptr);
        sampler->clock = fakeClock;
        {
            CallStackEntry frame(core, intern("filler"));
            const size_t record = sizeof(Sampler::RecordHeader) + sizeof(Sampler::FrameRecord);
            const size_t count = (sampler->bufferSize - sampler->bufferSize / 3) / record + 1;
            s_now = 1000 * (count + 1);
            sampler->lastSampleTime = 1000;
            sampler->sampleDue = 1;
            sampler->takePendingSamples();
        }
        sampler->clock = &Sampler::monotonicMicros;
        sampler->lastSampleTime = Sampler::monotonicMicros();
        sampler->setCallback(callback);
        ASSERT_TRUE(sampler->isSampling());
        ASSERT_LT(static_cast<size_t>(sampler->buffer + sampler->bufferSize - sampler->writePointer),
                  sampler->bufferSize / 3);
    }

    Sampler* sampler = nullptr;
    TestFunction* fallback = nullptr;
};

TEST_F(SamplerTest, ElapsedMillisecondsBecomeTimeSamplesAtOnce)
{
    sampler->clock = fakeClock;
    s_now = 10000;
    sampler->startSampling();
    ASSERT_TRUE(sampler->isSampling());
    EXPECT_EQ(sampler->lastSampleTime, 10000u);
    CallStackEntry frame(core, intern("frame"));
    s_now = 13400;
    sampler->sampleDue = 1;
    sampler->takePendingSamples();
    const auto written = samples();
    ASSERT_EQ(written.size(), 3u);
    const uint64_t stamps[] = {11400, 12400, 13400};
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].kind, Sampler::kTimeSample);
        EXPECT_EQ(written[i].time, stamps[i]);
        ASSERT_EQ(written[i].depth, 1u);
        EXPECT_EQ(written[i].frames[0].fakeName, reinterpret_cast<uintptr_t>(intern("frame")));
    }
    EXPECT_EQ(sampler->lastSampleTime, 13000u) << "whole milliseconds after the previous time";
    EXPECT_EQ(sampler->sampleDue.load(), 0u);

    // Nothing is due: nothing is written.
    s_now = 20000;
    sampler->takePendingSamples();
    EXPECT_EQ(samples().size(), 3u);
}

TEST_F(SamplerTest, ACreationRewritesTheAllocationSampleWithoutANewRecord)
{
    sampler->startSampling();
    void* object = newObject();
    EXPECT_EQ(sampler->recordAllocation(object, 32, false, false), 0u) << "internal allocations are not recorded";
    const uint64_t id = sampler->recordAllocation(object, 32, false, true);
    ASSERT_NE(id, 0u);
    sampler->setRecordInternalAllocations(true);
    const uint64_t created = sampler->recordObjectCreation(static_cast<ScriptObject*>(object), 0x1003);
    EXPECT_EQ(created, id);
    auto written = samples();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].kind, Sampler::kCreationSample);
    EXPECT_EQ(written[0].id, id);
    EXPECT_EQ(written[0].object, reinterpret_cast<uintptr_t>(object));
    EXPECT_EQ(written[0].type, 0x1003u);
    EXPECT_EQ(written[0].size, 32u);

    // Without internal allocations the creation records its own allocation
    // first, and still adds one record.
    sampler->setRecordInternalAllocations(false);
    void* second = newObject();
    const uint64_t secondId = sampler->recordObjectCreation(static_cast<ScriptObject*>(second), 0x2003);
    EXPECT_EQ(secondId, id + 1);
    written = samples();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].kind, Sampler::kCreationSample);
    EXPECT_EQ(written[1].size, 0u);
}

TEST_F(SamplerTest, FreesWriteDeletionSamplesOnlyForRecordedAllocations)
{
    sampler->startSampling();
    void* object = newObject();
    sampler->recordDeallocation(object, 32);
    EXPECT_EQ(samples().size(), 0u) << "never recorded: nothing written";

    const uint64_t id = sampler->recordAllocation(object, 32, false, true);
    sampler->setRecordInternalAllocations(true);
    sampler->recordObjectCreation(static_cast<ScriptObject*>(object), 0x3003);
    sampler->setRecordInternalAllocations(false);
    sampler->recordDeallocation(object, 32);
    const auto written = samples();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].object, 0u) << "the creation sample forgets the freed object";
    EXPECT_EQ(written[1].kind, Sampler::kDeletionSample);
    EXPECT_EQ(written[1].id, id);
    EXPECT_EQ(written[1].size, 32u);
    sampler->recordDeallocation(object, 32);
    EXPECT_EQ(samples().size(), 2u) << "a second free finds no id";
}

TEST_F(SamplerTest, TheCallbackDecidesWhetherSamplingGoesOn)
{
    struct Case {
        Atom result;
        bool resumes;
    };
    for (const Case& c : {Case{kFalseAtom, false}, Case{kTrueAtom, true}, Case{kUndefinedAtom, true}}) {
        TestFunction* callback = newFunction();
        callback->result = c.result;
        // Inside the callback sampling is paused: nothing is recorded and
        // the callback is not called again.
        uint64_t innerId = 1;
        callback->behaviour = [&](int32_t, Atom*) {
            innerId = sampler->recordAllocation(sampler, 8, true, true);
            return c.result;
        };
        sampler->setCallback(callback);
        sampler->startSampling();
        ASSERT_EQ(sampler->bufferSize, Sampler::kCallbackBufferBytes);
        nearlyFill();
        sampler->recordAllocation(newObject(), 16, true, true);
        EXPECT_EQ(callback->calls, 1);
        EXPECT_EQ(innerId, 0u);
        EXPECT_EQ(sampler->isSampling(), c.resumes);
        EXPECT_EQ(sampler->buffer != nullptr, c.resumes);
        sampler->stopSampling();
        sampler->setCallback(nullptr);
    }
}

TEST_F(SamplerTest, AThrowingCallbackStopsSamplingAndGoesNoFurther)
{
    TestFunction* callback = newFunction();
    callback->behaviour = [&](int32_t, Atom*) -> Atom { toplevel->throwRangeError(1125); };
    sampler->setCallback(callback);
    sampler->startSampling();
    nearlyFill();
    CallStackEntry frame(core, intern("frame"));
    CallStackEntry* stack = core->callStack;
    EXPECT_EQ(sampler->recordAllocation(newObject(), 16, true, true), 0u);
    EXPECT_EQ(callback->calls, 1);
    EXPECT_FALSE(sampler->isSampling());
    EXPECT_EQ(core->callStack, stack);
}

// Records with a callback allowed from inside the collector's sweep and
// reap.
class RecordingFromCollector final : public Krgc::GCCallback {
public:
    RecordingFromCollector(Krgc::GC* gc, Sampler* sampler) : GCCallback(gc), m_sampler(sampler) {}
    void beforeSweep() override { m_sampler->recordAllocation(this, 8, true, true); }
    void beforeReap() override { m_sampler->recordAllocation(this, 8, true, true); }

private:
    Sampler* m_sampler;
};

TEST_F(SamplerTest, TheCallbackIsNotCalledWhileTheCollectorSweepsOrReaps)
{
    TestFunction* callback = newFunction();
    sampler->setCallback(callback);
    sampler->startSampling();
    nearlyFill();
    const uint32_t before = sampler->sampleCount;
    {
        RecordingFromCollector recorder(core->gc, sampler);
        core->gc->collect();
        core->gc->reapZCT(true);
    }
    EXPECT_EQ(callback->calls, 0);
    EXPECT_GT(sampler->sampleCount, before) << "the records were written all the same";
    EXPECT_TRUE(sampler->isSampling());
}

TEST_F(SamplerTest, NoBufferOfAMegabyteDisablesTheSampler)
{
    sampler->setCallback(nullptr);
    static int refusals = 0;
    refusals = 0;
    Krgc::SystemMalloc previous = Krgc::replaceSystemMalloc([](size_t size) -> void* {
        if (size >= Sampler::kMinBufferBytes) {
            ++refusals;
            return nullptr;
        }
        return std::malloc(size);
    });
    sampler->startSampling();
    Krgc::replaceSystemMalloc(previous);
    EXPECT_GT(refusals, 0);
    EXPECT_FALSE(sampler->enabled);
    EXPECT_FALSE(sampler->isSampling());
    sampler->startSampling();
    EXPECT_FALSE(sampler->isSampling()) << "disabled for good";
}

TEST_F(SamplerTest, StartingAndStoppingAHundredTimesFinishesPromptly)
{
    // The stops are timed: each joins the timer thread within about one
    // interval (bounds generous enough for a loaded machine and sanitizers;
    // a stop that misses the flag never returns).
    std::chrono::steady_clock::duration stopping{};
    std::chrono::steady_clock::duration longest{};
    sampler->timerThread = true;
    for (int i = 0; i < 100; ++i) {
        sampler->startSampling();
        ASSERT_NE(sampler->timer, nullptr);
        const auto start = std::chrono::steady_clock::now();
        sampler->stopSampling();
        const auto took = std::chrono::steady_clock::now() - start;
        stopping += took;
        longest = std::max(longest, took);
        ASSERT_EQ(sampler->timer, nullptr);
    }
    EXPECT_LT(longest, std::chrono::seconds(1) * testsupport::kSanitizerSlowdown);
    EXPECT_LT(stopping, std::chrono::seconds(20) * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(sampler->bufferGeneration, 100u);
}

TEST_F(SamplerTest, TheTimerFlagsSamplesDue)
{
    sampler->timerThread = true;
    sampler->startSampling();
    const auto start = std::chrono::steady_clock::now();
    while (!sampler->sampleDue.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::yield();
    EXPECT_EQ(sampler->sampleDue.load(), 1u);
}

// The weak reference of an object only a creation sample's type names.
__attribute__((noinline)) Krgc::GCWeakRef* typeNamedOnlyBySample(Sampler* sampler, Krgc::GC* gc)
{
    void* type = gc->alloc(64, Krgc::GC::kZero);
    void* object = gc->alloc(32, Krgc::GC::kFinalize | Krgc::GC::kZero);
    sampler->recordAllocation(object, 32, false, true);
    sampler->recordObjectCreation(static_cast<ScriptObject*>(object), reinterpret_cast<uintptr_t>(type) | 1);
    return gc->weakRefFor(type);
}

TEST_F(SamplerTest, PresweepKeepsTheTypesOfCreationSamplesAndIgnoresOtherWords)
{
    sampler->startSampling();
    sampler->setRecordInternalAllocations(true);
    Krgc::GCWeakRef* type = typeNamedOnlyBySample(sampler, core->gc);
    // Words that are no collected object's start: ignored.
    int local = 0;
    sampler->recordAllocation(&local, 4, false, true);
    sampler->recordObjectCreation(reinterpret_cast<ScriptObject*>(&local), reinterpret_cast<uintptr_t>(&local) | 1);
    sampler->recordAllocation(&local, 4, false, true);
    sampler->recordObjectCreation(reinterpret_cast<ScriptObject*>(&local), 0x1001);
    sampler->setRecordInternalAllocations(false);
    core->gc->collect();
    core->gc->collect();
    EXPECT_NE(type->get(), nullptr);
}

TEST_F(SamplerTest, CollectorPhasesAreAccountedUnderTheirPseudoFrames)
{
    String* sweepLabel = intern("[sweep]");
    sampler->startSampling();
    sampler->lastSampleTime = 0;
    sampler->sampleDue = 1;
    core->gc->collect();
    bool found = false;
    for (const Sampler::Sample& sample : samples()) {
        if (sample.kind == Sampler::kTimeSample && sample.depth >= 1
            && sample.frames[0].fakeName == reinterpret_cast<uintptr_t>(sweepLabel))
            found = true;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(core->callStack, nullptr) << "the pseudo-frame was popped";
}

TEST_F(SamplerTest, FakeMethodNamesAreInternedOnce)
{
    sampler->addFakeMethodName("[enter-frame]");
    sampler->addFakeMethodName("[enter-frame]");
    sampler->addFakeMethodName("[render]");
    ASSERT_EQ(sampler->fakeMethodNames.length(), 2u);
    EXPECT_EQ(sampler->fakeMethodNames.get(0), intern("[enter-frame]"));
    EXPECT_EQ(sampler->lookupInternedName("[render]"), intern("[render]"));
    EXPECT_EQ(sampler->lookupInternedName("[never-interned-label]"), nullptr);
}

// The table of recorded allocations against a map doing the same: keys
// crowded into a few homes (long probe runs that wrap past the table's end),
// growth from the first entries, and erasures in random order that move
// later entries back.
TEST(RecordedObjectsTest, FollowsAMapThroughGrowthCollisionsAndErasures)
{
    struct Case {
        const char* name;
        uintptr_t stride;
        uint32_t keys;
    };
    const Case cases[] = {
        {"objects 16 bytes apart", 16, 3000},
        // Multiples of a large power of two share few homes.
        {"keys a megabyte apart", uintptr_t{1} << 20, 600},
        {"one key", 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedObjects table;
        std::map<uintptr_t, uint64_t> model;
        std::mt19937 random(7);
        std::vector<uintptr_t> keys;
        for (uint32_t i = 0; i < c.keys; ++i)
            keys.push_back(0x10000 + c.stride * i);
        std::shuffle(keys.begin(), keys.end(), random);
        const auto agrees = [&] {
            ASSERT_EQ(table.size(), model.size());
            for (uintptr_t key : keys) {
                const RecordedObjects::Entry* entry = table.find(key);
                const auto found = model.find(key);
                ASSERT_EQ(entry != nullptr, found != model.end()) << key;
                if (entry) {
                    ASSERT_EQ(entry->id, found->second) << key;
                }
            }
        };
        for (uint32_t i = 0; i < keys.size(); ++i) {
            RecordedObjects::Entry* entry = table.insert(keys[i]);
            ASSERT_NE(entry, nullptr);
            entry->id = i + 1;
            model[keys[i]] = i + 1;
            // Every third key goes again at once, another is inserted twice.
            if (i % 3 == 2) {
                table.erase(table.find(keys[i - 1]));
                model.erase(keys[i - 1]);
            }
            EXPECT_EQ(table.insert(keys[i]), table.find(keys[i])) << "a second insert finds the entry";
        }
        agrees();
        std::shuffle(keys.begin(), keys.end(), random);
        for (uint32_t i = 0; i < keys.size(); ++i) {
            if (RecordedObjects::Entry* entry = table.find(keys[i])) {
                table.erase(entry);
                model.erase(keys[i]);
            }
            if (i % 97 == 0)
                agrees();
        }
        agrees();
        EXPECT_TRUE(table.empty());
        EXPECT_FALSE(table.mayHold(keys[0])) << "an empty table holds no range";
    }
}

TEST_F(SamplerTest, TheHeapReportsOnlyWhileTheSamplerNeedsItsReports)
{
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    ASSERT_NE(heap, nullptr);
    EXPECT_FALSE(heap->isHeapProfilingOn()) << "a sampler that never sampled needs nothing";
    sampler->startSampling();
    EXPECT_TRUE(heap->isHeapProfilingOn());
    // Script objects made while sampling report their own deletion: paused,
    // the heap keeps its fast paths.
    ScriptObject* made = runtime->newObject();
    sampler->pauseSampling();
    EXPECT_FALSE(heap->isHeapProfilingOn());
    // A recorded heap allocation is seen freed only through the heap.
    sampler->startSampling();
    void* allocation = newObject();
    sampler->recordAllocation(allocation, 32, false, true);
    sampler->pauseSampling();
    EXPECT_TRUE(heap->isHeapProfilingOn()) << "the allocation is not freed yet";
    sampler->recordDeallocation(allocation, 32);
    EXPECT_FALSE(heap->isHeapProfilingOn());
    EXPECT_NE(made, nullptr);
    // Stopping and deleting the sampler with a recorded allocation left
    // gives the heap its fast paths back.
    sampler->startSampling();
    sampler->recordAllocation(newObject(), 32, false, true);
    sampler->stopSampling();
    EXPECT_TRUE(heap->isHeapProfilingOn());
    delete sampler;
    sampler = nullptr;
    core->sampler = nullptr;
    EXPECT_FALSE(heap->isHeapProfilingOn());
}

TEST_F(SamplerTest, AScriptObjectMadeWhileSamplingRecordsItsDeletionWhenDestroyed)
{
    sampler->startSampling();
    ScriptObject* made = runtime->newObject();
    sampler->pauseSampling();
    auto written = samples();
    ASSERT_EQ(written.size(), 1u);
    ASSERT_EQ(written[0].kind, Sampler::kCreationSample);
    ASSERT_EQ(written[0].object, reinterpret_cast<uintptr_t>(made));
    const uint64_t id = written[0].id;
    const size_t size = Krgc::GC::Size(made);
    // An object made while paused is not recorded: its end writes nothing.
    delete runtime->newObject();
    EXPECT_EQ(samples().size(), 1u);
    // The heap does not report frees now; the destructor records the deletion.
    ASSERT_FALSE(Krgc::GCHeap::instance()->isHeapProfilingOn());
    delete made;
    written = samples();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].object, 0u) << "the creation sample forgot the object";
    EXPECT_EQ(written[1].kind, Sampler::kDeletionSample);
    EXPECT_EQ(written[1].id, id);
    EXPECT_EQ(written[1].size, size);
}

// The collector's sampler spans every recorded object still alive: a script
// object's teardown reaches the core's sampler only inside that span, and
// every recorded deletion is still written; the span empties with the last.
TEST_F(SamplerTest, TheAttachedSamplerSpansTheRecordedObjectsUntilTheLastIsDeleted)
{
    ASSERT_EQ(core->gc->sampler(), static_cast<Krgc::HeapSampler*>(sampler));
    const Krgc::AddressSpan& span = sampler->recordedSpan;
    EXPECT_GT(span.lowest, span.highest) << "nothing recorded yet";
    sampler->startSampling();
    std::vector<ScriptObject*> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(runtime->newObject());
    sampler->pauseSampling();
    ScriptObject* unrecorded = runtime->newObject();
    for (ScriptObject* object : made)
        EXPECT_TRUE(span.mayHold(reinterpret_cast<uintptr_t>(object)));
    ASSERT_EQ(samples().size(), made.size());
    delete unrecorded;
    EXPECT_EQ(samples().size(), made.size()) << "an object made while paused writes no deletion";
    for (size_t i = 0; i < made.size(); ++i) {
        delete made[i];
        const auto written = samples();
        ASSERT_EQ(written.size(), made.size() + i + 1);
        EXPECT_EQ(written.back().kind, Sampler::kDeletionSample) << i;
        EXPECT_EQ(written.back().id, written[i].id) << i;
    }
    EXPECT_GT(span.lowest, span.highest) << "the last deletion empties the span";
}

}  // namespace
}  // namespace tolvane
