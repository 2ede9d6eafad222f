// The pixels of one bitmap for the whole player: SWF bitmap characters,
// BitmapData stores, cached surfaces, video frames, and the smaller mip-map
// levels made from any of them.
//
// A bitmap owns its pixel buffer and colour table (plain system memory),
// knows its kind, size and row stride, and counts locks. A bitmap made from
// a SWF tag keeps a counted reference to the movie's data and the tag's
// place in it, so that the bitmap cache can free the pixels and they can be
// decoded again on the next lock. Every reader goes through lockBits or
// ensurePixels, which bring missing pixels back. The bitmap is also a GPU
// texture source that uploads itself through the renderer on demand.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/SRECT.h"
#include "render/gpu/interface/IGPUTextureInterface.h"
#include "render/software/BitmapKinds.h"
#include "render/software/RPixel.h"
#include "render/software/SystemAllocated.h"
#include "vm/gc/AbortUnwindObject.h"
#include "vm/gc/Condition.h"
#include "vm/gc/PlatformCriticalSection.h"

namespace Krgc {
class GC;
}

class BitmapCacheItem;
class Canvas;
class IGPURenderInterface;
class IGPUTextureRepInterface;
class RasterPlayerServices;
class SBitmapCore;
class ScriptPlayer;
class VideoDecompressor;
struct RBitmapStepper;
struct SharedDataRef;

// Reads one pixel at integer (x, y), clamped into the bitmap, as an
// 8-byte premultiplied pixel.
using SBitmapPixelReader = void (*)(SBitmapCore* bitmap, int32_t x, int32_t y, RPixel* result);

// A shared handle to a bitmap, counted by display nodes and fill caches.
class SBitmapCoreRef : public SystemAllocated {
public:
    // A handle with one count on a bitmap; the bitmap's ref becomes it.
    explicit SBitmapCoreRef(SBitmapCore* bitmap);

    void addRef() { ++refCount; }
    // Lowers the count. At zero the bitmap forgets the handle, the handle
    // is freed and, unless detaching, the bitmap is deleted; above zero a
    // detaching release only forgets the bitmap.
    void release(bool detaching);

    SBitmapCore* core;
    int32_t refCount;
};

class SBitmapCore : public IGPUTextureInterface, public SystemAllocated {
public:
    // An empty bitmap: kind 0, 0 x 0, the empty reader, no source.
    SBitmapCore();
    // A bitmap for a SWF bitmap character: one count on the movie's data,
    // the tag's position and length in it. A block without an owner gets the
    // character's collector, which is told of the bytes the block owns.
    // Nothing is decoded here.
    SBitmapCore(SharedDataRef* movieData, int32_t bitsData, int32_t bitsLength, Krgc::GC* collector);
    ~SBitmapCore() noexcept override;
    SBitmapCore(const SBitmapCore&) = delete;
    SBitmapCore& operator=(const SBitmapCore&) = delete;

    // Use counting by the bitmap's script owners and filter records, through
    // the counted handle (made on the first use). The last release deletes
    // the bitmap; a bitmap without a handle has no other user and is deleted.
    void addUser();
    void releaseUser();

    // Back to the empty state (buffers already freed by the caller).
    void reset(bool clearRef);
    // Sizes the bitmap and allocates its buffer (not cleared) and colour
    // table; false when the size is refused or memory runs out.
    bool allocatePixels(int32_t kind, int32_t width, int32_t height, const BitmapColorTable* colorTable,
                        bool align16, bool noMips);
    // Makes the bitmap a view of a canvas's pixels (none: an empty 32-bit view).
    void attachSource(Canvas* source, int32_t width, int32_t height);

    void lockBits(bool recheckBorder);
    void unlockBits();
    // Brings missing pixels back (decoding again or rebuilding a level).
    void ensurePixels();
    // Frees the pixels (and with dropLevels the smaller levels); a worker
    // decoding into the bitmap makes this a request carried out later.
    void releasePixels(bool dropLevels);

    // Fills the pixels from the bitmap's tag; movie is the defining movie
    // of the character (tag 6 needs its JPEG tables), or null.
    void decode(RasterPlayerServices* player, ScriptPlayer* movie, bool headerOnly);
    void decodeNow(RasterPlayerServices* player, ScriptPlayer* movie, bool headerOnly);

