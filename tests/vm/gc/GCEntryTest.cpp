// Entering a collector: threads taking turns, a waiting thread that sleeps,
// try-only entries, guards of two collectors nested on one thread, and
// out-of-memory aborts at every point of a collection that leave the
// collector idle, unlocked and able to collect correctly afterwards.
#include "GCTestSupport.h"

#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCCallback.h"

#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace Krgc {
namespace {

class EntryTest : public GCTest {
protected:
    // Incremental mode lets a cycle stay open from one entry to the next, which the turn-taking
    // test needs for cycles that span both threads.
    EntryTest() : GCTest(GC::kModeIncremental) {}
};

TEST_F(EntryTest, TwoThreadsTakeTurnsAndTheirObjectsStayIntact)
{
    constexpr int kEntries = 300;
    constexpr size_t kSlots = 8;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
    // Each object carries the address of the counter it bumps when finalised. The test reads that
    // pointer back from the survivors, so a slot that was freed or overwritten too early shows up
    // as a wrong address.
    struct Tracked : GCFinalizedObject {
        explicit Tracked(std::atomic<int>* counter) : counter(counter) {}
        ~Tracked() override { ++*counter; }
        std::atomic<int>* counter;
        char payload[40] = {};
    };
    // Each thread keeps its live objects in a root of its own (made before
    // it enters) and replaces them at every entry, so that cycles run across
    // both threads. The test's root keeps them once a thread is done.
    std::array<std::array<void*, kSlots>, 2> slots{};
    GCRoot both(gc, &slots, sizeof slots);
    auto work = [&](size_t thread) {
        GCRoot root(gc, slots[thread].data(), sizeof(slots[thread]));
        for (int i = 0; i < kEntries; ++i) {
            GCAutoEnter enter(gc);
            // The earlier value is nonzero only if the other thread is between this line and the
            // decrement. The decrement runs while the guard is still held; after the guard it
            // could count overlaps that never happened.
            if (inside.fetch_add(1) != 0)
                ++overlaps;
            EXPECT_EQ(GC::current(), gc);
            EXPECT_EQ(gc->stackTop(), &enter);
            for (int j = 0; j < 50; ++j) {
                // Fifty allocations go round eight slots, so each slot is overwritten six or seven
                // times per entry and only the last object in it stays reachable. After the first
                // entry no slot of the thread is null again.
                slots[thread][static_cast<size_t>(i + j) % kSlots] = new (gc) Tracked(&destroyed);
                ++created;
            }
            --inside;
            std::this_thread::yield();
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();

    EXPECT_EQ(overlaps.load(), 0) << "one thread at a time";
    EXPECT_EQ(gc->enterCount(), 0u);
    EXPECT_GT(gc->sweepCount(), 0u) << "the threads' allocations ran cycles";
    {
        GCAutoEnter enter(gc);
        // An object marked before it was replaced can survive the cycle in progress. That cycle is
        // therefore completed first, and the fresh collection after it makes the exact count below
        // possible.
        while (gc->isMarking())
            gc->finishMarking(false);
        gc->collect(false);
    }
    // Two threads times 300 entries times 50 objects make 30000 created; the 16 still in slots
    // leave 29984 destroyed.
    EXPECT_EQ(destroyed.load(), created.load() - static_cast<int>(2 * kSlots)) << "exactly the replaced ones";
    for (auto& threadSlots : slots) {
        for (void* object : threadSlots)
            EXPECT_EQ(static_cast<Tracked*>(object)->counter, &destroyed);
    }
    // The survivors go while their counter still exists.
    slots = {};
    {
        GCAutoEnter enter(gc);
        gc->collect(false);
    }
    EXPECT_EQ(destroyed.load(), created.load());
}

// Counts processor time of the calling thread only, so it stands still while that thread sleeps.
// The waiter has to call it itself, before and after its wait.
double threadCpuMilliseconds()
{
    timespec time;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    // For example, 2 s and 500000 ns give 2000.5 ms.
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

TEST_F(EntryTest, AThreadWaitingToEnterSleepsAndATryOnlyEntryGivesUpAtOnce)
{
    constexpr auto kHold = std::chrono::milliseconds(300);
    std::atomic<bool> held{false};
    double waitedMs = 0;
    double cpuMs = 0;
    double tryMs = 0;
    bool tryEntered = true;
    bool entered = false;
    // Declared outside the block because the join must come after the guard has left: joining
    // while the guard is held would deadlock, as the waiter cannot finish before it gets in. The
    // join also makes the plain result variables above safe to read.
    std::thread waiter;
    {
        GCAutoEnter guard(gc);
        waiter = std::thread([&] {
            // This loop does spin, but it ends before the processor time is first read, so it does
            // not count against the wait.
            while (!held)
                std::this_thread::yield();
            const auto tryStart = std::chrono::steady_clock::now();
            {
                GCAutoEnter attempt(gc, true);
                tryEntered = attempt.entered() != nullptr;
            }
            tryMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tryStart).count();

            const double cpuStart = threadCpuMilliseconds();
            const auto start = std::chrono::steady_clock::now();
            GCAutoEnter wait(gc);
            waitedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            cpuMs = threadCpuMilliseconds() - cpuStart;
            // A count of one, read while this guard is alive, shows that the holder's entry was
            // fully undone before the waiter got in.
            entered = wait.entered() == gc && gc->enterCount() == 1;
        });
        held = true;
        std::this_thread::sleep_for(kHold);
    }
    waiter.join();
    EXPECT_FALSE(tryEntered);
    EXPECT_LT(tryMs, 100.0) << "a try-only entry does not wait";
    EXPECT_TRUE(entered);
    EXPECT_GE(waitedMs, 100.0) << "the waiter entered only after the holder left";
    // A wait of 300 ms allows at most 75 ms of processor time; a spinning thread would use close
    // to the whole wait.
    EXPECT_LT(cpuMs, waitedMs / 4) << "the waiter slept instead of spinning";
    EXPECT_EQ(gc->enterCount(), 0u);
}

TEST_F(EntryTest, GuardsOfTwoCollectorsNestAndRestoreTheCurrentOne)
{
    GC* other = new GC(heap, GC::kModeIncremental);
    {
        GCAutoEnter outer(gc);
        EXPECT_EQ(GC::current(), gc);
        {
            GCAutoEnter inner(other);
            EXPECT_EQ(inner.entered(), other);
            EXPECT_EQ(inner.previous(), gc);
            EXPECT_EQ(GC::current(), other);
            EXPECT_EQ(other->stackTop(), &inner);
            {
                // The collector is already entered further down this thread's stack, but the inner
                // guard made the other one current. This guard therefore adds a second entry, and
                // leaving it must bring back the other collector, not null.
                GCAutoEnter again(gc);
                EXPECT_EQ(again.entered(), gc) << "not current any more: entered again, nested";
                EXPECT_EQ(gc->enterCount(), 2u);
                EXPECT_EQ(gc->stackTop(), &outer) << "the outermost entry bounds the stack scans";
                EXPECT_EQ(GC::current(), gc);
            }
            EXPECT_EQ(GC::current(), other);
            EXPECT_EQ(gc->enterCount(), 1u);
        }
        EXPECT_EQ(GC::current(), gc);
        EXPECT_EQ(other->enterCount(), 0u);
        // The other collector is free for another thread meanwhile.
        bool enteredElsewhere = false;
        // Joined while the outer guard is still held, which shows that holding one collector does
        // not lock the other. The entry is try-only so that a failure gives false instead of a
        // hang.
        std::thread([&] {
            GCAutoEnter attempt(other, true);
            enteredElsewhere = attempt.entered() == other;
        }).join();
        EXPECT_TRUE(enteredElsewhere);
    }
    EXPECT_EQ(GC::current(), nullptr);
    delete other;
}

// Where an out-of-memory abort strikes.
enum class AbortPoint {
    kWhileMarking,
    kBeforeSweep,
    kAfterSweep,
    kBeforeReap,
    kReapingAnObject,
    kInTheEntrysOwnReap,
    kInTheLeavesOwnReap,
};

const char* nameOf(AbortPoint point)
{
    switch (point) {
    case AbortPoint::kWhileMarking: return "while marking";
    case AbortPoint::kBeforeSweep: return "before the sweep";
    case AbortPoint::kAfterSweep: return "after the sweep";
    case AbortPoint::kBeforeReap: return "before a reap";
    case AbortPoint::kReapingAnObject: return "reaping an object";
    case AbortPoint::kInTheEntrysOwnReap: return "in the entry's own reap";
    case AbortPoint::kInTheLeavesOwnReap: return "in the leave's own reap";
    }
    return "";
}

// Raises one out-of-memory abort from inside the collector, at the hook that matches the chosen
// point. Marking has no hook here, so for that point the test aborts directly.
class AbortIn : public GCCallback {
public:
    AbortIn(GC* gc, GCHeap* heap, AbortPoint point) : GCCallback(gc), m_heap(heap), m_point(point) {}
    void beforeSweep() override { abortAt(AbortPoint::kBeforeSweep); }
    void afterSweep() override { abortAt(AbortPoint::kAfterSweep); }
    void beforeReap() override
    {
        // Three points share this hook, and at most one equals the chosen point. Which reap is
        // struck depends on when the test arms the callback.
        abortAt(AbortPoint::kBeforeReap);
        abortAt(AbortPoint::kInTheEntrysOwnReap);
        abortAt(AbortPoint::kInTheLeavesOwnReap);
    }
    void beforeReapObject(void*) override { abortAt(AbortPoint::kReapingAnObject); }
    bool armed = false;

private:
    void abortAt(AbortPoint point)
    {
        if (!armed || point != m_point)
            return;
        // Disarmed first, because the abort does not return here. The collection that checks the
        // recovery runs the same hooks and must not abort again, and the cleared flag proves that
        // the abort struck.
        armed = false;
        m_heap->abortOutOfMemory();
    }
    GCHeap* m_heap;
    AbortPoint m_point;
};

TEST_F(EntryTest, AnAbortAnywhereLeavesTheCollectorIdleUnlockedAndCorrect)
{
    // The heap survives the aborts so that the collectors can be examined.
    heap->setDestructionGate(1);
    for (AbortPoint point : {AbortPoint::kWhileMarking, AbortPoint::kBeforeSweep, AbortPoint::kAfterSweep,
                             AbortPoint::kBeforeReap, AbortPoint::kReapingAnObject, AbortPoint::kInTheEntrysOwnReap,
                             AbortPoint::kInTheLeavesOwnReap}) {
        SCOPED_TRACE(nameOf(point));
        GC* other = new GC(heap, GC::kModeIncremental);
        int& keptDestroyed = counter();
        int& garbageDestroyed = counter();
        std::vector<Counted*> reaped;
        void* rootWord = new (other) Finalized(&keptDestroyed);
        GCRoot root(other, &rootWord, sizeof rootWord);
        new (other) Finalized(&garbageDestroyed);
        // Reaped by the entry below, where the entry's own reap aborts.
        new (other) Counted(&reaped);
        const bool inEntry = point == AbortPoint::kInTheEntrysOwnReap;
        AbortIn callback(other, heap, point);
        // The entry's reap runs while the guard is being constructed, so this point must be armed
        // beforehand. Arming the others this early would make a point such as the one before a
        // reap strike in the entry instead of in the explicit reap.
        callback.armed = inEntry;

        const FrameRun run = runInFrame([&] {
            GCAutoEnter enter(other);
            // Something for the reaps below.
            new (other) Counted(&reaped);
            callback.armed = true;
            switch (point) {
            case AbortPoint::kWhileMarking:
                other->startCycle();
                ASSERT_TRUE(other->isMarking());
                // Control leaves the frame here, so the case needs no break.
                heap->abortOutOfMemory();
            case AbortPoint::kBeforeSweep:
            case AbortPoint::kAfterSweep:
                other->startCycle();
                other->finishMarking(true);
                break;
            case AbortPoint::kBeforeReap:
            case AbortPoint::kReapingAnObject:
                other->reapZCT(false);
                break;
            case AbortPoint::kInTheEntrysOwnReap:
            // Nothing to do: the guard's own leave reaps the object allocated above. The entry's
            // point never gets this far, as its abort strikes in the guard's constructor.
            case AbortPoint::kInTheLeavesOwnReap:
                break;
            }
        });
        ASSERT_FALSE(run.completed);
        EXPECT_NE(run.output.find("error: out of memory"), std::string::npos);
        // The marking abort bypasses the callback, which stays armed. That is harmless later,
        // since no hook asks for that point.
        if (point != AbortPoint::kWhileMarking) {
            EXPECT_FALSE(callback.armed) << "the abort struck";
        }

        EXPECT_FALSE(other->isMarking());
        EXPECT_FALSE(other->isFinishing());
        EXPECT_FALSE(other->isPresweeping());
        EXPECT_EQ(other->markerBusy(), 0u);
        EXPECT_FALSE(other->zct().isReaping());
        EXPECT_FALSE(other->zct().inSweepMode());
        EXPECT_EQ(other->policy().currentEvent, CollectionPolicy::kNoEvent);
        EXPECT_EQ(other->enterCount(), 0u);
        EXPECT_EQ(other->stackTop(), nullptr);
        EXPECT_EQ(GC::current(), nullptr);
        EXPECT_TRUE(other->markStack().isEmpty());
        EXPECT_TRUE(other->barrierStack().isEmpty());
        // Only these two points cut a cycle short before its sweep.
        if (point == AbortPoint::kWhileMarking || point == AbortPoint::kBeforeSweep) {
            EXPECT_EQ(*GC::stateByteOf(rootWord) & kItemMarkBits, 0) << "the cycle was abandoned, every mark cleared";
        }
        EXPECT_EQ(root.markStackSentinel, nullptr);
        EXPECT_EQ(keptDestroyed, 0) << "the abort frees nothing";

        bool enteredElsewhere = false;
        std::thread([&] {
            GCAutoEnter attempt(other, true);
            enteredElsewhere = attempt.entered() == other;
        }).join();
        EXPECT_TRUE(enteredElsewhere) << "unlocked";

        // The next collection is complete and exact.
        {
            GCAutoEnter enter(other);
            other->collect(false);
        }
        EXPECT_EQ(keptDestroyed, 0);
        EXPECT_EQ(garbageDestroyed, 1) << "finalised once, in whichever cycle";
        // When the entry itself aborts, the second counted object is never allocated, which leaves
        // one to free instead of two.
        EXPECT_EQ(reaped.size(), inEntry ? 1u : 2u) << "every counted object freed once";
        // The root object lives until the end of the loop body, past the deletion of its
        // collector, so it is detached by hand first.
        root.unlinkFromGC();
        delete other;
        // Deleting the collector finalises what is still alive: the kept object goes from 0 to 1,
        // while the garbage one must not be finalised again.
        EXPECT_EQ(keptDestroyed, 1);
        EXPECT_EQ(garbageDestroyed, 1);
    }
}

TEST_F(EntryTest, AGuardUnwoundByAnotherExceptionLeavesWithoutCollectionWork)
{
    // Declared outside the try block because the counted object outlives the exception and reports
    // here only when the later entry reaps it.
    std::vector<Counted*> reaped;
    bool caught = false;
    try {
        GCAutoEnter enter(gc);
        new (gc) Counted(&reaped);
        throw std::runtime_error("a script error");
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(gc->enterCount(), 0u);
    EXPECT_EQ(GC::current(), nullptr);
    EXPECT_TRUE(reaped.empty()) << "no reap while unwinding";
    EXPECT_EQ(gc->zct().slotsUsed(), 1u);
    {
        GCAutoEnter enter(gc);
        // Checked while the guard is still held, so the reap seen is the one done on entering, not
        // the one on leaving.
        EXPECT_EQ(reaped.size(), 1u) << "the next entry reaps";
    }
}

}  // namespace
}  // namespace Krgc
