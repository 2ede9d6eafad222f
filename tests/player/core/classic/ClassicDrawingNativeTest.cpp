// The classic drawing API (class 901) through "ASnative" on a built movie's
// clip: each call leaves its command in the clip's ShapeDrawer, read back
// from the recorder's stream. Fills, line styles, gradients (by version),
// legacy and box gradient matrices, bitmap fills, the pen and the nine-slice
// grid, with the values that must saturate instead of overflowing.
#include "player/core/classic/ClassicClipAttach.h"
#include "player/core/classic/ClassicDrawingNative.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/Gradient.h"
#include "render/software/SBitmapCore.h"
#include "tests/player/core/classic/ClassicGeometryMovie.h"

#include <climits>
#include <cmath>

namespace classic_drawing_native_test {

using namespace drawing;

// The indexes used below are 0 for a new empty clip, 1, 2 and 11 for solid, gradient and bitmap
// fills, 9 for a gradient line, 3, 4 and 5 for move, line and curve, 6 for the line style, 7 to
// end a fill, 8 to clear, and 12 and 13 to read and set the grid.
constexpr int32_t kDrawing = 901;

// One recorded command.
struct Command {
    // The record pointer leads into the recorder's own stream and is no copy, so a Command has to
    // be read before index 8 empties that stream.
    uint8_t type;
    const Word* record;

    template <typename T>
    T at(size_t byte) const
    {
        // The offset counts bytes from the start of the record, and nothing checks T: it has to be
        // the type the field was written with.
        return readField<T>(record, byte);
    }
    // The record holds a pointer to the matrix and not the matrix itself, hence the second
    // dereference; the gradient is reached in the same way.
    const MATRIX& matrix(size_t byte) const { return *at<const MATRIX*>(byte); }
    const GradientDefinition& gradient() const { return *at<const GradientDefinition*>(field::kGradientRecord); }
};

class ClassicDrawingTest : public ClassicGeometryMovieTest, public ::testing::WithParamInterface<int> {
protected:
    // The test parameter is the movie's SWF version, so each test runs against both sets of rules
    // and v8() picks the expected values.
    int version() const override { return GetParam(); }
    bool v8() const { return GetParam() >= 8; }

    void SetUp() override
    {
        ClassicGeometryMovieTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function. Without this check
        // the set-up would go on and look for the clip in a movie that may not have been built.
        if (HasFatalFailure())
            return;
        clipObject = player->ensureTimelineScriptObject(clip("e"));
        ASSERT_NE(clipObject, nullptr);
    }
    SObject* clipNode() { return node("e"); }
    static ScriptAtom obj(ScriptObject* o) { return ScriptAtom::object(o); }
    ScriptAtom draw(int32_t index, std::vector<ScriptAtom> args)
    {
        return native(kDrawing, index, clipObject, std::move(args));
    }
    // The commands recorded so far.
    std::vector<Command> commands()
    {
        std::vector<Command> out;
        ShapeDrawer* d = clipNode()->ext().shapeDrawer;
        // A clip that has no drawer yet counts as having no commands, so added() also works for
        // the first call of a test.
        if (!d)
            return out;
        const Word* r = d->firstCommand();
        // The command count ends the walk. Records are reached one from the next, and no end
        // marker is looked for in the stream.
        for (int32_t k = 0; k < d->commandCount(); ++k, r = nextRecord(r))
            out.push_back({recordType(r), r});
        return out;
    }
    // The command one call adds (none: type 0xFF).
    Command added(int32_t index, std::vector<ScriptAtom> args)
    {
        // Compares the counts before and after, so a call that records nothing and one that
        // records several commands both give type 0xFF. The record is null then and no field can
        // be read from it.
        const size_t before = commands().size();
        draw(index, std::move(args));
        const std::vector<Command> after = commands();
        if (after.size() != before + 1)
            return {0xFF, nullptr};
        return after.back();
    }
    ScriptAtom array(std::vector<double> values)
    {
        ScriptObject* a = arrayOf({});
        for (double v : values)
            a->appendElement(num(v), 0);
        return ScriptAtom::object(a);
    }
    ScriptAtom object(std::vector<std::pair<const char*, ScriptAtom>> fields)
    {
        ScriptObject* o = newObject();
        for (const auto& [name, value] : fields)
            set(o, name, value);
        return ScriptAtom::object(o);
    }
    // A gradient of n stops: colours k, alphas 50, ratios k.
    std::vector<ScriptAtom> stops(int n, ScriptAtom matrix, const char* type = "linear")
    {
        // The values are valid for all the sizes used here: ratios run from 0 to n - 1, far below
        // 255, and the colours differ from stop to stop, the third being 0x020406.
        std::vector<double> colours, alphas, ratios;
        for (int k = 0; k < n; ++k) {
            colours.push_back(0x010203 * k);
            alphas.push_back(50);
            ratios.push_back(k);
        }
        // The order is that of the native's arguments. Tests rely on it when they replace entry 1,
        // 2 or 3 to spoil one array, or append the spread, the colour space and the focal point.
        return {str(type), array(colours), array(alphas), array(ratios), matrix};
    }
    ScriptAtom identityMatrix()
    {
        // Only the four coefficients are those of the identity. The translation (5, 6) is there to
        // be seen in the record, where tx becomes 5 x 20 = 100 twips.
        return object({{"a", num(1)}, {"b", num(0)}, {"c", num(0)}, {"d", num(1)}, {"tx", num(5)}, {"ty", num(6)}});
    }

