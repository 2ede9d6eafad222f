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

#include <cstddef>
#include <cstdint>

#include "player/foundation/geometry/SPOINT.h"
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
class HashTable;
class IGPURenderInterface;
class IGPUTextureRepInterface;
class RasterPlayerServices;
class SBitmapCore;
namespace coreplayer {
class View;
}
class ScriptPlayer;
class VideoDecompressor;
struct ColorTransform;
struct DrawTransform;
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

// The decoded image of a library bitmap character, shared by the script
// bitmaps made from it until each needs pixels of its own. The image keeps
// its one link (SBitmapCore::imageLink); the count starts at 1 for the
// character's own hold and grows by one per sharing bitmap, so bitmaps
// alone never bring it to 0. The image's life follows its uses (each
// sharing bitmap holds one); the image frees a link it still has when it
// goes.
struct CharacterImageLink : public SystemAllocated {
    // The image's link, made with count 1 when it has none.
    static CharacterImageLink* of(SBitmapCore* image);
    // One count less; at 0 the image forgets the link and the link is
    // freed. (The image is never deleted here: its uses end its life.)
    void release();

    SBitmapCore* image;
    int32_t count;
};

// How the users of a bitmap (the display nodes that show it, the fills that
// paint with it) hear of its changed pixels: the display list installs the
// answer; without one the users are not told.
struct BitmapUserAnswers {
    // The rectangle (bitmap pixels) of a bitmap the node uses changed.
    void (*userChanged)(void* node, const SRECT& rect);

    static const BitmapUserAnswers*& installed();
};

class SBitmapCore : public IGPUTextureInterface, public SystemAllocated {
public:
    // Constructor selectors of the bitmap-data constructors below.
    struct FromCharacter {};
    struct CloneOf {};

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

    // Use counting by the bitmap's script owners, display nodes, fills and
    // filter records, through the counted handle (made on the first use):
    // the handle's count is the bitmap's use count. A node given is entered
    // in (or taken out of) the users table, whose members hear of changed
    // pixels. The last release tears the bitmap data down (dispose) and
    // deletes the bitmap; a bitmap without a handle has no other user and
    // is deleted.
    void addUser(void* node = nullptr);
    void releaseUser(void* node = nullptr);
    int32_t useCount() const;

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
    // The canvas's size with bits, else the shared character image's.
    int32_t width() const override;
    int32_t height() const override;
    uint32_t textureFormatFlags(IGPURenderInterface* renderInterface) override;
    bool uploadLevel(IGPURenderInterface* renderInterface, int32_t unit, int32_t format);

    // ---- Bitmap data: the pixels of script bitmaps (BitmapData and the
    // classic BitmapData object) in a canvas of their own, format 8
    // (premultiplied) or 7 (opaque). This folder defines construction by
    // size, sharing a library image, change tracking, users, memory
    // accounting, single pixels, the rectangle hit test and the teardown;
    // the operations marked (bitmapdata) need the canvas copies and
    // converters and are defined in render/surfaces/bitmapdata/.

    // A bitmap of its own canvas (format 8 when transparent, else 7; flags
    // 0x10100, 0x10101 with accelerate) through the player's view, filled
    // with fillColor, use count 1. Not ready (isReady) when the size is
    // refused or no canvas with pixel memory can be had.
    SBitmapCore(RasterPlayerServices* player, int32_t width, int32_t height, bool transparent, uint32_t fillColor,
                bool accelerate);
    // An empty bitmap-data core, use count 0.
    explicit SBitmapCore(RasterPlayerServices* player);
    // A core sharing a library character's decoded image (use count 1).
    SBitmapCore(FromCharacter, RasterPlayerServices* player, SBitmapCore* image);
    // A copy of a ready source (bitmapdata): it shares the source's
    // character image, or gets a canvas of the source's size and format
    // holding a copy of its pixels.
    SBitmapCore(CloneOf, RasterPlayerServices* player, SBitmapCore* source, bool accelerate);

    // bits with a positive size and pixel memory, or a shared image that is
    // locked, has pixels or can decode them.
    bool isReady() const;
    // 0 outside or without bits; straight colour (format 8 unpremultiplied).
    uint32_t getPixel32(int32_t x, int32_t y) const;
    // Nothing outside or without bits; the 1 x 1 rectangle is marked.
    void setPixel32(int32_t x, int32_t y, uint32_t argb);
    // The classic setPixel: the colour takes the pixel's current alpha.
    void setPixel(int32_t x, int32_t y, uint32_t rgb);
    // The pixels of rect (bitmap pixels) changed: the copies are out of
    // date, the texture is refreshed and, unless changes are deferred, the
    // mip levels and the users hear of it.
    void markChanged(const SRECT& rect);
    // The pixel memory of bits and the two secondary canvases, told to the
    // collector while accountsMemory is set.
    void updateMemoryAccounting();
    // Gives back the shared image (purge: its pixels are freed when no one
    // else uses or locks them).
    void releaseCharacterImage(bool purge);
    // The script's dispose: the image, the canvases and the copies go; the
    // caller updates the accounting afterwards.
    void releaseBitmapData();
    // The teardown before the record is freed (the destructor runs it too).
    void dispose();
    // Whether an alpha of at least the threshold lies in rect (the bitmap
    // placed at position); any overlap for an opaque bitmap.
    bool hitTestRect(uint32_t alphaThreshold, const SPOINT& position, const SRECT& rect);
    // The address of rect's first pixel in a decoded image (pixels made
    // present first), and the signed row step in bytes.
    uint8_t* imagePixelAddress(const SRECT& rect, ptrdiff_t* outRowBytes);

