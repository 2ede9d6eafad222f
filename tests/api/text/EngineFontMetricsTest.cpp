// The font metrics of ElementFormat.getFontMetrics worked out from a font in
// font units, on fonts written for the test: the scaled values follow the
// font size, the sub- and superscript values are fractions of the em, and a
// font whose head says 0 units per em gives zeros instead of dividing by 0.
// Damaged fonts handed over as embedded fonts give finite metrics in bounded
// time (ZINTH_TYK_FONT_FUZZ_ITERATIONS runs longer than the default 300).
#include "api/text/engine/TextEngineFonts.h"

#include "player/swf/EmbeddedFontTextServices.h"
#include "tests/support/text/FontFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

using tyk::test::FontFixture;

// Checks engineFontMetrics on small fonts built in memory, then splitFontNames on comma lists,
// then the metrics again on damaged fonts opened through the embedded font services. The fixture
// varies only the units per em in the head table, so expected values can be worked out from the
// font's raw numbers. The damaged-font test runs its seeds unchanged first and mutated copies
// after them, with a fixed random seed so that a failing input number can be reproduced.
class EngineFontMetrics : public FontFixture {
protected:
    // Returns null when the font is refused, with the reason left in the fixture's status; callers
    // must check before using it.
    tyk::tykFont* fontWithEm(uint32_t unitsPerEm)
    {
        tyk::test::HeadSpec spec;
        spec.unitsPerEm = unitsPerEm;
        return openTables(tyk::test::basicFont(3, {{'A', 1}}, {{tyk::tykTag('h', 'e', 'a', 'd'), tyk::test::head(spec)}}));
    }
};

TEST_F(EngineFontMetrics, ScaledValuesFollowTheSizeAndScriptValuesStayFractionsOfTheEm)
{
    tyk::tykFont* font = fontWithEm(1000);
    ASSERT_NE(font, nullptr) << status;
    uint32_t s12 = 0;
    uint32_t s24 = 0;
    const tolvane::EngineFontMetrics at12 = tolvane::engineFontMetrics(font, 12, &s12);
    const tolvane::EngineFontMetrics at24 = tolvane::engineFontMetrics(font, 24, &s24);
    ASSERT_EQ(s12, 0u);
    ASSERT_EQ(s24, 0u);
    int32_t position = 0;
    int32_t thickness = 0;
    tyk::tykFontUnderline(font, &position, &thickness);
    // Font units count upwards and the metrics downwards, hence the minus sign. At 1000 units per
    // em and size 12, a position of -100 would give 1.2 and a thickness of 50 would give 0.6.
    EXPECT_DOUBLE_EQ(at12.values[2], -12.0 * position / 1000);
    EXPECT_DOUBLE_EQ(at12.values[3], 12.0 * thickness / 1000);
    // Going from size 12 to 24 doubles the em box and values 0 to 3, while values 4 to 7 stay the
    // same because they are fractions of the em.
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(at24.emBox[i], 2 * at12.emBox[i]) << "em box " << i;
        EXPECT_DOUBLE_EQ(at24.values[i], 2 * at12.values[i]) << "line value " << i;
        EXPECT_DOUBLE_EQ(at24.values[4 + i], at12.values[4 + i]) << "script value " << i;
    }
    int32_t xSize = 0, ySize = 0, xOffset = 0, yOffset = 0;
    tyk::tykFontSuperscript(font, &xSize, &ySize, &xOffset, &yOffset);
    // Divided by the em alone, without the size: an offset of 480 units would give -0.48 at any
    // size.
    EXPECT_DOUBLE_EQ(at12.values[6], -yOffset / 1000.0);
    EXPECT_DOUBLE_EQ(at12.values[7], ySize / 1000.0);
}

TEST_F(EngineFontMetrics, ZeroUnitsPerEmGivesZerosNotADivisionByZero)
{
    tyk::tykFont* font = fontWithEm(0);
    // Refusing such a font is an accepted outcome, so the test is skipped rather than failed.
    if (!font)
        GTEST_SKIP() << "the text services refuse a head of 0 units per em (status " << status << ")";
    // Makes sure the font really reports 0, since a substituted em size would let the zeros below
    // prove nothing.
    ASSERT_EQ(tyk::tykFontUnitsPerEm(&status, font), 0);
    uint32_t s = 0;
    const tolvane::EngineFontMetrics m = tolvane::engineFontMetrics(font, 12, &s);
    EXPECT_EQ(s, 0u);
    for (double v : m.emBox)
        EXPECT_EQ(v, 0.0);
    for (double v : m.values) {
        EXPECT_FALSE(std::isnan(v));
        EXPECT_EQ(v, 0.0);
    }
}

