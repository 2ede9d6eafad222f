// The classic BitmapData natives through "ASconstructor" and "ASnative" on a
// built movie: the size rule by version, the edge cases of the pixel
// methods, the status codes, dispose, clone and library bitmaps, and every
// method index run over hostile arguments.
#include "tests/api/classic/ClassicBitmapMovie.h"
#include "api/display/BitmapPixels.h"
#include "player/classic/natives/ClassicHelpers.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "render/software/DrawTransform.h"
#include "render/surfaces/bitmapdata/BitmapWork.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cmath>
#include <limits>

namespace classic_bitmap_data_native_test {

using namespace classicbitmaps;
using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;
using tolvane::bitmap_pixels::premultiply;
using tolvane::bitmap_pixels::unpremultiply;

// Fixture for the tests that do not vary the movie version. They call methods by index: 1
// getPixel, 2 setPixel, 3 fillRect, 4 copyPixels, 7 threshold, 8 draw, 10 getPixel32, 11
// setPixel32, 21 clone, 22 dispose, 24 compare, 100 width and 102 height, among others.
class ClassicBitmapDataNativeTest : public ClassicBitmapMovieTest { };

// ---- The size rule by version

class ClassicBitmapSizeTest : public ClassicBitmapMovieTest, public ::testing::WithParamInterface<int> {
protected:
    // The test parameter becomes the movie's version, so the same cases run under both size rules.
    int version() const override { return GetParam(); }
};

// Tries sizes on both sides of each limit. A side of 2880 is accepted in both versions, 2881 up to
// 8191 only from version 10, and 8192 in neither. A missing height, zero, a negative side, NaN and
// 1e20 make no bitmap.
TEST_P(ClassicBitmapSizeTest, ConstructionFollowsTheSizeRuleOfTheVersion)
{
    const bool ten = GetParam() >= 10;
    const struct {
        std::vector<ScriptAtom> args;
        bool made;
    } cases[] = {
        {{i(10)}, false},         {{i(0), i(10)}, false},    {{i(-4), i(10)}, false},
        {{i(2880), i(10)}, true}, {{i(2881), i(10)}, ten},   {{i(8191), i(2048)}, ten},
        {{i(8192), i(1)}, false}, {{num(NAN), i(3)}, false}, {{num(1e20), i(3)}, false},
    };
    for (const auto& c : cases) {
        const ScriptAtom made = newBitmapData(c.args);
        // The kind is asked only of an object, since a refused construction may leave something
        // else.
        const bool isBitmap = made.isObject() && made.objectValue()->kind() == kClassicBitmapDataKind;
        EXPECT_EQ(isBitmap, c.made) << number(c.args[0]) << " x " << (c.args.size() > 1 ? number(c.args[1]) : -1);
        if (isBitmap) {
            SBitmapCore* b = core(made.objectValue());
            // A bitmap made by script must be on the collector's memory account with a size above
            // zero; library bitmaps differ, as a later test shows.
            EXPECT_EQ(b->accountsMemory, 1);
            EXPECT_GT(b->accountedBytes, 0u);
            EXPECT_EQ(number(method(made.objectValue(), 100)), number(c.args[0]));
        }
    }
}

// 9 and 10 are the two versions next to the change of rule.
INSTANTIATE_TEST_SUITE_P(Versions, ClassicBitmapSizeTest, ::testing::Values(9, 10));

TEST_F(ClassicBitmapDataNativeTest, ConstructionDefaultsAndFormats)
{
    ScriptObject* plain = bitmap(3, 2, false, 0x00123456u);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(method(plain, 106), ScriptAtom::boolean(false));
    // The fill colour was given with alpha 0, but an opaque bitmap reads back with alpha 0xFF.
    EXPECT_EQ(static_cast<uint32_t>(number(method(plain, 10, {i(1), i(1)}))), 0xFF123456u);
    const ScriptAtom defaults = newBitmapData({i(2), i(2)});
    ASSERT_TRUE(defaults.isObject());
    EXPECT_EQ(method(defaults.objectValue(), 106), ScriptAtom::boolean(true));
    EXPECT_EQ(number(method(defaults.objectValue(), 10, {i(0), i(0)})), -1);  // 0xFFFFFFFF
    ScriptObject* half = bitmap(2, 2, true, 0x80FF0000u);
    // The stored pixels are premultiplied, so a half-transparent red is compared in that form and
    // not as the colour passed in.
    EXPECT_EQ(pixels(half)[0], premultiply(0x80FF0000u));
    // Width, height and bounds.
    EXPECT_EQ(number(method(plain, 100)), 3);
    EXPECT_EQ(number(method(plain, 102)), 2);
    const ScriptAtom bounds = method(plain, 104);
    EXPECT_EQ(member(bounds, "x"), 0);
    EXPECT_EQ(member(bounds, "width"), 3);
    EXPECT_EQ(member(bounds, "height"), 2);
    // The setters of the read-only properties and unnamed indexes do nothing.
    for (int32_t index : {25, 39, 41, 99, 101, 103, 105, 107, 500})
        EXPECT_EQ(number(method(plain, index, {i(1), i(1), i(1)})), -1) << index;
    // The constructor called as a function makes nothing.
    ScriptObject* other = newObject();
    // Index 0 is the constructor. Called on a plain object without construction, it must leave
    // that object's kind at 0.
    method(other, 0, {i(4), i(4)});
    EXPECT_EQ(other->kind(), 0);
}

// ---- The edge cases of the pixel methods

TEST_F(ClassicBitmapDataNativeTest, EdgeCasesOfThePixelMethods)
{
    // Each case builds its own bitmaps, so the cases do not depend on their order and a new one
    // can go anywhere in the table.
    const struct {
        const char* what;
        std::function<void()> check;
    } cases[] = {
        {"getPixel32 answers an alpha of 0x80 or more as a negative integer; getPixel clears it",
         [&] {
             ScriptObject* b = bitmap(2, 2, true, 0);
             method(b, 11, {i(1), i(0), num(static_cast<double>(0x90336699u))});
             const double argb = number(method(b, 10, {i(1), i(0)}));
             EXPECT_LT(argb, 0);
             // Storing premultiplied rounds the channels, so the expected value makes the same
             // round trip instead of being the literal colour. The answer is a negative number and
             // goes through int32_t first, because converting a negative double straight to
             // unsigned is undefined.
             EXPECT_EQ(static_cast<uint32_t>(static_cast<int32_t>(argb)), unpremultiply(premultiply(0x90336699u)));
             const double rgb = number(method(b, 1, {i(1), i(0)}));
             EXPECT_GE(rgb, 0);
             EXPECT_EQ(static_cast<uint32_t>(rgb), unpremultiply(premultiply(0x90336699u)) & 0xFFFFFFu);
             EXPECT_EQ(number(method(b, 10, {i(5), i(0)})), 0);  // outside
         }},
        {"setPixel on a fully transparent pixel leaves it transparent",
         [&] {
             // setPixel keeps the pixel's alpha. With alpha 0 any colour premultiplies to 0, so
             // nothing shows, while the opaque bitmap below takes the green in full.
             ScriptObject* b = bitmap(2, 2, true, 0);
             EXPECT_EQ(number(method(b, 2, {i(0), i(0), i(0xFF00FF)})), 0);
             EXPECT_EQ(pixels(b)[0], 0u);
             ScriptObject* opaque = bitmap(2, 2, false, 0);
             method(opaque, 2, {i(0), i(0), i(0x00FF00)});
             EXPECT_EQ(pixels(opaque)[0], 0xFF00FF00u);
         }},
        {"a threshold operation text that names none of the six behaves as \"<\"",
         [&] {
             // The mask 0xFF000000 limits the comparison to alpha, so "<" picks the painted pixels
             // with alpha below 0x80.
             ScriptObject* source = bitmap(16, 12, true, 0);
             paint(source);
             ScriptObject* unknown = bitmap(16, 12, true, 0);
             ScriptObject* less = bitmap(16, 12, true, 0);
             const auto run = [&](ScriptObject* dest, const char* op) {
                 return number(method(dest, 7,
                                      {obj(source), rect(0, 0, 16, 12), point(0, 0), str(op),
                                       num(static_cast<double>(0x80000000u)), num(static_cast<double>(0xFF00FF00u)),
                                       num(static_cast<double>(0xFF000000u)), ScriptAtom::boolean(true)}));
             };
             const double counted = run(unknown, "≠");
             // The count must lie strictly between 0 and 192. If the painted source fell wholly on
             // one side of the threshold, comparing two operations would prove little.
             EXPECT_GT(counted, 0);
             EXPECT_LT(counted, 16 * 12);
             EXPECT_EQ(counted, run(less, "<"));
             EXPECT_EQ(pixels(unknown), pixels(less));
             // ">=" selects the opposite pixels, which shows that the operation text does matter
             // when it is a known one.
             EXPECT_NE(counted, run(bitmap(16, 12, true, 0), ">="));
         }},
        {"perlinNoise with 40 octaves uses 30",
         [&] {
             // The runs differ only in the number of octaves. Equality with 30 shows the cap, and
             // the difference from 9 shows that the cap is not lower than that.
             ScriptObject* forty = bitmap(24, 16, true, 0);
             ScriptObject* thirty = bitmap(24, 16, true, 0);
             ScriptObject* nine = bitmap(24, 16, true, 0);
             const auto run = [&](ScriptObject* b, int32_t octaves) {
                 return method(
                     b, 14,
                     {num(3.5), num(2.25), i(octaves), i(7), ScriptAtom::boolean(false), ScriptAtom::boolean(true)});
             };
             EXPECT_EQ(number(run(forty, 40)), 0);
             run(thirty, 30);
             run(nine, 9);
             EXPECT_EQ(pixels(forty), pixels(thirty));
             EXPECT_NE(pixels(forty), pixels(nine));
         }},
        {"hitTest with an alpha threshold of 300 uses 255",
         [&] {
             // The two pixels have alpha 254 and 255. At threshold 300 only the second hits, so
             // the limit in use is 255 and is inclusive. At 254 the first hits as well, and at -5
             // even a fully transparent pixel does, as with a threshold of 0.
             ScriptObject* b = bitmap(4, 4, true, 0);
             method(b, 11, {i(1), i(1), num(static_cast<double>(0xFE112233u))});
             method(b, 11, {i(2), i(2), num(static_cast<double>(0xFF112233u))});
             EXPECT_EQ(method(b, 16, {point(0, 0), i(300), rect(1, 1, 1, 1)}), ScriptAtom::boolean(false));
             EXPECT_EQ(method(b, 16, {point(0, 0), i(300), rect(2, 2, 1, 1)}), ScriptAtom::boolean(true));
             EXPECT_EQ(method(b, 16, {point(0, 0), i(254), rect(1, 1, 1, 1)}), ScriptAtom::boolean(true));
             EXPECT_EQ(method(b, 16, {point(0, 0), i(-5), rect(0, 0, 1, 1)}), ScriptAtom::boolean(true));
         }},
        {"copyPixels of a bitmap onto itself one pixel right copies the pixels as they were",
         [&] {
             // Eight different greys make a smear visible. Source and target overlap, so a plain
             // left-to-right copy would read pixels it had just written and spread the first grey
             // over the whole run.
             ScriptObject* b = bitmap(8, 1, false, 0);
             for (int32_t x = 0; x < 8; ++x)
                 method(b, 11, {i(x), i(0), i(0x010101 * (x + 1))});
             const std::vector<uint32_t> before = pixels(b);
             EXPECT_EQ(number(method(b, 4, {obj(b), rect(0, 0, 6, 1), point(1, 0)})), 0);
             const std::vector<uint32_t> after = pixels(b);
             EXPECT_EQ(after[0], before[0]);
             for (int32_t x = 1; x <= 6; ++x)
                 EXPECT_EQ(after[static_cast<size_t>(x)], before[static_cast<size_t>(x - 1)]) << x;
             // The copy covers targets 1 to 6, so the last pixel must be untouched.
             EXPECT_EQ(after[7], before[7]);
         }},
        {"noise clamps low and high; the channels stay within them",
         [&] {
             // Low 300 is clamped to 255 and high -4 to 0, which puts high below low. With channel
             // option 1 the red of every pixel must then be exactly 255.
             ScriptObject* b = bitmap(8, 8, false, 0);
             EXPECT_EQ(number(method(b, 19, {i(5), i(300), i(-4), i(1)})), 0);
             for (uint32_t p : pixels(b))
                 EXPECT_EQ((p >> 16) & 0xFF, 255u);
         }},
        {"floodFill answers 1 when it changed pixels, else 0",
         [&] {
             ScriptObject* b = bitmap(4, 4, false, 0xFF000000u);
             EXPECT_EQ(number(method(b, 12, {i(1), i(1), i(0xFF0000)})), 1);
             // Pixel 15 is the corner farthest from the start among the filled area's edges, so
             // the fill reached the whole bitmap. The colour had no alpha, and the opaque bitmap
             // adds it.
             EXPECT_EQ(pixels(b)[15], 0xFFFF0000u);
             EXPECT_EQ(number(method(b, 12, {i(9), i(9), i(0x00FF00)})), 0);
         }},
        {"getColorBoundsRect finds the pixels of the colour, (0, 0, 0, 0) when none",
         [&] {
             ScriptObject* b = bitmap(6, 5, false, 0);
             method(b, 3, {rect(2, 1, 3, 2), i(0xFF0000)});
             const ScriptAtom found =
                 method(b, 13, {num(static_cast<double>(0xFFFFFFFFu)), num(static_cast<double>(0xFFFF0000u))});
             EXPECT_EQ(member(found, "x"), 2);
             EXPECT_EQ(member(found, "y"), 1);
             EXPECT_EQ(member(found, "width"), 3);
             EXPECT_EQ(member(found, "height"), 2);
             const ScriptAtom none = method(b, 13, {num(static_cast<double>(0xFFFFFFFFu)), i(0x123456)});
             EXPECT_EQ(member(none, "width"), 0);
             // With the last argument false the search is for pixels that are not the colour. The
             // black border around the red rectangle touches both sides, so the width is the full
             // 6.
             const ScriptAtom others = method(b, 13,
                                              {num(static_cast<double>(0xFFFFFFFFu)),
                                               num(static_cast<double>(0xFFFF0000u)), ScriptAtom::boolean(false)});
             EXPECT_EQ(member(others, "width"), 6);
         }},
        {"pixelDissolve with a negative count dissolves as a count of 0, not as a huge one",
         [&] {
             // Read as unsigned, -5 would be 4294967291 and would dissolve all 64 pixels. The
             // negative run must match a count of 0 in both the returned seed and the pixels, and
             // must not end up all green.
             ScriptObject* source = bitmap(8, 8, false, 0xFF00FF00u);
             ScriptObject* negative = bitmap(8, 8, false, 0xFF000000u);
             ScriptObject* zero = bitmap(8, 8, false, 0xFF000000u);
             const double seed =
                 number(method(negative, 9, {obj(source), rect(0, 0, 8, 8), point(0, 0), i(77), i(-5)}));
             EXPECT_EQ(seed, number(method(zero, 9, {obj(source), rect(0, 0, 8, 8), point(0, 0), i(77), i(0)})));
             EXPECT_EQ(pixels(negative), pixels(zero));
             const std::vector<uint32_t> green(64, 0xFF00FF00u);
             EXPECT_NE(pixels(negative), green);
         }},
        {"merge clamps its multipliers to 0..256",
         [&] {
             // The multipliers become 256, 0, 256 and 256. Red is therefore the source's 0x80,
             // green stays at the destination's 0, and blue is the source's 0x20.
             ScriptObject* source = bitmap(2, 2, false, 0xFF804020u);
             ScriptObject* dest = bitmap(2, 2, false, 0xFF000000u);
             method(dest, 18, {obj(source), rect(0, 0, 2, 2), point(0, 0), i(1000), i(-3), i(256), i(256)});
             EXPECT_EQ(pixels(dest)[0], 0xFF800020u);
         }},
        {"paletteMap reads at most 256 entries of each array",
         [&] {
             // Entry k of the array holds green k, so the source's red of 3 picks 0xFF000300. The
             // mask leaves out alpha and blue, and the result shows that red has moved to green.
             ScriptObject* source = bitmap(2, 1, false, 0xFF030000u);
             ScriptObject* dest = bitmap(2, 1, false, 0);
             ScriptObject* red = arrayOf({});
             for (int32_t k = 0; k < 300; ++k)
                 red->appendElement(i(0xFF000000 | (k << 8)), 0);
             method(dest, 17, {obj(source), rect(0, 0, 2, 1), point(0, 0), obj(red)});
             // The red 3 maps to green 3; the other channels stay as they are.
             EXPECT_EQ(pixels(dest)[0] & 0x00FFFF00u, 0x00000300u);
         }},
    };
    for (const auto& c : cases) {
        // The trace puts the case's text into a failure message, which would otherwise show only a
        // line inside a lambda.
        SCOPED_TRACE(c.what);
        c.check();
    }
}

// ---- Changed rectangles

TEST_F(ClassicBitmapDataNativeTest, EachWriteTellsTheBitmapsUsersWhatChanged)
{
    // Static storage lets the lambda below reach the list without capturing it.
    static std::vector<SRECT> heard;
    static const BitmapUserAnswers answers {[](void*, const SRECT& rect) { heard.push_back(rect); }};
    // The installed callbacks are shared beyond this test, so the previous pointer is kept and put
    // back at the end.
    const BitmapUserAnswers* installed = BitmapUserAnswers::installed();
    BitmapUserAnswers::installed() = &answers;
    ScriptObject* b = bitmap(20, 10, true, 0);
    ScriptObject* source = bitmap(6, 6, true, 0xFF00FF00u);
    int user = 0;
    // The address of a local serves as the user's identity. It must be released before the local
    // goes out of scope.
    core(b)->addUser(&user);
    const struct {
        const char* what;
        int32_t index;
        std::vector<ScriptAtom> args;
        // The maximum edges are exclusive: writing the pixel (3, 4) reports 3 to 4 and 4 to 5. A
        // copy six pixels wide placed at x 17 reports 17 to 20, because the bitmap ends there.
        // Noise and scroll report the whole bitmap.
        SRECT changed;  // xmin, xmax, ymin, ymax
    } cases[] = {
        {"setPixel32", 11, {i(3), i(4), i(0x11223344)}, {3, 4, 4, 5}},
        {"setPixel", 2, {i(5), i(1), i(0x112233)}, {5, 6, 1, 2}},
        {"fillRect", 3, {rect(2, 3, 4, 5), i(0)}, {2, 6, 3, 8}},
        {"copyPixels, clipped to the bitmap", 4, {obj(source), rect(0, 0, 6, 6), point(17, 2)}, {17, 20, 2, 8}},
        {"copyChannel", 20, {obj(source), rect(1, 1, 2, 2), point(0, 0), i(2), i(8)}, {0, 2, 0, 2}},
        {"noise", 19, {i(3)}, {0, 20, 0, 10}},
        {"scroll", 6, {i(1), i(1)}, {0, 20, 0, 10}},
    };
    for (const auto& c : cases) {
        // Clearing before each call makes sure that the rectangle checked below comes from this
        // case and not from the one before.
        heard.clear();
        method(b, c.index, c.args);
        ASSERT_FALSE(heard.empty()) << c.what;
        const SRECT& got = heard.back();
        EXPECT_EQ(got.xmin, c.changed.xmin) << c.what;
        EXPECT_EQ(got.xmax, c.changed.xmax) << c.what;
        EXPECT_EQ(got.ymin, c.changed.ymin) << c.what;
        EXPECT_EQ(got.ymax, c.changed.ymax) << c.what;
    }
    // Reads tell nobody.
    heard.clear();
    // getPixel32 and getColorBoundsRect only read, so the list must stay empty.
    method(b, 10, {i(1), i(1)});
    method(b, 13, {i(-1), i(0)});
    EXPECT_TRUE(heard.empty());
    core(b)->releaseUser(&user);
    BitmapUserAnswers::installed() = installed;
}

// Draws the same picture twice, once through the script method and once by calling drawBitmap with
// a transform built by hand, and compares the pixels. This checks how the arguments are handed
// over, not the drawing itself.
TEST_F(ClassicBitmapDataNativeTest, DrawHandsTheMatrixAndTransformToTheBitmapDraw)
{
    // From version 8 the matrix is floating: the draw gives what the bitmap
    // draw gives for the same transform.
    ScriptObject* source = bitmap(8, 6, true, 0);
    paint(source);
    ScriptObject* drawn = bitmap(16, 12, true, 0xFF204060u);
    ScriptObject* matrix = newObject();
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, double>> {{"a", 1.5}, {"b", 0.25}, {"c", -0.5}, {"d", 1.25},
                                                                {"tx", 3.5}, {"ty", 2}}) {
        set(matrix, name, num(value));
    }
    // Halves red and adds 20 to it; the other channels keep a multiplier of 1 and an offset of 0.
    const ScriptAtom transform =
        construct(asConstructor(1105, 0), {num(0.5), i(1), i(1), i(1), i(20), i(0), i(0), i(0)});
    EXPECT_EQ(number(method(drawn, 8, {obj(source), obj(matrix), transform, str("add")})), 0);

