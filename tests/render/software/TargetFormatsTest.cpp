// The span readers, writers and solid fills of the target formats.
#include <random>

#include <gtest/gtest.h>

#include "player/foundation/geometry/NeonFlag.h"
#include "render/software/TargetFormats.h"
#include "tests/support/raster/PixelSamples.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

// Checks the pixel formats from both sides: pixels placed in the canvas are read through
// r.spanReader, and spans written through r.spanWriter are looked up in the canvas. A test
// attaches a canvas of the wanted format and selects a row with rasterSelectRow before it calls
// either one, since the functions take x bounds but no y. The bounds are half-open, and the span
// buffer is indexed from 0 whatever x is. RPixel lanes are 16 bits wide and run blue, green, red,
// alpha, which lets some tests pass values beyond a byte. The final test compares the vector forms
// with the scalar ones.
class TargetFormats : public RasterTest {};

TEST_F(TargetFormats, SixteenBitPixelsExpandThroughTheTable)
{
    MemoryCanvas* canvas = attachCanvas(4, 1, kPixelFormatRgb555, 2);
    canvas->setPixel16(0, 0, 0x7FFF);
    canvas->setPixel16(1, 0, 0x0421);
    canvas->setPixel16(2, 0, (31 << 10) | (12 << 5) | 2);
    canvas->setPixel16(3, 0, 0x8000);  // bit 15 is not a channel
    rasterSelectRow(&r, 0);
    RPixel out[4];
    r.spanReader(&r, 0, 4, out);
    EXPECT_EQ(out[0], (RPixel{255, 255, 255, 255}));
    EXPECT_EQ(out[1], (RPixel{15, 15, 15, 255}));
    // Red 31, green 12 and blue 2 come out blue first as 23, 95, 255. The values are the table's
    // own: the pixel before turns 1 into 15, where a shift by three would give 8.
    EXPECT_EQ(out[2], (RPixel{23, 95, 255, 255}));
    EXPECT_EQ(out[3], (RPixel{0, 0, 0, 255}));
}

TEST_F(TargetFormats, SixteenBitWritesDitherByTheRemainingCount)
{
    MemoryCanvas* canvas = attachCanvas(8, 4, kPixelFormatRgb555, 2);
    const RPixel grey{100, 100, 100, 255};
    const RPixel span[3] = {grey, grey, grey};
    // Cuts channels to five bits with red on top. The expectations pass the value after dithering,
    // so the sum is visible in the test.
    const auto pack = [](int b, int g, int r) { return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3); };

    // Row 2 of the matrix is 4 3 7 2. Three pixels: a single one with word 3
    // (blue and red + D[3] = 2, green + D[0] = 4), then a pair with word 2
    // (first + D[2] = 7, second + D[3] = 2).
    rasterSelectRow(&r, 2);
    r.spanWriter(&r, 1, 4, span, 0);
    // The dither shows in green: 100 + 4 = 104 cuts to 13, while blue and red at 102 still cut to
    // 12, as the plain 100 does.
    EXPECT_EQ(canvas->pixel16(1, 2), pack(102, 104, 102));
    EXPECT_EQ(canvas->pixel16(2, 2), pack(107, 107, 107));
    EXPECT_EQ(canvas->pixel16(3, 2), pack(102, 102, 102));
    // The span starts at 1, so the pixel before it must be left alone.
    EXPECT_EQ(canvas->pixel16(0, 2), 0);

    // The same span at another x gives the same pixels: the column follows
    // the count.
    r.spanWriter(&r, 5, 8, span, 0);
    EXPECT_EQ(canvas->pixel16(5, 2), canvas->pixel16(1, 2));
    EXPECT_EQ(canvas->pixel16(7, 2), canvas->pixel16(3, 2));

    // White saturates instead of wrapping.
    const RPixel white[2] = {{255, 255, 255, 255}, {255, 255, 255, 255}};
    rasterSelectRow(&r, 0);
    // A sum such as 255 + 4 = 259 would wrap to 3 and cut to 0, turning white into black, so the
    // channels have to stop at 255.
    r.spanWriter(&r, 0, 2, white, 0);
    EXPECT_EQ(canvas->pixel16(0, 0), 0x7FFF);
    EXPECT_EQ(canvas->pixel16(1, 0), 0x7FFF);

    // Without the dither flag the channels are cut to five bits.
    r.dither = 0;
    rasterSelectRow(&r, 3);
    r.spanWriter(&r, 0, 3, span, 0);
    EXPECT_EQ(canvas->pixel16(0, 3), pack(100, 100, 100));
}

