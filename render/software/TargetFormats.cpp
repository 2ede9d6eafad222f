/*
 * Moves spans of pixels between a target row and four-lane pixels, and fills spans with one
 * colour, in 16, 24 and 32 bits per pixel. A caller gets its function from the tables by format
 * code and must be ready for null, which marks a code with no function. The functions use the row
 * state held in the raster (address, origin, row number), so the row has to be selected first.
 * Spans run from x1 up to but not including x2 and are not clipped here. The 32-bit paths consult
 * a global flag to choose between vector and scalar forms.
 */
#include "render/software/TargetFormats.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "player/foundation/geometry/NeonFlag.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterTables.h"

namespace {

// The sum is widened before the addition, so a large x plus the origin cannot overflow 32 bits; a
// negative origin simply moves left.
template <class T>
T* rowPixels(const RRaster* r, int32_t x) {
    return reinterpret_cast<T*>(r->rowAddress) + (static_cast<ptrdiff_t>(x) + r->xOrigin);
}

uint8_t* rowBytes24(const RRaster* r, int32_t x) {
    return r->rowAddress + (static_cast<ptrdiff_t>(x) + r->xOrigin) * 3;
}

// Keeps the low byte and drops the rest, so a lane of 256 becomes 0, not 255.
constexpr uint32_t lowByte(uint16_t lane) {
    return lane & 0xFFu;
}

// Clamps so that a dither byte cannot carry out of its channel: 250 + 7 gives 255, where a plain
// byte would wrap to 1.
constexpr uint32_t saturatingByteAdd(uint32_t a, uint32_t b) {
    return std::min<uint32_t>(a + b, 255);
}

// Inputs must already be at most 255, since a larger value would spill into the channel above. For
// example red 255, green 128, blue 8 gives 31 << 10 | 16 << 5 | 1 = 0x7E01.
constexpr uint16_t pack555(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<uint16_t>((red >> 3) << 10 | (green >> 3) << 5 | blue >> 3);
}

// One pixel with dither bytes added: blueRed to blue and red, green to green.
constexpr uint16_t ditheredPixel(const RPixel& p, uint32_t blueRed, uint32_t green) {
    return pack555(saturatingByteAdd(lowByte(p.r), blueRed), saturatingByteAdd(lowByte(p.g), green),
                   saturatingByteAdd(lowByte(p.b), blueRed));
}

}  // namespace

// Lanes are in the order blue, green, red, alpha. Bit 15 is ignored and alpha is set to 255, since
// the format stores none.
void spanRead16(RRaster* r, int32_t x1, int32_t x2, RPixel* out)
{
    const uint16_t* in = rowPixels<uint16_t>(r, x1);
    for (int32_t i = 0; i < x2 - x1; ++i) {
        const uint32_t p = in[i];
        out[i] = RPixel{expand5To8[p & 0x1F], expand5To8[(p >> 5) & 0x1F],
                        expand5To8[(p >> 10) & 0x1F], 255};
    }
}

// The last parameter goes unused because this format has no alpha to force.
void spanWrite16(RRaster* r, int32_t x1, int32_t x2, const RPixel* in, int32_t)
{
    uint16_t* out = rowPixels<uint16_t>(r, x1);
    int32_t remaining = x2 - x1;
    if (!r->dither) {
        for (int32_t i = 0; i < remaining; ++i) {
            const RPixel& p = in[i];
            // Masking before the shift keeps the low three bits of a channel out of its neighbour:
            // red 255 becomes 0xF8 << 7 = 0x7C00, green 255 becomes 0xF8 << 2 = 0x3E0.
            out[i] = static_cast<uint16_t>((lowByte(p.r) & 0xF8) << 7 | (lowByte(p.g) & 0xF8) << 2 | lowByte(p.b) >> 3);
        }
        return;
    }
    // The dither column follows the count of pixels still to write, not x:
    // an odd pixel first, then pairs, each with the word of what remains.
    const auto& words = kDitherWords[r->pixelRow & 3];
    // Taking the odd pixel first leaves an even count, so the pair loop never writes past x2.
    if (remaining & 1) {
        const uint32_t w = words[remaining & 3];
        *out++ = ditheredPixel(*in++, w & 0xFF, (w >> 16) & 0xFF);
        --remaining;
    }
    // The word index now alternates between 2 and 0. A span of 7 uses word 3 for its first pixel,
    // then words 2, 0 and 2 for the pairs with 6, 4 and 2 pixels left.
    for (; remaining > 0; remaining -= 2, out += 2, in += 2) {
        const uint32_t w = words[remaining & 3];
        out[0] = ditheredPixel(in[0], w & 0xFF, (w >> 8) & 0xFF);
        out[1] = ditheredPixel(in[1], (w >> 16) & 0xFF, w >> 24);
    }
}

