// Deferred reference counting: the composite word, the zero-count table,
// reaping with stack and root-segment pins, cascades and the table's growth.
#include "GCTestSupport.h"

#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCCallback.h"
#include "vm/gc/RCPtr.h"

#include <algorithm>
#include <optional>
#include <random>

namespace Krgc {
namespace {

using ZctTest = GCTest;

// Counts the reaps and the objects reaped.
class ReapCounter : public GCCallback {
public:
    using GCCallback::GCCallback;
    void beforeReap() override { ++reaps; }
    void beforeReapObject(void*) override { ++objects; }
    int reaps = 0;
    int objects = 0;
};

__attribute__((noinline)) Counted* makeCounted(GC* gc, std::vector<Counted*>* log)
{
    return new (gc) Counted(log);
}

bool contains(const std::vector<Counted*>& log, const Counted* object)
{
    return std::find(log.begin(), log.end(), object) != log.end();
}

TEST_F(ZctTest, ANewObjectStartsUncountedInTheTableAndIsReaped)
{
    std::vector<Counted*> destroyed;
    Counted* object = makeCounted(gc, &destroyed);
    EXPECT_EQ(object->refCount(), 0u);
    EXPECT_TRUE(object->inZeroCountTable());
    EXPECT_EQ(gc->zct().at(object->zctIndex()), object);
    const uint32_t slots = gc->zct().slotsUsed();
    gc->reapZCT(false);
    EXPECT_EQ(destroyed, std::vector<Counted*>{object});
    EXPECT_EQ(gc->zct().slotsUsed(), 0u);
    EXPECT_GT(slots, 0u);
}

TEST_F(ZctTest, EveryReapedObjectReachesTheListenersAroundACallbackThatDoesNotListen)
{
    // The list runs newest first: the listener made last is asked first, the
    // one made first last, the plain callback in between.
    const uint32_t listenersBefore = gc->reapListeners();
    ReapCounter last(gc);
    GCCallback plain(gc);
    ReapCounter first(gc);
    std::vector<Counted*> destroyed;
    for (int i = 0; i < 3; ++i)
        makeCounted(gc, &destroyed);
    gc->reapZCT(false);
    for (int i = 0; i < 2; ++i)
        makeCounted(gc, &destroyed);
    gc->reapZCT(false);
    EXPECT_EQ(destroyed.size(), 5u);
    EXPECT_EQ(first.objects, 5);
    EXPECT_EQ(last.objects, 5);
    EXPECT_TRUE(first.hearsReapedObjects());
    EXPECT_TRUE(last.hearsReapedObjects());
    EXPECT_FALSE(plain.hearsReapedObjects()) << "the base hook leaves the reap's list of listeners";
    EXPECT_EQ(gc->reapListeners(), listenersBefore + 2);

    // Without a listener the reap passes the list by; a listener linked
    // later is heard again.
    {
        GCCallback quiet(gc);
        makeCounted(gc, &destroyed);
        gc->reapZCT(false);
        EXPECT_FALSE(quiet.hearsReapedObjects());
        EXPECT_EQ(first.objects, 6);
    }
    EXPECT_EQ(gc->reapListeners(), listenersBefore + 2) << "a quiet callback leaves without a count";
    first.detach();
    last.detach();
    EXPECT_EQ(gc->reapListeners(), listenersBefore);
    ReapCounter late(gc);
    makeCounted(gc, &destroyed);
    gc->reapZCT(false);
    EXPECT_EQ(late.objects, 1);
    EXPECT_EQ(first.objects, 6) << "a detached callback hears nothing";
    EXPECT_EQ(destroyed.size(), 7u);
}

// A destructor that attaches a reap listener (none yet) or detaches it (one
// attached) and then makes two counted objects, which the same reap frees.
struct ChangesListenersWhenDestroyed : Counted {
    ChangesListenersWhenDestroyed(std::vector<Counted*>* log, std::optional<ReapCounter>* listener)
        : Counted(log), listener(listener)
    {
    }
    ~ChangesListenersWhenDestroyed() override
    {
        GC* gc = GC::GetGC(this);
        if (listener->has_value())
            (*listener)->detach();
        else
            listener->emplace(gc);
        makeCounted(gc, destroyed);
        makeCounted(gc, destroyed);
    }
    std::optional<ReapCounter>* listener;
};

// The reap asks for its listeners at every object: one a destructor attaches
// hears the two objects reaped after it in the same pass, one it detaches
// hears only the object whose destructor detached it.
TEST_F(ZctTest, AListenerChangedByADestructorIsHeardFromTheNextReapedObject)
{
    const uint32_t listenersBefore = gc->reapListeners();
    struct Case {
        bool attachedBefore;
        int heard;
    };
    for (const Case& c : {Case{false, 2}, Case{true, 1}}) {
        std::optional<ReapCounter> listener;
        if (c.attachedBefore)
            listener.emplace(gc);
        std::vector<Counted*> destroyed;
        new (gc) ChangesListenersWhenDestroyed(&destroyed, &listener);
        gc->reapZCT(false);
        ASSERT_TRUE(listener.has_value()) << c.attachedBefore;
        EXPECT_EQ(listener->objects, c.heard) << c.attachedBefore;
        EXPECT_EQ(destroyed.size(), 3u) << c.attachedBefore;
        EXPECT_EQ(gc->reapListeners(), listenersBefore + (c.attachedBefore ? 0 : 1)) << c.attachedBefore;
        listener.reset();
        EXPECT_EQ(gc->reapListeners(), listenersBefore) << c.attachedBefore;
    }
}

TEST_F(ZctTest, CountingUpLeavesANullSlotThatTheReapSkips)
{
    std::vector<Counted*> destroyed;
    Counted* object = makeCounted(gc, &destroyed);
    const uint32_t index = object->zctIndex();
    object->incrementRef();
    EXPECT_FALSE(object->inZeroCountTable());
    EXPECT_EQ(object->refCount(), 1u);
    EXPECT_EQ(gc->zct().at(index), nullptr);
    gc->reapZCT(false);
    EXPECT_TRUE(destroyed.empty());

    object->decrementRef();
    EXPECT_TRUE(object->inZeroCountTable()) << "back at zero, back in the table";
    gc->reapZCT(false);
    EXPECT_EQ(destroyed, std::vector<Counted*>{object});
}

TEST_F(ZctTest, TheCompositeWordFollowsTheCountingRules)
{
    struct Step {
        int increments;
        int decrements;
        uint32_t count;
        bool sticky;
        bool inTable;
    };
    // Counts accumulate from one object's birth.
    const Step steps[] = {
        {0, 0, 0, false, true},    {1, 0, 1, false, false}, {0, 1, 0, false, true},
        {0, 1, 0, false, true},    {3, 1, 2, false, false}, {251, 0, 253, false, false},
        {1, 0, 254, true, false},  {0, 10, 254, true, false}, {5, 0, 254, true, false},
    };
    Counted* object = makeCounted(gc, nullptr);
    object->setUserBit(true);
    for (const Step& step : steps) {
        for (int i = 0; i < step.increments; ++i)
            object->incrementRef();
        for (int i = 0; i < step.decrements; ++i)
            object->decrementRef();
        EXPECT_EQ(object->refCount(), step.count);
        EXPECT_EQ(object->isSticky(), step.sticky) << step.count;
        EXPECT_EQ(object->inZeroCountTable(), step.inTable) << step.count;
        EXPECT_TRUE(object->userBit()) << "bit 28 is left alone";
    }
    // A sticky object is never reaped; only a collection frees it.
    std::vector<Counted*> destroyed;
    object->destroyed = &destroyed;
    gc->reapZCT(false);
    EXPECT_TRUE(destroyed.empty());
    fullCycle();
    EXPECT_EQ(destroyed, std::vector<Counted*>{object});
}

// Every value of the count byte, counted up and down through the raw word
// (as a release of a counted field does), with the user and pin bits set
// beside it: only 1..254 count up (254 saturates and sticks), only 2..254
// count down (2 enters the table, dropping the pin outside a reap); 0 (a
// destroyed object's word) and 255 (sticky) stay as they are.
TEST_F(ZctTest, EveryCountByteCountsUpAndDownByTheRules)
{
    std::vector<Counted*> destroyed;
    Counted* object = makeCounted(gc, &destroyed);
    object->incrementRef();
    ASSERT_FALSE(object->inZeroCountTable());
    uint32_t* word = RCObject::compositeOf(object);
    const uintptr_t value = reinterpret_cast<uintptr_t>(object);
    constexpr uint32_t kOther = RCObject::kUserBit | RCObject::kPinned;
    for (uint32_t byte = 0; byte <= 255; ++byte) {
        const uint32_t start = byte | kOther | (byte == 255 ? uint32_t{RCObject::kSticky} : 0);

        *word = start;
        incrementCounted(value);
        uint32_t expected = start;
        if (byte >= 1 && byte <= 254)
            expected = (byte + 1) | kOther | (byte + 1 == 255 ? uint32_t{RCObject::kSticky} : 0);
        EXPECT_EQ(*word, expected) << "up from " << byte;

        *word = start;
        decrementCounted(value);
        if (byte == 2) {
            EXPECT_EQ(*word & ~RCObject::kIndexMask, RCObject::kCountZero | RCObject::kUserBit | RCObject::kInZeroCountTable)
                << "down to zero: in the table, the pin dropped";
            const uint32_t index = object->zctIndex();
            EXPECT_EQ(gc->zct().at(index), object);
            // Out of the table again for the next value.
            object->incrementRef();
            EXPECT_EQ(gc->zct().at(index), nullptr);
        } else {
            expected = byte >= 3 && byte <= 254 ? (byte - 1) | kOther : start;
            EXPECT_EQ(*word, expected) << "down from " << byte;
        }
    }
    // Back to one counted reference, then none: reaped as usual.
    *word = RCObject::kCountZero + 1;
    object->decrementRef();
    gc->reapZCT(false);
    EXPECT_EQ(destroyed, std::vector<Counted*>{object});
}

TEST_F(ZctTest, ADestroyedObjectIsNoLongerCounted)
{
    std::vector<Counted*> destroyed;
    Counted* object = makeCounted(gc, &destroyed);
    object->incrementRef();
    const uint32_t composite = object->composite();
    EXPECT_NE(composite, 0u);
    object->~Counted();
    EXPECT_EQ(*RCObject::compositeOf(object), 0u);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(object) + RCObject::kCompositeOffset),
              RCObject::compositeOf(object));
    GC::freeObject(object);
}

