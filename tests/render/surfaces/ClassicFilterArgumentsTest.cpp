// The filter records built from classic constructor arguments: each class's
// argument order, the conversions and clamps, what a missing argument leaves,
// and the rounding that sets the gradient alphas apart.
#include "render/surfaces/filters/ClassicFilterArguments.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace classic_filter_arguments_test {

// Script angles are given in degrees and stored in radians, so the expected values are converted
// with this.
constexpr double kPi = 3.141592653589793;

// Holds a classic player on the collector of the base fixture, and builds script values and
// argument records for the filter constructors under test.
class ClassicFilterArguments : public tolvane::CollectorTest {
protected:
    ClassicFilterArguments() : CollectorTest(Krgc::GC::kModeNonIncremental) {}
    void SetUp() override
    {
        // The base goes first, since the player is constructed on its collector, gc.
        CollectorTest::SetUp();
        player = std::make_unique<TestClassicPlayer>(gc);
    }
    void TearDown() override
    {
        // The player goes before the base is torn down, the reverse of SetUp, because it was built
        // on the base's collector.
        player.reset();
        CollectorTest::TearDown();
    }

    ScriptAtom num(double x) { return player->number(x); }
    ScriptAtom str(const char* text) { return player->string(text); }
    ScriptAtom array(std::initializer_list<ScriptAtom> elements)
    {
        ScriptObject* a = player->keep(player->newArrayObject(0));
        for (const ScriptAtom e : elements)
            a->appendElement(e, 0);
        return TestClassicPlayer::objectAtom(a);
    }
    ScriptAtom numbers(std::initializer_list<double> values)
    {
        ScriptObject* a = player->keep(player->newArrayObject(0));
        for (const double v : values)
            a->appendElement(num(v), 0);
        return TestClassicPlayer::objectAtom(a);
    }
    // The record for the given arguments; kept until the next call.
    const ClassicNativeArgs* args(std::vector<ScriptAtom> values)
    {
        // The values move into a member because the record only points at them. Those of a local
        // vector would be gone when the constructor reads the record.
        m_values = std::move(values);
        m_record.player = player.get();
        m_record.count = static_cast<int32_t>(m_values.size());
        m_record.args = m_values.data();
        // There is one record for the whole fixture, so a second call changes what an earlier
        // pointer sees. The tests pass the result straight to a constructor, which finishes
        // reading before the next call.
        return &m_record;
    }

    std::unique_ptr<TestClassicPlayer> player;

private:
    // Backs m_record.args. Changing this vector without refilling the record may leave that
    // pointer dangling.
    std::vector<ScriptAtom> m_values;
    ClassicNativeArgs m_record;
};

