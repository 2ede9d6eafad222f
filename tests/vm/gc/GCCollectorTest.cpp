// The services of the collector object: construction, weak references, root
// segments and the alloca stack, roots, entering from threads, requests to
// free memory, and incremental cycles driven by allocation.
#include "GCTestSupport.h"

#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCCallback.h"
#include "vm/gc/GCWeakRef.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace Krgc {
namespace {

class CollectorTest : public GCTest {
protected:
    // Finalized objects get this address and their destructors count up here, so a test reads it
    // as the number of objects that really died. Each test runs on a new fixture object, so the
    // count starts at zero.
    int destroyed = 0;
};

TEST_F(CollectorTest, ConstructionLeavesAnIdleCollectorWithItsOwnPieces)
{
    EXPECT_FALSE(gc->isMarking());
    EXPECT_EQ(gc->enterCount(), 0u);
    EXPECT_EQ(GC::current(), nullptr) << "the constructor entered and left";
    ASSERT_NE(gc->emptyWeakRef(), nullptr);
    EXPECT_EQ(gc->emptyWeakRef()->get(), nullptr);
    // The table is at its starting size because nothing has asked for a weak reference to an
    // ordinary object yet. The capacity test further down relies on this same size as the floor
    // for shrinking.
    EXPECT_EQ(gc->weakRefTable().capacity(), GCHashtable::kInitialCapacity);
    EXPECT_EQ(gc->zct().slotsUsed(), 0u);
    EXPECT_EQ(gc->largeAllocator()->numBlocks(), 1u) << "the first large object";
    ASSERT_NE(gc->rootSegments(), nullptr);
    EXPECT_EQ(gc->rootSegments()->memorySize, GC::kAllocaSegmentBytes);
    // The empty weak reference is rooted: it survives collections.
    fullCycle();
    // Mark bits equal to kItemFree would mean that the slot went back to the allocator, so any
    // other value shows that the item is still allocated.
    EXPECT_NE(*GC::stateByteOf(gc->emptyWeakRef()) & kItemMarkBits, kItemFree);
    EXPECT_EQ(gc->largeAllocator()->numBlocks(), 0u) << "nothing held the first large object";
}

TEST_F(CollectorTest, ModesSetTheFirstBudgets)
{
    struct Case {
        int mode;
        int64_t remainingMinor;
        int64_t minor;
        double remainingMajor;
    };
    // The incremental share is 1 - 1/2.5 = 0.6 of 1048576 bytes, which is 629145.6 and is cut to
    // 629145 by the cast. The major budget gets the remaining 419431.
    const int64_t incrementalMinor = static_cast<int64_t>((1.0 - 1.0 / 2.5) * 1048576);
    // Mode 7 is neither incremental, greedy nor disabled by the checks below, and it has to start
    // with the same budgets as the non-incremental mode.
    for (Case c : {Case{GC::kModeDisabled, 1048576, 0, 0}, {GC::kModeNonIncremental, 1048576, 0, 0},
                   {GC::kModeIncremental, incrementalMinor, incrementalMinor, 1048576.0 - incrementalMinor},
                   {7, 1048576, 0, 0}}) {
        GC other(heap, c.mode);
        // The construction's own allocations have been debited.
        const CollectionPolicy& policy = other.policy();
        // Only a range can be checked, since the constructor's allocations lower the remaining
        // budget. For 1048576 the accepted values run from 1040385 to 1048576. The minor and major
        // budgets below are not debited by it and are compared exactly.
        EXPECT_GT(policy.remainingMinorBudget, c.remainingMinor - 8192) << c.mode;
        EXPECT_LE(policy.remainingMinorBudget, c.remainingMinor) << c.mode;
        EXPECT_EQ(policy.minorBudget, c.minor) << c.mode;
        EXPECT_EQ(policy.remainingMajorBudget, c.remainingMajor) << c.mode;
        EXPECT_EQ(other.isIncremental(), c.mode == GC::kModeIncremental);
        EXPECT_FALSE(other.isGreedy());
        EXPECT_EQ(other.isCollectionDisabled(), c.mode == GC::kModeDisabled);
    }
    // The greedy mode's budget stays overdrawn: every allocation collects.
    GC greedy(heap, GC::kModeGreedy);
    EXPECT_TRUE(greedy.isGreedy());
    // The value is exact here, unlike in the loop above: allocations made during construction must
    // not leave the budget changed, or a later allocation could pass without collecting.
    EXPECT_EQ(greedy.policy().remainingMinorBudget, CollectionPolicy::kGreedyBudget);
    EXPECT_GT(greedy.sweepCount(), 0u) << "the construction's own allocations collected";
}

TEST_F(CollectorTest, TheMarkSliceGrowsWithTheOverdraft)
{
    struct Case {
        int64_t minor;
        int64_t remaining;
        uint32_t milliseconds;
    };
    CollectionPolicy& policy = gc->policy();
    // The policy is a reference to the live one in the collector, so the invented budgets must be
    // undone before anything else allocates from it.
    const CollectionPolicy saved = policy;
    // The slice is 5 ms plus 5 ms for each whole budget overdrawn: 629145 over a budget of 629145
    // gives 10, and 3000 over 1000 gives 5 + 3 * 5 = 20. A budget of zero cannot serve as a
    // divisor, so that case has to stay at 5.
    for (Case c : {Case{629145, 0, 5}, {629145, -629145, 10}, {1000, -3000, 20}, {0, -5, 5}}) {
        policy.minorBudget = c.minor;
        policy.remainingMinorBudget = c.remaining;
        EXPECT_EQ(policy.markSliceMilliseconds(), c.milliseconds) << c.minor << " " << c.remaining;
    }
    policy = saved;
}

class NonIncrementalCollectorTest : public CollectorTest {
protected:
    // This body runs after the base constructors, so the mode counts only for a collector that is
    // created later than the fixture object itself.
    NonIncrementalCollectorTest() { m_mode = GC::kModeNonIncremental; }
};

TEST_F(NonIncrementalCollectorTest, ASmallHeapMayGrowToTheMinimumBeforeTheNextCycle)
{
    gc->collect(false);
    const size_t inUse = gc->bytesInUse();
    // The next line subtracts the bytes in use from the minimum as unsigned numbers, which makes
    // sense only while the heap is below that minimum.
    ASSERT_LT(inUse, 1048576u);
    // The budget is what is left up to 256 blocks. With 40 blocks in use, for example, 216 blocks
    // may be allocated before the next cycle.
    EXPECT_EQ(gc->policy().remainingMinorBudget, static_cast<int64_t>(256 * kBlockSize - inUse));
    EXPECT_EQ(gc->policy().minorBudget, gc->policy().remainingMinorBudget);
}

// The weak-reference bit of an object as its destructor saw it.
int g_weakBitAtDestruction = -1;

struct Watched : Finalized {
    using Finalized::Finalized;
    // The bit has to be copied out during destruction, because the object's state byte says
    // nothing about it once the sweep is over. This body runs before the base destructor that does
    // the counting.
    ~Watched() override { g_weakBitAtDestruction = *GC::stateByteOf(this) & kItemHasWeakRef; }
};

TEST_F(CollectorTest, OneWeakReferencePerObjectUntilTheObjectDies)
{
    // A rooted neighbour keeps the block of the referent.
    void* keeper = new (gc) Finalized(&destroyed);
    auto* object = new (gc) Finalized(&destroyed);
    ASSERT_EQ(SmallBlock::of(object), SmallBlock::of(keeper));
    auto* watched = new (gc) Watched(&destroyed);
    // The first request creates the reference, sets the bit in the object's state byte and flags
    // its block. The second request must find the same reference instead of making another.
    GCWeakRef* ref = gc->weakRefFor(object);
    EXPECT_EQ(gc->weakRefFor(object), ref);
    EXPECT_EQ(ref->get(), object);
    EXPECT_TRUE(*GC::stateByteOf(object) & kItemHasWeakRef);
    EXPECT_TRUE(SmallBlock::of(object)->flags & SmallBlock::kWeakRefsMade);
    GCWeakRef* watchedRef = gc->weakRefFor(watched);
    EXPECT_NE(watchedRef, ref);

    // The references themselves are kept by a root; their referents are not.
    void* roots[3] = {ref, watchedRef, keeper};
    // The root covers three words: both references and the neighbour. The locals object and
    // watched lie outside it, and the count of 2 after the cycle depends on their not keeping
    // anything alive.
    GCRoot root(gc, roots, sizeof roots);
    // The start value of -1 can come from no destructor, so reading 0 afterwards proves both that
    // the destructor ran and that the bit was clear.
    g_weakBitAtDestruction = -1;
    fullCycle();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(g_weakBitAtDestruction, 0) << "the weak-reference bit is clear before the destructor runs";
    EXPECT_EQ(ref->get(), nullptr);
    EXPECT_EQ(watchedRef->get(), nullptr);
    EXPECT_EQ(gc->weakRefTable().live(), 0u);

    // Another object at the same address gets a reference of its own.
    gc->clearMarks();
    Finalized* again = nullptr;
    // One block holds a fixed number of items of this size, so that many allocations are enough to
    // come round to the freed slot. The loop stops as soon as the address returns.
    for (uint32_t i = 0; i < itemsPerSmallBlock(sizeof(Finalized)) && again != object; ++i)
        again = new (gc) Finalized(&destroyed);
    ASSERT_EQ(again, object);
    GCWeakRef* second = gc->weakRefFor(again);
    // The old reference is still rooted and once pointed to this very address. It must stay null,
    // or its holder would suddenly see an unrelated object.
    EXPECT_NE(second, ref);
    EXPECT_EQ(second->get(), again);
    EXPECT_EQ(ref->get(), nullptr);
}

TEST_F(CollectorTest, FreeingAnObjectClearsItsWeakReference)
{
    // The two sizes take the two allocation paths: 40 bytes fit in a small block, while three
    // blocks need a large object.
    for (size_t size : {size_t{40}, 3 * kBlockSize}) {
        void* object = gc->alloc(size, 0);
        GCWeakRef* ref = gc->weakRefFor(object);
        // No collection runs here, so the reference must be cleared and its table entry removed by
        // the free itself. The reference object is not freed and can still be read.
        GC::freeObject(object);
        EXPECT_EQ(ref->get(), nullptr) << size;
        EXPECT_EQ(gc->weakRefTable().live(), 0u) << size;
    }
}

TEST_F(CollectorTest, WeakReferencesFollowTheirTargetsThroughSeveralCollections)
{
    // Each round makes targets with their references; what the roots keep
    // decides each pair's fate: both kept, the target only, the reference
    // only, neither. Every collection then checks all the pairs made so far.
    constexpr uint32_t kRounds = 5;
    constexpr uint32_t kPerRound = 400;
    enum Fate { kBoth, kTargetOnly, kReferenceOnly, kNeither };
    struct Made {
        void* target;
        GCWeakRef* ref;
        Fate fate;
    };
    std::vector<Made> made;
    made.reserve(kRounds * kPerRound);
    // The root below is given the address of this storage, so the vector gets its full size at
    // once and must not grow: 2 * 5 * 400 = 4000 words. The made list is not rooted and keeps
    // nothing alive.
    std::vector<void*> held(2 * kRounds * kPerRound, nullptr);
    GCRoot root(gc, held.data(), held.size() * sizeof(void*));
    uint32_t bothKept = 0;
    uint32_t keptBefore = 0;
    for (uint32_t round = 0; round < kRounds; ++round) {
        for (uint32_t i = 0; i < kPerRound; ++i) {
            // The sizes cycle through 24, 40, 56 and 72 bytes, so targets and the later refills
            // are spread over several item sizes.
            void* target = gc->alloc(24 + 16 * (i % 4), 0);
            GCWeakRef* ref = gc->weakRefFor(target);
            // Adding the round shifts the fates against the sizes. The 24-byte targets get kBoth
            // in round 0 and kTargetOnly in round 1, and after four rounds each size has met each
            // fate.
            const auto fate = static_cast<Fate>((i + round) % 4);
            // Pair n owns words 2n and 2n + 1, target first. The index is taken before the pair is
            // pushed, so it belongs to the pair being made.
            const size_t slot = 2 * made.size();
            if (fate == kBoth || fate == kTargetOnly)
                held[slot] = target;
            if (fate == kBoth || fate == kReferenceOnly)
                held[slot + 1] = ref;
            bothKept += fate == kBoth;
            made.push_back({target, ref, fate});
        }
        // Each round adds 100 fully kept pairs, so round 1 expects 100 + 400 = 500 entries here
        // and 200 after its collection.
        ASSERT_EQ(gc->weakRefTable().live(), keptBefore + kPerRound)
            << "before the collection: the pairs kept so far and all of this round's";
        fullCycle();
        keptBefore = bothKept;
        // New objects of the dead targets' sizes take their addresses back.
        for (uint32_t i = 0; i < kPerRound; ++i)
            gc->alloc(24 + 16 * (i % 4), 0);
        // An entry goes away when either side dies, so just the pairs with both sides kept are
        // left. The refills above ask for no references and must not add to the count.
        EXPECT_EQ(gc->weakRefTable().live(), bothKept) << "round " << round;
        EXPECT_EQ(gc->weakRefTable().deleted(), 0u) << "no marker stays behind a sweep";
        for (const Made& m : made) {
            switch (m.fate) {
            case kBoth:
                ASSERT_EQ(m.ref->get(), m.target);
                ASSERT_EQ(gc->weakRefFor(m.target), m.ref) << "one reference per object";
                break;
            case kReferenceOnly:
                // The target's address may belong to a refill by now, so a reference that was not
                // cleared would return a foreign object.
                ASSERT_EQ(m.ref->get(), nullptr) << "the target died in round " << round;
                break;
            case kTargetOnly:
                // The target is alive but its entry is gone. The bit has to go too, since it
                // claims a reference that no longer exists.
                ASSERT_FALSE(*GC::stateByteOf(m.target) & kItemHasWeakRef) << "its reference died";
                break;
            case kNeither:
                // Both pointers are stale and their memory may have been handed out again, so
                // there is nothing that may be read.
                break;
            }
        }
    }
    // A target whose reference died gets a new one that reads it.
    for (const Made& m : made) {
        if (m.fate != kTargetOnly)
            continue;
        GCWeakRef* again = gc->weakRefFor(m.target);
        ASSERT_EQ(again->get(), m.target);
        ASSERT_EQ(gc->weakRefFor(m.target), again);
    }
}

TEST_F(CollectorTest, TheWeakReferenceTableKeepsItsCapacityWhileCyclesFillIt)
{
    // A cycle whose references all die leaves the table at the size it
    // reached (the next cycle fills it again without growing step by
    // step); cycles that fill less than an eighth of it halve it, down to
    // the initial size.
    constexpr uint32_t kPerCycle = 3000;
    uint32_t reached = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        for (uint32_t i = 0; i < kPerCycle; ++i)
            gc->weakRefFor(gc->alloc(32, 0));
        if (cycle == 0)
            reached = gc->weakRefTable().capacity();
        // The first fill sets the mark to compare with. In later cycles the same 3000 references
        // must fit without growth, which shows that the sweep emptied the table but kept its size.
        EXPECT_EQ(gc->weakRefTable().capacity(), reached) << "cycle " << cycle << ": no growth";
        fullCycle();
        EXPECT_EQ(gc->weakRefTable().capacity(), reached) << "cycle " << cycle;
        EXPECT_EQ(gc->weakRefTable().count(), 0u);
    }
    // The size depends on what was filled during the cycle, not on what survived. At 4096 slots an
    // eighth is 512, so 3000 references prevent halving even though all of them die.
    ASSERT_GE(reached, 4096u);
    uint32_t expected = reached;
    while (expected > GCHashtable::kInitialCapacity) {
        // One reference is far below an eighth, so each pass halves the table: 4096 becomes 2048,
        // then 1024, until the initial capacity is reached. One more such cycle after the loop
        // must not go below it.
        gc->weakRefFor(gc->alloc(32, 0));
        fullCycle();
        expected /= 2;
        EXPECT_EQ(gc->weakRefTable().capacity(), expected);
    }
    gc->weakRefFor(gc->alloc(32, 0));
    fullCycle();
    EXPECT_EQ(gc->weakRefTable().capacity(), GCHashtable::kInitialCapacity);
}

