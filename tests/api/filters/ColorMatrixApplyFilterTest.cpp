// BitmapData.applyFilter and generateFilterRect with a ColorMatrixFilter: the
// matrix on unpremultiplied values with offsets in 0-255 units, the areas
// written (destination point, clipping, the same bitmap as source), and the
// filters a bitmap cannot apply itself.
#include "tests/api/filters/FiltersFixture.h"

#include "api/display/BitmapDataObject.h"
#include "api/geom/GeometryClasses.h"

#include <vector>

namespace tolvane {
namespace color_matrix_apply_filter_test {

using namespace filters_test;

// Runs applyFilter and generateFilterRect on small bitmaps and compares the resulting pixels or
// rectangle with values worked out by hand. The tests build their inputs through the fixture, make
// the call inside raised(), which hands a script error back as a value, and then read the outcome
// from the destination. Most colour matrix cases sit in tables, so a new case is a new row. The
// bitmaps are made afresh for each row that writes pixels, because one row's output would
// otherwise become the next row's background.
const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

class ColorMatrixApplyFilter : public FiltersFixture {
protected:
    BitmapDataObject* bitmapData(int32_t width, int32_t height, bool transparent, uint32_t fill)
    {
        return newBitmapData(width, height, transparent, fill);
    }
    // Sets the matrix through the script property, so the values pass through the filter's own
    // setter. They are four rows of five (red, green, blue, alpha out); the columns are red,
    // green, blue and alpha in, then the offset.
    ScriptObject* colorMatrix(const std::vector<double>& matrix)
    {
        ScriptObject* filter = make(kColorMatrixFilterClassId);
        write(filter, "matrix", numbers(matrix));
        return filter;
    }
};

TEST_F(ColorMatrixApplyFilter, MatrixOnUnpremultipliedColours)
{
    const struct {
        const char* what;
        // For "invert colours", 0x33 is 51 and -51 + 255 = 204, which is 0xCC. For the grey, (48 +
        // 96 + 144) / 3 = 96, which is 0x60 in all three channels.
        std::vector<double> matrix;
        uint32_t source;
        // With false, the alpha row of zeros still reads back as 0xFF, and the colour survives.
        // Multiplying the colour by the computed alpha of 0 would have left black.
        bool destTransparent;
        // The clamping row gives 16 + 300 = 316, cut to 255, 32 - 300, cut to 0, and 48 + 16 = 64
        // (0x40). Halving alpha turns 0xC8 into 0x64 but leaves red at 0xFF, which shows that the
        // matrix works on unpremultiplied colour.
        uint32_t expected;
    } cases[] = {
        {"identity", kIdentity, 0xFF336699, true, 0xFF336699},
        {"invert colours", {-1, 0, 0, 0, 255, 0, -1, 0, 0, 255, 0, 0, -1, 0, 255, 0, 0, 0, 1, 0}, 0xFF336699, true,
         0xFFCC9966},
        {"grey from the average",
         {1.0 / 3, 1.0 / 3, 1.0 / 3, 0, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0, 0, 0, 0, 0, 1,
          0},
         0xFF306090, true, 0xFF606060},
        {"swap red and blue", {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0xFF112233, true,
         0xFF332211},
        {"offsets clamp at both ends", {1, 0, 0, 0, 300, 0, 1, 0, 0, -300, 0, 0, 1, 0, 16, 0, 0, 0, 1, 0}, 0xFF102030,
         true, 0xFFFF0040},
        {"alpha from red", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}, 0xFFC80000, true, 0xC8C80000},
        {"alpha scaled on a translucent pixel", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5, 0},
         0xC8FF0000, true, 0x64FF0000},
        {"colour row reads the alpha", {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, 0xFF00FF00,
         true, 0xFFFFFF00},
        {"opaque destination keeps full alpha", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
         0xFF336699, false, 0xFF336699},
    };
    for (const auto& c : cases) {
        BitmapDataObject* source = bitmapData(3, 2, true, c.source);
        // Opaque black is not the expected result of any row, so a call that wrote nothing would
        // fail.
        BitmapDataObject* dest = bitmapData(3, 2, c.destTransparent, 0xFF000000);
        const Raised r = raised([&] { dest->applyFilter(source, rect(0, 0, 3, 2), point(0, 0), colorMatrix(c.matrix)); });
        ASSERT_FALSE(r.raised) << c.what << " " << r.id;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(dest->getPixel32(x, y), c.expected) << c.what << " at " << x << "," << y;
    }
}

TEST_F(ColorMatrixApplyFilter, OnlyTheMappedAreaIsWritten)
{
    const std::vector<double> invert = {-1, 0, 0, 0, 255, 0, -1, 0, 0, 255, 0, 0, -1, 0, 255, 0, 0, 0, 1, 0};
    const struct {
        const char* what;
        double rx, ry, rw, rh;
        // The point is where the rectangle's own corner lands, even if that corner lies outside
        // the source. With x = -1 and width 3, source columns 0 and 1 remain and go to destination
        // columns 1 and 2, not 0 and 1.
        double px, py;
        // The destination pixels written (others keep the fill).
        int32_t x0, y0, x1, y1;
    } cases[] = {
        {"whole at the origin", 0, 0, 4, 4, 0, 0, 0, 0, 4, 4},
        {"part moved right and down", 0, 0, 2, 2, 1, 2, 1, 2, 3, 4},
        {"destination point off the bitmap", 0, 0, 4, 4, 2, -1, 2, 0, 4, 3},
        {"source rectangle beyond the source", 2, 2, 5, 5, 0, 0, 0, 0, 2, 2},
        {"source rectangle before the source", -1, 0, 3, 1, 0, 0, 1, 0, 3, 1},
        {"nothing overlaps", 0, 0, 2, 2, 10, 10, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        BitmapDataObject* source = bitmapData(4, 4, true, 0xFF102030);
        BitmapDataObject* dest = bitmapData(4, 4, true, 0xFF000000);
        dest->takeChangedRect();
        const Raised r = raised(
            [&] { dest->applyFilter(source, rect(c.rx, c.ry, c.rw, c.rh), point(c.px, c.py), colorMatrix(invert)); });
        ASSERT_FALSE(r.raised) << c.what;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                // The bounds are half-open, so the all-zero bounds of "nothing overlaps" match no
                // pixel.
                const bool written = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                // Inverting 0x10, 0x20 and 0x30 gives 239, 223 and 207, that is 0xEF, 0xDF and
                // 0xCF.
                EXPECT_EQ(dest->getPixel32(x, y), written ? 0xFFEFDFCFu : 0xFF000000u)
                    << c.what << " at " << x << "," << y;
            }
    }
}

TEST_F(ColorMatrixApplyFilter, SameBitmapAsSourceReadsTheOriginalPixels)
{
    // Each pixel's red gets its left neighbour's value: a filter that read
    // pixels it had already written would carry the first value along.
    BitmapDataObject* bitmap = bitmapData(4, 1, false, 0xFF000000);
    // The reds are 0x10, 0x20, 0x30 and 0x40, all different, so the origin of each copied pixel
    // can be told.
    for (int32_t x = 0; x < 4; ++x)
        bitmap->setPixel32(x, 0, 0xFF000000u | static_cast<uint32_t>(x * 0x10 + 0x10) << 16);
    const Raised r = raised([&] { bitmap->applyFilter(bitmap, rect(0, 0, 3, 1), point(1, 0), colorMatrix(kIdentity)); });
    ASSERT_FALSE(r.raised);
    // Pixel 0 lies outside the written area and keeps its value. Copying in place from left to
    // right would give 0x10 four times.
    const uint32_t expected[] = {0xFF100000, 0xFF100000, 0xFF200000, 0xFF300000};
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(bitmap->getPixel32(x, 0), expected[x]) << x;
}

TEST_F(ColorMatrixApplyFilter, FilterRectAndRefusedFilters)
{
    BitmapDataObject* bitmap = bitmapData(10, 8, true, 0);
    const struct {
        double x, y, w, h;
        // The colour matrix adds no margin, so the result is the input cut to the 10 by 8 bitmap:
        // from (6, 4), a size of 20 by 20 becomes 4 by 4.
        double ex, ey, ew, eh;
    } rects[] = {
        {2, 3, 4, 2, 2, 3, 4, 2},
        {-5, -5, 8, 8, 0, 0, 3, 3},
        {6, 4, 20, 20, 6, 4, 4, 4},
    };
    for (const auto& c : rects) {
        RectangleObject* out = nullptr;
        ASSERT_FALSE(raised([&] { out = bitmap->generateFilterRect(rect(c.x, c.y, c.w, c.h), colorMatrix(kIdentity)); })
                         .raised);
        EXPECT_EQ(out->slots.x, c.ex);
        EXPECT_EQ(out->slots.y, c.ey);
        EXPECT_EQ(out->slots.width, c.ew);
        EXPECT_EQ(out->slots.height, c.eh);
    }
    // A filter that cannot prepare itself (a shader filter without a
    // shader) is refused and nothing is written; a blur grows the rectangle
    // by its margin (lrint(1 + 4) >> 1 = 2 at quality 1).
    BitmapDataObject* target = bitmapData(2, 2, true, 0xFF102030);
    BitmapDataObject* source = bitmapData(2, 2, true, 0xFF405060);
    ScriptObject* shader = make(kShaderFilterClassId);
    EXPECT_TRUE(raised([&] { bitmap->generateFilterRect(rect(0, 0, 2, 2), shader); }).raised);
    EXPECT_TRUE(raised([&] { target->applyFilter(source, rect(0, 0, 2, 2), point(0, 0), shader); }).raised);
    // The source has another colour, so even a plain copy made before the refusal would show here.
    EXPECT_EQ(target->getPixel32(1, 1), 0xFF102030u);
    ScriptObject* blur = make(kBlurFilterClassId);
    RectangleObject* grown = nullptr;
    ASSERT_FALSE(raised([&] { grown = bitmap->generateFilterRect(rect(2, 3, 4, 2), blur); }).raised);
    // The margin of 2 goes on each side: x 2 - 2 = 0, y 3 - 2 = 1, width 4 + 4 = 8, height 2 + 4 =
    // 6. The result still fits in the bitmap, so clipping plays no part.
    EXPECT_EQ(grown->slots.x, 0);
    EXPECT_EQ(grown->slots.y, 1);
    EXPECT_EQ(grown->slots.width, 8);
    EXPECT_EQ(grown->slots.height, 6);
}

}  // namespace color_matrix_apply_filter_test
}  // namespace tolvane
