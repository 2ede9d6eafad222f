// GlyphShapeCacheItem: a GPU shape cached on a character (a glyph of a font
// under its key), linked into the render interface's byte-bounded GPU cache.
// The item owns its shape; destroying it deletes the shape and (through the
// base) leaves the cache.
#pragma once

#include "render/gpu/interface/GPUCache.h"

#include <cstdint>

class IGPUShape;

class GlyphShapeCacheItem : public GPUCacheItem {
public:
    // The byte size is the shape's own.
    GlyphShapeCacheItem(uint32_t key, IGPUShape* shape);
    ~GlyphShapeCacheItem() override;
    GlyphShapeCacheItem(const GlyphShapeCacheItem&) = delete;
    GlyphShapeCacheItem& operator=(const GlyphShapeCacheItem&) = delete;

    uint32_t key;
    IGPUShape* shape;
};