void spanRead24(RRaster* r, int32_t x1, int32_t x2, RPixel* out)
{
    const uint8_t* in = rowBytes24(r, x1);
    for (int32_t i = 0; i < x2 - x1; ++i, in += 3)
        out[i] = RPixel{in[0], in[1], in[2], 255};
}

void spanWrite24(RRaster* r, int32_t x1, int32_t x2, const RPixel* in, int32_t)
{
    uint8_t* out = rowBytes24(r, x1);
    for (int32_t i = 0; i < x2 - x1; ++i, out += 3) {
        out[0] = static_cast<uint8_t>(in[i].b);
        out[1] = static_cast<uint8_t>(in[i].g);
        out[2] = static_cast<uint8_t>(in[i].r);
    }
}

// Both unpacking forms give the same pixels, so a relaxed load of the flag is enough: it selects a
// path and orders no other data.
void spanRead32(RRaster* r, int32_t x1, int32_t x2, RPixel* out)
{
    const uint32_t* in = rowPixels<uint32_t>(r, x1);
    const int32_t count = x2 - x1;
    if (gNeonEnabled.load(std::memory_order_relaxed))
        pixelsUnpack32Vector(out, in, count);
    else
        pixelsUnpack32(out, in, count);
    // A target whose pixels a colour reads below itself reads as opaque;
    // format 8 keeps its stored alpha.
    if (r->destinationRead && r->pixelFormat == kPixelFormatArgb32) {
        // Formats 7 and 8 share this reader, so the difference in alpha has to be made here and
        // not in the table.
        for (int32_t i = 0; i < count; ++i)
            out[i].a = 255;
    }
}

// alphaOr is ORed over the finished word: 0 keeps the pixel's own alpha and 0xFF000000 forces it
// to 255.
void spanWrite32Scalar(uint32_t* out, const RPixel* in, int32_t count, uint32_t alphaOr)
{
    for (int32_t i = 0; i < count; ++i) {
        const RPixel& p = in[i];
        out[i] = (lowByte(p.a) << 24 | lowByte(p.r) << 16 | lowByte(p.g) << 8 | lowByte(p.b)) | alphaOr;
    }
}

void spanWrite32Pairs(uint32_t* out, const RPixel* in, int32_t count, uint32_t alphaOr)
{
    const auto saturated = [alphaOr](const RPixel& p) {
        const auto lane = [](uint16_t v) { return std::min<uint32_t>(v, 255); };
        return (lane(p.a) << 24 | lane(p.r) << 16 | lane(p.g) << 8 | lane(p.b)) | alphaOr;
    };
    int32_t i = 0;
    for (; i + 1 < count; i += 2) {
        out[i] = saturated(in[i]);
        out[i + 1] = saturated(in[i + 1]);
    }
    // At most one pixel is left here. With a count of 5, a lane of 256 is written as 255 in the
    // first four pixels but as 0 in the fifth.
    spanWrite32Scalar(out + i, in + i, count - i, alphaOr);
}

void spanWrite32(RRaster* r, int32_t x1, int32_t x2, const RPixel* in, int32_t opaque)
{
    uint32_t* out = rowPixels<uint32_t>(r, x1);
    const int32_t count = x2 - x1;
    const uint32_t alphaOr = opaque ? 0xFF000000u : 0;
    // Unlike the two readers, these forms differ for lanes above 255: a lane of 300 becomes 255 in
    // a pair and 44 in the scalar form. The count test and the pairing are therefore part of the
    // result.
    if (gNeonEnabled.load(std::memory_order_relaxed) && count >= 2)
        spanWrite32PairsVector(out, in, count, alphaOr);
    else
        spanWrite32Scalar(out, in, count, alphaOr);
}

