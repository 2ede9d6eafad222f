// The mip-map levels of a bitmap: each level is half the size of the one
// above, made with a 2 x 2 box filter from the nearest larger level that
// holds pixels, or decoded straight from the SWF tag at 1/2, 1/4 or 1/8 size
// when the full-size pixels are not there.
#include <algorithm>
#include <cstring>

#include "player/classic/model/SParser.h"
#include "render/software/BitmapDecodeJob.h"
#include "render/software/BitmapTagFields.h"
#include "render/software/DownsampleRows.h"
#include "render/software/ImageSignatures.h"
#include "render/software/JpegReader.h"
#include "render/software/MipMapCacheItem.h"
#include "render/software/PixelReaders.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"
#include "render/software/ZlibInflater.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Halves a block of 2^passes rows of (columns x 2^passes) pixels passes
// times into one row of columns 32-bit pixels. The first pass reads the
// source, the middle ones work in place in the scratch rows, the last
// writes the destination row.
void reduceBlock(const uint8_t* source, int32_t sourceStride, int32_t sourceKind, const uint32_t* table, int32_t passes,
                 int32_t columns, uint8_t* scratch, int32_t scratchStride, uint8_t* destination)
{
    // A single halving goes straight from source to destination, so callers may pass a null
    // scratch when passes is 1. The destination stride is 0 because only one row is written.
    if (passes == 1) {
        const SRECT row {0, columns, 0, 1};
        downsampleRows(source, sourceStride, sourceKind, destination, 0, &row, table);
        return;
    }
    // The rectangles count output pixels. With 3 passes and 10 columns, an 80 x 8 block becomes 40
    // x 4, then 20 x 2 in the scratch rows, then 10 x 1 in the destination. The scratch must hold
    // 2^(passes - 1) rows of columns x 2^(passes - 1) 32-bit pixels.
    int32_t rows = 1 << (passes - 1);
    int32_t width = columns << (passes - 1);
    SRECT rect {0, width, 0, rows};
    downsampleRows(source, sourceStride, sourceKind, scratch, scratchStride, &rect, table);
    for (int32_t pass = 2; pass < passes; ++pass) {
        rows >>= 1;
        width >>= 1;
        rect = SRECT {0, width, 0, rows};
        // Source and destination share one buffer and one stride, so the shrinking block stays in
        // its top left corner. The first pass already turned the pixels into 32-bit ones, hence no
        // colour table.
        downsampleRows(scratch, scratchStride, kArgb32, scratch, scratchStride, &rect, nullptr);
    }
    const SRECT last {0, columns, 0, 1};
    downsampleRows(scratch, scratchStride, kArgb32, destination, 0, &last, nullptr);
}

// Anything other than 2 and 4 gives 3, so the factor must be checked beforehand, as decodeReduced
// does.
int32_t log2Of(int32_t factor)
{
    return factor == 2 ? 1 : (factor == 4 ? 2 : 3);
}

// The fallback of 4 stands for kArgb32: buildMipLevel returns for the kinds the filter cannot read
// before it asks.
int32_t bytesPerPixelOf(int32_t kind)
{
    return kind == kIndexed8 ? 1 : (kind == kRgb555 ? 2 : 4);
}

struct FreeOnExit {
    void* memory;
    ~FreeOnExit() { Krgc::systemFree(memory); }
};

}  // namespace

// Creates the next smaller level on first use and hands out the same object afterwards. The new
// level has a size and a cache item but no pixels; buildMipLevel fills it.
SBitmapCore* SBitmapCore::nextMipLevel(RasterPlayerServices* player)
{
    if (noMipLevels)
        return nullptr;
    if (nextLevel)
        return nextLevel;
    // Both sides must be even so that 2 x 2 blocks cover this level exactly. A 100 x 60 bitmap
    // gets levels of 50 x 30 and 25 x 15, and the chain ends there.
    if ((m_width & 1) || (m_height & 1) || m_width < 2 || m_height < 2)
        return nullptr;
    auto* level = new SBitmapCore();
    level->kind = kArgb32;
    level->m_width = m_width / 2;
    level->m_height = m_height / 2;
    level->pixelReader = pixelReaderFor(kArgb32, level->m_width, level->m_height);
    level->parentLevel = this;
    level->rowBytes = 4 * level->m_width;
    level->hasAlpha = hasAlpha;
    level->transparentBorder = transparentBorder;
    level->borderChecked = borderChecked;
    level->cacheItem = new MipMapCacheItem(player ? player->bitmapCache() : nullptr, level);
    nextLevel = level;
    return level;
}

