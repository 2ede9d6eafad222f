// The GPU renderer's cache of glyph images: regions of one texture that
// hold the images of text runs, found by image, allocated by size and
// freed by the renderer's own policy when asked to make room.
#pragma once

#include <cstdint>

class IGPUTextureInterface;
struct RGlyphImage;

// A region of the cache's texture.
struct GlyphCacheRegion {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

class GlyphImageCache {
public:
    virtual ~GlyphImageCache() = default;

    // The region that holds an image, or none.
    virtual GlyphCacheRegion* find(const RGlyphImage* image) = 0;
    // A free region of that size, or none when the cache is full.
    virtual GlyphCacheRegion* allocate(int32_t width, int32_t height) = 0;
    virtual void upload(GlyphCacheRegion* region, const RGlyphImage* image) = 0;
    // The texel position of a region's first texel.
    virtual void position(const GlyphCacheRegion* region, int32_t* u, int32_t* v) = 0;
    // Nonzero when room for an image of that size was made.
    virtual int32_t makeRoom(int32_t width, int32_t height) = 0;
    virtual IGPUTextureInterface* texture() = 0;
};
