/*
 * Reads the fields of a bitmap tag that surround its pixel data. openBitmapTag leaves the parser
 * just after the character id, which is where readJpegTagFields must start; the latter then
 * narrows m_tagEnd to the image. The colour-table and row helpers use no parser and work on
 * lossless data: one inflates the table, the other reorders the bytes of a row in place.
 */
#include "render/software/BitmapTagFields.h"

#include <algorithm>
#include <utility>

#include "player/classic/model/SParser.h"
#include "render/software/BitmapDecodeJob.h"
#include "render/software/SBitmapCore.h"

int32_t openBitmapTag(SParser* parser, const SBitmapCore* bitmap)
{
    // Added in 64 bits, so that a large offset and length cannot wrap before the range test below.
    const int64_t end = int64_t {bitmap->bitsData} + bitmap->bitsLength;
    if (!bitmap->movieData || bitmap->bitsData < 0 || bitmap->bitsLength < 0 || end > 0x7FFFFFFF)
        return -1;
    parser->shareBlock(bitmap->movieData, bitmap->bitsData, static_cast<int32_t>(end));
    const int32_t code = parser->getTag(std::min(BitmapDecodeJob::kTagLimit, parser->m_tagEnd));
    if (code == SParser::kTagInvalid)
        return code;
    if (code < 0 || parser->bytesLeftInTag() < 2)
        return -1;
    parser->skip(2);
    return code;
}

bool readJpegTagFields(SParser* parser, int32_t tagCode, uint16_t* deblocking, int32_t* alphaEnd)
{
    *alphaEnd = parser->m_tagEnd;
    *deblocking = 0;
    if (tagCode != kTagDefineBitsJpeg3 && tagCode != kTagDefineBitsJpeg4)
        return true;
    const bool withParameter = tagCode == kTagDefineBitsJpeg4;
    if (parser->bytesLeftInTag() < (withParameter ? 6 : 4))
        return false;
    const uint32_t length = parser->getDWord();
    if (withParameter)
        *deblocking = parser->getWord();
    // The length counts from the current position, which for tag 90 is after the deblocking word.
    // The 64-bit sum cannot wrap: at position 100 with length 50 and a tag ending at 120, the
    // image ends at 120.
    parser->m_tagEnd = static_cast<int32_t>(std::min<int64_t>(int64_t {parser->m_pos} + length, *alphaEnd));
    return true;
}

bool inflateLosslessColorTable(ZlibInflater* inflater, int32_t count, bool withAlpha, BitmapColorTable* table)
{
    const size_t entryBytes = withAlpha ? 4 : 3;
    // Room for 256 entries of four bytes, so count must lie in 0 to 256.
    uint8_t entries[4 * BitmapColorTable::kEntries];
    size_t produced = 0;
    if (inflater->inflateExactly(entries, entryBytes * count, &produced) == ZlibInflater::Result::Error)
        return false;
    // A stream may end early without an error, and a partial table is refused too. Until this
    // point the caller's table is unchanged.
    if (produced < entryBytes * count)
        return false;
    *table = BitmapColorTable {};
    table->count = static_cast<uint32_t>(count);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = entries + entryBytes * i;
        const uint32_t alpha = withAlpha ? e[3] : 0xFF;
        // Without alpha, the bytes 10 20 30 (hex) become 0xFF102030.
        table->colors[i] = alpha << 24 | uint32_t {e[0]} << 16 | uint32_t {e[1]} << 8 | e[2];
    }
    return true;
}

void swapLosslessRow(uint8_t* row, int64_t bytes, int32_t kind)
{
    if (kind == kRgb555) {
        for (int64_t i = 0; i + 1 < bytes; i += 2)
            std::swap(row[i], row[i + 1]);
    } else if (kind == kArgb32) {
        // Reversing each group of four turns A, R, G, B into B, G, R, A, which a little-endian
        // read sees as 0xAARRGGBB. Bytes short of a full group stay as they are.
        for (int64_t i = 0; i + 3 < bytes; i += 4) {
            std::swap(row[i], row[i + 3]);
            std::swap(row[i + 1], row[i + 2]);
        }
    }
}
