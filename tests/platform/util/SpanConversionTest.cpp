// The dithered 15-bit span converters: the dither table, the quantisation's
// edge values and pattern, bit 15, alignment and span lengths against a
// pixel-by-pixel model, and the blend's special alphas, its worked example,
// all 256 x 256 alpha/value pairs against a floating-point reference, and a
// source that is not premultiplied.
#include "platform/util/SpanConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

int ditherAt(int row, int column)
{
    return int(ditherTable4x4[row & 3][column & 3] & 0xFF);
}

// The model: each channel min(v + d, 255) >> 3.
uint16_t model15(uint32_t pixel, int d)
{
    auto q = [&](int shift) { return uint32_t(std::min(int((pixel >> shift) & 0xFF) + d, 255) >> 3); };
    return uint16_t((q(16) << 10) | (q(8) << 5) | q(0));
}

int channel(uint16_t p, int which)
{
    return (p >> (which * 5)) & 31;
}

// A destination row with guard pixels on both sides.
struct Row {
    std::vector<uint16_t> words = std::vector<uint16_t>(64, 0xBEEF);
    uint16_t* at(int offset) { return words.data() + 8 + offset; }
};

void convert(uint16_t* out, const uint32_t* in, int count, int row, int column, bool blend = false)
{
    SpanConversion span{out, in, count, row, column};
    blend ? blendRowARGB32Over15(&span) : convertRowXRGB32To15(&span);
}

}  // namespace

TEST(SpanConversionTest, TheDitherTableHoldsEachValueTwiceRepeatedInThreeBytes)
{
    int seen[8] = {};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const uint32_t word = ditherTable4x4[r][c];
            const uint32_t d = word & 0xFF;
            ASSERT_LT(d, 8u);
            EXPECT_EQ(word, d * 0x010101u);
            ++seen[d];
        }
    }
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(seen[d], 2) << d;
}

TEST(SpanConversionTest, EdgeValuesAndTheDitherPatternOfEveryPosition)
{
    // Channel 4 reaches 8 (and so 1) exactly where the dither value is 4
    // or more.
    const bool ones[4][4] = {{1, 0, 1, 0}, {0, 1, 1, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            for (const bool blend : {false, true}) {
                struct Case {
                    uint32_t source;
                    int expected;
                } cases[] = {{0xFF000000, 0}, {0xFFFFFFFF, 31}, {0xFF040404, ones[row][column] ? 1 : 0},
                             {0x00FFFFFF | 0xFF000000u, 31}};
                for (const Case& c : cases) {
                    uint16_t out = 0x7FFF;
                    convert(&out, &c.source, 1, row, column, blend);
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_EQ(channel(out, ch), c.expected) << row << column << blend << std::hex << c.source;
                    EXPECT_EQ(out & 0x8000, 0);
                }
            }
        }
    }
    // The opaque converter ignores the top byte: bit 15 stays zero.
    const uint32_t tops[] = {0x00123456, 0x80FFFFFF, 0xFFABCDEF};
    for (const uint32_t source : tops) {
        uint16_t out = 0xFFFF;
        convert(&out, &source, 1, 0, 0);
        EXPECT_EQ(out, model15(source, ditherAt(0, 0)));
        EXPECT_EQ(out & 0x8000, 0);
    }
}

TEST(SpanConversionTest, SpansOfEveryLengthAndAlignmentEqualPixelByPixelConversion)
{
    std::mt19937 random(30170);
    std::vector<uint32_t> source(40);
    for (uint32_t& p : source)
        p = random();
    for (int start = 0; start < 4; ++start) {
        for (int count = 0; count <= 33; ++count) {
            for (int column = 0; column < 8; column += 3) {
                Row row;
                convert(row.at(start), source.data(), count, 5, column);
                for (int k = -8; k < 40; ++k) {
                    const uint16_t expected =
                        k >= 0 && k < count ? model15(source[k], ditherAt(5, column + k)) : uint16_t(0xBEEF);
                    ASSERT_EQ(*row.at(start + k), expected) << "start " << start << " count " << count << " k " << k;
                }
            }
        }
    }
}

