// The out-of-memory abort: entry frames, abort-unwind objects, critical
// sections on the aborted path, and the deferred destruction of the heap.
#include "HeapTestSupport.h"

#include "vm/gc/CriticalSection.h"
#include "vm/gc/FixedHeap.h"

#include <pthread.h>

#include <thread>

namespace Krgc {
namespace {

using Access = GCHeapTestAccess;

// Records the order in which an abort releases it; may unlink itself.
class RecordingUnwind : public AbortUnwindObject {
public:
    RecordingUnwind(std::vector<int>& log, int id, bool removesItself)
        : m_log(log), m_id(id), m_removesItself(removesItself)
    {
    }
    // The id is logged before any unlinking, so the log shows call order whether or not the object
    // stays linked. Unlinking goes through current(), so a frame must still be registered while
    // objects are being unwound.
    void unwind() override
    {
        m_log.push_back(m_id);
        if (m_removesItself)
            HeapEntryFrame::current()->removeAbortUnwindObject(this);
    }

private:
    // Held by reference, so the vector must outlive this object.
    std::vector<int>& m_log;
    int m_id;
    bool m_removesItself;
};

// Tries from a fresh thread because a recursive mutex lets its owner lock it again, so a try on
// the calling thread could succeed while the section is still held. A held mutex makes trylock
// fail at once, giving false instead of a hang.
bool lockableFromAnotherThread(PlatformCriticalSection& section)
{
    bool locked = false;
    std::thread([&] {
        locked = pthread_mutex_trylock(section.mutex()) == 0;
        if (locked)
            pthread_mutex_unlock(section.mutex());
    }).join();
    return locked;
}

class GCHeapAbort : public HeapTest {};

TEST_F(GCHeapAbort, OnlyTheOutermostFrameRegisters)
{
    HeapEntryFrame outer;
    EXPECT_TRUE(outer.isRegistered());
    EXPECT_EQ(HeapEntryFrame::current(), &outer);
    EXPECT_EQ(Access::enterCount(*heap), 1u);
    {
        // The outer frame is active, so this one neither registers nor raises the enter count.
        HeapEntryFrame nested;
        EXPECT_FALSE(nested.isRegistered());
        EXPECT_EQ(nested.previous(), &outer);
        EXPECT_EQ(HeapEntryFrame::current(), &outer);
        EXPECT_EQ(Access::enterCount(*heap), 1u);
    }
    // Destroying an unregistered frame must leave the registration of the outer one alone.
    EXPECT_EQ(HeapEntryFrame::current(), &outer);
}

TEST_F(GCHeapAbort, ASuspendedFrameLetsTheNextEntryRegister)
{
    // Only a marker to compare by address. No GC lives there, so nothing on this path may
    // dereference it.
    auto* collector = reinterpret_cast<GC*>(uintptr_t{0x1000});
    HeapEntryFrame outer;
    outer.setCollector(collector);
    outer.setSuspended(true);
    {
        HeapEntryFrame inner;
        EXPECT_TRUE(inner.isRegistered());
        EXPECT_EQ(HeapEntryFrame::current(), &inner);
        EXPECT_EQ(inner.collector(), collector) << "takes over the suspended frame's collector";
        EXPECT_EQ(Access::enterCount(*heap), 2u);
    }
    EXPECT_EQ(HeapEntryFrame::current(), &outer);
    EXPECT_EQ(Access::enterCount(*heap), 1u);
}

TEST_F(GCHeapAbort, UnwindsObjectsHeadFirstThenJumpsToTheFrame)
{
    std::vector<int> log;
    // Declared outside the lambda so they are still alive when the links of b are read after the
    // abort. Mixing objects that unlink themselves with one that does not checks that the walk
    // survives both.
    RecordingUnwind a(log, 1, true), b(log, 2, false), c(log, 3, true);
    bool continued = false;
    auto run = runInFrame([&] {
        HeapEntryFrame* frame = HeapEntryFrame::current();
        frame->addAbortUnwindObject(&a);
        frame->addAbortUnwindObject(&b);
        frame->addAbortUnwindObject(&c);
        heap->abortOutOfMemory();
        continued = true;
    });
    EXPECT_FALSE(run.completed);
    EXPECT_FALSE(continued);
    EXPECT_EQ(run.output, "error: out of memory\n");
    // Added as 1, 2, 3 and released as 3, 2, 1: each add goes to the head of the list.
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(b.next, nullptr) << "an object that stays linked is taken off after its call";
    EXPECT_EQ(b.previous, nullptr);
}

TEST_F(GCHeapAbort, AbortInsideNestedEntriesLeavesEveryCriticalSection)
{
    CriticalSection once, twice;
    bool nestedReturned = false;
    auto run = runInFrame([&] {
        // Entered once here and once inside the nested run, so the abort has to leave it twice,
        // while the other section is left once.
        twice.enter();
        HeapEntryFrame nested;
        // The assignment happens only if run() returns. The nested frame is not registered, so the
        // abort passes it by and the flag stays false.
        nestedReturned = nested.run([&] {
            twice.enter();
            once.enter();
            EXPECT_EQ(twice.enterCount(), 2u);
            // Asks for 1,048,576 pages without kCanFail, so failure aborts instead of returning
            // null.
            heap->alloc(1u << 20, GCHeap::kExpand);
        });
        ADD_FAILURE() << "the nested frame must not catch the abort";
    });
    EXPECT_FALSE(run.completed);
    EXPECT_FALSE(nestedReturned);
    EXPECT_EQ(run.output, "error: out of memory\n");
    EXPECT_EQ(twice.enterCount(), 0u);
    EXPECT_EQ(once.enterCount(), 0u);
    // The counts alone do not prove that the mutex itself was released, so a real lock attempt
    // follows.
    EXPECT_TRUE(lockableFromAnotherThread(twice)) << "left as often as entered";
    EXPECT_TRUE(lockableFromAnotherThread(once));
}

TEST_F(GCHeapAbort, HeapIsDestroyedWhenTheLastFrameLeaves)
{
    RecordingCallback callback;
    heap->addOOMCallback(&callback);
    {
        HeapEntryFrame outer;
        // Suspending the outer frame lets the inner one register, so here inner.run() catches the
        // abort itself and returns false.
        outer.setSuspended(true);
        {
            HeapEntryFrame inner;
            EXPECT_FALSE(inner.run([&] { heap->abortOutOfMemory(); }));
            EXPECT_TRUE(inner.aborted());
        }
        EXPECT_EQ(GCHeap::instance(), heap) << "the outer frame is still registered";
        EXPECT_TRUE(callback.saw(kMemoryAbort, kMemoryAbort)) << "told when the first frame left";
        outer.setSuspended(false);
        EXPECT_FALSE(GCHeap::mustNotEnter()) << "a thread inside an active frame may go on";
    }
    // The heap goes only with the outer frame, the last one registered.
    EXPECT_EQ(GCHeap::instance(), nullptr);
}

TEST_F(GCHeapAbort, DestructionGateKeepsTheHeapAfterAnAbort)
{
    heap->setDestructionGate(1);
    auto run = runInFrame([&] { heap->abortOutOfMemory(); });
    EXPECT_FALSE(run.completed);
    // Fatal on failure, since the next lines still use the heap.
    ASSERT_EQ(GCHeap::instance(), heap);
    EXPECT_EQ(heap->status(), kMemoryAbort);
    EXPECT_TRUE(GCHeap::mustNotEnter()) << "no frame on this thread during an abort";
    GCHeap::destroyInstance();
    EXPECT_TRUE(GCHeap::mustNotEnter()) << "no heap";
}

TEST_F(GCHeapAbort, MustNotEnterOnlyDuringAnAbort)
{
    EXPECT_FALSE(GCHeap::mustNotEnter());
    HeapEntryFrame frame;
    EXPECT_FALSE(GCHeap::mustNotEnter());
}

TEST_F(GCHeapAbort, AbortMessages)
{
    // The lambdas read the heap member when called, so each works on the heap current at that
    // moment. In the last case 65536 * 65536 is 2^32, which wraps to 0 in 32 bits; it must be
    // reported as too large, not served as an empty array.
    struct Case {
        std::function<void()> abort;
        std::string output;
    } cases[] = {
        {[&] { heap->abortOutOfMemory(); }, "error: out of memory\n"},
        {[&] { heap->abortObjectTooLarge(); },
         "Implementation limit exceeded: attempting to allocate too-large object\nerror: out of memory\n"},
        {[&] { heap->abortInconsistentState("Failed to abort"); },
         "Inconsistent heap state: Failed to abort\nerror: out of memory\n"},
        {[&] { heap->fixedHeap().allocArray(65536, 65536); },
         "Implementation limit exceeded: attempting to allocate too-large object\nerror: out of memory\n"},
    };
    for (auto& c : cases) {
        // Each case aborts the heap, so the next one needs a usable heap before it runs.
        restartHeapIfAborted();
        auto run = runInFrame(c.abort);
        EXPECT_FALSE(run.completed);
        EXPECT_EQ(run.output, c.output);
    }
}

TEST_F(GCHeapAbort, CurrentFrameIsReadableThroughTheHeapsKey)
{
    EXPECT_EQ(threadLocalGet(heap->entryFrameKey()), nullptr);
    {
        HeapEntryFrame frame;
        EXPECT_EQ(threadLocalGet(heap->entryFrameKey()), &frame);
    }
    EXPECT_EQ(threadLocalGet(heap->entryFrameKey()), nullptr);
}

TEST_F(GCHeapAbort, FramesOnOtherThreadsAreTheirOwn)
{
    HeapEntryFrame mine;
    // Starts non-null so that the null found later proves the other thread wrote it.
    HeapEntryFrame* seen = &mine;
    std::thread([&] {
        seen = HeapEntryFrame::current();
        HeapEntryFrame theirs;
        EXPECT_TRUE(theirs.isRegistered());
    }).join();
    EXPECT_EQ(seen, nullptr);
    // The other thread's frame has already left, so only this thread's entry still counts.
    EXPECT_EQ(Access::enterCount(*heap), 1u);
}

}  // namespace
}  // namespace Krgc
