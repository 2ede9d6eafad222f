// The filter properties through their natives: the clamps and conversions of
// every property family in one table, then the sequences whose outcome
// depends on order (gradient entry counts, convolution sizes), and the
// colour and alpha bytes of one word staying apart.
#include "tests/api/filters/FiltersFixture.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tolvane {
namespace filter_properties_test {

using namespace filters_test;

// The tests here share one pattern: make a filter by class id, write a property as an Atom, then
// read it back through the getter. What is compared is therefore the value after both the setter's
// conversion and the getter's conversion, not the value that was written.
class FilterProperties : public FiltersFixture {
protected:
    // The kind picks the one outcome that is compared: number, text, or the errorClass and error
    // id together. The fields belonging to the other kinds keep neutral values and are ignored by
    // the loop that runs the cases.
    struct Expected {
        enum Kind { kNumber, kText, kError } kind;
        double number = 0;
        std::string text;
        int32_t error = 0;
        const char* errorClass = "";
    };
    // These three helpers fill Expected by position, so the order of its fields must stay kind,
    // number, text, error, errorClass, or all three have to change with it.
    static Expected numberIs(double value) { return {Expected::kNumber, value, {}, 0, ""}; }
    static Expected textIs(std::string value) { return {Expected::kText, 0, std::move(value), 0, ""}; }
    static Expected raises(const char* errorClass, int32_t id) { return {Expected::kError, 0, {}, id, errorClass}; }

    // One row of the table. The writes in before run first on the same new filter and are not
    // checked for errors, so they should be ones that succeed. Rows are also filled by position,
    // so a new field has to go at the matching place in each row.
    struct Case {
        const char* what;
        int32_t classId;
        std::vector<std::pair<const char*, Atom>> before;
        const char* property;
        Atom value;
        Expected expected;
    };

    // "0,1,...": the Numbers as content's Array join gives them.
    std::string joined(const std::vector<double>& values)
    {
        // Numbers go through the core's own doubleToString, so the expected text has the engine's
        // formatting rather than that of the C++ library. An empty list gives an empty string, and
        // no comma leads or trails.
        std::string out;
        for (size_t i = 0; i < values.size(); ++i)
            out += (i ? "," : "") + text(core->doubleToString(values[i]));
        return out;
    }
};

TEST_F(FilterProperties, ClampsAndConversionsOfEveryFamily)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Holds 1 to 25, five more than a colour matrix keeps, so the expected text is the join of 1
    // to 20.
    std::vector<double> twentyFive;
    for (int i = 1; i <= 25; ++i)
        twentyFive.push_back(i);
    // Each entry has bit 24 set on top of its index, so one row checks two rules: entries past the
    // sixteenth are dropped, and the high byte is masked off. Entry 3 is written as 0x01000003 and
    // reads back as 3, which is why sixteenColours holds plain 0 to 15.
    std::vector<double> twentyColours;
    for (int i = 0; i < 20; ++i)
        twentyColours.push_back(0x01000000 + i);
    std::vector<double> sixteenColours;
    for (int i = 0; i < 16; ++i)
        sixteenColours.push_back(i);

