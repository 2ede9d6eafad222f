// The CFF glyph scaler as its callers use it: opened on a font, rendering
// glyphs as grey, LCD and one-bit bitmaps and handing out outlines in the
// four formats; the edge cases of its outputs, every error with the outputs
// of a failed request, and the shared pieces it is built from (the bounds
// accumulator, the curve conversions, the growable array).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "tests/support/text/CffWriter.h"
#include "tests/support/text/FontFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/cff/tykCffScaler.h"

namespace tyk {
namespace cff_scaler_test {

// Glyphs added to the writer's test glyphs (em 1024).
enum : std::uint16_t {
    // The ids of the added glyphs go on from the writer's own, so the order here has to match the
    // order in which scalerFontBytes appends their charstrings. glyphCount ends up one past the
    // last glyph and serves both as the font's glyph count and as the first id that is out of
    // range.
    glyphEmpty = test::cffTestGlyphCount,
    glyphLcd,        // x 4.5 .. 9.5 units, y 0 .. 3
    glyphClockwise,  // a 300-unit square drawn clockwise
    glyphCounter,    // the same square counter-clockwise
    glyphHuge,       // a 30,000-unit square
    glyphLarge,      // a 10,000-unit square
    glyphCount,
};

// Builds the font that each CffScaler test opens: the writer's glyphs followed by the extra ones.
// A charstring's position in the list is its glyph id, so one inserted in the middle would shift
// the enum's ids onto other shapes.
test::ByteVector scalerFontBytes()
{
    test::CffFontSpec spec = test::cffTestGlyphs();
    // A width and no path operators, so the glyph has an advance of 300 units and nothing to draw.
    spec.charStrings.push_back(test::type2("300 endchar"));
    spec.charStrings.push_back(test::type2("500 4.5 0 rmoveto 5 hlineto 3 vlineto -5 hlineto endchar"));
    // Up, right, then down; the closing edge back to the start is implied by endchar. With y
    // upwards that runs clockwise. The following charstring goes right, up, left over the same
    // square and so runs the other way.
    spec.charStrings.push_back(test::type2("500 100 100 rmoveto 0 300 rlineto 300 0 rlineto 0 -300 rlineto endchar"));
    spec.charStrings.push_back(test::type2("500 100 100 rmoveto 300 0 rlineto 0 300 rlineto -300 0 rlineto endchar"));
    // The coordinates still fit the charstring's 16-bit integers (at most 32,767). It is the
    // scaling by a large matrix that takes them out of range.
    spec.charStrings.push_back(test::type2("500 0 0 rmoveto 30000 hlineto 30000 vlineto -30000 hlineto endchar"));
    spec.charStrings.push_back(test::type2("500 0 0 rmoveto 10000 hlineto 10000 vlineto -10000 hlineto endchar"));
    return test::cffOpenType(test::cffTable(spec), glyphCount, test::cffTestGlyphsEm);
}

// Converts to 16.16, rounding to nearest where a cast would cut off: 0.3 is 19660.8 steps and
// gives 19661. The argument has to stay within about +-32,768 or the result does not fit 32 bits.
std::int32_t fixed(double v) { return std::int32_t(std::lround(v * 65536.0)); }
// An upright uniform matrix in the order a, b, c, d, tx, ty. For these fonts s is the size in
// pixels per em and the translation is in pixels: with s = 16 a 300-unit advance becomes 300 * 16
// / 1024 = 4.6875 pixels.
tykCffMatrix scale(double s, double tx = 0, double ty = 0) { return {fixed(s), 0, 0, fixed(s), fixed(tx), fixed(ty)}; }

// Opens one scaler on the test font for each test and keeps one bitmap and one outline that
// successive requests reuse. Their buffers therefore carry over from request to request, and a
// test that needs an earlier result has to copy it first.
class CffScaler : public test::FontFixture {
protected:
    // Kept apart from the fixture's own memory, so that a test can fail or count the growth of the
    // result buffers without touching what the scaler allocates for itself.
    test::TestMemory output;  // grows the caller's buffers
    tykFont* font = nullptr;
    tykCffScaler* scaler = nullptr;
    tykCffBitmap bitmap{};
    tykCffOutline outline{};

    void SetUp() override
    {
        font = openFont(scalerFontBytes());
        ASSERT_NE(font, nullptr);
        scaler = tykCffScalerOpen(&memory, &status, font, &output, tykRenderGrey, 0);
        ASSERT_NE(scaler, nullptr) << std::hex << status;
    }
    // The bitmap and outline buffers belong to the caller, so closing the scaler does not release
    // them and they are freed here. Only then can the live count of output show a leak. The scaler
    // goes before the base fixture, which holds the font and the memory it was opened with.
    void TearDown() override
    {
        tykCffScalerClose(scaler);
        tykFree(&output, bitmap.buffer);
        tykFree(&output, outline.buffer);
        EXPECT_EQ(output.live, 0u);
        FontFixture::TearDown();
    }

