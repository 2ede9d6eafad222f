#include "tests/support/abc/BlockCorruption.h"
#include "tests/support/abc/ByteWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace abctest {
namespace {

struct VarintCase {
    uint32_t value;
    std::vector<uint8_t> bytes;
};

TEST(ByteWriterTest, VariableLengthIntegersUseSevenBitsPerByteLowGroupFirst)
{
    const VarintCase cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {(1u << 30) - 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
        {1u << 30, {0x80, 0x80, 0x80, 0x80, 0x04}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto& c : cases) {
        ByteWriter w;
        w.varint(c.value);
        EXPECT_EQ(c.bytes, w.data()) << c.value;
        EXPECT_EQ(c.bytes, varintBytes(c.value)) << c.value;
    }
    ByteWriter w;
    w.s32(-1);
    EXPECT_EQ((std::vector<uint8_t> {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), w.data());
}

TEST(ByteWriterTest, OverlongEncodingsKeepTheValueInMoreBytes)
{
    const struct {
        uint32_t value;
        size_t length;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {1, 1, {0x01}},
        {1, 2, {0x81, 0x00}},
        {1, 5, {0x81, 0x80, 0x80, 0x80, 0x00}},
        {300, 4, {0xAC, 0x82, 0x80, 0x00}},
        {0, 6, {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
    };
    for (const auto& c : cases) {
        const auto bytes = overlongVarint(c.value, c.length);
        EXPECT_EQ(c.bytes, bytes) << c.value << " in " << c.length;
        EXPECT_EQ(std::min<size_t>(c.length, 5), varintLength(bytes, 0));
    }
    EXPECT_THROW(overlongVarint(300, 1), std::invalid_argument);
    EXPECT_EQ((std::vector<uint8_t>(3, 0x80)), unterminatedVarint(3));
}

TEST(ByteWriterTest, FixedWidthFieldsAreLittleEndian)
{
    ByteWriter w;
    w.u16(0x2E10);
    w.s24(-2);
    w.s24(0x123456);
    w.d64(1.0);
    const std::vector<uint8_t> expected {0x10, 0x2E, 0xFE, 0xFF, 0xFF, 0x56, 0x34, 0x12,
                                         0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(expected, w.data());
    EXPECT_THROW(w.s24(1 << 23), std::out_of_range);
    EXPECT_THROW(w.s24(-(1 << 23) - 1), std::out_of_range);
}

TEST(BlockCorruptionTest, PatchesSplicesAndCutsStayInsideTheBlock)
{
    std::vector<uint8_t> block {1, 2, 3, 4, 5};
    patchByte(block, 4, 9);
    patchBytes(block, 0, std::vector<uint8_t> {7, 8});
    EXPECT_EQ((std::vector<uint8_t> {7, 8, 3, 4, 9}), block);
    splice(block, 1, 2, std::vector<uint8_t> {0xAA, 0xBB, 0xCC});
    EXPECT_EQ((std::vector<uint8_t> {7, 0xAA, 0xBB, 0xCC, 4, 9}), block);
    truncate(block, 2);
    EXPECT_EQ((std::vector<uint8_t> {7, 0xAA}), block);
    EXPECT_THROW(patchByte(block, 2, 0), std::out_of_range);
    EXPECT_THROW(patchBytes(block, 1, std::vector<uint8_t> {1, 2}), std::out_of_range);
    EXPECT_THROW(truncate(block, 3), std::out_of_range);
    EXPECT_THROW(splice(block, 1, 2, std::vector<uint8_t> {}), std::out_of_range);
}

}  // namespace
}  // namespace abctest
