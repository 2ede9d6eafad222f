// The font metrics of ElementFormat.getFontMetrics worked out from a font in
// font units, on fonts written for the test: the scaled values follow the
// font size, the sub- and superscript values are fractions of the em, and a
// font whose head says 0 units per em gives zeros instead of dividing by 0.
#include "api/text/engine/TextEngineFonts.h"

#include "tests/support/text/FontFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tyk::test::FontFixture;

class EngineFontMetrics : public FontFixture {
protected:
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
    EXPECT_DOUBLE_EQ(at12.values[2], -12.0 * position / 1000);
    EXPECT_DOUBLE_EQ(at12.values[3], 12.0 * thickness / 1000);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(at24.emBox[i], 2 * at12.emBox[i]) << "em box " << i;
        EXPECT_DOUBLE_EQ(at24.values[i], 2 * at12.values[i]) << "line value " << i;
        EXPECT_DOUBLE_EQ(at24.values[4 + i], at12.values[4 + i]) << "script value " << i;
    }
    int32_t xSize = 0, ySize = 0, xOffset = 0, yOffset = 0;
    tyk::tykFontSuperscript(font, &xSize, &ySize, &xOffset, &yOffset);
    EXPECT_DOUBLE_EQ(at12.values[6], -yOffset / 1000.0);
    EXPECT_DOUBLE_EQ(at12.values[7], ySize / 1000.0);
}

TEST_F(EngineFontMetrics, ZeroUnitsPerEmGivesZerosNotADivisionByZero)
{
    tyk::tykFont* font = fontWithEm(0);
    if (!font)
        GTEST_SKIP() << "the text services refuse a head of 0 units per em (status " << status << ")";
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
        int32_t count = -1;
        tolvane::splitFontNames(c.list, names, 8, &count);
        ASSERT_EQ(count, static_cast<int32_t>(c.names.size())) << '"' << c.list << '"';
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(names[i], c.names[i]) << '"' << c.list << "\" " << i;
    }
}

}  // namespace
