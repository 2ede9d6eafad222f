// The SWF bit-field reader: bit fields, RECT, MATRIX and CXFORM with their
// checked variants, strings, the font-name record, and reads at and past the
// end of the data. Every block lives in a heap buffer of exactly its size, so
// that a read past it fails under the asan preset.
#include "ClassicTest.h"

#include "player/classic/model/FontRecord.h"
#include "player/classic/model/SParser.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/tables/VarHashTable.h"
#include "tests/player/classic/SParserBlock.h"
#include "tests/support/swf/SwfBitWriter.h"
#include "tests/support/swf/SwfRecords.h"
#include "tests/support/swf/SwfTagWriter.h"
#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using sparsertest::Block;

// Turns a string the reader copied out into a std::string and frees the copy, so each copy may be
// passed in just once. Null becomes "<null>", because a std::string must not be built from a null
// pointer and because a failed read then differs from an empty string.
std::string takeString(char* copy) {
    std::string text = copy ? copy : "<null>";
    Krgc::systemFree(copy);
    return text;
}

// The first 3-bit read leaves bits in the buffer, so a field of width zero or less that took
// anything would show up in the buffer, the bit count or the position. A negative width counts as
// zero.
TEST(SParserBits, ZeroWidthFieldsReadNothing) {
    Block b({0xFF, 0xFF});
    b.parser.getBits(3);
    const uint32_t buffer = b.parser.m_bitBuf;
    const int32_t count = b.parser.m_bitCount;
    const int32_t pos = b.parser.m_pos;
    EXPECT_EQ(b.parser.getBits(0), 0u);
    EXPECT_EQ(b.parser.getSBits(0), 0);
    EXPECT_EQ(b.parser.getUBits(-4), 0u);
    EXPECT_EQ(b.parser.getSBits(-1), 0);
    EXPECT_EQ(b.parser.m_bitBuf, buffer);
    EXPECT_EQ(b.parser.m_bitCount, count);
    EXPECT_EQ(b.parser.m_pos, pos);
}

// A 32-bit field is as wide as the whole buffer, so taking it must leave both the count and the
// buffer at zero. The next 8 bits then have to come from the fifth byte.
TEST(SParserBits, FullWordFromAnEmptyBufferIsBigEndian) {
    Block b({0x12, 0x34, 0x56, 0x78, 0x9A});
    EXPECT_EQ(b.parser.getBits(32), 0x12345678u);
    EXPECT_EQ(b.parser.m_bitCount, 0);
    EXPECT_EQ(b.parser.m_bitBuf, 0u);
    EXPECT_EQ(b.parser.m_pos, 4);
    EXPECT_EQ(b.parser.getBits(8), 0x9Au);
}

// Fields are taken from the top of the first byte down. 0x80 read 5 bits wide is 10000, which is
// 16 - 32 = -16, while 0x78 gives 01111 = 15 because its top bit is clear. Width 32 has no spare
// bits to extend into and must come back as it stands.
TEST(SParserBits, SignedFieldsSignExtend) {
    const struct {
        std::vector<uint8_t> bytes;
        int width;
        int32_t value;
    } cases[] = {
        {{0x80}, 5, -16},        // 10000
        {{0x80}, 1, -1},         // a 1-bit field holding 1
        {{0x78}, 5, 15},         // 01111
        {{0xFF, 0xFF, 0xFF, 0xFF}, 32, -1},
        {{0x7F, 0xFF, 0xFF, 0xFF}, 32, 0x7FFFFFFF},
        {{0x40}, 2, 1},
    };
    for (const auto& c : cases) {
        Block b(c.bytes);
        EXPECT_EQ(b.parser.getSBits(c.width), c.value) << "width " << c.width;
    }
}

TEST(SParserBits, FieldsAcrossARefillKeepTheirOrder) {
    // Three fields of 13 bits straddle the first four-byte refill.
    swftest::SwfBitWriter w;
    // The fields take 39 bits and the closing 1 bit makes it 40, five bytes in all. The third
    // field starts at bit 26, so its upper 6 bits come from the first four bytes and its lower 7
    // from the fifth.
    w.ub(0x1ABC, 13);
    w.ub(0x0123, 13);
    w.ub(0x1FFF, 13);
    w.bit(true);
    Block b(w.take());
    EXPECT_EQ(b.parser.getBits(13), 0x1ABCu);
    EXPECT_EQ(b.parser.getBits(13), 0x0123u);
    EXPECT_EQ(b.parser.getBits(13), 0x1FFFu);
    EXPECT_EQ(b.parser.getBit(), 1);
}

TEST(SParserBits, BitsPastTheEndReadAsZero) {
    Block b({0xFF});
    // The one byte held fills the upper half of the field and the missing byte counts as zero,
    // giving 0xFF00 and not 0x00FF. Later reads find only zeros.
    EXPECT_EQ(b.parser.getBits(16), 0xFF00u);
    EXPECT_EQ(b.parser.getBits(16), 0u);
    EXPECT_EQ(b.parser.getBits(32), 0u);
    EXPECT_FALSE(b.parser.m_outOfRange) << "bit reads alone never set the flag";
}

TEST(SParserRecords, RectOfTheSpecifiedBytes) {
    // 0x78 starts with 01111, so each of the four fields is 15 bits wide. 5 + 60 = 65 bits end in
    // the ninth byte, and the 0xEE after it must stay unread.
    Block b({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0xEE});
    SRECT r{};
    b.parser.getRect(&r);
    // The order is xmin, xmax, ymin, ymax, as in the record. The second field is 010101011111000 =
    // 11000 and the fourth is 001111101000000 = 8000.
    EXPECT_EQ(r, (SRECT{0, 11000, 0, 8000}));
    EXPECT_EQ(b.parser.m_pos, 9);
}

