// Write barriers: stores into objects that incremental marking has already
// scanned, stores during the sweep, stores without stack pages, buffer moves,
// and the field wrappers.
#include "GCTestSupport.h"

#include "vm/gc/GCAutoEnter.h"

#include "vm/gc/GCCallback.h"
#include "vm/gc/GCHiddenPointer.h"

#include <memory>

namespace Krgc {
namespace {

// A scanned object whose fields are written through the barrier.
struct Holder : GCFinalizedObject {
    explicit Holder(int* counter) : destroyed(counter) {}
    ~Holder() override { ++*destroyed; }
    WriteBarrier<Holder*> first;
    WriteBarrier<Holder*> second;
    int* destroyed;
};

// Runs the collector in incremental mode. Between startWithRoot() and finish() the cycle is open
// while the container is already scanned, which is the state in which a store needs the barrier.
class WriteBarrierTest : public GCTest {
protected:
    WriteBarrierTest() : GCTest(GC::kModeIncremental) {}

    // All holders share one counter, so destroyed is a total and does not tell which object died.
    Holder* make() { return new (gc) Holder(&destroyed); }

    // Starts a cycle whose root pass marks the container completely.
    void startWithRoot(void** rootWord)
    {
        // The root covers the caller's word itself, not a copy of its value, so that variable must
        // stay alive until finish() drops the root.
        m_root = std::make_unique<GCRoot>(gc, rootWord, sizeof(void*));
        gc->startCycle();
        // Without the drain the container could still be waiting to be scanned, and a store into
        // it would have nothing to requeue.
        gc->drainMarkStack(false);
    }
    void finish()
    {
        // With false the stack is not looked at, so local pointers in a test keep nothing alive.
        gc->finishMarking(false);
        // Dropped only afterwards, because the final phase still needs the root registered.
        m_root.reset();
    }

