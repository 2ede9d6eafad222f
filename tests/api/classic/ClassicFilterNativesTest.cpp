// The classic filter objects through "ASconstructor" and "ASnative" on a
// built movie: the defaults, conversions and clamps of the drop-shadow,
// blur, glow and bevel filters, the gradient filters' arrays, the
// convolution filter's matrix (a huge "length" refused), the colour matrix
// filter and the clone, with every method index run over values of every
// kind on receivers of every filter kind.
#include "api/classic/ClassicFilterNatives.h"
#include "player/classic/natives/ClassicHelpers.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cmath>
#include <limits>

namespace classic_filter_natives_test {

using namespace classicfilters;

constexpr int32_t kDropShadow = 1101;
constexpr int32_t kBlur = 1102;
constexpr int32_t kGlow = 1103;
constexpr int32_t kBevel = 1107;
constexpr int32_t kGradient = 1108;
constexpr int32_t kConvolution = 1109;
constexpr int32_t kColorMatrix = 1110;
constexpr int32_t kFilterClone = 1112;

class ClassicFilterNativesTest : public ClassicNativesMovieTest {
protected:
    // Constructor 0 serves every class; the gradient class also has 1000, which makes the bevel
    // form. The result is null when construction gives no object.
    ScriptObject* make(int32_t classId, std::vector<ScriptAtom> args = {}, int32_t constructor = 0)
    {
        const ScriptAtom made = construct(asConstructor(classId, constructor), std::move(args));
        return made.isObject() ? made.objectValue() : nullptr;
    }
    // Getters have odd indexes and take no argument, and each setter is the even index after its
    // getter. The table of setters below relies on this when it reads at setter - 1.
    ScriptAtom read(ScriptObject* o, int32_t classId, int32_t index) { return native(classId, index, o, {}); }
    double readNumber(ScriptObject* o, int32_t classId, int32_t index) { return number(read(o, classId, index)); }
    void write(ScriptObject* o, int32_t classId, int32_t index, ScriptAtom v) { native(classId, index, o, {v}); }
    template <class Record>
    Record* record(ScriptObject* o)
    {
        // The cast is unchecked, so the caller must name the record type that belongs to the
        // object. Glow and bevel objects are also read as DropShadowFilter in these tests.
        return static_cast<Record*>(filterRecordOf(o));
    }
    // Copies a script array into doubles so that whole arrays can be compared at once. An atom
    // that holds no object gives an empty vector, because the loop condition tests the pointer
    // first.
    std::vector<double> numbers(ScriptAtom array)
    {
        std::vector<double> out;
        ScriptObject* a = array.toScriptObject();
        for (int32_t k = 0; a && k < a->getLength(); ++k) {
            ScriptAtom e;
            a->getElement(k, &e);
            out.push_back(number(e));
        }
        return out;
    }
    // The values are appended one after the other, so the array has no holes and its length equals
    // the number of values.
    ScriptAtom numbersArray(std::initializer_list<double> values)
    {
        ScriptObject* a = arrayOf({});
        for (double v : values)
            a->appendElement(num(v), 0);
        return ScriptAtom::object(a);
    }
};

TEST_F(ClassicFilterNativesTest, NewFiltersReadTheirDefaults)
{
    ScriptObject* shadow = make(kDropShadow);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->kind(), kDropShadowKind);
    EXPECT_EQ(record<SurfaceFilter>(shadow)->filterType(), SurfaceFilter::kDropShadow);
    // Each row pairs a getter's index with the default it must give. The numbers are the distance,
    // angle, colour, alpha, quality, blurs and strength; the booleans must match exactly.
    const struct {
        int32_t index;
        ScriptAtom want;
    } shadowReads[] = {
        {1, num(4)}, {3, num(45)}, {5, i(0)}, {7, num(1)}, {9, i(1)}, {11, ScriptAtom::boolean(false)},
        {13, ScriptAtom::boolean(false)}, {15, num(4)}, {17, num(4)}, {19, num(1)}, {21, ScriptAtom::boolean(false)},
    };
    // Numbers go through number(), so an integer atom and a double of the same value count as
    // equal. The small tolerance is for the angle, which is converted on its way into and out of
    // the record.
    for (const auto& k : shadowReads) {
        const ScriptAtom got = read(shadow, kDropShadow, k.index);
        if (k.want.isNumberType())
            EXPECT_NEAR(number(got), number(k.want), 1e-7) << k.index;  // the record's quarter turn
        else
            EXPECT_EQ(got, k.want) << k.index;
    }
    ScriptObject* glow = make(kGlow);
    EXPECT_EQ(number(read(glow, kGlow, 1)), 16711680);
    EXPECT_EQ(number(read(glow, kGlow, 3)), 1);
    EXPECT_EQ(number(read(glow, kGlow, 11)), 6);
    EXPECT_EQ(number(read(glow, kGlow, 13)), 6);
    EXPECT_EQ(number(read(glow, kGlow, 15)), 2);
    ScriptObject* bevel = make(kBevel);
    // The bevel has two colours with different defaults: white for the highlight at index 5 and
    // black for the shadow at index 9.
    EXPECT_EQ(number(read(bevel, kBevel, 5)), 0xFFFFFF);
    EXPECT_EQ(number(read(bevel, kBevel, 9)), 0);
    EXPECT_EQ(text(read(bevel, kBevel, 23)), "inner");
    // The arguments are blurX, blurY and quality. The 3.5 shows that a blur keeps its fraction.
    ScriptObject* blur = make(kBlur, {i(2), num(3.5), i(3)});
    EXPECT_EQ(blur->kind(), kBlurKind);
    EXPECT_EQ(number(read(blur, kBlur, 1)), 2);
    EXPECT_EQ(number(read(blur, kBlur, 3)), 3.5);
    EXPECT_EQ(number(read(blur, kBlur, 5)), 3);

