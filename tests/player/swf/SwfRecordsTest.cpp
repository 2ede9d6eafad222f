/*
 * Checks the packed records that many tags share: rectangles, matrices, colour transforms and
 * colours. Small records are compared with bit strings written out by hand; others are read back
 * through swfcheck so that widths and flags can be tested one at a time. Optional members follow
 * one pattern throughout: unset, the writer picks the smallest width or the needed flags; set, the
 * given choice is used, and a width that cannot hold the values throws.
 */
#include "tests/support/swf/SwfRecords.h"

#include "tests/player/swf/SwfTestReader.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace swftest {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SwfRecordsTest, RectUsesTheSmallestWidthThatHoldsAllFourFields)
{
    // 11000 needs 14 bits and a sign, so the width is 15. 5 + 4 × 15 = 65 bits take nine bytes.
    EXPECT_EQ((Bytes {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}), rectBytes({0, 11000, 0, 8000, {}}));
    EXPECT_EQ(Bytes {0x00}, rectBytes({}));
    // 5 width bits, then -20, 20, -1, 0 in 6 bits each.
    EXPECT_EQ(swfcheck::fromBits("00110 101100 010100 111111 000000"), rectBytes({-20, 20, -1, 0, {}}));
}

TEST(SwfRecordsTest, RectWidthCanBeForcedFromTheMinimumTo31)
{
    // 200 would fit in 9 bits; the forced 15 has to survive in the width field and in the size.
    const Bytes forced = rectBytes({0, 200, 0, 200, 15});
    EXPECT_EQ(9u, forced.size());
    swfcheck::Reader r(forced);
    const auto read = swfcheck::readRect(r);
    EXPECT_EQ(15u, read.bits);
    EXPECT_EQ(200, read.xmax);
    EXPECT_EQ(200, read.ymax);

    // The loop starts at 2 because the value 1 needs a sign bit as well.
    for (unsigned bits = 2; bits <= 31; ++bits) {
        const Bytes bytes = rectBytes({-1, 1, 0, 1, bits});
        EXPECT_EQ((5 + 4 * bits + 7) / 8, bytes.size()) << bits;
        swfcheck::Reader back(bytes);
        const auto rect = swfcheck::readRect(back);
        EXPECT_EQ(bits, rect.bits);
        EXPECT_EQ(-1, rect.xmin);
        EXPECT_EQ(1, rect.ymax);
    }
    // An explicit width of 0 is valid as long as all four values are 0.
    EXPECT_EQ(Bytes {0x00}, rectBytes({0, 0, 0, 0, 0}));
    EXPECT_THROW(rectBytes({0, 1, 0, 0, 1}), std::out_of_range);   // 1 needs 2 signed bits
    EXPECT_THROW(rectBytes({0, 0, 0, 0, 32}), std::out_of_range);  // the width field holds 5 bits
}