TEST_F(ClassicFilterArguments, NoRecordOrNoArgumentGivesTheInitialValues)
{
    // The fields are the player, the count and the arguments. With a count of 0 the null argument
    // pointer must not be read.
    const ClassicNativeArgs none = {player.get(), 0, nullptr};
    // The pairs are built by a lambda because unique_ptr cannot be copied, and a braced
    // initialiser list would have to copy its elements.
    const std::vector<std::pair<std::unique_ptr<SurfaceFilter>, std::unique_ptr<SurfaceFilter>>> pairs = [&] {
        std::vector<std::pair<std::unique_ptr<SurfaceFilter>, std::unique_ptr<SurfaceFilter>>> v;
        v.emplace_back(std::make_unique<DropShadowFilter>(), std::make_unique<DropShadowFilter>(&none));
        v.emplace_back(std::make_unique<GlowFilter>(), std::make_unique<GlowFilter>(&none));
        v.emplace_back(std::make_unique<BevelFilter>(), std::make_unique<BevelFilter>(&none));
        v.emplace_back(std::make_unique<GradientGlowAndBevelFilter>(true),
                       std::make_unique<GradientGlowAndBevelFilter>(true, &none));
        v.emplace_back(std::make_unique<BlurFilter>(), std::make_unique<BlurFilter>(&none));
        v.emplace_back(std::make_unique<ConvolutionFilter>(), std::make_unique<ConvolutionFilter>(&none));
        v.emplace_back(std::make_unique<ColorMatrixFilter>(), std::make_unique<ColorMatrixFilter>(&none));
        v.emplace_back(std::make_unique<DisplacementMapFilter>(), std::make_unique<DisplacementMapFilter>(&none));
        return v;
    }();
    for (const auto& [plain, fromNone] : pairs)
        EXPECT_TRUE(plain->isEqual(*fromNone)) << plain->className();

    // The initial values the classes differ by.
    const GlowFilter glow;
    EXPECT_EQ(glow.color, 0xFFFF0000u);
    EXPECT_EQ(glow.blurX, 6.0);
    // Strengths are 8.8 fixed point, so 512 is 2.0.
    EXPECT_EQ(glow.strength, 512);
    EXPECT_EQ(glow.angle, 0.0);
    EXPECT_EQ(glow.distance, 0.0);
    const BevelFilter bevel;
    EXPECT_EQ(bevel.color, 0xFFFFFFFFu);
    EXPECT_TRUE(bevel.inner);
    EXPECT_TRUE(bevel.bevel);
    // This is 45 degrees in radians, a quarter of pi.
    EXPECT_NEAR(bevel.angle, 0.785398163, 1e-9);
    const ColorMatrixFilter matrix;
    // Entries 0, 6, 12 and 18 are the diagonal of a matrix with 4 rows of 5, each 1 in the
    // identity.
    EXPECT_EQ(matrix.matrix[0] + matrix.matrix[6] + matrix.matrix[12] + matrix.matrix[18], 4.0f);
    EXPECT_TRUE(matrix.fixedPointReady) << "the identity is prepared";
}

TEST_F(ClassicFilterArguments, DropShadowReadsItsArgumentsInOrderAndStopsAtTheFirstMissing)
{
    // With only the distance given, reading ends there and the other fields must still have the
    // values of a default drop shadow.
    const DropShadowFilter onlyDistance(args({num(10)}));
    EXPECT_EQ(onlyDistance.distance, 10.0);
    EXPECT_NEAR(onlyDistance.angle, 0.785398163, 1e-9);
    EXPECT_EQ(onlyDistance.color, 0xFF000000u);
    EXPECT_EQ(onlyDistance.blurX, 4.0);
    EXPECT_EQ(onlyDistance.quality, 1);

    // The order is distance, angle, colour, alpha, blur x, blur y, strength, quality, inner,
    // knockout and hideObject. Several values are out of range on purpose, to reach the clamps.
    const DropShadowFilter all(args({num(3), num(405), num(0x123456), num(0.5), num(300), num(-1), num(300), num(20),
                                     ScriptAtom::boolean(true), ScriptAtom::boolean(true),
                                     ScriptAtom::boolean(true)}));
    EXPECT_EQ(all.distance, 3.0);
    EXPECT_NEAR(all.angle, 45 * kPi / 180, 1e-12) << "405 modulo 360 is 45";
    // 0.5 * 255 is 127.5, and dropping the fraction gives 127, or 0x7F. The gradient filters round
    // instead.
    EXPECT_EQ(all.color, 0x7F123456u) << "alpha 0.5 truncates to 127";
    EXPECT_EQ(all.blurX, 255.0);
    EXPECT_EQ(all.blurY, 0.0);
    // 255 * 256 is 65280, so the limit is applied to the number before it is scaled to 8.8.
    EXPECT_EQ(all.strength, 65280) << "300 is limited to 255 in 8.8";
    EXPECT_EQ(all.quality, 15);
    EXPECT_TRUE(all.inner);
    EXPECT_TRUE(all.knockout);
    EXPECT_FALSE(all.compositeSource) << "hideObject is its inverse";

    const DropShadowFilter negative(args({num(0), num(-45)}));
    // A remainder that was made positive would give 315 degrees here.
    EXPECT_NEAR(negative.angle, -45 * kPi / 180, 1e-12) << "the remainder keeps the sign";

    // A colour keeps the alpha the field had; NaN strengths and alphas give 0,
    // NaN blurs stay NaN.
    const DropShadowFilter nan(args({num(0), num(0), num(0xFF), str("no"), str("no"), num(1), str("no")}));
    // The string "no" converts to NaN, and as an alpha that becomes 0, which replaces the initial
    // 0xFF in the top byte.
    EXPECT_EQ(nan.color, 0x000000FFu);
    EXPECT_TRUE(std::isnan(nan.blurX));
    EXPECT_EQ(nan.strength, 0);
    const DropShadowFilter colourOnly(args({num(0), num(0), num(0xFF)}));
    // Without an alpha argument the top byte stays at the 0xFF of the initial colour while the
    // lower three bytes are replaced.
    EXPECT_EQ(colourOnly.color, 0xFF0000FFu);
}

