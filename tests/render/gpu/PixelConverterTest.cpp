// Pixel converters: reading and writing every upload layout through the
// canonical red, green, blue, alpha form, the ordered dither, and the
// nearest-pixel scaler.
#include "render/gpu/renderer/PixelConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 4>;

// The converter works directly on the vector's storage, so the vector must outlive it and must not
// grow meanwhile. The returned pointer is owned by the caller, hence the unique_ptr.
std::unique_ptr<PixelConverterDescription> converterOver(int32_t format, std::vector<uint8_t>& bytes, int32_t stride,
                                                         int32_t width, int32_t height,
                                                         const uint32_t* palette = nullptr) {
    return std::unique_ptr<PixelConverterDescription>(
        createConverter(format, bytes.data(), stride, width, height, palette));
}

// The bytes are taken by value, which keeps them alive for the converter's whole life. The row is
// made x + 1 pixels wide, so that column x is its last.
Rgba readOne(int32_t format, std::vector<uint8_t> bytes, const uint32_t* palette = nullptr, int32_t x = 0) {
    auto c = converterOver(format, bytes, static_cast<int32_t>(bytes.size()), x + 1, 1, palette);
    Rgba out{};
    c->readRow(x, 0, out.data(), 1);
    return out;
}

TEST(PixelConverter, SixteenBitWordsExpandTheirFields) {
    struct Case {
        int32_t format;
        uint16_t word;
        Rgba expected;
    };
    // Fields of n bits expand to (v << (8 - n)) | (v & low bits).
    const auto five = [](uint32_t v) { return static_cast<uint8_t>((v << 3) | (v & 7)); };
    // For example five(9) = 72 | 1 = 73 and six(33) = 132 | 1 = 133. The low bits are repeated,
    // not the high ones: five(16) is 128, where repeating the top bits would give 132. Zero and
    // the largest field still map to 0 and 255.
    const auto six = [](uint32_t v) { return static_cast<uint8_t>((v << 2) | (v & 3)); };
    // Formats 5 and 6 take alpha from the top bit, so 0x7FFF is transparent white and 0x8000
    // opaque black. Format 7 has the same fields but reads as opaque either way. Format 4 has red
    // in its top four bits and alpha in its lowest.
    const Case cases[] = {
        {8, 0xFFFF, {255, 255, 255, 255}},
        {8, 0x0000, {0, 0, 0, 255}},
        {8, 0xF800, {255, 0, 0, 255}},
        {8, static_cast<uint16_t>(9 << 11 | 33 << 5 | 17), {five(9), six(33), five(17), 255}},
        {7, 0x8000, {0, 0, 0, 255}},  // the top bit is ignored
        {7, static_cast<uint16_t>(3 << 10 | 20 << 5 | 30), {five(3), five(20), five(30), 255}},
        {5, 0x7FFF, {255, 255, 255, 0}},
        {6, 0x8000, {0, 0, 0, 255}},
        {4, 0x1234, {0x11, 0x22, 0x33, 0x44}},
        {4, 0xF00F, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " word " << std::hex << c.word);
        // Words are stored low byte first: 0x1234 becomes 0x34, 0x12.
        EXPECT_EQ(c.expected, readOne(c.format, {static_cast<uint8_t>(c.word), static_cast<uint8_t>(c.word >> 8)}));
    }
}

