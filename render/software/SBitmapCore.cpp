/*
 * Manages a bitmap's pixel buffer, colour table, texture and smaller mip levels, whether the
 * pixels are its own or a view of a canvas. Readers bracket access with lockBits and unlockBits;
 * the first lock discards the texture and has ensurePixels bring missing pixels back through the
 * cache item. Drawing goes through bindTexture, which picks a level and lets uploadLevel fill a
 * texture only when there is none yet. While a decode is running, releasePixels and discardTexture
 * merely record the request under the bitmap's lock. SBitmapCoreRef is a counted handle that can
 * outlive its bitmap.
 */
#include "render/software/SBitmapCore.h"

#include <cstring>

#include "player/classic/model/SharedDataRef.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUTextureRepInterface.h"
#include "render/software/BitmapCache.h"
#include "render/software/BitmapCacheItem.h"
#include "render/software/PixelReaders.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/VideoDecompressor.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Canvas formats: 4 and 5 hold 16-bit pixels, 7 and 8 32-bit ones (8 with
// alpha).
constexpr int32_t kCanvasFormatRgb555 = 4;
constexpr int32_t kCanvasFormatRgb565 = 5;
constexpr int32_t kCanvasFormatRgb32 = 7;
constexpr int32_t kCanvasFormatArgb32 = 8;

// Kind-5 bitmaps of at most this many pixels have their border checked.
constexpr int64_t kMaxBorderCheckPixels = 0x40000;

}  // namespace

SBitmapLockScope::SBitmapLockScope(SBitmapCore* bitmap) : m_section(bitmap->lock)
{
    // The section is entered before the scope joins the frame's list, because from then on an
    // abort may call unwind, which leaves the section.
    m_section.enter();
    if (Krgc::HeapEntryFrame* frame = Krgc::HeapEntryFrame::current()) {
        frame->addAbortUnwindObject(this);
        m_registered = true;
    }
}

// After unwind both flags are clear, so running the destructor as well does not leave the section
// twice.
SBitmapLockScope::~SBitmapLockScope() noexcept(false)
{
    if (m_registered) {
        if (Krgc::HeapEntryFrame* frame = Krgc::HeapEntryFrame::current())
            frame->removeAbortUnwindObject(this);
        m_registered = false;
    }
    if (m_held) {
        m_held = false;
        m_section.leave();
    }
}

void SBitmapLockScope::unwind()
{
    // The abort unlinks this object after calling here.
    m_registered = false;
    if (m_held) {
        m_held = false;
        m_section.leave();
    }
}

// The count of 1 belongs to the creator. The bitmap's back pointer is not counted.
SBitmapCoreRef::SBitmapCoreRef(SBitmapCore* bitmap) : core(bitmap), refCount(1)
{
    if (bitmap)
        bitmap->ref = this;
}

// With detaching set the bitmap is already being destroyed, so the handle only forgets it. For
// example, with two holders the destructor's release leaves a count of 1 and a null core; the last
// holder's release then deletes just the handle. Without detaching, the last release deletes the
// bitmap too.
void SBitmapCoreRef::release(bool detaching)
{
    if (--refCount > 0) {
        if (detaching)
            core = nullptr;
        return;
    }
    // Copied to a local because the handle is gone before the bitmap is deleted. Clearing the back
    // pointer first keeps the bitmap's destructor from releasing this handle again.
    SBitmapCore* bitmap = core;
    if (bitmap && bitmap->ref == this)
        bitmap->ref = nullptr;
    delete this;
    if (!detaching)
        delete bitmap;
}

SBitmapCore::SBitmapCore() : pixelReader(emptyPixelReader) {}

SBitmapCore::SBitmapCore(SharedDataRef* data, int32_t position, int32_t length, Krgc::GC* collector)
    : SBitmapCore()
{
    if (!data) {
        data = SharedDataRef::createEmpty();
    } else {
        data->addRef();
        // The first bitmap that brings a collector claims ownerless data and reports its external
        // bytes; later bitmaps sharing the data find an owner and do not report them again.
        if (!data->owner) {
            data->owner = collector;
            if (data->owned && collector)
                collector->signalExternalAlloc(static_cast<size_t>(data->externalBytes()));
        }
    }
    movieData = data;
    bitsData = position;
    bitsLength = length;
}