    // Alpha is kept as a byte: 0.5 * 255 is 127.5, truncated to 127, and reads back as 127/255,
    // about 0.498. Angles lose whole turns, so 405 becomes 45. Unknown text is treated differently
    // by family: bevel's "OUTER" becomes "full" without an error, while the map's "CLAMP" raises
    // 2008. The bevel inner row writes "full" first so that the change to "inner" must come from
    // the tested write. Rows for a single ratio or alpha set one colour first, because with no
    // entries the list would read back empty.
    const Case cases[] = {
        // Blur: its own natives.
        {"blur blurX above", kBlurFilterClassId, {}, "blurX", number(300), numberIs(255)},
        {"blur blurX below", kBlurFilterClassId, {}, "blurX", number(-1), numberIs(0)},
        {"blur blurX NaN kept", kBlurFilterClassId, {}, "blurX", number(nan), numberIs(nan)},
        {"blur quality above", kBlurFilterClassId, {}, "quality", number(20), numberIs(15)},
        {"blur quality below", kBlurFilterClassId, {}, "quality", number(-3), numberIs(0)},
        // The shadow-like natives.
        {"shadow blurY above", kDropShadowFilterClassId, {}, "blurY", number(300), numberIs(255)},
        {"shadow strength kept", kDropShadowFilterClassId, {}, "strength", number(1.5), numberIs(1.5)},
        {"shadow strength below 1/256", kDropShadowFilterClassId, {}, "strength", number(0.001), numberIs(0)},
        {"shadow strength above", kDropShadowFilterClassId, {}, "strength", number(300), numberIs(255)},
        {"shadow strength NaN", kDropShadowFilterClassId, {}, "strength", number(nan), numberIs(0)},
        {"shadow alpha half", kDropShadowFilterClassId, {}, "alpha", number(0.5), numberIs(127.0 / 255.0)},
        {"shadow alpha NaN", kDropShadowFilterClassId, {}, "alpha", number(nan), numberIs(0)},
        {"shadow alpha above", kDropShadowFilterClassId, {}, "alpha", number(2), numberIs(1)},
        {"shadow alpha below", kDropShadowFilterClassId, {}, "alpha", number(-1), numberIs(0)},
        {"shadow angle wraps", kDropShadowFilterClassId, {}, "angle", number(405), numberIs(45)},
        {"shadow angle full turns", kDropShadowFilterClassId, {}, "angle", number(720), numberIs(0)},
        {"shadow angle keeps its sign", kDropShadowFilterClassId, {}, "angle", number(-90), numberIs(-90)},
        {"shadow distance unclamped", kDropShadowFilterClassId, {}, "distance", number(-1e6), numberIs(-1e6)},
        {"shadow colour low 24 bits", kDropShadowFilterClassId, {}, "color", uintValue(0x12345678),
         numberIs(0x345678)},
        {"shadow hideObject", kDropShadowFilterClassId, {}, "hideObject", kTrueAtom, textIs("true")},
        {"glow quality above", kGlowFilterClassId, {}, "quality", number(20), numberIs(15)},
        {"glow strength above", kGlowFilterClassId, {}, "strength", number(1000), numberIs(255)},
        // Bevel: type and the second colour word.
        {"bevel type upper case", kBevelFilterClassId, {}, "type", string("OUTER"), textIs("full")},
        {"bevel type outer", kBevelFilterClassId, {}, "type", string("outer"), textIs("outer")},
        {"bevel type inner", kBevelFilterClassId, {{"type", string("full")}}, "type", string("inner"),
         textIs("inner")},
        {"bevel type full", kBevelFilterClassId, {}, "type", string("full"), textIs("full")},
        {"bevel type null", kBevelFilterClassId, {}, "type", kNullObjectAtom, raises("TypeError", 2007)},
        {"bevel highlight colour", kBevelFilterClassId, {}, "highlightColor", uintValue(0xFF00FF00u),
         numberIs(0x00FF00)},
        {"bevel highlight alpha", kBevelFilterClassId, {}, "highlightAlpha", number(0.5), numberIs(127.0 / 255.0)},
        {"bevel shadow alpha", kBevelFilterClassId, {}, "shadowAlpha", number(3), numberIs(1)},
        // Gradients: the entry count belongs to colors.
        {"gradient colours cut to 16", kGradientGlowFilterClassId, {}, "colors", numbers(twentyColours),
         textIs(joined(sixteenColours))},
        {"gradient ratio above", kGradientBevelFilterClassId, {{"colors", numbers({0xFF})}}, "ratios",
         numbers({300}), textIs("255")},
        {"gradient ratio below", kGradientGlowFilterClassId, {{"colors", numbers({0xFF})}}, "ratios",
         numbers({-5}), textIs("0")},
        {"gradient alpha above", kGradientGlowFilterClassId, {{"colors", numbers({0xFF})}}, "alphas", numbers({2}),
         textIs("1")},
        {"gradient colours null", kGradientGlowFilterClassId, {}, "colors", kNullObjectAtom,
         raises("TypeError", 2007)},
        {"gradient alphas null", kGradientBevelFilterClassId, {}, "alphas", kNullObjectAtom,
         raises("TypeError", 2007)},
        {"gradient ratios null", kGradientBevelFilterClassId, {}, "ratios", kNullObjectAtom,
         raises("TypeError", 2007)},
        {"gradient type null", kGradientBevelFilterClassId, {}, "type", kNullObjectAtom, raises("TypeError", 2007)},
        // Colour matrix.
        {"matrix of 25 keeps 20", kColorMatrixFilterClassId, {}, "matrix", numbers(twentyFive),
         textIs(joined(std::vector<double>(twentyFive.begin(), twentyFive.begin() + 20)))},
        {"empty matrix reads zeros", kColorMatrixFilterClassId, {}, "matrix", numbers({}),
         textIs(joined(std::vector<double>(20, 0.0)))},
        {"matrix null", kColorMatrixFilterClassId, {}, "matrix", kNullObjectAtom, raises("TypeError", 2007)},
        // Convolution.
        {"matrixX above", kConvolutionFilterClassId, {}, "matrixX", number(20), numberIs(15)},
        {"matrixX truncated", kConvolutionFilterClassId, {}, "matrixX", number(2.9), numberIs(2)},
        {"matrixY below", kConvolutionFilterClassId, {}, "matrixY", number(-2), numberIs(0)},
        {"matrixY NaN", kConvolutionFilterClassId, {}, "matrixY", number(nan), numberIs(0)},
        {"convolution alpha half", kConvolutionFilterClassId, {}, "alpha", number(0.5), numberIs(127.0 / 255.0)},
        {"convolution divisor unclamped", kConvolutionFilterClassId, {}, "divisor", number(-4), numberIs(-4)},
        {"convolution matrix null", kConvolutionFilterClassId, {}, "matrix", kNullObjectAtom,
         raises("TypeError", 2007)},
        // Displacement map.
        {"mode upper case", kDisplacementMapFilterClassId, {}, "mode", string("CLAMP"),
         raises("ArgumentError", 2008)},
        {"mode clamp", kDisplacementMapFilterClassId, {}, "mode", string("clamp"), textIs("clamp")},
        {"mode color", kDisplacementMapFilterClassId, {}, "mode", string("color"), textIs("color")},
        {"mode null", kDisplacementMapFilterClassId, {}, "mode", kNullObjectAtom, raises("TypeError", 2007)},
        {"scaleX above", kDisplacementMapFilterClassId, {}, "scaleX", number(100000), numberIs(65535)},
        {"scaleY below", kDisplacementMapFilterClassId, {}, "scaleY", number(-100000), numberIs(-65535)},
        {"mapPoint null", kDisplacementMapFilterClassId, {}, "mapPoint", kNullObjectAtom,
         raises("TypeError", 2007)},
        // Shader filter.
        {"shader null", kShaderFilterClassId, {}, "shader", kNullObjectAtom, raises("TypeError", 2007)},
        {"negative extension", kShaderFilterClassId, {}, "bottomExtension", number(-1),
         raises("RangeError", 2006)},
        {"left extension", kShaderFilterClassId, {}, "leftExtension", number(7), numberIs(7)},
    };
    for (const Case& c : cases) {
        // A new filter for each row keeps rows independent, so they can be reordered or added
        // without changing the outcome of others.
        ScriptObject* filter = make(c.classId);
        // ASSERT returns from the whole test, so a class that cannot be constructed stops the
        // remaining rows as well. The EXPECT checks further down only record a failure and go on.
        ASSERT_NE(filter, nullptr) << c.what;
        for (const auto& [name, value] : c.before)
            write(filter, name, value);
        // Only the tested write runs inside raised, which turns a script error into a value that
        // can be compared, so error rows and value rows share the same path.
        const Raised outcome = raised([&] { write(filter, c.property, c.value); });
        if (c.expected.kind == Expected::kError) {
            EXPECT_TRUE(outcome.raised) << c.what;
            EXPECT_EQ(outcome.id, c.expected.error) << c.what;
            EXPECT_EQ(outcome.className, c.expected.errorClass) << c.what;
            // A refused write has no converted value to read back. That the old value survives is
            // checked in ErrorsLeaveTheRecordUnchanged.
            continue;
        }
        ASSERT_FALSE(outcome.raised) << c.what << ": " << outcome.className << " " << outcome.id;
        if (c.expected.kind == Expected::kText) {
            EXPECT_EQ(readText(filter, c.property), c.expected.text) << c.what;
        } else if (std::isnan(c.expected.number)) {
            // NaN differs from itself and from every other number, so the comparison below would
            // fail even on the right result.
            EXPECT_TRUE(std::isnan(readNumber(filter, c.property))) << c.what;
        } else {
            // The tolerance absorbs rounding in divisions such as 127/255 but is far smaller than
            // one alpha step, 1/255 or about 0.004, so a byte that is off by one still fails.
            EXPECT_NEAR(readNumber(filter, c.property), c.expected.number, 1e-9) << c.what;
        }
    }
}

