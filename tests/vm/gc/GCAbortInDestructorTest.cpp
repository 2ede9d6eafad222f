// Out-of-memory aborts raised by the destructors the collector runs: a dead
// object's finaliser in a sweep (small and large objects), a reaped counted
// object's destructor, and a finaliser run by the collector's teardown. The
// destructor allocates under a hard limit at the heap's committed size, so
// the allocation really fails. The abort reaches the thread's entry frame
// with "error: out of memory", the collector is left idle and exact, and a
// new heap works afterwards.
#include "GCTestSupport.h"

#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCRoot.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace Krgc {
namespace {

// More than the heap can grow by under the limits below.
constexpr size_t kHungryBytes = size_t{4} << 20;

// Whether the next hungry destructor allocates (each allocates at most once).
bool s_hungry = false;

void allocateIfHungry(const void* self)
{
    if (!s_hungry)
        return;
    s_hungry = false;
    GC::GetGC(self)->alloc(kHungryBytes);
}

// A finalised (or, on RCObject, a counted) object whose destructor
// allocates.
template <class Base>
struct HungryOn : Base {
    explicit HungryOn(int* destroyed) : destroyed(destroyed) {}
    ~HungryOn() override
    {
        ++*destroyed;
        allocateIfHungry(this);
    }
    int* destroyed;
};
using Hungry = HungryOn<GCFinalizedObject>;
using HungryCounted = HungryOn<RCObject>;

enum class Where { kSmallFinaliser, kLargeFinaliser, kReapedDestructor, kTeardown };

const char* nameOf(Where where)
{
    switch (where) {
    case Where::kSmallFinaliser: return "a small object's finaliser";
    case Where::kLargeFinaliser: return "a large object's finaliser";
    case Where::kReapedDestructor: return "a reaped object's destructor";
    case Where::kTeardown: return "a finaliser of the teardown";
    }
    return "";
}

// Every pass of the sweep and the reap runs into the destructor: the heap may
// not grow any more.
void limitToCommitted(GCHeap* heap)
{
    heap->setHeapLimit(heap->committedPages());
}

class AbortInDestructor : public HeapTest {
protected:
    AbortInDestructor() : HeapTest(64) {}
    void TearDown() override
    {
        s_hungry = false;
        HeapTest::TearDown();
    }
};

TEST_F(AbortInDestructor, ReachesTheEntryFrameAndLeavesTheCollectorIdleAndExact)
{
    for (Where where : {Where::kSmallFinaliser, Where::kLargeFinaliser, Where::kReapedDestructor, Where::kTeardown}) {
        SCOPED_TRACE(nameOf(where));
        restartHeapIfAborted();
        // The heap survives the abort, so that the collector can be examined
        // and torn down.
        heap->setDestructionGate(1);
        const size_t pagesBefore = GCHeapTestAccess::clientPagesInUse(*heap);
        GC* gc = new GC(heap, GC::kModeIncremental);

        int hungryDestroyed = 0, laterDestroyed = 0, liveDestroyed = 0, reapedLaterDestroyed = 0;
        void* rootWord = nullptr;
        GCRoot root(gc, &rootWord, sizeof rootWord);
        {
            GCAutoEnter enter(gc);
            // In a block, items are finalised in address order: the hungry
            // object comes first, a dead neighbour after it, a live one last.
            if (where == Where::kLargeFinaliser)
                new (gc, size_t{5000}, GC::kContainsPointers) Hungry(&hungryDestroyed);
            else if (where != Where::kReapedDestructor)
                new (gc) Hungry(&hungryDestroyed);
            new (gc) Finalized(&laterDestroyed);
            new (gc, size_t{5000}, GC::kContainsPointers) Finalized(&laterDestroyed);
            rootWord = new (gc) Finalized(&liveDestroyed);
        }

        const FrameRun run = runInFrame([&] {
            GCAutoEnter enter(gc);
            if (where == Where::kReapedDestructor) {
                // The table is reaped from its top: the hungry object first.
                new (gc) Counted;
                new (gc) HungryCounted(&reapedLaterDestroyed);
                new (gc) HungryCounted(&hungryDestroyed);
            }
            limitToCommitted(heap);
            s_hungry = true;
            switch (where) {
            case Where::kSmallFinaliser:
            case Where::kLargeFinaliser:
                gc->collect(false);
                break;
            case Where::kReapedDestructor:
                gc->reapZCT(false);
                break;
            case Where::kTeardown:
                break;
            }
        });
        if (where == Where::kTeardown) {
            // The frame above only made the limit; the teardown aborts in
            // its own frame.
            ASSERT_TRUE(run.completed);
            root.unlinkFromGC();
            s_hungry = true;
            const FrameRun teardown = runInFrame([&] { delete gc; });
            EXPECT_FALSE(teardown.completed);
            EXPECT_EQ(teardown.output, "error: out of memory\n");
            EXPECT_FALSE(s_hungry) << "the destructor ran into the limit";
            EXPECT_EQ(hungryDestroyed, 1);
            EXPECT_EQ(GCHeapTestAccess::clientPagesInUse(*heap), pagesBefore)
                << "every page went back although the teardown aborted";
            EXPECT_EQ(consistency(), "");
            GCHeap::destroyInstance();
            continue;
        }
        ASSERT_FALSE(run.completed);
        EXPECT_EQ(run.output, "error: out of memory\n");
        EXPECT_FALSE(s_hungry) << "the destructor ran into the limit";
        EXPECT_EQ(hungryDestroyed, 1);

        EXPECT_FALSE(gc->isMarking());
        EXPECT_FALSE(gc->isFinishing());
        EXPECT_FALSE(gc->isPresweeping());
        EXPECT_EQ(gc->markerBusy(), 0u);
        EXPECT_FALSE(gc->zct().isReaping());
        EXPECT_FALSE(gc->zct().inSweepMode());
        EXPECT_EQ(gc->enterCount(), 0u);
        EXPECT_EQ(GC::current(), nullptr);
        EXPECT_FALSE(gc->largeAllocator()->inFinalizePass());
        for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
            for (int flags : {0, int{GC::kContainsPointers}, int{GC::kRCObject}}) {
                GCAlloc* allocator = gc->allocator(flags, sizeClass);
                EXPECT_FALSE(allocator->finalizedThisCycle());
                for (SmallBlock* block = allocator->firstBlock(); block; block = block->nextBlock())
                    EXPECT_NE(block->parity & 1, gc->sweepParity()) << "every block waits for the next pass";
            }
        }

        // The next collection, with the heap free to grow, finalises every
        // dead object once; the aborted destructor does not run again.
        heap->setHeapLimit(kNoHardLimit);
        const FrameRun again = runInFrame([&] {
            GCAutoEnter enter(gc);
            gc->collect(false);
            gc->collect(false);
        });
        EXPECT_TRUE(again.completed);
        EXPECT_EQ(hungryDestroyed, 1);
        EXPECT_EQ(laterDestroyed, 2);
        EXPECT_EQ(reapedLaterDestroyed, where == Where::kReapedDestructor ? 1 : 0);
        EXPECT_EQ(liveDestroyed, 0) << "the live object kept";

        root.unlinkFromGC();
        delete gc;
        EXPECT_EQ(liveDestroyed, 1);
        EXPECT_EQ(GCHeapTestAccess::clientPagesInUse(*heap), pagesBefore);
        EXPECT_EQ(consistency(), "");
        GCHeap::destroyInstance();
    }
}