SBitmapCore::~SBitmapCore() noexcept
{
    // The bitmap-data part goes first (nothing when there is none), then
    // the link of a character image, which no bitmap shares any more.
    dispose();
    delete imageLink;
    imageLink = nullptr;
    if (ref) {
        SBitmapCoreRef* handle = ref;
        ref = nullptr;
        handle->release(true);
    }
    // Runs while the texture, render interface and cache item still exist, since it releases the
    // texture through the interface and takes the bitmap out of the cache.
    releasePixels(true);
    delete textureRep;
    textureRep = nullptr;
    if (renderInterface)
        renderInterface->unregisterResource(this);
    renderInterface = nullptr;
    delete cacheItem;
    cacheItem = nullptr;
    if (movieData)
        SharedDataRef::release(movieData);
    movieData = nullptr;
}

// Pointers to the pixels, colour table, levels, decompressor and cache item are only cleared, not
// freed, so these must have been released, or belong to someone else, before the call. With
// clearRef the handle is likewise forgotten without a release.
void SBitmapCore::reset(bool clearRef)
{
    if (clearRef)
        ref = nullptr;
    pixels = nullptr;
    lockedPixels = nullptr;
    rowBytes = 0;
    colorTable = nullptr;
    lockCount = 0;
    drawCount = 0;
    hasAlpha = 0;
    m_width = 0;
    m_height = 0;
    videoDecompressor = nullptr;
    externalPixels = 0;
    noMipLevels = 0;
    nextLevel = nullptr;
    parentLevel = nullptr;
    cacheItem = nullptr;
    delete textureRep;
    textureRep = nullptr;
    if (renderInterface)
        renderInterface->unregisterResource(this);
    renderInterface = nullptr;
    if (movieData) {
        SharedDataRef::release(movieData);
        movieData = SharedDataRef::createEmpty();
    }
    bitsData = 0;
    bitsLength = 0;
    usesJpegTables = 0;
    kind = kIndexed1;
    pixelReader = emptyPixelReader;
}

// Kind, size, reader and row length are set even when the result is false, so success has to be
// taken from the return value and not from the fields.
bool SBitmapCore::allocatePixels(int32_t newKind, int32_t newWidth, int32_t newHeight,
                                 const BitmapColorTable* table, bool align16, bool noMips)
{
    // The caller has released the old buffer. A colour table left behind by
    // an allocation that failed later is never shared, so it goes here, once
    // the new one is made (the caller may pass the old one as the new).
    struct FreeOnExit {
        BitmapColorTable* table;
        ~FreeOnExit() { Krgc::systemFree(table); }
    } previous {colorTable};
    pixels = nullptr;
    lockedPixels = nullptr;
    colorTable = nullptr;
    lockCount = 0;

    const uint32_t tableCount = table ? (table->count < BitmapColorTable::kEntries ? table->count : BitmapColorTable::kEntries) : 0;
    hasAlpha = 0;
    // A single table entry whose alpha byte is not 0xFF marks the bitmap as having alpha. Without
    // a table the flag stays 0, whatever the kind.
    for (uint32_t i = 0; i < tableCount; ++i) {
        if ((table->colors[i] >> 24) != 0xFF) {
            hasAlpha = 1;
            break;
        }
    }
    externalPixels = 0;
    noMipLevels = noMips ? 1 : 0;
    kind = newKind;
    pixelReader = pixelReaderFor(newKind, newWidth, newHeight);
    m_width = newWidth;
    m_height = newHeight;
    const int64_t stride = bitmapRowBytes(newKind, newWidth, align16);
    // Only the stored row length is clamped; the size check below multiplies the full 64-bit
    // stride, so an oversized row is still refused.
    rowBytes = stride > kMaxBitmapBytes ? static_cast<int32_t>(kMaxBitmapBytes) : static_cast<int32_t>(stride);

    // Video frames succeed without a buffer: their rows are fetched from the decompressor.
    if (newKind == kVideoFrame)
        return true;
    // The unsigned casts let one comparison refuse negative sides too: -1 becomes 0xFFFFFFFF.
    if (static_cast<uint32_t>(newWidth) >= kMaxBitmapSide || static_cast<uint32_t>(newHeight) >= kMaxBitmapSide)
        return false;
    if (isIndexedKind(newKind)) {
        // The table is allocated at full size and zeroed, so a pixel index at or beyond tableCount
        // finds 0 rather than memory outside the table.
        colorTable = static_cast<BitmapColorTable*>(
            Krgc::systemAlloc(sizeof(BitmapColorTable), Krgc::kSystemAllocZero | Krgc::kSystemAllocCanFail));
        if (!colorTable)
            return false;
        colorTable->count = tableCount;
        if (tableCount)
            std::memcpy(colorTable->colors, table->colors, tableCount * sizeof(uint32_t));
    }
    const int64_t bytes = stride * newHeight;
    if (bytes < 1 || bytes > kMaxBitmapBytes)
        return false;
    pixels = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(bytes), Krgc::kSystemAllocCanFail));
    // A texture made from the previous pixels no longer matches. Passing the bitmap's own
    // interface keeps it registered there.
    if (pixels)
        discardTexture(renderInterface, false);
    return pixels != nullptr;
}