TEST_F(FilterProperties, ErrorsLeaveTheRecordUnchanged)
{
    // Each block stores a valid value, makes a write that must raise, and reads the first value
    // again. This fails if a setter changes its record before it has finished checking the
    // argument.
    ScriptObject* bevel = make(kBevelFilterClassId);
    write(bevel, "type", string("outer"));
    EXPECT_TRUE(raised([&] { write(bevel, "type", kNullObjectAtom); }).raised);
    EXPECT_EQ(readText(bevel, "type"), "outer");

    ScriptObject* map = make(kDisplacementMapFilterClassId);
    write(map, "mode", string("ignore"));
    // "bounce" is a real string but not a known mode, so this takes the unknown name path, while
    // the bevel block above takes the null path.
    EXPECT_TRUE(raised([&] { write(map, "mode", string("bounce")); }).raised);
    EXPECT_EQ(readText(map, "mode"), "ignore");

    ScriptObject* gradient = make(kGradientGlowFilterClassId);
    write(gradient, "colors", numbers({1, 2, 3}));
    EXPECT_TRUE(raised([&] { write(gradient, "colors", kNullObjectAtom); }).raised);
    // All three entries must still be there: a setter that reset the entry count before testing
    // for null would leave an empty list here.
    EXPECT_EQ(numbersIn(read(gradient, "colors")), (std::vector<double>{1, 2, 3}));

    ScriptObject* shader = make(kShaderFilterClassId);
    write(shader, "bottomExtension", number(5));
    EXPECT_TRUE(raised([&] { write(shader, "bottomExtension", number(-1)); }).raised);
    EXPECT_EQ(readNumber(shader, "bottomExtension"), 5);
}

