// The runtime after an out-of-memory abort: a hard heap limit at the heap's
// committed size makes the movie's next allocations fail, the abort ends the
// entry that ran them, and the heap stays (its players are destroyed at
// their next entry). Destroying the runtime then destroys the player through
// the abort road and skips the ordered teardown: no shutdown of the player,
// no release of the deleteables, no destruction of the heap. When an entry
// of the shell met the abort first (the next frame), the player is already
// gone and the runtime never reaches it again.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "player/core/globals/CTGlobals.h"
#include "shell/ios/CTApplication.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/runtime/SWFPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/HeapEntryFrame.h"

#include <vector>

namespace shellruntime {

namespace {

struct AbortRow {
    const char* name;
    // Whether an entry of the shell destroys the player before the runtime
    // goes.
    bool enteredFirst;
};

class RuntimeAbortTest : public RuntimeBundleTest, public ::testing::WithParamInterface<AbortRow> {
protected:
    // Allocates from the player's collector under a hard limit at the
    // heap's committed size until the heap aborts; whether the entry ended
    // early (as an abort ends it).
    bool exhaustTheHeap()
    {
        Krgc::GCHeap* heap = Krgc::GCHeap::instance();
        heap->setHeapLimit(heap->committedPages());
        CTPlayer* p = player();
        Krgc::GC* gc = p->playerGC();
        std::vector<void*> held;
        ::testing::internal::CaptureStdout();
        const bool completed = runInVM(p, [&] {
            // Far more than the heap may grow by: the limit is reached first.
            for (int i = 0; i < 4096; ++i)
                held.push_back(gc->alloc(size_t{1} << 20));
        });
        m_abortOutput = ::testing::internal::GetCapturedStdout();
        return !completed;
    }

    std::string m_abortOutput;
};

TEST_P(RuntimeAbortTest, DestroyingTheRuntimeAfterAnAbortDestroysThePlayerAndSkipsTheOrderedTeardown)
{
    launch();
    for (int tick = 0; tick < 4; ++tick)
        frame();
    ASSERT_GE(rootFrame(), 2);
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    ASSERT_NE(heap, nullptr);
    runtime::MacSWFPlayer* wrapper = runtime::MacSWFPlayer::existing();
    ASSERT_NE(wrapper, nullptr);
    CTPlayer* aborted = player();
    ASSERT_NE(aborted, nullptr);
    ASSERT_TRUE(wrapper->globals()->hasPlayer(aborted));
    ASSERT_EQ(CTApplication::shared().platformPlayer(), aborted);

    ASSERT_TRUE(exhaustTheHeap());
    EXPECT_EQ(m_abortOutput, "error: out of memory\n");
    ASSERT_EQ(Krgc::GCHeap::instance(), heap) << "the heap waits for its players";
    ASSERT_EQ(heap->status(), Krgc::kMemoryAbort);
    ASSERT_TRUE(aborted->mustDestroyAfterAbort());
    const size_t deleteables = runtime::Runtime::deleteableCount();
    Krgc::GC* collector = runtime()->collector();
    Krgc::GCRoot* root = runtime()->collectorRoot();
    ASSERT_NE(collector, nullptr);
    ASSERT_NE(root, nullptr);
    ASSERT_GT(deleteables, 0u) << "the resources directory is registered";

    if (GetParam().enteredFirst) {
        EXPECT_FALSE(runInVM(aborted, [] { ADD_FAILURE() << "the body of an entry after the abort ran"; }));
        EXPECT_FALSE(wrapper->globals()->hasPlayer(aborted));
        EXPECT_EQ(player(), nullptr);
    }
    runtime::OXURuntime::destroyInstance();
    EXPECT_EQ(runtime::OXURuntime::existing(), nullptr);
    // The player went through the abort road...
    EXPECT_FALSE(wrapper->globals()->hasPlayer(aborted));
    EXPECT_EQ(wrapper->corePlayer(), nullptr) << "the wrapper forgets the destroyed player";
    EXPECT_EQ(CTApplication::shared().platformPlayer(), nullptr);
    // ... and nothing of the ordered teardown ran.
    EXPECT_EQ(runtime::Runtime::deleteableCount(), deleteables);
    EXPECT_NE(runtime::Runtime::resourcesDirectory(), nullptr);
    EXPECT_EQ(runtime::MacSWFPlayer::existing(), wrapper);
    EXPECT_EQ(Krgc::GCHeap::instance(), heap);

    // The test releases what the process's exit would leave behind, in the
    // ordered teardown's order.
    Krgc::HeapEntryFrame frame;
    EXPECT_TRUE(frame.run([&] {
        runtime::MacSWFPlayer::destroyInstance();
        delete root;
        delete collector;
        runtime::Runtime::releaseDeleteables();
    }));
    EXPECT_EQ(runtime::Runtime::resourcesDirectory(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Roads, RuntimeAbortTest,
                         ::testing::Values(AbortRow{"theTeardownDestroysThePlayer", false},
                                           AbortRow{"theNextEntryDestroysThePlayer", true}),
                         [](const ::testing::TestParamInfo<AbortRow>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace shellruntime
