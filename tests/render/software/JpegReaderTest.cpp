// The JPEG reader: colour conversions against hand values, the deblocking
// strength from the parameter and the private marker, the filter on hand-
// built planes, the size limit, truncated streams, the parser's position
// after the image, shared tables and scaled decoding.
#include <algorithm>
#include <cstring>

#include <malloc.h>

#include <gtest/gtest.h>

#include "BitmapTest.h"
#include "player/classic/model/SParser.h"
#include "render/software/JpegReader.h"
#include "tests/support/media/JpegWriter.h"
#include "tests/support/media/MediaBytes.h"

namespace raster_test {
namespace {

using mediatest::JpegColor;
using mediatest::JpegOptions;

JpegOptions flat(uint32_t width, uint32_t height, JpegColor color, std::vector<uint8_t> sample)
{
    JpegOptions o;
    o.width = width;
    o.height = height;
    o.color = color;
    o.quality = 100;
    o.lumaH = o.lumaV = 1;
    for (uint32_t i = 0; i < width * height; ++i)
        o.pixels.insert(o.pixels.end(), sample.begin(), sample.end());
    return o;
}

class JpegReading : public BitmapTest {
protected:
    // Decodes bytes into a new bitmap; null when the reader refused them.
    SBitmapCore* decodeBytes(std::span<const uint8_t> bytes, uint16_t deblocking = 0, int32_t scale = 1,
                             JpegReader* reader = nullptr)
    {
        ParserOver over(bytes);
        JpegReader own;
        JpegReader& r = reader ? *reader : own;
        bool fatal = true;
        SBitmapCore* bitmap = emptyBitmap();
        const bool ok = r.begin(&over.parser, &fatal) && r.decode(bitmap, &fatal, deblocking, false, scale);
        EXPECT_FALSE(fatal);
        lastStrength = r.lastDeblockStrength();
        lastLuma = r.lastLumaStrength();
        lastChroma = r.lastChromaStrength();
        lastPosition = over.parser.m_pos;
        return ok ? bitmap : nullptr;
    }

