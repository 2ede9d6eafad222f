/*
 * Places glyph images in fixed cells of one shared texture and finds them again by image pointer.
 * The calls build on each other: findGlyph, on a miss allocateSlot, on a null slot makeRoom and
 * allocateSlot again, then storeGlyph to upload the pixels and record the image. The block list,
 * the current block of each class and the hash table describe the same cells and have to change
 * together. An oversized image bypasses them and switches the cache to large mode, in which
 * currentTexture answers with a separate texture.
 */
#include "render/gpu/shapes/GlesGlyphImageCache.h"

#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUTextureRepInterface.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/software/RDensityInfo.h"

#include <algorithm>

// Zero and negative sizes fall into class 0. Size 6 is too big for the cells of 4 and 5 and gets
// class 2 with a side of 7; 65 gives -1, which must not be used as an index.
int32_t sizeClassFor(int32_t size) {
    for (int32_t k = 0; k < kGlyphSizeClasses; ++k) {
        if (size <= kGlyphClassCellSize[k]) {
            return k;
        }
    }
    return -1;
}

namespace {

GlyphCell* newCells(int32_t cellsPerRow) {
    // Class 0 has the most cells, 16 x 16 = 256, so its last cell number, 255, still survives the
    // cast to uint8_t in allocateSlot.
    return new GlyphCell[static_cast<size_t>(cellsPerRow) * static_cast<size_t>(cellsPerRow)]();
}

}  // namespace

// LargeGlyphTexture

LargeGlyphTexture::~LargeGlyphTexture() {
    if (m_renderInterface) {
        m_renderInterface->unregisterResource(this);
    }
    if (m_textureRep) {
        m_textureRep->release(m_renderInterface, false);
        delete m_textureRep;
    }
}

void LargeGlyphTexture::setImage(RGlyphImage* image) {
    // Takes no reference: storeGlyph retains the image and releaseLarge drops it, passing null
    // here so that a later bind fails instead of reading pixels that may be gone.
    m_image = image;
    m_width = image ? image->width : 0;
    m_height = image ? image->height : 0;
}

bool LargeGlyphTexture::bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t) {
    if (!m_image || !renderInterface) {
        return false;
    }
    if (!m_renderInterface) {
        m_renderInterface = renderInterface;
        renderInterface->registerResource(this);
    }
    if (!m_textureRep) {
        m_textureRep = renderInterface->createTextureRep(this);
        if (!m_textureRep) {
            return false;
        }
    }
    if (!m_textureRep->allocate(renderInterface, m_width, m_height, kGlyphTextureFormat) ||
        !m_textureRep->upload(renderInterface, 0, 0, m_width, m_height, m_image->pixels, m_width,
                              kGlyphTextureFormat, nullptr)) {
        return false;
    }
    return m_textureRep->bind(renderInterface, unit);
}

void LargeGlyphTexture::unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) {
    if (!m_textureRep) {
        return;
    }
    m_textureRep->unbind(renderInterface, unit);
    m_textureRep->release(renderInterface, false);
}

void LargeGlyphTexture::discardTexture(IGPURenderInterface* renderInterface, bool keepName) {
    if (m_textureRep) {
        m_textureRep->release(renderInterface, keepName);
    }
}

// GlesGlyphImageCache

GlesGlyphImageCache::GlesGlyphImageCache(DistanceFieldGlyphRenderer* owner, IGPURenderInterface* renderInterface)
    : m_owner(owner), m_renderInterface(renderInterface) {}

GlesGlyphImageCache::~GlesGlyphImageCache() {
    // The images go back to the owner while the cells leading to them still exist. clearAll also
    // frees the cell arrays, which deleting m_blocks alone would leave behind.
    clearAll();
    releaseLarge();
    delete[] m_blocks;
    m_blocks = nullptr;
    delete m_largeTexture;
    m_largeTexture = nullptr;
    if (m_renderInterface) {
        m_renderInterface->unregisterResource(this);
    }
    if (m_textureRep) {
        m_textureRep->release(m_renderInterface, false);
        delete m_textureRep;
        m_textureRep = nullptr;
    }
    m_glyphTable.destroyBuckets();
}

