/*
 * Builds the tags that carry bitmaps: most bodies are written with a SwfBitWriter, whose bytes go
 * to makeTag() with the tag code. The JPEG helpers copy the image bytes and, for the two kinds
 * with alpha, append the alpha plane. The lossless helper lays out colour table and rows,
 * compresses them as one stream and puts the header fields in front. Optional members replace
 * computed values, so a test can write a body that contradicts itself.
 */
#include "tests/support/swf/SwfBitmapTags.h"

#include "host/cg/ZlibCompress.h"
#include "tests/support/swf/SwfTagCodes.h"

#include <stdexcept>

namespace swftest {

namespace {

constexpr size_t kRowAlignment = 4;

SwfTag idAndData(uint16_t code, uint16_t id, std::span<const uint8_t> data)
{
    SwfBitWriter w;
    w.u16(id);
    w.bytes(data);
    return makeTag(code, w.take());
}

void writeImageAndAlpha(SwfBitWriter& w, const JpegWithAlpha& b)
{
    w.bytes(b.image);
    // A supplied stream wins over the alpha plane, even when it is empty.
    if (b.alphaStream)
        w.bytes(*b.alphaStream);
    else if (!b.alpha.empty())
        w.bytes(host::zlibCompress(b.alpha));
}

size_t bytesPerPixel(uint8_t format)
{
    switch (format) {
    case kColorMapped8: return 1;
    case kRgb15: return 2;
    case kRgb32: return 4;
    }
    throw std::invalid_argument("lossless formats are 3, 4 and 5");
}

}  // namespace

SwfTag defineBits(uint16_t id, std::span<const uint8_t> jpeg)
{
    return idAndData(kDefineBits, id, jpeg);
}

SwfTag jpegTables(std::span<const uint8_t> tables)
{
    // These tables belong to the whole movie, so the body has no character id.
    return makeTag(kJpegTables, {tables.begin(), tables.end()});
}

SwfTag defineBitsJpeg2(uint16_t id, std::span<const uint8_t> image)
{
    return idAndData(kDefineBitsJpeg2, id, image);
}

SwfTag defineBitsJpeg3(const JpegWithAlpha& b)
{
    SwfBitWriter w;
    w.u16(b.id);
    // The default counts the image bytes only, which makes it the distance from the end of this
    // field to the alpha data.
    w.u32(b.imageLength.value_or(static_cast<uint32_t>(b.image.size())));
    writeImageAndAlpha(w, b);
    return makeTag(kDefineBitsJpeg3, w.take());
}

SwfTag defineBitsJpeg4(const JpegWithAlpha& b)
{
    SwfBitWriter w;
    w.u16(b.id);
    w.u32(b.imageLength.value_or(static_cast<uint32_t>(b.image.size())));
    // The deblocking word sits between the length and the image, and the default length does not
    // include it.
    w.u16(b.deblocking);
    writeImageAndAlpha(w, b);
    return makeTag(kDefineBitsJpeg4, w.take());
}

SwfTag defineBitsLossless(const DefineBitsLossless& b)
{
    if (b.version != 1 && b.version != 2)
        throw std::invalid_argument("DefineBitsLossless versions are 1 and 2");
    const bool colorMapped = b.format == kColorMapped8;

    std::vector<uint8_t> data;
    // A supplied stream bypasses the checks on format and pixel count, so a test can write a
    // format that bytesPerPixel() would reject.
    if (b.zlibData) {
        data = *b.zlibData;
    } else {
        SwfBitWriter plain;
        if (colorMapped) {
            for (const auto& c : b.colorTable) {
                if (b.version == 2)
                    writeRgba(plain, c);
                else
                    writeRgb(plain, {c.red, c.green, c.blue});
            }
        }
        const size_t rowBytes = size_t {b.width} * bytesPerPixel(b.format);
        // Five kRgb15 pixels take 10 bytes; (10 + 3) / 4 * 4 gives a stride of 12, so two zero
        // bytes follow each row.
        const size_t stride = b.padRows ? (rowBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment : rowBytes;
        if (b.pixels.size() != rowBytes * b.height)
            throw std::invalid_argument("lossless pixels are width x bytes per pixel per row");
        const std::vector<uint8_t> padding(stride - rowBytes, 0);
        for (size_t row = 0; row < b.height; ++row) {
            plain.bytes(std::span(b.pixels).subspan(row * rowBytes, rowBytes));
            plain.bytes(padding);
        }
        data = host::zlibCompress(plain.data());
    }

    SwfBitWriter w;
    w.u16(b.id);
    w.u8(b.format);
    w.u16(b.width);
    w.u16(b.height);
    if (colorMapped) {
        // The field holds the entry count minus one, so 256 entries fit as 255 and an empty table
        // has no valid value. An explicit colorTableSize lifts this check; zlibData alone does
        // not.
        if (!b.colorTableSize && (b.colorTable.empty() || b.colorTable.size() > 256))
            throw std::invalid_argument("a colour table holds 1 to 256 entries");
        w.u8(b.colorTableSize.value_or(static_cast<uint8_t>(b.colorTable.size() - 1)));
    }
    w.bytes(data);
    return makeTag(b.version == 2 ? kDefineBitsLossless2 : kDefineBitsLossless, w.take());
}

}  // namespace swftest