TEST_F(ZctTest, AnObjectHeldByALocalSurvivesAStackScanningReapButNotAnotherReap)
{
    std::vector<Counted*> destroyed;
    Counted* volatile local = makeCounted(gc, &destroyed);
    gc->reapZCT(true);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_TRUE(local->inZeroCountTable()) << "kept in the table";
    EXPECT_FALSE(local->isPinned()) << "the pin of a kept object is cleared";
    gc->reapZCT(false);
    EXPECT_EQ(destroyed.size(), 1u);
    EXPECT_TRUE(contains(destroyed, local));
}

TEST_F(ZctTest, RootSegmentsPinAtEveryReap)
{
    std::vector<Counted*> destroyed;
    auto* segment = static_cast<Counted**>(gc->allocRCRootSegment(4 * sizeof(void*)));
    segment[2] = makeCounted(gc, &destroyed);
    Counted* loose = makeCounted(gc, &destroyed);
    gc->reapZCT(false);
    EXPECT_EQ(destroyed, std::vector<Counted*>{loose});
    EXPECT_TRUE(segment[2]->inZeroCountTable());
    Counted* held = segment[2];
    gc->freeRCRootSegment(segment);
    gc->reapZCT(false);
    EXPECT_EQ(destroyed.back(), held);
}

TEST_F(ZctTest, ACascadeIsReapedInOnePass)
{
    // a -> b -> c, each counted only by its parent.
    std::vector<Counted*> destroyed;
    Counted* a = makeCounted(gc, &destroyed);
    Counted* b = makeCounted(gc, &destroyed);
    Counted* c = makeCounted(gc, &destroyed);
    a->child = b;
    b->child = c;
    EXPECT_FALSE(b->inZeroCountTable());
    EXPECT_FALSE(c->inZeroCountTable());
    ReapCounter counter(gc);
    gc->reapZCT(false);
    EXPECT_EQ(destroyed, (std::vector<Counted*>{a, b, c}));
    EXPECT_EQ(counter.reaps, 1);
    EXPECT_EQ(counter.objects, 3);
    EXPECT_EQ(gc->zct().slotsUsed(), 0u);
}