TEST(SParserRecords, RectEndsOnTheByteAfterItsLastBit) {
    const struct {
        swftest::Rect rect;
        int32_t bytes;
    } cases[] = {
        {{0, 0, 0, 0, 0u}, 1},            // 5 bits: nbits 0
        {{1, -1, 0, 1, 2u}, 2},           // 5 + 8 = 13 bits
        {{100, -100, 7, 0, 16u}, 9},      // 5 + 64 = 69 bits
        {{-1, 0, 0, 0, 5u}, 4},           // 5 + 20 = 25 bits
        {{0, 0, 0, 0, 15u}, 9},           // 5 + 60 = 65 bits
        {{3, 3, 3, 3, 11u}, 7},           // 5 + 44 = 49 bits
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = swftest::rectBytes(c.rect);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(c.bytes));
        // The extra byte keeps a reader that goes one byte too far inside the data, where no flag
        // would tell of it. Only the position check below can then catch the error.
        bytes.push_back(0xAB);
        Block b(bytes);
        SRECT r{};
        b.parser.getRect(&r);
        EXPECT_EQ(r, (SRECT{c.rect.xmin, c.rect.xmax, c.rect.ymin, c.rect.ymax}));
        EXPECT_EQ(b.parser.m_pos, c.bytes);
        EXPECT_FALSE(b.parser.m_outOfRange);
    }
}

TEST(SParserRecords, MatrixWithoutScaleOrRotationIsTheFixedIdentity) {
    swftest::Matrix m = swftest::Matrix::translation(-40, 20);
    std::vector<uint8_t> bytes = swftest::matrixBytes(m);
    Block b(bytes);
    MATRIX out{};
    // The form is set to the other kind beforehand, so the check further down proves that the
    // reader writes it and does not rely on what the caller passed in.
    out.form = kMatrixFormFloat;
    b.parser.getMatrix(&out);
    // The scale is 16.16 fixed point, so 0x10000 is 1.0. A record without scale and rotation still
    // has to fill all four terms, since the caller's matrix started with zeros on the diagonal.
    EXPECT_EQ(out._fixed.a, 0x10000);
    EXPECT_EQ(out._fixed.d, 0x10000);
    EXPECT_EQ(out._fixed.b, 0);
    EXPECT_EQ(out._fixed.c, 0);
    EXPECT_EQ(out.tx, -40);
    EXPECT_EQ(out.ty, 20);
    EXPECT_EQ(out.form, kMatrixFormFixed);
    EXPECT_EQ(b.parser.m_pos, static_cast<int32_t>(bytes.size()));
    EXPECT_FALSE(b.parser.m_outOfRange);
}

TEST(SParserRecords, MatrixWithScaleAndRotation) {
    swftest::Matrix m;
    m.scaleX = 0x20000;
    m.scaleY = -0x8000;
    m.rotateSkew0 = 0x1234;
    m.rotateSkew1 = -7;
    m.translateX = 1000;
    m.translateY = -1;
    Block b(swftest::matrixBytes(m));
    MATRIX out{};
    b.parser.getMatrix(&out);
    // Scale X goes to a and scale Y to d, here 2.0 and -0.5 in 16.16. The first skew value goes to
    // b and the second to c; the two differ in size and sign, so a swap would be noticed.
    EXPECT_EQ(out._fixed.a, 0x20000);
    EXPECT_EQ(out._fixed.d, -0x8000);
    EXPECT_EQ(out._fixed.b, 0x1234);
    EXPECT_EQ(out._fixed.c, -7);
    EXPECT_EQ(out.tx, 1000);
    EXPECT_EQ(out.ty, -1);
    EXPECT_FALSE(b.parser.m_outOfRange);
}

TEST(SParserRecords, MatrixThatRunsPastTheDataSetsTheFlagAfterItsFlush) {
    swftest::Matrix m;
    m.scaleX = 0x7FFF0;
    m.translateX = 100000;
    const std::vector<uint8_t> whole = swftest::matrixBytes(m);
    ASSERT_GT(whole.size(), 3u);
    // Cutting three bytes removes the end of the translation, which is the last part of the
    // record. The scale comes first and is still whole, which is why its value can be checked
    // after the failed read.
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() - 3));
    Block b(bytes);
    MATRIX out{};
    b.parser.getMatrix(&out);
    EXPECT_TRUE(b.parser.m_outOfRange);
    // The position moves on past the last byte although the bits there read as zero. It is this
    // position, compared with the length, that shows the record was cut short.
    EXPECT_GT(b.parser.m_pos, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(out._fixed.a, 0x7FFF0) << "the bytes that were there still count";

    // The whole record ends exactly at the length: no flag.
    Block complete(whole);
    // This is the other side of the limit: a position equal to the length is still inside, so the
    // comparison must be "greater than" and not "greater or equal".
    complete.parser.getMatrix(&out);
    EXPECT_FALSE(complete.parser.m_outOfRange);
}

TEST(SParserRecords, ColorTransformWithoutTermsTakesOneByte) {
    Block b({0x00, 0xFF});
    ColorTransform cx{};
    // A stale value is planted here so that the comparison proves every term is written, even when
    // the record holds none. The two presence bits and the 4-bit width make 6 bits, which round up
    // to one byte.
    cx.aAdd = 99;
    b.parser.getColorTransform(&cx, false);
    EXPECT_EQ(cx, (ColorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0}));
    EXPECT_EQ(b.parser.m_pos, 1);
}

