// The byte-bounded GPU cache and its items, shape lists in it, and the
// float matrix helpers of the render interface.
#include "render/gpu/interface/GPUCache.h"

#include "render/gpu/interface/GPUFloatMatrix.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "tests/support/raster/RecordingGpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace gpu_cache_test {

// An item that reports its deletion; its owner slot is the callback
// context, which the callback clears, counting each call.
struct Owner {
    // Set by the item's constructor and cleared by the callback. A plain delete leaves the old
    // address here, so read deleted before following this pointer.
    void* slot = nullptr;
    int callbacks = 0;
    bool deleted = false;
};

// The owner must outlive the item: both the callback and the destructor write into it. Counting
// callbacks apart from deletions lets a case tell an eviction (both happen) from a plain delete
// (only the destructor runs).
class OwnedItem final : public GPUCacheItem {
public:
    // Leaves the item outside any cache; the caller adds it or deletes it. The byte size is in
    // place before that, because adding weighs it against the limit.
    OwnedItem(Owner* owner, int64_t bytes) : m_owner(owner)
    {
        byteSize = bytes;
        releaseCallback = &OwnedItem::release;
        callbackContext = owner;
        owner->slot = this;
    }
    ~OwnedItem() override { m_owner->deleted = true; }

    // Compares before clearing, so a slot that has since been given another item keeps it.
    static void release(void* context, GPUCacheItem* item)
    {
        auto* owner = static_cast<Owner*>(context);
        ++owner->callbacks;
        // The item is still alive and already out of the cache.
        EXPECT_EQ(item->cache, nullptr);
        if (owner->slot == item)
            owner->slot = nullptr;
    }

private:
    Owner* m_owner;
};

// Walks from the most recently used item to the least. The cast holds only for caches filled with
// OwnedItem alone, whose callback context is the Owner.
std::vector<Owner*> order(const GPUCache& cache)
{
    std::vector<Owner*> owners;
    for (GPUCacheItem* i = cache.head; i; i = i->next)
        owners.push_back(static_cast<Owner*>(i->callbackContext));
    return owners;
}