    // The constructor as a plain call does nothing.
    ScriptObject* plain = newObject();
    // Index 0 is called here as a native and not through a constructor, so the object must keep
    // kind 0 and get no record.
    native(kDropShadow, 0, plain, {});
    EXPECT_EQ(plain->kind(), 0);
    EXPECT_EQ(filterRecordOf(plain), nullptr);
}

TEST_F(ClassicFilterNativesTest, SettersConvertAndClampAsTheirPropertiesSay)
{
    ScriptObject* shadow = make(kDropShadow);
    // The pointer is taken once, before the table runs. The setters change the record in place, so
    // it shows the result of each write.
    auto* r = record<DropShadowFilter>(shadow);
    // All rows act on the same filter in this order, and some depend on it: the colour row expects
    // an alpha byte of 0 because the row before it stored alpha -1. The 0x7F at the top of the
    // value written is ignored, so 0x7F123456 is stored as 0x00123456. Move such rows with care.
    const struct {
        const char* what;
        int32_t setter;
        // An alpha is scaled to a byte and cut: 0.5 x 255 = 127.5 is stored as 127 and reads back
        // as 127/255. A strength is held in 256ths, so 1.5 is stored as 384, and the limit of 255
        // is 255 x 256 = 65280.
        ScriptAtom value;
        // Looks at the record itself, which catches a wrong stored form that the getter would hide
        // by converting it back. For the two angle rows it accepts anything, and only the value
        // read back counts.
        std::function<bool(const DropShadowFilter&)> stored;
        // NAN here means that the getter must answer NaN, except in the hideObject row, whose
        // boolean is compared separately. Whole-number conversion comes before the clamp for
        // quality: 4294967297 is 2^32 + 1, wraps to 1 and so gives 1, not 15.
        double readBack;
    } cases[] = {
        {"alpha 0.5 stores 127", 8, num(0.5), [](const DropShadowFilter& f) { return f.color >> 24 == 127; },
         0.4980392156862745},
        {"alpha 2 stores 255", 8, i(2), [](const DropShadowFilter& f) { return f.color >> 24 == 255; }, 1},
        {"alpha -1 stores 0", 8, i(-1), [](const DropShadowFilter& f) { return f.color >> 24 == 0; }, 0},
        {"colour keeps the alpha byte", 6, num(static_cast<double>(0x7F123456)),
         [](const DropShadowFilter& f) { return f.color == 0x00123456u; }, 0x123456},
        {"strength 1.5 stores 384", 20, num(1.5), [](const DropShadowFilter& f) { return f.strength == 384; }, 1.5},
        {"strength 300 stores 65280", 20, i(300), [](const DropShadowFilter& f) { return f.strength == 65280; }, 255},
        {"strength -1 stores 0", 20, i(-1), [](const DropShadowFilter& f) { return f.strength == 0; }, 0},
        {"strength 1e20 saturates", 20, num(1e20), [](const DropShadowFilter& f) { return f.strength == 65280; }, 255},
        {"quality 20 gives 15", 10, i(20), [](const DropShadowFilter& f) { return f.quality == 15; }, 15},
        {"quality -3 gives 0", 10, i(-3), [](const DropShadowFilter& f) { return f.quality == 0; }, 0},
        {"quality 2.9 gives 2", 10, num(2.9), [](const DropShadowFilter& f) { return f.quality == 2; }, 2},
        {"quality 4294967297 gives 1", 10, num(4294967297.0), [](const DropShadowFilter& f) { return f.quality == 1; },
         1},
        {"blurX 300 gives 255", 16, i(300), [](const DropShadowFilter& f) { return f.blurX == 255; }, 255},
        {"blurX NaN stays NaN", 16, num(NAN), [](const DropShadowFilter& f) { return std::isnan(f.blurX); }, NAN},
        {"angle 405 reads 45", 4, i(405), [](const DropShadowFilter&) { return true; }, 45},
        {"angle -90 reads -90", 4, i(-90), [](const DropShadowFilter&) { return true; }, -90},
        {"distance is not clamped", 2, num(-1e6), [](const DropShadowFilter& f) { return f.distance == -1e6; }, -1e6},
        {"hideObject true clears compositeSource", 22, ScriptAtom::boolean(true),
         [](const DropShadowFilter& f) { return !f.compositeSource; }, NAN},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        write(shadow, kDropShadow, k.setter, k.value);
        EXPECT_TRUE(k.stored(*r));
        const ScriptAtom back = read(shadow, kDropShadow, k.setter - 1);
        // The property is the opposite of the field behind it: hideObject true is stored as
        // compositeSource false and has to read back as true.
        if (k.setter == 22)
            EXPECT_EQ(back, ScriptAtom::boolean(true));
        else if (std::isnan(k.readBack))
            EXPECT_TRUE(std::isnan(number(back)));
        else
            EXPECT_NEAR(number(back), k.readBack, 1e-9);
    }

    // The type text: exact names, anything else the full type.
    ScriptObject* bevel = make(kBevel);
    // The writes go to one bevel in turn. "INNER" reads back as "full" because names are compared
    // with their case, and the closing "inner" shows that a valid name still takes effect after an
    // unknown one.
    const struct {
        const char* set;
        const char* read;
    } types[] = {{"INNER", "full"}, {"outer", "outer"}, {"", "full"}, {"inner", "inner"}};
    for (const auto& t : types) {
        write(bevel, kBevel, 24, str(t.set));
        EXPECT_EQ(text(read(bevel, kBevel, 23)), t.read) << t.set;
    }

    // A method of another class on this object changes nothing.
    const uint32_t before = r->color;
    // Index 2 also exists in the drop-shadow class, where it sets the distance. The glow class
    // must instead notice that the receiver is of another kind and leave the record alone.
    write(shadow, kGlow, 2, i(0xABCDEF));
    EXPECT_EQ(r->color, before);
    EXPECT_TRUE(read(shadow, kGlow, 1).isUndefined());
    EXPECT_TRUE(read(shadow, kDropShadow, 23).isUndefined()) << "an index no table names";
}