// Fills the level, or only the given region of it in this level's own pixels; null means the whole
// level. The region's xmax and ymax are inclusive.
void SBitmapCore::buildMipLevel(const SRECT* region)
{
    int32_t x0 = 0, x1 = m_width, y0 = 0, y1 = m_height;
    if (region) {
        x0 = std::max(region->xmin, 0);
        // The inclusive edge becomes an exclusive one, in 64 bits so that adding 1 to the largest
        // int cannot overflow. A region from 3 to 7 gives x0 = 3 and x1 = 8, five columns.
        x1 = static_cast<int32_t>(std::min<int64_t>(int64_t {region->xmax} + 1, m_width));
        y0 = std::max(region->ymin, 0);
        y1 = static_cast<int32_t>(std::min<int64_t>(int64_t {region->ymax} + 1, m_height));
    }
    if (x0 >= x1 || y0 >= y1) {
        // Nothing to build; pixels that are there count as used.
        if (pixels && cacheItem)
            cacheItem->moveToFront();
        return;
    }
    // The nearest ancestor whose pixels are there, k levels up; the top of
    // the chain when none has them.
    SBitmapCore* source = parentLevel;
    if (!source)
        return;
    int32_t k = 1;
    while (!source->hasPixelsOrExternal() && source->parentLevel) {
        source = source->parentLevel;
        ++k;
    }
    // m is half the size ratio between source and level: with k = 3 the source is 8 times as wide
    // and m is 4. One level pixel thus covers 2 * m source pixels each way.
    int32_t m = 1 << (k - 1);
    const bool hadPixels = pixels != nullptr;
    if (!source->hasPixelsOrExternal()) {
        // m is a power of two, so this admits 1, 2 and 4, the reduced decodes at 1/2, 1/4 and 1/8.
        // They write the whole level, whatever the region.
        if (m < 5) {
            // The decode may allocate pixels for this level. The counts are put back afterwards so
            // that locks already held still balance.
            const uint32_t locks = lockCount;
            const int32_t draws = drawCount;
            const bool reduced = decodeReduced(source, 2 * m);
            lockCount = locks;
            drawCount = draws;
            if (reduced) {
                // Holders of a lock read through lockedPixels, which must follow the new buffer.
                if (lockCount != 0)
                    lockedPixels = pixels;
                if (cacheItem)
                    cacheItem->moveToFront();
                return;
            }
        } else {
            // A level far below an undecoded bitmap: first the level three
            // halvings below it (decoded straight from the tag), then from there.
            SBitmapCore* intermediate = this;
            // With k = 5 and m = 16 this climbs two levels, to the one three halvings below the
            // top. That one is built at 1/8 size, and the remaining work has k = 2 and m = 2.
            for (int32_t i = 0; i < k - 3; ++i)
                intermediate = intermediate->parentLevel;
            intermediate->buildMipLevel(nullptr);
            source = intermediate;
            k -= 3;
            m >>= 3;
        }
    }

    // If the reduced decode failed, source is still the top of the chain without pixels, and this
    // lock is the chance to get them at full size.
    source->lockBits(false);
    if (!source->lockedPixels) {
        source->unlockBits();
        // A buffer a failed reduced decode left behind holds nothing to show.
        if (!hadPixels && pixels)
            releasePixels(false);
        return;
    }
    const bool filterable = source->kind == kIndexed8 || source->kind == kRgb555 || source->kind == kArgb32;
    // An existing buffer is kept, so rebuilding a region leaves the pixels around it as they were.
    if (!pixels) {
        const uint32_t locks = lockCount;
        const bool made = allocatePixels(kArgb32, m_width, m_height, nullptr, false, false);
        lockCount = locks;
        if (lockCount != 0)
            lockedPixels = pixels;
        hasAlpha = source->hasAlpha;
        if (!made) {
            source->unlockBits();
            return;
        }
        // The box filter reads only 8-, 16- and 32-bit sources: from others
        // the level shows transparent black, not what the allocator held.
        if (!filterable)
            std::memset(pixels, 0, static_cast<size_t>(bufferBytes()));
    }
    if (!filterable) {
        source->unlockBits();
        if (cacheItem)
            cacheItem->moveToFront();
        return;
    }
    const int32_t columns = x1 - x0;
    uint8_t* scratch = nullptr;
    // The scratch takes the output of the first halving: m rows of m_width * m pixels. A level 50
    // wide with m = 4 needs 800 bytes a row and 3200 in all. Using the full width rather than the
    // region's makes it large enough for any region.
    const int64_t scratchStride = int64_t {m_width} * m * 4;
    if (k > 1) {
        const int64_t scratchBytes = scratchStride * m;
        // The stride is handed to reduceBlock as a 32-bit int, so it is checked in 64 bits first.
        if (scratchStride <= 0x7FFFFFFF && scratchBytes <= kMaxBitmapBytes)
            scratch = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(scratchBytes), Krgc::kSystemAllocCanFail));
        if (!scratch) {
            source->unlockBits();
            return;
        }
    }
    FreeOnExit freeScratch {scratch};
    const int32_t sourceKind = source->kind;
    // The byte offset of the region's left edge in a source row: x0 = 3, m = 2 and 2-byte pixels
    // give 24.
    const int64_t columnOffset = int64_t {2} * m * x0 * bytesPerPixelOf(sourceKind);
    for (int32_t y = y0; y < y1; ++y) {
        // The lock's pointer is tested again for each row. If it is gone and cannot be brought
        // back, the loop stops and the remaining rows keep their contents.
        if (!source->lockedPixels && sourceKind != kVideoFrame)
            source->ensurePixels();
        if (!source->lockedPixels)
            break;
        const uint8_t* sourceRows = source->lockedRow(2 * m * y) + columnOffset;
        uint8_t* levelRow = pixels + static_cast<intptr_t>(y) * rowBytes + static_cast<intptr_t>(x0) * 4;
        reduceBlock(sourceRows, source->rowBytes, sourceKind, source->colorTable ? source->colorTable->colors : nullptr, k,
                    columns, scratch, static_cast<int32_t>(scratchStride), levelRow);
    }
    source->unlockBits();
    if (cacheItem)
        cacheItem->moveToFront();
}