TEST(SParserRecords, ColorTransformsWithAndWithoutAlpha) {
    // Multipliers are 8.8 fixed point with 256 as 1.0, so 128 halves a channel. The expected
    // results list the flags first and then multiplier and addend for alpha, red, green and blue;
    // the leading 3 stands for both kinds of term being present, against 0 in the test without
    // terms.
    swftest::ColorTransform t;
    t.redMult = 128;
    t.greenMult = -256;
    t.blueMult = 300;
    t.alphaMult = 64;
    t.redAdd = -255;
    t.greenAdd = 17;
    t.blueAdd = 0;
    t.alphaAdd = 200;
    {
        const std::vector<uint8_t> bytes = swftest::colorTransformBytes(t, true);
        Block b(bytes);
        ColorTransform cx{};
        b.parser.getColorTransform(&cx, true);
        EXPECT_EQ(cx, (ColorTransform{3, 64, 200, 128, -255, -256, 17, 300, 0}));
        EXPECT_EQ(b.parser.m_pos, static_cast<int32_t>(bytes.size()));
    }
    {
        // Without alpha the alpha terms stay 256 and 0 whatever is written.
        const std::vector<uint8_t> bytes = swftest::colorTransformBytes(t, false);
        Block b(bytes);
        ColorTransform cx{};
        b.parser.getColorTransform(&cx, false);
        EXPECT_EQ(cx, (ColorTransform{3, 256, 0, 128, -255, -256, 17, 300, 0}));
        EXPECT_EQ(b.parser.m_pos, static_cast<int32_t>(bytes.size()));
    }
}

// The checked readers test the position twice. If the first test fails, nothing is read and the
// output keeps its old values; if only the second fails, the output is filled and the flag is set.
// The columns flag and reads tell these two outcomes apart.
TEST(SParserRecords, CheckedReadersTestThePositionBeforeAndAfter) {
    const std::vector<uint8_t> matrix = swftest::matrixBytes(swftest::Matrix::translation(5000, 5000));
    struct Case {
        const char* what;
        int32_t pos;
        int32_t length;
        int32_t tagEnd;
        bool flag;
        bool reads;
    };
    const int32_t size = static_cast<int32_t>(matrix.size());
    // With a tag end of 0 the start at 0 is still allowed, so the record is read and only the
    // position after it raises the flag. An open length of -1 also reads but ends flagged, while
    // 0x7FFFFFFF ends without a flag.
    const Case cases[] = {
        {"inside", 0, size, size, false, true},
        {"negative position", -1, size, size, true, false},
        {"length below the position", 2, 1, size, true, false},
        {"past the tag end", 0, size, 0, true, true},
        {"open length -1", 0, SharedDataRef::kOpenLength, size, true, true},
        {"open length 0x7FFFFFFF", 0, SharedDataRef::kUnboundedLength, size, false, true},
    };
    for (const Case& c : cases) {
        for (bool colorTransform : {false, true}) {
            // The colour record is two zero bytes, of which one is used, and it takes its length
            // and tag end from the matrix cases. Both readers are held to the same table so that
            // their checks cannot drift apart.
            Block b(colorTransform ? std::vector<uint8_t>{0x00, 0x00} : matrix, c.length);
            b.parser.m_pos = c.pos;
            b.parser.m_tagEnd = c.tagEnd;
            MATRIX m{};
            // -1 marks an output nobody has written. A successful read replaces it with 5000 in
            // the matrix or with the neutral 256 in the colour transform.
            m.tx = -1;
            ColorTransform cx{};
            cx.rMul = -1;
            if (colorTransform) {
                b.parser.getColorTransformChecked(&cx, false);
            } else {
                b.parser.getMatrixChecked(&m);
            }
            EXPECT_EQ(b.parser.m_outOfRange, c.flag) << c.what << (colorTransform ? " (cxform)" : " (matrix)");
            const bool read = colorTransform ? cx.rMul == 256 : m.tx != -1;
            EXPECT_EQ(read, c.reads) << c.what << (colorTransform ? " (cxform)" : " (matrix)");
        }
    }
}

TEST(SParserStrings, ReadCopySkipAndPointInPlace) {
    Block b({'a', 'b', 0, 0, 'c', 0});
    EXPECT_EQ(takeString(b.parser.getString()), "ab");
    EXPECT_EQ(b.parser.m_pos, 3);
    EXPECT_EQ(takeString(b.parser.getString()), "") << "an empty string is one byte";
    EXPECT_EQ(b.parser.m_pos, 4);
    // Unlike getString, this returns a pointer into the block itself. It must not be freed and is
    // usable only while the block lives.
    const char* inPlace = b.parser.getStringInPlace();
    ASSERT_NE(inPlace, nullptr);
    EXPECT_STREQ(inPlace, "c");
    EXPECT_EQ(inPlace, reinterpret_cast<const char*>(b.parser.m_script->data + 4));
    EXPECT_EQ(b.parser.m_pos, 6);
    EXPECT_FALSE(b.parser.m_outOfRange);
}

TEST(SParserStrings, SkipOnAZeroByteOneBeforeTheLengthEndsAtTheLength) {
    Block b({'x', 0});
    // The terminator is the last byte of the block, so the skip ends at position 2, equal to the
    // length. That is a regular end and must not set the flag.
    b.parser.m_pos = 1;
    b.parser.skipString();
    EXPECT_EQ(b.parser.m_pos, 2);
    EXPECT_FALSE(b.parser.m_outOfRange);
}