    ScriptObject* direct = bitmap(16, 12, true, 0xFF204060u);
    DrawTransform setup;
    setup.matrix.form = kMatrixFormFloat;
    // The translation is in twips, twenty to a pixel: 3.5 becomes 70 and 2 becomes 40. The other
    // four terms have no unit and are passed unchanged.
    matrixSet(&setup.matrix, 1.5, 0.25, -0.5, 1.25, 70, 40);
    setup.colorTransform = kIdentityColorTransform;
    ClassicColorTransform record;
    // The record is read from the same script object the method received, so both draws start from
    // one colour transform.
    ASSERT_TRUE(readColorTransformObject(player.get(), transform, &record));
    colorTransformFromClassic(&setup.colorTransform, record);
    uint8_t add = 0;
    ASSERT_TRUE(blendModeFromAtom(player.get(), str("add"), &add));
    setup.blendStack.count = 1;
    setup.blendStack.modes[0] = add;
    core(direct)->drawBitmap(core(source), setup, {0, 16, 0, 12}, false, contentScaleFactor());
    EXPECT_EQ(pixels(drawn), pixels(direct));
    // Guards against two draws that agree only because neither changed the background.
    EXPECT_NE(pixels(drawn), pixels(bitmap(16, 12, true, 0xFF204060u)));
}