TEST_F(TargetFormats, TwentyFourBitPixelsDropAndRestoreAlpha)
{
    MemoryCanvas* canvas = attachCanvas(3, 1, kPixelFormatBgr24, 2);
    rasterSelectRow(&r, 0);
    // Alphas 4 and 0 have no place in three bytes and both come back as 255.
    const RPixel in[2] = {{1, 2, 3, 4}, {250, 251, 252, 0}};
    r.spanWriter(&r, 1, 3, in, 0);
    RPixel out[3];
    r.spanReader(&r, 0, 3, out);
    // Pixel 0 was not written: it is still black in the canvas, but the reader gives it full alpha
    // as well.
    EXPECT_EQ(out[0], (RPixel{0, 0, 0, 255}));
    EXPECT_EQ(out[1], (RPixel{1, 2, 3, 255}));
    EXPECT_EQ(out[2], (RPixel{250, 251, 252, 255}));
    // The bytes of a pixel lie blue, green, red, so the third one is red.
    EXPECT_EQ(canvas->pixelAddress(2, 0)[2], 252);
}

TEST_F(TargetFormats, ThirtyTwoBitReadsAndWrites)
{
    // The stored alpha 0x80 survives a plain read. With destinationRead set, the plain format
    // reports 255 and the keep-alpha format still gives the stored value.
    const struct {
        int32_t format;
        uint8_t destinationRead;
        uint16_t alpha;
    } reads[] = {
        {kPixelFormatArgb32, 0, 0x80},
        {kPixelFormatArgb32, 1, 255},
        {kPixelFormatArgb32KeepAlpha, 1, 0x80},
    };
    for (const auto& c : reads) {
        MemoryCanvas* canvas = attachCanvas(2, 1, c.format, 2);
        canvas->setPixel32(1, 0, 0x80403020);
        r.destinationRead = c.destinationRead;
        rasterSelectRow(&r, 0);
        RPixel out;
        r.spanReader(&r, 1, 2, &out);
        EXPECT_EQ(out, (RPixel{0x20, 0x30, 0x40, c.alpha})) << c.format << " " << int(c.destinationRead);
    }

    MemoryCanvas* canvas = attachCanvas(5, 1, kPixelFormatArgb32, 2);
    rasterSelectRow(&r, 0);
    const RPixel in[5] = {{1, 2, 3, 4}, {5, 6, 7, 0}, {8, 9, 10, 11}, {12, 13, 14, 15}, {16, 17, 18, 19}};
    // Five pixels make two pairs and a single one, so both ways of writing are used. The last
    // argument, 0, keeps the alpha of the lanes.
    r.spanWriter(&r, 0, 5, in, 0);
    EXPECT_EQ(canvas->pixel32(0, 0), 0x04030201u);
    EXPECT_EQ(canvas->pixel32(1, 0), 0x00070605u);
    EXPECT_EQ(canvas->pixel32(4, 0), 0x13121110u);
    // The opaque flag forces alpha whatever the lanes hold.
    r.spanWriter(&r, 0, 5, in, 1);
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(canvas->pixel32(x, 0) >> 24, 0xFFu) << x;
    // This pixel has alpha 0 in its lanes, so 0xFF can come from the flag alone; the colour bytes
    // stay as they were.
    EXPECT_EQ(canvas->pixel32(1, 0), 0xFF070605u);
}