TEST(SParserStrings, UnterminatedTextGivesNullAndStopsAtTheEnd) {
    // Known, lying and open lengths: none lets the walk pass the bytes held.
    for (int32_t length : {3, 100, SharedDataRef::kOpenLength, SharedDataRef::kUnboundedLength}) {
        // Each reader gets a block of its own, because the first failure leaves the position at
        // the end and the flag set for good.
        Block b({'a', 'b', 'c'}, length);
        EXPECT_EQ(b.parser.getString(), nullptr) << "length " << length;
        EXPECT_TRUE(b.parser.m_outOfRange);
        EXPECT_EQ(b.parser.m_pos, 3);
        Block inPlace({'a', 'b', 'c'}, length);
        EXPECT_EQ(inPlace.parser.getStringInPlace(), nullptr);
        EXPECT_EQ(inPlace.parser.m_pos, 3);
        Block skip({'a', 'b', 'c'}, length);
        skip.parser.skipString();
        EXPECT_TRUE(skip.parser.m_outOfRange);
        EXPECT_EQ(skip.parser.m_pos, 3);
    }
}

TEST(SParserStrings, InvalidPositionsReadNothing) {
    const struct {
        int32_t pos;
        int32_t length;
    } cases[] = {{-1, 4}, {5, 4}, {0x7FFFFFFF, 4}};
    // Position 5 is past the length although the reader starts with a clear flag, and 0x7FFFFFFF
    // would overflow if anything were added to it before the test. A refused read also leaves the
    // position where it was, unlike an unterminated string, which moves it to the end.
    for (const auto& c : cases) {
        Block b({'a', 0, 'b', 0}, c.length);
        b.parser.m_pos = c.pos;
        EXPECT_EQ(b.parser.getString(), nullptr);
        EXPECT_TRUE(b.parser.m_outOfRange);
        EXPECT_EQ(b.parser.m_pos, c.pos);
    }
    // A reader without data gets an empty block: nothing is there to read.
    SParser empty;
    // The failed read gives the reader an empty block with itself as the only holder, so later
    // calls find a block and not a null pointer.
    EXPECT_EQ(empty.getString(), nullptr);
    ASSERT_NE(empty.m_script, nullptr);
    EXPECT_EQ(empty.m_script->refCount, 1);
    EXPECT_EQ(empty.m_script->length, 0);
    EXPECT_TRUE(empty.m_outOfRange);
}

TEST(SParserBytes, ReadBytesStopsAtTheTagEndAndTheBlock) {
    Block b({1, 2, 3, 4, 5, 6});
    b.parser.m_tagEnd = 4;
    uint8_t out[10] = {};
    // The request for 10 bytes is cut to the 4 of the tag although the block holds 6. A short
    // count at a valid tag end is a normal result, so neither this call nor the empty one after it
    // sets the flag.
    EXPECT_EQ(b.parser.readBytes(out, 10), 4);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(b.parser.m_pos, 4);
    EXPECT_EQ(b.parser.readBytes(out, 10), 0);
    EXPECT_FALSE(b.parser.m_outOfRange);

    // A tag end beyond the bytes held copies nothing.
    Block lying({1, 2}, SharedDataRef::kOpenLength);
    // Here the tag end cannot be trusted as a limit, and the call refuses as a whole: it does not
    // hand out the 2 bytes that exist, and the position stays at 0.
    lying.parser.m_tagEnd = 100;
    EXPECT_EQ(lying.parser.readBytes(out, 10), 0);
    EXPECT_TRUE(lying.parser.m_outOfRange);
    EXPECT_EQ(lying.parser.m_pos, 0);

    // Position -1 would point before the buffer. It is refused even for a single byte.
    Block negative({1, 2});
    negative.parser.m_pos = -1;
    EXPECT_EQ(negative.parser.readBytes(out, 1), 0);
    EXPECT_TRUE(negative.parser.m_outOfRange);
}

TEST(SParserBytes, GetByteOutsideTheBlockReadsZero) {
    Block b({7});
    EXPECT_EQ(b.parser.getByte(), 7);
    EXPECT_FALSE(b.parser.m_outOfRange);
    EXPECT_EQ(b.parser.getByte(), 0);
    EXPECT_TRUE(b.parser.m_outOfRange);
    // The position advances by one for the failed read too. Callers cannot take a moved position
    // as a sign that a byte was there; the flag tells them.
    EXPECT_EQ(b.parser.m_pos, 2);
}

TEST(SParserBytes, IntegersStopAtTheTagEndAndAtTheBytesHeld) {
    // Inside the tag: little-endian words.
    Block b({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07});
    b.parser.m_tagEnd = 6;
    // The word takes bytes 0 and 1 and the double word bytes 2 to 5, ending exactly at the tag end
    // of 6, so the flag stays clear.
    EXPECT_EQ(b.parser.getWord(), 0x0201u);
    EXPECT_EQ(b.parser.getDWord(), 0x06050403u);
    EXPECT_FALSE(b.parser.m_outOfRange);
    // The byte after the tag end is held but not the tag's: it reads as 0.
    EXPECT_EQ(b.parser.getByte(), 0);
    EXPECT_TRUE(b.parser.m_outOfRange);
    EXPECT_EQ(b.parser.m_pos, 7);

    // A word that straddles the tag end keeps only its bytes inside.
    Block straddle({0x11, 0x22, 0x33});
    straddle.parser.m_tagEnd = 2;
    straddle.parser.m_pos = 1;
    // 0x22 is the last byte of the tag and lands in the low half. 0x33 is in the buffer but
    // outside the tag, so the high half is 0, yet the position moves over both bytes.
    EXPECT_EQ(straddle.parser.getWord(), 0x0022u);
    EXPECT_TRUE(straddle.parser.m_outOfRange);
    EXPECT_EQ(straddle.parser.m_pos, 3);

    // A lying length and an open one: the tag end passes the bytes held,
    // reads there give zeros.
    for (int32_t length : {100, SharedDataRef::kOpenLength, SharedDataRef::kUnboundedLength}) {
        Block lying({0xAA, 0xBB}, length);
        lying.parser.m_tagEnd = 100;
        EXPECT_EQ(lying.parser.getDWord(), 0x0000BBAAu) << "length " << length;
        EXPECT_TRUE(lying.parser.m_outOfRange);
        // The position is now 4 and the tag claims to reach 100, but only bytes held count. The
        // answer is 0 and not 96, so a caller may loop over it without a bounds test of its own.
        EXPECT_EQ(lying.parser.bytesLeftInTag(), 0);
    }

    // A reader without a block reads zeros.
    SParser none;
    EXPECT_EQ(none.getDWord(), 0u);
    EXPECT_TRUE(none.m_outOfRange);
    EXPECT_EQ(none.cursor(), nullptr);
}