    int32_t lastStrength = 0, lastLuma = 0, lastChroma = 0, lastPosition = 0;
};

TEST_F(JpegReading, GreyPixelsAreReplicatedAndOpaque)
{
    SBitmapCore* bitmap = decodeBytes(mediatest::writeJpeg(flat(1, 1, JpegColor::Grey, {0x80})));
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(kArgb32, bitmap->kind);
    EXPECT_EQ(1, bitmap->width());
    EXPECT_EQ(argb(0xFF, 0x80, 0x80, 0x80), wordAt(bitmap, 0, 0));
    EXPECT_EQ(0, bitmap->hasAlpha);
}

TEST_F(JpegReading, RgbAndCmykConvertByTheirRules)
{
    // RGB stored without a transform comes back as given.
    SBitmapCore* rgb = decodeBytes(mediatest::writeJpeg(flat(8, 8, JpegColor::Rgb, {200, 100, 50})));
    ASSERT_NE(nullptr, rgb);
    EXPECT_EQ(argb(0xFF, 200, 100, 50), wordAt(rgb, 3, 5));

    // CMYK arrives inverted: each channel is c x k / 255 rounded the
    // player's way, (v + 1 + (v >> 8)) >> 8.
    struct CmykCase {
        uint8_t c, m, y, k;
        uint32_t expected;
    };
    const CmykCase cases[] = {
        {255, 128, 0, 255, argb(0xFF, 255, 128, 0)},
        {255, 128, 0, 128, argb(0xFF, 128, 64, 0)},
        {100, 200, 50, 10, argb(0xFF, 3, 7, 1)},
    };
    for (const CmykCase& c : cases) {
        SBitmapCore* cmyk = decodeBytes(mediatest::writeJpeg(flat(8, 8, JpegColor::Cmyk, {c.c, c.m, c.y, c.k})));
        ASSERT_NE(nullptr, cmyk);
        EXPECT_EQ(c.expected, wordAt(cmyk, 7, 7)) << int(c.c) << " " << int(c.k);
    }
}

TEST_F(JpegReading, YCbCrImagesComeCloseToTheirSamples)
{
    JpegOptions o = flat(16, 8, JpegColor::YCbCr, {30, 160, 220});
    SBitmapCore* bitmap = decodeBytes(mediatest::writeJpeg(o));
    ASSERT_NE(nullptr, bitmap);
    const uint32_t word = wordAt(bitmap, 9, 4);
    EXPECT_EQ(0xFFu, word >> 24);
    EXPECT_NEAR(30, (word >> 16) & 0xFF, 2);
    EXPECT_NEAR(160, (word >> 8) & 0xFF, 2);
    EXPECT_NEAR(220, word & 0xFF, 2);
}

// Luma sampling of 3 x 2 and 1 x 3 (legal, rarely written): the library's
// direct BGRA output computes bytes of such images from memory it never
// wrote, so leftover heap contents would become pixels. Decoding the same
// file twice, with the rows and every new heap block filled with a
// different pattern each time (glibc's M_PERTURB), must give the same
// opaque pixels, close to the samples. (Under the sanitizers the pattern
// is the sanitizer's own; the valgrind run of the bitmap corpus checks the
// same images there.)
TEST_F(JpegReading, UnusualLumaSamplingWritesEveryPixel)
{
    struct Sampling {
        uint8_t h, v;
    };
    for (const Sampling sampling : {Sampling{3, 2}, Sampling{1, 3}, Sampling{3, 1}, Sampling{2, 2}, Sampling{1, 1}}) {
        JpegOptions o = flat(19, 13, JpegColor::YCbCr, {60, 140, 200});
        o.quality = 95;
        o.lumaH = sampling.h;
        o.lumaV = sampling.v;
        const std::vector<uint8_t> file = mediatest::writeJpeg(o);
        std::vector<uint32_t> decoded[2];
        for (int fill = 0; fill < 2; ++fill) {
            SBitmapCore* bitmap = emptyBitmap();
            ASSERT_TRUE(bitmap->allocatePixels(kArgb32, 19, 13, nullptr, false, false));
            bitmap->lockBits(false);
            for (int32_t y = 0; y < 13; ++y)
                std::memset(bitmap->lockedRow(y), fill ? 0x5A : 0xC3, 19 * 4);
            bitmap->unlockBits();
            ParserOver over(file);
            JpegReader reader;
            bool fatal = true;
            mallopt(M_PERTURB, fill ? 0x5A : 0xC3);
            const bool ok = reader.begin(&over.parser, &fatal) && reader.decode(bitmap, &fatal, 0, false, 1);
            mallopt(M_PERTURB, 0);
            ASSERT_TRUE(ok) << int(sampling.h) << "x" << int(sampling.v);
            for (int32_t y = 0; y < 13; ++y) {
                for (int32_t x = 0; x < 19; ++x)
                    decoded[fill].push_back(wordAt(bitmap, x, y));
            }
        }
        EXPECT_TRUE(decoded[0] == decoded[1]) << int(sampling.h) << "x" << int(sampling.v)
                                              << ": pixels depend on what the rows held";
        for (const uint32_t word : decoded[0]) {
            ASSERT_EQ(0xFFu, word >> 24) << int(sampling.h) << "x" << int(sampling.v);
            ASSERT_NEAR(60, (word >> 16) & 0xFF, 3) << int(sampling.h) << "x" << int(sampling.v);
            ASSERT_NEAR(140, (word >> 8) & 0xFF, 3) << int(sampling.h) << "x" << int(sampling.v);
            ASSERT_NEAR(200, word & 0xFF, 3) << int(sampling.h) << "x" << int(sampling.v);
        }
    }
}

TEST_F(JpegReading, DeblockingStrengthComesFromTheParameterAndTheMarker)
{
    JpegOptions o;
    o.width = 40;
    o.height = 24;
    o.quality = 20;
    const std::vector<uint8_t> plain = mediatest::writeJpeg(o);

    struct StrengthCase {
        const char* name;
        std::optional<uint16_t> marker;
        uint16_t parameter;
        int32_t strength;  // -1: not deblocked
    };
    const StrengthCase cases[] = {
        {"parameter 0x0100, no marker", {}, 0x0100, 256},
        {"parameter 0, no marker", {}, 0, -1},
        {"marker 0x0200, parameter 0x0080", 0x0200, 0x0080, 0x0100},
        {"marker 0x0200, parameter 0", 0x0200, 0, 0x0200},
        {"marker 0, parameter 0", 0, 0, -1},
        {"marker 0xFFFF, parameter 0xFFFF", 0xFFFF, 0xFFFF, 0xFFFF},
    };
    std::vector<uint32_t> at256;
    for (const StrengthCase& c : cases) {
        JpegOptions marked = o;
        if (c.marker)
            marked.app14 = mediatest::deblockingMarkerData(*c.marker);
        SBitmapCore* bitmap = decodeBytes(mediatest::writeJpeg(marked), c.parameter);
        ASSERT_NE(nullptr, bitmap) << c.name;
        EXPECT_EQ(c.strength, lastStrength) << c.name;
        if (c.strength == 256) {
            if (at256.empty())
                at256 = allWords(bitmap);
            else
                EXPECT_EQ(at256, allWords(bitmap)) << c.name;
        }
    }
    SBitmapCore* undeblocked = decodeBytes(plain);
    ASSERT_NE(nullptr, undeblocked);
    EXPECT_NE(at256, allWords(undeblocked));
}

TEST_F(JpegReading, PlaneStrengthsComeFromTheQuantisationTables)
{
    JpegOptions o;
    o.width = 24;
    o.height = 16;
    o.lumaTable.assign(64, 16);   // sums to 1024
    o.chromaTable.assign(64, 8);  // sums to 512
    SBitmapCore* bitmap = decodeBytes(mediatest::writeJpeg(o), 0x0100);
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(256, lastStrength);
    EXPECT_EQ(16, lastLuma);                          // (1024 x 256) >> 14: the filter's s is 4
    EXPECT_EQ(((16 + 512) * 256) >> 14, lastChroma);  // 8

    JpegOptions grey = o;
    grey.color = JpegColor::Grey;
    ASSERT_NE(nullptr, decodeBytes(mediatest::writeJpeg(grey), 0x0100));
    EXPECT_EQ(16, lastLuma);
    EXPECT_EQ(16, lastChroma);  // no table 1: the luma strength
}

// A 24 x 16 plane whose rows (or columns) follow a profile, and the scratch
// holding its transpose (the parts the first pass does not write keep it).
struct HandPlane {
    static constexpr int32_t kWidth = 24, kHeight = 16;
    uint8_t plane[kWidth * kHeight];
    uint8_t scratch[kWidth * kHeight];