TEST(PixelConverter, ByteLayoutsPlaceTheirChannels) {
    const std::vector<uint8_t> pixel = {10, 20, 30, 40};
    struct Case {
        int32_t format;
        Rgba expected;
    };
    // Formats 11 and 12 both swap red and blue and keep alpha. Formats 13, 10 and 9 have no alpha
    // and read as 255, whatever the fourth byte holds. Format 14 is a single byte copied to all
    // four channels.
    const Case cases[] = {
        {15, {10, 20, 30, 40}}, {13, {10, 20, 30, 255}}, {11, {30, 20, 10, 40}}, {12, {30, 20, 10, 40}},
        {10, {30, 20, 10, 255}}, {9, {10, 20, 30, 255}},  {14, {10, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // All four bytes are passed even to the narrower layouts, which read only their first one
        // or three.
        EXPECT_EQ(c.expected, readOne(c.format, pixel));
    }
}

TEST(PixelConverter, PaletteIndicesArePackedMostSignificantFirst) {
    // Entry i: bytes B, G, R, A in memory = 0xAARRGGBB words.
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i) {
        // Each channel gets its own function of i, so a swapped channel or a wrong index shows.
        // Entry 1 is 0xFE010307 and must read as red 1, green 3, blue 7, alpha 254.
        palette[i] = (255 - i) << 24 | i << 16 | (i * 3 & 0xFF) << 8 | (i * 7 & 0xFF);
    }
    const auto entry = [&](uint32_t i) {
        const uint32_t w = palette[i];
        return Rgba{static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w),
                    static_cast<uint8_t>(w >> 24)};
    };
    struct Case {
        int32_t format;
        std::vector<uint8_t> row;
        std::vector<uint32_t> indices;
    };
    // The leftmost pixel is in the highest bits: 0x1B is 00 01 10 11, giving 0, 1, 2, 3 at two
    // bits each, and 0xA5 is 10100101 at one bit each.
    const Case cases[] = {
        {2, {0x12, 0x34}, {1, 2, 3, 4}},
        {1, {0x1B}, {0, 1, 2, 3}},
        {0, {0xA5}, {1, 0, 1, 0, 0, 1, 0, 1}},
        {3, {0, 200, 255}, {0, 200, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // A copy, so that c.row stays as the reference for the write check at the end.
        std::vector<uint8_t> row = c.row;
        const auto count = static_cast<int32_t>(c.indices.size());
        auto conv = converterOver(c.format, row, static_cast<int32_t>(row.size()), count, 1, palette.data());
        std::vector<uint8_t> out(static_cast<size_t>(count) * 4);
        conv->readRow(0, 0, out.data(), count);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(entry(c.indices[static_cast<size_t>(i)]), (Rgba{out[i * 4], out[i * 4 + 1], out[i * 4 + 2],
                                                                      out[i * 4 + 3]}))
                << "pixel " << i;
        }
        // A run that starts inside a byte reads the same indices.
        if (count > 1) {
            Rgba second{};
            conv->readRow(1, 0, second.data(), 1);
            EXPECT_EQ(entry(c.indices[1]), second);
        }
        // Palette layouts are never written.
        uint8_t white[4] = {255, 255, 255, 255};
        conv->writeRow(0, 0, white, 1);
        EXPECT_EQ(c.row, row);
    }
}

TEST(PixelConverter, WritingWithoutAlphaKeepsTheFourthByte) {
    for (const int32_t format : {10, 13}) {
        SCOPED_TRACE(format);
        // The fourth bytes differ from the alphas 0 and 7 written below, so storing alpha by
        // mistake would be noticed.
        std::vector<uint8_t> bytes = {1, 2, 3, 0x5A, 4, 5, 6, 0xA5};
        auto conv = converterOver(format, bytes, 8, 2, 1);
        uint8_t rgba[8] = {100, 110, 120, 0, 130, 140, 150, 7};
        conv->writeRow(0, 0, rgba, 2);
        EXPECT_EQ(0x5A, bytes[3]);
        EXPECT_EQ(0xA5, bytes[7]);
        Rgba back{};
        conv->readRow(1, 0, back.data(), 1);
        // Alpha reads as 255, neither the 7 that was passed in nor the 0xA5 still in memory.
        EXPECT_EQ((Rgba{130, 140, 150, 255}), back);
    }
}

// Values every layout holds exactly come back unchanged after a write.
TEST(PixelConverter, RepresentableValuesRoundTrip) {
    struct Case {
        int32_t format;
        int32_t bytesPerPixel;
        Rgba value;
    };
    const auto five = [](uint32_t v) { return static_cast<uint8_t>((v << 3) | (v & 7)); };
    const auto six = [](uint32_t v) { return static_cast<uint8_t>((v << 2) | (v & 3)); };
    // The 16-bit values are built from field values, five(21) = 173 for one, so nothing is lost in
    // packing. Format 14 needs four equal channels, having one byte for all of them. Format 4 is
    // absent because its writer dithers: 0x44 with 12 added is 0x50, which comes back as 0x55.
    const Case cases[] = {
        {15, 4, {1, 2, 3, 4}},         {13, 4, {1, 2, 3, 255}},      {12, 4, {9, 8, 7, 6}},
        {11, 4, {9, 8, 7, 6}},         {10, 4, {9, 8, 7, 255}},      {9, 3, {200, 100, 50, 255}},
        {14, 1, {77, 77, 77, 77}},     {8, 2, {five(21), six(40), five(3), 255}},
        {7, 2, {five(21), five(9), five(3), 255}}, {5, 2, {five(21), five(9), five(3), 255}},
        {6, 2, {five(1), five(30), five(31), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const int32_t width = 5;
        const int32_t height = 3;
        // The three extra bytes make the stride differ from the pixel width: with 4-byte pixels it
        // is 23 and row 2 starts at byte 46. A converter that worked out rows from the width alone
        // would write into row 1.
        const int32_t stride = width * c.bytesPerPixel + 3;  // padded rows
        std::vector<uint8_t> bytes(static_cast<size_t>(stride * height), 0);
        auto conv = converterOver(c.format, bytes, stride, width, height);
        std::vector<uint8_t> run;
        for (int32_t i = 0; i < width; ++i) {
            run.insert(run.end(), c.value.begin(), c.value.end());
        }
        conv->writeRow(0, 2, run.data(), width);
        std::vector<uint8_t> back(run.size());
        conv->readRow(0, 2, back.data(), width);
        EXPECT_EQ(run, back);
        // Rows other than the written one stay zero.
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 2 * stride, [](uint8_t b) { return b == 0; }));
    }
}

TEST(PixelConverter, FourBitWriterDithersBeforeTruncating) {
    std::vector<uint8_t> bytes(4 * 4 * 2);
    // Four pixels of two bytes make a stride of 8, so row 1 starts at byte 8.
    auto conv = converterOver(4, bytes, 8, 4, 4);
    for (int32_t y = 0; y < 4; ++y) {
        std::vector<uint8_t> white(16, 255);
        conv->writeRow(0, y, white.data(), 4);
    }
    for (size_t i = 0; i < bytes.size(); i += 2) {
        // White must stay white wherever it lies, so the addition has to saturate. If 255 + 12
        // wrapped to 11, the level would fall to 0.
        EXPECT_EQ(0xFFFF, bytes[i] | bytes[i + 1] << 8) << "pixel " << i / 2;
    }
    // 8 + the dither at row 1, column 1 (4) stays below 16: level 0; at
    // column 0 (12) it reaches 20: level 1.
    std::vector<uint8_t> grey(8, 8);
    conv->writeRow(0, 1, grey.data(), 2);
    // All four fields are 1, alpha included: the dither is added to every channel of the pixel.
    EXPECT_EQ(0x1111, bytes[8] | bytes[9] << 8);
    EXPECT_EQ(0x0000, bytes[10] | bytes[11] << 8);
}

TEST(PixelConverter, OrderedDitherAddsItsMatrixSaturating) {
    uint8_t run[8] = {250, 0, 100, 255, 0, 0, 0, 0};
    // The arguments after the run are the starting column, the row and the number of pixels.
    addOrderedDither(run, 1, 2, 2);
    // Row 2 is (3, 11, 1, 9): column 1 adds 11, column 2 adds 1.
    EXPECT_EQ(255, run[0]);
    EXPECT_EQ(11, run[1]);
    EXPECT_EQ(111, run[2]);
    // Alpha receives the dither as well; it only looks unchanged because it was already at 255.
    EXPECT_EQ(255, run[3]);
    EXPECT_EQ(1, run[4]);
    // Column 3 + 1 wraps to column 0 of the row.
    uint8_t wrap[8] = {};
    addOrderedDither(wrap, 3, 3, 2);
    // Row 3 adds 5 at column 3 and 15 at column 0.
    EXPECT_EQ(5, wrap[0]);
    EXPECT_EQ(15, wrap[4]);
}

TEST(PixelConverter, CodesOutsideTheTableHaveNoConverter) {
    uint8_t byte = 0;
    // -1 and 16 lie just outside the two ends of the valid codes 0 to 15.
    for (const int32_t format : {-1, 16, 17, 1000}) {
        EXPECT_EQ(nullptr, createConverter(format, &byte, 1, 1, 1, nullptr)) << format;
    }
    for (int32_t format = 0; format < 16; ++format) {
        // A converter can be made with no palette and with a buffer smaller than its pixel. That
        // is acceptable here only because nothing is read or written through it.
        std::unique_ptr<PixelConverterDescription> c(createConverter(format, &byte, 1, 1, 1, nullptr));
        EXPECT_NE(nullptr, c) << format;
    }
}

TEST(PixelConverter, ScalingPicksTheNearestSourcePixel) {
    // A source whose every pixel names its own column and row.
    const int32_t sw = 4096;
    const int32_t sh = 16;
    std::vector<uint8_t> source(static_cast<size_t>(sw) * sh * 4);
    for (int32_t y = 0; y < sh; ++y) {
        for (int32_t x = 0; x < sw; ++x) {
            uint8_t* p = &source[(static_cast<size_t>(y) * sw + static_cast<size_t>(x)) * 4];
            // A column number does not fit in one byte, so red holds its low part and green its
            // high part: column 300 is 44 and 1.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(x >> 8);
            p[2] = static_cast<uint8_t>(y);
            p[3] = 255;
        }
    }
    struct Case {
        int32_t dw, dh;
    };
    // The sizes cover halving, an unchanged copy, a shrink by uneven factors, doubling, and a
    // target without rows.
    for (const Case c : {Case{2048, 16}, Case{4096, 16}, Case{3000, 5}, Case{8192, 32}, Case{4096, 0}}) {
        SCOPED_TRACE(testing::Message() << c.dw << " x " << c.dh);
        auto from = converterOver(15, source, sw * 4, sw, sh);
        // At least one row is allocated, so that out[0] exists to be checked when the height is 0.
        std::vector<uint8_t> out(static_cast<size_t>(c.dw) * std::max(c.dh, 1) * 4, 0xEE);
        auto to = converterOver(15, out, c.dw * 4, c.dw, c.dh);
        // Scaling to a height of 0 counts as success; it simply writes nothing.
        EXPECT_TRUE(scalePixels(*from, *to));
        // The step has 8 fractional bits and is truncated. For 3000 columns it is 1048576 / 3000 =
        // 349, so column 2999 takes source column 2999 * 349 >> 8 = 4088. The exact ratio would
        // give 4094, so a more precise scaler would fail here.
        const int64_t xStep = int64_t{sw} * 256 / c.dw;
        // A height of 0 must not be divided by; the row loop below then does not run at all.
        const int64_t yStep = c.dh ? int64_t{sh} * 256 / c.dh : 0;
        for (int32_t y = 0; y < c.dh; ++y) {
            for (int32_t x = 0; x < c.dw; x += 7) {
                const uint8_t* p = &out[(static_cast<size_t>(y) * c.dw + static_cast<size_t>(x)) * 4];
                // The shift rounds down, so the pixel chosen is the one containing the position.
                const int64_t sx = x * xStep >> 8;
                const int64_t sy = y * yStep >> 8;
                ASSERT_EQ(sx, p[0] | p[1] << 8) << x << "," << y;
                ASSERT_EQ(sy, p[2]) << x << "," << y;
            }
        }
        if (c.dh == 0) {
            // The fill byte is still there, so not even the first pixel was written.
            EXPECT_EQ(0xEE, out[0]);
        }
    }
}

TEST(PixelConverter, ColourToFloatsDividesEachChannel) {
    float f[4];
    // The word is 0xAARRGGBB while the floats come out as red, green, blue, alpha, so the leading
    // 0x80 ends up last, as 128 / 255.
    colorToFloats(0x80FF3300u, f);
    EXPECT_FLOAT_EQ(1.0f, f[0]);
    EXPECT_FLOAT_EQ(0x33 / 255.0f, f[1]);
    EXPECT_FLOAT_EQ(0.0f, f[2]);
    EXPECT_FLOAT_EQ(128 / 255.0f, f[3]);
}

}  // namespace
