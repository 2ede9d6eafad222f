// The page heap's configuration and its limits from the environment.
#include "vm/gc/GCHeapConfig.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>

namespace Krgc {
namespace {

// Checks the values a GCHeapConfig starts with, the strict parser for page limits, and how limits
// reach a config from two environment variables. Constructing a config reads the environment,
// which the whole process shares, so the tests set or clear both variables before they build one.
TEST(GCHeapConfig, Defaults)
{
    unsetenv("KRGC_HEAP_LIMIT");
    unsetenv("KRGC_HEAP_SOFT_LIMIT");
    GCHeapConfig config;
    EXPECT_EQ(config.initialSize, 512u);
    EXPECT_EQ(config.heapLimit, 0xFFFFFFFFu);
    EXPECT_EQ(config.heapSoftLimit, 0u);
    EXPECT_EQ(config.OOMExitCode, 0);
    EXPECT_TRUE(config.useVirtualMemory);
    EXPECT_TRUE(config.releaseWholeRegions);
    EXPECT_TRUE(config.commitAbsorbedRunAtOnce);
    EXPECT_FALSE(config.verbose);
    EXPECT_TRUE(config.allowDecommit);
    EXPECT_FALSE(config.gcstats);
    EXPECT_FALSE(config.eagerSweeping);
    const double loads[] = {2.5, 2.0, 1.75, 1.5, 1.25, 1.1, 1.05};
    const double bands[] = {10, 25, 50, 75, 100, 150, DBL_MAX};
    // The two arrays above hold seven values each, so kLoadTableSize must not grow past seven
    // without new entries there.
    for (int i = 0; i < GCHeapConfig::kLoadTableSize; ++i) {
        EXPECT_EQ(config.loadTable[i], loads[i]);
        EXPECT_EQ(config.loadBands[i], bands[i]);
    }
    EXPECT_EQ(config.loadCeiling, 1.0);
    EXPECT_EQ(config.gcTimeShare, 0.25);
}

TEST(GCHeapConfig, LimitsParseStrictly)
{
    // Accepted texts are plain decimal digits worth 1 to UINT64_MAX. Leading zeros are fine ("007"
    // is 7), but "000" is refused as zero, and the last row, one above UINT64_MAX, gives no value
    // instead of wrapping round.
    struct Case {
        const char* text;
        std::optional<uint64_t> pages;
    } cases[] = {
        {"1000", 1000},
        {"1", 1},
        {"007", 7},
        {"18446744073709551615", UINT64_MAX},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"000", std::nullopt},
        {"abc", std::nullopt},
        {"12x", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1e3", std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GCHeapConfig::parsePageLimit(c.text), c.pages) << (c.text ? c.text : "(unset)");
}

TEST(GCHeapConfig, LimitsComeFromTheEnvironmentWhenValid)
{
    // Each variable is judged on its own: in the last row 4096 becomes the hard limit while "x1"
    // leaves the soft limit at its default of 0.
    struct Case {
        const char* hard;
        const char* soft;
        uint64_t heapLimit;
        uint64_t heapSoftLimit;
    } cases[] = {
        {"1000", "500", 1000, 500},
        {"zero", "", 0xFFFFFFFF, 0},
        {"0", "0", 0xFFFFFFFF, 0},
        {"4096", "x1", 4096, 0},
    };
    for (const Case& c : cases) {
        setenv("KRGC_HEAP_LIMIT", c.hard, 1);
        setenv("KRGC_HEAP_SOFT_LIMIT", c.soft, 1);
        GCHeapConfig config;
        EXPECT_EQ(config.heapLimit, c.heapLimit) << '"' << c.hard << '"';
        EXPECT_EQ(config.heapSoftLimit, c.heapSoftLimit) << '"' << c.soft << '"';
    }
    // A failed EXPECT_EQ does not leave the loop, so the variables are cleared even after a
    // mismatch and later tests do not inherit the last row.
    unsetenv("KRGC_HEAP_LIMIT");
    unsetenv("KRGC_HEAP_SOFT_LIMIT");
}

}  // namespace
}  // namespace Krgc