TEST(EngineFontNames, ListsSplitAtCommasWithTheirSpacesTrimmed)
{
    // Blanks go before a name and before a comma, but those at the end of the list stay, as in
    // "Courier  ". An empty name ends the list: "A,,B" gives just A, and " , B" gives nothing.
    const struct {
        const char* list;
        std::vector<std::string> names;
    } cases[] = {
        {"Arial", {"Arial"}},
        {"  Times ,  Courier  ", {"Times", "Courier  "}},
        {"A,,B", {"A"}},
        {"", {}},
        {" , B", {}},
        {"A, B, C", {"A", "B", "C"}},
        {"A,", {"A"}},
    };
    for (const auto& c : cases) {
        std::string names[8];
        // Starts at -1, so an empty list passes only if the function writes the 0 itself.
        int32_t count = -1;
        tolvane::splitFontNames(c.list, names, 8, &count);
        ASSERT_EQ(count, static_cast<int32_t>(c.names.size())) << '"' << c.list << '"';
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(names[i], c.names[i]) << '"' << c.list << "\" " << i;
    }
}

}  // namespace

// ---- Damaged fonts handed over as embedded fonts

namespace {

// The variable replaces the default count. Text that is not a number reads as 0, which runs no
// input and so fails the final check that some fonts opened.
uint64_t fuzzIterations()
{
    if (const char* text = std::getenv("ZINTH_TYK_FONT_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 300;
}

// Bytes flipped, words overwritten with extreme values, or the end cut off.
tyk::test::ByteVector mutated(const tyk::test::ByteVector& seed, std::mt19937& random)
{
    tyk::test::ByteVector out = seed;
    std::vector<uint8_t>& bytes = out;
    // Guards the remainders by the size below, which would divide by zero.
    if (bytes.empty())
        return out;
    // Drawn once per input, so all its edits are of one kind. Kind 3 changes nothing in the loop
    // and only cuts the end afterwards.
    const int kind = static_cast<int>(random() % 4);
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits; ++i) {
        const size_t at = random() % bytes.size();
        if (kind == 0) {
            bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        } else if (kind == 1) {
            const uint8_t extreme[] = {0x00, 0xFF, 0x7F, 0x80};
            // Up to four bytes, each picked separately; a run that starts two bytes before the end
            // writes two.
            for (size_t k = at; k < bytes.size() && k < at + 4; ++k)
                bytes[k] = extreme[random() % 4];
        } else if (kind == 2) {
            bytes[at] = static_cast<uint8_t>(random());
        }
    }
    // The new length is between 0 and one less than the old, so at least one byte goes and the
    // result may be empty.
    if (kind == 3)
        bytes.resize(random() % bytes.size());
    return out;
}

TEST(EngineFontMetricsFuzz, DamagedEmbeddedFontsGiveFiniteMetricsInBoundedTime)
{
    EmbeddedFontTextServices services;
    std::vector<tyk::test::ByteVector> seeds;
    seeds.push_back(tyk::test::sfnt(tyk::test::basicFont(8, {{'A', 1}, {'B', 2}, {0x4E00, 3}})));
    tyk::test::HeadSpec zeroEm;
    zeroEm.unitsPerEm = 0;
    seeds.push_back(tyk::test::sfnt(
        tyk::test::basicFont(3, {{'A', 1}}, {{tyk::tykTag('h', 'e', 'a', 'd'), tyk::test::head(zeroEm)}})));
    uint32_t builtinLength = 0;
    const uint8_t* builtin = tyk::tykBuiltinFontBytes(&builtinLength);
    tyk::test::ByteVector builtinBytes;
    builtinBytes.assign(builtin, builtin + builtinLength);
    seeds.push_back(builtinBytes);
    std::mt19937 random(156);
    const uint64_t count = fuzzIterations();
    uint64_t opened = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // With three seeds, inputs 0 to 2 are the seeds themselves and input 4 is a mutation of
        // seed 1.
        const tyk::test::ByteVector bytes = i < seeds.size() ? seeds[i] : mutated(seeds[i % seeds.size()], random);
        const double start = testsupport::threadCpuSeconds();
        EmbeddedFontStream* stream =
            services.createStream(bytes.data(), static_cast<int32_t>(bytes.size()));
        EmbeddedFontObject* font = stream ? services.openFont(stream) : nullptr;
        if (font) {
            ++opened;
            // Zero, an ordinary size and a very large one; the returned status is not checked,
            // because the values must be finite whether or not the call succeeds.
            for (double size : {0.0, 12.0, 1e6}) {
                uint32_t status = 0;
                const tolvane::EngineFontMetrics m =
                    tolvane::engineFontMetrics(EmbeddedFontTextServices::textServicesFont(font), size, &status);
                for (double v : m.emBox)
                    EXPECT_TRUE(std::isfinite(v)) << "input " << i;
                for (double v : m.values)
                    EXPECT_TRUE(std::isfinite(v)) << "input " << i;
            }
            // The font is closed before the stream it was opened from.
            services.closeFont(font);
        }
        if (stream)
            services.closeStream(stream);
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown) << "input " << i;
    }
    // Without this the test would pass even if every input were refused and no metrics were
    // computed.
    EXPECT_GT(opened, 0u) << "some inputs open as fonts";
}

}  // namespace