// ---- Status codes

TEST_F(ClassicBitmapDataNativeTest, StatusCodesNameWhatIsWrong)
{
    // Each failing case has one thing wrong. The codes belong to the method and not to the kind of
    // mistake: -4 is a missing rect for copyPixels, a bad matrix for draw and another height for
    // compare. Success also differs, being 0 for applyFilter and draw but -1 for colorTransform.
    ScriptObject* b = bitmap(8, 8, true, 0);
    ScriptObject* source = bitmap(4, 4, true, 0xFF00FF00u);
    ScriptObject* gone = bitmap(4, 4, true, 0);
    method(gone, 22);
    // Each of these two differs from the 8 x 8 receiver in one dimension only, so compare's codes
    // for width and height cannot be mixed up.
    ScriptObject* narrow = bitmap(7, 8, true, 0);
    ScriptObject* short_ = bitmap(8, 7, true, 0);
    ScriptObject* notFilter = newObject();
    const ScriptAtom blur = construct(asConstructor(1102, 0), {i(2), i(2)});
    ScriptObject* transform = construct(asConstructor(1105, 0), {}).objectValue();
    const ScriptAtom r = rect(0, 0, 4, 4);
    const ScriptAtom p = point(0, 0);
    const ScriptAtom none = ScriptAtom::undefined();
    const struct {
        const char* what;
        int32_t index;
        std::vector<ScriptAtom> args;
        double code;
    } cases[] = {
        {"too few arguments", 4, {obj(source), r}, -1},
        {"copyPixels without a source", 4, {i(3), r, p}, -2},
        {"copyPixels from a disposed source", 4, {obj(gone), r, p}, -3},
        {"copyPixels without a rect", 4, {obj(source), i(3), p}, -4},
        {"threshold without a source", 7, {str("x"), r, p, str("<"), i(0)}, -2},
        {"merge from a disposed source", 18, {obj(gone), r, p, i(1), i(1), i(1)}, -3},
        {"copyChannel without a rect", 20, {obj(source), none, p, i(1), i(2)}, -4},
        {"pixelDissolve without a source", 9, {none, r, p, i(1), i(4)}, -2},
        {"applyFilter with no filter object", 5, {obj(source), r, p, obj(notFilter)}, -5},
        {"applyFilter with a blur filter", 5, {obj(source), r, p, blur}, 0},
        {"draw with neither a bitmap nor a display object", 8, {i(4)}, -2},
        {"draw of a disposed bitmap", 8, {obj(gone)}, -3},
        {"draw with a matrix that is none", 8, {obj(source), i(3)}, -4},
        {"draw of a bitmap", 8, {obj(source)}, 0},
        {"hitTest without a first point", 16, {i(0), i(1), p}, -2},
        {"hitTest against a disposed bitmap", 16, {p, i(1), obj(gone)}, -3},
        {"hitTest with an unusable second point", 16, {p, i(1), obj(source), i(7)}, -4},
        {"colorTransform without a rect", 15, {i(3), obj(transform)}, -2},
        {"colorTransform with no ColorTransform", 15, {r, obj(notFilter)}, -3},
        {"colorTransform done", 15, {r, obj(transform)}, -1},
        {"compare with no bitmap", 24, {i(1)}, -2},
        {"compare with a disposed bitmap", 24, {obj(gone)}, -2},
        {"compare with another width", 24, {obj(narrow)}, -3},
        {"compare with another height", 24, {obj(short_)}, -4},
        {"generateFilterRect without a rect", 23, {i(1), blur}, -1},
        {"generateFilterRect with no filter", 23, {r, obj(notFilter)}, -2},
        {"fillRect without a rect", 3, {i(1), i(2)}, -1},
        {"paletteMap without a source", 17, {none, r, p, none}, -2},
    };
    // The cases share one receiver, and the successful ones change its pixels. The check for equal
    // bitmaps below therefore uses two new ones.
    for (const auto& c : cases)
        EXPECT_EQ(number(method(b, c.index, c.args)), c.code) << c.what;
    EXPECT_EQ(number(method(bitmap(8, 8, true, 0), 24, {obj(bitmap(8, 8, true, 0))})), 0);
    // The answers that are objects.
    const ScriptAtom grown = method(b, 23, {rect(2, 2, 2, 2), blur});
    // A blur needs room around its input, so the rectangle must grow to the left and become wider
    // than the original 2.
    EXPECT_LT(member(grown, "x"), 2);
    EXPECT_GT(member(grown, "width"), 2);
    method(b, 11, {i(0), i(0), i(0x112233)});
    // The receiver still holds the green drawn by the cases above, while the new bitmap is blank.
    // Compare then answers with a bitmap of the differences instead of a number.
    const ScriptAtom difference = method(b, 24, {obj(bitmap(8, 8, true, 0))});
    ASSERT_TRUE(difference.isObject());
    EXPECT_EQ(difference.objectValue()->kind(), kClassicBitmapDataKind);
    EXPECT_EQ(number(method(difference.objectValue(), 100)), 8);
    // The difference bitmap is made by the method itself, and it must be on the collector's
    // account like a constructed one.
    EXPECT_EQ(core(difference.objectValue())->accountsMemory, 1);
}