    // Shows a video decompressor's frame (one count held).
    void setVideoDecompressor(VideoDecompressor* decompressor);
    // Deletes the smaller levels, smallest first.
    void deleteMipLevels();

    // Mip-map levels.
    SBitmapCore* nextMipLevel(RasterPlayerServices* player);
    // Builds a level's pixels for a region (inclusive maxima), or all of it.
    void buildMipLevel(const SRECT* region);
    // Decodes a level 2, 4 or 8 times smaller straight from a source's tag.
    bool decodeReduced(SBitmapCore* source, int32_t factor);
    // Rebuilds the levels below under a changed rectangle of this bitmap.
    void markMipLevelsDirty(const SRECT* rect);

    // Whether the outermost pixels are all transparent (kind 5 only).
    void checkTransparentBorder();

    // Sampling (the caller holds a lock).
    void sampleBilinear(int32_t x, int32_t y, RPixel* result);
    void sampleArea(int32_t x, int32_t y, RPixel* result, const RBitmapStepper& stepper);
    void readPixel(int32_t x, int32_t y, RPixel* result) { pixelReader(this, x, y, result); }

    // Drawing contexts opened on the bitmap by its owner.
    void raiseDrawCount() { ++drawCount; }
    void lowerDrawCount() { --drawCount; }

    // Texture source.
    bool bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t levelsDown) override;
    void unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) override;
    void discardTexture(IGPURenderInterface* renderInterface, bool keepName) override;
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    uint32_t textureFormatFlags(IGPURenderInterface* renderInterface) override;
    bool uploadLevel(IGPURenderInterface* renderInterface, int32_t unit, int32_t format);

    // Whether the pixels are present or belong to someone else.
    bool hasPixelsOrExternal() const { return pixels != nullptr || externalPixels; }
    // The published pixel row y (rows may run bottom-up).
    uint8_t* lockedRow(int32_t y) const { return lockedPixels + static_cast<intptr_t>(y) * rowBytes; }
    // The bytes of the buffer, computed in 64 bits.
    int64_t bufferBytes() const { return int64_t {rowBytes < 0 ? -rowBytes : rowBytes} * (m_height < 0 ? 0 : m_height); }

    IGPUTextureRepInterface* textureRep = nullptr;
    IGPURenderInterface* renderInterface = nullptr;
    uint8_t* pixels = nullptr;
    uint8_t* lockedPixels = nullptr;
    BitmapColorTable* colorTable = nullptr;
    int32_t kind = kIndexed1;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t rowBytes = 0;
    uint32_t lockCount = 0;
    int32_t drawCount = 0;
    BitmapCacheItem* cacheItem = nullptr;
    SBitmapCore* parentLevel = nullptr;
    SharedDataRef* movieData = nullptr;
    int32_t bitsData = 0;
    int32_t bitsLength = 0;
    uint8_t hasAlpha = 0;
    uint8_t externalPixels = 0;
    // Decodes a Loader's image on the background work manager's thread.
    class BitmapBackgroundDecoder;

    PlatformCriticalSection lock;
    Condition decodeDone;
    uint8_t decodePending = 0;
    uint8_t decoding = 0;
    uint8_t releaseRequested = 0;
    uint8_t releaseDropsLevels = 0;
    uint8_t discardRequested = 0;
    uint8_t noMipLevels = 0;
    uint8_t usesJpegTables = 0;
    SBitmapCore* nextLevel = nullptr;
    SBitmapCoreRef* ref = nullptr;
    VideoDecompressor* videoDecompressor = nullptr;
    SBitmapPixelReader pixelReader;
    uint8_t transparentBorder = 0;
    uint8_t borderChecked = 0;

private:
    friend class BitmapDecodeJob;

    // Waits on decodeDone until no background decode is pending.
    void waitForPendingDecode();
    void freeBuffers();
};

// Enters a bitmap's lock for a scope. An out-of-memory abort on a thread
// inside a heap entry releases the lock before it unwinds the stack (the
// scope links itself into the entry's abort-unwind list), and the scope's
// end then leaves nothing a second time.
class SBitmapLockScope final : public Krgc::AbortUnwindObject {
public:
    explicit SBitmapLockScope(SBitmapCore* bitmap);
    ~SBitmapLockScope() noexcept(false) override;

    void unwind() override;

private:
    PlatformCriticalSection& m_section;
    bool m_held = true;
    bool m_registered = false;
};
