/*
 * Checks how SwfBitWriter lays out bit fields, little-endian byte fields, variable-length
 * integers, strings and fixed or half-precision numbers. Expected bytes are spelled out where the
 * layout matters, and swfcheck::Reader reads the output back where the value matters. Each test
 * builds its own writers, so no state passes from one test to the next. Writes that must be
 * refused go to a temporary writer, apart from the output being compared.
 */
#include "tests/support/swf/SwfBitWriter.h"

#include "tests/player/swf/SwfTestReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

namespace swftest {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SwfBitWriterTest, FieldsFillBytesFromTheMostSignificantBit)
{
    SwfBitWriter w;
    w.ub(0b101, 3);
    w.ub(0b11111, 5);
    EXPECT_EQ(Bytes {0xBF}, w.data());

    SwfBitWriter signedFields;
    signedFields.sb(-16, 5);  // 10000
    signedFields.sb(3, 3);    // 011
    signedFields.sb(-1, 1);   // 1
    // A zero-width field adds nothing, so 5 + 3 + 1 bits leave one bit beyond the first full byte.
    signedFields.ub(0, 0);
    // This count has to be taken before data(), which closes the open byte and leaves no bits
    // pending.
    EXPECT_EQ(1u, signedFields.pendingBits());
    EXPECT_EQ(swfcheck::fromBits("10000 011 1"), signedFields.data());
    EXPECT_EQ(0u, signedFields.pendingBits());
}

TEST(SwfBitWriterTest, MinimalWidthsCountTheSignBit)
{
    // 15 is 01111 and -16 is 10000, so both fit in 5 bits, while 16 and -17 need a sixth. 0 needs
    // no bits and -1 only the sign bit.
    const struct {
        int32_t value;
        unsigned bits;
    } signedCases[] = {
        {0, 0}, {-1, 1}, {1, 2}, {-2, 2}, {15, 5}, {-16, 5}, {16, 6}, {-17, 6},
        {std::numeric_limits<int32_t>::max(), 32}, {std::numeric_limits<int32_t>::min(), 32},
    };
    for (const auto& c : signedCases) {
        EXPECT_EQ(c.bits, SwfBitWriter::signedBits(c.value)) << c.value;
        SwfBitWriter w;
        w.sb(c.value, c.bits);
        const Bytes bytes = w.data();
        swfcheck::Reader r(bytes);
        EXPECT_EQ(c.value, r.sb(c.bits)) << c.value;
        // The width is unsigned, so subtracting 1 from the zero width of value 0 would wrap
        // around.
        if (c.bits > 0) {
            EXPECT_THROW(SwfBitWriter().sb(c.value, c.bits - 1), std::out_of_range) << c.value;
        }
    }
    const struct {
        uint32_t value;
        unsigned bits;
    } unsignedCases[] = {{0, 0}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {0xFFFFFFFF, 32}};
    for (const auto& c : unsignedCases) {
        EXPECT_EQ(c.bits, SwfBitWriter::unsignedBits(c.value)) << c.value;
        if (c.bits > 0) {
            EXPECT_THROW(SwfBitWriter().ub(c.value, c.bits - 1), std::out_of_range) << c.value;
        }
    }
    // The value 0 fits anywhere; it is the width above 32 that must be refused.
    EXPECT_THROW(SwfBitWriter().ub(0, 33), std::out_of_range);
    EXPECT_THROW(SwfBitWriter().sb(0, 33), std::out_of_range);
}

TEST(SwfBitWriterTest, RandomFieldsReadBackThroughAnIndependentReader)
{
    std::mt19937 random(38);
    struct Field {
        bool isSigned;
        unsigned width;
        uint32_t bits;
    };
    std::vector<Field> fields;
    SwfBitWriter w;
    for (int i = 0; i < 2000; ++i) {
        const unsigned width = random() % 33;
        // Shifting a 32-bit value by 32 is undefined, so the full width bypasses the mask.
        const uint32_t raw = width == 0 ? 0 : (width == 32 ? random() : random() & ((1u << width) - 1));
        const bool isSigned = random() & 1;
        if (isSigned) {
            // Sign extension by hand: the field's top bit moves to bit 31 and is copied back down.
            // In width 3, raw 101 becomes -3.
            const int32_t value = width == 0   ? 0
                                  : width == 32 ? static_cast<int32_t>(raw)
                                                : static_cast<int32_t>(raw << (32 - width)) >> (32 - width);
            w.sb(value, width);
        } else {
            w.ub(raw, width);
        }
        fields.push_back({isSigned, width, raw});
    }
    const Bytes bytes = w.data();
    swfcheck::Reader r(bytes);
    for (const auto& f : fields) {
        const uint32_t read = f.isSigned ? static_cast<uint32_t>(r.sb(f.width)) : r.ub(f.width);
        // Signed reads come back sign-extended, so the bits above the field are masked off before
        // comparing with the raw pattern.
        const uint32_t mask = f.width == 32 ? ~0u : (1u << f.width) - 1;
        ASSERT_EQ(f.bits, read & mask);
    }
    EXPECT_FALSE(r.overrun());
    // At most one byte may be left over. A position beyond the end would wrap to a huge number and
    // fail too.
    EXPECT_LT(bytes.size() - r.position(), 2u);
}