// ---- Life

TEST_F(ClassicBitmapDataNativeTest, EveryMethodOfADisposedBitmapAnswersMinusOne)
{
    // Disposing frees the pixels but leaves the object and its core in place, so the core pointer
    // taken before the call can still be read after it.
    ScriptObject* b = bitmap(5, 5, true, 0xFF336699u);
    SBitmapCore* bits = core(b);
    // Without this the zero checked after dispose could have been there from the start.
    ASSERT_GT(bits->accountedBytes, 0u);
    method(b, 22);
    EXPECT_EQ(bits->bits, nullptr);
    EXPECT_EQ(bits->accountedBytes, 0u);
    EXPECT_EQ(b->kind(), kClassicBitmapDataKind);
    ScriptObject* source = bitmap(5, 5, true, 0);
    // One list serves all methods: it is long enough, and its first values have the types the
    // copying methods expect, so -1 comes from the disposed receiver rather than from missing
    // arguments.
    const std::vector<ScriptAtom> args = {obj(source), rect(0, 0, 2, 2), point(0, 0), str("<"), i(1), i(1), i(1), i(1),
                                          i(1)};
    // (40 is the class's loadLibraryBitmap.)
    for (int32_t index = 1; index <= 106; ++index) {
        // The range also covers indexes without a method, and dispose itself, so a second dispose
        // answers -1 too.
        if (index != 40) {
            EXPECT_EQ(number(method(b, index, args)), -1) << index;
        }
    }
}

