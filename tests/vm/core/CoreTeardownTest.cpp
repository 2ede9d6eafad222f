// Core teardown: the core unhooks itself from its collector and releases
// every counted reference it holds, so that the collector reclaims all it
// made, whatever state its intern tables are in.
#include "tests/support/vmcore/CollectorTest.h"
#include "tests/support/vmcore/StartHelpers.h"
#include "tests/support/vmcore/TestAvmCore.h"
#include "tests/support/vmcore/TestStrings.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/core/BaseExecMgr.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"
#include "vm/core/Sampler.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/DomainMgr.h"
#include "vm/gc/RCObject.h"
#include "vm/objects/Namespace.h"
#include "vm/values/strings/String.h"

#include <string>

namespace tolvane {
namespace {

class CoreTeardownTest : public CollectorTest {
protected:
    // Builds a core, runs use on it, destroys it and collects: the heap must
    // be back where it started.
    template <class Use>
    void expectNothingLeftAfter(Use&& use)
    {
        collectIgnoringStack();
        const size_t baseline = gc->bytesInUse();
        auto* core = new TestAvmCore(gc);
        core->configurePlayerApiVersions();
        use(*core);
        delete core;
        EXPECT_EQ(gc->core(), nullptr);

        // Released objects wait in the zero-count table; the collections
        // after the core is gone must not call into it.
        collectIgnoringStack();
        collectIgnoringStack();
        EXPECT_EQ(gc->bytesInUse(), baseline);
    }

    static void internTexts(TestAvmCore& core, const std::string& stem, int count)
    {
        for (int i = 0; i < count; ++i) {
            String* uri = core.internLatin1(stem + std::to_string(i));
            core.internNamespace(core.newNamespace(uri, Namespace::kPublic, 0x2));
        }
    }
};

TEST_F(CoreTeardownTest, AFreshCoreLeavesNothing)
{
    expectNothingLeftAfter([](TestAvmCore& core) { EXPECT_GT(core.stringCount, 128); });
}

TEST_F(CoreTeardownTest, GrownTablesAndDeletedSlotsLeaveNothing)
{
    expectNothingLeftAfter([this](TestAvmCore& core) {
        // Enough to grow both tables, then a collection turns them all into
        // deleted slots (strings) and cleared slots (namespaces).
        internTexts(core, "urn:dead", 1200);
        EXPECT_GT(core.stringCapacity, AvmCore::kInitialInternCapacity);
        EXPECT_GT(core.namespaceCapacity, AvmCore::kInitialInternCapacity);
        collectIgnoringStack();
        EXPECT_GT(core.deletedCount, 0);
        // Some live ones again, one of them in a deleted slot.
        internTexts(core, "urn:live", 50);
        core.internLatin1(std::string("urn:dead0"));
    });
}

TEST_F(CoreTeardownTest, CountsDropToZeroOnlyAfterEveryReferenceIsReleased)
{
    // "toString" is held by the table and by its constant field; its last
    // count goes with the second release. A string held by something that
    // outlives the core stays alive and correctly counted.
    String* kept[1] = {};
    Krgc::GCRoot root(gc, kept, sizeof kept);
    auto* core = new TestAvmCore(gc);
    ASSERT_EQ(core->ktoString->refCount(), 2u);
    Krgc::storeCountedNoBarrier(&kept[0], reinterpret_cast<uintptr_t>(core->ktoString));
    ASSERT_EQ(kept[0]->refCount(), 3u);
    delete core;
    EXPECT_EQ(kept[0]->refCount(), 1u);
    collectIgnoringStack();
    EXPECT_EQ(textOf(kept[0]), u"toString");
    Krgc::storeCountedNoBarrier(&kept[0], 0);
    collectIgnoringStack();
}

TEST_F(CoreTeardownTest, TheCoreMakesItsDomainManagerAndFreesIt)
{
    expectNothingLeftAfter([](TestAvmCore& core) {
        ASSERT_TRUE(core.domainMgr);
        EXPECT_EQ(core.domainMgr->core(), &core);
        EXPECT_EQ(Krgc::GC::GetGC(core.domainMgr), core.gc) << "a collector object";
    });
}

TEST_F(CoreTeardownTest, TheExecutionManagerGoesWithTheCore)
{
    // The manager is the core's alone (no process-wide seam names it); the
    // core deletes it, which the leak checker of the sanitizer build sees.
    auto* core = new TestAvmCore(gc);
    BaseExecMgr* mgr = startExecMgr(core);
    EXPECT_EQ(core->execMgr, mgr);
    EXPECT_EQ(BaseExecMgr::of(core), mgr);
    delete core;
}

TEST_F(CoreTeardownTest, TheProfilerGoesWithTheCore)
{
    int deleted = 0;
    expectNothingLeftAfter([&](TestAvmCore& core) { core.profiler = new CountedProfiler(deleted); });
    EXPECT_EQ(deleted, 1);
}

TEST_F(CoreTeardownTest, CallStackEntriesStillLinkedAreDetached)
{
    // A core destroyed during a call: the records of the call stay on the
    // stack and outlive the core; their destructors must not write into it.
    auto* core = new TestAvmCore(gc);
    String* label = core->internLatin1(std::string("[enter-frame]"));
    {
        CallStackEntry outer(core, label);
        CallStackEntry inner(core, label);
        ASSERT_EQ(core->callStack, &inner);
        delete core;
        for (const CallStackEntry* entry : {&outer, &inner}) {
            EXPECT_EQ(entry->core, nullptr);
            EXPECT_EQ(entry->previous, nullptr);
        }
    }
    collectIgnoringStack();
    EXPECT_EQ(gc->core(), nullptr);
}

TEST_F(CoreTeardownTest, TheCoreServesItsSamplerAndDeletesItFirst)
{
    auto* core = new TestAvmCore(gc);
    core->sampler = core->createSampler();
    EXPECT_EQ(gc->sampler(), core->sampler) << "the sampler attaches to the core's collector";
    core->sampler->startSampling();
    {
        // A call-stack entry takes the samples that are due.
        CallStackEntry outer(core, core->kglobal);
        // One sample: no earlier sample time to fill in from.
        core->sampler->lastSampleTime = 0;
        core->sampler->sampleDue = 1;
        CallStackEntry inner(core, core->kglobal);
        EXPECT_EQ(core->sampler->sampleCount, 1u);
    }
    core->presweep();
    delete core;
    EXPECT_EQ(gc->sampler(), nullptr) << "nothing of the sampler is left with the collector";
}

}  // namespace
}  // namespace tolvane