TEST(SwfBitWriterTest, ByteFieldsAreLittleEndianAndFlushPendingBits)
{
    SwfBitWriter w;
    w.ub(1, 1);  // flushed as 0x80 by the first byte field
    w.u8(0x12);
    w.u16(0x3456);
    w.u32(0x789ABCDE);
    w.s16(-2);
    w.s32(-3);
    w.fixed8(1.5);
    w.fixed16(-1.0);
    w.fixed8(-0.5);
    w.f32(1.0f);
    EXPECT_EQ((Bytes {0x80, 0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 0xFE, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF,
                      0x80, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0xFF, 0x00, 0x00, 0x80, 0x3F}),
              w.data());
    EXPECT_EQ(0x1800, toFixed8(24.0));
    EXPECT_EQ(0x00018000, toFixed16(1.5));
    // 128 × 256 is 32768, one more than a signed 16-bit value holds; 32768 × 65536 overflows 32
    // bits in the same way.
    EXPECT_THROW(toFixed8(128.0), std::out_of_range);
    EXPECT_THROW(toFixed16(32768.0), std::out_of_range);
}

TEST(SwfBitWriterTest, EncodedU32TakesOneToFiveBytesAndOverlongFormsKeepTheValue)
{
    // Each byte carries 7 bits, lowest group first, and its top bit says that another follows. 128
    // therefore becomes 0x80 0x01, and 32 set bits take four full groups plus 0x0F.
    const struct {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {16384, {0x80, 0x80, 0x01}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto& c : cases) {
        SwfBitWriter w;
        w.encodedU32(c.value);
        EXPECT_EQ(c.bytes, w.data()) << c.value;
        swfcheck::Reader r(w.data());
        EXPECT_EQ(c.value, r.encodedU32());
    }
    SwfBitWriter w;
    w.overlongEncodedU32(1, 5);
    EXPECT_EQ((Bytes {0x81, 0x80, 0x80, 0x80, 0x00}), w.data());
    swfcheck::Reader r(w.data());
    EXPECT_EQ(1u, r.encodedU32());
    // The reader has to consume the padding groups as well, or the next field would start inside
    // this one.
    EXPECT_EQ(5u, r.position());
    // 128 needs two groups of 7 bits, so one byte cannot hold it.
    EXPECT_THROW(SwfBitWriter().overlongEncodedU32(128, 1), std::invalid_argument);
}

TEST(SwfBitWriterTest, StringsAreWrittenWithOrWithoutTheirTerminatingZero)
{
    SwfBitWriter w;
    w.string("ab");
    w.string("");
    w.unterminatedString("cd");
    EXPECT_EQ((Bytes {'a', 'b', 0, 0, 'c', 'd'}), w.data());
}

TEST(SwfBitWriterTest, HalfPrecisionValuesRoundToNearest)
{
    // 65504 is the largest finite half, so 1e6 becomes infinity (0x7C00). 5.96e-8 is the smallest
    // subnormal.
    const struct {
        float value;
        uint16_t bits;
    } cases[] = {
        {0.0f, 0x0000}, {-0.0f, 0x8000}, {1.0f, 0x3C00}, {-2.0f, 0xC000}, {0.5f, 0x3800},
        {65504.0f, 0x7BFF}, {1e6f, 0x7C00}, {5.9604645e-8f, 0x0001}, {1.0009765625f, 0x3C01},
        {1.00048828125f, 0x3C00},  // half-way: to even
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bits, toFloat16(c.value)) << c.value;
}

}  // namespace
}  // namespace swftest