TEST(SwfRecordsTest, MatrixFlagsFollowTheValuesUnlessForced)
{
    // Two clear flags and a translation width of 0 make 7 bits, padded to one byte.
    EXPECT_EQ(Bytes {0x00}, matrixBytes({}));
    // Translation only: 0 0, 7 bits, 20 and 40.
    EXPECT_EQ(swfcheck::fromBits("0 0 00111 0010100 0101000"), matrixBytes(Matrix::translation(20, 40)));
    // Scale 0.5 and 2.0: 0x8000 and 0x20000 need 19 bits.
    EXPECT_EQ(swfcheck::fromBits("1 10011 0001000000000000000 0100000000000000000 0 00000"),
              matrixBytes(Matrix::scaling(0.5, 2.0)));

    Matrix rotated;
    // 0x10000 is 1.0 in 16.16. The scale keeps its default of 1.0, so its flag stays clear.
    rotated.rotateSkew0 = 0x10000;
    rotated.rotateSkew1 = -0x10000;
    const Bytes rotatedBytes = matrixBytes(rotated);
    swfcheck::Reader r(rotatedBytes);
    const auto read = swfcheck::readMatrix(r);
    EXPECT_FALSE(read.hasScale);
    EXPECT_TRUE(read.hasRotate);
    EXPECT_EQ(0x10000, read.skew0);
    EXPECT_EQ(-0x10000, read.skew1);

    Matrix forced;
    // Forcing the flags writes the defaults out: scale 1.0 and skew 0.
    forced.hasScale = true;
    forced.hasRotate = true;
    forced.translateBits = 4;
    const Bytes forcedBytes = matrixBytes(forced);
    swfcheck::Reader f(forcedBytes);
    const auto forcedRead = swfcheck::readMatrix(f);
    EXPECT_TRUE(forcedRead.hasScale);
    EXPECT_EQ(0x10000, forcedRead.scaleX);
    EXPECT_TRUE(forcedRead.hasRotate);
    EXPECT_EQ(0, forcedRead.skew0);

    Matrix dropped = rotated;
    // Clearing the flag drops the skew values without an error, which leaves the bytes of an
    // identity matrix.
    dropped.hasRotate = false;
    EXPECT_EQ(Bytes {0x00}, matrixBytes(dropped));
    Matrix tooNarrow = Matrix::translation(100, 0);
    // 100 needs 7 bits and a sign, so 8 is the minimum.
    tooNarrow.translateBits = 7;
    EXPECT_THROW(matrixBytes(tooNarrow), std::out_of_range);
}

TEST(SwfRecordsTest, ColorTransformsCarryAlphaTermsOnlyWithAlpha)
{
    EXPECT_EQ(Bytes {0x00}, colorTransformBytes({}, false));
    EXPECT_EQ(Bytes {0x00}, colorTransformBytes({}, true));

    ColorTransform half;
    half.redMult = 128;
    // HasAdd 0, HasMult 1, 10 bits: 128, 256, 256.
    EXPECT_EQ(swfcheck::fromBits("0 1 1010 0010000000 0100000000 0100000000"), colorTransformBytes(half, false));

    ColorTransform alphaOnly;
    alphaOnly.alphaMult = 0;
    alphaOnly.alphaAdd = -255;
    // Without alpha, changes to the alpha terms alone count for nothing and the transform is
    // written as identity.
    EXPECT_EQ(Bytes {0x00}, colorTransformBytes(alphaOnly, false));
    const Bytes alphaBytes = colorTransformBytes(alphaOnly, true);
    swfcheck::Reader r(alphaBytes);
    const auto read = swfcheck::readCxform(r, true);
    EXPECT_TRUE(read.hasMult);
    EXPECT_TRUE(read.hasAdd);
    // All terms share one width. The default factor of 256 needs 10 signed bits, and -255 would
    // need only 9.
    EXPECT_EQ(10u, read.bits);
    EXPECT_EQ(0, read.mult[3]);
    EXPECT_EQ(-255, read.add[3]);
    EXPECT_EQ(256, read.mult[0]);

    ColorTransform forced;
    forced.hasAdd = true;
    forced.hasMult = false;
    forced.bits = 3;
    // Addends 0 in 3 bits each.
    EXPECT_EQ(swfcheck::fromBits("1 0 0011 000 000 000"), colorTransformBytes(forced, false));
    // The width itself is stored in 4 bits, so 15 is its limit.
    forced.bits = 16;
    EXPECT_THROW(colorTransformBytes(forced, false), std::out_of_range);
}

TEST(SwfRecordsTest, ColoursAreWrittenRedFirst)
{
    SwfBitWriter w;
    writeRgb(w, {1, 2, 3});
    writeRgba(w, {4, 5, 6, 7});
    EXPECT_EQ((Bytes {1, 2, 3, 4, 5, 6, 7}), w.data());
}

}  // namespace
}  // namespace swftest
