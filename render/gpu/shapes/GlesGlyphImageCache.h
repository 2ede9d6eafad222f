// The renderer's glyph image cache: the 8-bit coverage images of
// distance-field glyphs packed into one 512 x 512 single-channel texture so
// that a run of text draws as quads with one texture bound.
//
// The texture is 64 blocks of 64 x 64 texels, 8 to a row. A block serves one
// size class, whose square cells are just large enough for the images of
// that class (4 to 64 texels a side). Blocks are taken on demand and, once
// all 64 exist, recycled whole in least-recently-used order when a class has
// no free cell. An image larger than 64 texels is drawn alone from a
// LargeGlyphTexture through the large-glyph marker cell; the cache is in
// large mode while it serves one. Every stored image holds one reference,
// dropped through the distance-field renderer.
#pragma once

#include "player/foundation/tables/HashTable.h"
#include "render/gpu/interface/GlyphImageCache.h"
#include "render/gpu/interface/IGPUTextureInterface.h"

#include <cstdint>

class DistanceFieldGlyphRenderer;
class IGPURenderInterface;
class IGPUTextureRepInterface;

// Size classes: cell side and cells per row of a block.
constexpr int32_t kGlyphSizeClasses = 11;
constexpr int32_t kGlyphClassCellSize[kGlyphSizeClasses] = {4, 5, 7, 8, 9, 10, 12, 16, 21, 32, 64};
constexpr int32_t kGlyphClassCellsPerRow[kGlyphSizeClasses] = {16, 12, 9, 8, 7, 6, 5, 4, 3, 2, 1};
constexpr int32_t kGlyphCacheTextureSize = 512;
constexpr int32_t kGlyphBlockSize = 64;
constexpr int32_t kGlyphBlocksPerRow = 8;
constexpr int32_t kGlyphBlockCount = 64;
constexpr int32_t kGlyphTableBuckets = 1021;
// The 8-bit single-channel texture format.
constexpr int32_t kGlyphTextureFormat = 14;

// The class of the smallest cell not below size; -1 above 64.
int32_t sizeClassFor(int32_t size);

struct GlyphBlock {
    GlyphBlock* prev;
    GlyphBlock* next;
    uint8_t index;
    uint8_t cellSize;
    uint8_t cellsPerRow;
    uint32_t usedCells;
    GlyphCell* cells;
};

// The texture of one large glyph image, uploaded on every bind and deleted
// on unbind.
class LargeGlyphTexture final : public IGPUTextureInterface {
public:
    LargeGlyphTexture() = default;
    ~LargeGlyphTexture() override;
    LargeGlyphTexture(const LargeGlyphTexture&) = delete;
    LargeGlyphTexture& operator=(const LargeGlyphTexture&) = delete;

    void setImage(RGlyphImage* image);
    RGlyphImage* image() const { return m_image; }

    bool bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t levelsDown) override;
    void unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) override;
    void discardTexture(IGPURenderInterface* renderInterface, bool keepName) override;
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return 0; }

private:
    IGPUTextureRepInterface* m_textureRep = nullptr;
    IGPURenderInterface* m_renderInterface = nullptr;
    RGlyphImage* m_image = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

class GlesGlyphImageCache final : public IGPUTextureInterface, public GlyphImageCache {
public:
    // owner: the distance-field renderer that retains and releases the
    // images (none: images are held without references).
    GlesGlyphImageCache(DistanceFieldGlyphRenderer* owner, IGPURenderInterface* renderInterface);
    ~GlesGlyphImageCache() override;
    GlesGlyphImageCache(const GlesGlyphImageCache&) = delete;
    GlesGlyphImageCache& operator=(const GlesGlyphImageCache&) = delete;

    GlyphCell* findGlyph(const RGlyphImage* image) override;
    GlyphCell* allocateSlot(int32_t width, int32_t height) override;
    void storeGlyph(GlyphCell* cell, RGlyphImage* image) override;
    void cellPosition(const GlyphCell* cell, int32_t* x, int32_t* y) override;
    void cellSize(const GlyphCell* cell, int32_t* width, int32_t* height) override;
    bool makeRoom(int32_t width, int32_t height) override;
    IGPUTextureInterface* currentTexture() override;

    bool bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t levelsDown) override;
    void unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) override;
    // Drops the texture and every cached image with it.
    void discardTexture(IGPURenderInterface* renderInterface, bool keepName) override;
    int32_t width() const override { return kGlyphCacheTextureSize; }
    int32_t height() const override { return kGlyphCacheTextureSize; }
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return 0; }

    // Drops the image of one cell; the large image; every block's images.
    void removeGlyph(RGlyphImage* image);
    void releaseLarge();
    void clearAll();

    // State the tests read.
    const GlyphCell* largeMarker() const { return &m_largeMarker; }
    bool largeMode() const { return m_largeMode != 0; }
    bool largeInUse() const { return m_largeInUse != 0; }
    int32_t blockCount() const { return static_cast<int32_t>(m_blockCount); }
    int32_t storedGlyphs() const { return m_glyphTable.numItems(); }
    const HashTable& glyphTable() const { return m_glyphTable; }
    RGlyphImage* largeImage() const { return m_largeImage; }
    int32_t largeWidth() const { return m_largeWidth; }
    int32_t largeHeight() const { return m_largeHeight; }
    const GlyphBlock* blockHead() const { return m_blockHead; }
    const GlyphBlock* blockTail() const { return m_blockTail; }
    const GlyphBlock* currentBlock(int32_t sizeClass) const { return m_currentBlock[sizeClass]; }
    IGPUTextureRepInterface* textureRep() const { return m_textureRep; }
    LargeGlyphTexture* largeTexture() const { return m_largeTexture; }

private:
    GlyphBlock* allocateBlock(int32_t sizeClass);
    bool ensureTexture();
    void unlinkBlock(GlyphBlock* block);
    void pushBlockFront(GlyphBlock* block);
    void releaseImage(RGlyphImage* image);
    static uintptr_t keyOf(const RGlyphImage* image) { return reinterpret_cast<uintptr_t>(image) >> 3; }

    DistanceFieldGlyphRenderer* m_owner;
    IGPURenderInterface* m_renderInterface;
    GlyphBlock* m_blockHead = nullptr;
    GlyphBlock* m_blockTail = nullptr;
    GlyphBlock* m_currentBlock[kGlyphSizeClasses] = {};
    uint32_t m_blockCount = 0;
    GlyphBlock* m_blocks = nullptr;
    IGPUTextureRepInterface* m_textureRep = nullptr;
    uint8_t m_largeMode = 0;
    uint8_t m_largeInUse = 0;
    int32_t m_largeWidth = 0;
    int32_t m_largeHeight = 0;
    RGlyphImage* m_largeImage = nullptr;
    LargeGlyphTexture* m_largeTexture = nullptr;
    HashTable m_glyphTable{kGlyphTableBuckets};
    // Stands for the one large image; no block holds it.
    GlyphCell m_largeMarker{};
};