void GlesGlyphImageCache::releaseImage(RGlyphImage* image) {
    if (m_owner && image) {
        m_owner->releaseGlyphImage(image);
    }
}

GlyphCell* GlesGlyphImageCache::findGlyph(const RGlyphImage* image) {
    if (!image) {
        return nullptr;
    }
    // Small images stay in the table during large mode but are reported as missing, because
    // currentTexture does not offer their texture then.
    if (m_largeMode) {
        return m_largeImage && image == m_largeImage ? &m_largeMarker : nullptr;
    }
    uintptr_t value = 0;
    return m_glyphTable.lookup(keyOf(image), &value) ? reinterpret_cast<GlyphCell*>(value) : nullptr;
}

// Each conditional picks the pointer to rewrite: the neighbour's link, or the list's head or tail
// at that end. The block must be in the list; the null links of an unlinked one would clear both
// ends.
void GlesGlyphImageCache::unlinkBlock(GlyphBlock* block) {
    (block->prev ? block->prev->next : m_blockHead) = block->next;
    (block->next ? block->next->prev : m_blockTail) = block->prev;
    block->prev = block->next = nullptr;
}

void GlesGlyphImageCache::pushBlockFront(GlyphBlock* block) {
    block->prev = nullptr;
    block->next = m_blockHead;
    (m_blockHead ? m_blockHead->prev : m_blockTail) = block;
    m_blockHead = block;
}

GlyphBlock* GlesGlyphImageCache::allocateBlock(int32_t sizeClass) {
    if (m_blockCount >= kGlyphBlockCount) {
        return nullptr;
    }
    if (!m_blocks) {
        m_blocks = new GlyphBlock[kGlyphBlockCount]();
    }
    // The index doubles as the block's place in the texture, which cellPosition relies on, so
    // recycling leaves it unchanged.
    GlyphBlock* block = &m_blocks[m_blockCount];
    block->index = static_cast<uint8_t>(m_blockCount);
    ++m_blockCount;
    block->cellSize = static_cast<uint8_t>(kGlyphClassCellSize[sizeClass]);
    block->cellsPerRow = static_cast<uint8_t>(kGlyphClassCellsPerRow[sizeClass]);
    block->cells = newCells(block->cellsPerRow);
    block->usedCells = 0;
    pushBlockFront(block);
    return block;
}

GlyphCell* GlesGlyphImageCache::allocateSlot(int32_t width, int32_t height) {
    const int32_t s = std::max(width, height);
    if (s > kGlyphBlockSize) {
        if (!m_largeMode || m_largeInUse) {
            return nullptr;
        }
        m_largeWidth = width;
        m_largeHeight = height;
        return &m_largeMarker;
    }
    // In large mode a small image is refused until makeRoom has switched back. A size below 1 is
    // refused in either mode.
    if (m_largeMode || s < 1) {
        return nullptr;
    }
    // The longer side decides: a 10 x 6 image takes a 10 x 10 cell of class 5, whose block holds 6
    // x 6 = 36 of them.
    const int32_t sizeClass = sizeClassFor(s);
    GlyphBlock* block = m_currentBlock[sizeClass];
    if (block) {
        // This move gives the list the order in which makeRoom recycles from the tail. A hit in
        // findGlyph does not move the block.
        if (block != m_blockHead) {
            unlinkBlock(block);
            pushBlockFront(block);
        }
    } else {
        block = allocateBlock(sizeClass);
        if (!block) {
            return nullptr;
        }
        m_currentBlock[sizeClass] = block;
    }
    GlyphCell* cell = &block->cells[block->usedCells];
    cell->block = block->index;
    cell->cell = static_cast<uint8_t>(block->usedCells);
    cell->width = static_cast<uint8_t>(width);
    cell->height = static_cast<uint8_t>(height);
    cell->image = nullptr;
    // The cell stays used even if storeGlyph fails later; cells become free again only with their
    // whole block.
    ++block->usedCells;
    // A full block stops being current but remains in the list, so its glyphs are still found.
    if (block->usedCells == static_cast<uint32_t>(block->cellsPerRow) * block->cellsPerRow) {
        m_currentBlock[sizeClass] = nullptr;
    }
    return cell;
}

