// GPU shapes cached per character: a table of 127 buckets from the drawing
// code's key to a GlyphShapeCacheItem, whose items also live in the render
// interface's GPU cache. When that cache evicts an item, the item leaves the
// character's table and the cache deletes it; freeing the character's table destroys its items
// without the callbacks.
#include "player/swf/GlyphShapeCacheItem.h"
#include "player/swf/SCharacter.h"

#include "player/foundation/tables/HashTable.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"

#include <new>

namespace {

constexpr int kGlyphShapeBuckets = 127;

// The GPU cache lets the item go: it leaves the character's table (the
// cache then deletes it with its shape).
void evictGlyphShape(void* context, GPUCacheItem* item)
{
    static_cast<SCharacter*>(context)->removeCachedGPUShape(item);
}

bool destroyGlyphShapeItem(uintptr_t, uintptr_t value, void*)
{
    auto* item = reinterpret_cast<GlyphShapeCacheItem*>(value);
    item->releaseCallback = nullptr;
    item->callbackContext = nullptr;
    delete item;
    return true;
}

} // namespace

GlyphShapeCacheItem::GlyphShapeCacheItem(uint32_t key, IGPUShape* shape) : key(key), shape(shape)
{
    byteSize = shape ? shape->byteSize() : 0;
}

GlyphShapeCacheItem::~GlyphShapeCacheItem()
{
    delete shape;
    shape = nullptr;
}

IGPUShape* SCharacter::findCachedGPUShape(uint32_t key)
{
    if (m_type != kFont || !u.font.gpuGlyphCache)
        return nullptr;
    uintptr_t value = 0;
    if (!u.font.gpuGlyphCache->lookup(key, &value))
        return nullptr;
    auto* item = reinterpret_cast<GlyphShapeCacheItem*>(value);
    item->touch();
    return item->shape;
}

bool SCharacter::addCachedGPUShape(uint32_t key, IGPUShape* shape, IGPURenderInterface* renderInterface)
{
    if (m_type != kFont) {
        delete shape;
        return false;
    }
    HashTable*& table = u.font.gpuGlyphCache;
    if (!table) {
        table = new HashTable(kGlyphShapeBuckets);
        if (!table->hasBuckets()) {
            delete table;
            table = nullptr;
        }
    }
    if (!table) {
        delete shape;
        return false;
    }
    auto* item = new (std::nothrow) GlyphShapeCacheItem(key, shape);
    if (!item) {
        delete shape;
        return false;
    }
    uintptr_t existing = 0;
    if (table->lookup(key, &existing) || !table->insert(key, reinterpret_cast<uintptr_t>(item))) {
        delete item;
        return false;
    }
    item->releaseCallback = evictGlyphShape;
    item->callbackContext = this;
    if (GPUCache* cache = renderInterface ? renderInterface->gpuCache() : nullptr)
        cache->add(item);
    return true;
}

void SCharacter::removeCachedGPUShape(GPUCacheItem* item)
{
    if (m_type != kFont || !u.font.gpuGlyphCache || !item)
        return;
    u.font.gpuGlyphCache->remove(static_cast<GlyphShapeCacheItem*>(item)->key);
}

void SCharacter::freeGPUShapeCache()
{
    if (m_type != kFont || !u.font.gpuGlyphCache)
        return;
    HashTable* table = u.font.gpuGlyphCache;
    u.font.gpuGlyphCache = nullptr;
    table->forEachWhile(destroyGlyphShapeItem, nullptr);
    delete table;
}