TEST_F(ClassicBitmapDataNativeTest, CloneCopiesThePixelsUnderTheReceiversPrototype)
{
    ScriptObject* b = bitmap(6, 4, true, 0);
    paint(b);
    const ScriptAtom copy = method(b, 21);
    ASSERT_TRUE(copy.isObject());
    ScriptObject* c = copy.objectValue();
    EXPECT_EQ(c->kind(), kClassicBitmapDataKind);
    // The copy takes its prototype link from the receiver, so methods a script added there are
    // found on the copy as well.
    EXPECT_EQ(c->protoLink(), b->protoLink());
    EXPECT_NE(core(c), core(b));
    EXPECT_EQ(pixels(c), pixels(b));
    EXPECT_EQ(core(c)->accountsMemory, 1);
    // Clearing the original after the copy shows that the two do not share pixel memory; equal
    // pixels alone would not.
    method(b, 3, {rect(0, 0, 6, 4), i(0)});
    EXPECT_NE(pixels(c), pixels(b));
}

TEST_F(ClassicBitmapDataNativeTest, LoadLibraryBitmapSharesTheExportedImage)
{
    // The receiver is the class and not a bitmap, which is why this uses native directly with the
    // class object.
    const ScriptAtom made = native(kBitmapData, 40, bitmapClass.objectValue(), {str("tile")});
    ASSERT_TRUE(made.isObject());
    ScriptObject* tile = made.objectValue();
    EXPECT_EQ(tile->kind(), kClassicBitmapDataKind);
    EXPECT_EQ(tile->protoLink(), get(bitmapClass.objectValue(), "prototype").objectValue());
    SBitmapCore* b = core(tile);
    // The image belongs to the exported character, so the bitmap is not charged to the collector.
    EXPECT_EQ(b->accountsMemory, 0);
    EXPECT_NE(b->characterImage, nullptr);
    EXPECT_EQ(number(method(tile, 100)), 4);
    EXPECT_EQ(number(method(tile, 102)), 3);
    // Reading a pixel gives the bitmap pixels of its own (still not on the
    // collector's account).
    EXPECT_EQ(static_cast<uint32_t>(number(method(tile, 10, {i(2), i(1)}))), 0xFF503CC8u);
    // The read above gave the bitmap its own pixels, yet the account must still show zero bytes.
    EXPECT_NE(b->bits, nullptr);
    EXPECT_EQ(b->accountedBytes, 0u);
    // A name that exports nothing, and a call without a name, make nothing.
    EXPECT_TRUE(native(kBitmapData, 40, bitmapClass.objectValue(), {str("none")}).isUndefined());
    EXPECT_TRUE(native(kBitmapData, 40, bitmapClass.objectValue(), {}).isUndefined());
}