// A destructor that throws an exception of its own (not an abort: nothing
// has released the collector through its guard) leaves the collector as an
// abort would, and the exception reaches the caller.
bool s_throwing = false;

template <class Base>
struct ThrowingOn : Base {
    explicit ThrowingOn(int* destroyed) : destroyed(destroyed) {}
    ~ThrowingOn() noexcept(false) override
    {
        ++*destroyed;
        if (s_throwing) {
            s_throwing = false;
            throw std::runtime_error("a destructor failed");
        }
    }
    int* destroyed;
};
using Throwing = ThrowingOn<GCFinalizedObject>;
using ThrowingCounted = ThrowingOn<RCObject>;

TEST_F(AbortInDestructor, AnotherExceptionFromADestructorLeavesTheCollectorIdle)
{
    for (bool reaped : {false, true}) {
        SCOPED_TRACE(reaped ? "reaped" : "finalised");
        GC* gc = new GC(heap, GC::kModeIncremental);
        int destroyed = 0, laterDestroyed = 0;
        // Not entered: the leave of a guard would reap the counted ones.
        if (reaped) {
            new (gc) ThrowingCounted(&laterDestroyed);
            new (gc) ThrowingCounted(&destroyed);
        } else {
            new (gc) Throwing(&destroyed);
            new (gc) Finalized(&laterDestroyed);
        }
        s_throwing = true;
        bool caught = false;
        try {
            if (reaped)
                gc->reapZCT(false);
            else
                gc->collect(false);
        } catch (const std::runtime_error&) {
            caught = true;
        }
        EXPECT_TRUE(caught);
        EXPECT_EQ(destroyed, 1);
        EXPECT_FALSE(gc->isMarking());
        EXPECT_FALSE(gc->isFinishing());
        EXPECT_FALSE(gc->zct().isReaping());
        EXPECT_FALSE(gc->zct().inSweepMode());
        EXPECT_EQ(gc->policy().currentEvent, CollectionPolicy::kNoEvent);
        EXPECT_FALSE(gc->largeAllocator()->inFinalizePass());
        // The next collection finishes the work, without the failed
        // destructor again.
        gc->collect(false);
        gc->collect(false);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(laterDestroyed, 1);
        delete gc;
        EXPECT_EQ(consistency(), "");
    }
}