// The count runs from the position to the lower of tag end and bytes held and never drops below
// zero. For a position of 2, a tag end of 80 and 6 bytes held it is 6 - 2 = 4.
TEST(SParserBytes, BytesLeftAndTheCursorCoverOnlyHeldBytesOfTheTag) {
    const struct {
        const char* what;
        int32_t length;
        int32_t pos;
        int32_t tagEnd;
        int32_t left;
        bool cursor;
    } cases[] = {
        {"inside", 6, 1, 5, 4, true},
        {"tag end past a lying length", 100, 2, 80, 4, true},
        {"open length", SharedDataRef::kOpenLength, 0, SParser::kOpenTagEnd, 6, true},
        {"at the end", 6, 6, 6, 0, true},
        {"past the bytes", 100, 7, 80, 0, false},
        {"negative position", 6, -1, 6, 0, false},
        {"tag end before the position", 6, 4, 2, 0, true},
    };
    for (const auto& c : cases) {
        Block b({1, 2, 3, 4, 5, 6}, c.length);
        b.parser.m_pos = c.pos;
        b.parser.m_tagEnd = c.tagEnd;
        EXPECT_EQ(b.parser.bytesLeftInTag(), c.left) << c.what;
        const uint8_t* at = b.parser.cursor();
        // At position 6 of 6 the cursor is one past the last byte: a valid pointer that must not
        // be read, which the count of 0 tells the caller. Null is returned only for a position
        // outside 0 to 6.
        EXPECT_EQ(at != nullptr, c.cursor) << c.what;
        if (at) {
            EXPECT_EQ(at, b.parser.m_script->data + c.pos) << c.what;
        }
    }
}

TEST(SParserTags, HeadersNeverClaimBytesTheBlockDoesNotHold) {
    // A tag of 4 body bytes in a block that holds only 5 of its 6 bytes.
    const std::vector<uint8_t> bytes = {static_cast<uint8_t>(9 << 6 | 4), 9 >> 2, 1, 2, 3};
    for (int32_t length : {100, SharedDataRef::kOpenLength, SharedDataRef::kUnboundedLength}) {
        Block b(bytes, length);
        // The header says 4 body bytes after its own 2, so 6 are needed and 5 are held. The
        // position is put back to the start of the tag and no flag is set, so the same call can be
        // repeated once more bytes are there. The large argument keeps the caller's limit out of
        // play.
        EXPECT_EQ(b.parser.getTag(0x1FFFFFFF), SParser::kTagIncomplete) << "length " << length;
        EXPECT_EQ(b.parser.m_pos, 0);
        EXPECT_FALSE(b.parser.m_outOfRange);
    }
    // The same tag whole: its code, and a tag end at the block's end.
    std::vector<uint8_t> whole = bytes;
    whole.push_back(4);
    Block b(whole, SharedDataRef::kOpenLength);
    // A tag header keeps the code in its upper ten bits and the length in the lower six: 9 << 6 |
    // 4 is 0x244, stored as 0x44 0x02. The tag end is 2 + 4 = 6.
    EXPECT_EQ(b.parser.getTag(0x1FFFFFFF), 9);
    EXPECT_EQ(b.parser.m_tagPos, 0);
    EXPECT_EQ(b.parser.m_pos, 2);
    EXPECT_EQ(b.parser.m_tagEnd, 6);
    EXPECT_EQ(b.parser.getDWord(), 0x04030201u);
    EXPECT_FALSE(b.parser.m_outOfRange);
}

using SParserBlocks = ClassicTest;

TEST_F(SParserBlocks, AttachedAndSharedBlocksKeepTheirCollectorAndCounts) {
    // The blocks only point at this vector, so it must outlive the readers. Declared first, it is
    // destroyed last.
    std::vector<uint8_t> bytes = {1, 2, 3, 4};
    SParser a;
    // The last argument is the length of the whole data and not a count from the start position:
    // starting at 1 with 4 gives a tag end of 4 and not 5.
    a.attachData(bytes.data(), 1, 4);
    ASSERT_NE(a.m_script, nullptr);
    EXPECT_EQ(a.m_script->held, 4);
    EXPECT_EQ(a.m_script->length, 4);
    EXPECT_FALSE(a.m_script->owned);
    EXPECT_EQ(a.m_pos, 1);
    EXPECT_EQ(a.m_tagEnd, 4);
    // A new attachment keeps the previous block's collector.
    a.m_script->owner = gc;
    a.attachData(bytes.data(), 0, 2);
    EXPECT_EQ(a.m_script->owner, gc);
    EXPECT_EQ(a.m_script->held, 2);

    // A second reader shares the block but keeps its own position and tag end. The count goes up
    // once for each reader holding the block, not once for each call.
    SParser b;
    b.shareData(a, 0, -1);
    EXPECT_EQ(b.m_script, a.m_script);
    EXPECT_EQ(a.m_script->refCount, 2);
    EXPECT_EQ(b.m_tagEnd, 2) << "an open end is lowered to the known length";
    // Sharing the same block again takes no second reference.
    b.shareData(a, 1, 2);
    EXPECT_EQ(a.m_script->refCount, 2);
    // Detaching gives up this reader's reference only. The other reader keeps the block and its
    // count falls back to 1.
    b.detach();
    EXPECT_EQ(b.m_script, nullptr);
    EXPECT_EQ(a.m_script->refCount, 1);
}