    // (bitmapdata) Gives the bitmap its own pixels: the shared image copied
    // into a canvas of its own, the whole bitmap marked changed. Every
    // native that reads or writes pixels calls it first.
    void detachCharacterImage();
    // (bitmapdata) The copy step: a canvas of the image's size through the
    // view (null: the player's), the image drawn into it at content scale
    // factor scale.
    void copyCharacterImage(coreplayer::View* view, SBitmapCore* image, int32_t scale);
    // (bitmapdata) A resampled copy of the bitmap in secondaryCanvas1.
    void scaledCopy(int32_t width, int32_t height, bool smooth);
    // (bitmapdata) Scrolls bits by (dx, dy); the bitmap must have bits.
    void scroll(int32_t dx, int32_t dy);

    // (bitmapdata) The channel and colour operations. The bitmaps must have
    // bits; a source canvas may have any format. Rectangles and points are
    // paired and clipped as copies are (clipCopyRects). None marks what it
    // changed: the caller does.
    // One channel of the source (1 red, 2 green, 4 blue, 8 alpha) into one
    // channel of this bitmap.
    void copyChannel(Canvas* source, const SRECT& sourceRect, const SPOINT& destPoint, uint32_t sourceChannel,
                     uint32_t destChannel);
    // The source blended into this bitmap per channel (multipliers 0..256).
    void merge(Canvas* source, const SRECT& sourceRect, const SPOINT& destPoint, uint32_t redMultiplier,
               uint32_t greenMultiplier, uint32_t blueMultiplier, uint32_t alphaMultiplier);
    // This bitmap mapped through four tables (null: the channel kept) into
    // destination; each result is the sum of the four entries.
    void paletteMap(Canvas* destination, const SRECT& sourceRect, const SPOINT& destPoint, const uint32_t* red,
                    const uint32_t* green, const uint32_t* blue, const uint32_t* alpha);
    // The pixels of this bitmap whose stored word & mask passes the test
    // against threshold & mask (operation 0 <, 1 >, 2 ==, 3 !=, 4 <=, 5 >=,
    // unsigned) get colour (stored form) in destination; the others get the
    // source word with copySource and are left otherwise. Answers the number
    // of pixels that got colour.
    uint32_t threshold(Canvas* destination, const SRECT& sourceRect, const SPOINT& destPoint, uint32_t thresholdValue,
                       uint32_t colour, uint32_t mask, int32_t operation, bool copySource);
    // A new bitmap of the differences, or null when both are equal (or
    // cannot be compared).
    SBitmapCore* compare(SBitmapCore* other);
    // Whether the point (edges of the placed box included) hits a pixel of
    // alpha above the threshold; any point inside for an opaque bitmap.
    bool hitTestPoint(uint32_t alphaThreshold, const SPOINT& position, const SPOINT& point);
    // Whether the two placed bitmaps share a position where both reach
    // their thresholds.
    bool hitTestBitmap(uint32_t alphaThreshold, const SPOINT& position, SBitmapCore* other, uint32_t otherThreshold,
                       const SPOINT& otherPosition);

    // (bitmapdata) The generators (channel options 1 red, 2 green, 4 blue,
    // 8 alpha).
    void noise(const SRECT& rect, int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions,
               bool grayScale);
    // False when it did not run. offsetsX and offsetsY hold at least
    // numOctaves values.
    bool perlinNoise(const SRECT& rect, double baseX, double baseY, uint32_t numOctaves, int32_t randomSeed, bool stitch,
                     bool fractalNoise, uint32_t channelOptions, bool grayScale, const double* offsetsX,
                     const double* offsetsY);

    // (bitmapdata) Draws source into bits under the transform, clipped to
    // clipRect (pixels), at scale rasteriser units per pixel, and marks the
    // changed rectangle. Answers 0.
    int32_t drawBitmap(SBitmapCore* source, const DrawTransform& transform, const SRECT& clipRect, bool smoothing,
                       int32_t scale);

    RasterPlayerServices* player = nullptr;
    Krgc::GC* collector = nullptr;
    Canvas* bits = nullptr;
    Canvas* secondaryCanvas1 = nullptr;
    Canvas* secondaryCanvas2 = nullptr;
    // The first pixel of row 0 of bits and the step in pixels to the next
    // row (negative for bottom-up canvases). (The base part's `pixels` is
    // the image's own buffer.)
    uint32_t* bitmapPixels = nullptr;
    int32_t rowStep = 0;
    uint8_t upToDate = 0;
    uint8_t upToDate2 = 0;
    uint8_t changesDeferred = 0;
    uint8_t accountsMemory = 0;
    // A bitmap with a canvas of its own that no user has shown yet.
    uint8_t notShownYet = 0;
    // Made by a bitmap-data constructor (a script bitmap's core), not a
    // character's or a surface's bitmap.
    uint8_t isBitmapData = 0;
    uint64_t accountedBytes = 0;
    HashTable* users = nullptr;
    CharacterImageLink* characterImage = nullptr;
    // On a character's image: its one link, and the count of bitmaps that
    // use it (the purge of releaseCharacterImage waits for 0).
    CharacterImageLink* imageLink = nullptr;
    int32_t imageUsers = 0;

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

    // The field initialisation every bitmap-data constructor starts with.
    void initBitmapData(RasterPlayerServices* owner, int32_t uses);
    // bits becomes canvas: locked for the bitmap's life, counted in the
    // bitmap cache as kind cacheKind, bitmapPixels and rowStep set. A canvas
    // without pixel memory is deleted and bits stays null (false).
    bool adoptBits(Canvas* canvas, int32_t cacheKind);
    // Takes a use of a character image and counts this bitmap on its link.
    void shareImage(SBitmapCore* image);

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