    uint8_t& at(int32_t row, int32_t column) { return plane[row * kWidth + column]; }
    uint8_t& scratchAt(int32_t row, int32_t column) { return scratch[row * kHeight + column]; }
    void transposeIntoScratch()
    {
        for (int32_t r = 0; r < kHeight; ++r)
            for (int32_t c = 0; c < kWidth; ++c)
                scratchAt(c, r) = at(r, c);
    }
    void filter(int32_t strength) { jpegDeblockPlane(kWidth, 3, 2, plane, scratch, strength); }
};

TEST(JpegDeblockPlane, RampOfTheDetailModeFadesAboveTheStrength)
{
    // Lines whose raw correction is r: p[-2] = p[-1] = 70, p[0] = p[1] = 70
    // + 4r - 2, detail around them; strength 16 gives s = 4.
    struct RampCase {
        int32_t raw, ramped;
    };
    for (const RampCase c : {RampCase {3, 3}, RampCase {5, 3}, RampCase {-5, -3}, RampCase {8, 0}, RampCase {1, 1}}) {
        HandPlane h {};
        const int32_t step = 4 * c.raw - 2;
        const int32_t profile[HandPlane::kHeight] = {10, 20, 30, 40, 50, 60, 70, 70, 70 + step, 70 + step,
                                                     71 + step + 5, 71 + step + 10, 71 + step + 15, 71 + step + 20,
                                                     71 + step + 25, 71 + step + 30};
        for (int32_t r = 0; r < HandPlane::kHeight; ++r)
            for (int32_t col = 0; col < HandPlane::kWidth; ++col)
                h.at(r, col) = static_cast<uint8_t>(profile[r]);
        h.transposeIntoScratch();
        h.filter(16);
        for (int32_t col = 0; col < HandPlane::kWidth; ++col) {
            // Columns of the last block line are not filtered.
            const int32_t d = col < 16 ? c.ramped : 0;
            EXPECT_EQ(70 + d, h.at(7, col)) << c.raw << " column " << col;
            EXPECT_EQ(70 + step - d, h.at(8, col)) << c.raw << " column " << col;
            EXPECT_EQ(profile[6], h.at(6, col));
            EXPECT_EQ(profile[9], h.at(9, col));
        }
    }
}

TEST(JpegDeblockPlane, FlatAreasBecomeNineTapAveragesEvenAtStrengthZero)
{
    HandPlane h {};
    for (int32_t r = 0; r < HandPlane::kHeight; ++r)
        for (int32_t c = 0; c < HandPlane::kWidth; ++c)
            h.at(r, c) = r < 8 ? 40 : 80;
    h.transposeIntoScratch();
    h.filter(0);
    const uint8_t expected[8] = {40, 45, 50, 55, 65, 70, 75, 80};
    for (int32_t c = 0; c < HandPlane::kWidth; ++c) {
        for (int32_t r = 0; r < HandPlane::kHeight; ++r) {
            uint8_t want = r < 8 ? 40 : 80;
            if (c < 16 && r >= 4 && r < 12)
                want = expected[r - 4];
            EXPECT_EQ(want, h.at(r, c)) << r << ", " << c;
        }
    }
}

TEST(JpegDeblockPlane, TheFirstPassFiltersVerticalEdgesIntoTheTransposedScratch)
{
    HandPlane h {};
    const uint8_t columns[HandPlane::kWidth] = {10, 20, 30, 40, 50, 60, 70, 70, 90, 90, 100, 110,
                                                120, 130, 140, 150, 150, 150, 150, 150, 150, 150, 150, 150};
    for (int32_t r = 0; r < HandPlane::kHeight; ++r)
        for (int32_t c = 0; c < HandPlane::kWidth; ++c)
            h.at(r, c) = columns[c];
    std::memset(h.scratch, 0xEE, sizeof h.scratch);
    h.filter(16);
    // Rows 0 to 7, columns 4 to 19 went through the first pass: the edge at
    // column 8 has raw correction 5 (ramped to 3), the one at 16 has -1.
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 4; c < 20; ++c) {
            uint8_t want = columns[c];
            if (c == 7)
                want = 73;
            else if (c == 8)
                want = 87;
            else if (c == 15)
                want = 149;
            else if (c == 16)
                want = 151;
            EXPECT_EQ(want, h.scratchAt(c, r)) << r << ", " << c;
        }
    }
    // Nothing outside the covered area was written.
    EXPECT_EQ(0xEE, h.scratchAt(3, 0));
    EXPECT_EQ(0xEE, h.scratchAt(20, 0));
    EXPECT_EQ(0xEE, h.scratchAt(10, 8));
}