TEST_F(ClassicFilterNativesTest, ConstructorArgumentsFollowEachClassesOrder)
{
    // The order is distance, angle, colour, alpha, blurX, blurY, strength, quality, inner,
    // knockout and hideObject. Nearly every value differs from its default, so an argument that is
    // not taken over shows up.
    ScriptObject* shadow = make(kDropShadow, {i(7), i(90), i(0x112233), num(0.5), i(2), i(3), i(2), i(3),
                                              ScriptAtom::boolean(true), ScriptAtom::boolean(true),
                                              ScriptAtom::boolean(true)});
    auto* s = record<DropShadowFilter>(shadow);
    EXPECT_EQ(s->distance, 7);
    // The alpha 0.5 becomes the byte 0x7F and sits above the 24 bits of the colour.
    EXPECT_EQ(s->color, 0x7F112233u);
    EXPECT_EQ(s->blurX, 2);
    EXPECT_EQ(s->blurY, 3);
    // The strength of 2 is held in 256ths, which makes 512.
    EXPECT_EQ(s->strength, 512);
    EXPECT_EQ(s->quality, 3);
    EXPECT_TRUE(s->inner && s->knockout && !s->compositeSource);
    // A glow starts with its colour, without the distance and angle that open a drop shadow's
    // arguments. The default alpha of 1 supplies the FF byte.
    ScriptObject* partial = make(kGlow, {i(0x00FF00)});
    EXPECT_EQ(record<DropShadowFilter>(partial)->color, 0xFF00FF00u) << "the later arguments keep their defaults";
    // A bevel takes distance, angle, highlight colour and alpha, shadow colour and alpha, the two
    // blurs, strength, quality, type and knockout. The shadow's alpha of 0.25 gives 63.75, which
    // is cut to 63, or 0x3F.
    ScriptObject* bevel = make(kBevel, {i(1), i(0), i(0xFF0000), i(1), i(0x0000FF), num(0.25), i(1), i(1), i(1),
                                        i(1), str("outer"), ScriptAtom::boolean(true)});
    auto* b = record<DropShadowFilter>(bevel);
    EXPECT_EQ(b->shadowColor, 0x3F0000FFu);
    // The type is held in two flags, and "outer" must leave both inner and onTop false.
    EXPECT_FALSE(b->inner);
    EXPECT_FALSE(b->onTop);
    EXPECT_TRUE(b->knockout);
}