// ---- Hostile arguments

TEST_F(ClassicBitmapDataNativeTest, EveryIndexSurvivesHostileArguments)
{
    // The receiver is itself among the values, so methods are also run with a bitmap as its own
    // source. The disposed bitmap takes the same place in other calls.
    ScriptObject* self = bitmap(6, 6, true, 0xFF102030u);
    ScriptObject* gone = bitmap(3, 3, true, 0);
    method(gone, 22);
    const ScriptAtom values[] = {
        num(NAN),
        num(INFINITY),
        num(-INFINITY),
        num(1e20),
        num(-1e20),
        str("text"),
        obj(gone),
        obj(self),
        rect(-1e9, -1e9, 2e9, 2e9),
        rect(100, 100, 5, 5),
        rect(0, 0, -5, -5),
        rect(NAN, 0, INFINITY, 1),
        point(1e20, -1e20),
        point(NAN, NAN),
        i(-1),
        ScriptAtom::undefined(),
    };
    // There are 16 values. The step of 3 used below shares no factor with 16, so the nine
    // arguments of a call are all different, and over the 16 starts each value reaches each
    // position. With a count divisible by 3 the calls would cover less.
    const size_t n = std::size(values);
    // (22, dispose, runs last.)
    for (int32_t index = 1; index <= 106; ++index) {
        // Dispose would leave the remaining indexes running on an empty bitmap.
        if (index == 22)
            continue;
        for (size_t start = 0; start < n; ++start) {
            std::vector<ScriptAtom> args;
            for (size_t k = 0; k < 9; ++k)
                args.push_back(values[(start + k * 3) % n]);
            // The answer is ignored, because the test is that the call returns at all; the
            // receiver's state is checked after the loops.
            method(self, index, args);
        }
    }
    // The receiver is still a 6 x 6 bitmap and the disposed one still answers -1.
    EXPECT_EQ(number(method(self, 100)), 6);
    EXPECT_EQ(number(method(self, 102)), 6);
    EXPECT_EQ(number(method(gone, 100)), -1);
    // Dispose takes no argument and must still work when given one.
    method(self, 22, {values[0]});
    EXPECT_EQ(number(method(self, 100)), -1);
}