bool GlesGlyphImageCache::ensureTexture() {
    if (!m_renderInterface) {
        return false;
    }
    m_renderInterface->registerResource(this);
    if (!m_textureRep) {
        m_textureRep = m_renderInterface->createTextureRep(this);
        if (!m_textureRep) {
            return false;
        }
    }
    return m_textureRep->hasTexture() ||
           m_textureRep->allocate(m_renderInterface, kGlyphCacheTextureSize, kGlyphCacheTextureSize,
                                  kGlyphTextureFormat);
}

void GlesGlyphImageCache::storeGlyph(GlyphCell* cell, RGlyphImage* image) {
    if (!cell || !image) {
        return;
    }
    if (cell == &m_largeMarker) {
        if (!m_largeTexture) {
            m_largeTexture = new LargeGlyphTexture;
        }
        // Keeps allocateSlot from handing out the marker again until makeRoom clears the flag.
        m_largeInUse = 1;
        m_largeImage = image;
        m_largeTexture->setImage(image);
    } else {
        if (!ensureTexture()) {
            return;
        }
        int32_t x = 0;
        int32_t y = 0;
        cellPosition(cell, &x, &y);
        // The table entry follows the upload, so findGlyph cannot return a cell without pixels. If
        // either step fails, the cell's image stays null and no reference is taken, which keeps
        // later releases balanced.
        if (!m_textureRep->upload(m_renderInterface, x, y, image->width, image->height, image->pixels, image->width,
                                  kGlyphTextureFormat, nullptr) ||
            !m_glyphTable.insert(keyOf(image), reinterpret_cast<uintptr_t>(cell))) {
            return;
        }
        cell->image = image;
    }
    if (m_owner) {
        m_owner->retainGlyphImage(image);
    }
}

void GlesGlyphImageCache::cellPosition(const GlyphCell* cell, int32_t* x, int32_t* y) {
    if (cell == &m_largeMarker || !m_blocks) {
        *x = 0;
        *y = 0;
        return;
    }
    // Block 10 starts at (128, 64). With cells of 10, 6 to a row, its cell 7 lies one column and
    // one row in, at (138, 74).
    const GlyphBlock& block = m_blocks[cell->block];
    *x = (cell->block % kGlyphBlocksPerRow) * kGlyphBlockSize + block.cellSize * (cell->cell % block.cellsPerRow);
    *y = (cell->block / kGlyphBlocksPerRow) * kGlyphBlockSize + block.cellSize * (cell->cell / block.cellsPerRow);
}

void GlesGlyphImageCache::cellSize(const GlyphCell* cell, int32_t* width, int32_t* height) {
    if (cell == &m_largeMarker) {
        *width = m_largeWidth;
        *height = m_largeHeight;
        return;
    }
    *width = cell->width;
    *height = cell->height;
}

