// Allocator sweeping and the collector's finishing phase run by hand: the
// finalise passes, lazy sweeping of partly dead blocks, the release of empty
// pages, objects born during the sweep, and the collector's teardown.
#include "GCTestSupport.h"

#include "vm/gc/GCAlloc.h"
#include "vm/gc/GCCallback.h"
#include "vm/gc/GCLargeAlloc.h"
#include "vm/gc/GCWeakRef.h"

#include <memory>

namespace Krgc {
namespace {

// Objects may outlive a test until the collector's teardown: their counters
// belong to the fixture.
class SweepTest : public GCTest {
protected:
    int destroyed = 0;
    int keeperDestroyed = 0;
};

// Allocates count finalised objects of one class.
std::vector<Finalized*> makeMany(GC* gc, size_t count, int* counter)
{
    std::vector<Finalized*> objects;
    for (size_t i = 0; i < count; ++i)
        objects.push_back(new (gc) Finalized(counter));
    return objects;
}

GCAlloc* allocatorOf(const void* object)
{
    return GCAlloc::of(object);
}

TEST_F(SweepTest, PagesACycleFreesStayCommittedForTheNextAndGoBackOnceTheHeapShrinks)
{
    auto garbage = [&] {
        for (int i = 0; i < 32768; ++i)
            gc->alloc(128, GC::kContainsPointers);
    };
    garbage();
    fullCycle();
    const uint64_t committed = heap->committedPages();
    ASSERT_GT(committed, 1024u);
    // The next cycle finds the pages the last one freed still committed.
    garbage();
    EXPECT_EQ(heap->committedPages(), committed);
    EXPECT_EQ(heap->decommittedPages(), 0u);
    fullCycle();
    // Two cycles without that need, and the memory goes back to the system.
    fullCycle();
    EXPECT_EQ(heap->committedPages(), committed);
    fullCycle();
    // The pass gives back what exceeds a quarter of the heap as it was.
    EXPECT_LT(heap->committedPages(), committed / 3);
    EXPECT_EQ(consistency(), "");
}

TEST_F(SweepTest, AWhollyDeadBlockGoesBackInTheSweepAndAPartlyDeadOneIsSweptLater)
{
    // The collector's own first large object goes in the first cycle.
    fullCycle();
    GCAlloc* allocator = gc->allocator(GC::kContainsPointers, sizeClassFor(sizeof(Finalized)));
    const uint32_t perBlock = allocator->itemsPerBlock();
    std::vector<Finalized*> objects = makeMany(gc, 2 * perBlock, &destroyed);
    ASSERT_EQ(allocator->numBlocks(), 2u);
    SmallBlock* partly = SmallBlock::of(objects.front());
    void* survivor = objects.front();
    GCRoot root(gc, &survivor, sizeof survivor);
    const size_t pagesBefore = gc->policy().pagesInUse;

    fullCycle();
    EXPECT_EQ(destroyed, static_cast<int>(2 * perBlock - 1)) << "every dead object is finalised in the sweep";
    EXPECT_EQ(allocator->numBlocks(), 1u) << "the wholly dead block went back";
    EXPECT_EQ(gc->policy().pagesInUse, pagesBefore - 1);
    EXPECT_EQ(allocator->firstPendingBlock(), partly);
    EXPECT_TRUE(partly->isPendingSweep());
    EXPECT_EQ(partly->numFree, 0) << "its dead items wait for the lazy sweep";

    // The next allocation of the class sweeps the pending block.
    Finalized* fresh = new (gc) Finalized(&destroyed);
    EXPECT_EQ(SmallBlock::of(fresh), partly);
    EXPECT_FALSE(partly->isPendingSweep());
    EXPECT_EQ(destroyed, static_cast<int>(2 * perBlock - 1)) << "the lazy sweep runs no destructor again";
    EXPECT_EQ(*GC::stateByteOf(survivor) & kItemMarkBits, 0);
}

TEST_F(SweepTest, ABlockWithEveryItemLiveKeepsItsFreeItemsAndLosesItsMarks)
{
    std::vector<Finalized*> objects = makeMany(gc, 5, &destroyed);
    std::vector<void*> roots(objects.begin(), objects.end());
    GCRoot root(gc, roots.data(), roots.size() * sizeof(void*));
    GCAlloc* allocator = allocatorOf(objects[0]);
    allocator->flushFastList();
    SmallBlock* block = SmallBlock::of(objects[0]);
    const int16_t freeBefore = block->numFree;
    ASSERT_GT(freeBefore, 0);

    fullCycle();
    EXPECT_EQ(destroyed, 0);
    EXPECT_FALSE(block->isPendingSweep());
    EXPECT_EQ(block->numFree, freeBefore);
    EXPECT_EQ(allocator->firstFreeBlock(), block) << "back on the free-block list";
    for (Finalized* object : objects)
        EXPECT_EQ(*GC::stateByteOf(object) & kItemMarkBits, 0);
    for (void* item = block->firstFree; item; item = *static_cast<void**>(item))
        EXPECT_EQ(*block->stateByte(item) & kItemMarkBits, kItemFree);
}

TEST_F(SweepTest, ADeadFinalizableItemWithoutAVirtualTableIsSweptWithoutADestructor)
{
    // A live neighbour keeps the block; then finalizable memory whose
    // construction never ran.
    void* keeper = new (gc) Finalized(&destroyed);
    GCRoot root(gc, &keeper, sizeof keeper);
    void* raw = gc->alloc(sizeof(Finalized), GC::kFinalize | GC::kContainsPointers);
    ASSERT_EQ(SmallBlock::of(raw), SmallBlock::of(keeper));
    EXPECT_EQ(*static_cast<void**>(raw), nullptr);
    EXPECT_TRUE(*GC::stateByteOf(raw) & kItemFinalize);
    fullCycle();
    gc->clearMarks();
    EXPECT_EQ(*GC::stateByteOf(raw) & kItemMarkBits, kItemFree);
    EXPECT_EQ(destroyed, 0);
}

// A destructor of the finalise pass asks for a weak reference to an object
// that died in the same cycle, has no destructor of its own and lies later in
// the same block: the pass still clears that reference when it reaches the
// object, so that the reference reads null and the table forgets the object.
TEST_F(SweepTest, AWeakReferenceMadeInTheFinalisePassToADeadObjectWithoutADestructorIsCleared)
{
    struct MakesWeakRef : GCFinalizedObject {
        ~MakesWeakRef() override
        {
            if (gc)
                *refSlot = gc->weakRefFor(target);
        }
        GC* gc = nullptr;
        void* target = nullptr;
        void** refSlot = nullptr;
    };
    void* refWord = nullptr;
    GCRoot root(gc, &refWord, sizeof refWord);
    // The maker and the plain object side by side in one block, the plain
    // one after it (the garbage of other tries has nothing to do).
    MakesWeakRef* maker;
    void* plain;
    do {
        maker = new (gc) MakesWeakRef;
        plain = gc->alloc(sizeof(MakesWeakRef), GC::kContainsPointers);
    } while (SmallBlock::of(plain) != SmallBlock::of(maker) || plain < static_cast<void*>(maker));
    ASSERT_EQ(GCAlloc::of(plain), GCAlloc::of(maker)) << "the same allocator";
    ASSERT_FALSE(*GC::stateByteOf(plain) & kItemFinalize);
    maker->gc = gc;
    maker->target = plain;
    maker->refSlot = &refWord;
    maker = nullptr;
    plain = nullptr;

    fullCycle();
    ASSERT_NE(refWord, nullptr) << "the destructor ran";
    EXPECT_EQ(static_cast<GCWeakRef*>(refWord)->peek(), nullptr);
}

TEST_F(SweepTest, FreeingAnItemOfAPendingBlockSweepsTheBlockAtOnce)
{
    GCAlloc* allocator = gc->allocator(GC::kContainsPointers, sizeClassFor(sizeof(Finalized)));
    std::vector<Finalized*> objects = makeMany(gc, allocator->itemsPerBlock(), &destroyed);
    SmallBlock* block = SmallBlock::of(objects[0]);
    void* kept = objects[0];
    auto root = std::make_unique<GCRoot>(gc, &kept, sizeof kept);
    fullCycle();
    ASSERT_TRUE(block->isPendingSweep());
    root.reset();

    // The only live item is freed: the sweep leaves the block wholly free
    // and it goes back to the page heap.
    const size_t pages = gc->policy().pagesInUse;
    delete objects[0];
    EXPECT_EQ(destroyed, static_cast<int>(objects.size()));
    EXPECT_EQ(allocator->numBlocks(), 0u);
    EXPECT_EQ(gc->policy().pagesInUse, pages - 1);
}

TEST_F(SweepTest, LargeObjectsReleaseTheirWholeRun)
{
    struct Case {
        size_t bytes;
        size_t pages;
    };
    const size_t onePage = kBlockSize - kLargeObjectOffset;
    // The collector's own first large object goes in the first cycle.
    fullCycle();
    for (Case c : {Case{onePage, 1}, {onePage + 1, 2}, {5 * kBlockSize, 6}}) {
        gc->alloc(c.bytes, 0);
        const size_t pages = gc->policy().pagesInUse;
        fullCycle();
        EXPECT_EQ(pages - gc->policy().pagesInUse, c.pages) << c.bytes;
    }
}

TEST_F(SweepTest, FreeingAQueuedObjectWhileMarkingDefersItAndItsDestructorDoesNotRunAgain)
{
    void* keeper = new (gc) Finalized(&keeperDestroyed);
    GCRoot root(gc, &keeper, sizeof keeper);
    Finalized* object = new (gc) Finalized(&destroyed);
    ASSERT_EQ(SmallBlock::of(object), SmallBlock::of(keeper));
    gc->startCycle();
    *GC::stateByteOf(object) |= kItemQueued;
    ASSERT_TRUE(GCTestAccess::pushWorkItem(*gc, GCWorkItem::object(object, static_cast<uint32_t>(GC::Size(object)))));
    delete object;
    EXPECT_EQ(destroyed, 1);
    const uint8_t state = *GC::stateByteOf(object);
    EXPECT_NE(state & kItemMarkBits, kItemFree) << "still allocated while the marker may look at it";
    EXPECT_FALSE(state & kItemFinalize);
    gc->finishMarking(false);
    fullCycle();
    gc->clearMarks();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(*GC::stateByteOf(object) & kItemMarkBits, kItemFree);
}

// Frees a plain item in the before-sweep callback, when the finishing phase
// has begun, and notes the item's state byte right after.
class FreeInSweep : public GCCallback {
public:
    using GCCallback::GCCallback;
    void beforeSweep() override
    {
        if (!item)
            return;
        GC::freeObject(item);
        stateAfter = *GC::stateByteOf(item);
        item = nullptr;
    }
    void* item = nullptr;
    uint8_t stateAfter = 0;
};

TEST_F(SweepTest, AFreeWhileMarkingWaitsExactlyForItemsTheMarkerMayStillReach)
{
    // Before the finishing phase an item is freed at once unless it is queued
    // (on the mark stack or about to be); a marked item is done with.
    struct Case {
        const char* name;
        uint8_t markBits;
        bool freedAtOnce;
    };
    for (const Case c : {Case{"unmarked", 0, true}, {"marked", kItemMarked, true}, {"queued", kItemQueued, false}}) {
        void* item = gc->alloc(48, GC::kContainsPointers);
        GCAlloc* allocator = GCAlloc::of(item);
        gc->startCycle();
        uint8_t* state = GC::stateByteOf(item);
        *state = static_cast<uint8_t>((*state & ~kItemMarkBits) | c.markBits);
        if (c.markBits == kItemQueued) {
            ASSERT_TRUE(GCTestAccess::pushWorkItem(*gc, GCWorkItem::object(item, static_cast<uint32_t>(GC::Size(item)))));
        }
        const size_t fastList = allocator->fastListLength();
        GC::freeObject(item);
        EXPECT_EQ((*state & kItemMarkBits) == kItemFree, c.freedAtOnce) << c.name;
        EXPECT_EQ(allocator->fastListLength(), fastList + (c.freedAtOnce ? 1 : 0)) << c.name;
        // (A deferred item is left to the sweep; the stack may still keep it.)
        fullCycle();
    }

    // In the finishing phase every free waits for the sweep.
    void* item = gc->alloc(48, GC::kContainsPointers);
    FreeInSweep callback(gc);
    callback.item = item;
    fullCycle();
    EXPECT_EQ(callback.item, nullptr) << "the callback ran";
    EXPECT_NE(callback.stateAfter & kItemMarkBits, kItemFree) << "still allocated in the finishing phase";
}

// Allocates during the sweep, in the before-sweep callback.
class AllocateInSweep : public GCCallback {
public:
    using GCCallback::GCCallback;
    void beforeSweep() override
    {
        small = new (gc) Finalized(counter);
        fastListAfter = GCAlloc::of(small)->fastListLength();
        large = gc->alloc(3 * kBlockSize, GC::kContainsPointers);
        largeMarked = GC::isMarked(large);
        smallMarked = GC::isMarked(small);
    }
    int* counter = nullptr;
    Finalized* small = nullptr;
    void* large = nullptr;
    bool largeMarked = false;
    bool smallMarked = false;
    size_t fastListAfter = 1;
};

TEST_F(SweepTest, ObjectsBornDuringTheSweepSurviveIt)
{
    // A block of the class that has not had its finalise pass yet.
    std::vector<Finalized*> existing = makeMany(gc, 3, &destroyed);
    AllocateInSweep callback(gc);
    callback.counter = &destroyed;
    fullCycle();
    EXPECT_TRUE(callback.largeMarked) << "the large allocator was not in its finalise pass";
    EXPECT_TRUE(callback.smallMarked) << "its block had not had its finalise pass";
    EXPECT_EQ(callback.fastListAfter, 0u) << "no fast free list is kept while the sweep runs";
    EXPECT_EQ(destroyed, 3) << "only the old objects died";
    EXPECT_NE(*GC::stateByteOf(callback.small) & kItemMarkBits, kItemFree);
    callback.detach();
    fullCycle();
    EXPECT_EQ(destroyed, 4);
}

// A destructor that allocates a large object while the large allocator runs
// its finalise pass.
struct AllocatesWhenDestroyed : GCFinalizedObject {
    explicit AllocatesWhenDestroyed(void** slot) : result(slot) {}
    ~AllocatesWhenDestroyed() override { *result = gc()->alloc(2 * kBlockSize, 0); }
    void** result;
    char padding[3 * kBlockSize];
};

TEST_F(SweepTest, ALargeObjectMadeByADestructorInTheFinalisePassIsNotPartOfIt)
{
    void* made = nullptr;
    new (gc) AllocatesWhenDestroyed(&made);
    fullCycle();
    ASSERT_NE(made, nullptr);
    LargeBlock* block = LargeBlock::of(made);
    bool listed = false;
    for (LargeBlock* b = gc->largeAllocator()->firstBlock(); b; b = b->nextLarge())
        listed |= b == block;
    EXPECT_TRUE(listed) << "the new object lives on";
    EXPECT_EQ(gc->pageMap().kindAt(block), kPageLargeFirst);
}

TEST_F(SweepTest, CallbacksRunInListOrderAroundTheSweep)
{
    struct Recorder : GCCallback {
        Recorder(GC* gc, std::vector<std::string>* log, std::string name)
            : GCCallback(gc), log(log), name(std::move(name))
        {
        }
        void beforeSweep() override { log->push_back(name + " before " + (gc->isPresweeping() ? "pre" : "-")); }
        void afterSweep() override { log->push_back(name + " after " + (gc->isMarking() ? "marking" : "idle")); }
        std::vector<std::string>* log;
        std::string name;
    };
    std::vector<std::string> log;
    Recorder first(gc, &log, "first");
    Recorder second(gc, &log, "second");
    fullCycle();
    EXPECT_EQ(log, (std::vector<std::string>{"second before pre", "first before pre", "second after idle",
                                             "first after idle"}));
}

class TeardownTest : public GCTest {};

TEST_F(TeardownTest, DestroyingTheCollectorFinalisesEveryObjectOnce)
{
    int destroyed = 0;
    std::vector<Finalized*> objects = makeMany(gc, 1000, &destroyed);
    void* rootWords[2] = {objects[0], objects[500]};
    GCRoot root(gc, rootWords, sizeof rootWords);
    auto* large = new (gc, 5 * kBlockSize, GC::kContainsPointers) Finalized(&destroyed);
    (void)large;
    Counted* counted = new (gc) Counted;
    counted->incrementRef();
    fullCycle();
    EXPECT_EQ(destroyed, 1000 - 2 + 1);
    delete gc;
    gc = nullptr;
    EXPECT_EQ(destroyed, 1000 + 1);
    EXPECT_EQ(root.gc, nullptr) << "the root was unlinked";
}

TEST_F(TeardownTest, AWeakReadDuringTheTeardownSweepKeepsNothing)
{
    // A callback still linked when the collector goes reads a weak
    // reference before the last sweep: the referent is finalised all the
    // same, once.
    struct ReadWeak : GCCallback {
        using GCCallback::GCCallback;
        void beforeSweep() override { seen = ref->get(); }
        GCWeakRef* ref = nullptr;
        void* seen = nullptr;
    };
    int& destroyed = counter();
    auto* object = new (gc) Finalized(&destroyed);
    void* refWord = gc->weakRefFor(object);
    GCRoot root(gc, &refWord, sizeof refWord);
    ReadWeak callback(gc);
    callback.ref = static_cast<GCWeakRef*>(refWord);
    fullCycle();
    EXPECT_EQ(callback.seen, object) << "an ordinary sweep's read keeps it";
    EXPECT_EQ(destroyed, 0);
    delete gc;
    gc = nullptr;
    EXPECT_EQ(callback.seen, object);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(callback.gc, nullptr) << "detached";
}

}  // namespace
}  // namespace Krgc