// A counted object whose destructor makes another one, as a script object's
// teardown may, and notes the new object's word as it was made.
struct MakesOneWhenDestroyed : Counted {
    MakesOneWhenDestroyed(std::vector<Counted*>* log, uint32_t* madeWord, Counted** made)
        : Counted(log), madeWord(madeWord), made(made)
    {
    }
    ~MakesOneWhenDestroyed() override
    {
        *made = makeCounted(GC::GetGC(this), destroyed);
        *madeWord = (*made)->composite();
    }
    uint32_t* madeWord;
    Counted** made;
};

// An object made while the table is reaped enters it uncounted and without
// a pin (the pin bits of a reap belong to objects the scan found), and is
// reaped in the same pass; one made while a stack-pinned object is kept
// does not inherit that pin.
TEST_F(ZctTest, AnObjectMadeDuringAReapEntersUnpinnedAndIsReapedInThatPass)
{
    std::vector<Counted*> destroyed;
    uint32_t madeWord = 0;
    Counted* made = nullptr;
    auto* maker = new (gc) MakesOneWhenDestroyed(&destroyed, &madeWord, &made);
    auto* segment = static_cast<Counted**>(gc->allocRCRootSegment(sizeof(Counted*)));
    Counted* pinned = makeCounted(gc, &destroyed);
    segment[0] = pinned;
    gc->reapZCT(false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(madeWord & RCObject::kCountMask, uint32_t{RCObject::kCountZero});
    EXPECT_TRUE(madeWord & RCObject::kInZeroCountTable);
    EXPECT_FALSE(madeWord & RCObject::kPinned);
    EXPECT_EQ(destroyed, (std::vector<Counted*>{maker, made}));
    EXPECT_TRUE(pinned->inZeroCountTable()) << "the pinned object stays";
    segment[0] = nullptr;
    gc->reapZCT(false);
    EXPECT_EQ(destroyed.back(), pinned);
    gc->freeRCRootSegment(segment);
}

// A counted object that logs its serial number when destroyed (freed memory
// is reused within a reap, so addresses do not tell objects apart), and makes
// a number of others like it, each at zero.
struct Serial : RCObject {
    Serial(std::vector<uint32_t>* log, uint32_t* next, size_t toMake)
        : log(log), next(next), id((*next)++), toMake(toMake)
    {
    }
    ~Serial() override
    {
        log->push_back(id);
        for (size_t i = 0; i < toMake; ++i)
            new (GC::GetGC(this)) Serial(log, next, 0);
    }
    std::vector<uint32_t>* log;
    uint32_t* next;
    uint32_t id;
    size_t toMake;
};

// One reap over a table that mixes dead entries, entries pinned by a root
// segment, slots emptied by counting up and destructors that enter new
// objects (enough of them to grow the table by a block in the middle of the
// pass): every dead object, and every object made meanwhile, is destroyed
// exactly once, the pinned ones stay with indices that name their slots, and
// nothing else is left in the table.
TEST_F(ZctTest, AReapOverMixedEntriesDestroysEachDeadObjectOnceAndKeepsThePinned)
{
    struct Case {
        const char* name;
        uint32_t entries;
        uint32_t pinEvery;      // 0: none pinned
        uint32_t countUpEvery;  // 0: no slot emptied
        uint32_t makerEvery;    // 0: no destructor makes objects
        uint32_t made;          // objects each maker makes
    };
    const Case cases[] = {
        {"dead only", 700, 0, 0, 0, 0},
        {"pins between dead entries", 700, 3, 0, 0, 0},
        {"a pinned entry at the bottom and the top", 2, 1, 0, 0, 0},
        {"emptied slots", 700, 0, 4, 0, 0},
        {"makers of a few", 500, 0, 0, 7, 3},
        {"a maker that grows the table", 900, 5, 0, 450, kZctSlotsPerBlock},
        {"everything at once", 1000, 6, 5, 97, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> destroyed;
        uint32_t next = 0;
        auto* segment = static_cast<Serial**>(gc->allocRCRootSegment(c.entries * sizeof(Serial*)));
        std::vector<uint32_t> dead;
        std::vector<Serial*> pinned;
        std::vector<Serial*> countedUp;
        uint32_t expectedMade = 0;
        for (uint32_t i = 0; i < c.entries; ++i) {
            const bool maker = c.makerEvery && i % c.makerEvery == c.makerEvery - 1;
            auto* object = new (gc) Serial(&destroyed, &next, maker ? c.made : 0);
            if (c.pinEvery && i % c.pinEvery == 0) {
                segment[i] = object;
                pinned.push_back(object);
            } else if (c.countUpEvery && i % c.countUpEvery == 1) {
                object->incrementRef();
                countedUp.push_back(object);
            } else {
                dead.push_back(object->id);
                expectedMade += maker ? c.made : 0;
            }
        }
        const uint32_t madeBefore = next;
        ASSERT_EQ(gc->zct().slotsUsed(), c.entries);
        gc->reapZCT(false);

        ASSERT_EQ(next, madeBefore + expectedMade);
        std::vector<uint32_t> sorted = destroyed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an object destroyed twice";
        std::vector<uint32_t> expected = dead;
        for (uint32_t id = madeBefore; id < next; ++id)
            expected.push_back(id);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        for (Serial* object : pinned) {
            ASSERT_TRUE(object->inZeroCountTable());
            EXPECT_EQ(gc->zct().at(object->zctIndex()), object);
        }
        for (Serial* object : countedUp)
            EXPECT_FALSE(object->inZeroCountTable());
        size_t occupied = 0;
        for (uint32_t i = 0; i < gc->zct().slotsUsed(); ++i)
            occupied += gc->zct().at(i) != nullptr;
        EXPECT_EQ(occupied, pinned.size()) << "only the pinned objects are left";

        // The rest goes at the next reap.
        for (Serial* object : countedUp)
            object->decrementRef();
        gc->freeRCRootSegment(segment);
        gc->reapZCT(false);
        EXPECT_EQ(destroyed.size(), next);
        EXPECT_EQ(gc->zct().slotsUsed(), 0u);
    }
}

// Runs a full collection and answers the log: as the argument of a counted
// object's new-expression it runs after the allocation and before the
// constructor, while the item is handed out but not yet built.
std::vector<Counted*>* logAfterCollecting(GC* gc, std::vector<Counted*>* log)
{
    // The stack is scanned: the caller holds the new item, which survives.
    gc->collect(true);
    return log;
}

// A collection between a counted object's allocation and its constructor
// neither runs a destructor of the unbuilt item nor disturbs the free list:
// the object is built and counted as usual, the next item of the class is
// another one, and the allocator's count of items in use stays exact.
TEST_F(ZctTest, ACollectionBeforeACountedObjectsConstructorLeavesTheFreeListExact)
{
    const int sizeClass = kSizeClassTable.classOf[(sizeof(Counted) - 1) >> 3];
    GCAlloc* counted = GCTestAccess::counted(*gc, sizeClass);
    std::vector<Counted*> destroyed;
    // Two items of the class back on its free list, one linked to the other.
    makeCounted(gc, &destroyed);
    makeCounted(gc, &destroyed);
    gc->reapZCT(false);
    ASSERT_EQ(destroyed.size(), 2u);
    const size_t inUse = counted->itemsInUse();
    destroyed.clear();

    for (int round = 0; round < 3; ++round) {
        auto* object = new (gc) Counted(logAfterCollecting(gc, &destroyed));
        EXPECT_EQ(object->refCount(), 0u) << round;
        EXPECT_TRUE(object->inZeroCountTable()) << round;
        EXPECT_EQ(gc->zct().at(object->zctIndex()), object) << round;
        EXPECT_EQ(counted->itemsInUse(), inUse + 1) << round;
        // The other free item is handed out next, unharmed.
        Counted* next = makeCounted(gc, &destroyed);
        EXPECT_NE(next, object) << round;
        EXPECT_EQ(counted->itemsInUse(), inUse + 2) << round;
        gc->reapZCT(false);
        std::sort(destroyed.begin(), destroyed.end());
        std::vector<Counted*> made{object, next};
        std::sort(made.begin(), made.end());
        EXPECT_EQ(destroyed, made) << round;
        EXPECT_EQ(counted->itemsInUse(), inUse) << round;
        destroyed.clear();
    }
}

TEST_F(ZctTest, ADeadReferrerFinalisedAfterItsReferentLeavesItsWordAlone)
{
    // A finalised holder of the counted object's size class: in the sweep
    // the counted family's pass runs first, so the holder's destructor
    // releases a referent that has been destroyed already (which the
    // sanitizers' build checks).
    struct Holder : GCFinalizedObject {
        WriteBarrierRC<Counted*> child;
        char padding[sizeof(Counted) - sizeof(GCFinalizedObject) - sizeof(WriteBarrierRC<Counted*>)] = {};
    };
    static_assert(sizeof(Holder) == sizeof(Counted));
    std::vector<Counted*> destroyed;
    Counted* child = makeCounted(gc, &destroyed);
    auto* holder = new (gc) Holder;
    holder->child = child;
    ASSERT_EQ(child->refCount(), 1u);
    fullCycle();
    EXPECT_EQ(destroyed, std::vector<Counted*>{child}) << "destroyed once, and not counted again";
}

TEST_F(ZctTest, DuringTheSweepAnUnmarkedObjectFallingToZeroStaysOutOfTheTable)
{
    // Neither object is reachable: the callback drops the last count of the
    // child while the sweep runs, before the parent is finalised.
    Counted* parent = makeCounted(gc, nullptr);
    Counted* child = makeCounted(gc, nullptr);
    parent->child = child;
    parent->incrementRef();
    ASSERT_FALSE(child->inZeroCountTable());

    struct DropChild : GCCallback {
        using GCCallback::GCCallback;
        void beforeSweep() override
        {
            inTableAfter = -1;
            child->decrementRef();
            inTableAfter = child->inZeroCountTable();
            finishing = gc->isFinishing();
        }
        Counted* child = nullptr;
        int inTableAfter = -2;
        bool finishing = false;
    } callback(gc);
    callback.child = child;
    fullCycle();
    EXPECT_TRUE(callback.finishing);
    EXPECT_EQ(callback.inTableAfter, 0);
}

TEST_F(ZctTest, ACountedStoreOutsideTheHeapCountsOnlyPointers)
{
    Counted* object = makeCounted(gc, nullptr);
    uintptr_t field = 0;
    struct Case {
        uintptr_t value;
        uint32_t count;
    };
    const auto pointer = reinterpret_cast<uintptr_t>(object);
    for (Case c : {Case{1, 0}, {pointer, 1}, {pointer | 2, 1}, {0, 0}, {pointer, 1}, {1, 0}}) {
        storeCountedNoBarrier(&field, c.value);
        EXPECT_EQ(field, c.value);
        EXPECT_EQ(object->refCount(), c.count) << c.value;
    }
}

TEST_F(ZctTest, RCPtrCountsWhatItHolds)
{
    std::vector<Counted*> destroyed;
    Counted* a = makeCounted(gc, &destroyed);
    Counted* b = makeCounted(gc, &destroyed);
    {
        RCPtr<Counted*> first(a);
        EXPECT_EQ(a->refCount(), 1u);
        RCPtr<Counted*> second(first);
        EXPECT_EQ(a->refCount(), 2u);
        second = b;
        EXPECT_EQ(a->refCount(), 1u);
        EXPECT_EQ(b->refCount(), 1u);
        first = second;
        EXPECT_EQ(a->refCount(), 0u);
        EXPECT_TRUE(a->inZeroCountTable());
        EXPECT_EQ(b->refCount(), 2u);
        EXPECT_EQ(first->refCount(), 2u);
    }
    EXPECT_EQ(b->refCount(), 0u);
    gc->reapZCT(false);
    EXPECT_EQ(destroyed.size(), 2u);
}

TEST_F(ZctTest, AFullTableIsReapedAndTheNextFillGrowsItByOneBlock)
{
    // Every object is held by a root segment, so reaps keep them all.
    constexpr size_t kObjects = 3 * kZctSlotsPerBlock;
    auto* held = static_cast<Counted**>(gc->allocRCRootSegment(kObjects * sizeof(void*)));
    ReapCounter counter(gc);
    ZeroCountTable& zct = gc->zct();
    std::vector<int> reapsAt;
    std::vector<uint32_t> blocksAt;
    for (size_t i = 0; i < kObjects; ++i) {
        const int reaps = counter.reaps;
        const uint32_t blocks = zct.blockCount();
        held[i] = makeCounted(gc, nullptr);
        if (counter.reaps != reaps)
            reapsAt.push_back(static_cast<int>(i));
        if (zct.blockCount() != blocks)
            blocksAt.push_back(static_cast<uint32_t>(i));
    }
    // The first fill reaps (keeping everything, with a link slot per block),
    // the second grows, the third reaps again.
    ASSERT_GE(reapsAt.size(), 2u);
    EXPECT_EQ(reapsAt[0], static_cast<int>(kZctSlotsPerBlock));
    EXPECT_GT(reapsAt[1], reapsAt[0] + static_cast<int>(kZctSlotsPerBlock));
    EXPECT_FALSE(blocksAt.empty());
    for (size_t i = 0; i < kObjects; ++i)
        ASSERT_TRUE(held[i]->inZeroCountTable()) << i;
    for (size_t i = 0; i < kObjects; ++i)
        ASSERT_EQ(zct.at(held[i]->zctIndex()), held[i]) << i;

    gc->freeRCRootSegment(held);
    gc->reapZCT(false);
    EXPECT_EQ(zct.slotsUsed(), 0u);
}

// Live objects that fall to zero while the sweep runs enter the saved area,
// which grows the table when it fills; afterwards every index still names the
// object's own slot, counting one up empties exactly that slot, and the
// entries made after the sweep take indices of their own. Cases: entries
// already in the table before the cycle and dropped during the sweep, some
// filling the current block only, some growing it by one and by two blocks.
TEST_F(ZctTest, EntriesMadeDuringTheSweepKeepIndicesThatNameTheirSlots)
{
    struct Case {
        const char* name;
        uint32_t before;   // entries made (and kept by the segment) before the cycle
        uint32_t dropped;  // counts dropped during the sweep
        bool grows;        // the sweep's entries need another block
    };
    const Case cases[] = {
        {"within the current block", 10, 100, false},
        {"growing by one block", 200, kZctSlotsPerBlock, true},
        {"growing by two blocks", kZctSlotsPerBlock - 3, 2 * kZctSlotsPerBlock + 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t total = c.before + c.dropped;
        // The segment keeps every object marked and pinned.
        auto* held = static_cast<Counted**>(gc->allocRCRootSegment(total * sizeof(Counted*)));
        for (uint32_t i = 0; i < c.before; ++i)
            held[i] = makeCounted(gc, nullptr);
        for (uint32_t i = c.before; i < total; ++i) {
            held[i] = makeCounted(gc, nullptr);
            held[i]->incrementRef();
        }
        struct DropAll : GCCallback {
            using GCCallback::GCCallback;
            void beforeSweep() override
            {
                blocksBefore = gc->zct().blockCount();
                slotsBefore = gc->zct().slotsUsed();
                for (uint32_t i = first; i < last; ++i)
                    objects[i]->decrementRef();
                blocksAfter = gc->zct().blockCount();
            }
            Counted** objects = nullptr;
            uint32_t first = 0;
            uint32_t last = 0;
            uint32_t blocksBefore = 0;
            uint32_t slotsBefore = 0;
            uint32_t blocksAfter = 0;
        } drop(gc);
        drop.objects = held;
        drop.first = c.before;
        drop.last = total;
        fullCycle();
        ZeroCountTable& zct = gc->zct();
        EXPECT_EQ(drop.blocksAfter, (drop.slotsBefore + c.dropped + kZctSlotsPerBlock - 1) / kZctSlotsPerBlock);
        EXPECT_EQ(drop.blocksAfter > drop.blocksBefore, c.grows);
        auto expectAllInTheirSlots = [&](const char* when) {
            for (uint32_t i = 0; i < total; ++i) {
                if (!held[i])
                    continue;
                ASSERT_TRUE(held[i]->inZeroCountTable()) << when << ", object " << i;
                ASSERT_EQ(zct.at(held[i]->zctIndex()), held[i]) << when << ", object " << i;
            }
        };
        expectAllInTheirSlots("after the sweep");

        // Counting the last dropped one up empties its slot alone.
        Counted* const up = held[total - 1];
        const uint32_t upIndex = up->zctIndex();
        up->incrementRef();
        EXPECT_EQ(zct.at(upIndex), nullptr);
        held[total - 1] = nullptr;
        expectAllInTheirSlots("after counting one up");

        // New entries go above every one made during the sweep.
        const uint32_t used = zct.slotsUsed();
        Counted* fresh = makeCounted(gc, nullptr);
        EXPECT_EQ(fresh->zctIndex(), used);
        EXPECT_EQ(zct.at(fresh->zctIndex()), fresh);
        expectAllInTheirSlots("after a new entry");

        up->decrementRef();
        gc->freeRCRootSegment(held);
        gc->reapZCT(false);
        EXPECT_EQ(zct.slotsUsed(), 0u);
    }
}

// Aborts (as an allocation that found no memory would) at the first object
// about to be reaped.
class AbortInReap : public GCCallback {
public:
    using GCCallback::GCCallback;
    void beforeReapObject(void*) override { gc->heap()->abortOutOfMemory(); }
};

TEST_F(ZctTest, AReapAbortedAfterKeepingObjectsLeavesNoStaleIndex)
{
    heap->setDestructionGate(1);
    auto* held = static_cast<Counted**>(gc->allocRCRootSegment(sizeof(void*)));
    // Reaped last to first: the pinned object is kept, then the abort.
    Counted* doomed = makeCounted(gc, nullptr);
    held[0] = makeCounted(gc, nullptr);
    Counted* pinned = held[0];
    (void)doomed;
    {
        // The outermost entry reaps, and aborts there.
        AbortInReap abort(gc);
        auto run = runInFrame([&] { GCAutoEnter enter(gc); });
        ASSERT_FALSE(run.completed);
    }
    EXPECT_FALSE(gc->zct().isReaping());
    EXPECT_EQ(gc->enterCount(), 0u) << "an abort in the entry's own reap leaves the collector";
    EXPECT_FALSE(pinned->inZeroCountTable()) << "the keep chain was dropped with its objects";

    // New entries take the slots the kept object's index would name; counting
    // the kept object must not empty one of them.
    std::vector<Counted*> destroyed;
    std::vector<Counted*> fresh;
    for (int i = 0; i < 4; ++i)
        fresh.push_back(makeCounted(gc, &destroyed));
    pinned->incrementRef();
    pinned->decrementRef();
    gc->freeRCRootSegment(held);
    gc->reapZCT(false);
    for (Counted* object : fresh)
        EXPECT_TRUE(contains(destroyed, object));
}

TEST_F(ZctTest, CountsStayExactAcrossRandomCountedStores)
{
    // Containers with counted fields and a pool of targets: every store is
    // checked against a model of the counts.
    constexpr int kContainers = 40;
    constexpr int kTargets = 25;
    auto* roots = static_cast<Counted**>(gc->allocRCRootSegment((kContainers + kTargets) * sizeof(void*)));
    std::vector<Counted*> containers;
    std::vector<Counted*> targets;
    for (int i = 0; i < kContainers; ++i)
        containers.push_back(roots[i] = makeCounted(gc, nullptr));
    for (int i = 0; i < kTargets; ++i)
        targets.push_back(roots[kContainers + i] = makeCounted(gc, nullptr));
    std::vector<int> holds(kContainers, -1);
    std::mt19937 random(1234);
    for (int step = 0; step < 5000; ++step) {
        const int container = static_cast<int>(random() % kContainers);
        const int target = static_cast<int>(random() % (kTargets + 1)) - 1;
        containers[container]->child = target < 0 ? nullptr : targets[target];
        holds[container] = target;
        if (step % 97 == 0)
            gc->reapZCT(false);
        const int target2 = static_cast<int>(random() % kTargets);
        const uint32_t expected = static_cast<uint32_t>(std::count(holds.begin(), holds.end(), target2));
        ASSERT_EQ(targets[target2]->refCount(), expected) << "step " << step;
        ASSERT_EQ(targets[target2]->inZeroCountTable(), expected == 0) << "step " << step;
    }
    gc->freeRCRootSegment(roots);
}

}  // namespace
}  // namespace Krgc