// Reads a weak reference in the before-sweep callbacks.
class ReadWeakInSweep : public GCCallback {
public:
    using GCCallback::GCCallback;
    // The null check covers a sweep that comes before the test has set the reference. Keeping the
    // result in seen does not by itself protect the object.
    void beforeSweep() override { seen = ref ? ref->get() : nullptr; }
    GCWeakRef* ref = nullptr;
    void* seen = nullptr;
};

TEST_F(CollectorTest, AWeakReadBeforeTheSweepKeepsTheReferentButAReadDuringMarkingDoesNot)
{
    auto* referent = new (gc) Node;
    auto* behind = new (gc) Finalized(&destroyed);
    // The field is typed for nodes, but only the stored address matters to marking. This object
    // can be reached through the referent alone.
    referent->link[0] = reinterpret_cast<Node*>(behind);
    GCWeakRef* ref = gc->weakRefFor(referent);
    void* refWord = ref;
    GCRoot root(gc, &refWord, sizeof refWord);

    ReadWeakInSweep callback(gc);
    callback.ref = ref;
    fullCycle();
    // Marking is over when the callback reads the reference, and the referent was not reached by
    // it. The read must therefore mark the referent and everything behind it, or the caller would
    // get a pointer that the sweep is about to free.
    EXPECT_EQ(callback.seen, referent);
    EXPECT_EQ(ref->get(), referent) << "the read kept it";
    EXPECT_EQ(destroyed, 0) << "and what it refers to";

    // A read while marking runs has no effect on marking.
    callback.detach();
    // With the callback detached, nothing reads the reference just before this sweep. The read
    // made here, in the middle of marking, queues no work, so the referent and the object behind
    // it both die when marking finishes.
    gc->startCycle();
    EXPECT_EQ(ref->get(), referent);
    EXPECT_TRUE(gc->markStack().isEmpty());
    gc->finishMarking(false);
    EXPECT_EQ(ref->get(), nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CollectorTest, AllocaSegmentsGrowAsNeededAndPopBack)
{
    auto segments = [&] {
        std::vector<size_t> sizes;
        // The walk starts at the newest segment, so sizes are listed newest first and the original
        // segment is always the last entry.
        for (GC::RCRootSegment* s = gc->rootSegments(); s; s = s->nextSegment)
            sizes.push_back(s->memorySize);
        return sizes;
    };
    ASSERT_EQ(segments(), std::vector<size_t>{GC::kAllocaSegmentBytes});
    GC::AllocaRecord whole, one, big, small;
    char* first = static_cast<char*>(gc->allocaPush(GC::kAllocaSegmentBytes, whole));
    EXPECT_EQ(segments().size(), 1u) << "the first segment is filled exactly";
    // Even one byte needs a new segment, because the first has no room left. A small request gets
    // a segment of the default size.
    char* next = static_cast<char*>(gc->allocaPush(1, one));
    EXPECT_EQ(segments(), (std::vector<size_t>{GC::kAllocaSegmentBytes, GC::kAllocaSegmentBytes}));
    // This request does not fit in the rest of the second segment, so it gets a segment of exactly
    // its own size, which is then full at once.
    char* huge = static_cast<char*>(gc->allocaPush(5000, big));
    EXPECT_EQ(segments(), (std::vector<size_t>{5000, GC::kAllocaSegmentBytes, GC::kAllocaSegmentBytes}));
    char* tiny = static_cast<char*>(gc->allocaPush(3, small));
    EXPECT_EQ(segments().size(), 4u) << "the 5000-byte segment was full";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % kObjectAlignment, 0u);
    EXPECT_NE(next, huge);
    EXPECT_NE(tiny, huge);
    for (const GC::AllocaRecord* record : {&whole, &one, &big, &small})
        EXPECT_EQ(record->gc, gc);

    gc->allocaPopTo(small.previousTop);
    EXPECT_EQ(segments().size(), 3u);
    // Popping to an older record drops everything pushed after it. The 5000-byte segment goes
    // together with the second one, without a pop of its own, and the count falls from 3 to 1.
    gc->allocaPopTo(one.previousTop);
    EXPECT_EQ(segments(), std::vector<size_t>{GC::kAllocaSegmentBytes});
    gc->allocaPopTo(whole.previousTop);
    EXPECT_EQ(gc->allocaPush(8, whole), first) << "popped memory is handed out again";
}