// The real path, in a child: no destruction gate, so the heap goes when the
// aborted frame leaves (the collector goes with it); a new heap and collector
// work afterwards.
void traceToStandardError()
{
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

[[noreturn]] void abortInADestructorThenStartAgain(bool reaped)
{
    traceToStandardError();
    GCHeapConfig config;
    config.initialSize = 64;
    if (!GCHeap::initInstance(config))
        _exit(2);
    GCHeap* heap = GCHeap::instance();
    GC* gc = new GC(heap, GC::kModeIncremental);
    int destroyed = 0;
    {
        HeapEntryFrame frame;
        const bool completed = frame.run([&] {
            GCAutoEnter enter(gc);
            if (reaped)
                new (gc) HungryCounted(&destroyed);
            else
                new (gc) Hungry(&destroyed);
            limitToCommitted(heap);
            s_hungry = true;
            if (reaped)
                gc->reapZCT(false);
            else
                gc->collect(false);
        });
        std::printf("%s, %d destructor\n", completed ? "completed" : "unwound to the entry frame", destroyed);
    }
    std::printf("%s\n", GCHeap::instance() ? "old heap kept" : "old heap destroyed");

    if (!GCHeap::initInstance(config))
        _exit(3);
    GC* fresh = new GC(GCHeap::instance(), GC::kModeIncremental);
    int finalised = 0;
    {
        HeapEntryFrame frame;
        frame.run([&] {
            GCAutoEnter enter(fresh);
            for (int i = 0; i < 1000; ++i)
                new (fresh) Finalized(&finalised);
            fresh->collect(false);
        });
    }
    std::printf("a new heap works: %d finalised\n", finalised);
    delete fresh;
    GCHeap::destroyInstance();
    std::fflush(stdout);
    // The first collector went down with its heap; nothing is left to check.
    _exit(0);
}

TEST(AbortInDestructorChild, FinaliserUnwindsToTheEntryFrameAndANewHeapWorks)
{
    EXPECT_EXIT(abortInADestructorThenStartAgain(false), ::testing::ExitedWithCode(0),
                "^error: out of memory\nunwound to the entry frame, 1 destructor\nold heap destroyed\n"
                "a new heap works: 1000 finalised\n$");
}

TEST(AbortInDestructorChild, ReapedDestructorUnwindsToTheEntryFrameAndANewHeapWorks)
{
    EXPECT_EXIT(abortInADestructorThenStartAgain(true), ::testing::ExitedWithCode(0),
                "^error: out of memory\nunwound to the entry frame, 1 destructor\nold heap destroyed\n"
                "a new heap works: 1000 finalised\n$");
}

}  // namespace
}  // namespace Krgc