// Makes the bitmap a view of the canvas's pixels, which it does not own; the canvas has to keep
// them valid for as long as the view is used.
void SBitmapCore::attachSource(Canvas* source, int32_t newWidth, int32_t newHeight)
{
    // What the bitmap held is let go of here, so that nothing leaks nor
    // stays in the cache pointing at a view.
    deleteMipLevels();
    // Has to run before externalPixels is set below, because that flag decides whether the old
    // pixel buffer is freed.
    freeBuffers();
    delete cacheItem;
    cacheItem = nullptr;

    m_width = newWidth;
    m_height = newHeight;
    parentLevel = nullptr;
    drawCount = 0;
    noMipLevels = 1;
    // A view counts as locked throughout: lockBits and unlockBits leave this count and
    // lockedPixels alone when externalPixels is set.
    lockCount = 1;
    externalPixels = 1;
    delete textureRep;
    textureRep = nullptr;
    if (renderInterface)
        renderInterface->unregisterResource(this);
    renderInterface = nullptr;

    const int32_t format = source ? source->pixelFormat() : 0;
    const bool sixteenBit = format == kCanvasFormatRgb555 || format == kCanvasFormatRgb565;
    const bool thirtyTwoBit = format == kCanvasFormatRgb32 || format == kCanvasFormatArgb32;
    if (source && (sixteenBit || thirtyTwoBit)) {
        hasAlpha = format == kCanvasFormatArgb32 ? 1 : 0;
        kind = sixteenBit ? kRgb555 : kArgb32;
        const int32_t stride = source->rowBytes();
        uint8_t* first = source->pixels();
        // A bottom-up canvas is walked backwards. With 3 rows of 16 bytes, lockedPixels points 32
        // bytes in and rowBytes is -16, so row 2 lands on the first byte.
        if (source->isBottomUp() && newHeight > 0) {
            lockedPixels = first + static_cast<intptr_t>(newHeight - 1) * stride;
            rowBytes = -stride;
        } else {
            lockedPixels = first;
            rowBytes = stride;
        }
        // 16-bit views read as 16-bit pixels.
        pixelReader = pixelReaderFor(kind, newWidth, newHeight);
        return;
    }
    // No source (or one whose pixels no bitmap kind describes): an empty
    // 32-bit view.
    kind = kArgb32;
    hasAlpha = 0;
    lockedPixels = nullptr;
    rowBytes = 0;
    pixelReader = pixelReaderFor(kArgb32, newWidth, newHeight);
}

// Each lock of an owned, non-video bitmap needs its own unlockBits, even when lockedPixels comes
// out null because the pixels could not be restored.
void SBitmapCore::lockBits(bool recheckBorder)
{
    if (externalPixels) {
        discardTexture(renderInterface, false);
        return;
    }
    if (recheckBorder)
        borderChecked = 0;
    if (kind == kVideoFrame)
        return;
    ++lockCount;
    // Nested locks reuse the pointer; a null one means an earlier attempt failed, so it is tried
    // again.
    if (lockCount == 1 || !lockedPixels) {
        discardTexture(renderInterface, false);
        ensurePixels();
        lockedPixels = pixels;
    }
}

void SBitmapCore::unlockBits()
{
    // A surplus unlock is ignored, so the count cannot fall below zero.
    if (externalPixels || kind == kVideoFrame || lockCount == 0)
        return;
    if (--lockCount == 0)
        lockedPixels = nullptr;
}