    // Mode and flags are settings of the scaler, not arguments of the request, so both are set
    // each time and nothing from an earlier call carries over. The status is fresh for each call,
    // and what is returned is the first thing a test should check.
    tykStatus render(std::uint16_t glyph, const tykCffMatrix& m, std::int32_t mode, std::uint32_t flags)
    {
        tykStatus s = 0;
        tykCffScalerSetRenderMode(scaler, &s, mode);
        tykCffScalerSetFlags(scaler, &s, flags);
        tykCffScalerRenderGlyph(scaler, &s, glyph, &m, &bitmap);
        return s;
    }
    // The flags default to 0 and are still set, because a render with darkening or hinting may
    // have come before on the same scaler.
    tykStatus outlineOf(std::uint16_t glyph, const tykCffMatrix& m, std::int32_t format, std::uint32_t flags = 0)
    {
        tykStatus s = 0;
        tykCffScalerSetFlags(scaler, &s, flags);
        tykCffScalerSetOutlineFormat(scaler, &s, format);
        tykCffScalerGetOutline(scaler, &s, glyph, &m, &outline);
        return s;
    }
    // Copies the element stream out as 32-bit words. The buffer is typed as bytes, so memcpy is
    // used instead of reading it through a word pointer, and it is skipped for an empty stream,
    // whose buffer may be null.
    std::vector<std::uint32_t> words() const
    {
        std::vector<std::uint32_t> w(outline.words);
        if (!w.empty())
            std::memcpy(w.data(), outline.buffer, w.size() * 4);
        return w;
    }
    // Sum of all coverage bytes, a measure of inked area that hardly depends on where the glyph
    // sits. It means something for grey bitmaps, where a byte is one pixel, and not for one-bit
    // rows.
    std::uint64_t totalCoverage() const
    {
        std::uint64_t total = 0;
        for (std::int32_t r = 0; r < bitmap.height; ++r)
            for (std::int32_t x = 0; x < bitmap.stride; ++x)
                total += bitmap.buffer[std::size_t(r) * std::size_t(bitmap.stride) + std::size_t(x)];
        return total;
    }
};

TEST_F(CffScaler, EmptyGlyphOutlineAndBitmap)
{
    ASSERT_EQ(outlineOf(glyphEmpty, scale(16, 3, 4), tykOutlineCubic), 0u);
    // OR-ing the four values gives zero only if each is zero; a sum could cancel when signs
    // differ.
    EXPECT_EQ(outline.xMin | outline.yMin | outline.xMax | outline.yMax, 0);
    EXPECT_EQ(outline.moves + outline.lines + outline.quadratics + outline.cubics + outline.words, 0u);
    // 300 units of a 1024 em at 16 pixels, after the translation.
    EXPECT_NEAR(outline.advanceX, fixed(3 + 300 * 16 / 1024.0), 2);
    // No vertical advance is added, so y is the translation alone. In x the sum is 3 + 4.6875 =
    // 7.6875 pixels, or 503,808 in 16.16.
    EXPECT_EQ(outline.advanceY, fixed(4));
    ASSERT_EQ(render(glyphEmpty, scale(16, 3, 4), tykRenderGrey, 0), 0u);
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.height, 0);
    EXPECT_EQ(bitmap.advanceX, outline.advanceX);
}

// Runs the same outline into buffers of different sizes and compares it with a reference. Whatever
// part of the stream goes to the caller's buffer directly and whatever part is added after growing
// it, the words and the counts must come out the same.
TEST_F(CffScaler, OverflowPastTheTwentyEightByteRuleKeepsTheStreamInOrder)
{
    ASSERT_EQ(outlineOf(test::cffGlyphO, scale(40), tykOutlineCubic), 0u);
    const std::vector<std::uint32_t> reference = words();
    const std::uint32_t counts[4] = {outline.moves, outline.lines, outline.quadratics, outline.cubics};
    // More than 20 words is more than 80 bytes, so the 29- and 40-byte rows cannot hold the stream
    // and really do have to grow.
    ASSERT_GT(reference.size(), 20u);
    const std::size_t bytes = reference.size() * 4;
    struct Row {
        const char* name;
        std::size_t capacity;
        bool grows;
    };
    // The sizes come from the elements: a move takes three words, 12 bytes, and a cubic, the
    // largest, seven words, 28 bytes. The fourth row shows that room for the whole stream is not
    // enough; the last row adds a cubic's size on top and must not grow.
    const Row rows[] = {
        {"no buffer", 0, true},
        {"room for a move and no more", 12 + 28, true},
        {"29 bytes: one element, the rest overflows", 29, true},
        {"every word fits, but the last elements start within 28 bytes of the end", bytes, true},
        {"28 bytes to spare", bytes + 28, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a buffer of exactly its own capacity, as the one before may have
        // been grown. Buffer and capacity are changed together, because the capacity is what tells
        // the scaler how far it may write.
        tykFree(&output, outline.buffer);
        outline.buffer = row.capacity ? static_cast<std::uint8_t*>(tykAlloc(&output, row.capacity)) : nullptr;
        outline.capacity = std::uint32_t(row.capacity);
        // Growth is seen as a rise in this counter. The row without a buffer expects a rise too,
        // so a first allocation counts as growth.
        const std::size_t reallocs = output.reallocs;
        ASSERT_EQ(outlineOf(test::cffGlyphO, scale(40), tykOutlineCubic), 0u);
        EXPECT_EQ(words(), reference);
        EXPECT_EQ(outline.moves, counts[0]);
        EXPECT_EQ(outline.lines, counts[1]);
        EXPECT_EQ(outline.quadratics, counts[2]);
        EXPECT_EQ(outline.cubics, counts[3]);
        EXPECT_EQ(output.reallocs > reallocs, row.grows);
        // Only a lower bound: how much the scaler adds beyond the need is left open.
        EXPECT_GE(outline.capacity, bytes);
    }
}

TEST_F(CffScaler, OutlineFormatsCarryTheirKinds)
{
    struct Row {
        std::int32_t format;
        bool quadratics, cubics;
    };
    // Formats 0 and 2 both deliver cubics and format 1 quadratics. Format 3 has neither, so the
    // curves of the "o" have to arrive as lines, and the bounds below must still hold to a tenth
    // of a pixel.
    const Row rows[] = {{0, false, true}, {1, true, false}, {2, false, true}, {3, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        ASSERT_EQ(outlineOf(test::cffGlyphO, scale(100), row.format), 0u);
        EXPECT_EQ(outline.quadratics > 0, row.quadratics);
        EXPECT_EQ(outline.cubics > 0, row.cubics);
        // One move for each contour, the outer and the inner, whatever the format.
        EXPECT_EQ(outline.moves, 2u);
        // The words are the kinds' sizes added up.
        EXPECT_EQ(outline.words, 3 * (outline.moves + outline.lines) + 5 * outline.quadratics + 7 * outline.cubics);
        // The "o" spans 250 +- 250 units by 0 .. 524 at 100 pixels per 1024 units.
        EXPECT_NEAR(outline.xMin / 65536.0, 0.0, 0.1);
        EXPECT_NEAR(outline.xMax / 65536.0, 500 * 100 / 1024.0, 0.1);
        EXPECT_NEAR(outline.yMin / 65536.0, -12 * 100 / 1024.0, 0.1);
        EXPECT_NEAR(outline.yMax / 65536.0, 512 * 100 / 1024.0, 0.1);
    }
}

// Quadratics tykCubicToQuads makes of a cubic.
std::vector<tykPathElement> quadsOf(tykPathPoint p0, tykPathPoint p1, tykPathPoint p2, tykPathPoint p3)
{
    std::vector<tykPathElement> out;
    tykCubicToQuads(p0, p1, p2, p3,
                    [](void* context, const tykPathElement* q) {
                        static_cast<std::vector<tykPathElement>*>(context)->push_back(*q);
                    },
                    &out);
    return out;
}

TEST(CffCurves, CubicToQuadraticsByThirdDifference)
{
    // The third difference is p3 - 3 p2 + 3 p1 - p0, which measures how far a cubic is from being
    // a quadratic. The rows stand on both sides of the values where one more piece is needed: 80
    // still takes two, 81 three, 270 three, 271 four. With p1x = 12000 and p3x = 30000 it is
    // 66,000, more than 16.16 can hold, and the count stays at 15.
    struct Row {
        const char* name;
        double p1x, p3x;  // p0 = p2 = 0 in x: the third difference is p3x + 3 p1x
        std::size_t count;
    };
    const Row rows[] = {
        {"below one unit", 0, 0.5, 1},     {"one unit", 0, 1, 1},      {"two units", 0, 2, 2},
        {"80 units", 0, 80, 2},            {"81 units", 0, 81, 3},     {"81 units from a control", 27, 0, 3},
        {"270 units", 0, 270, 3},          {"271 units", 0, 271, 4},   {"65535 units", 0, 32767, 15},
        {"past 65535", 12000, 30000, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // y moves evenly, so its third difference stays below one unit.
        const tykPathPoint p0{0, 0}, p1{fixed(row.p1x), fixed(20 / 3.0)}, p2{0, fixed(40 / 3.0)},
            p3{fixed(row.p3x), fixed(20)};
        const std::vector<tykPathElement> quads = quadsOf(p0, p1, p2, p3);
        ASSERT_EQ(quads.size(), row.count);
        // The end point must be exact, not merely close. With the shared joints checked below, the
        // pieces form one chain without gaps; a rounding error left at the end would open the
        // contour.
        EXPECT_EQ(quads.back().pt2.x, p3.x);
        EXPECT_EQ(quads.back().pt2.y, p3.y);
        for (std::size_t k = 1; k < quads.size(); ++k) {
            EXPECT_EQ(quads[k].pt0.x, quads[k - 1].pt2.x);
            EXPECT_EQ(quads[k].pt0.y, quads[k - 1].pt2.y);
        }
        // Every quadratic's middle lies near the cubic's point of the same
        // parameter (a small fraction of the curve's size).
        const double n = double(quads.size());
        for (std::size_t k = 0; k < quads.size(); ++k) {
            // The pieces are taken to split the parameter evenly, so with two of them the middles
            // lie at t = 0.25 and 0.75.
            const double t = (k + 0.5) / n, u = 1 - t;
            // The term u * u * u * p0 is left out, as p0 is the origin in each row.
            const double cx = 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
            const double cy = 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
            const tykPathElement& q = quads[k];
            // A quadratic at its own middle parameter weighs its three points 1/4, 1/2 and 1/4.
            const double qx = 0.25 * q.pt0.x + 0.5 * q.pt1.x + 0.25 * q.pt2.x;
            const double qy = 0.25 * q.pt0.y + 0.5 * q.pt1.y + 0.25 * q.pt2.y;
            // All values are raw 16.16. Two per cent of the larger x is allowed, but of no less
            // than one unit (65536), so that the rows with tiny curves keep a tolerance of about
            // 1310 steps.
            EXPECT_LT(std::hypot(qx - cx, qy - cy), 0.02 * std::max({std::fabs(double(p1.x)), std::fabs(double(p3.x)), 65536.0}));
        }
    }
    // A raised quadratic comes back as itself.
    const tykPathPoint q0{0, 0}, control{fixed(30), fixed(60)}, q3{fixed(60), 0};
    tykPathPoint c1, c2;
    // Each cubic control lies two thirds of the way from its end point to the quadratic's control:
    // from (0, 0) towards (30, 60) is (20, 40), and from (60, 0) towards it is (40, 40). The third
    // difference is then 60 - 120 + 60 = 0 in x and -120 + 120 = 0 in y, so a single quadratic is
    // enough.
    tykQuadToCubic(q0, control, q3, &c1, &c2);
    EXPECT_EQ(c1.x, fixed(20));
    EXPECT_EQ(c1.y, fixed(40));
    EXPECT_EQ(c2.x, fixed(40));
    EXPECT_EQ(c2.y, fixed(40));
    const std::vector<tykPathElement> back = quadsOf(q0, c1, c2, q3);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NEAR(back[0].pt1.x, control.x, 4);
    EXPECT_NEAR(back[0].pt1.y, control.y, 4);
}

TEST_F(CffScaler, LcdRowsAreWholePixelsWithFilterPadding)
{
    // The glyph covers sub-samples 4 to 10 at one sub-sample per unit.
    const double perEm = 1024.0 / 3;
    struct Row {
        std::uint32_t flags;
        std::int32_t width, left;
    };
    // The ink covers sub-samples 4 to 10. With two sub-samples of padding that is 2 to 12, widened
    // to whole pixels 0 to 12: four pixels from 0. The light filter needs one on each side, 3 to
    // 11, widened to 3 to 12: three pixels from 1. The unfiltered row must stay first, as the
    // others are compared with its sum.
    const Row rows[] = {
        {tykFlagNoLcdFilter, 4, 0},     // sub-samples 0 to 12, unfiltered
        {0, 4, 0},                      // the same, 5-tap filtered
        {tykFlagLightLcdFilter, 3, 1},  // 3 to 12
    };
    std::uint32_t unfilteredSum = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        tykCffMatrix m = scale(perEm, 2, 0);
        m.a = m.d = std::int32_t(std::lround(perEm * 65536));
        ASSERT_EQ(render(glyphLcd, m, tykRenderLcd, row.flags), 0u);
        EXPECT_EQ(bitmap.width, row.width);
        EXPECT_EQ(bitmap.stride, 3 * row.width);
        EXPECT_EQ(bitmap.left, row.left + 2);  // plus the whole pixels of tx
        // Three units at a third of a pixel each make one row.
        EXPECT_EQ(bitmap.height, 1);
        // The ink sits between the padding; the filters keep its sum.
        std::uint32_t sum = 0;
        for (std::int32_t k = 0; k < bitmap.stride; ++k)
            sum += bitmap.buffer[k];
        if (row.flags == tykFlagNoLcdFilter) {
            // Two zero sub-samples at both ends before filtering.
            EXPECT_EQ(bitmap.buffer[0] + bitmap.buffer[1], 0);
            EXPECT_EQ(bitmap.buffer[bitmap.stride - 2] + bitmap.buffer[bitmap.stride - 1], 0);
            unfilteredSum = sum;
        } else {
            // Filtering spreads the ink over its neighbours, and each output byte may be off by
            // rounding; three levels a byte allow 36 in a row of 12 bytes. Too little padding
            // would cut off ink and show up here as a smaller sum.
            EXPECT_NEAR(double(sum), double(unfilteredSum), 3.0 * bitmap.stride);
        }
        EXPECT_GT(sum, 0u);
    }
}

TEST_F(CffScaler, MatrixLimits)
{
    struct Row {
        const char* name;
        tykCffMatrix m;
        bool accepted;
    };
    // Both limits are inclusive, so the rows use the limit itself and the limit plus one step of
    // 1/65536, the smallest possible excess. INT32_MIN has a row of its own because its magnitude
    // does not fit 32 bits: a check that simply negated it would let it through.
    const std::int32_t limit = 2000 << 16, shift = 24000 << 16;
    const Row rows[] = {
        {"a = 2000.0", {limit, 0, 0, fixed(10), 0, 0}, true},
        {"a = 2000.00002", {limit + 1, 0, 0, fixed(10), 0, 0}, false},
        {"b = -2000.0", {fixed(10), -limit, 0, fixed(10), 0, 0}, true},
        {"c = -2000.00002", {fixed(10), 0, -limit - 1, fixed(10), 0, 0}, false},
        {"d past the limit", {fixed(10), 0, 0, limit + 1, 0, 0}, false},
        {"tx = 24000.0", {fixed(10), 0, 0, fixed(10), shift, 0}, true},
        {"ty = -24000.00002", {fixed(10), 0, 0, fixed(10), 0, -shift - 1}, false},
        {"the most negative value", {INT32_MIN, 0, 0, fixed(10), 0, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tykCffCheckMatrix(&row.m), row.accepted ? 0u : tykScalerBadMatrix);
        tykStatus s = 0;
        // The same matrix goes through a real request, which must report the very code of the
        // direct check.
        tykCffScalerGetOutline(scaler, &s, test::cffGlyphBox, &row.m, &outline);
        EXPECT_EQ(s, row.accepted ? 0u : tykScalerBadMatrix);
        // A refused matrix still gives defined outputs: no words, and the translation as the
        // advance, even in the row where the translation is what was refused.
        if (!row.accepted) {
            EXPECT_EQ(outline.words, 0u);
            EXPECT_EQ(outline.advanceX, row.m.tx);
            EXPECT_EQ(outline.advanceY, row.m.ty);
        }
    }
}

TEST_F(CffScaler, MonochromeSetsPixelsAtTheThreshold)
{
    for (const double size : {9.0, 13.0, 17.5, 30.0}) {
        for (const std::uint16_t glyph : {std::uint16_t(test::cffGlyphO), std::uint16_t(test::cffGlyphStems)}) {
            SCOPED_TRACE(testing::Message() << size << " glyph " << glyph);
            ASSERT_EQ(render(glyph, scale(size, 0.3), tykRenderGrey, 0), 0u);
            // A copy, because the monochrome render below writes into the same bitmap.
            const std::vector<std::uint8_t> grey(bitmap.buffer, bitmap.buffer + std::size_t(bitmap.stride) * bitmap.height);
            const std::int32_t w = bitmap.width, h = bitmap.height;
            ASSERT_EQ(render(glyph, scale(size, 0.3), tykRenderMonochrome, 0), 0u);
            // Read back from the scaler after the render instead of being written here as a
            // number, so the comparison follows the threshold that was in force.
            const std::int32_t threshold = scaler->hinting.monochromeThreshold;
            ASSERT_GT(threshold, 0);
            EXPECT_EQ(bitmap.width, w);
            // Eight pixels to a byte, the last one partly used: a width of 9 takes 2 bytes.
            EXPECT_EQ(bitmap.stride, (w + 7) / 8);
            for (std::int32_t r = 0; r < h; ++r)
                for (std::int32_t x = 0; x < w; ++x) {
                    // The leftmost pixel is the highest bit. Pixel 9 is in byte 1, shifted down by
                    // 7 - 1 = 6.
                    const bool bit = (bitmap.buffer[r * bitmap.stride + x / 8] >> (7 - x % 8)) & 1;
                    // Equality sets the pixel. The grey copy is indexed by width, so this relies
                    // on grey rows having no padding.
                    EXPECT_EQ(bit, grey[std::size_t(r * w + x)] >= threshold) << x << "," << r;
                }
        }
    }
    // A pixel exactly at the threshold: a column covered by threshold/255
    // of its width, from the box glyph at a size that puts its right edge there.
    ASSERT_EQ(render(test::cffGlyphBox, scale(32), tykRenderMonochrome, 0), 0u);
    const std::int32_t threshold = scaler->hinting.monochromeThreshold;
    // Box right edge at 280 units; choose tx so that the last column's
    // coverage byte equals the threshold.
    const double right = 280 * 32 / 1024.0;
    // The added half step aims at the middle of a rounding step, not at its edge, so small errors
    // do not tip the byte over. For a threshold of 128, as an example, it gives 32640.5 / 65280, a
    // little over half a pixel; forwards, (32640.5 + 128) / 256 is just above 128.
    const double want = (threshold * 256.0 - 128 + 0.5) / 65280.0;  // inverse of the byte mapping
    // With right = 8.75 this is 7.25 + want, which puts the box's right edge at 16 + want. The
    // last column is then covered by exactly the fraction want, and the 8 only moves the box by
    // whole pixels.
    const double tx = std::ceil(right) - right + want - 1 + 8;
    ASSERT_EQ(render(test::cffGlyphBox, scale(32, tx), tykRenderGrey, 0), 0u);
    const std::int32_t lastColumn = bitmap.width - 1;
    // Proves that the grey byte equals the threshold. Without this the one-bit check after it
    // could pass on a pixel that is merely darker.
    ASSERT_EQ(bitmap.buffer[std::size_t(bitmap.stride) * 4 + lastColumn], threshold);
    ASSERT_EQ(render(test::cffGlyphBox, scale(32, tx), tykRenderMonochrome, 0), 0u);
    EXPECT_TRUE((bitmap.buffer[bitmap.stride * 4 + lastColumn / 8] >> (7 - lastColumn % 8)) & 1);
}

TEST_F(CffScaler, DarkenedOutlinesWoundAgainstTheMatrixGetASecondPass)
{
    // Darkening moves edges outward for the expected winding; a square
    // wound the other way (or an upright one under a mirroring matrix) is
    // measured, rendered again with reversed offsets, and grows the same.
    const std::uint32_t darken = tykFlagDarkening;
    struct Row {
        const char* name;
        std::uint16_t glyph;
        double xScale;
    };
    const Row rows[] = {
        {"counter-clockwise, upright", glyphCounter, 12},
        {"clockwise, upright", glyphClockwise, 12},
        {"counter-clockwise, mirrored", glyphCounter, -12},
        {"clockwise, mirrored", glyphClockwise, -12},
    };
    std::uint64_t plain = 0;
    // The undarkened reference. The side is 300 * 12 / 1024 = 3.52 pixels, so the sum is near
    // 12.36 * 255, about 3150. The clockwise square has the same area and needs no reference of
    // its own.
    ASSERT_EQ(render(glyphCounter, scale(12), tykRenderGrey, 0), 0u);
    plain = totalCoverage();
    std::uint64_t first = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The translation keeps the mirrored square at positive coordinates: 100 to 400 units at
        // -12 become -1.2 to -4.7 pixels, and 20 is added to that.
        tykCffMatrix m = scale(12, 20, 20);
        m.a = fixed(row.xScale);
        EXPECT_EQ(tykMatrixMirrors(m.a, m.b, m.c, m.d), row.xScale < 0);
        ASSERT_EQ(render(row.glyph, m, tykRenderGrey, darken), 0u);
        // Guards the comparisons below, which say nothing about the second pass if no darkening
        // was applied at this size.
        ASSERT_NE(scaler->hinting.darken, 0) << "no darkening at this size";
        const std::uint64_t dark = totalCoverage();
        // At least two per cent more ink than the plain square. Offsets taken in the wrong
        // direction would shrink it and fail here.
        EXPECT_GT(dark, plain + plain / 50) << "darkening grows the square";
        // The first row's result becomes the reference, so the four combinations are compared with
        // each other and not with a fixed number.
        if (first == 0)
            first = dark;
        EXPECT_NEAR(double(dark), double(first), double(first) * 0.01);
        // The outline's own measure: the pass that stands is wound as expected.
        ASSERT_EQ(outlineOf(row.glyph, m, tykOutlineCubic, darken), 0u);
        EXPECT_EQ(outline.xMax - outline.xMin > 0, true);
    }
}

TEST_F(CffScaler, ErrorsAndTheOutputsOfFailedRequests)
{
    tykCffBitmap failed{};
    // The two translations differ in size and sign, so an advance with x and y exchanged, or one
    // that lost its sign, cannot pass.
    const tykCffMatrix m = scale(20, 5.5, -7.25);
    struct Row {
        const char* name;
        std::function<void(tykStatus*)> act;
        tykStatus code;
    };
    test::TestMemory tiny;  // fails its first request
    // Each row holds an action and the status it must leave. The lambdas capture by reference, so
    // they see the state at the time they run, including tiny being set to fail after the table is
    // built.
    const Row rows[] = {
        {"render mode 3", [&](tykStatus* s) { tykCffScalerSetRenderMode(scaler, s, 3); }, tykScalerBadRenderMode},
        {"flags 16", [&](tykStatus* s) { tykCffScalerSetFlags(scaler, s, 16); }, tykScalerBadFlags},
        {"outline format 4", [&](tykStatus* s) { tykCffScalerSetOutlineFormat(scaler, s, 4); },
         tykScalerBadOutlineFormat},
        {"glyph past the count",
         [&](tykStatus* s) { tykCffScalerRenderGlyph(scaler, s, glyphCount, &m, &failed); }, 0x12f2e03},
        {"outline of glyph past the count",
         [&](tykStatus* s) { tykCffScalerGetOutline(scaler, s, glyphCount, &m, &outline); }, 0x12f2e03},
        {"outline from an unavailable scaler",
         [&](tykStatus* s) { tykCffScalerGetOutline(nullptr, s, 1, &m, &outline); }, tykScalerUnavailable},
        {"bitmap growth fails",
         [&](tykStatus* s) {
             // Arms the failure just before the request and lifts it straight after, so the rows
             // that follow allocate normally. No row before this one leaves a buffer in failed, so
             // the render has to ask for memory.
             output.failAfter(1);
             tykCffScalerRenderGlyph(scaler, s, test::cffGlyphBox, &m, &failed);
             output.neverFail();
         },
         tykScalerBitmapGrowFailed},
        {"outline growth fails",
         [&](tykStatus* s) {
             // Without a buffer and with a capacity of zero the outline has to grow; a buffer
             // large enough would let the request succeed without reaching the failure.
             tykFree(&output, outline.buffer);
             outline.buffer = nullptr;
             outline.capacity = 0;
             output.failAfter(1);
             tykCffScalerGetOutline(scaler, s, test::cffGlyphO, &m, &outline);
             output.neverFail();
         },
         tykOutlineGrowFailed},
        {"a font without CFF outlines",
         [&](tykStatus* s) {
             std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin.ttf", std::ios::binary);
             tykFont* tt = openFont(test::ByteVector((std::istreambuf_iterator<char>(in)), {}));
             // A fatal assertion inside a lambda leaves only the lambda. The status then stays 0
             // and the comparison in the loop reports the row as well.
             ASSERT_NE(tt, nullptr);
             EXPECT_EQ(tykCffScalerOpen(&memory, s, tt, &output, 2, 1), nullptr);
         },
         tykScalerNoCff},
        {"scaler allocation fails",
         [&](tykStatus* s) { EXPECT_EQ(tykCffScalerOpen(&tiny, s, font, &output, 2, 1), nullptr); },
         tykScalerAllocFailed},
    };
    tiny.failAfter(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The sizes are filled with junk, while capacity and buffer are kept, so that storage is
        // neither lost nor misreported to the next request.
        failed = {7, 7, 7, 7, 7, 7, 7, failed.capacity, failed.buffer};
        outline.words = 99;
        tykStatus s = 0;
        row.act(&s);
        EXPECT_EQ(s, row.code) << std::hex << s;
    }
    tykFree(&output, failed.buffer);
    // An open that failed must not leave a partly built scaler behind.
    EXPECT_EQ(tiny.live, 0u);
    // A failed render leaves zero sizes and the translation as the advance;
    // a failed outline zero counts and the same advance.
    for (const bool asOutline : {false, true}) {
        tykStatus s = 0;
        // The buffer was freed above, so the pointer and capacity are cleared before the struct is
        // used again. The sevens make sure that zeros found afterwards were written by the failed
        // request.
        failed = {7, 7, 7, 7, 7, 7, 7, 0, nullptr};
        outline.words = outline.moves = 99;
        if (asOutline)
            tykCffScalerGetOutline(scaler, &s, glyphCount + 5, &m, &outline);
        else
            tykCffScalerRenderGlyph(scaler, &s, glyphCount + 5, &m, &failed);
        EXPECT_EQ(s, 0x12f2e03u);
        if (asOutline) {
            EXPECT_EQ(outline.words + outline.moves, 0u);
            EXPECT_EQ(outline.advanceX, m.tx);
            EXPECT_EQ(outline.advanceY, m.ty);
        } else {
            EXPECT_EQ(failed.width | failed.height | failed.left | failed.top | failed.stride, 0);
            EXPECT_EQ(failed.advanceX, m.tx);
            EXPECT_EQ(failed.advanceY, m.ty);
        }
    }
    // The scaler's own status word is cleared by the next request.
    EXPECT_EQ(render(test::cffGlyphBox, m, tykRenderGrey, 0), 0u);
    EXPECT_GT(bitmap.width, 0);
}

TEST_F(CffScaler, HugeOutlinesAtLargeMatricesFailCleanly)
{
    // 30,000 units at a = 2000 is 58,593 pixels a side: past 16.16 itself;
    // 10,000 units are 19,531 pixels, 3.8 x 10^8 coverage bytes (10^9 in
    // LCD). Both are refused with kind 17 before anything of that size is
    // asked of memory, and the caller's buffer is left as it was.
    const tykCffMatrix big{2000 << 16, 0, 0, 2000 << 16, 0, 0};
    struct Row {
        std::uint16_t glyph;
        std::int32_t mode;
    };
    const Row rows[] = {{glyphHuge, tykRenderGrey},  {glyphHuge, tykRenderLcd},      {glyphLarge, tykRenderGrey},
                        {glyphLarge, tykRenderLcd}, {glyphLarge, tykRenderMonochrome}};
    // Refusal has to be cheap as well as correct, so status, outputs, peak memory and time are
    // checked for each row.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "glyph " << row.glyph << " mode " << row.mode);
        const double start = testsupport::threadCpuSeconds();
        const tykStatus s = render(row.glyph, big, row.mode, 0);
        EXPECT_EQ(tykStatusKind(s), tykKindCoordinateRange) << std::hex << s;
        EXPECT_EQ(bitmap.width | bitmap.height | bitmap.stride, 0);
        EXPECT_LT(memory.peak, std::size_t(64) << 20);
        // Even the one-bit bitmap of the 10,000-unit square would take about 2442 * 19532 bytes,
        // some 48 million, so any attempt to allocate it breaks this limit.
        EXPECT_LT(output.peak, std::size_t(1) << 20);
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
    }
    // The outline of the same glyph needs no bitmap: it is handed out.
    ASSERT_EQ(outlineOf(glyphLarge, big, tykOutlineQuadratic), 0u);
    // The edge is at 10000 * 2000 / 1024 = 19531.25 pixels, which 16.16 can hold.
    EXPECT_GT(outline.xMax, 19000 << 16);
}

TEST(CffBounds, OrientationFromTheTurnsAtTheExtremes)
{
    using Pts = std::vector<std::pair<double, double>>;
    struct Row {
        const char* name;
        std::vector<Pts> contours;
        std::int32_t orientation;
    };
    // Orientation is 1 for counter-clockwise, -1 for clockwise and 0 where nothing turns. A hole
    // runs against its outer contour but does not reach the extremes, so the outer one decides.
    const Row rows[] = {
        {"counter-clockwise square", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, 1},
        {"clockwise square", {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}, -1},
        {"triangle", {{{0, 0}, {6, 1}, {2, 5}}}, 1},
        {"outer and hole", {{{0, 0}, {9, 0}, {9, 9}, {0, 9}}, {{3, 3}, {3, 6}, {6, 6}, {6, 3}}}, 1},
        {"first point on the extreme", {{{-5, 2}, {0, -1}, {5, 2}, {0, 6}}}, 1},
        {"a line back and forth", {{{0, 0}, {4, 0}}}, 0},
        {"nothing", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tykBoundsAccumulator b;
        tykBoundsInit(&b, true);
        for (const Pts& c : row.contours) {
            // Must come before a contour's first segment, so that the last direction of one
            // contour is not paired with the first of the next. Where the first point is itself
            // the extreme, its turn is known only once the closing segment has arrived.
            tykBoundsNewContour(&b);
            for (std::size_t k = 0; k < c.size(); ++k) {
                const auto& u = c[k];
                // The modulo adds the closing segment: in a square, point 3 leads back to point 0.
                // For two points it gives the line forth and back.
                const auto& v = c[(k + 1) % c.size()];
                // Called through the pointer that tykBoundsInit set, so the form chosen there,
                // with turns or without, is the one under test.
                b.accumulate(&b, {fixed(u.first), fixed(u.second)}, {fixed(v.first), fixed(v.second)});
            }
        }
        EXPECT_EQ(tykBoundsOrientation(&b), row.orientation);
        if (!row.contours.empty()) {
            double xMin = 1e9, xMax = -1e9;
            for (const Pts& c : row.contours)
                for (const auto& p : c)
                    xMin = std::min(xMin, p.first), xMax = std::max(xMax, p.first);
            EXPECT_EQ(b.xMin, fixed(xMin));
            EXPECT_EQ(b.xMax, fixed(xMax));
        } else {
            EXPECT_TRUE(tykBoundsEmpty(&b));
        }
    }
    // The simple form keeps the box and no turns.
    tykBoundsAccumulator s;
    tykBoundsInit(&s, false);
    tykBoundsAddSimple(&s, {fixed(1), fixed(2)}, {fixed(-3), fixed(7)});
    EXPECT_EQ(s.xMin, fixed(-3));
    EXPECT_EQ(s.yMax, fixed(7));
    EXPECT_EQ(tykBoundsOrientation(&s), 0);
    // Turns at the 16.16 extremes do not overflow.
    tykBoundsTracker t{};
    // Right and then up, a left turn. Each difference is 2^32 - 1, which does not fit 32 bits, and
    // their product is just under 2^64, beyond a signed 64-bit integer as well.
    tykBoundsTurn(&t, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX});
    EXPECT_EQ(t.sign, 1);
    EXPECT_GT(t.turn, 0);
}

TEST(CffArrayOps, EveryOperationKeepsItsContract)
{
    test::TestMemory memory;
    tykStatus status = 0;
    tykArray a;
    tykArrayInit(&a, &memory, &status, sizeof(std::uint64_t));
    EXPECT_EQ(tykArrayCount(&a), 0u);
    EXPECT_EQ(tykArrayData(&a), nullptr);
    EXPECT_EQ(a.growthStep, 10u);
    ASSERT_TRUE(tykArrayResize(&a, 4));  // new elements are zeros
    for (std::uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(*static_cast<std::uint64_t*>(tykArrayAt(&a, k)), 0u);
    ASSERT_TRUE(tykArrayReserve(&a, 50));
    EXPECT_EQ(a.capacity, 50u);
    EXPECT_TRUE(tykArrayReserve(&a, 20));  // never shrinks
    EXPECT_EQ(a.capacity, 50u);
    const std::uint64_t big = 0x1122334455667788u;
    // The four zeros occupy 0 to 3, so the push lands at index 4. Inserting at 4 then moves it to
    // 5, and a null source fills the gap with zeros.
    tykArrayPush(&a, &big);
    tykArrayInsertAt(&a, 4, nullptr);  // zeros
    EXPECT_EQ(*static_cast<std::uint64_t*>(tykArrayAt(&a, 5)), big);
    EXPECT_EQ(*static_cast<std::uint64_t*>(tykArrayAt(&a, 4)), 0u);
    ASSERT_TRUE(tykArrayResize(&a, 2));
    EXPECT_EQ(tykArrayCount(&a), 2u);
    tykArrayClear(&a);
    EXPECT_EQ(tykArrayCount(&a), 0u);
    EXPECT_EQ(a.capacity, 50u);  // the storage stays
    EXPECT_EQ(status, 0u);
    // Growth failing inside a push: nothing added, error 0x552b01.
    tykArray b;
    tykArrayInit(&b, &memory, &status, 4);
    memory.failAfter(1);
    EXPECT_EQ(tykArrayPush(&b, &big), nullptr);
    EXPECT_EQ(status, 0x552b01u);
    EXPECT_EQ(tykArrayCount(&b), 0u);
    memory.neverFail();
    // Resizing past what memory grants.
    status = 0;
    memory.failAfter(1);
    // The storage holds 50 elements, so 1000 cannot be met without asking memory.
    EXPECT_FALSE(tykArrayResize(&a, 1000));
    EXPECT_EQ(status, 0x552b01u);
    memory.neverFail();
    // Long runs of pushes grow by doubling: a logarithmic number of copies.
    status = 0;
    const std::size_t reallocs = memory.reallocs;
    for (std::uint32_t k = 0; k < 100000; ++k) {
        ASSERT_TRUE(tykArrayGrowForPush(&b));
        ASSERT_NE(tykArrayPush(&b, &k), nullptr);
    }
    // From a first capacity of 10, fourteen doublings reach 163,840, about 15 reallocations in
    // all. Growing by ten elements at a time would take 10,000.
    EXPECT_LT(memory.reallocs - reallocs, 20u);
    EXPECT_EQ(*static_cast<std::uint32_t*>(tykArrayAt(&b, 99999)), 99999u);
    EXPECT_EQ(status, 0u);
    tykArrayFree(&a);
    tykArrayFree(&b);
    EXPECT_EQ(a.capacity, 0u);
    EXPECT_EQ(memory.live, 0u);
}

// Every glyph bitmap of the generated fonts, whose contours overlap or are
// drawn apart, is the same byte for byte whether the rasteriser keeps lines
// first for the cell sums or records them as usual, in every mode, with and
// without hinting and darkening, at text and display sizes; the font drawn
// apart takes the sums for nearly every glyph, the overlapping one for few.
TEST_F(CffScaler, CellSumsLeaveEveryGeneratedGlyphAsItWas)
{
    constexpr std::uint32_t glyphs = 120;
    const std::int32_t modes[] = {tykRenderMonochrome, tykRenderGrey, tykRenderLcd};
    const std::uint32_t flagSets[] = {0, tykFlagHinting, tykFlagHinting | tykFlagDarkening};
    const std::int32_t sizes[] = {12, 16, 24, 48};
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(apart ? "apart" : "overlapping");
        tykFont* generated = openFont(test::cffOpenType(test::cffTable(test::cffGeneratedFont(glyphs, apart)), glyphs));
        ASSERT_NE(generated, nullptr);
        tykCffScaler* both[2];
        tykCffBitmap bitmaps[2] = {};
        // Both scalers stay open through all modes, flags and sizes, so a state left over from one
        // glyph that affects the next would show as a difference too.
        for (tykCffScaler*& s : both) {
            s = tykCffScalerOpen(&memory, &status, generated, &output, tykRenderGrey, 0);
            ASSERT_NE(s, nullptr) << std::hex << status;
        }
        // Scaler 0 is the reference with the cell sums switched off; scaler 1 keeps the setting it
        // was opened with.
        both[0]->raster.cellsFirst = 0;
        std::uint32_t summed = 0, compared = 0;
        for (const std::int32_t mode : modes)
            for (const std::uint32_t flags : flagSets)
                for (const std::int32_t size : sizes) {
                    // The translation is a fraction of a pixel, 0.203 in x and 0.566 in y, so that
                    // edges do not simply fall on pixel boundaries and partial coverage is
                    // exercised.
                    const tykCffMatrix m{size << 16, 0, 0, size << 16, 0x3400, 0x9100};
                    for (std::uint32_t g = 0; g < glyphs; ++g) {
                        tykStatus s[2] = {0, 0};
                        for (int k = 0; k < 2; ++k) {
                            tykCffScalerSetRenderMode(both[k], &s[k], mode);
                            tykCffScalerSetFlags(both[k], &s[k], flags);
                            tykCffScalerRenderGlyph(both[k], &s[k], std::uint16_t(g), &m, &bitmaps[k]);
                        }
                        ASSERT_EQ(s[0], 0u);
                        ASSERT_EQ(s[1], 0u);
                        // No misses means that the sums served for the whole glyph. It is read
                        // from scaler 1 straight after its render, before the next glyph can
                        // change it.
                        summed += both[1]->raster.cellMisses == 0 ? 1 : 0;
                        const tykCffBitmap &a = bitmaps[0], &b = bitmaps[1];
                        ASSERT_EQ(a.width, b.width);
                        ASSERT_EQ(a.height, b.height);
                        ASSERT_EQ(a.left, b.left);
                        ASSERT_EQ(a.top, b.top);
                        ASSERT_EQ(a.stride, b.stride);
                        // An empty glyph has no bytes to compare and its buffers may be null,
                        // hence the test for zero before memcmp.
                        const std::size_t n = std::size_t(a.stride) * std::size_t(a.height);
                        ASSERT_TRUE(n == 0 || std::memcmp(a.buffer, b.buffer, n) == 0)
                            << "glyph " << g << ", size " << size << ", mode " << mode << ", flags " << flags;
                        ++compared;
                    }
                }
        // Shows that the comparison was not vacuous. Each font gives 3 * 3 * 4 * 120 = 4320
        // renders; drawn apart, more than 3888 must have used the sums, and with overlaps fewer
        // than 1080.
        if (apart)
            EXPECT_GT(summed, compared * 9 / 10);
        else
            EXPECT_LT(summed, compared / 4);
        // These scalers and buffers are local to the loop, so TearDown does not know them; a
        // buffer left here would fail its check of the live count.
        for (int k = 0; k < 2; ++k) {
            tykCffScalerClose(both[k]);
            tykFree(&output, bitmaps[k].buffer);
        }
    }
}

} // namespace cff_scaler_test
} // namespace tyk
