// BitmapData.applyFilter with the pixel filters: a checkerboard blurred
// through the native keeps the colour in the middle of a cell and takes the
// box average on a cell's edge; a shadow and a convolution reach the
// destination through the same dispatch.
#include "tests/api/filters/FiltersFixture.h"

#include "api/display/BitmapDataObject.h"
#include "render/surfaces/filters/BoxBlur.h"
#include "api/geom/GeometryClasses.h"

#include <vector>

namespace tolvane {
namespace bitmap_filter_apply_test {

using namespace filters_test;

class BitmapFilterApply : public FiltersFixture {
protected:
    BitmapDataObject* bitmapData(int32_t width, int32_t height, bool transparent, uint32_t fill)
    {
        return newBitmapData(width, height, transparent, fill);
    }
};

TEST_F(BitmapFilterApply, CheckerboardBlur)
{
    // 64x64, 8-pixel cells of black and white drawn with fillRect.
    BitmapDataObject* board = bitmapData(64, 64, true, 0xFF000000);
    for (int32_t cy = 0; cy < 8; ++cy)
        for (int32_t cx = 0; cx < 8; ++cx)
            if ((cx + cy) % 2)
                board->fillRect(rect(cx * 8, cy * 8, 8, 8), 0xFFFFFFFF);
    BitmapDataObject* blurred = bitmapData(64, 64, true, 0);
    ScriptObject* blur = make(kBlurFilterClassId, {core->doubleToAtom(2), core->doubleToAtom(2), core->intToAtom(1)});
    ASSERT_FALSE(raised([&] { blurred->applyFilter(board, rect(0, 0, 64, 64), point(0, 0), blur); }).raised);

    // A cell's centre keeps its colour.
    EXPECT_EQ(blurred->getPixel32(12, 4), 0xFFFFFFFFu);
    EXPECT_EQ(blurred->getPixel32(4, 4), 0xFF000000u);
    // On the edge of a white cell beside a black one, in the middle of the
    // cell's rows, only the horizontal pass changes the value: the window
    // of radius 2 weighs the pixel by the scale and its two neighbours by
    // the edge weight.
    const BoxBlurWeights w = boxBlurWeights(2, 64, false);
    const uint32_t edge = (static_cast<uint32_t>(w.scale) * 255 + static_cast<uint32_t>(w.edgeWeight) * 255) /
                          static_cast<uint32_t>(w.total);
    const uint32_t expected = 0xFF000000u | edge << 16 | edge << 8 | edge;
    EXPECT_EQ(blurred->getPixel32(8, 4), expected);
    EXPECT_NE(edge, 255u);
}

TEST_F(BitmapFilterApply, ShadowAndConvolutionReachThePixels)
{
    BitmapDataObject* source = bitmapData(8, 8, true, 0);
    source->fillRect(rect(2, 2, 3, 3), 0xFF0000FF);
    // A hidden drop shadow, no blur, 2 pixels right: the square's shape in
    // the shadow colour, moved.
    ScriptObject* shadow = make(kDropShadowFilterClassId,
                                {core->doubleToAtom(2), core->doubleToAtom(0), core->uintToAtom(0xFF0000),
                                 core->doubleToAtom(1), core->doubleToAtom(0), core->doubleToAtom(0),
                                 core->doubleToAtom(1), core->intToAtom(1), kFalseAtom, kFalseAtom, kTrueAtom});
    BitmapDataObject* dest = bitmapData(8, 8, true, 0);
    ASSERT_FALSE(raised([&] { dest->applyFilter(source, rect(0, 0, 8, 8), point(0, 0), shadow); }).raised);
    for (int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(dest->getPixel32(x, 3), (x >= 4 && x < 7) ? 0xFFFF0000u : 0u) << x;

    // A convolution that moves every pixel one to the right.
    ScriptObject* conv = make(kConvolutionFilterClassId,
                              {core->doubleToAtom(3), core->doubleToAtom(1), numbers({1, 0, 0}), core->doubleToAtom(1),
                               core->doubleToAtom(0), kFalseAtom});
    BitmapDataObject* moved = bitmapData(8, 8, true, 0);
    ASSERT_FALSE(raised([&] { moved->applyFilter(source, rect(0, 0, 8, 8), point(0, 0), conv); }).raised);
    for (int32_t x = 1; x < 8; ++x)
        EXPECT_EQ(moved->getPixel32(x, 3), source->getPixel32(x - 1, 3)) << x;
}

}  // namespace bitmap_filter_apply_test
}  // namespace tolvane