// Gives the methods that read arrays a length of 2147483647 with a single real element, and
// perlinNoise a billion octaves. Work in proportion to either number would run far past the time
// limit.
TEST_F(ClassicBitmapDataNativeTest, HugeLengthsAndOctavesAreBounded)
{
    ScriptObject* source = bitmap(8, 8, true, 0xFF102030u);
    ScriptObject* dest = bitmap(8, 8, true, 0);
    ScriptObject* arrayLike = newObject();
    set(arrayLike, "length", i(2147483647));
    set(arrayLike, "0", i(0x7F));
    // Processor time of this thread is measured instead of elapsed time, so a busy machine does
    // not fail the test. The limit is scaled for sanitizer builds.
    const double start = threadCpuSeconds();
    method(dest, 17, {obj(source), rect(0, 0, 8, 8), point(0, 0), obj(arrayLike), obj(arrayLike), obj(arrayLike)});
    EXPECT_EQ(number(method(dest, 14,
                            {i(4), i(4), num(1e9), i(1), ScriptAtom::boolean(true), ScriptAtom::boolean(true), i(7),
                             ScriptAtom::boolean(false), obj(arrayLike)})),
              0);
    EXPECT_LT(threadCpuSeconds() - start, 2.0 * kSanitizerSlowdown);
}

}  // namespace classic_bitmap_data_native_test