void SBitmapCore::waitForPendingDecode()
{
    SBitmapLockScope scope(this);
    // The flag is tested again after each wake, with the lock held.
    while (decodePending)
        decodeDone.wait(lock, -1);
}

// Restoring is tried twice. The second attempt comes after any pending decode has finished and the
// cache has been asked to purge as many bytes as this item needs.
void SBitmapCore::ensurePixels()
{
    if (!pixels && !externalPixels && kind != kVideoFrame && cacheItem) {
        cacheItem->restore();
        if (!pixels) {
            waitForPendingDecode();
            if (cacheItem->cache)
                cacheItem->cache->purgeBytes(cacheItem->byteSize());
            cacheItem->restore();
        }
    }
    // Pixels restored during a lock may sit at a new address, so the locked pointer is refreshed.
    if (!externalPixels && lockCount != 0)
        lockedPixels = pixels;
}

void SBitmapCore::freeBuffers()
{
    Krgc::systemFree(colorTable);
    colorTable = nullptr;
    // External pixels belong to the canvas and are only forgotten.
    if (!externalPixels)
        Krgc::systemFree(pixels);
    pixels = nullptr;
    lockedPixels = nullptr;
}

void SBitmapCore::releasePixels(bool dropLevels)
{
    {
        // The scope ends before the actual release, so the calls below run without this hold on
        // the lock.
        SBitmapLockScope scope(this);
        if (decoding) {
            releaseRequested = 1;
            releaseDropsLevels = dropLevels ? 1 : 0;
            return;
        }
    }
    if (textureRep)
        textureRep->release(renderInterface, false);
    if (videoDecompressor) {
        VideoDecompressor* decompressor = videoDecompressor;
        videoDecompressor = nullptr;
        decompressor->release();
    }
    Krgc::systemFree(colorTable);
    colorTable = nullptr;
    if (externalPixels)
        return;
    if (pixels) {
        // The cache entry goes while the buffer still exists, so the cache does not keep an entry
        // for freed pixels.
        if (cacheItem)
            cacheItem->removeFromCache();
        lockedPixels = nullptr;
        rowBytes = 0;
        Krgc::systemFree(pixels);
        pixels = nullptr;
    }
    if (dropLevels)
        deleteMipLevels();
}

// Passing an interface other than the registered one, or null, also ends the registration; the
// next uploadLevel registers the bitmap again.
void SBitmapCore::discardTexture(IGPURenderInterface* given, bool keepName)
{
    {
        SBitmapLockScope scope(this);
        if (decoding) {
            discardRequested = 1;
            return;
        }
    }
    if (textureRep)
        textureRep->release(given, keepName);
    if (given != renderInterface) {
        if (renderInterface)
            renderInterface->unregisterResource(this);
        renderInterface = nullptr;
    }
}

void SBitmapCore::setVideoDecompressor(VideoDecompressor* decompressor)
{
    if (decompressor == videoDecompressor)
        return;
    VideoDecompressor* old = videoDecompressor;
    videoDecompressor = decompressor;
    // The new decompressor is retained before the old one is released, so dropping the old one
    // cannot free something the new one depends on.
    if (decompressor)
        decompressor->retain();
    if (old)
        old->release();
}

void SBitmapCore::deleteMipLevels()
{
    if (!nextLevel)
        return;
    // Recursion empties the chain from its smallest level upwards, so each level is deleted with
    // no successor left.
    nextLevel->deleteMipLevels();
    delete nextLevel;
    nextLevel = nullptr;
}

uint32_t SBitmapCore::textureFormatFlags(IGPURenderInterface* given)
{
    uint32_t flags = given ? given->formatSwapsRedBlue(gpuFormatIndexOfKind(kind)) : 0;
    // Both sides must be even: 64 x 32 sets the flag, 65 x 32 does not.
    if (!noMipLevels && (m_width & 1) == 0 && (m_height & 1) == 0)
        flags |= 0x20;
    return flags;
}

void SBitmapCore::unbindTexture(IGPURenderInterface* given, int32_t unit)
{
    if (textureRep)
        textureRep->unbind(given, unit);
}