TEST_F(JpegReading, OutputSidesOf8192AreRefused)
{
    JpegOptions wide;
    wide.width = 8192;
    wide.height = 1;
    wide.color = JpegColor::Grey;
    SBitmapCore* refused = emptyBitmap();
    {
        const std::vector<uint8_t> bytes = mediatest::writeJpeg(wide);
        ParserOver over(bytes);
        JpegReader reader;
        bool fatal = true;
        ASSERT_TRUE(reader.begin(&over.parser, &fatal));
        EXPECT_EQ(8192, reader.imageWidth());
        EXPECT_FALSE(reader.decode(refused, &fatal, 0, false, 1));
        EXPECT_FALSE(fatal);
        EXPECT_EQ(nullptr, refused->pixels);
    }
    wide.width = 8191;
    SBitmapCore* widest = decodeBytes(mediatest::writeJpeg(wide));
    ASSERT_NE(nullptr, widest);
    EXPECT_EQ(8191, widest->width());
    // At half scale the same image fits.
    wide.width = 8192;
    SBitmapCore* half = decodeBytes(mediatest::writeJpeg(wide), 0, 2);
    ASSERT_NE(nullptr, half);
    EXPECT_EQ(4096, half->width());
}

TEST_F(JpegReading, ATruncatedStreamEndsThroughTheInsertedEndMarker)
{
    JpegOptions o;
    o.width = 64;
    o.height = 64;
    const std::vector<uint8_t> whole = mediatest::writeJpeg(o);
    SBitmapCore* full = decodeBytes(whole);
    ASSERT_NE(nullptr, full);
    const std::vector<uint32_t> fullWords = allWords(full);

    // Cut halfway through the entropy-coded data after the start of scan.
    size_t scan = 0;
    for (size_t i = 0; i + 1 < whole.size() && !scan; ++i)
        scan = whole[i] == 0xFF && whole[i + 1] == 0xDA ? i : 0;
    ASSERT_NE(0u, scan);
    SBitmapCore* cut = decodeBytes(mediatest::truncated(whole, scan + (whole.size() - scan) / 2));
    ASSERT_NE(nullptr, cut);
    const std::vector<uint32_t> cutWords = allWords(cut);
    ASSERT_EQ(fullWords.size(), cutWords.size());
    // The first MCU row came in whole.
    EXPECT_TRUE(std::equal(fullWords.begin(), fullWords.begin() + 64 * 16, cutWords.begin()));
    EXPECT_NE(fullWords, cutWords);

    // A stream cut inside its header is refused.
    EXPECT_EQ(nullptr, decodeBytes(mediatest::truncated(whole, scan - 20)));
    EXPECT_EQ(nullptr, decodeBytes(std::vector<uint8_t> {0x12, 0x34}));
}

