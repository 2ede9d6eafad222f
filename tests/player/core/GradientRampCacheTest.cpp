// The player's gradient ramp cache: one counted ramp per distinct gradient,
// built by the rasteriser's ramp builder and freed at its last release.
#include "player/core/render/GradRampHashTable.h"
#include "render/software/Gradient.h"
#include "tests/player/core/CoreTest.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace gradient_ramp_cache_test {

// Each pair is written at index count before count is raised, so the stops keep the order of the
// list and every entry past the last one stays zero from the value initialisation. An empty list
// gives count 0. Nothing here checks the length, so the list must fit the definition's arrays.
GradientDefinition gradientOf(std::initializer_list<std::pair<uint8_t, uint32_t>> stops)
{
    GradientDefinition definition{};
    for (const auto& [ratio, colour] : stops) {
        definition.ratios[definition.count] = ratio;
        definition.colors[definition.count] = colour;
        ++definition.count;
    }
    return definition;
}

class GradientRampCacheTest : public CoreTest {};

TEST_F(GradientRampCacheTest, ShapesWithOneGradientShareARampUntilTheLastRelease)
{
    const GradientDefinition definition = gradientOf({{0, 0xFFFF0000}, {128, 0xFF00FF00}, {255, 0xFF0000FF}});
    // Later counts are compared with this one. Two acquisitions that raise it by only one show a
    // single entry with two holders.
    const int32_t before = player->gradientRampCount();
    const GradientRamp* first = player->acquireGradientRamp(definition, 0);
    const GradientRamp* second = player->acquireGradientRamp(definition, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(player->gradientRampCount(), before + 1);
    // The ramp is the builder's.
    GradientRamp built{};
    gradientBuildRamp(&built, &definition, 0);
    EXPECT_EQ(*first, built);
    // Gives back one of the two holds. The entry has to outlive it, because second still points to
    // the same ramp.
    player->releaseGradientRamp(first);
    EXPECT_EQ(player->gradientRampCount(), before + 1);
    player->releaseGradientRamp(second);
    EXPECT_EQ(player->gradientRampCount(), before);
    // A release of a ramp already gone changes nothing.
    player->releaseGradientRamp(nullptr);
    EXPECT_EQ(player->gradientRampCount(), before);
}

TEST_F(GradientRampCacheTest, KeysCompareStopsAndTheInterpolationBits)
{
    struct Case {
        const char* name;
        GradientDefinition a;
        uint8_t modeA;
        GradientDefinition b;
        uint8_t modeB;
        bool shared;
    };
    const GradientDefinition base = gradientOf({{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    GradientDefinition reserved = base;
    // Only this field differs from base, and the pair is still expected to share, so the field
    // must stay out of the key comparison.
    reserved.reserved = 1234;
    // In the middle colour case both keys have the end colours 1 and 3, three stops and mode 0. By
    // the formula in the hash test below they hash alike, to (1 ^ 3) + (3 << 26), so only a
    // comparison of every stop can tell them apart.
    const Case cases[] = {
        {"same stops", base, 0, base, 0, true},
        {"spread bit 3 differs", base, 0, base, 0x08, true},
        {"interpolation differs", base, 0, base, kGradientLinearRgb, false},
        {"ratio differs", base, 0, gradientOf({{0, 0xFF000000}, {200, 0xFFFFFFFF}}), 0, false},
        {"middle colour differs", gradientOf({{0, 1}, {5, 2}, {255, 3}}), 0, gradientOf({{0, 1}, {5, 9}, {255, 3}}), 0,
         false},
        {"count differs", base, 0, gradientOf({{0, 0xFF000000}, {255, 0xFFFFFFFF}, {255, 0xFFFFFFFF}}), 0, false},
        {"unused field differs", base, 0, reserved, 0, true},
        {"stopless", gradientOf({}), 0, gradientOf({}), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GradientRamp* a = player->acquireGradientRamp(c.a, c.modeA);
        const GradientRamp* b = player->acquireGradientRamp(c.b, c.modeB);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Both ramps are still held here. If a were released before b was acquired, b could get
        // the same address for a different gradient and the comparison would prove nothing.
        EXPECT_EQ(a == b, c.shared);
        player->releaseGradientRamp(a);
        player->releaseGradientRamp(b);
        // A shared pair needs both releases to get back to zero, just as two separate ramps do.
        // Each case therefore starts with an empty cache.
        EXPECT_EQ(player->gradientRampCount(), 0);
    }
}

TEST_F(GradientRampCacheTest, TooManyStopsGetNoRamp)
{
    GradientDefinition definition{};
    // Only the count goes over the limit, and no stop is written. The refusal gives null and
    // leaves no entry, so there is nothing to release.
    definition.count = kGradientMaxStops + 1;
    EXPECT_EQ(player->acquireGradientRamp(definition, 0), nullptr);
    EXPECT_EQ(player->gradientRampCount(), 0);
    definition.count = kGradientMaxStops;
    for (int32_t i = 0; i < kGradientMaxStops; ++i) {
        // The ratios climb by 17 a stop and reach 255 at index 15, so the cast loses nothing for
        // up to sixteen stops. The colours climb likewise to 0xFFFFFF below a full top byte.
        definition.ratios[i] = static_cast<uint8_t>(i * 17);
        definition.colors[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x111111);
    }
    const GradientRamp* ramp = player->acquireGradientRamp(definition, 0);
    ASSERT_NE(ramp, nullptr);
    player->releaseGradientRamp(ramp);
}

TEST(GradientRampHash, HashFollowsTheEndColoursCountAndMode)
{
    GradRampKey key{};
    key.definition = gradientOf({{0, 0x12345678}, {255, 0xF0F0F0F0}});
    key.mode = 1;
    // The end colours combine to 0xE2C4A688, and the mask leaves 0x22C4A688. Two stops add
    // 0x08000000 and mode 1 adds 0x40000000, which gives 0x6AC4A688.
    const uint32_t expected = ((0x12345678u ^ 0xF0F0F0F0u) & 0x3FFFFFFFu) + (2u << 26) + (1u << 30);
    EXPECT_EQ(GradRampHashTable::hashOf(key), expected);
    GradRampKey empty{};
    empty.mode = 2;
    // Without stops there are no end colours to mix in, so the mode alone remains: 0x80000000.
    EXPECT_EQ(GradRampHashTable::hashOf(empty), 2u << 30);
}

}  // namespace gradient_ramp_cache_test