TEST_F(SParserBlocks, AnUnknownLengthIsUnboundedWithAnOpenTagEnd) {
    std::vector<uint8_t> bytes = {0x11, 0x22};
    SParser a;
    a.attachData(bytes.data(), 0, -1);
    ASSERT_NE(a.m_script, nullptr);
    EXPECT_EQ(a.m_script->length, 0x7FFFFFFF);
    EXPECT_EQ(a.m_tagEnd, 0x20000000);
    // Nothing is held until the owner says so: reads give zeros and the flag.
    EXPECT_EQ(a.getByte(), 0);
    EXPECT_TRUE(a.m_outOfRange);
    // The owner raises the number of bytes held as data arrives. The position has to be reset
    // because the failed read above has moved it, and the flag stays set from that read.
    a.m_script->held = 2;
    a.m_pos = 0;
    EXPECT_EQ(a.getWord(), 0x2211);
    // A sharer of the open block keeps the open end.
    SParser b;
    b.shareData(a, 1, -1);
    EXPECT_EQ(b.m_tagEnd, 0x20000000);
    EXPECT_EQ(a.m_script->refCount, 2);
}

TEST_F(SParserBlocks, AnOwnedBlockTellsItsCollectorOfItsKnownLength) {
    // The count an owner reports when it takes a block over is the count the
    // last release gives back: the known length, nothing for an open one.
    for (int32_t length : {64, SharedDataRef::kOpenLength, SharedDataRef::kUnboundedLength}) {
        // The figures are compared with this starting value, since the collector may already count
        // other memory.
        const int64_t before = gc->policy().externalBytes;
        auto* bytes = static_cast<uint8_t*>(Krgc::systemAlloc(64));
        SharedDataRef* block = SharedDataRef::createOver(bytes, 64, length);
        block->owned = true;
        block->owner = gc;
        gc->signalExternalAlloc(static_cast<size_t>(block->externalBytes()));
        EXPECT_EQ(gc->policy().externalBytes, before + (length == 64 ? 64 : 0)) << "length " << length;
        SParser reader;
        // The reader's reference is the second one, so the release below is not the last and must
        // leave the collector's figure alone. Only the detach gives the 64 bytes back; for the
        // open lengths nothing was reported and nothing may be deducted.
        reader.shareBlock(block, 0, -1);
        SharedDataRef::release(block);
        EXPECT_EQ(gc->policy().externalBytes, before + (length == 64 ? 64 : 0));
        reader.detach();
        EXPECT_EQ(gc->policy().externalBytes, before) << "length " << length;
    }
}

TEST(SParserBytes, PositionsAtTheLimitDoNotOverflow) {
    Block b({1, 2, 3});
    // Four more bytes from here would pass the largest 32-bit value and wrap to a negative
    // position. The reader stops at 0x7FFFFFFF instead, and further reads stay there and give
    // zeros.
    b.parser.m_pos = 0x7FFFFFFE;
    b.parser.m_tagEnd = 0x7FFFFFFF;
    EXPECT_EQ(b.parser.getBits(32), 0u);
    EXPECT_EQ(b.parser.m_pos, 0x7FFFFFFF);
    EXPECT_EQ(b.parser.getByte(), 0);
    EXPECT_EQ(b.parser.m_pos, 0x7FFFFFFF);
    SRECT r{};
    b.parser.getRect(&r);
    EXPECT_EQ(r, (SRECT{0, 0, 0, 0}));
}

// ---- Font names

class SParserFontNameTest : public ClassicTest {
protected:
    // The table holds plain pointers to fonts that are locals of the tests, so it must not be used
    // to reach them once a test body has returned.
    void TearDown() override {
        delete fonts;
        ClassicTest::TearDown();
    }

    // The name part of a font tag: length, name, then the given bytes.
    static std::vector<uint8_t> namePart(const std::string& name, std::vector<uint8_t> after) {
        // The name is stored with a one-byte length in front and no terminator, so it may be at
        // most 255 bytes long. "Sans" followed by 0x99 becomes 04 53 61 6E 73 99.
        swftest::SwfBitWriter w;
        w.u8(static_cast<uint8_t>(name.size()));
        for (char c : name) {
            w.u8(static_cast<uint8_t>(c));
        }
        for (uint8_t byte : after) {
            w.u8(byte);
        }
        return w.take();
    }

    // The key is one style character followed by the name. A missing key gives null, so comparing
    // the result with a font's address checks both that the key exists and which font it leads to.
    FontRecord* lookup(const std::string& key) {
        uintptr_t value = 0;
        return fonts->lookup(key.c_str(), &value) ? reinterpret_cast<FontRecord*>(value) : nullptr;
    }

    // The test framework builds a new fixture object for each test, so every test starts with an
    // empty table.
    VarHashTable* fonts = new VarHashTable(15, VarHashTable::kOwnsKeys);
};

