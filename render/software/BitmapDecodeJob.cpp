/*
 * Turns one SWF bitmap tag into pixels in its SBitmapCore, or into just its kind and size for a
 * header-only job. decode waits out a pending decode or goes on to decodeNow, which runs init,
 * begin, step and finish in that order on one job. begin opens the tag and picks the decoder, step
 * runs it over the job's parser, and finish acts on the outcome. The stages talk through the job's
 * fields: failed keeps step from decoding, and fatal makes finish ask the player to quit.
 */
#include "render/software/BitmapDecodeJob.h"

#include <algorithm>
#include <cstring>

#include "render/software/BitmapCache.h"
#include "render/software/BitmapTagFields.h"
#include "render/software/GIFReader.h"
#include "render/software/ImageSignatures.h"
#include "render/software/JpegReader.h"
#include "render/software/PNGReader.h"
#include "render/software/PixelReaders.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"
#include "render/software/SBitmapCoreCacheItem.h"
#include "render/software/ZlibInflater.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// The alpha plane is inflated through a buffer of this many bytes.
constexpr size_t kAlphaPieceBytes = 2048;

}  // namespace

void BitmapDecodeJob::init(SBitmapCore* bitmap, RasterPlayerServices* owner, ScriptPlayer* definingMovie)
{
    core = bitmap;
    player = owner;
    movie = definingMovie;
    parser.detach();
    parser.m_pos = parser.m_tagPos = parser.m_tagEnd = 0;
    parser.m_tagCode = 0;
    parser.m_outOfRange = 0;
    imageLength = alphaEnd = tagCode = 0;
    headerOnly = allow16 = fatal = failed = 0;
    deblocking = 0;
    decoderKind = kNone;
}

void BitmapDecodeJob::setHeader(int32_t kind, int32_t width, int32_t height, bool alpha)
{
    core->kind = kind;
    core->m_width = width;
    core->m_height = height;
    const int64_t stride = bitmapRowBytes(kind, width, false);
    // The stride is capped while still 64 bits wide, so that a huge width cannot turn into a
    // negative rowBytes in the cast.
    core->rowBytes = static_cast<int32_t>(std::min<int64_t>(stride, kMaxBitmapBytes));
    core->hasAlpha = alpha ? 1 : 0;
    core->pixelReader = pixelReaderFor(kind, width, height);
}

void BitmapDecodeJob::begin(bool onlyHeader)
{
    {
        // A worker still holding the lock is waited for.
        SBitmapLockScope scope(core);
    }
    headerOnly = onlyHeader ? 1 : 0;
    BitmapCache* cache = player ? player->bitmapCache() : nullptr;
    // The cache item is made on the first decode, even without a cache. Later full decodes touch
    // it; header-only ones leave its place in the cache alone.
    if (!core->cacheItem)
        core->cacheItem = new SBitmapCoreCacheItem(cache, player, core);
    else if (!headerOnly && cache)
        cache->touch(core->cacheItem);
    // With pixels present decoderKind stays kNone, so step does nothing and finish just moves the
    // item to the front.
    if (core->hasPixelsOrExternal())
        return;
    core->releasePixels(false);
    allow16 = 0;

    tagCode = openBitmapTag(&parser, core);
    // An invalid tag is fatal, so finish will ask the player to quit; the negative codes below
    // only fail this bitmap.
    if (tagCode == SParser::kTagInvalid) {
        failed = 1;
        fatal = 1;
        return;
    }
    // A header that claims more bytes than the bitmap's tag holds, or no
    // room for the character id: the bitmap fails without more ado.
    if (tagCode < 0) {
        failed = 1;
        return;
    }
    switch (tagCode) {
    // Tag 6 is decoded right here and leaves decoderKind at kNone, so step has nothing more to do.
    // A header-only job gets its pixels too.
    case kTagDefineBits: decodeDefineBits(); break;
    case kTagDefineBitsLossless:
    case kTagDefineBitsLossless2: decoderKind = kLossless; break;
    case kTagDefineBitsJpeg2:
    case kTagDefineBitsJpeg3:
    case kTagDefineBitsJpeg4: classify(); break;
    default: break;
    }
}

void BitmapDecodeJob::decodeDefineBits()
{
    if (!movie) {
        failed = 1;
        return;
    }
    JpegReader* tables = player ? player->movieJpegTables(movie) : nullptr;
    if (!tables)
        return;
    // The cache item's restore passes no movie, and without one this method fails. The mark makes
    // the item's canPurge refuse, so pixels that could not be rebuilt that way are kept.
    core->usesJpegTables = 1;
    tables->setSource(&parser);
    bool outOfMemory = false;
    if (!tables->decode(core, &outOfMemory, 0, allow16 != 0, 1)) {
        failed = 1;
        fatal = outOfMemory ? 1 : 0;
    }
    // The tables' reader belongs to the player and outlives this job, so it must not keep pointing
    // at the job's parser.
    tables->setSource(nullptr);
}

