// Selecting the target row and resolving summed sub-samples into pixels.
#include <gtest/gtest.h>

#include "render/software/TargetFormats.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

class RasterResolve : public RasterTest {
protected:
    // An accumulator holding `samples` sub-samples of one 8-byte pixel.
    RPixelAccumulator accumulate(const RPixel& p, uint32_t samples, int32_t x)
    {
        return RPixelAccumulator{&r, {pixelWord0(p) * samples, pixelWord1(p) * samples}, x};
    }
};

TEST_F(RasterResolve, SelectRowAddressesTopDownAndBottomUpRows)
{
    MemoryCanvas* down = attachCanvas(8, 6, kPixelFormatArgb32, 2, nullptr, {.rowPadding = 4});
    rasterSelectRow(&r, 2);
    EXPECT_EQ(r.pixelRow, 2);
    EXPECT_EQ(r.rowAddress, down->pixels() + 2 * 36);

    MemoryCanvas* up = attachCanvas(8, 6, kPixelFormatArgb32, 2, nullptr, {.bottomUp = true});
    rasterSelectRow(&r, 1);
    EXPECT_EQ(r.rowAddress, up->pixels() + (6 - 1 - 1) * 32);
    EXPECT_EQ(r.rowAddress, up->pixelAddress(0, 1));
}

TEST_F(RasterResolve, SelectRowClearsTheLockedRowOfACompositingCanvas)
{
    MemoryCanvas* canvas = attachCanvas(8, 4, kPixelFormatArgb32, 2, nullptr, {.gpuCompositing = true});
    canvas->fill(0xFFFFFFFF);
    const SRECT area{2, 6, 0, 4};
    ASSERT_TRUE(canvas->lock(&area));
    // The flush hands the context the locked pixels.
    r.pixelBase = canvas->pixels();
    r.rowBytes = canvas->rowBytes();
    rasterSelectRow(&r, 1);
    for (int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(canvas->pixel32(x, 1), x >= 2 && x < 6 ? 0u : 0xFFFFFFFFu) << x;
    EXPECT_EQ(canvas->pixel32(3, 0), 0xFFFFFFFFu);
}

TEST_F(RasterResolve, NoAlphaWritesNothingAndClearsTheSums)
{
    MemoryCanvas* canvas = attachCanvas(4, 2, kPixelFormatArgb32, 2);
    canvas->fill(0x11223344);
    rasterSelectRow(&r, 0);
    RPixelAccumulator a = accumulate(RPixel{200, 100, 50, 0}, 4, 1);
    rasterResolvePixel(&a);
    EXPECT_EQ(canvas->pixel32(1, 0), 0x11223344u);
    EXPECT_EQ(a.sums[0], 0u);
    EXPECT_EQ(a.sums[1], 0u);
}

TEST_F(RasterResolve, OpaquePixelsAreWrittenDirectly)
{
    // Format 7, factor 4: sixteen sub-samples.
    MemoryCanvas* argb = attachCanvas(4, 2, kPixelFormatArgb32, 4);
    rasterSelectRow(&r, 1);
    RPixelAccumulator a = accumulate(RPixel{0x12, 0x34, 0x56, 255}, 16, 2);
    rasterResolvePixel(&a);
    EXPECT_EQ(argb->pixel32(2, 1), 0xFF563412u);

    // Format 4 at row 1 would dither by 6, 4 (column 1): the resolved pixel
    // is packed without dither, (100 & 0xF8) << 7 | (100 & 0xF8) << 2 | 100 >> 3.
    MemoryCanvas* rgb555 = attachCanvas(4, 2, kPixelFormatRgb555, 2);
    rasterSelectRow(&r, 1);
    a = accumulate(RPixel{100, 100, 100, 255}, 4, 3);
    rasterResolvePixel(&a);
    EXPECT_EQ(rgb555->pixel16(3, 1), 0x318C);

    // Format 6 goes through its span writer.
    MemoryCanvas* bgr = attachCanvas(4, 2, kPixelFormatBgr24, 2);
    rasterSelectRow(&r, 0);
    a = accumulate(RPixel{1, 2, 3, 255}, 4, 1);
    rasterResolvePixel(&a);
    const uint8_t* p = bgr->pixelAddress(1, 0);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 3);
}

TEST_F(RasterResolve, PartlyCoveredPixelsCompositeThroughTheReaderAndWriter)
{
    // Two of four sub-samples of opaque red (factor 2): the source is
    // r 510 >> 2 = 127, alpha 127; 256 - 127 = 129.
    const RPixel red{0, 0, 255, 255};

    // Onto 0xFF204080: blue 128 x 129 >> 8 = 64, green 64 x 129 >> 8 = 32,
    // red 127 + (32 x 129 >> 8) = 143, alpha 127 + (255 x 129 >> 8) = 255.
    MemoryCanvas* argb = attachCanvas(4, 2, kPixelFormatArgb32, 2);
    argb->fill(0xFF204080);
    rasterSelectRow(&r, 0);
    RPixelAccumulator a = accumulate(red, 2, 1);
    rasterResolvePixel(&a);
    EXPECT_EQ(argb->pixel32(1, 0), 0xFF8F2040u);
    EXPECT_EQ(argb->pixel32(0, 0), 0xFF204080u);

    // Onto 16-bit 0x4210 (each channel 16, read as 135): blue and green
    // 135 x 129 >> 8 = 68, red 127 + 68 = 195; written as the one remaining
    // pixel of row 0, dithered by word 1 of the row (blue and red + 0, green
    // + 5): 195 >> 3 << 10 | 73 >> 3 << 5 | 68 >> 3 = 0x6128.
    MemoryCanvas* rgb555 = attachCanvas(4, 2, kPixelFormatRgb555, 2);
    rgb555->fill(0x4210);
    rasterSelectRow(&r, 0);
    a = accumulate(red, 2, 2);
    rasterResolvePixel(&a);
    EXPECT_EQ(rgb555->pixel16(2, 0), 0x6128);
}

}  // namespace
}  // namespace raster_test