TEST_F(SParserFontNameTest, DefinitionTagsTakeTheStyleFromTheFlags) {
    for (uint16_t tag : {uint16_t{48}, uint16_t{75}}) {
        FontRecord font;
        font.m_tagCode = tag;
        font.m_fontFlags = 0xFF;
        // The name part takes 1 + 4 = 5 bytes. The 0x99 behind it would be consumed if these tags
        // were handled like the ones with an information byte.
        Block b(namePart("Sans", {0x99}));
        b.parser.getFontName(&font, fonts, player.get());
        EXPECT_EQ(b.parser.m_pos, 5) << "nothing is read after the name";
        // Style 0x43: the key starts with 0x20 + 0x43.
        EXPECT_EQ(lookup("cSans"), &font) << "tag " << tag;
        // The table points to the font of this pass, which is gone in the next one. The old entry
        // would also keep its place and stop the second tag's font from being registered.
        fonts->removeAll();
    }
}

// The flag bits are moved to other places in the style: 0x02 becomes 0x01, 0x04 becomes 0x02 and
// 0x20 becomes 0x40, so 0x26 gives 0x43 and a key that starts with 0x63, the letter c.
TEST_F(SParserFontNameTest, InformationFlagsGiveTheStyleAndTheLanguage) {
    const struct {
        uint16_t infoTag;
        uint8_t flags;
        uint8_t style;
        uint8_t language;
        int32_t bytes;
    } cases[] = {
        {13, 0x26, 0x43, 1, 6},  // bits 1, 2 and 5
        {13, 0x02, 0x01, 1, 6},
        {13, 0x40, 0x00, 2, 6},  // ShiftJIS: language 2
        {62, 0x04, 0x02, 9, 7},  // DefineFontInfo2 reads the language byte
    };
    for (const auto& c : cases) {
        FontRecord font;
        font.m_tagCode = 10;
        font.m_fontInfoTagCode = c.infoTag;
        // The 9 is in the block for every case. For tag 13 it stays unread and the language comes
        // from the flags, ending at 1 + 4 + 1 = 6; for tag 62 it is read as the language and the
        // end is 7.
        Block b(namePart("Mono", {c.flags, 9}));
        b.parser.getFontName(&font, fonts, player.get());
        EXPECT_EQ(font.m_languageCode, c.language) << "flags " << int(c.flags);
        EXPECT_EQ(b.parser.m_pos, c.bytes);
        EXPECT_EQ(lookup(std::string(1, char(0x20 + c.style)) + "Mono"), &font) << "flags " << int(c.flags);
        fonts->removeAll();
    }
}

TEST_F(SParserFontNameTest, AShortNameAsksToQuitAndRegistersNothing) {
    FontRecord font;
    font.m_tagCode = 48;
    // The length byte promises 10 characters and only 2 follow. The read gives up before the table
    // is touched, so no key made from a partial name remains.
    Block b({10, 'a', 'b'});
    b.parser.getFontName(&font, fonts, player.get());
    EXPECT_TRUE(player->quitRequested());
    EXPECT_EQ(fonts->numItems(), 0);
}

TEST_F(SParserFontNameTest, TheFirstFontOfAKeyStays) {
    FontRecord first;
    first.m_tagCode = 48;
    FontRecord second;
    second.m_tagCode = 75;
    Block a(namePart("Serif", {}));
    a.parser.getFontName(&first, fonts, player.get());
    Block b(namePart("Serif", {}));
    b.parser.getFontName(&second, fonts, player.get());
    EXPECT_EQ(fonts->numItems(), 1);
    // Neither font has style bits, so both keys start with 0x20, a space. The tag code is not part
    // of the key, which is why fonts from tags 48 and 75 collide here.
    EXPECT_EQ(lookup(" Serif"), &first);
}

TEST_F(SParserFontNameTest, TheLongestNameFitsItsKey) {
    // The key is one character longer than the name because of the style in front. A key buffer
    // sized for the name alone would fail at this length.
    const std::string longest(SParser::kMaxFontNameBytes, 'n');
    FontRecord font;
    font.m_tagCode = 48;
    Block b(namePart(longest, {}));
    b.parser.getFontName(&font, fonts, player.get());
    EXPECT_EQ(lookup(" " + longest), &font);
}

// ---- Random blocks and call sequences

int fuzzIterations() {
    // The first variable that is set decides, even if the second is set too. Text that is not a
    // number parses as 0 and is raised to 1, so the test always runs at least one block.
    for (const char* name : {"ZINTH_SWF_READER_FUZZ_ITERATIONS", "ZINTH_SPARSER_FUZZ_ITERATIONS"}) {
        if (const char* text = std::getenv(name)) {
            return std::max(1, std::atoi(text));
        }
    }
    return 10000;
}