void BitmapDecodeJob::classify()
{
    if (!readJpegTagFields(&parser, tagCode, &deblocking, &alphaEnd)) {
        failed = 1;
        return;
    }
    // The image runs from behind the tag's own fields to the tag end. Data with neither a PNG nor
    // a GIF signature is taken for JPEG without a further test.
    imageLength = parser.bytesLeftInTag();
    const uint8_t* image = parser.cursor();
    if (isPngSignature(image, imageLength))
        decoderKind = kPng;
    else if (isGifSignature(image, imageLength))
        decoderKind = kGif;
    else
        decoderKind = kJpeg;
}

void BitmapDecodeJob::step()
{
    if (failed)
        return;
    switch (decoderKind) {
    case kGif: stepGif(); break;
    case kPng: stepPng(); break;
    case kJpeg: stepJpeg(); break;
    case kLossless: stepLossless(); break;
    default: break;
    }
}

void BitmapDecodeJob::stepGif()
{
    // A header-only job gives the reader no bitmap and copies the screen size over itself through
    // setHeader.
    GIFReader reader(parser.cursor(), imageLength, headerOnly ? nullptr : core);
    if (headerOnly) {
        if (reader.readHeader())
            setHeader(kIndexed8, reader.screenWidth, reader.screenHeight, true);
        else
            failed = 1;
        return;
    }
    if (reader.readHeader() && reader.readImage())
        parser.skip(imageLength);
    else
        failed = 1;
}

void BitmapDecodeJob::stepPng()
{
    PNGReader reader(parser.cursor(), imageLength, core, player);
    if (headerOnly) {
        if (!reader.readHeader()) {
            failed = 1;
            return;
        }
        // begin clears allow16, so the 16-bit kind is chosen only if the flag is set between begin
        // and step.
        const bool opaque16 = !reader.hasAlpha && allow16;
        setHeader(opaque16 ? kRgb555 : kArgb32, reader.width, reader.height, reader.hasAlpha != 0);
        return;
    }
    if (reader.readHeader() && reader.decode(allow16 != 0))
        parser.skip(imageLength);
    else
        failed = 1;
}

void BitmapDecodeJob::stepJpeg()
{
    JpegReader reader;
    bool outOfMemory = false;
    if (!reader.begin(&parser, &outOfMemory)) {
        failed = 1;
        fatal = outOfMemory ? 1 : 0;
        return;
    }
    // For tag 90 a plane exists only if bytes remain between the end of the JPEG data and
    // alphaEnd; tag 35 counts as having one regardless.
    const bool plane = tagCode == kTagDefineBitsJpeg3 || (tagCode == kTagDefineBitsJpeg4 && parser.m_tagEnd < alphaEnd);
    if (headerOnly) {
        if (!reader.readHeaderInto(core, allow16 != 0, &outOfMemory)) {
            failed = 1;
            fatal = outOfMemory ? 1 : 0;
            return;
        }
        core->hasAlpha = plane ? 1 : 0;
        return;
    }
    if (!reader.decode(core, &outOfMemory, deblocking, allow16 != 0, 1)) {
        failed = 1;
        fatal = outOfMemory ? 1 : 0;
        return;
    }
    // Until now the parser's tag end kept the decoder within the JPEG data. Moving it to alphaEnd
    // opens up the alpha bytes, so this must follow the decode and precede bytesLeftInTag.
    parser.m_tagEnd = alphaEnd;
    if (tagCode == kTagDefineBitsJpeg3 || (tagCode == kTagDefineBitsJpeg4 && parser.bytesLeftInTag() > 0))
        applyAlphaPlane();
}

void BitmapDecodeJob::applyAlphaPlane()
{
    core->hasAlpha = 1;
    // Alpha bytes are written into 4-byte pixels, so any other kind keeps its pixels and is merely
    // marked as having alpha.
    if (core->kind != kArgb32)
        return;
    ZlibInflater inflater;
    if (!inflater.begin())
        return;
    inflater.setInput(parser.cursor(), static_cast<size_t>(parser.bytesLeftInTag()));
    core->lockBits(true);
    if (!core->lockedPixels) {
        core->unlockBits();
        return;
    }
    uint8_t piece[kAlphaPieceBytes];
    const int64_t total = int64_t {core->m_width} * core->m_height;
    int64_t done = 0;
    bool more = true;
    while (more && done < total) {
        size_t produced = 0;
        const size_t want = static_cast<size_t>(std::min<int64_t>(total - done, kAlphaPieceBytes));
        const ZlibInflater::Result result = inflater.inflateInto(piece, want, &produced);
        // The bytes of the last, short piece are still applied before the loop ends. Pixels the
        // stream does not reach keep the alpha the JPEG decoder gave them.
        more = result == ZlibInflater::Result::Progress && produced == want;
        for (size_t i = 0; i < produced; ++i, ++done) {
            // The plane has one byte per pixel without row padding: at width 1000, byte 2500
            // belongs to row 2, column 500. A width of 0 makes total 0, so the division is not
            // reached.
            const int32_t y = static_cast<int32_t>(done / core->m_width);
            const int32_t x = static_cast<int32_t>(done % core->m_width);
            applyAlphaByte(core->lockedRow(y) + static_cast<intptr_t>(x) * 4, piece[i]);
        }
    }
    core->unlockBits();
}

