// The player's least-recently-used list of re-creatable pixel buffers, with
// byte totals per item kind. The player ages it once per frame and purges it
// under memory pressure; a purged bitmap gets its pixels back through its
// item on the next lock. The list is changed only on the main thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>

class BitmapCacheItem;
class RasterPlayerServices;

class BitmapCache {
public:
    static constexpr int32_t kKinds = 15;
    static constexpr uint32_t kDefaultGleanCount = 300;

    // The player answers the processor count, which it reads once from the
    // system.
    explicit BitmapCache(RasterPlayerServices* player = nullptr) : m_player(player) {}
    ~BitmapCache();
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    void add(BitmapCacheItem* item);
    void remove(BitmapCacheItem* item);
    void touch(BitmapCacheItem* item);
    // Purges purgeable items not used since the limit frame, oldest first;
    // the bytes purged.
    uint64_t purgeOlderThan(uint32_t limit);
    void nextFrame();
    // Purges purgeable items, oldest first, until at least bytes are freed.
    uint64_t purgeBytes(uint64_t bytes);

    int32_t processorCount() const;

    uint32_t frameCount = 0;
    uint32_t gleanCount = kDefaultGleanCount;
    // Entry 0: all items; entry k: items of kind k. 64-bit: nothing content
    // can see reads them, and 32 bits would wrap above 4 GiB of items.
    uint64_t totalSize[kKinds] = {};
    uint32_t totalCount[kKinds] = {};
    BitmapCacheItem* bmHead = nullptr;
    BitmapCacheItem* bmTail = nullptr;
    BitmapCacheItem* nextCollectPtr = nullptr;

private:
    friend class BitmapCacheItem;
    // Every item made with this cache registers here until it goes; items
    // can be made on a decode thread, hence the lock.
    void adopt(BitmapCacheItem* item);
    void forget(BitmapCacheItem* item);

    // The purge walk from nextCollectPtr towards the head.
    void visitForPurge(BitmapCacheItem* item, uint64_t* purged);
    void link(BitmapCacheItem* item);
    void unlink(BitmapCacheItem* item);

    RasterPlayerServices* m_player;
    std::mutex m_itemsLock;
    std::unordered_set<BitmapCacheItem*> m_items;
};