    ScriptObject* clipObject = nullptr;
};

TEST_P(ClassicDrawingTest, LineStylesClampAndSwitchLinesOff)
{
    const struct {
        const char* what;
        std::vector<ScriptAtom> args;
        uint8_t noLine;
        // The width is cut to whole pixels, held to 0..255 and then turned into twips: 2.9 gives 2
        // x 20 = 40 and 300 gives 255 x 20 = 5100. When the line is off the field still holds one
        // pixel, 20.
        int32_t widthTwips;
    } cases[] = {
        {"no arguments", {}, 1, 20},       {"undefined", {ScriptAtom::undefined(), i(0xFF)}, 1, 20},
        {"300 pixels", {i(300)}, 0, 5100}, {"-3 pixels", {i(-3)}, 0, 0},
        {"2.9 pixels", {num(2.9)}, 0, 40}, {"NaN", {num(NAN)}, 0, 0},
        {"1e20", {num(1e20)}, 0, 5100},
    };
    for (const auto& c : cases) {
        const Command style = added(6, c.args);
        ASSERT_EQ(style.type, kCommandLineStyle) << c.what;
        EXPECT_EQ(style.at<uint8_t>(field::kStyleNoLine), c.noLine) << c.what;
        EXPECT_EQ(style.at<int16_t>(field::kStyleWidth), c.widthTwips) << c.what;
        // Alpha is kept as percent x 255, so a missing one, meaning fully opaque, is 100 x 255 =
        // 25500.
        EXPECT_EQ(style.at<uint16_t>(field::kStyleAlpha), 25500) << c.what;
    }
    const Command full =
        added(6, {i(1), i(0x123456), num(50.5), ScriptAtom::boolean(true), str("none"), str("square"), str("miter")});
    EXPECT_EQ(full.at<uint32_t>(field::kStyleColour) & 0xFFFFFFu, 0x123456u);
    // The alpha from version 8 is the number, below it the integer.
    EXPECT_EQ(full.at<uint16_t>(field::kStyleAlpha), static_cast<uint16_t>((v8() ? 50.5f : 50.0f) * 255.0f));
    // Below version 8 the arguments after the alpha are ignored, so flags and miter both stay 0.
    EXPECT_EQ(full.at<uint16_t>(field::kStyleFlags), v8() ? 0x1 | 0x6 | 0x280 | 0x20 : 0);
    EXPECT_EQ(full.at<int16_t>(field::kStyleMiter), v8() ? 0x300 : 0);
    const Command miter =
        added(6, {i(1), i(0), i(100), ScriptAtom::boolean(false), str("NONE"), str("round"), str("bevel"), num(2.5)});
    // None of the bits from the previous call appear here: false, the upper-case "NONE", "round"
    // and "bevel" leave just 0x10.
    EXPECT_EQ(miter.at<uint16_t>(field::kStyleFlags), v8() ? 0x10 : 0);
}

TEST_P(ClassicDrawingTest, FillsClampTheirAlphaAndSwitchOff)
{
    // An alpha of 150 is held at 100 percent and stored as 25500.
    const Command over = added(1, {i(0xFF0000), i(150)});
    ASSERT_EQ(over.type, kCommandSolidFill);
    EXPECT_EQ(over.at<uint8_t>(field::kSolidNoColour), 0);
    EXPECT_EQ(over.at<uint16_t>(field::kSolidAlpha), 25500);
    EXPECT_EQ(over.at<uint32_t>(field::kSolidColour) & 0xFFFFFFu, 0xFF0000u);
    // Calling without a colour still records a command, one that says there is no fill; an
    // undefined colour does the same.
    const Command off = added(1, {});
    EXPECT_EQ(off.at<uint8_t>(field::kSolidNoColour), 1);
    EXPECT_EQ(added(1, {ScriptAtom::undefined()}).at<uint8_t>(field::kSolidNoColour), 1);
    EXPECT_EQ(added(1, {i(1)}).at<uint16_t>(field::kSolidAlpha), 25500);
    // A NaN alpha is no alpha at all (the recorder's clamps compare).
    EXPECT_EQ(added(1, {i(1), num(NAN)}).at<uint16_t>(field::kSolidAlpha), 0);
    EXPECT_EQ(added(1, {i(1), num(-5)}).at<uint16_t>(field::kSolidAlpha), 0);
    EXPECT_EQ(added(7, {}).type, kCommandEndFill);
    // Clearing drops the commands recorded so far instead of adding one, so it is called through
    // draw() and checked on the whole list.
    draw(8, {});
    EXPECT_TRUE(commands().empty());
}

TEST_P(ClassicDrawingTest, ThePenTakesTwipsWithNaNAsZero)
{
    const Command move = added(3, {num(NAN), i(10)});
    ASSERT_EQ(move.type, kCommandMove);
    EXPECT_EQ(move.at<int32_t>(field::kX), 0);
    EXPECT_EQ(move.at<int32_t>(field::kY), 200);
    // The conversion multiplies first and cuts afterwards: 1.99 x 20 = 39.8 becomes 39. Line
    // widths do it the other way round, cutting to whole pixels first. -1e20 is held at the lowest
    // int32 value.
    const Command line = added(4, {num(1.99), num(-1e20)});
    ASSERT_EQ(line.type, kCommandLine);
    EXPECT_EQ(line.at<int32_t>(field::kX), 39);
    EXPECT_EQ(line.at<int32_t>(field::kY), INT32_MIN);
    const Command curve = added(5, {i(1), i(2), i(3), i(4)});
    ASSERT_EQ(curve.type, kCommandCurve);
    // The control point comes first and the anchor second, so the anchor's y is the fourth
    // argument, 4 x 20 = 80.
    EXPECT_EQ(curve.at<int32_t>(field::kAnchorY), 80);
    // Too few arguments, index 10 and indexes past 13 record nothing.
    EXPECT_EQ(added(3, {i(1)}).type, 0xFF);
    EXPECT_EQ(added(5, {i(1), i(2), i(3)}).type, 0xFF);
    EXPECT_EQ(added(10, {i(1), i(2)}).type, 0xFF);
    EXPECT_EQ(added(14, {i(1), i(2)}).type, 0xFF);
    // A receiver that is no clip: nothing.
    const size_t before = commands().size();
    native(kDrawing, 3, newObject(), {i(1), i(2)});
    EXPECT_EQ(commands().size(), before);
}

TEST_P(ClassicDrawingTest, GradientsFollowTheVersionRules)
{
    const int cap = v8() ? 16 : 8;
    // One stop more than the version allows shows that the surplus is dropped and the gradient
    // still drawn, not refused.
    const Command many = added(2, stops(cap + 1, identityMatrix()));
    ASSERT_EQ(many.type, kCommandGradientFill);
    // (The gradient record keeps at most kGradientMaxStops of the 16.)
    EXPECT_EQ(many.gradient().count, std::min(cap, kGradientMaxStops));
    EXPECT_EQ(many.at<uint8_t>(field::kGradientKind), 1);
    EXPECT_EQ(many.at<uint8_t>(field::kGradientLineFlag), 0);
    // The matrix keeps float coefficients from version 8 and fixed-point ones below it. The
    // translation is in whole twips in both forms.
    EXPECT_EQ(many.matrix(field::kGradientMatrix).form, v8() ? kMatrixFormFloat : kMatrixFormFixed);
    EXPECT_EQ(many.matrix(field::kGradientMatrix).tx, 100);

    std::vector<ScriptAtom> six = stops(3, identityMatrix());
    six.push_back(str("reflect"));
    // Index 9 takes the same arguments as a gradient fill but marks the record as a line gradient.
    // A version 7 movie records nothing for it.
    const Command spread = added(9, six);
    if (v8()) {
        ASSERT_EQ(spread.type, kCommandGradientFill);
        EXPECT_EQ(spread.at<uint32_t>(field::kGradientOptions), 0x800u);
        EXPECT_EQ(spread.at<uint8_t>(field::kGradientLineFlag), 1);
    } else {
        EXPECT_EQ(spread.type, 0xFF);
    }

    if (v8()) {
        const struct {
            double focal;
            // The focal point is held to -1..1, multiplied by 255 and kept in the low nine bits in
            // two's complement: 2 gives 255, 0.5 gives 127.5 and so 127, and -2 gives -255, which
            // is 512 - 255 = 0x101. NaN counts as 0.
            uint32_t bits;
        } focals[] = {{2, 255}, {-2, 0x101}, {0.5, 127}, {NAN, 0}};
        for (const auto& f : focals) {
            std::vector<ScriptAtom> eight = stops(2, identityMatrix(), "radial");
            eight.insert(eight.end(), {str("repeat"), str("linearRGB"), num(f.focal)});
            const Command radial = added(2, eight);
            ASSERT_EQ(radial.type, kCommandGradientFill) << f.focal;
            EXPECT_EQ(radial.at<uint8_t>(field::kGradientKind), 0);
            EXPECT_EQ(radial.at<uint32_t>(field::kGradientOptions), 0x1000u | 0x200u | f.bits) << f.focal;
        }
    }

    // Ratios outside 0..255, an unknown type, unequal lengths, a missing
    // array and a legacy matrix without "h" draw nothing.
    std::vector<ScriptAtom> high = stops(2, identityMatrix());
    // Each bad case starts from a valid two-stop gradient and spoils one thing, so a refusal can
    // have only that cause.
    high[3] = array({0, 300});
    std::vector<ScriptAtom> negative = stops(2, identityMatrix());
    negative[3] = array({-1, 4});
    std::vector<ScriptAtom> unknown = stops(2, identityMatrix(), "conic");
    std::vector<ScriptAtom> unequal = stops(2, identityMatrix());
    unequal[2] = array({50});
    std::vector<ScriptAtom> noArray = stops(2, identityMatrix());
    noArray[1] = i(3);
    std::vector<ScriptAtom> noH =
        stops(2, object({{"a", num(1)}, {"b", num(0)}, {"d", num(0)}, {"e", num(1)}, {"g", num(0)}}));
    // A matrixType other than "box" is refused too; it does not fall back to reading the object as
    // a plain matrix.
    std::vector<ScriptAtom> otherType = stops(2, object({{"matrixType", str("square")}}));
    for (const auto* args : {&high, &negative, &unknown, &unequal, &noArray, &noH, &otherType})
        EXPECT_EQ(added(2, *args).type, 0xFF);

    // Switching the gradient off.
    const Command off = added(2, {});
    ASSERT_EQ(off.type, kCommandGradientFill);
    EXPECT_EQ(off.at<uint8_t>(field::kGradientNoFill), 1);
    EXPECT_EQ(off.gradient().count, 0);
}

TEST_P(ClassicDrawingTest, ArrayLikeColoursAreReadUpToTheCap)
{
    // A plain object that claims 2147483647 elements but has only the first. Reading has to stop
    // at the version's cap, or the call would hardly end and the lists would grow with the claimed
    // length.
    const auto huge = [this](int32_t first) {
        ScriptObject* o = newObject();
        set(o, "length", i(2147483647));
        set(o, "0", i(first));
        return obj(o);
    };
    const Command made = added(2, {str("linear"), huge(0x00FF00), huge(50), huge(0), identityMatrix()});
    ASSERT_EQ(made.type, kCommandGradientFill);
    // Elements that do not exist still count as stops, so the count is the cap and not 1.
    EXPECT_EQ(made.gradient().count, std::min(v8() ? 16 : 8, kGradientMaxStops));
    EXPECT_EQ(made.gradient().colors[0] & 0xFFFFFFu, 0x00FF00u);
}

TEST_P(ClassicDrawingTest, LegacyAndBoxMatricesSaturate)
{
    // The 3 x 3 form: a, b, d, e scaled to the gradient square, g and h in
    // twips; huge values saturate.
    const Command legacy = added(
        2,
        stops(2,
              object({{"a", num(1e10)}, {"b", i(0)}, {"d", i(0)}, {"e", i(1)}, {"g", num(1e10)}, {"h", num(-1e10)}})));
    ASSERT_EQ(legacy.type, kCommandGradientFill);
    const MATRIX& m = legacy.matrix(field::kGradientMatrix);
    EXPECT_EQ(m.tx, INT32_MAX);
    EXPECT_EQ(m.ty, INT32_MIN);
    if (v8()) {
        // The coefficient is 1e10 x 20 / 32768, about 6.1 million. A float can hold that, but in
        // 16.16 fixed point it would be about 4e11, so the version 7 matrix holds INT32_MAX. The
        // member "e" lands in d, where fixed point gives 20 / 32768 x 65536 = 40.
        EXPECT_EQ(m._fp.a, static_cast<float>(1e10 * 20 / 32768));
        EXPECT_EQ(m._fp.d, static_cast<float>(20.0 / 32768));
    } else {
        EXPECT_EQ(m._fixed.a, INT32_MAX);
        EXPECT_EQ(m._fixed.d, static_cast<int32_t>(20.0 / 32768 * 65536));
    }
    // A text coefficient counts as 0.
    const Command text =
        added(2, stops(2, object({{"a", str("3")}, {"b", i(0)}, {"d", i(0)}, {"e", i(1)}, {"g", i(1)}, {"h", i(2)}})));
    ASSERT_EQ(text.type, kCommandGradientFill);
    // The text "3" is not converted to a number, unlike the texts given to a ColorTransform
    // constructor.
    EXPECT_EQ(matrixGetA(&text.matrix(field::kGradientMatrix)), 0);
    EXPECT_EQ(text.matrix(field::kGradientMatrix).ty, 40);

    const struct {
        double w;
        double r;
    } boxes[] = {{100, 0}, {1e12, 0}, {100, 1e12}, {NAN, NAN}, {1e40, 1e40}};
    for (const auto& b : boxes) {
        const Command box = added(2,
                                  stops(2,
                                        object({{"matrixType", str("box")},
                                                {"x", i(10)},
                                                {"y", i(20)},
                                                {"w", num(b.w)},
                                                {"h", i(50)},
                                                {"r", num(b.r)}})));
        ASSERT_EQ(box.type, kCommandGradientFill) << b.w;
        const MATRIX& bm = box.matrix(field::kGradientMatrix);
        EXPECT_EQ(bm.form, v8() ? kMatrixFormFloat : kMatrixFormFixed);
        // This is the one row with exact geometry: the matrix is centred on the box, so tx is (10
        // + 50) x 20 = 1200 and ty (20 + 25) x 20 = 900. The tolerance on the scale covers
        // fixed-point steps of 1/65536.
        if (b.w == 100 && b.r == 0) {
            EXPECT_NEAR(matrixGetA(&bm), 100.0 * 20 / 32768, 1e-4);
            EXPECT_NEAR(matrixGetD(&bm), 50.0 * 20 / 32768, 1e-4);
            EXPECT_EQ(bm.tx, (10 + 50) * 20);
            EXPECT_EQ(bm.ty, (20 + 25) * 20);
        }
        // Half of 1e12 pixels puts the centre far past the int32 range, so tx is held at its top.
        // The NaN row and the one with the huge angle meet neither condition; for them only the
        // command and the form of its matrix are checked.
        if (b.w >= 1e12) {
            EXPECT_EQ(bm.tx, INT32_MAX);
        }
        // Coefficients beyond the float range are held at its limit.
        if (b.w == 1e40 && v8()) {
            EXPECT_TRUE(std::isfinite(bm._fp.a) || std::isfinite(bm._fp.b));
        }
    }
    // The box form needs all of its members: without "r" nothing is recorded, and no angle of 0 is
    // assumed.
    const Command missing =
        added(2, stops(2, object({{"matrixType", str("box")}, {"x", i(1)}, {"y", i(1)}, {"w", i(1)}, {"h", i(1)}})));
    EXPECT_EQ(missing.type, 0xFF);
}

TEST_P(ClassicDrawingTest, BitmapFillsRepeatOnePixelPerPixel)
{
    auto* bitmap = new SBitmapCore(player.get(), 4, 4, true, 0xFF00FF00u, false);
    // The kind and the native pointer together make this plain object pass for a script's bitmap
    // data.
    ScriptObject* data = newObject();
    data->setKind(kClassicBitmapDataKind);
    data->setNativeData(reinterpret_cast<uintptr_t>(bitmap));
    const Command plain = added(11, {obj(data)});
    ASSERT_EQ(plain.type, kCommandBitmapFill);
    EXPECT_EQ(plain.at<uint8_t>(field::kBitmapClamp), 0);
    EXPECT_EQ(plain.at<uint8_t>(field::kBitmapSmooth), 0);
    const MATRIX& m = plain.matrix(field::kFillMatrix);
    // A shape is measured in twips, so a bitmap pixel that covers one stage pixel needs a scale of
    // 20. The matrix given by the script is multiplied the same way, and its coefficient 1 becomes
    // 20 too.
    EXPECT_EQ(matrixGetA(&m), 20);
    EXPECT_EQ(matrixGetD(&m), 20);
    EXPECT_EQ(matrixGetB(&m), 0);
    // The fill does not refer to the bitmap directly but through a link that names the clip's node
    // as the user.
    auto* link = plain.at<BitmapUserLink*>(field::kBitmapLink);
    EXPECT_EQ(link->bitmap(), bitmap);
    EXPECT_EQ(link->user(), clipNode());
    // The third argument asks for repeating and is stored the other way round, so false sets the
    // clamp field to 1. The fourth sets smoothing. Left out, they mean repeated and not smoothed,
    // as the plain fill shows.
    const Command placed =
        added(11, {obj(data), identityMatrix(), ScriptAtom::boolean(false), ScriptAtom::boolean(true)});
    ASSERT_EQ(placed.type, kCommandBitmapFill);
    EXPECT_EQ(placed.at<uint8_t>(field::kBitmapClamp), 1);
    EXPECT_EQ(placed.at<uint8_t>(field::kBitmapSmooth), 1);
    EXPECT_EQ(placed.matrix(field::kFillMatrix).tx, 100);
    EXPECT_EQ(matrixGetA(&placed.matrix(field::kFillMatrix)), 20);
    EXPECT_EQ(added(11, {i(3)}).type, 0xFF);
    EXPECT_EQ(added(11, {}).type, 0xFF);
    // The fills hold their own uses; the test's goes.
    data->setNativeData(0);
    // The script object's pointer is set to 0 first, so it no longer refers to the bitmap once the
    // test gives up its own use.
    bitmap->releaseUser();
}

TEST_P(ClassicDrawingTest, TheNineSliceGridIsSetAndReadInPixels)
{
    // The grid lays out nine cells over the clip's drawing.
    draw(1, {i(0xFF)});
    draw(3, {i(0), i(0)});
    draw(4, {i(40), i(0)});
    draw(4, {i(40), i(30)});
    draw(4, {i(0), i(30)});
    draw(7, {});
    // Before a grid is set the getter answers undefined, not an empty rectangle; calling the
    // setter without an argument brings that state back.
    EXPECT_TRUE(draw(12, {}).isUndefined());
    EXPECT_EQ(draw(13, {object({{"x", i(2)}, {"y", i(3)}, {"width", i(10)}, {"height", i(5)}})}),
              ScriptAtom::boolean(true));
    // The node keeps the grid in twips, 2 x 20 = 40, and the getter converts back to pixels. The
    // grid spans 2..12 by 3..8, inside the 40 x 30 rectangle drawn above.
    EXPECT_EQ(clipNode()->ext().scale9Grid.xmin, 40);
    const ScriptAtom grid = draw(12, {});
    EXPECT_EQ(member(grid, "x"), 2);
    EXPECT_EQ(member(grid, "y"), 3);
    EXPECT_EQ(member(grid, "width"), 10);
    EXPECT_EQ(member(grid, "height"), 5);
    draw(13, {});
    EXPECT_TRUE(draw(12, {}).isUndefined());
}

// Index 0 places a new empty clip under the receiver at the given depth,
// named as asked, and answers its handle.
TEST_P(ClassicDrawingTest, CreateEmptyClipPlacesAnEmptyClipUnderTheReceiver)
{
    const ScriptAtom answer = draw(0, {str("inner"), i(3)});
    SObject* made = nullptr;
    // Looks for the new clip by name among the receiver's children, independently of the returned
    // handle, so that the two can be compared afterwards.
    for (SObject* n = clipNode()->firstChild.value(); n; n = n->nextSibling.value()) {
        if (text(n->name.atom()) == "inner")
            made = n;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->character->m_id, kEmptyClipCharacterId);
    EXPECT_TRUE((made->flags & SObject::PlacedByScript) != 0);
    ASSERT_NE(answer.toDisplayObject(), nullptr);
    EXPECT_EQ(answer.toDisplayObject()->rootNode(), made);
    // Without its two arguments nothing is placed.
    draw(0, {str("lonely")});
    // Goes through the children again because a call with too few arguments could only show itself
    // as an extra node.
    for (SObject* n = clipNode()->firstChild.value(); n; n = n->nextSibling.value())
        EXPECT_NE(text(n->name.atom()), "lonely");
}

// Version 7 stands for the older rules and 8 is the first with the newer ones, so the pair covers
// both sides of v8().
INSTANTIATE_TEST_SUITE_P(Versions, ClassicDrawingTest, ::testing::Values(7, 8));

}  // namespace classic_drawing_native_test