void BitmapDecodeJob::stepLossless()
{
    const bool withAlpha = tagCode == kTagDefineBitsLossless2;
    // Five bytes are the format (1), the width (2) and the height (2).
    if (parser.bytesLeftInTag() < 5) {
        failed = 1;
        return;
    }
    const int32_t format = parser.getByte();
    const int32_t width = parser.getWord();
    const int32_t height = parser.getWord();
    // The format is the pixel kind: only the stored kinds 0 to 5 (no video
    // frame, nothing beyond the stride table).
    if (format > kArgb32) {
        failed = 1;
        return;
    }
    int32_t tableCount = 0;
    if (format < kRgb555) {
        if (parser.bytesLeftInTag() < 1) {
            failed = 1;
            return;
        }
        // The stored byte is the entry count less one, so 0 means one colour and 255 means 256.
        tableCount = parser.getByte() + 1;
    }
    if (headerOnly) {
        setHeader(format, width, height, withAlpha);
        return;
    }
    ZlibInflater inflater;
    if (!inflater.begin()) {
        failed = 1;
        return;
    }
    inflater.setInput(parser.cursor(), static_cast<size_t>(parser.bytesLeftInTag()));
    BitmapColorTable table {};
    if (format < kRgb555 && !inflateLosslessColorTable(&inflater, tableCount, withAlpha, &table)) {
        failed = 1;
        return;
    }
    bool streamEnded = false;
    core->allocatePixels(format, width, height, format < kRgb555 ? &table : nullptr, false, false);
    core->hasAlpha = withAlpha ? 1 : 0;
    if (!core->pixels)
        return;
    core->lockBits(true);
    if (!core->lockedPixels) {
        core->unlockBits();
        return;
    }
    const size_t rowBytes = static_cast<size_t>(core->rowBytes);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = core->lockedRow(y);
        // Rows the stream does not deliver are cleared rather than left as
        // the allocator handed them out.
        if (streamEnded || failed) {
            std::memset(row, 0, rowBytes);
            continue;
        }
        size_t produced = 0;
        const ZlibInflater::Result result = inflater.inflateExactly(row, rowBytes, &produced);
        // An error keeps the bytes already inflated, but failed then keeps finish from counting
        // the bitmap in the cache. An early end of the stream is no failure; the remaining rows
        // are just cleared.
        failed = result == ZlibInflater::Result::Error ? 1 : 0;
        streamEnded = result == ZlibInflater::Result::StreamEnd;
        std::memset(row + produced, 0, rowBytes - produced);
        // Only the delivered bytes need reordering; the tail was just cleared.
        swapLosslessRow(row, static_cast<int64_t>(produced), format);
    }
    core->unlockBits();
}

void BitmapDecodeJob::finish()
{
    {
        SBitmapLockScope scope(core);
        // Requests parked during the decode are carried out before the pixel test below, so a
        // bitmap released here is not counted in the cache.
        if (core->discardRequested) {
            core->discardRequested = 0;
            core->discardTexture(core->renderInterface, false);
        }
        if (core->releaseRequested) {
            core->releaseRequested = 0;
            core->releasePixels(core->releaseDropsLevels != 0);
        }
    }
    if (fatal && player)
        player->requestQuit();
    if (!failed && core->hasPixelsOrExternal() && core->cacheItem)
        core->cacheItem->moveToFront();
}

void SBitmapCore::decodeNow(RasterPlayerServices* player, ScriptPlayer* movie, bool headerOnly)
{
    BitmapDecodeJob job;
    job.init(this, player, movie);
    job.begin(headerOnly);
    job.step();
    job.finish();
    // The job is about to go out of scope, so the parser lets go of the tag data first.
    job.parser.detach();
}

void SBitmapCore::decode(RasterPlayerServices* player, ScriptPlayer* movie, bool headerOnly)
{
    // Both counts are put back on every way out, after a wait as well as after a decode, so
    // changes made to them meanwhile do not last.
    const uint32_t locks = lockCount;
    const int32_t draws = drawCount;
    struct Restore {
        SBitmapCore* bitmap;
        uint32_t locks;
        int32_t draws;
        ~Restore()
        {
            bitmap->lockCount = locks;
            bitmap->drawCount = draws;
        }
    } restore {this, locks, draws};
    {
        SBitmapLockScope scope(this);
        // A caller that finds a decode pending takes over its result, whatever headerOnly it asked
        // for. The flag is tested again after each wake. The lock scope closes before decodeNow,
        // because begin and finish take the same lock.
        if (decodePending) {
            while (decodePending)
                decodeDone.wait(lock, -1);
            return;
        }
    }
    decodeNow(player, movie, headerOnly);
}