// The raster is not touched, so this works for any format; x1 must not exceed x2, as std::fill
// walks from one to the other.
void spanReadZero(RRaster*, int32_t x1, int32_t x2, RPixel* out)
{
    std::fill(out, out + (x2 - x1), RPixel{0, 0, 0, 0});
}

void spanReadWhite(RRaster*, int32_t x1, int32_t x2, RPixel* out)
{
    std::fill(out, out + (x2 - x1), RPixel{255, 255, 255, 255});
}

void solidFill16(RColor* colour, int32_t x1, int32_t x2, int32_t)
{
    const RRaster* r = colour->raster;
    const uint16_t* pattern = colour->solidRecord()->pattern[r->pixelRow & 3];
    uint16_t* out = rowPixels<uint16_t>(r, x1);
    // The pattern column comes from the position in the row, origin included, so neighbouring
    // spans join without a seam. With x1 = 3 and an origin of 2 the first entry is 5 & 3 = 1.
    for (int32_t x = x1 + r->xOrigin; x < x2 + r->xOrigin; ++x)
        *out++ = pattern[x & 3];
}

void solidFill24(RColor* colour, int32_t x1, int32_t x2, int32_t)
{
    const uint8_t* bgr = colour->solidRecord()->bgr;
    uint8_t* out = rowBytes24(colour->raster, x1);
    for (int32_t i = 0; i < x2 - x1; ++i, out += 3)
        std::memcpy(out, bgr, 3);
}

void solidFill32(RColor* colour, int32_t x1, int32_t x2, int32_t opaque)
{
    // An opaque fill only raises the alpha byte: 0x80112233 becomes 0xFF112233. The colour bytes
    // are not rescaled.
    const uint32_t word = colour->solidRecord()->word | (opaque ? 0xFF000000u : 0);
    uint32_t* out = rowPixels<uint32_t>(colour->raster, x1);
    if (gNeonEnabled.load(std::memory_order_relaxed))
        fillWords32Vector(out, word, x2 - x1);
    else
        std::fill(out, out + (x2 - x1), word);
}

void emptyPaintSpan(RColor*, int32_t, int32_t, int32_t) {}

void emptyCompositeSpan(RColor*, int32_t, int32_t, RPixel*) {}

// The lowest byte goes to lane 0, so 0x80402010 gives lanes 0x10, 0x20, 0x40, 0x80.
void pixelsUnpack32(RPixel* out, const uint32_t* in, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = in[i];
        out[i] = RPixel{static_cast<uint16_t>(p & 0xFF), static_cast<uint16_t>((p >> 8) & 0xFF),
                        static_cast<uint16_t>((p >> 16) & 0xFF), static_cast<uint16_t>(p >> 24)};
    }
}

void pixelsPack32(uint32_t* out, const RPixel* in, int32_t count)
{
    spanWrite32Scalar(out, in, count, 0);
}

// The position in each table is the format code, so entries must keep their places; codes 7 and 8
// share the 32-bit functions.
const std::array<RSpanReader, kPixelFormatCount> kSpanReaders = {
    nullptr, nullptr, nullptr, nullptr, &spanRead16, nullptr, &spanRead24, &spanRead32, &spanRead32,
};

const std::array<RSpanWriter, kPixelFormatCount> kSpanWriters = {
    nullptr, nullptr, nullptr, nullptr, &spanWrite16, nullptr, &spanWrite24, &spanWrite32, &spanWrite32,
};

const std::array<RPaintSpan, kPixelFormatCount> kSolidFills = {
    nullptr, nullptr, nullptr, nullptr, &solidFill16, nullptr, &solidFill24, &solidFill32, &solidFill32,
};

namespace {

template <class T>
T tableEntry(const std::array<T, kPixelFormatCount>& table, int32_t format) {
    // The range test comes first, so a negative or too large code gives null without indexing the
    // table.
    return format >= 0 && format < kPixelFormatCount ? table[format] : nullptr;
}

}  // namespace

RSpanReader spanReaderFor(int32_t format)
{
    return tableEntry(kSpanReaders, format);
}

RSpanWriter spanWriterFor(int32_t format)
{
    return tableEntry(kSpanWriters, format);
}

RPaintSpan solidFillFor(int32_t format)
{
    return tableEntry(kSolidFills, format);
}
