// The lookup cache: it keeps the newest items up to its capacity, replaces a
// random one after that with the generator step of the player's fast random
// generator, and keeps its items alive only while they are in it.
#include "tests/support/vmcore/AvmCoreTest.h"

#include "vm/gc/GCObject.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/QCache.h"
#include "vm/objects/QCachedItem.h"

#include <vector>

namespace tolvane {
namespace {

using Krgc::GC;

// A derived table as the caches hold them: the link first.
class CachedTable : public QCachedItem, public Krgc::GCObject {
public:
    explicit CachedTable(int id) : id(id) {}
    int id;
};

// The replacement draw, written out from its definition: one step of the
// Galois register, then the integer scramble of the state times 71. All
// arithmetic wraps on 32 bits; right shifts are arithmetic.
uint32_t nextDraw(TRandomFast& state)
{
    state.uValue = (state.uValue & 1) ? (state.uValue >> 1) ^ state.uXorMask : state.uValue >> 1;
    auto shiftRight = [](uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); };
    const uint32_t x = state.uValue * 71u;
    const uint32_t e = (x ^ (x << 13)) - shiftRight(x, 21);
    const uint32_t h = (e * (e * e * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFF;
    const uint32_t f = h + e;
    return ((f ^ (f << 13)) - shiftRight(f, 21)) & 0x7FFFFFFF;
}

class QCacheTest : public AvmCoreTest {
protected:
    CachedTable* item(int id) { return new (gc, GC::kZero | GC::kContainsPointers) CachedTable(id); }

    // The ids from the head (newest) to the oldest.
    static std::vector<int> ids(const QCache* cache)
    {
        std::vector<int> result;
        for (const QCachedItem* link = cache->head(); link; link = link->cacheLink())
            result.push_back(static_cast<const CachedTable*>(link)->id);
        return result;
    }
};

TEST_F(QCacheTest, KeepsTheNewestItemsUntilFullThenReplacesTheDrawnOne)
{
    QCache* cache = QCache::create(gc, 32);
    EXPECT_EQ(cache->generator().uXorMask, 0x48000000u);
    EXPECT_EQ(cache->generator().uSequenceLength, 0x7FFFFFFFu);

    std::vector<CachedTable*> items;
    for (int id = 0; id < 32; ++id) {
        items.push_back(item(id));
        EXPECT_EQ(cache->add(items.back()), nullptr);
    }
    EXPECT_EQ(cache->count(), 32);

    int nextId = 100;
    for (uint32_t seed : {1u, 0x12345678u, 0xDEADBEEFu, 0x80000001u}) {
        cache->generator().uValue = seed;
        TRandomFast expected = cache->generator();
        std::vector<int> before = ids(cache);
        const size_t position = nextDraw(expected) % before.size();

        const int id = nextId++;
        CachedTable* added = item(id);
        auto* victim = static_cast<CachedTable*>(cache->add(added));
        ASSERT_NE(victim, nullptr);
        EXPECT_EQ(victim->id, before[position]) << seed;
        EXPECT_EQ(victim->cacheLink(), nullptr);
        EXPECT_EQ(cache->generator().uValue, expected.uValue);
        EXPECT_EQ(cache->count(), 32);

        before.erase(before.begin() + static_cast<ptrdiff_t>(position));
        before.insert(before.begin(), id);
        EXPECT_EQ(ids(cache), before) << seed;
    }
}

TEST_F(QCacheTest, CapacityOneAlwaysReplacesThePreviousItem)
{
    QCache* cache = QCache::create(gc, AvmCore::kInitialMetadataCacheSize);
    CachedTable* first = item(1);
    EXPECT_EQ(cache->add(first), nullptr);
    CachedTable* previous = first;
    for (int id = 2; id < 10; ++id) {
        CachedTable* next = item(id);
        EXPECT_EQ(cache->add(next), previous);
        EXPECT_EQ(cache->head(), next);
        EXPECT_EQ(cache->count(), 1);
        previous = next;
    }
}

TEST_F(QCacheTest, FlushAndResizeUnlinkEverythingAndStartAgain)
{
    QCache* cache = QCache::create(gc, 4);
    std::vector<CachedTable*> items;
    for (int id = 0; id < 4; ++id) {
        items.push_back(item(id));
        cache->add(items.back());
    }
    cache->flush();
    EXPECT_EQ(cache->head(), nullptr);
    EXPECT_EQ(cache->count(), 0);
    EXPECT_EQ(cache->capacity(), 4u);
    for (CachedTable* former : items)
        EXPECT_EQ(former->cacheLink(), nullptr);
    // Nothing is evicted until the capacity is reached again.
    for (CachedTable* former : items)
        EXPECT_EQ(cache->add(former), nullptr);
    EXPECT_NE(cache->add(item(9)), nullptr);

    cache->resize(2);
    EXPECT_EQ(cache->count(), 0);
    EXPECT_EQ(cache->capacity(), 2u);
    // A capacity of 0 holds one item.
    cache->resize(0);
    EXPECT_EQ(cache->add(item(10)), nullptr);
    EXPECT_NE(cache->add(item(11)), nullptr);
}

TEST_F(QCacheTest, ItemsLiveWhileCachedAndGoOnceReplaced)
{
    QCache* cache = core->metadataCache;
    void* weak[] = {gc->weakRefFor(item(1)), nullptr};
    Krgc::GCRoot root(gc, weak, sizeof weak);
    cache->add(static_cast<CachedTable*>(static_cast<Krgc::GCWeakRef*>(weak[0])->peek()));
    collectIgnoringStack();
    ASSERT_NE(static_cast<Krgc::GCWeakRef*>(weak[0])->peek(), nullptr) << "the cache keeps its item";

    weak[1] = gc->weakRefFor(item(2));
    cache->add(static_cast<CachedTable*>(static_cast<Krgc::GCWeakRef*>(weak[1])->peek()));
    collectIgnoringStack();
    EXPECT_EQ(static_cast<Krgc::GCWeakRef*>(weak[0])->peek(), nullptr) << "a replaced item is collected";
    EXPECT_NE(static_cast<Krgc::GCWeakRef*>(weak[1])->peek(), nullptr);
}

}  // namespace
}  // namespace tolvane