TEST_F(TargetFormats, ThirtyTwoBitPairsSaturateAndSinglePixelsKeepTheLowByte)
{
    MemoryCanvas* canvas = attachCanvas(3, 1, kPixelFormatArgb32, 2);
    rasterSelectRow(&r, 0);
    // Blue 0x101 tells the two ways apart: saturated it is 0xFF, cut to its low byte it is 0x01.
    // Red 0x300 gives 0xFF or 0x00 likewise, so the stored pixel depends on whether it falls in a
    // pair.
    const RPixel wide{0x101, 0x1FF, 0x300, 255};
    const RPixel in[3] = {wide, wide, wide};
    r.spanWriter(&r, 0, 3, in, 0);
    EXPECT_EQ(canvas->pixel32(0, 0), 0xFFFFFFFFu);  // a pair
    EXPECT_EQ(canvas->pixel32(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(canvas->pixel32(2, 0), 0xFF00FF01u);  // the trailing single pixel
    // Overwrites a pixel that the pair left as 0xFFFFFFFF, so the changed word shows that a span
    // of one takes the single path.
    r.spanWriter(&r, 1, 2, in, 0);
    EXPECT_EQ(canvas->pixel32(1, 0), 0xFF00FF01u);  // a lone pixel
}

TEST_F(TargetFormats, ZeroAndWhiteReaders)
{
    RPixel out[3] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    // x from 4 to 6 is two pixels, stored at out[0] and out[1]. The ones in out[2] are a marker
    // that must survive.
    spanReadZero(&r, 4, 6, out);
    EXPECT_EQ(out[0], (RPixel{0, 0, 0, 0}));
    EXPECT_EQ(out[1], (RPixel{0, 0, 0, 0}));
    EXPECT_EQ(out[2], (RPixel{1, 1, 1, 1}));
    spanReadWhite(&r, 0, 3, out);
    EXPECT_EQ(out[2], (RPixel{255, 255, 255, 255}));
}

TEST_F(TargetFormats, UnpackAndPackRoundTrip)
{
    const uint32_t words[5] = {0, 0xFFFFFFFF, 0x80402010, 0x01020304, 0xFE00FF7F};
    RPixel unpacked[5];
    pixelsUnpack32(unpacked, words, 5);
    // A round trip alone would also pass if both directions swapped the same lanes, so one
    // unpacked pixel is pinned to its channel order.
    EXPECT_EQ(unpacked[2], (RPixel{0x10, 0x20, 0x40, 0x80}));
    uint32_t packed[5];
    pixelsPack32(packed, unpacked, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(packed[i], words[i]) << i;
    // Packing keeps the low byte of each lane.
    const RPixel wide{0x1AB, 0x200, 0xFF, 0x301};
    pixelsPack32(packed, &wide, 1);
    // 0x1AB leaves 0xAB, 0x200 leaves 0 and 0x301 leaves 1. Unlike the pairs of spanWrite32,
    // nothing saturates here.
    EXPECT_EQ(packed[0], 0x01FF00ABu);
}

TEST_F(TargetFormats, TablesListTheFunctionsByFormat)
{
    // Formats without an entry have to give null, and so does -1, which lies below any table
    // index.
    for (int32_t format : {0, 1, 2, 3, 5, -1, 9}) {
        EXPECT_EQ(spanReaderFor(format), nullptr) << format;
        EXPECT_EQ(spanWriterFor(format), nullptr) << format;
        EXPECT_EQ(solidFillFor(format), nullptr) << format;
    }
    EXPECT_EQ(solidFillFor(kPixelFormatRgb555), &solidFill16);
    EXPECT_EQ(solidFillFor(kPixelFormatBgr24), &solidFill24);
    // The keep-alpha format shares the 32-bit functions, so the alpha difference on reading is
    // decided inside spanRead32 and not by the table.
    EXPECT_EQ(spanReaderFor(kPixelFormatArgb32KeepAlpha), &spanRead32);
    EXPECT_EQ(spanWriterFor(kPixelFormatArgb32KeepAlpha), &spanWrite32);
}

TEST(TargetFormatVectors, ThirtyTwoBitVectorFormsMatchTheScalarForms)
{
    std::vector<RPixel> pixels = premultipliedPixels(1 << 20, 7);
    // Lanes beyond a byte, which the pairs saturate.
    std::mt19937 random(11);
    for (int i = 0; i < 4096; ++i)
        pixels.push_back(RPixel{static_cast<uint16_t>(random()), static_cast<uint16_t>(random()),
                                static_cast<uint16_t>(random()), static_cast<uint16_t>(random())});
    // Counting one pixel fewer than the buffers hold leaves a last element that neither form
    // should write. It stays zero in both, so a write past the end by one of them breaks the
    // comparison.
    const int32_t n = static_cast<int32_t>(pixels.size()) - 1;  // odd: a trailing pixel
    std::vector<uint32_t> scalar(pixels.size());
    std::vector<uint32_t> vector(pixels.size());
    // Zero keeps the alpha of the lanes and 0xFF000000 forces it to 255.
    for (uint32_t alphaOr : {0u, 0xFF000000u}) {
        spanWrite32Pairs(scalar.data(), pixels.data(), n, alphaOr);
        spanWrite32PairsVector(vector.data(), pixels.data(), n, alphaOr);
        ASSERT_EQ(scalar, vector) << alphaOr;
    }

    std::vector<RPixel> unpackedScalar(pixels.size());
    std::vector<RPixel> unpackedVector(pixels.size());
    // The input is what the last round left in scalar, the words with alpha forced. Both forms
    // unpack the same words, so any difference comes from the unpacking.
    pixelsUnpack32(unpackedScalar.data(), scalar.data(), n);
    pixelsUnpack32Vector(unpackedVector.data(), scalar.data(), n);
    ASSERT_EQ(unpackedScalar, unpackedVector);
}

}  // namespace
}  // namespace raster_test