    int destroyed = 0;
    std::unique_ptr<GCRoot> m_root;
};

TEST_F(WriteBarrierTest, AStoreIntoAScannedObjectRequeuesItOnce)
{
    Holder* container = make();
    void* rootWord = container;
    startWithRoot(&rootWord);
    ASSERT_TRUE(GC::isMarked(container));
    ASSERT_TRUE(gc->barrierStack().isEmpty());

    // The only heap reference to this object will be the field written next, in a container whose
    // scan is already over.
    Holder* hidden = make();
    container->first = hidden;
    // The state byte is masked so that only its mark bits are compared.
    EXPECT_EQ(*GC::stateByteOf(container) & kItemMarkBits, kItemQueued) << "marked became queued";
    EXPECT_EQ(gc->barrierStack().count(), 1u);
    // One queue entry is enough for both stores, since the rescan reads every field of the
    // container.
    container->second = make();
    EXPECT_EQ(gc->barrierStack().count(), 1u) << "an object already queued is not pushed again";
    EXPECT_EQ(container->first.value(), hidden);

    finish();
    EXPECT_EQ(destroyed, 0) << "the objects stored after the scan survive";
    EXPECT_TRUE(gc->barrierStack().isEmpty());
}

TEST_F(WriteBarrierTest, AStoreIntoAnUnmarkedObjectLeavesTheStacksAlone)
{
    Holder* container = make();
    // This object takes the root, so nothing reaches the container and it stays unmarked.
    Holder* unreachedRoot = make();
    void* rootWord = unreachedRoot;
    startWithRoot(&rootWord);
    ASSERT_FALSE(GC::isMarked(container));
    const size_t marks = gc->markStack().count();
    // Nothing has to be queued: if an unmarked container were reached later, its scan would read
    // the new value anyway.
    container->first = make();
    EXPECT_TRUE(gc->barrierStack().isEmpty());
    EXPECT_EQ(gc->markStack().count(), marks);
    EXPECT_EQ(*GC::stateByteOf(container) & kItemMarkBits, 0);
    finish();
}

TEST_F(WriteBarrierTest, OutsideACycleABarrierOnlyStores)
{
    Holder* container = make();
    Holder* value = make();
    container->first = value;
    EXPECT_EQ(container->first.value(), value);
    EXPECT_TRUE(gc->barrierStack().isEmpty());
    EXPECT_EQ(*GC::stateByteOf(container) & kItemMarkBits, 0);
}

TEST_F(WriteBarrierTest, AStoreDuringTheSweepRemarksTheContainer)
{
    Holder* container = make();
    void* rootWord = container;

    // Stores at the point where marking is over but the sweep has not begun. An item pushed now
    // would come too late for marking, so the barrier has to set the mark directly.
    struct StoreInSweep : GCCallback {
        using GCCallback::GCCallback;
        void beforeSweep() override
        {
            container->first = container;
            // Recorded inside the callback, so that the checks after the cycle see the state right
            // after the store.
            state = *GC::stateByteOf(container) & kItemMarkBits;
            pushed = gc->barrierStack().count() + gc->markStack().count();
        }
        Holder* container = nullptr;
        // Neither -1 nor 99 satisfies the checks below, so the test also fails if the callback
        // never runs.
        int state = -1;
        size_t pushed = 99;
    } callback(gc);
    callback.container = container;

    startWithRoot(&rootWord);
    finish();
    EXPECT_EQ(callback.state, kItemMarked);
    EXPECT_EQ(callback.pushed, 0u);
    EXPECT_EQ(destroyed, 0);
}

TEST_F(WriteBarrierTest, WithoutStackPagesTheStoreHappensAndFinalMarkingRecovers)
{
    Holder* container = make();
    void* rootWord = container;
    startWithRoot(&rootWord);
    // Fills both stacks, so that neither can take the container. With new segments refused, push()
    // fails once the present space is used up, which ends the loop.
    for (GCMarkStack* stack : {&gc->barrierStack(), &gc->markStack()}) {
        stack->setRefuseNewSegments(true);
        while (stack->push(GCWorkItem::cancelled())) {
        }
    }
    Holder* value = make();
    container->first = value;
    EXPECT_EQ(container->first.value(), value);
    EXPECT_TRUE(gc->markStackOverflow());
    // A queued bit without a stack entry would be harmful, because later stores skip queued
    // objects and nothing would scan this one again. Cleared bits let final marking reach it
    // afresh from the root.
    EXPECT_EQ(*GC::stateByteOf(container) & kItemMarkBits, 0) << "the container lost its queued bit";
    for (GCMarkStack* stack : {&gc->barrierStack(), &gc->markStack()})
        stack->setRefuseNewSegments(false);
    // Segments are allowed again by now, so the final phase has room to push its work.
    finish();
    EXPECT_EQ(destroyed, 0) << "the value was found again through its reachable container";
}

TEST_F(WriteBarrierTest, MovesInsideOneSmallBufferNeedNoBarrier)
{
    // A move inside the 1000-byte buffer only rearranges pointers that were already scanned. One
    // from another buffer brings in a new pointer, and the 4000-byte buffer is requeued in both
    // cases.
    struct Case {
        size_t bytes;
        bool fromOtherBuffer;
        bool requeued;
    };
    for (Case c : {Case{1000, false, false}, {1000, true, true}, {4000, false, true}, {4000, true, true}}) {
        auto** buffer = static_cast<void**>(gc->alloc(c.bytes, GC::kContainsPointers));
        auto** other = static_cast<void**>(gc->alloc(c.bytes, GC::kContainsPointers));
        buffer[3] = make();
        other[2] = make();
        // Both buffers are rooted, as the stack is not looked at.
        void* rootWords[2] = {buffer, other};
        GCRoot root(gc, rootWords, sizeof rootWords);
        gc->startCycle();
        gc->drainMarkStack(false);
        ASSERT_TRUE(GC::isMarked(buffer));

        if (c.fromOtherBuffer)
            GC::movePointers(gc, buffer, 0, other, 2, 1);
        else
            GC::movePointers(gc, buffer, 0, buffer, 3, 1);
        // The move copies, so the source slot still holds the expected pointer.
        EXPECT_EQ(buffer[0], c.fromOtherBuffer ? other[2] : buffer[3]);
        EXPECT_EQ(gc->barrierStack().count(), c.requeued ? 1u : 0u) << c.bytes << " " << c.fromOtherBuffer;
        // Each case finishes its own cycle, which also leaves the barrier stack empty for the next
        // count.
        gc->finishMarking(false);
    }
    // Each root ended with its iteration, so none of the buffers is rooted in this cycle.
    fullCycle();
}

TEST_F(WriteBarrierTest, ReversingALargeBufferRequeuesIt)
{
    // Reversing a single pointer changes nothing, so even the 4000-byte buffer needs no requeue
    // then.
    struct Case {
        size_t bytes;
        size_t count;
        bool requeued;
    };
    for (Case c : {Case{1000, 5, false}, {4000, 5, true}, {4000, 1, false}}) {
        auto** buffer = static_cast<void**>(gc->alloc(c.bytes, GC::kContainsPointers));
        // The values are distinct small numbers, not objects. Slot 0 is left out to match the byte
        // offset of one pointer passed to the reversal.
        for (size_t i = 0; i < c.count; ++i)
            buffer[1 + i] = reinterpret_cast<void*>((i + 1) * 8);
        void* rootWord = buffer;
        GCRoot root(gc, &rootWord, sizeof rootWord);
        gc->startCycle();
        gc->drainMarkStack(false);
        GC::reversePointers(gc, buffer, sizeof(void*), c.count);
        // With five entries, slots 1 to 5 go from 8, 16, 24, 32, 40 to 40, 32, 24, 16, 8.
        for (size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(buffer[1 + i], reinterpret_cast<void*>((c.count - i) * 8));
        EXPECT_EQ(gc->barrierStack().count(), c.requeued ? 1u : 0u) << c.bytes << " " << c.count;
        gc->finishMarking(false);
    }
    // A null buffer must be accepted even with a nonzero count.
    GC::reversePointers(gc, nullptr, 0, 10);
}

TEST_F(WriteBarrierTest, AFieldBeyondTheFirstPageOfALargeObjectNamesItsContainer)
{
    constexpr size_t kBytes = 3 * kBlockSize;
    char* large = static_cast<char*>(gc->alloc(kBytes, GC::kContainsPointers));
    auto* field = new (large + 2 * kBlockSize) WriteBarrier<Holder*>();
    void* rootWord = large;
    startWithRoot(&rootWord);
    ASSERT_TRUE(GC::isMarked(large));
    Holder* value = make();
    // The container is passed explicitly, since the field lies two blocks past its start.
    field->set(gc, large, value);
    EXPECT_EQ(gc->barrierStack().count(), 1u);
    EXPECT_EQ(*GC::stateByteOf(large) & kItemMarkBits, kItemQueued);
    // The address-only barrier finds the container through the page map.
    GC::writeBarrierNoStore(gc, large + kBlockSize + 8);
    // Still one entry, because the container found this way is already queued.
    EXPECT_EQ(gc->barrierStack().count(), 1u);
    finish();
    EXPECT_EQ(destroyed, 0);
}

TEST_F(WriteBarrierTest, AnAddressOnlyStoreBeyondTheFirstPageOfItsObjectIsCaughtInDebugBuilds)
{
#if !KRGC_DEBUG_CHECKS
    GTEST_SKIP() << "a check of debug builds";
#else
    // Zeroed, because a counted store releases the field's old value and leftover bytes would be
    // taken for an object.
    char* large = static_cast<char*>(gc->alloc(3 * kBlockSize, GC::kContainsPointers | GC::kZero));
    GCAutoEnter enter(gc);
    struct Case {
        const char* what;
        void (*store)(void* field);
    } cases[] = {
        {"writeBarrier", [](void* field) { GC::writeBarrier(field, nullptr); }},
        {"writeBarrierCounted", [](void* field) { GC::writeBarrierCounted(field, 0); }},
        {"writeBarrierCountedInit", [](void* field) { GC::writeBarrierCountedInit(field, 0); }},
        {"WriteBarrierRC", [](void* field) { static_cast<WriteBarrierRC<Counted*>*>(field)->set(nullptr); }},
    };
    for (const Case& c : cases) {
        // A field in the first page is what these entry points serve.
        c.store(large + 64);
        // The death check runs its statement in a child process, so this heap survives and the
        // loop can go on.
        EXPECT_DEATH(c.store(large + 2 * kBlockSize + 64), "beyond the first page of its object") << c.what;
    }
#endif
}

TEST_F(WriteBarrierTest, CountedBarriersMarkAndCount)
{
    Counted* container = new (gc) Counted;
    void* rootWord = container;
    startWithRoot(&rootWord);
    ASSERT_TRUE(GC::isMarked(container));
    Counted* value = new (gc) Counted;
    // The counted entry points take raw words, so the field is addressed as one; this also allows
    // a tagged value.
    auto* field = reinterpret_cast<uintptr_t*>(&container->child);
    // The initialising form suits a field that holds no counted value yet, as there is nothing to
    // release.
    GC::writeBarrierCountedInit(field, reinterpret_cast<uintptr_t>(value));
    EXPECT_EQ(value->refCount(), 1u);
    EXPECT_EQ(gc->barrierStack().count(), 1u);
    GC::writeBarrierCounted(field, reinterpret_cast<uintptr_t>(value) | 1);
    EXPECT_EQ(value->refCount(), 1u) << "the same object, tagged: released and counted again";
    // Storing 0 drops the last count. The object is not destroyed at once but entered in the zero
    // count table, so it can be counted again below.
    GC::writeBarrierCountedInObject(gc, container, field, 0);
    EXPECT_EQ(value->refCount(), 0u);
    EXPECT_TRUE(value->inZeroCountTable());
    GC::writeBarrierCountedInit(field, reinterpret_cast<uintptr_t>(value));
    GC::clearCountedField(field);
    EXPECT_EQ(*field, 0u);
    EXPECT_EQ(value->refCount(), 0u);
    // All these stores hit the same container, which stayed queued after the first.
    EXPECT_EQ(gc->barrierStack().count(), 1u);
    finish();
}

TEST_F(WriteBarrierTest, HiddenPointersKeepNothingAndNullIsDistinct)
{
    GCHiddenPointer<Holder*> hidden;
    EXPECT_EQ(hidden.value(), nullptr);
    // Null is stored as the bias, not as zero, yet reads back as null.
    EXPECT_EQ(hidden.bits(), GCHiddenPointer<Holder*>::kBias);
    Holder* object = make();
    hidden = object;
    EXPECT_EQ(hidden.value(), object);
    EXPECT_FALSE(heap->isArenaAddress(reinterpret_cast<void*>(hidden.bits())));
    // A root over the hidden word does not keep the object.
    GCRoot root(gc, &hidden, sizeof hidden);
    gc->startCycle();
    gc->finishMarking(false);
    // The object dies although a local still points to it: the stack was not looked at, and the
    // rooted word does not read as a heap address.
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace Krgc