TEST(SParserFuzz, RandomBlocksAndCallsStayInsideTheBlock) {
    // The seed is fixed so that a failing sequence comes up again when the same build is run
    // again. New draws added in the middle change everything that follows them.
    std::mt19937_64 random(0x5EEDB17);
    const int iterations = fuzzIterations();
    for (int iteration = 0; iteration < iterations; ++iteration) {
        std::vector<uint8_t> bytes(random() % 65);
        for (uint8_t& byte : bytes) {
            // Many zero bytes, so that strings end now and then.
            byte = random() % 4 == 0 ? 0 : static_cast<uint8_t>(random());
        }
        if (random() % 3 == 0) {
            // Builder-made tags, now and then with a byte changed.
            swftest::SwfTagWriter writer;
            const int tags = static_cast<int>(random() % 4);
            for (int t = 0; t < tags; ++t) {
                // Bodies of 0 to 69 bytes lie on both sides of the 63 at which a tag needs the
                // long header. Short bodies are sometimes written with the long header as well, so
                // getTag meets both forms.
                std::vector<uint8_t> body(random() % 70);
                for (uint8_t& byte : body) {
                    byte = static_cast<uint8_t>(random());
                }
                writer.write(static_cast<uint16_t>(random() % 1024), body,
                             random() % 2 ? swftest::TagHeader::Auto : swftest::TagHeader::Long);
            }
            bytes = writer.take();
            if (!bytes.empty() && random() % 2) {
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            }
        }
        const int32_t size = static_cast<int32_t>(bytes.size());
        // The claimed length may be right, open in either of two ways, up to 8 bytes too large, or
        // only half of what is held. The reader has to stay inside the bytes in each case.
        const int32_t lengths[] = {size, SharedDataRef::kOpenLength, SharedDataRef::kUnboundedLength,
                                   size + static_cast<int32_t>(random() % 9), size / 2};
        Block owner(bytes, lengths[random() % 5]);
        // The reader under test either owns the block or shares it.
        SParser shared;
        const bool sharing = random() % 2;
        if (sharing) {
            // Ends from -8 to 71 cover an open end, one inside the data and one past it. A reader
            // that owns its block gets the same range set directly below.
            shared.shareData(owner.parser, 0, static_cast<int32_t>(random() % 80) - 8);
        }
        SParser& p = sharing ? shared : owner.parser;
        if (!sharing) {
            p.m_tagEnd = static_cast<int32_t>(random() % 80) - 8;
        }
        p.m_packedColorHasAlpha = random() % 2;
        // A string read in place has its terminator inside the bytes held.
        const auto terminatedInside = [&p](const char* text) {
            // Null means the reader refused the string, which is a correct answer; only a pointer
            // that was handed out has to be checked.
            if (!text) {
                return true;
            }
            const auto* start = reinterpret_cast<const uint8_t*>(text);
            // The search is limited by the bytes held and not by the length, because the length
            // may claim more than the buffer contains.
            const auto* end = p.m_script->data + p.m_script->held;
            return std::find(start, end, 0) != end;
        };
        bool flagged = false;
        for (int call = 0; call < 24; ++call) {
            // The number 18 has no case of its own and goes to the default, a single-bit read.
            switch (random() % 25) {
            case 0:
                // Widths run from -1 to 32, so the empty field and the full buffer are both met.
                p.getBits(static_cast<int>(random() % 34) - 1);
                break;
            case 1:
                p.getSBits(static_cast<int>(random() % 34) - 1);
                break;
            case 2: {
                SRECT r;
                p.getRect(&r);
                break;
            }
            case 3: {
                MATRIX m;
                random() % 2 ? p.getMatrix(&m) : p.getMatrixChecked(&m);
                break;
            }
            case 4: {
                ColorTransform cx;
                const bool alpha = random() % 2;
                random() % 2 ? p.getColorTransform(&cx, alpha) : p.getColorTransformChecked(&cx, alpha);
                break;
            }
            case 5:
                Krgc::systemFree(p.getString());
                break;
            case 6:
                ASSERT_TRUE(terminatedInside(p.getStringInPlace()));
                break;
            case 7:
                p.skipString();
                break;
            case 8:
                p.getByte();
                break;
            case 9: {
                uint8_t out[80];
                const int n = static_cast<int>(random() % 80);
                // The request is at most 79 bytes and the output has 80, so a result above the
                // request is the sign of a copy that ran on.
                ASSERT_LE(p.readBytes(out, n), n);
                break;
            }
            case 10:
                p.flushBits();
                break;
            case 11:
                p.initBits();
                break;
            case 13:
                p.getTag(static_cast<int32_t>(random() % 90) - 10);
                break;
            case 14:
                p.getWord();
                break;
            case 15:
                p.getDWord();
                break;
            case 16:
                // Steps from -4 to 7 also go backwards, and from a low position they lead below
                // zero.
                p.skip(static_cast<int32_t>(random() % 12) - 4);
                break;
            case 17:
                if (const uint8_t* at = p.cursor()) {
                    // What a caller may read in place lies inside the bytes held.
                    const uint8_t* end = p.m_script->data + p.m_script->held;
                    ASSERT_LE(at + p.bytesLeftInTag(), end);
                } else {
                    // A null cursor has to come with a count of 0, otherwise a caller looping over
                    // the count would read through null.
                    ASSERT_EQ(p.bytesLeftInTag(), 0);
                }
                break;
            case 12:
                // Only the position jumps; bits already in the buffer stay there, so a following
                // bit read may start with bits from the old place. Positions from -10 to 79
                // include some before and behind the data.
                p.m_pos = static_cast<int32_t>(random() % 90) - 10;
                break;
            case 19:
                p.getEncodedU32();
                break;
            case 20:
                p.getRGBA(random() % 2);
                break;
            case 21:
                p.getPackedColor();
                break;
            case 22: {
                uint16_t channels[4];
                p.getColor16(channels, random() % 2);
                break;
            }
            case 23:
                ASSERT_TRUE(terminatedInside(p.getStringPointer()));
                break;
            case 24:
                Krgc::systemFree(p.getStringCopy());
                break;
            default:
                p.getBit();
                break;
            }
            // The flag is sticky: no reader ever clears it.
            ASSERT_TRUE(!flagged || p.m_outOfRange);
            flagged = p.m_outOfRange;
            // The buffer holds at most 32 bits. A count outside this range would turn into an
            // invalid shift in a later bit read.
            ASSERT_GE(p.m_bitCount, 0);
            ASSERT_LE(p.m_bitCount, 32);
        }
    }
}

}  // namespace