TEST_F(ClassicFilterArguments, BlurGlowAndBevelClampAndConvert)
{
    // 300 and -1 reach the two ends of the blur range, 255 and 0, and 20 reaches the upper end of
    // the quality range, 15.
    const BlurFilter blur(args({num(300), num(-1), num(20)}));
    EXPECT_EQ(blur.blurX, 255.0);
    EXPECT_EQ(blur.blurY, 0.0);
    EXPECT_EQ(blur.quality, 15);
    const BlurFilter nanQuality(args({num(1), num(2), str("x")}));
    // NaN fails ordinary range comparisons, so it needs a defined result of its own: a quality of
    // 0.
    EXPECT_EQ(nanQuality.quality, 0);

    // The order is colour, alpha, blur x, blur y, strength, quality, inner and knockout; unlike
    // the drop shadow there is no distance or angle in front.
    const GlowFilter glow(args({num(0x00FF00), num(0.25), num(2), num(3), num(2), num(-4), ScriptAtom::boolean(true),
                                ScriptAtom::boolean(false)}));
    // 0.25 * 255 is 63.75, which truncates to 63, or 0x3F.
    EXPECT_EQ(glow.color, 0x3F00FF00u);
    EXPECT_EQ(glow.blurY, 3.0);
    EXPECT_EQ(glow.strength, 512);
    EXPECT_EQ(glow.quality, 0);
    EXPECT_TRUE(glow.inner);
    EXPECT_FALSE(glow.knockout);

    struct TypeCase {
        const char* type;
        bool inner, onTop;
    };
    // "inner" and "outer" are the two names recognised here. "Inner" differs in case and gets the
    // same result as "full", a bevel on top.
    for (const TypeCase& t : {TypeCase{"inner", true, false}, TypeCase{"outer", false, false},
                              TypeCase{"full", false, true}, TypeCase{"Inner", false, true}}) {
        // The highlight's colour and alpha come fifth from the shadow's: distance, angle,
        // highlight, its alpha, shadow, its alpha, then both blurs, strength, quality, type and
        // knockout.
        const BevelFilter bevel(args({num(5), num(90), num(0x111111), num(1), num(0x222222), num(0), num(1), num(2),
                                      num(1), num(3), str(t.type), ScriptAtom::boolean(true)}));
        EXPECT_EQ(bevel.inner, t.inner) << t.type;
        EXPECT_EQ(bevel.onTop, t.onTop) << t.type << ": the type is compared exactly";
        EXPECT_EQ(bevel.color, 0xFF111111u);
        EXPECT_EQ(bevel.shadowColor, 0x00222222u);
        EXPECT_EQ(bevel.quality, 3);
        EXPECT_TRUE(bevel.knockout);
    }
}

