#include "tests/support/swf/SwfBitWriter.h"

#include "tests/player/swf/SwfTestReader.h"

#include <gtest/gtest.h>

namespace swftest {
namespace {

TEST(SwfBitWriterTest, Placeholder)
{
    SwfBitWriter w;
    w.ub(0b101, 3);
    w.ub(0b11111, 5);
    EXPECT_EQ(std::vector<uint8_t> {0xBF}, w.data());
}

}  // namespace
}  // namespace swftest
