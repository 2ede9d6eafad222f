// The row pixel converters: every table entry against the per-pixel model
// of their rules (plain and vector forms, every dither position, rows of
// every length around the vector step), the edge list of the rules, the
// 5-5-5 rows of the image readers, the alpha mask and the format sizes.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "player/foundation/geometry/NeonFlag.h"
#include "render/software/PixelConverters.h"
#include "render/software/PixelConvertersVector.h"
#include "render/software/RasterTables.h"
#include "tests/support/raster/PixelFormulas.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

namespace f = formulas;

// A source pixel of a format: format 8 pixels are valid premultiplied
// ones, often wholly opaque or clear; format 7 ones have alpha 255.
uint32_t randomPixel(std::mt19937& random, int32_t format)
{
    const uint32_t v = random();
    switch (format) {
    case 4:
        return v & 0x7FFF;
    case 5:
        return v & 0xFFFF;
    case 6:
        return v & 0xFFFFFF;
    case 7:
        return v | 0xFF000000u;
    default: {
        const uint32_t pick = v % 5;
        const uint32_t a = pick == 0 ? 255 : pick == 1 ? 0 : (random() & 0xFF);
        return f::premultiplied(a, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
    }
    }
}

struct Row {
    std::vector<uint8_t> bytes;
    uint8_t* at(int32_t format, int32_t i) { return bytes.data() + static_cast<size_t>(i) * f::bytesOf(format); }
};

// Runs one entry over rows of width 0..37 at every dither offset and
// compares each pixel with the model.
void checkPair(int32_t destination, int32_t source, PixelConverter converter, uint32_t seed)
{
    std::mt19937 random(seed);
    for (int32_t width = 0; width <= 37; ++width) {
        for (int32_t offset = 0; offset < 8; ++offset) {
            const int32_t row = (offset * 5) & 7;
            Row in {std::vector<uint8_t>(static_cast<size_t>(width) * f::bytesOf(source) + 1)};
            Row out {std::vector<uint8_t>(static_cast<size_t>(width) * f::bytesOf(destination) + 1)};
            std::vector<uint32_t> before(static_cast<size_t>(width));
            for (int32_t i = 0; i < width; ++i) {
                f::writeRaw(source, in.at(source, i), randomPixel(random, source));
                before[i] = destination == 8 ? randomPixel(random, 8) : randomPixel(random, destination);
                f::writeRaw(destination, out.at(destination, i), before[i]);
            }
            converter(RowConvertJob {out.bytes.data(), in.bytes.data(), width, row, offset});
            for (int32_t i = 0; i < width; ++i) {
                const uint32_t s = f::readRaw(source, in.at(source, i));
                const uint32_t expected = f::convert(destination, source, s, before[i], row, offset + i);
                ASSERT_EQ(f::readRaw(destination, out.at(destination, i)), expected)
                    << destination << " <- " << source << " width " << width << " pixel " << i << " source 0x"
                    << std::hex << s << " before 0x" << before[i];
            }
        }
    }
}

TEST(PixelConverters, EveryEntryFollowsThePerPixelRules)
{
    initPixelConverters();
    for (int32_t destination = 0; destination < kPixelFormatCount; ++destination) {
        for (int32_t source = 0; source < kPixelFormatCount; ++source) {
            const PixelConverter converter = pixelConverterFor(destination, source);
            EXPECT_EQ(converter != nullptr, f::supported(destination, source)) << destination << " <- " << source;
            if (converter)
                checkPair(destination, source, converter, static_cast<uint32_t>(destination * 9 + source));
        }
    }
    EXPECT_EQ(pixelConverterFor(9, 7), nullptr);
    EXPECT_EQ(pixelConverterFor(-1, 7), nullptr);
}

TEST(PixelConverters, PlainAndVectorFormsAgree)
{
    // The vector forms take the table's places once the rasteriser's flag
    // is on; the plain ones stay callable and must give the same pixels.
    const struct {
        int32_t destination, source;
        PixelConverter plain, vector;
    } pairs[] = {
        {8, 8, plainOverInto32, vectorOverInto32},
        {7, 8, plainOverInto32, vectorOverInto32},
        {5, 7, plainDither32To565, vectorDither32To565},
        {5, 8, plainOver32To565, vectorOver32To565},
        {4, 7, plainDither32To555, vectorDither32To555},
        {4, 8, plainOver32To555, vectorOver32To555},
    };
    for (const auto& p : pairs) {
        checkPair(p.destination, p.source, p.plain, 11);
        checkPair(p.destination, p.source, p.vector, 11);
    }
    gNeonEnabled.store(true);
    initPixelConverters();
    EXPECT_EQ(pixelConverterFor(8, 8), &vectorOverInto32);
    EXPECT_EQ(pixelConverterFor(5, 7), &vectorDither32To565);
    EXPECT_EQ(pixelConverterFor(4, 8), &vectorOver32To555);
    EXPECT_EQ(pixelConverterFor(4, 7), &vectorDither32To555);
}

uint32_t convertOne(int32_t destination, int32_t source, uint32_t s, uint32_t d, int32_t row, int32_t column)
{
    initPixelConverters();
    uint8_t in[4], out[4];
    f::writeRaw(source, in, s);
    f::writeRaw(destination, out, d);
    pixelConverterFor(destination, source)(RowConvertJob {out, in, 1, row, column});
    return f::readRaw(destination, out);
}

TEST(PixelConverters, EdgeCasesOfTheRules)
{
    // White saturates at every dither position.
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t column = 0; column < 4; ++column)
            EXPECT_EQ(convertOne(5, 7, 0xFFFFFFFFu, 0, row, column), 0xFFFFu) << row << "," << column;
    }
    // Dither 0 (row 0, column 1) and dither 7 (row 0, column 0) round a
    // dark grey apart. (0x080808 is the same at both: 8 + 7 stays below the
    // next multiple of 8, and 8 + 3 below the next multiple of 4.)
    EXPECT_NE(convertOne(5, 7, 0x00090909u, 0, 0, 1), convertOne(5, 7, 0x00090909u, 0, 0, 0));
    EXPECT_EQ(convertOne(5, 7, 0x00080808u, 0, 0, 1), convertOne(5, 7, 0x00080808u, 0, 0, 0));
    const struct {
        int32_t destination, source;
        uint32_t in, out;
    } cases[] = {
        {5, 4, 0x001F, 0x001F},           // blue only
        {5, 4, 0x0200, 0x0420},           // the top green bit repeats as the lowest
        {8, 5, 0xFFFF, 0xFFFFFFFFu},
        {8, 5, 0x0000, 0xFF000000u},
        {4, 5, 0xFFFF, 0x7FFF},
        {8, 4, 12u << 10 | 28u << 5 | 12u, 0xFF5FDF5Fu},  // 12 and 28 read as 0x5F and 0xDF
    };
    for (const auto& c : cases)
        EXPECT_EQ(convertOne(c.destination, c.source, c.in, 0x1234, 0, 0), c.out) << c.destination << " <- " << c.source;
}