TEST_F(ClassicFilterNativesTest, GradientFiltersKeepStopsRatiosAndTheirRamp)
{
    // After distance and angle come three arrays of equal length: colours, alphas and ratios. The
    // stops are built from the entries that share an index.
    ScriptObject* glow = make(kGradient, {i(4), i(45), numbersArray({0xFF0000, 0x00FF00, 0x0000FF}),
                                          numbersArray({0.5, 1, 0}), numbersArray({0, 128, 255})});
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->kind(), kGradientGlowKind);
    auto* g = record<GradientGlowAndBevelFilter>(glow);
    // 0.5 x 255 = 127.5 goes up to 128 here, while the drop shadow below stores 127 for the same
    // input. The two conversions must not be merged.
    EXPECT_EQ(g->colors[0] >> 24, 128u) << "a gradient alpha is rounded";
    ScriptObject* shadow = make(kDropShadow, {i(4), i(45), i(0), num(0.5)});
    EXPECT_EQ(record<DropShadowFilter>(shadow)->color >> 24, 127u) << "a drop-shadow alpha is truncated";
    EXPECT_EQ(numbers(read(glow, kGradient, 5)), (std::vector<double>{0xFF0000, 0x00FF00, 0x0000FF}));
    EXPECT_EQ(numbers(read(glow, kGradient, 9)), (std::vector<double>{0, 128, 255}));
    // The green stop has the ratio 128, so this entry of the ramp holds its colour. It is kept to
    // show later that the ramp was built anew.
    const uint32_t rampMiddle = g->gradientRamp[128];

    // Twenty colours give sixteen stops; the ramp follows every change.
    ScriptObject* twenty = arrayOf({});
    for (int k = 0; k < 20; ++k)
        twenty->appendElement(i(k), 0);
    // The four colours beyond the sixteenth are dropped without an error, and the getter then
    // gives sixteen as well.
    write(glow, kGradient, 6, ScriptAtom::object(twenty));
    EXPECT_EQ(g->colorCount, 16);
    EXPECT_EQ(numbers(read(glow, kGradient, 5)).size(), 16u);
    // The new colours run from 0 upwards and are almost black, so the middle entry cannot still be
    // the green it was.
    EXPECT_NE(g->gradientRamp[128], rampMiddle);

    // Three colours, two ratios: two stops; three colours again: three, the
    // third keeping its earlier ratio.
    write(glow, kGradient, 6, numbersArray({1, 2, 3}));
    // The shorter array decides the number of stops, so two ratios bring three colours down to
    // two.
    write(glow, kGradient, 10, numbersArray({10, 20}));
    EXPECT_EQ(g->colorCount, 2);
    write(glow, kGradient, 6, numbersArray({1, 2, 3}));
    EXPECT_EQ(g->colorCount, 3);
    // The third ratio is still the 255 given to the constructor: lowering the count to two hid
    // that entry but did not clear it.
    EXPECT_EQ(numbers(read(glow, kGradient, 9)), (std::vector<double>{10, 20, 255}));

    // Alphas shorter than the stops: the rest opaque.
    write(glow, kGradient, 8, numbersArray({0}));
    // Only the first stop has an alpha in the new array. The other two are filled with 1, whatever
    // they held before.
    EXPECT_EQ(numbers(read(glow, kGradient, 7)), (std::vector<double>{0, 1, 1}));
    // A value that is no object changes nothing, not even the ramp.
    std::fill(std::begin(g->gradientRamp), std::end(g->gradientRamp), 0x12345678u);
    // The ramp was overwritten with a marker value beforehand, so even a rebuild that gave the
    // same colours would be noticed.
    write(glow, kGradient, 6, i(5));
    write(glow, kGradient, 8, ScriptAtom::null());
    EXPECT_EQ(g->gradientRamp[0], 0x12345678u);
    EXPECT_EQ(g->colorCount, 3);

    // Only distance and angle: an empty gradient; method 0 without
    // construction does nothing; method 1000 makes the bevel form.
    ScriptObject* empty = make(kGradient, {i(1), i(2)});
    // Without arrays there are no stops, yet the object is a complete filter whose other
    // properties can be read, such as the type.
    EXPECT_EQ(record<GradientGlowAndBevelFilter>(empty)->colorCount, 0);
    EXPECT_EQ(text(read(empty, kGradient, 21)), "inner");
    ScriptObject* plain = newObject();
    native(kGradient, 0, plain, {});
    EXPECT_EQ(plain->kind(), 0);
    ScriptObject* bevel = make(kGradient, {}, 1000);
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(bevel->kind(), kGradientBevelKind);
    EXPECT_EQ(record<SurfaceFilter>(bevel)->filterType(), SurfaceFilter::kGradientBevel);
    // The object is of the bevel kind but is reached through the same class id and indexes as the
    // glow, so the receiver check has to accept both kinds.
    write(bevel, kGradient, 18, i(2));
    EXPECT_EQ(number(read(bevel, kGradient, 17)), 2) << "the methods serve both kinds";
}