TEST_F(FilterProperties, ColourAndAlphaBytesStayApart)
{
    // Every colour/alpha pair shares one ARGB word.
    const struct {
        int32_t classId;
        const char* colour;
        const char* alpha;
    } pairs[] = {
        {kDropShadowFilterClassId, "color", "alpha"},
        {kGlowFilterClassId, "color", "alpha"},
        {kBevelFilterClassId, "highlightColor", "highlightAlpha"},
        {kBevelFilterClassId, "shadowColor", "shadowAlpha"},
        {kConvolutionFilterClassId, "color", "alpha"},
        {kDisplacementMapFilterClassId, "color", "alpha"},
    };
    for (const auto& p : pairs) {
        ScriptObject* filter = make(p.classId);
        // Alpha goes first so that the colour write has something to damage. The colour's top byte
        // is 0x12, so a setter that stored the whole word would make alpha read 18/255 instead of
        // 127/255.
        write(filter, p.alpha, number(0.5));
        write(filter, p.colour, uintValue(0x12345678));
        EXPECT_EQ(readNumber(filter, p.colour), 0x345678) << p.colour;
        EXPECT_DOUBLE_EQ(readNumber(filter, p.alpha), 127.0 / 255.0) << p.colour;
        // Now the other direction: alpha becomes 255 in the top byte, and the 24 colour bits must
        // not move.
        write(filter, p.alpha, number(1));
        EXPECT_EQ(readNumber(filter, p.colour), 0x345678) << p.colour;
        EXPECT_EQ(readNumber(filter, p.alpha), 1) << p.alpha;
    }
    // The bevel's two words are apart from each other.
    auto* bevel = makeAs<BevelFilterObject>(kBevelFilterClassId);
    write(bevel, "highlightColor", uintValue(0xABCDEF));
    write(bevel, "shadowColor", uintValue(0x010203));
    write(bevel, "shadowAlpha", number(0));
    // The getters show only one part of a word at a time, so the native record is read directly to
    // compare whole words. In a bevel, the record's color field holds the highlight and
    // shadowColor holds the shadow.
    const auto* record = static_cast<::DropShadowFilter*>(bevel->surfaceFilter());
    // highlightAlpha is not written on this object, so the top byte is still the initial 0xFF, and
    // writing shadowAlpha must not have changed it.
    EXPECT_EQ(record->color, 0xFFABCDEFu);
    EXPECT_EQ(record->shadowColor, 0x00010203u);
}

