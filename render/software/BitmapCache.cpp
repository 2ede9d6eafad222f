/*
 * Keeps bitmap items in a linked list with the latest used at the head, and purges from the tail.
 * Items also register in a locked set when constructed, apart from the list, so that a cache that
 * goes first can detach them. Adding an item stamps it with the frame counter and counts its
 * bytes; the frame step and the purge by bytes share one walk, whose position survives removals
 * made during it.
 */
#include "render/software/BitmapCache.h"

#include "render/software/BitmapCacheItem.h"
#include "render/software/RasterPlayerServices.h"

namespace {

// Kinds outside 1 to 14 give 0: such an item counts only in the grand total and cannot index past
// the arrays.
int32_t kindIndex(const BitmapCacheItem* item)
{
    const int32_t kind = item->getKind();
    return kind > 0 && kind < BitmapCache::kKinds ? kind : 0;
}

}  // namespace

BitmapCacheItem::BitmapCacheItem(BitmapCache* cache, int32_t kind) : cache(cache), itemKind(kind)
{
    if (cache)
        cache->adopt(this);
}

BitmapCacheItem::~BitmapCacheItem()
{
    if (cache)
        cache->forget(this);
}

bool BitmapCacheItem::isLinked() const
{
    // A lone item has no neighbours; only the head test tells it from an unlinked one.
    return prev || next || (cache && cache->bmHead == this);
}

void BitmapCacheItem::moveToFront()
{
    if (cache)
        cache->add(this);
}

void BitmapCacheItem::removeFromCache()
{
    if (cache)
        cache->remove(this);
}

BitmapCache::~BitmapCache()
{
    // Items belong to their bitmaps, which may outlive the cache (a bitmap
    // held by a collected object is released when the heap goes, after the
    // player): every item made with this cache, in the list or not, forgets
    // it here.
    std::lock_guard<std::mutex> hold(m_itemsLock);
    for (BitmapCacheItem* item : m_items) {
        item->prev = item->next = nullptr;
        item->cache = nullptr;
    }
    m_items.clear();
    bmHead = bmTail = nextCollectPtr = nullptr;
}

void BitmapCache::adopt(BitmapCacheItem* item)
{
    std::lock_guard<std::mutex> hold(m_itemsLock);
    m_items.insert(item);
}

void BitmapCache::forget(BitmapCacheItem* item)
{
    std::lock_guard<std::mutex> hold(m_itemsLock);
    m_items.erase(item);
}

void BitmapCache::link(BitmapCacheItem* item)
{
    item->prev = nullptr;
    item->next = bmHead;
    if (bmHead)
        bmHead->prev = item;
    bmHead = item;
    if (!bmTail)
        bmTail = item;
}

void BitmapCache::unlink(BitmapCacheItem* item)
{
    if (item->prev)
        item->prev->next = item->next;
    else
        bmHead = item->next;
    if (item->next)
        item->next->prev = item->prev;
    else
        bmTail = item->prev;
    item->prev = item->next = nullptr;
}

void BitmapCache::add(BitmapCacheItem* item)
{
    if (item->isLinked())
        remove(item);
    link(item);
    item->lastUsed = frameCount;
    const uint64_t size = item->byteSize();
    // Kept so that remove subtracts exactly what was added, even if byteSize has changed since.
    item->countedBytes = size;
    const int32_t kind = kindIndex(item);
    totalSize[0] += size;
    if (kind != 0) {
        totalSize[kind] += size;
        ++totalCount[kind];
    }
}

void BitmapCache::remove(BitmapCacheItem* item)
{
    // A removal during a purge moves the walk on towards the head, so it never resumes at an item
    // that has left the list.
    if (item == nextCollectPtr)
        nextCollectPtr = item->prev;
    // An unlinked item was never counted (or was taken back already).
    if (!item->isLinked())
        return;
    unlink(item);
    const uint64_t size = item->countedBytes;
    item->countedBytes = 0;
    if (size == 0)
        return;
    const int32_t kind = kindIndex(item);
    totalSize[0] -= size;
    if (kind != 0) {
        totalSize[kind] -= size;
        --totalCount[kind];
    }
}

void BitmapCache::touch(BitmapCacheItem* item)
{
    if (!item)
        return;
    // Without a prev the item is the head or unlinked: it is stamped but not moved.
    if (item->prev) {
        unlink(item);
        link(item);
    }
    item->lastUsed = frameCount;
}

void BitmapCache::visitForPurge(BitmapCacheItem* item, uint64_t* purged)
{
    // Set before purge, which may take the item off the list and clear its links.
    nextCollectPtr = item->prev;
    if (item->canPurge()) {
        *purged += item->byteSize();
        item->purge();
    }
}

uint64_t BitmapCache::purgeOlderThan(uint32_t limit)
{
    uint64_t purged = 0;
    // Stamps fall towards the tail, so the first item at or past the limit ends the walk.
    for (BitmapCacheItem* item = bmTail; item && item->lastUsed < limit; item = nextCollectPtr)
        visitForPurge(item, &purged);
    nextCollectPtr = nullptr;
    return purged;
}

void BitmapCache::nextFrame()
{
    const uint32_t old = frameCount++;
    if (old == 0xFFFFFFFFu) {
        purgeOlderThan(0xFFFFFFFFu);
        return;
    }
    // With a gleanCount of 300 at frame 1000, a tail last used at 699 is 301 frames old: the limit
    // becomes 700, and items stamped 700 stay.
    if (bmTail && frameCount - bmTail->lastUsed > gleanCount)
        purgeOlderThan(frameCount - gleanCount);
}

uint64_t BitmapCache::purgeBytes(uint64_t bytes)
{
    uint64_t purged = 0;
    // Whole items go, so the result can exceed the request: asking 100 of two 60-byte items frees
    // 120.
    for (BitmapCacheItem* item = bmTail; item && purged < bytes; item = nextCollectPtr)
        visitForPurge(item, &purged);
    nextCollectPtr = nullptr;
    return purged;
}

int32_t BitmapCache::processorCount() const
{
    const int32_t count = m_player ? m_player->processorCount() : 1;
    return count < 1 ? 1 : count;
}