TEST_F(JpegReading, AfterTheImageTheParserStandsPastTrailingAppMarkers)
{
    JpegOptions o;
    o.width = 17;
    o.height = 9;
    const std::vector<uint8_t> image = mediatest::writeJpeg(o);
    const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x06, 'a', 'b', 'c', 'd'};
    const std::vector<uint8_t> app15 = {0xFF, 0xEF, 0x00, 0x02};
    const std::vector<uint8_t> alpha = {0x78, 0x9C, 0x01, 0x02, 0x03};
    const auto bytes = mediatest::concatenated({image, app1, app15, alpha});
    ASSERT_NE(nullptr, decodeBytes(bytes));
    EXPECT_EQ(static_cast<int32_t>(image.size() + app1.size() + app15.size()), lastPosition);

    // A marker that does not fit before the end is left where it is.
    const std::vector<uint8_t> overlong = {0xFF, 0xE2, 0x00, 0x40, 1, 2};
    ASSERT_NE(nullptr, decodeBytes(mediatest::concatenated({image, overlong})));
    EXPECT_EQ(static_cast<int32_t>(image.size()), lastPosition);
    // Anything else stops the walk at once.
    ASSERT_NE(nullptr, decodeBytes(mediatest::concatenated({image, alpha, app1})));
    EXPECT_EQ(static_cast<int32_t>(image.size()), lastPosition);
}