TEST_F(FilterProperties, GradientEntryCountFollowsColoursThenRatios)
{
    ScriptObject* g = make(kGradientGlowFilterClassId);
    write(g, "colors", numbers({0xFF0000, 0x00FF00}));
    // One alpha for two colours: the first becomes 127/255, the missing second is filled with 1,
    // and the count stays at two.
    write(g, "alphas", numbers({0.5}));
    EXPECT_EQ(numbersIn(read(g, "alphas")), (std::vector<double>{127.0 / 255.0, 1}));
    // The third ratio is dropped, since ratios cannot raise the count above the number of colours.
    write(g, "ratios", numbers({0, 255, 128}));
    EXPECT_EQ(numbersIn(read(g, "ratios")), (std::vector<double>{0, 255}));
    EXPECT_EQ(numbersIn(read(g, "colors")).size(), 2u);
    // A shorter ratios list does lower the count, unlike a shorter alphas list. The second colour
    // and its alpha go too, so all three lists now read one entry.
    write(g, "ratios", numbers({0}));
    EXPECT_EQ(numbersIn(read(g, "colors")), (std::vector<double>{0xFF0000}));
    EXPECT_EQ(numbersIn(read(g, "alphas")).size(), 1u);
    EXPECT_EQ(numbersIn(read(g, "ratios")), (std::vector<double>{0}));

    // A colour's high bits are dropped and do not reach the entry's alpha.
    ScriptObject* high = make(kGradientBevelFilterClassId);
    // If the top byte 0x7F leaked into the entry, its alpha would read 127/255 rather than 1.
    write(high, "colors", numbers({0x7F123456}));
    EXPECT_EQ(numbersIn(read(high, "colors")), (std::vector<double>{0x123456}));
    EXPECT_EQ(numbersIn(read(high, "alphas")), (std::vector<double>{1}));

    // alphas before colors only touch the count then in force (none).
    ScriptObject* early = make(kGradientGlowFilterClassId);
    // With a count of zero neither 0.2 is kept, so the colours written next start out with alpha
    // 1. Code that sets up a gradient has to write colors before alphas.
    write(early, "alphas", numbers({0.2, 0.2}));
    write(early, "colors", numbers({1, 2}));
    EXPECT_EQ(numbersIn(read(early, "alphas")), (std::vector<double>{1, 1}));

    // An empty colour list empties all three.
    write(g, "colors", numbers({}));
    for (const char* name : {"colors", "alphas", "ratios"})
        EXPECT_TRUE(numbersIn(read(g, name)).empty()) << name;
}

TEST_F(FilterProperties, ConvolutionSizeGrowsAndNeverShrinks)
{
    ScriptObject* c = make(kConvolutionFilterClassId);
    write(c, "matrixX", number(3));
    write(c, "matrixY", number(3));
    // Setting the two dimensions is enough to size the matrix: 3 * 3 gives nine zeros before any
    // matrix is written.
    EXPECT_EQ(numbersIn(read(c, "matrix")), std::vector<double>(9, 0.0));
    const std::vector<double> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    write(c, "matrix", numbers(nine));
    EXPECT_EQ(numbersIn(read(c, "matrix")), nine);
    // 2 * 3 needs only six values, yet all nine are still returned.
    write(c, "matrixX", number(2));
    EXPECT_EQ(numbersIn(read(c, "matrix")), nine);
    // 4 * 3 needs twelve, so three zeros are added at the end of the flat list. The old values
    // keep their index and are not laid out again for the wider row: 4, once the start of the
    // second row, is now the last value of the first.
    write(c, "matrixX", number(4));
    std::vector<double> twelve = nine;
    twelve.insert(twelve.end(), {0, 0, 0});
    EXPECT_EQ(numbersIn(read(c, "matrix")), twelve);
    // A shorter array fills zeros; the size stays.
    write(c, "matrix", numbers({5}));
    std::vector<double> five(12, 0.0);
    five[0] = 5;
    EXPECT_EQ(numbersIn(read(c, "matrix")), five);
    EXPECT_EQ(readNumber(c, "matrixX"), 4);
}

TEST_F(FilterProperties, MapPointTruncatesTowardZero)
{
    ScriptObject* map = make(kDisplacementMapFilterClassId);
    ClassClosure* points = toplevel->resolveClassById(PlayerToplevel::kPointClassId);
    // The two signs tell truncation from other roundings: -2.7 must become -2 where floor would
    // give -3, and 1.7 must become 1 where rounding to nearest would give 2.
    ScriptObject* point = toplevel->constructWithSignature(points, "nn", 1.7, -2.7);
    write(map, "mapPoint", point->toAtom());
    auto* first = atomToObject(read(map, "mapPoint"));
    auto* second = atomToObject(read(map, "mapPoint"));
    // Each read returns a new Point, so two reads never compare equal by identity, and changing
    // one returned point does not show in the other.
    EXPECT_NE(first, second);
    EXPECT_EQ(readNumber(first, "x"), 1);
    EXPECT_EQ(readNumber(first, "y"), -2);
    EXPECT_EQ(readNumber(second, "y"), -2);
    // No map yet: null.
    EXPECT_EQ(read(map, "mapBitmap"), kNullObjectAtom);
}

}  // namespace filter_properties_test
}  // namespace tolvane
