// The bit set: inline words up to 128 bits, growth by doubling that keeps
// every bit, and bits on both sides of word boundaries.
#include "vm/values/tables/BitSet.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tolvane {
namespace {

TEST(BitSetTest, BitsOnBothSidesOfWordBoundariesAreIndependent)
{
    // Each word holds 32 bits, so 31 and 32 are neighbours in different words; 127 is the last bit
    // of the fourth inline word.
    const std::vector<int32_t> bits = {0, 1, 30, 31, 32, 33, 63, 64, 95, 96, 126, 127};
    BitSet set;
    std::set<int32_t> expected;
    for (int32_t bit : bits) {
        set.set(bit);
        expected.insert(bit);
        // Probing to 159 also reads past the 128 stored bits, and repeating it after each set
        // catches a write that disturbs another bit.
        for (int32_t probe = 0; probe < 160; ++probe)
            ASSERT_EQ(set.get(probe), expected.count(probe) == 1) << "after " << bit << ", bit " << probe;
    }
    EXPECT_TRUE(set.isInline()) << "128 bits need no allocation";
    EXPECT_EQ(set.capacity(), BitSet::kInlineWords);
}

TEST(BitSetTest, GrowthDoublesUntilTheWordFitsAndKeepsEveryBit)
{
    struct Case {
        int32_t bit;
        int32_t capacity;
    };
    // Capacity is in words. Bit 255 is in word 7, so doubling 4 words to 8 is enough, while bit
    // 256 is in word 8 and needs 16.
    for (Case c : {Case{128, 8}, {255, 8}, {256, 16}, {1000, 32}, {1024, 64}}) {
        BitSet set;
        set.set(3);
        set.set(127);
        set.set(c.bit);
        EXPECT_EQ(set.capacity(), c.capacity) << c.bit;
        EXPECT_FALSE(set.isInline());
        EXPECT_TRUE(set.get(3));
        EXPECT_TRUE(set.get(127));
        EXPECT_TRUE(set.get(c.bit));
        EXPECT_FALSE(set.get(c.bit + 1));
        // Two below, not one: for 128 the bit just below is 127, which is set above.
        EXPECT_FALSE(set.get(c.bit - 2)) << "the new words start zeroed";
    }
}

TEST(BitSetTest, ReadingBeyondTheStorageIsFalseAndDoesNotGrow)
{
    BitSet set;
    set.set(5);
    EXPECT_FALSE(set.get(128));
    EXPECT_FALSE(set.get(1 << 20));
    EXPECT_FALSE(set.get(-1));
    EXPECT_EQ(set.capacity(), BitSet::kInlineWords);
}

TEST(BitSetTest, ClearZeroesEveryWordAndKeepsTheStorage)
{
    BitSet set;
    for (int32_t bit : {2, 200, 511})
        set.set(bit);
    const int32_t capacity = set.capacity();
    set.clear();
    EXPECT_EQ(set.capacity(), capacity);
    // Bit 511 is in word 15, so this covers 16 words, 512 bits.
    for (int32_t bit = 0; bit < capacity * BitSet::kBitsPerWord; ++bit)
        ASSERT_FALSE(set.get(bit)) << bit;
    set.set(200);
    EXPECT_TRUE(set.get(200));
}

}  // namespace
}  // namespace tolvane