TEST_F(JpegReading, SharedTablesDecodeAbbreviatedImages)
{
    JpegOptions o;
    o.width = 20;
    o.height = 12;
    o.seed = 7;
    const std::vector<uint8_t> tables = mediatest::writeJpegTablesOnly(o);
    const std::vector<uint8_t> image = mediatest::writeAbbreviatedJpeg(o);
    const std::vector<uint8_t> complete = mediatest::writeJpeg(o);

    ParserOver tablesParser(tables);
    JpegReader shared;
    bool fatal = true;
    ASSERT_TRUE(shared.begin(&tablesParser.parser, &fatal));
    for (int round = 0; round < 2; ++round) {
        ParserOver imageParser(image);
        shared.setSource(&imageParser.parser);
        SBitmapCore* bitmap = emptyBitmap();
        ASSERT_TRUE(shared.decode(bitmap, &fatal, 0, false, 1)) << round;
        SBitmapCore* reference = decodeBytes(complete);
        ASSERT_NE(nullptr, reference);
        EXPECT_EQ(allWords(reference), allWords(bitmap)) << round;
    }
    // Without the tables the image cannot be decoded.
    EXPECT_EQ(nullptr, decodeBytes(image));
    // Tables and image in one stream, one after the other, decode too.
    SBitmapCore* joined = decodeBytes(mediatest::concatenated({tables, image}));
    ASSERT_NE(nullptr, joined);
    EXPECT_EQ(20, joined->width());
}

TEST_F(JpegReading, ScaledDecodingRoundsTheSizeUp)
{
    JpegOptions o;
    o.width = 61;
    o.height = 33;
    o.progressive = true;
    const std::vector<uint8_t> bytes = mediatest::writeJpeg(o);
    for (const int32_t scale : {1, 2, 4, 8}) {
        SBitmapCore* bitmap = decodeBytes(bytes, 0, scale);
        ASSERT_NE(nullptr, bitmap) << scale;
        EXPECT_EQ((61 + scale - 1) / scale, bitmap->width()) << scale;
        EXPECT_EQ((33 + scale - 1) / scale, bitmap->height()) << scale;
    }
}

TEST_F(JpegReading, HeadersSizeTheBitmapWithoutPixels)
{
    JpegOptions o;
    o.width = 13;
    o.height = 6;
    const std::vector<uint8_t> bytes = mediatest::writeJpeg(o);
    ParserOver over(bytes);
    JpegReader reader;
    bool fatal = true;
    ASSERT_TRUE(reader.begin(&over.parser, &fatal));
    SBitmapCore* bitmap = emptyBitmap();
    ASSERT_TRUE(reader.readHeaderInto(bitmap, false, &fatal));
    EXPECT_EQ(kArgb32, bitmap->kind);
    EXPECT_EQ(13, bitmap->width());
    EXPECT_EQ(52, bitmap->rowBytes);
    EXPECT_EQ(nullptr, bitmap->pixels);
    // 16-bit output as well (the readers can deliver it; the tags never ask).
    ASSERT_TRUE(reader.decode(bitmap, &fatal, 0, false, 1));
    SBitmapCore* sixteen = emptyBitmap();
    ParserOver again(bytes);
    JpegReader second;
    ASSERT_TRUE(second.begin(&again.parser, &fatal));
    ASSERT_TRUE(second.decode(sixteen, &fatal, 0, true, 1));
    EXPECT_EQ(kRgb555, sixteen->kind);
    uint16_t word = 0;
    std::memcpy(&word, sixteen->pixels + sixteen->rowBytes * 2 + 2 * 5, 2);
    // Pixel (5, 2) takes the dither of matrix row 2, column 1: 3 is added to
    // each channel before it keeps five bits.
    const uint32_t wide = wordAt(bitmap, 5, 2);
    const auto five = [wide](int shift) { return std::min<uint32_t>(((wide >> shift) & 0xFF) + 3, 255) >> 3; };
    EXPECT_EQ(five(16) << 10 | five(8) << 5 | five(0), word);
}

}  // namespace
}  // namespace raster_test
