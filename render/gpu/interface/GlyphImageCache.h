// The GPU renderer's cache of glyph images as the text-run drawing sees it:
// cells of one shared texture that hold the images of distance-field glyph
// runs, found by image, taken by size, filled from an image, and emptied a
// whole block at a time when the drawing asks for room. Glyph images too
// large for a cell are drawn one at a time from a texture of their own,
// through a marker cell. The renderer's cache (GlesGlyphImageCache)
// implements it.
#pragma once

#include <cstdint>

class IGPUTextureInterface;
struct RGlyphImage;

// A cell of the shared texture: its block and number within the block, the
// size of the image it holds and that image (none while empty).
struct GlyphCell {
    uint8_t block;
    uint8_t cell;
    uint8_t width;
    uint8_t height;
    RGlyphImage* image;
};

class GlyphImageCache {
public:
    virtual ~GlyphImageCache() = default;

    // The cell that holds an image, or none.
    virtual GlyphCell* findGlyph(const RGlyphImage* image) = 0;
    // A free cell for an image of that size, the large-glyph marker, or
    // none when the cache has no room (the drawing then draws its batch and
    // asks makeRoom).
    virtual GlyphCell* allocateSlot(int32_t width, int32_t height) = 0;
    // Fills a cell taken by allocateSlot with the image; a failed upload
    // leaves the cell without it.
    virtual void storeGlyph(GlyphCell* cell, RGlyphImage* image) = 0;
    // The texel position of the cell's first texel, and the size of its
    // image.
    virtual void cellPosition(const GlyphCell* cell, int32_t* x, int32_t* y) = 0;
    virtual void cellSize(const GlyphCell* cell, int32_t* width, int32_t* height) = 0;
    // Makes room for an image of that size; false when none can be made.
    virtual bool makeRoom(int32_t width, int32_t height) = 0;
    // The texture the gathered quads are drawn with.
    virtual IGPUTextureInterface* currentTexture() = 0;
};