TEST(GpuCacheTest, EdgeCasesOfAddingTouchingAndRemoving)
{
    struct Case {
        const char* name;
        // Runs against a cache of limit 100 and three owners; returns the
        // owners expected from head to tail.
        std::function<std::vector<Owner*>(GPUCache&, Owner*)> run;
        // Counts and flags per owner as they stand after run and before the final evictAll.
        std::vector<int> callbacks;
        std::vector<bool> deleted;
        int64_t total;
    };
    const Case cases[] = {
        {"a single item over the limit stays",
         [](GPUCache& c, Owner* o) {
             // 500 bytes exceed the limit of 100, yet the item just added is not evicted to make
             // room for itself.
             c.add(new OwnedItem(&o[0], 500));
             return std::vector<Owner*>{&o[0]};
         },
         {0, 0, 0}, {false, false, false}, 500},
        {"a second one evicts the first",
         [](GPUCache& c, Owner* o) {
             c.add(new OwnedItem(&o[0], 500));
             // The total would be 1000. Evicting the first brings it to 500, still over the limit,
             // and eviction stops at the new item.
             c.add(new OwnedItem(&o[1], 500));
             return std::vector<Owner*>{&o[1]};
         },
         {1, 0, 0}, {true, false, false}, 500},
        {"the least recently touched goes first",
         [](GPUCache& c, Owner* o) {
             c.add(new OwnedItem(&o[0], 40));
             c.add(new OwnedItem(&o[1], 40));
             // After two adds the second item is the head and the first the tail. This touch swaps
             // them, so the third add (120 bytes against 100) evicts the second and leaves 80.
             c.touch(static_cast<GPUCacheItem*>(o[0].slot));
             c.add(new OwnedItem(&o[2], 40));
             return std::vector<Owner*>{&o[2], &o[0]};
         },
         {0, 1, 0}, {false, true, false}, 80},
        {"touching an item not in the cache changes nothing",
         [](GPUCache& c, Owner* o) {
             c.add(new OwnedItem(&o[0], 10));
             // Never added, so it has no cache. Both ways of touching, through the cache and
             // through the item, must leave the counter and the stamp alone.
             auto* loose = new OwnedItem(&o[1], 10);
             const uint32_t counter = c.useCounter;
             c.touch(loose);
             loose->touch();
             EXPECT_EQ(c.useCounter, counter);
             EXPECT_EQ(loose->lastUse, 0u);
             // evictAll cannot reach an item outside the cache, so the case deletes it itself;
             // this is why deleted is true with no callback counted.
             delete loose;
             return std::vector<Owner*>{&o[0]};
         },
         {0, 0, 0}, {false, true, false}, 10},
        {"touching the head stamps it and counts without moving",
         [](GPUCache& c, Owner* o) {
             c.add(new OwnedItem(&o[0], 10));
             c.add(new OwnedItem(&o[1], 10));
             auto* head = static_cast<GPUCacheItem*>(o[1].slot);
             // The stamp is the counter's value before it is raised: the first touch stamps 0, the
             // second stamps 1 and leaves the counter at 2. The two adds do not count as uses.
             head->touch();
             head->touch();
             EXPECT_EQ(head->lastUse, 1u);
             EXPECT_EQ(c.useCounter, 2u);
             return std::vector<Owner*>{&o[1], &o[0]};
         },
         {0, 0, 0}, {false, false, false}, 20},
        {"deleting a cached item calls no callback",
         [](GPUCache& c, Owner* o) {
             c.add(new OwnedItem(&o[0], 10));
             c.add(new OwnedItem(&o[1], 20));
             c.add(new OwnedItem(&o[2], 30));
             // Takes out the middle of three, so both neighbours have to be joined to each other;
             // the total falls from 60 to 40.
             delete static_cast<GPUCacheItem*>(o[1].slot);
             return std::vector<Owner*>{&o[2], &o[0]};
         },
         {0, 0, 0}, {false, true, false}, 40},
        {"removing keeps the item and leaves it unlinked",
         [](GPUCache& c, Owner* o) {
             c.add(new OwnedItem(&o[0], 10));
             auto* item = static_cast<GPUCacheItem*>(o[0].slot);
             // After this the caller owns the item, and has to delete it below.
             c.remove(item);
             EXPECT_EQ(item->cache, nullptr);
             EXPECT_EQ(item->next, nullptr);
             EXPECT_EQ(item->prev, nullptr);
             delete item;
             return std::vector<Owner*>{};
         },
         {0, 0, 0}, {true, false, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the cache so that they outlive it and the items in it.
        Owner owners[3];
        GPUCache cache;
        // The default limit, checked before it is lowered to the 100 bytes the cases are built on.
        EXPECT_EQ(cache.limitBytes, 1000000);
        cache.limitBytes = 100;
        const std::vector<Owner*> expected = c.run(cache, owners);
        EXPECT_EQ(order(cache), expected);
        EXPECT_EQ(cache.totalBytes, c.total);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(owners[k].callbacks, c.callbacks[static_cast<size_t>(k)]) << k;
            EXPECT_EQ(owners[k].deleted, c.deleted[static_cast<size_t>(k)]) << k;
        }
        // Clearing calls every remaining item's callback once and leaves
        // total 0 with every slot empty.
        cache.evictAll();
        EXPECT_EQ(cache.head, nullptr);
        EXPECT_EQ(cache.tail, nullptr);
        EXPECT_EQ(cache.totalBytes, 0);
        for (Owner* o : expected) {
            EXPECT_EQ(o->slot, nullptr);
            EXPECT_TRUE(o->deleted);
            // The pointer difference gives the owner's index, and so the callbacks it had before
            // the clearing.
            EXPECT_EQ(o->callbacks, 1 + c.callbacks[static_cast<size_t>(o - owners)]);
        }
    }
}

// 300 characters, each a shape list of 100,000 bytes in its own slot, in
// the renderer's 20,971,520-byte cache.
TEST(GpuCacheTest, CharactersOverTheRenderersBudgetEvictTheLeastRecentlyUsed)
{
    constexpr int kCharacters = 300;
    constexpr int64_t kBytes = 100000;
    constexpr int64_t kBudget = 20971520;
    // The division drops the remainder: 209 lists take 20,900,000 bytes, and a 210th would make
    // 21,000,000, over the budget.
    constexpr int kFit = static_cast<int>(kBudget / kBytes);  // 209
    std::vector<std::string> log;
    std::vector<void*> slots(kCharacters, nullptr);
    std::vector<int> callbacks(kCharacters, 0);
    struct Context {
        void** slot;
        int* calls;
    };
    // Each context points into slots and callbacks, and each list points at its context, so none
    // of these vectors may be resized while lists are alive.
    std::vector<Context> contexts(kCharacters);
    // Captures nothing; the slot and the counter to change arrive through the context.
    auto release = [](void* context, GPUCacheItem* item) {
        auto* c = static_cast<Context*>(context);
        ++*c->calls;
        if (*c->slot == item)
            *c->slot = nullptr;
    };
    GPUCache cache;
    cache.limitBytes = kBudget;
    raster_test::RecordingRenderInterface gpu;
    const DrawTransform transform{};
    int builds = 0;
    // Draws character i, building its list when its slot is empty.
    auto draw = [&](int i) {
        auto* list = static_cast<GPUShapeList*>(slots[static_cast<size_t>(i)]);
        if (!list) {
            ++builds;
            list = new raster_test::RecordingShapeList(i, &log);
            // Size, callback and slot are all set before the list is added, since adding weighs
            // the size and may evict other lists. Their callbacks empty their slots, which is how
            // a later draw knows to build again.
            list->byteSize = kBytes;
            contexts[static_cast<size_t>(i)] = Context{&slots[static_cast<size_t>(i)], &callbacks[static_cast<size_t>(i)]};
            list->releaseCallback = release;
            list->callbackContext = &contexts[static_cast<size_t>(i)];
            slots[static_cast<size_t>(i)] = list;
            cache.add(list);
        }
        // Drawing a cached list also touches it, which moves it to the head; the test relies on
        // this rather than calling touch.
        list->draw(&gpu, &transform, nullptr);
    };
    for (int i = 0; i < kCharacters; ++i) {
        draw(i);
        // Keep character 0 in use all along.
        draw(0);
    }
    // One build per character shows that character 0, drawn again after each of the others, was
    // never evicted and rebuilt.
    EXPECT_EQ(builds, kCharacters);
    EXPECT_LE(cache.totalBytes, kBudget);
    EXPECT_EQ(cache.totalBytes, kFit * kBytes);
    // Character 0 stayed; of the rest the last kFit - 1 remain.
    EXPECT_NE(slots[0], nullptr);
    EXPECT_EQ(callbacks[0], 0);
    for (int i = 1; i < kCharacters; ++i) {
        // With 300 characters and room for 209, one place is held by character 0 and 208 are left:
        // characters 92 to 299 are kept, and 1 to 91 were evicted with one callback each.
        const bool kept = i >= kCharacters - (kFit - 1);
        EXPECT_EQ(slots[static_cast<size_t>(i)] != nullptr, kept) << i;
        EXPECT_EQ(callbacks[static_cast<size_t>(i)], kept ? 0 : 1) << i;
    }
    // A later draw of an evicted character builds it again.
    draw(1);
    // The cache was full, so this rebuild pushes out character 92, by then the least recently
    // used, and the count stays at 209 lists.
    EXPECT_EQ(builds, kCharacters + 1);
    EXPECT_NE(slots[1], nullptr);
    // Deleting a cached list directly calls nothing; the cache forgets it.
    const int before = callbacks[1];
    delete static_cast<GPUShapeList*>(slots[1]);
    // No callback ran, so the slot has to be emptied by hand; the check after evictAll expects
    // every slot to be null.
    slots[1] = nullptr;
    EXPECT_EQ(callbacks[1], before);
    EXPECT_EQ(cache.totalBytes, kFit * kBytes - kBytes);
    // The renderer going away evicts everything: every slot empties.
    cache.evictAll();
    for (int i = 0; i < kCharacters; ++i)
        EXPECT_EQ(slots[static_cast<size_t>(i)], nullptr) << i;
    EXPECT_EQ(callbacks[0], 1);
}

TEST(GpuCacheTest, ShapeListsOwnTheirShapesAndCountTheirBytes)
{
    auto* list = new GPUShapeList;
    auto* a = new raster_test::RecordingShape;
    a->bytes = 30;
    auto* b = new raster_test::RecordingShape;
    b->bytes = 12;
    list->addShape(a);
    list->addShape(b);
    // A null shape is ignored: the bytes stay at 30 + 12 = 42 and b stays the last shape.
    list->addShape(nullptr);
    EXPECT_EQ(list->byteSize, 42);
    EXPECT_EQ(list->firstShape, a);
    EXPECT_EQ(list->lastShape, b);
    EXPECT_EQ(a->nextShape, b);
    GPUCache cache;
    cache.add(list);
    raster_test::RecordingRenderInterface gpu;
    DrawTransform t{};
    // A marker value, to recognise the caller's transform in what the shapes record.
    t.matrix._fixed.a = 7;
    list->draw(&gpu, &t, nullptr);
    ASSERT_EQ(a->draws.size(), 1u);
    ASSERT_EQ(b->draws.size(), 1u);
    EXPECT_EQ(a->draws[0].matrix._fixed.a, 7);
    EXPECT_EQ(cache.useCounter, 1u);
    // Deleting the list deletes its shapes (asan sees a leak otherwise) and
    // leaves the cache.
    delete list;
    EXPECT_EQ(cache.head, nullptr);
    EXPECT_EQ(cache.totalBytes, 0);
}

TEST(GpuCacheTest, FloatMatrixHelpers)
{
    struct Case {
        const char* name;
        GPUFloatMatrix in;
        GPUFloatMatrix inverse;
    };
    // Inverting the first: 1/2 and 1/4 for the scales, -10/2 and -20/4 for the translation. Where
    // a x d - b x c is 0, as in 1 x 4 - 2 x 2, the result is the plain identity and the
    // translation is dropped too.
    const Case cases[] = {
        {"scale and translation", {2, 0, 0, 4, 10, 20}, {0.5f, 0, 0, 0.25f, -5, -5}},
        {"singular with skew", {1, 2, 2, 4, 5, 6}, {1, 0, 0, 1, 0, 0}},
        {"zero scale", {0, 0, 0, 3, 5, 6}, {1, 0, 0, 1, 0, 0}},
        {"rotation", {0, 1, -1, 0, 3, 4}, {0, -1, 1, 0, -4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPUFloatMatrix out;
        floatMatrixInvert(c.in, &out);
        EXPECT_FLOAT_EQ(out.a, c.inverse.a);
        EXPECT_FLOAT_EQ(out.b, c.inverse.b);
        EXPECT_FLOAT_EQ(out.c, c.inverse.c);
        EXPECT_FLOAT_EQ(out.d, c.inverse.d);
        EXPECT_FLOAT_EQ(out.tx, c.inverse.tx);
        EXPECT_FLOAT_EQ(out.ty, c.inverse.ty);
    }
    // Filled with 9 so that a checked field left unwritten would show.
    GPUFloatMatrix id{9, 9, 9, 9, 9, 9};
    floatMatrixIdentity(&id);
    EXPECT_EQ(id.a, 1.0f);
    EXPECT_EQ(id.b, 0.0f);
    EXPECT_EQ(id.tx, 0.0f);

    MATRIX fixed{};
    // 16.16 fixed point: 0x20000 / 65536 = 2 and 0x4000 / 65536 = 0.25. The translation is in
    // whole units and is carried over without scaling.
    fixed._fixed = MatrixFixedCoefficients{0x20000, 0x8000, -0x10000, 0x4000};
    fixed.tx = -30;
    fixed.ty = 7;
    fixed.form = kMatrixFormFixed;
    GPUFloatMatrix f;
    floatMatrixFromMATRIX(fixed, &f);
    EXPECT_EQ(f.a, 2.0f);
    EXPECT_EQ(f.b, 0.5f);
    EXPECT_EQ(f.c, -1.0f);
    EXPECT_EQ(f.d, 0.25f);
    EXPECT_EQ(f.tx, -30.0f);
    EXPECT_EQ(f.ty, 7.0f);
    MATRIX flt{};
    flt._fp = MatrixFloatCoefficients{1.5f, 0, 0, 1e12f};
    flt.tx = 3;
    // The form tells the conversion which set of coefficients to read; the float ones pass through
    // unscaled.
    flt.form = kMatrixFormFloat;
    floatMatrixFromMATRIX(flt, &f);
    EXPECT_EQ(f.a, 1.5f);
    EXPECT_EQ(f.d, 1e12f);
    // Back to fixed: scaled, truncated toward zero, held at the limits.
    MATRIX back{};
    // -0.00001 x 65536 is about -0.66, which truncates to 0 where rounding down would give -1. In
    // the same call 1.5 becomes 0x18000, and 1e12 goes far past 32 bits and is held at the
    // maximum.
    flt._fp.b = -0.00001f;
    fixedMatrixFromMATRIX(flt, &back);
    EXPECT_EQ(back.form, kMatrixFormFixed);
    EXPECT_EQ(back._fixed.a, 0x18000);
    EXPECT_EQ(back._fixed.b, 0);
    EXPECT_EQ(back._fixed.d, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(back.tx, 3);
    // A matrix already in fixed form keeps its coefficients; they are not scaled a second time.
    fixedMatrixFromMATRIX(fixed, &back);
    EXPECT_EQ(back._fixed.c, -0x10000);
    EXPECT_EQ(back.tx, -30);
}

}  // namespace gpu_cache_test