bool GlesGlyphImageCache::makeRoom(int32_t width, int32_t height) {
    const int32_t s = std::max(width, height);
    if (s > kGlyphBlockSize) {
        releaseLarge();
        m_largeMode = 1;
        m_largeInUse = 0;
        m_largeWidth = m_largeHeight = 0;
        return true;
    }
    if (m_largeMode) {
        releaseLarge();
        m_largeMode = 0;
        m_largeInUse = 0;
    }
    const int32_t sizeClass = sizeClassFor(std::max(s, 1));
    // A current block has at least one free cell, since allocateSlot drops it from m_currentBlock
    // when it fills up; eviction is needed only when no unused block is left either.
    if (m_blockCount < kGlyphBlockCount || m_currentBlock[sizeClass] || !m_blockTail) {
        return true;
    }
    GlyphBlock* block = m_blockTail;
    unlinkBlock(block);
    // Every cell side maps back to its own class. The tail block may still be current there, and
    // that class would go on filling it after it has been divided anew.
    const int32_t oldClass = sizeClassFor(block->cellSize);
    if (m_currentBlock[oldClass] == block) {
        m_currentBlock[oldClass] = nullptr;
    }
    // This has to precede the deletion of the cells, because the table holds their addresses.
    for (uint32_t c = 0; c < block->usedCells; ++c) {
        if (RGlyphImage* image = block->cells[c].image) {
            removeGlyph(image);
        }
    }
    // No two classes share a row count, so an equal count means the same class and the array can
    // be reused.
    if (block->cellsPerRow != kGlyphClassCellsPerRow[sizeClass]) {
        delete[] block->cells;
        block->cells = newCells(kGlyphClassCellsPerRow[sizeClass]);
    }
    block->cellSize = static_cast<uint8_t>(kGlyphClassCellSize[sizeClass]);
    block->cellsPerRow = static_cast<uint8_t>(kGlyphClassCellsPerRow[sizeClass]);
    block->usedCells = 0;
    m_currentBlock[sizeClass] = block;
    pushBlockFront(block);
    return true;
}

IGPUTextureInterface* GlesGlyphImageCache::currentTexture() {
    // Null until the first large image has been stored.
    if (m_largeMode) {
        return m_largeTexture;
    }
    return this;
}

void GlesGlyphImageCache::removeGlyph(RGlyphImage* image) {
    uintptr_t value = 0;
    if (!image || !m_glyphTable.lookup(keyOf(image), &value)) {
        return;
    }
    // With the pointer cleared, clearAll cannot release the image a second time.
    reinterpret_cast<GlyphCell*>(value)->image = nullptr;
    m_glyphTable.remove(keyOf(image));
    releaseImage(image);
}

void GlesGlyphImageCache::releaseLarge() {
    // The large mode and in-use flags are left alone; makeRoom sets them after this call.
    if (!m_largeImage) {
        return;
    }
    releaseImage(m_largeImage);
    m_largeImage = nullptr;
    if (m_largeTexture) {
        m_largeTexture->setImage(nullptr);
    }
}

void GlesGlyphImageCache::clearAll() {
    for (uint32_t b = 0; b < m_blockCount; ++b) {
        GlyphBlock& block = m_blocks[b];
        for (uint32_t c = 0; c < block.usedCells; ++c) {
            releaseImage(block.cells[c].image);
        }
        delete[] block.cells;
        block = GlyphBlock{};
    }
    m_blockHead = m_blockTail = nullptr;
    std::fill(std::begin(m_currentBlock), std::end(m_currentBlock), nullptr);
    // The next allocateBlock starts again at index 0 in the same m_blocks array. The large image
    // is not touched by clearAll.
    m_blockCount = 0;
    m_glyphTable.removeAll();
}

bool GlesGlyphImageCache::bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t) {
    // Binding does not create the texture; it fails until storeGlyph has done so.
    return m_textureRep && m_textureRep->bind(renderInterface, unit);
}

void GlesGlyphImageCache::unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) {
    if (m_textureRep) {
        m_textureRep->unbind(renderInterface, unit);
    }
}

void GlesGlyphImageCache::discardTexture(IGPURenderInterface* renderInterface, bool keepName) {
    if (m_textureRep) {
        m_textureRep->release(renderInterface, keepName);
    }
    // The cells describe texels that went with the texture, so the glyphs must be stored again.
    // The large image can stay, as its texture is filled from the image's pixels at each bind.
    clearAll();
}

// The renderer's one glyph image cache, made on first request with the
// distance-field renderer of that run as the owner of the images.
GlyphImageCache* Opengles2RenderInterface::glyphCache(const RDensityInfo* run) {
    // Later calls return the same cache whatever their run, so the owner stays the one chosen
    // here.
    if (!m_glyphCache) {
        m_glyphCache = new GlesGlyphImageCache(run ? run->renderer : nullptr, this);
        registerResource(m_glyphCache);
    }
    return m_glyphCache;
}