// Decodes the source's tag directly into this level at 1/factor size, holding only a few source
// rows at a time for lossless data. False sends buildMipLevel on to the full-size pixels; a buffer
// may have been allocated by then.
bool SBitmapCore::decodeReduced(SBitmapCore* source, int32_t factor)
{
    if (factor != 2 && factor != 4 && factor != 8)
        return false;
    SParser parser;
    const int32_t code = openBitmapTag(&parser, source);
    const int32_t passes = log2Of(factor);

    if (code == kTagDefineBitsLossless || code == kTagDefineBitsLossless2) {
        const bool withAlpha = code == kTagDefineBitsLossless2;
        // The fixed fields take five bytes: one for the format and two each for width and height.
        if (parser.bytesLeftInTag() < 5)
            return false;
        const int32_t format = parser.getByte();
        const int32_t width = parser.getWord();
        const int32_t height = parser.getWord();
        if (format < kIndexed8 || format > kArgb32)
            return false;
        if (width / factor != m_width || height / factor != m_height || m_width == 0 || m_height == 0)
            return false;
        int32_t tableCount = 0;
        if (format == kIndexed8) {
            if (parser.bytesLeftInTag() < 1)
                return false;
            // The count is stored less one, so a byte of 255 means 256 colours.
            tableCount = parser.getByte() + 1;
        }
        ZlibInflater inflater;
        if (!inflater.begin())
            return false;
        inflater.setInput(parser.cursor(), static_cast<size_t>(parser.bytesLeftInTag()));
        BitmapColorTable table {};
        // The colour table comes before the rows in the same zlib stream, so it must be inflated
        // first and with the same inflater.
        if (format == kIndexed8 && !inflateLosslessColorTable(&inflater, tableCount, withAlpha, &table))
            return false;
        if (!pixels && !allocatePixels(kArgb32, m_width, m_height, nullptr, false, false))
            return false;
        hasAlpha = withAlpha ? 1 : 0;
        const int64_t sourceStride = bitmapRowBytes(format, width, false);
        const int64_t rowsBytes = sourceStride * factor;
        // Half the factor times m_width pixels of 4 bytes, which is the row width after the first
        // halving.
        const int64_t scratchStride = int64_t {m_width} * factor * 2;
        auto* rows = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(rowsBytes), Krgc::kSystemAllocCanFail));
        FreeOnExit freeRows {rows};
        uint8_t* scratch = nullptr;
        if (passes > 1)
            scratch = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(scratchStride * factor / 2), Krgc::kSystemAllocCanFail));
        FreeOnExit freeScratch {scratch};
        if (!rows || (passes > 1 && !scratch))
            return false;
        bool ended = false;
        for (int32_t y = 0; y < m_height; ++y) {
            if (ended) {
                std::memset(rows, 0, static_cast<size_t>(rowsBytes));
            } else {
                size_t produced = 0;
                const ZlibInflater::Result result = inflater.inflateExactly(rows, static_cast<size_t>(rowsBytes), &produced);
                if (result == ZlibInflater::Result::Error)
                    return false;
                // Rows the stream does not deliver are zero, as in the full decode.
                ended = result == ZlibInflater::Result::StreamEnd;
                std::memset(rows + produced, 0, static_cast<size_t>(rowsBytes) - produced);
                // Swapping follows the zero fill, so the whole block is in the layout the filter
                // reads. Blocks after the end of the stream are all zero and skip it.
                swapLosslessRow(rows, rowsBytes, format);
            }
            reduceBlock(rows, static_cast<int32_t>(sourceStride), format, table.colors, passes, m_width, scratch,
                        static_cast<int32_t>(scratchStride), pixels + static_cast<intptr_t>(y) * rowBytes);
        }
        return true;
    }

    if (code != kTagDefineBitsJpeg2 && code != kTagDefineBitsJpeg3 && code != kTagDefineBitsJpeg4)
        return false;
    int32_t alphaEnd = 0;
    uint16_t deblocking = 0;
    if (!readJpegTagFields(&parser, code, &deblocking, &alphaEnd))
        return false;
    const int32_t imageBytes = parser.bytesLeftInTag();
    // These tags can also carry PNG or GIF images, which have no reduced decode here.
    if (isPngSignature(parser.cursor(), imageBytes) || isGifSignature(parser.cursor(), imageBytes))
        return false;
    // At this point m_tagEnd marks the end of the image data. A JPEG4 tag has an alpha plane only
    // if bytes remain between there and alphaEnd.
    const bool plane = code == kTagDefineBitsJpeg3 || (code == kTagDefineBitsJpeg4 && parser.m_tagEnd < alphaEnd);
    JpegReader reader;
    bool fatal = false;
    if (!reader.begin(&parser, &fatal))
        return false;
    const int32_t fullWidth = reader.imageWidth();
    const int32_t fullHeight = reader.imageHeight();
    // The library rounds scaled sizes up; the level must be exactly that size.
    if ((fullWidth + factor - 1) / factor != m_width || (fullHeight + factor - 1) / factor != m_height)
        return false;
    if (!reader.decode(this, &fatal, 0, false, factor))
        return false;
    if (!plane)
        return true;

    // The image data was the limit for the JPEG reader; moving the end makes bytesLeftInTag count
    // the alpha data.
    parser.m_tagEnd = alphaEnd;
    ZlibInflater inflater;
    if (!inflater.begin())
        return false;
    inflater.setInput(parser.cursor(), static_cast<size_t>(parser.bytesLeftInTag()));
    const int64_t blockBytes = int64_t {fullWidth} * factor;
    auto* alpha = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(blockBytes), Krgc::kSystemAllocCanFail));
    FreeOnExit freeAlpha {alpha};
    if (!alpha)
        return false;
    const uint32_t area = static_cast<uint32_t>(factor * factor);
    for (int32_t y = 0; y < m_height; ++y) {
        // The last block row of an image whose height the factor does not
        // divide has fewer source rows.
        const int32_t sourceRows = std::min(factor, fullHeight - y * factor);
        size_t produced = 0;
        const size_t want = static_cast<size_t>(int64_t {fullWidth} * sourceRows);
        const ZlibInflater::Result result = inflater.inflateExactly(alpha, want, &produced);
        // Unlike missing lossless rows, a short alpha plane fails the whole decode.
        if (result == ZlibInflater::Result::Error || produced < want)
            return false;
        uint8_t* row = pixels + static_cast<intptr_t>(y) * rowBytes;
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t sum = 0;
            for (int32_t j = 0; j < sourceRows; ++j) {
                for (int32_t i = 0; i < factor && x * factor + i < fullWidth; ++i)
                    sum += alpha[int64_t {j} * fullWidth + x * factor + i];
            }
            // Dividing by the full area counts samples beyond the image edge as 0. With factor 8
            // and only 7 source rows of 255, the result is 255 * 56 / 64 = 223.
            const uint8_t a = static_cast<uint8_t>(sum / area);
            applyAlphaByte(row + static_cast<intptr_t>(x) * 4, a);
        }
    }
    hasAlpha = 1;
    return true;
}

// Refreshes the smaller levels after a change to this one; rect is in this level's pixels.
void SBitmapCore::markMipLevelsDirty(const SRECT* rect)
{
    if (!nextLevel || !rect || rectIsEmpty(rect))
        return;
    // Halved towards zero.
    const SRECT half {rect->xmin / 2, rect->xmax / 2, rect->ymin / 2, rect->ymax / 2};
    // A level without pixels is skipped, but the walk goes on because a smaller one may hold some.
    // Going from large to small lets each rebuild read a parent that is already up to date.
    if (nextLevel->pixels)
        nextLevel->buildMipLevel(&half);
    nextLevel->markMipLevelsDirty(&half);
}