TEST_F(ClassicFilterArguments, GradientEntriesCountColoursAlphasAndRatios)
{
    // Five colours, three alphas, four ratios: four entries, the fourth
    // (and fifth) alpha 255, the alphas rounded.
    const GradientGlowAndBevelFilter f(
        false, args({num(4), num(45), numbers({0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0x654321}),
                     numbers({0.5, 0, 1}), numbers({0, 64, 128, 300}), num(2), num(2), num(1), num(2), str("outer"),
                     ScriptAtom::boolean(false)}));
    // The ratios cut the count from 5 to 4, but the shorter alphas array does not cut it to 3; the
    // colours without an alpha become opaque.
    ASSERT_EQ(f.colorCount, 4);
    // 0.5 * 255 is 127.5, rounded up to 128, or 0x80. The same alpha in a drop shadow gives 0x7F.
    EXPECT_EQ(f.colors[0], 0x80FF0000u) << "alpha 0.5 rounds to 128";
    EXPECT_EQ(f.colors[1], 0x0000FF00u);
    EXPECT_EQ(f.colors[2], 0xFF0000FFu);
    EXPECT_EQ(f.colors[3], 0xFF123456u);
    EXPECT_EQ(f.colors[4], 0xFF654321u) << "set though no longer counted";
    EXPECT_EQ(f.ratios[3], 255) << "ratios clamp to 255";
    EXPECT_EQ(f.ratios[1], 64);
    // The constructor's first argument picks the kind: false for a gradient glow, true for a
    // gradient bevel.
    EXPECT_EQ(f.filterType(), SurfaceFilter::kGradientGlow);
    EXPECT_FALSE(f.inner);
    EXPECT_FALSE(f.onTop);
    EXPECT_EQ(f.quality, 2);
    // The ramp was rebuilt from the entries: its start is the first colour
    // premultiplied by its alpha.
    EXPECT_EQ(f.gradientRamp[0], 0x80800000u);

    // Only a distance: no entries, the words zero, the ramp built (empty).
    const GradientGlowAndBevelFilter bare(true, args({num(1)}));
    EXPECT_EQ(bare.colorCount, 0);
    EXPECT_EQ(bare.colors[0], 0u);
    // Index 128 is inside the ramp and away from its start, so the zero also speaks for the middle
    // of an empty ramp.
    EXPECT_EQ(bare.gradientRamp[128], 0u);
    EXPECT_EQ(bare.filterType(), SurfaceFilter::kGradientBevel);

    // Colours given but no array of alphas (a number): the alphas stay 0.
    const GradientGlowAndBevelFilter noAlphas(false, args({num(1), num(0), numbers({0x0000FF}), num(3)}));
    // The number in place of the alphas does not undo the colours: the one entry stays counted,
    // with a zero top byte.
    EXPECT_EQ(noAlphas.colorCount, 1);
    EXPECT_EQ(noAlphas.colors[0], 0x000000FFu);
    // A null alphas object makes every counted alpha 255.
    const GradientGlowAndBevelFilter nullAlphas(false, args({num(1), num(0), numbers({0x0000FF}), ScriptAtom::null()}));
    EXPECT_EQ(nullAlphas.colors[0], 0xFF0000FFu);
}

TEST_F(ClassicFilterArguments, ConvolutionSizesMatrixAndDivisor)
{
    // Given both sides but no array, the constructor still allocates 3 * 3 entries and sets them
    // to 0.
    const ConvolutionFilter zeros(args({num(3), num(3)}));
    ASSERT_EQ(zeros.matrixCapacity, 9);
    EXPECT_EQ(zeros.matrix[8], 0.0f);
    EXPECT_EQ(zeros.divisor, 0.0f) << "no divisor: the sum of nine zeros";

    const ConvolutionFilter ones(args({num(3), num(3), numbers({1, 1, 1, 1, 1, 1, 1, 1, 1})}));
    // The divisor defaults to the sum of the entries, here nine ones, so such a kernel averages
    // its pixels.
    EXPECT_EQ(ones.divisor, 9.0f);

    const ConvolutionFilter wide(args({num(20), num(2), numbers({1, 2})}));
    EXPECT_EQ(wide.matrixX, 15) << "the side is limited to 15";
    // The capacity follows from the limited side, 15 * 2 = 30, and not from the 20 that was asked
    // for.
    ASSERT_EQ(wide.matrixCapacity, 30);
    EXPECT_EQ(wide.matrix[1], 2.0f);
    EXPECT_EQ(wide.matrix[2], 0.0f) << "entries beyond the array are 0";
    // 1 + 2 and 28 zeros make 3, so the sum is taken after the missing entries were filled in.
    EXPECT_EQ(wide.divisor, 3.0f);

    // The order is columns, rows, matrix, divisor, bias, preserveAlpha, clamp, colour and alpha.
    // The given divisor of 2 must win over the entry sum of 5.
    const ConvolutionFilter full(args({num(1), num(1), numbers({5}), num(2), num(0.5), ScriptAtom::boolean(false),
                                       ScriptAtom::boolean(false), num(0x00123456), num(0.5)}));
    EXPECT_EQ(full.divisor, 2.0f);
    EXPECT_EQ(full.bias, 0.5f);
    EXPECT_FALSE(full.preserveAlpha);
    EXPECT_FALSE(full.clamp);
    EXPECT_EQ(full.color, 0x7F123456u) << "the colour's alpha is 255 before the alpha argument";
    const ConvolutionFilter colourOnly(args({num(1), num(1), numbers({5}), num(2), num(0), ScriptAtom::boolean(true),
                                             ScriptAtom::boolean(true), num(0x00123456)}));
    EXPECT_EQ(colourOnly.color, 0xFF123456u);
}