TEST(PixelConverters, AClearSourceRowLeavesEveryDestinationByteForByte)
{
    initPixelConverters();
    std::mt19937 random(3);
    const uint32_t clear[19] = {};
    for (int32_t destination : {4, 5, 6, 7, 8}) {
        std::vector<uint8_t> bytes(19 * 4);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        const std::vector<uint8_t> before = bytes;
        pixelConverterFor(destination, 8)(
            RowConvertJob {bytes.data(), reinterpret_cast<const uint8_t*>(clear), 19, 2, 1});
        EXPECT_EQ(bytes, before) << destination;
    }
}

class SixteenBitReads : public RasterTest {};

TEST_F(SixteenBitReads, WideningAgreesWithTheRasterisersRead)
{
    // One 16-bit target read two ways: the rasteriser's span reader and the
    // 8 <- 4 converter give the same channels for every 5-bit value.
    MemoryCanvas* canvas = attachCanvas(32, 1, kPixelFormatRgb555, 1);
    for (int32_t v = 0; v < 32; ++v)
        canvas->setPixel16(v, 0, static_cast<uint16_t>(v << 10 | v << 5 | v));
    rasterSelectRow(&r, 0);
    RPixel read[32];
    r.spanReader(&r, 0, 32, read);
    for (int32_t v = 0; v < 32; ++v) {
        const uint32_t widened = convertOne(8, 4, canvas->pixel16(v, 0), 0, 0, 0);
        EXPECT_EQ(widened, 0xFF000000u | uint32_t {read[v].r} << 16 | uint32_t {read[v].g} << 8 | read[v].b) << v;
    }
    EXPECT_EQ(convertOne(8, 4, 12, 0, 0, 0) & 0xFF, 0x5Fu);
    EXPECT_EQ(convertOne(8, 4, 28, 0, 0, 0) & 0xFF, 0xDFu);
}

TEST(PixelConverters, ReaderRowsAreDitheredTo555)
{
    initPixelConverters();
    const uint32_t source[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF08F0FFu, 0xFF070707u, 0xFFFFFFFFu};
    uint16_t out[6] = {};
    convertRowDithered555(7, 3, 6, source, out);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], f::convert(4, 7, source[i], 0, 7, 3 + i)) << i;
    // Row 7 is matrix row 3 (0 6 1 5): column 3 adds 5, so 0x07 channels
    // round up to 1 there; white stays white.
    EXPECT_EQ(out[5], 0x7FFF);
}

TEST(PixelConverters, AlphaMaskRowScalesByTheMasksAlpha)
{
    const struct {
        uint32_t pixel, mask, out;
    } cases[] = {
        {0xFFFFFFFFu, 0x00FFFFFFu, 0},             // alpha 0 clears, whatever the colour
        {0x80402010u, 0xFF000000u, 0x80402010u},   // alpha 255 leaves the pixel
        {0xFF804020u, 0x80123456u, 0x7F402010u},   // (c x 128) >> 8, truncated
        {0x01010101u, 0x01000000u, 0},
    };
    for (const auto& c : cases) {
        uint32_t p = c.pixel;
        applyAlphaMaskRow(&p, &c.mask, 1);
        EXPECT_EQ(p, c.out) << std::hex << c.pixel << " " << c.mask;
        EXPECT_EQ(f::masked(c.pixel, c.mask), c.out);
    }
}

TEST(PixelConverters, BytesPerPixelByFormat)
{
    const int32_t expected[] = {0, 0, 0, 1, 2, 2, 3, 4, 4, 0, 0};
    for (int32_t format = 0; format < 11; ++format)
        EXPECT_EQ(bytesPerPixel(format), expected[format]) << format;
    EXPECT_EQ(bytesPerPixel(-1), 0);
}

}  // namespace
}  // namespace raster_test
