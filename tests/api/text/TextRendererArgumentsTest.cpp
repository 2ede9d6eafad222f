// The table natives' hostile arguments (no outside bytes are parsed: this
// table stands in for a fuzzer): rows of NaN and infinite values, numbers
// beyond the float range, odd and very long font names, nested arrays, and
// a million rows, each set within a time bound and then used for row
// choice and blending without a fault.
#include "tests/api/text/TextRendererFixture.h"

#include "tests/support/timing/ThreadCpuTime.h"
#include "text/glyphs/CSMSettings.h"
#include "text/glyphs/CSMTables.h"

#include <cmath>
#include <limits>
#include <string>

namespace tolvane {

namespace {

using TextRendererArguments = TextRendererFixture;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Row choice and blending over the table at a few sizes: only that they
// run (the values may be NaN).
void useRows(const pellior::CSMTable* table)
{
    pellior::CSMSettings settings(nullptr, 0);
    settings.sharpness = 400;
    for (float size : {0.0f, 12.0f, 1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        for (uint32_t colour : {pellior::kCSMDarkText, pellior::kCSMLightText}) {
            const pellior::CSMRow* lower = nullptr;
            const pellior::CSMRow* upper = nullptr;
            table->findRows(nullptr, nullptr, size, colour, &lower, &upper);
            pellior::CSMRow out = pellior::kDefaultCSMRow;
            pellior::pelliorBlendCSMRows(settings, size, &out, lower, upper);
        }
    }
}

}  // namespace

TEST_F(TextRendererArguments, NonFiniteAndHugeValuesAreKeptAsFloats)
{
    const struct {
        double value;
        float stored;  // NaN compares through isnan
    } cases[] = {
        {kNaN, std::numeric_limits<float>::quiet_NaN()},
        {kInfinity, std::numeric_limits<float>::infinity()},
        {-kInfinity, -std::numeric_limits<float>::infinity()},
        {1e300, std::numeric_limits<float>::infinity()},
        {-1e300, -std::numeric_limits<float>::infinity()},
        {1e-300, 0.0f},
        {-0.0, -0.0f},
        {3.4028234663852886e38, std::numeric_limits<float>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_FALSE(setTable(str("Edge"), str("normal"), str("dark"),
                              array({row(c.value, c.value, c.value), row(12, 0.5, -0.5)}))
                         .raised);
        const pellior::CSMTable* table = movieTable("Edge", 0);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rows().size(), 2u);
        const pellior::CSMRow* first = table->rows()[0];
        for (float stored : {first->fontSize, first->insideCutoff, first->outsideCutoff}) {
            if (std::isnan(c.stored))
                EXPECT_TRUE(std::isnan(stored));
            else
                EXPECT_EQ(stored, c.stored);
        }
        useRows(table);
    }
}

TEST_F(TextRendererArguments, OddFontNamesAndNestedArraysAreSafe)
{
    const std::string longName(1 << 20, 'N');
    const struct {
        std::string name;
        const char* style;
        const char* colour;
    } cases[] = {
        {"", "", ""},
        {longName, "bold", "light"},
        {"\xC3\x84rial \xE5\xAD\x97", "italic", "dark"},
        {"A\xF0\x9F\x98\x80", "boldItalic", "light"},
    };
    for (const auto& c : cases) {
        const double start = testsupport::threadCpuSeconds();
        ASSERT_FALSE(setTable(str(c.name.c_str()), str(c.style), str(c.colour), array({row(12, 0.5, -0.5)})).raised);
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
        const pellior::CSMTables* tables = lastPlayed()->getCSMTables();
        bool found = false;
        for (const pellior::CSMTable* t : tables->list())
            found = found || (t->name() == c.name);
        EXPECT_TRUE(found) << c.name.size();
    }
    // Arrays inside arrays, however deep, are no rows. (Each level is held
    // by the one around it; the outermost by the test.)
    auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
    ArrayObject* nested = arrays->newArray(0);
    for (int depth = 0; depth < 10000; ++depth) {
        const Atom inner = nested->toAtom();
        nested = arrays->newArray(0);
        nested->push(&inner, 1);
    }
    keep(nested);
    const Thrown thrown = setTable(str("Nested"), str("normal"), str("dark"), array({row(12, 0.5, -0.5), nested->toAtom()}));
    EXPECT_EQ(thrown.id, 2005);
    EXPECT_EQ(movieTable("Nested", 0), nullptr);
}

TEST_F(TextRendererArguments, AMillionRowsAreTakenInTime)
{
    constexpr uint32_t kRows = 1000000;
    const Atom one = row(12, 0.5, -0.5);
    ArrayObject* rows = array({});
    for (uint32_t i = 0; i < kRows; ++i)
        rows->push(&one, 1);
    const double start = testsupport::threadCpuSeconds();
    ASSERT_FALSE(setTable(str("Many"), str("normal"), str("light"), rows).raised);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
    const pellior::CSMTable* table = movieTable("Many", 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows().size(), kRows);
    const double search = testsupport::threadCpuSeconds();
    useRows(table);
    EXPECT_LT(testsupport::threadCpuSeconds() - search, 1.0 * testsupport::kSanitizerSlowdown);
    // Replacing it frees the million rows (asan: no leak).
    ASSERT_FALSE(setTable(str("Many"), str("normal"), str("light"), array({})).raised);
    EXPECT_EQ(table->rows().size(), 0u);
}

}  // namespace tolvane