TEST_F(ClassicFilterArguments, ColourMatrixAndDisplacementMap)
{
    const ColorMatrixFilter five(args({numbers({2, 3, 4, 5, 6})}));
    EXPECT_EQ(five.matrix[0], 2.0f);
    EXPECT_EQ(five.matrix[4], 6.0f);
    // The zeros include entries 6, 12 and 18, which are 1 in the identity, so a short array
    // replaces the whole matrix and is not laid over it.
    for (int i = 5; i < 20; ++i)
        EXPECT_EQ(five.matrix[i], 0.0f) << i;
    EXPECT_FALSE(five.alphaOnly) << "the derived fields are prepared";
    const ColorMatrixFilter notArray(args({num(4)}));
    EXPECT_TRUE(notArray.isEqual(ColorMatrixFilter())) << "no array: the identity";

    // Any object with x and y variables will do as the map point; this one is a plain script
    // object.
    ScriptObject* point = player->keep(player->newScriptObject(0));
    point->setVariable(player->name("x"), num(12.9), 0);
    point->setVariable(player->name("y"), num(-3.5), 0);
    // The order is bitmap, point, component x, component y, scale x, scale y, mode, colour and
    // alpha.
    const DisplacementMapFilter map(args({ScriptAtom::null(), TestClassicPlayer::objectAtom(point), num(1), num(4),
                                          num(1e6), num(-1e6), str("CLAMP"), num(0x000080), num(0.25)}));
    EXPECT_EQ(map.mapBitmap, nullptr) << "without the natives' bitmap lookup there is no map";
    EXPECT_EQ(map.mapPoint.x, 12);
    // The fraction is dropped towards zero, so -3.5 becomes -3 where rounding down would give -4.
    EXPECT_EQ(map.mapPoint.y, -3);
    EXPECT_EQ(map.componentX, 1u);
    EXPECT_EQ(map.componentY, 4u);
    // The scales of one million are limited to 65535 in either direction.
    EXPECT_EQ(map.scaleX, 65535.0f);
    EXPECT_EQ(map.scaleY, -65535.0f);
    EXPECT_EQ(map.mode, DisplacementMapFilter::kClamp) << "the mode is compared lower-cased";
    EXPECT_EQ(map.color, 0x3F000080u);
    const DisplacementMapFilter other(args({ScriptAtom::null(), num(0), num(0), num(0), num(0), num(0), str("odd")}));
    // A mode that is not recognised gives wrap, and the number passed as the point does not stop
    // the later arguments from being read.
    EXPECT_EQ(other.mode, DisplacementMapFilter::kWrap);
}

TEST_F(ClassicFilterArguments, ScriptArraysToNumbers)
{
    // The buffer starts at 9, a value no conversion below produces, so an untouched entry can be
    // told from one written as 0.
    float out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(scriptArrayToNumbers(player.get(), num(3), out, 4));
    EXPECT_FALSE(scriptArrayToNumbers(player.get(), ScriptAtom::null(), out, 4));
    EXPECT_EQ(out[0], 9.0f) << "nothing is written for a non-object";
    // Three elements go into four places: a number, a string that reads as a number and one that
    // does not, which gives NaN and does not fail the call.
    ASSERT_TRUE(scriptArrayToNumbers(player.get(), array({num(1.5), str("2"), str("x")}), out, 4));
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_EQ(out[3], 0.0f) << "beyond the length: 0";
}

}  // namespace classic_filter_arguments_test