// Blends of every length, alignment and column over destinations of any
// sixteen bits (bit 15 set included) equal blends of one pixel at a time:
// the wide path and the pixel path agree, and alpha 0 keeps all sixteen bits.
TEST(SpanConversionTest, BlendSpansOfEveryLengthEqualPixelByPixelBlends)
{
    std::mt19937 random(301701);
    std::vector<uint32_t> source(40);
    std::vector<uint16_t> under(48);
    for (int round = 0; round < 8; ++round) {
        for (uint32_t& p : source) {
            const uint32_t pick = random() % 4;
            const uint32_t alpha = pick == 0 ? 0 : pick == 1 ? 255 : random() & 0xFF;
            p = (alpha << 24) | (random() & 0x00FFFFFF);
        }
        for (uint16_t& p : under)
            p = static_cast<uint16_t>(random());
        for (int start = 0; start < 4; ++start) {
            for (int count = 0; count <= 33; ++count) {
                for (int column = 0; column < 8; column += 3) {
                    Row wide;
                    Row single;
                    for (int k = 0; k < 40; ++k)
                        *wide.at(start + k) = *single.at(start + k) = under[k];
                    convert(wide.at(start), source.data(), count, round, column, true);
                    for (int k = 0; k < count; ++k)
                        convert(single.at(start + k), &source[k], 1, round, column + k, true);
                    for (int k = -8; k < 40; ++k)
                        ASSERT_EQ(*wide.at(start + k), *single.at(start + k))
                                << "round " << round << " start " << start << " count " << count << " k " << k;
                }
            }
        }
    }
}

TEST(SpanConversionTest, BlendAlphaZeroKeepsThePixelAndAlpha255IsTheOpaqueConversion)
{
    const uint32_t source[] = {0x00FFFFFF, 0xFF040404, 0x00000000, 0xFF040404};
    Row blended;
    std::fill(blended.words.begin(), blended.words.end(), uint16_t(0x1234));
    convert(blended.at(0), source, 4, 0, 0, true);
    EXPECT_EQ(*blended.at(0), 0x1234);
    EXPECT_EQ(*blended.at(2), 0x1234);
    // The opaque pixels took columns 1 and 3 (after the skipped ones).
    EXPECT_EQ(*blended.at(1), model15(source[1], ditherAt(0, 1)));
    EXPECT_EQ(*blended.at(3), model15(source[3], ditherAt(0, 3)));
    EXPECT_EQ(*blended.at(4), 0x1234);
    Row opaque;
    convert(opaque.at(0), source + 1, 1, 0, 1);
    EXPECT_EQ(*opaque.at(0), *blended.at(1));
}

TEST(SpanConversionTest, BlendOfHalfGreyOverWhiteStores23Or24ByTheDither)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            uint16_t out = 0x7FFF;
            const uint32_t source = 0x80404040;
            convert(&out, &source, 1, row, column, true);
            const int expected = ditherAt(row, column) < 4 ? 23 : 24;
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(channel(out, ch), expected) << row << column;
        }
    }
}

TEST(SpanConversionTest, BlendMatchesAFloatingPointOverForEveryAlphaAndValue)
{
    // Source channel v premultiplied by alpha over every destination value,
    // against source + destination x (1 - alpha) in doubles: at most one
    // step of the 5-bit result apart (the blend truncates twice).
    int worst = 0;
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            const uint32_t premultiplied = uint32_t(v * a / 255);
            const uint32_t source = (uint32_t(a) << 24) | premultiplied * 0x010101u;
            for (const int x : {0, 16, 31}) {
                const uint16_t destination = uint16_t((x << 10) | (x << 5) | x);
                for (int column = 0; column < 4; ++column) {
                    uint16_t out = destination;
                    convert(&out, &source, 1, 2, column, true);
                    const int d = ditherAt(2, column);
                    double ideal = a == 0 ? x * 8.0 : premultiplied + x * 8.0 * (256 - a) / 256.0;
                    if (a == 0)
                        ideal = -1;  // unchanged
                    for (int ch = 0; ch < 3; ++ch) {
                        const int got = channel(out, ch);
                        const int want = ideal < 0 ? x : std::min(int(std::floor(ideal)) + d, 255) >> 3;
                        worst = std::max(worst, std::abs(got - want));
                        ASSERT_LE(std::abs(got - want), 1) << "a " << a << " v " << v << " x " << x;
                    }
                }
            }
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(SpanConversionTest, ASourceThatIsNotPremultipliedSaturatesInsteadOfCarryingIntoTheNextChannel)
{
    // Blue 255 at alpha 1 over white would sum past 255; the channel
    // saturates and red and green keep their own values.
    const uint32_t source = 0x010000FF;
    uint16_t out = uint16_t((31 << 10) | (0 << 5) | 31);
    convert(&out, &source, 1, 3, 0, true);
    // Blue saturates; green would be 1 if blue carried; red is white scaled
    // by 255/256 (its own channel only).
    EXPECT_EQ(channel(out, 0), 31);
    EXPECT_EQ(channel(out, 1), 0);
    EXPECT_EQ(channel(out, 2), ((248 * 255 >> 8) + ditherAt(3, 0)) >> 3);
}