bool SBitmapCore::uploadLevel(IGPURenderInterface* given, int32_t unit, int32_t format)
{
    if (!given)
        return false;
    if (!renderInterface) {
        given->registerResource(this);
        renderInterface = given;
    }
    if (!textureRep)
        textureRep = given->createTextureRep(this);
    if (!textureRep)
        return false;
    if (RasterPlayerServices* player = given->corePlayer()) {
        if (BitmapCache* cache = player->bitmapCache())
            cache->touch(cacheItem);
    }
    if (!textureRep->hasTexture()) {
        // For a video frame this lock does nothing, and the pixels come from the copy made below.
        lockBits(true);
        const uint8_t* source = lockedPixels;
        int32_t stride = rowBytes;
        uint32_t* frame = nullptr;
        if (kind == kVideoFrame) {
            // A video frame is copied out of its decompressor row by row.
            const int64_t bytes = int64_t {m_width} * m_height * 4;
            if (videoDecompressor && m_width > 0 && m_height > 0 && bytes <= kMaxBitmapBytes)
                frame = static_cast<uint32_t*>(Krgc::systemAlloc(static_cast<size_t>(bytes), Krgc::kSystemAllocCanFail));
            bool complete = frame != nullptr;
            // The row is passed shifted left by 16 bits, so row 3 goes in as 0x30000. The first
            // failed row ends the loop, and the partial frame is dropped instead of uploaded.
            for (int32_t y = 0; complete && y < m_height; ++y)
                complete = videoDecompressor->fetchRow(0, y << 16, m_width, frame + static_cast<int64_t>(y) * m_width);
            if (!complete) {
                Krgc::systemFree(frame);
                frame = nullptr;
            }
            source = reinterpret_cast<const uint8_t*>(frame);
            stride = m_width * 4;
        }
        if (!source) {
            unlockBits();
            return false;
        }
        // The texture takes the format the caller chose, while the source pixels are described by
        // this level's own kind.
        const bool uploaded = textureRep->allocate(given, m_width, m_height, format) &&
                              textureRep->upload(given, 0, 0, m_width, m_height, source, stride, gpuFormatIndexOfKind(kind),
                                                 colorTable ? colorTable->colors : nullptr);
        Krgc::systemFree(frame);
        unlockBits();
        if (!uploaded)
            return false;
    }
    return textureRep->bind(given, unit);
}

// Steps down at most levelsDown levels and stops at the last one available: asking for 3 where
// only 2 exist uses the second. If that level cannot be bound, every level is tried from full size
// downwards.
bool SBitmapCore::bindTexture(IGPURenderInterface* given, int32_t unit, int32_t levelsDown)
{
    RasterPlayerServices* player = given ? given->corePlayer() : nullptr;
    const int32_t format = gpuFormatIndexOfKind(kind);
    SBitmapCore* level = this;
    for (int32_t i = 0; i < levelsDown; ++i) {
        SBitmapCore* smaller = level->nextMipLevel(player);
        if (!smaller)
            break;
        level = smaller;
    }
    if (level->uploadLevel(given, unit, format))
        return true;
    for (SBitmapCore* fallback = this; fallback; fallback = fallback->nextMipLevel(player)) {
        if (fallback->uploadLevel(given, unit, format))
            return true;
    }
    return false;
}

void SBitmapCore::checkTransparentBorder()
{
    if (borderChecked)
        return;
    transparentBorder = 0;
    // Bitmaps refused here stay unchecked with transparentBorder 0. A 512 x 512 bitmap has exactly
    // 0x40000 pixels and is still examined.
    if (kind != kArgb32 || m_width <= 0 || m_height <= 0 || int64_t {m_width} * m_height > kMaxBorderCheckPixels)
        return;
    lockBits(true);
    if (!lockedPixels) {
        unlockBits();
        return;
    }
    const auto alphaAt = [this](int32_t x, int32_t y) {
        // Alpha is the fourth byte of each 32-bit pixel, so pixel 2 has it at byte 11 of the row.
        return lockedRow(y)[static_cast<intptr_t>(x) * 4 + 3];
    };
    bool clear = true;
    for (int32_t x = 0; clear && x < m_width; ++x)
        clear = alphaAt(x, 0) == 0 && alphaAt(x, m_height - 1) == 0;
    for (int32_t y = 0; clear && y < m_height; ++y)
        clear = alphaAt(0, y) == 0 && alphaAt(m_width - 1, y) == 0;
    transparentBorder = clear ? 1 : 0;
    // Set only after the scan, because lockBits(true) above clears it; a failed lock therefore
    // leaves the check to be repeated.
    borderChecked = 1;
    unlockBits();
}