TEST_F(CollectorTest, AllocaMemoryIsScannedAsARoot)
{
    GC::AllocaRecord record;
    auto** slot = static_cast<void**>(gc->allocaPush(sizeof(void*), record));
    *slot = new (gc) Finalized(&destroyed);
    fullCycle();
    EXPECT_EQ(destroyed, 0);
    // The first segment outlives the pop, so the word can still be written. Clearing it makes sure
    // that no leftover pointer there keeps the object for the second cycle.
    gc->allocaPopTo(record.previousTop);
    *slot = nullptr;
    fullCycle();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CollectorTest, RootsCoverTheirRangeUntilMovedOrUnlinked)
{
    void* words[2] = {new (gc) Finalized(&destroyed), new (gc) Finalized(&destroyed)};
    GCRoot root(gc, words, sizeof words);
    fullCycle();
    EXPECT_EQ(destroyed, 0);
    // The same root is moved while linked, and the next cycle must use the new range only: the
    // first word still holds its pointer but no longer counts.
    root.setRange(&words[1], sizeof(void*));
    fullCycle();
    EXPECT_EQ(destroyed, 1) << "the moved root keeps only the second object";
    root.unlinkFromGC();
    EXPECT_EQ(root.gc, nullptr);
    EXPECT_EQ(root.object, nullptr);
    fullCycle();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(CollectorTest, ARootOverItselfCoversItsFixedMemoryItem)
{
    struct Holder : GCRoot {
        // Without an explicit range the root covers the whole memory item it lives in, so fields
        // that a derived class adds, such as held, are scanned as well. That works only for an
        // item from the fixed heap, hence the use of new.
        explicit Holder(GC* gc) : GCRoot(gc) {}
        void* held = nullptr;
    };
    auto* holder = new Holder(gc);
    EXPECT_EQ(holder->object, holder);
    EXPECT_EQ(holder->size, FixedHeap::instance()->size(holder));
    EXPECT_GE(holder->size, sizeof(Holder));
    holder->held = new (gc) Finalized(&destroyed);
    fullCycle();
    EXPECT_EQ(destroyed, 0);
    delete holder;
    fullCycle();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CollectorTest, NestedGuardsOfOneThreadOnlyCount)
{
    {
        GCAutoEnter outer(gc);
        EXPECT_EQ(outer.entered(), gc);
        EXPECT_EQ(GC::current(), gc);
        EXPECT_EQ(gc->stackTop(), &outer);
        {
            GCAutoEnter inner(gc);
            // A guard that entered nothing must also leave nothing, which is why the count is
            // still 1 after this scope ends.
            EXPECT_EQ(inner.entered(), nullptr) << "already current: nothing to do";
            EXPECT_EQ(gc->enterCount(), 1u);
        }
        EXPECT_EQ(gc->enterCount(), 1u);
        // Unlike a nested guard, this direct call does raise the count, so it needs the matching
        // threadLeave below. The refused try-only call takes no count and needs none.
        EXPECT_TRUE(gc->threadEnter(&outer, false, false)) << "the owner enters again without waiting";
        EXPECT_EQ(gc->enterCount(), 2u);
        gc->threadLeave(false, gc);
        EXPECT_FALSE(gc->threadEnter(&outer, false, true)) << "try-only fails even for the owner";
    }
    EXPECT_EQ(gc->enterCount(), 0u);
    EXPECT_EQ(GC::current(), nullptr);
    EXPECT_EQ(gc->stackTop(), nullptr);
    GCAutoEnter none(nullptr);
    EXPECT_EQ(none.entered(), nullptr);
}

TEST_F(CollectorTest, AnotherThreadWaitsForTheOutermostLeave)
{
    std::atomic<int> phase{0};
    // It starts as true so that the final check for false can pass only if the thread really
    // stored the result of its attempt.
    std::atomic<bool> tryEntered{true};
    std::atomic<bool> entered{false};
    std::thread other;
    {
        GCAutoEnter guard(gc);
        other = std::thread([&] {
            {
                // The attempt has its own scope, so it is finished before phase becomes 1 and
                // before the waiting guard is built.
                GCAutoEnter attempt(gc, true);
                tryEntered = attempt.entered() != nullptr;
            }
            phase = 1;
            GCAutoEnter wait(gc);
            entered = wait.entered() == gc;
            phase = 2;
        });
        while (phase.load() < 1)
            std::this_thread::yield();
        // The pause gives the other thread time to get past its guard if the lock fails to hold
        // it. A slow thread cannot make the check fail, since phase then simply stays at 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(phase.load(), 1) << "the second thread waits";
        EXPECT_FALSE(tryEntered.load());
    }
    // The join must come after the guard's scope has ended: joining inside it would wait for a
    // thread that is itself waiting for this one to leave.
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(gc->enterCount(), 0u);
}

TEST_F(NonIncrementalCollectorTest, ARequestToFreeMemoryCollects)
{
    // Nothing roots this object, so a single collection is enough to destroy it.
    new (gc) Finalized(&destroyed);
    const uint32_t sweeps = gc->sweepCount();
    heap->askCallbacksToFreePages(1);
    EXPECT_EQ(gc->sweepCount(), sweeps + 1);
    EXPECT_EQ(destroyed, 1);
    // Other status changes are no request.
    gc->memoryStatusChange(kMemoryNormal, kMemorySoftLimit);
    EXPECT_EQ(gc->sweepCount(), sweeps + 1);
}

TEST_F(CollectorTest, AnAbortThroughTheGuardLeavesTheCollectorIdleAndUnlocked)
{
    // The heap survives the abort so that the collector can be examined.
    heap->setDestructionGate(1);
    auto* object = new (gc) Node;
    void* rootWord = object;
    GCRoot root(gc, &rootWord, sizeof rootWord);
    auto run = runInFrame([&] {
        GCAutoEnter enter(gc);
        gc->startCycle();
        // Marking the roots puts work in progress, so the abort has marks, a mark stack and a root
        // sentinel to clean up. Without it the checks below would hold trivially.
        gc->markRoots(false);
        // A failed assertion returns only from this lambda. The run would then count as completed,
        // and the check after it would fail as well.
        ASSERT_TRUE(gc->isMarking());
        heap->abortOutOfMemory();
    });
    EXPECT_FALSE(run.completed);
    EXPECT_FALSE(gc->isMarking());
    EXPECT_EQ(gc->markerBusy(), 0u);
    EXPECT_EQ(gc->enterCount(), 0u);
    EXPECT_EQ(gc->stackTop(), nullptr);
    EXPECT_TRUE(gc->markStack().isEmpty());
    EXPECT_EQ(*GC::stateByteOf(object) & kItemMarkBits, 0) << "every mark was cleared";
    EXPECT_EQ(root.markStackSentinel, nullptr);
    // Another thread can enter now.
    bool entered = false;
    // The guard only tries to enter, so a lock left behind would give a failed check instead of a
    // hang. The thread is joined at once, which makes a plain bool sufficient.
    std::thread([&] {
        GCAutoEnter guard(gc, true);
        entered = guard.entered() == gc;
    }).join();
    EXPECT_TRUE(entered);
}

class IncrementalCollectorTest : public CollectorTest {
protected:
    IncrementalCollectorTest() { m_mode = GC::kModeIncremental; }
};

// A node of a list kept through barriers.
struct ListNode : GCFinalizedObject {
    explicit ListNode(int* counter) : destroyed(counter) {}
    ~ListNode() override { ++*destroyed; }
    WriteBarrier<ListNode*> next;
    WriteBarrier<ListNode*> extra;
    int* destroyed;
};

TEST_F(IncrementalCollectorTest, AllocationDrivesCyclesAndTheBarriersKeepWhatIsStored)
{
    int& listDestroyed = counter();
    int& garbageDestroyed = counter();
    void* head = nullptr;
    // Only the head word is rooted and the vector of nodes is not, so the other nodes live solely
    // through next and extra.
    GCRoot root(gc, &head, sizeof head);
    std::vector<ListNode*> nodes;
    uint64_t increments = 0;
    for (int i = 0; i < 60000; ++i) {
        // Garbage, then a node linked at the head and, through an older
        // node's field, behind it.
        new (gc) Finalized(&garbageDestroyed);
        auto* node = new (gc) ListNode(&listDestroyed);
        node->next = static_cast<ListNode*>(head);
        head = node;
        if (!nodes.empty()) {
            ListNode* older = nodes[static_cast<size_t>(i) * 7919 % nodes.size()];
            auto* side = new (gc) ListNode(&listDestroyed);
            // The new node takes over the existing extra chain before it replaces the chain's
            // head. In the other order the earlier side nodes would be lost.
            side->extra = older->extra.value();
            older->extra = side;
        }
        nodes.push_back(node);
        increments = gc->policy().eventCount[CollectionPolicy::kMarkIncrement];
    }
    EXPECT_GE(gc->sweepCount(), 2u) << "cycles finished on their own";
    EXPECT_GT(increments, 0u);
    EXPECT_EQ(listDestroyed, 0) << "every node stored through a barrier survived";
    EXPECT_GT(garbageDestroyed, 0);
    // The list is intact.
    size_t length = 0;
    // This counts the chain through next only, one node per pass of the loop. The side nodes hang
    // on extra and are covered by the destruction count.
    for (auto* node = static_cast<ListNode*>(head); node; node = node->next)
        ++length;
    EXPECT_EQ(length, nodes.size());
    head = nullptr;
    // A cycle already under way may have marked list nodes while they were reachable, and would
    // spare them. It is finished first so that the full cycle after it starts with the list
    // unreachable.
    while (gc->isMarking())
        gc->finishMarking(false);
    fullCycle();
    // Every pass makes one list node, and every pass but the first also a side node: 60000 + 59999
    // = 119999.
    EXPECT_EQ(listDestroyed, static_cast<int>(2 * nodes.size() - 1));
}

}  // namespace
}  // namespace Krgc