TEST_F(ClassicFilterNativesTest, TheConvolutionMatrixGrowsKeepsLongArraysAndRefusesHugeOnes)
{
    // Nine ones add up to the divisor 9, because the fourth argument is left out.
    ScriptObject* summed = make(kConvolution, {i(3), i(3), numbersArray({1, 1, 1, 1, 1, 1, 1, 1, 1})});
    EXPECT_EQ(readNumber(summed, kConvolution, 7), 9) << "the divisor is the sum when not given";
    // Sides without a matrix give nine zeros. The divisor is then their sum, 0, and not the 1 that
    // a filter made without any argument has.
    ScriptObject* sides = make(kConvolution, {i(3), i(3)});
    EXPECT_EQ(readNumber(sides, kConvolution, 7), 0);
    EXPECT_EQ(numbers(read(sides, kConvolution, 5)), std::vector<double>(9, 0.0));
    ScriptObject* none = make(kConvolution);
    EXPECT_EQ(readNumber(none, kConvolution, 7), 1);
    EXPECT_EQ(read(none, kConvolution, 11), ScriptAtom::boolean(true));
    EXPECT_EQ(read(none, kConvolution, 13), ScriptAtom::boolean(true));
    EXPECT_EQ(readNumber(none, kConvolution, 15), 0);
    EXPECT_EQ(readNumber(none, kConvolution, 17), 0);
    // The arguments are the two sides, matrix, divisor, bias, the two booleans and then the
    // colour. The lists differ only in that eighth value, so the change of alpha from 0 to 1 must
    // come from the colour being present.
    const std::vector<ScriptAtom> seven{i(1), i(1), numbersArray({1}), i(1), i(0), ScriptAtom::boolean(true),
                                        ScriptAtom::boolean(true)};
    std::vector<ScriptAtom> eight = seven;
    eight.push_back(i(0x123456));
    EXPECT_EQ(readNumber(make(kConvolution, seven), kConvolution, 17), 0);
    EXPECT_EQ(readNumber(make(kConvolution, eight), kConvolution, 17), 1) << "a colour without alpha is opaque";

    // A side is limited to 15, so the 20 is cut down and not refused.
    write(sides, kConvolution, 2, i(20));
    EXPECT_EQ(readNumber(sides, kConvolution, 1), 15);

    ScriptObject* m = make(kConvolution, {i(3), i(3), numbersArray({1, 2, 3, 4, 5, 6, 7, 8, 9})});
    write(m, kConvolution, 6, numbersArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(numbers(read(m, kConvolution, 5)).size(), 12u) << "a longer array stays whole";
    // Four values are too few for 3 x 3, so the remaining five cells become zero instead of
    // keeping the 5 to 9 of the earlier matrix.
    write(m, kConvolution, 6, numbersArray({1, 2, 3, 4}));
    EXPECT_EQ(numbers(read(m, kConvolution, 5)), (std::vector<double>{1, 2, 3, 4, 0, 0, 0, 0, 0}));
    // The nine values are written again so that the growth starts from a full matrix. A side of 4
    // then makes 4 x 3 = 12 cells. The values keep their places in the flat list and not in the
    // rows: the fourth value now ends the first row.
    write(m, kConvolution, 6, numbersArray({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    write(m, kConvolution, 2, i(4));
    EXPECT_EQ(numbers(read(m, kConvolution, 5)), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}))
        << "growing keeps the old values at the start";

    // A "length" of 2^31 - 1 would need 8 GB: the matrix stays as it was,
    // at once.
    ScriptObject* huge = newObject();
    set(huge, "length", num(2147483647.0));
    // Makes sure that the object really reports the huge length; otherwise the refusal below would
    // prove nothing.
    ASSERT_EQ(huge->getLength(), 2147483647);
    // CPU time of this thread is measured, so a busy machine does not fail the test. The limit is
    // widened by the factor for sanitizer builds.
    const double start = testsupport::threadCpuSeconds();
    write(m, kConvolution, 6, ScriptAtom::object(huge));
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(numbers(read(m, kConvolution, 5)), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
    // The capacity is still that of the 4 x 3 matrix, so the refused write has not changed the
    // size on record either.
    EXPECT_EQ(record<ConvolutionFilter>(m)->matrixCapacity, 12);

    // A value that is no array empties the matrix to zeros of its sides.
    write(m, kConvolution, 6, i(3));
    // This differs from the gradient arrays, where a value that is no object is ignored. Here it
    // resets the matrix to 4 x 3 = 12 zeros.
    EXPECT_EQ(numbers(read(m, kConvolution, 5)), std::vector<double>(12, 0.0));
    write(m, kConvolution, 8, num(0.5));
    // 0.5 is exact as a float and could not show the loss of precision. 0.1 is not, so it reads
    // back as the nearest float.
    write(m, kConvolution, 10, num(0.1));
    EXPECT_EQ(readNumber(m, kConvolution, 7), 0.5);
    EXPECT_EQ(readNumber(m, kConvolution, 9), static_cast<double>(0.1f)) << "held as a float";
}

TEST_F(ClassicFilterNativesTest, TheColorMatrixAndTheCloneKeepTheirOwnRecords)
{
    ScriptObject* identity = make(kColorMatrix);
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->kind(), kColorMatrixKind);
    // The matrix has four rows of five, so the identity's ones stand at 0, 6, 12 and 18, six
    // places apart.
    std::vector<double> want(20, 0.0);
    want[0] = want[6] = want[12] = want[18] = 1;
    EXPECT_EQ(numbers(read(identity, kColorMatrix, 1)), want);
    // Only the alpha row differs from the identity, with 0.5 at index 18. The flag depends on the
    // whole matrix, so a setter that merely copied the numbers would leave it out of date.
    write(identity, kColorMatrix, 2, numbersArray({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5, 0}));
    EXPECT_TRUE(record<ColorMatrixFilter>(identity)->alphaOnly) << "the new matrix is analysed";

    // The blur is then given a prototype that belongs to no class, so the copy can match it only
    // by taking the prototype from the object itself.
    ScriptObject* blur = make(kBlur, {i(8), i(8), i(2)});
    set(blur, "__proto__", ScriptAtom::object(newObject()));
    const ScriptAtom copy = read(blur, kFilterClone, 1);
    ASSERT_TRUE(copy.isObject());
    ScriptObject* c = copy.objectValue();
    EXPECT_EQ(c->kind(), kBlurKind);
    EXPECT_EQ(c->getProto(), get(blur, "__proto__").objectValue());
    // Equal contents are not enough: a shared record would let a write to the copy reach the
    // source, which the next steps try out.
    EXPECT_NE(filterRecordOf(c), filterRecordOf(blur));
    write(c, kBlur, 2, i(1));
    EXPECT_EQ(readNumber(c, kBlur, 1), 1);
    EXPECT_EQ(readNumber(blur, kBlur, 1), 8) << "the source keeps its value";
    // The clone method also needs a receiver that is a filter; a plain object gets undefined and
    // no new object.
    EXPECT_TRUE(read(newObject(), kFilterClone, 1).isUndefined());
    EXPECT_TRUE(read(blur, kFilterClone, 0).isUndefined());
}

// Every method index of every class here, with values of every kind, on
// receivers of every kind: nothing crashes, records stay alive and in range.
TEST_F(ClassicFilterNativesTest, EveryIndexTakesHostileValuesOnEveryReceiver)
{
    // Held: the calls' collections must not take the boxed numbers and texts.
    const std::vector<ScriptAtom> values{keep(num(NAN)), keep(num(INFINITY)), keep(num(-INFINITY)), keep(num(1e20)),
                                         keep(str("x")), keep(str("")), ScriptAtom::undefined(), ScriptAtom::null(),
                                         ScriptAtom::boolean(true), ScriptAtom::object(arrayOf({num(NAN), str("3")}))};
    // The clone class is left out because it supplies no receiver here. Its handler is still
    // called in the loop below.
    const int32_t classes[] = {kDropShadow, kBlur, kGlow, kBevel, kGradient, kConvolution, kColorMatrix};
    // The first receiver is a plain object without a filter record, so every handler also meets an
    // object it must turn away.
    std::vector<ScriptObject*> receivers{newObject()};
    // The constructors get NaN, a text and an array whatever their parameters mean, so the
    // conversions made during construction are tried as well.
    for (int32_t id : classes)
        receivers.push_back(make(id, {num(NAN), str("x"), ScriptAtom::object(arrayOf({num(1e20)}))}));
    receivers.push_back(make(kGradient, {}, 1000));
    // The handlers are called as the table's functions call them, with one
    // argument and with none.
    int32_t results = 0;
    // The loops make 8 classes x 26 indexes x 9 receivers x 10 values x 2 argument counts = 37440
    // calls. The receivers are not renewed, so each call works on what the earlier ones left in
    // the records.
    for (int32_t id : {kDropShadow, kBlur, kGlow, kBevel, kGradient, kConvolution, kColorMatrix, kFilterClone}) {
        const ClassicNativeHandler handler = handlerFor(static_cast<uint32_t>(id));
        ASSERT_NE(handler, nullptr) << id;
        // The range goes one past 24, the setter of the bevel's type, and includes indexes that
        // some classes have no method for.
        for (uintptr_t index = 0; index <= 25; ++index) {
            for (ScriptObject* receiver : receivers) {
                // The atom is copied, so argv points to this loop's own variable and not into the
                // list of values.
                for (ScriptAtom v : values) {
                    // With a count of 0, argv still points to a value. A handler must go by argc
                    // and not by the pointer to know whether an argument was given.
                    for (uint32_t argc : {1u, 0u}) {
                        NativeCallInfo c{};
                        c.player = player.get();
                        c.thread = movie;
                        c.argc = argc;
                        c.argv = &v;
                        // The result starts out undefined, so anything else found after the call
                        // was put there by the handler.
                        c.result = ScriptAtom::undefined();
                        c.thisAtom = ScriptAtom::object(receiver);
                        c.methodIndex = index;
                        handler(&c);
                        if (!c.result.isUndefined()) {
                            ++results;
                            // Results may be new objects, arrays or boxed numbers, so they are
                            // held like the values above while the calls go on.
                            keep(c.result);
                        }
                    }
                }
            }
        }
    }
    // Without this check the test would also pass if the handlers turned away every call.
    EXPECT_GT(results, 0);
    for (ScriptObject* receiver : receivers) {
        // The plain object has no record and is passed over; the filters must still have theirs
        // after all the calls.
        if (SurfaceFilter* f = filterRecordOf(receiver)) {
            EXPECT_TRUE(f->isLive());
            // The concrete type is asked for at run time, as the receivers are of mixed kinds.
            // These limits are the ones the setters apply: quality from 0 to 15 and strength from
            // 0 to 255 x 256 = 65280.
            if (auto* ds = dynamic_cast<DropShadowFilter*>(f)) {
                EXPECT_GE(ds->quality, 0);
                EXPECT_LE(ds->quality, 15);
                EXPECT_GE(ds->strength, 0);
                EXPECT_LE(ds->strength, 65280);
            }
            if (auto* g = dynamic_cast<GradientGlowAndBevelFilter*>(f)) {
                EXPECT_LE(g->colorCount, 16);
            }
            if (auto* cf = dynamic_cast<ConvolutionFilter*>(f)) {
                // The storage must cover both sides multiplied, for example 12 cells for 4 x 3,
                // after any mix of writes to the sides and the matrix. It may be larger, since a
                // longer array is kept whole.
                EXPECT_GE(cf->matrixCapacity, cf->matrixX * cf->matrixY);
            }
        }
    }
}

}  // namespace classic_filter_natives_test
