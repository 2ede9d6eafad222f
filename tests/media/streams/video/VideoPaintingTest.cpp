// Video frames as the software rasteriser paints them: a bitmap fill of a
// direct video bitmap (its pixels fetched from the decoded YUV frame, by
// rows through the painter's scratch row when scaled) and of the 32-bit
// bitmap screen video draws into.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media/streams/video/YUVImage.h"
#include "media/streams/video/ZLibVideoDecompressor.h"
#include "render/software/BitmapFill.h"
#include "render/software/BitmapKinds.h"
#include "render/software/PixelFormats.h"
#include "render/software/PixelReaders.h"
#include "render/software/RColor.h"
#include "render/software/RasterPaint.h"
#include "render/software/SBitmapCore.h"
#include "tests/media/streams/video/ScreenVideoEncoder.h"
#include "tests/media/streams/video/TestFrames.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "tests/support/raster/RasterTest.h"

namespace {

// A frame source without a player whose current frame is a seeded YUV frame.
class StillFrame final : public VideoDecompressor {
public:
    // The 20 by 10 size has to match the bitmap that shows this frame, which the test allocates
    // with the same two numbers.
    explicit StillFrame(uint32_t seed) : frame(20, 10, seed) {}
    const YUVImage* getDecodedImage() override { return &frame.image; }
    videotest::TestFrame frame;
};

// The steps are 16.16 fixed point: 0x10000 moves one source pixel per target pixel, 0x8000 half of
// one, which magnifies twice. The value-initialised matrix leaves skew and translation at zero.
MATRIX scaling(int32_t a, int32_t d)
{
    MATRIX m {};
    m.form = kMatrixFormFixed;
    m._fixed.a = a;
    m._fixed.d = d;
    return m;
}

class VideoPainting : public raster_test::RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        player.version = 10;
        r.version = 10;
        attachCanvas(64, 16, kPixelFormatArgb32, 1);
    }
    void TearDown() override
    {
        // The colours were built with a pointer to the fixture's raster, so they go before the
        // base class takes that down.
        colours.clear();
        RasterTest::TearDown();
    }
    // The pixels [0, count) of target row `row` of a fill of bitmap whose
    // inverse matrix is inverse (unsmoothed, clipped to the bitmap).
    std::vector<RPixel> paint(SBitmapCore* bitmap, const MATRIX& inverse, int32_t row, int32_t count)
    {
        // The fixture keeps the colour until TearDown. Holding it through a pointer means a
        // growing vector never moves an RColor that is in use.
        auto& colour = colours.emplace_back(std::make_unique<RColor>(&r, false));
        const MATRIX identity = scaling(0x10000, 0x10000);
        colour->setBitmapFill(nullptr, bitmap, &identity, true, false);
        // The inverse is written straight into the record, and before setUp, so the fill samples
        // with exactly the step the test asked for. Another kind of fill has no such record to
        // write to.
        if (colour->kind == kColorBitmapFill)
            colour->bitmapFillRecord()->inverse = inverse;
        colour->setUp();
        r.pixelRow = row;
        // The fill value marks pixels the span fetch leaves unwritten. None of its channels
        // reaches 255, so it cannot pass for an opaque pixel.
        std::vector<RPixel> pixels(size_t(count), RPixel {1, 2, 3, 4});
        bitmapFillFetchSpan(colour.get(), 0, count, pixels.data());
        return pixels;
    }
    std::vector<std::unique_ptr<RColor>> colours;
};

TEST_F(VideoPainting, DirectBitmapsShowTheDecodedFrame)
{
    // The raw pointer stays with the test because the expected pixels are read from the very frame
    // the fill samples.
    auto* source = new StillFrame(33);
    SBitmapCore video;
    ASSERT_TRUE(video.allocatePixels(kVideoFrame, 20, 10, nullptr, false, false));
    video.setVideoDecompressor(source);
    const struct {
        const char* name;
        int32_t step;  // source pixels per target pixel, 16.16
        // Each count spans the whole 20-pixel source row. At 0xAAAA the last target pixel is 29,
        // and 29 * 43690 >> 16 is 19, the last source column.
        int32_t count;
    } kRows[] = {{"one to one", 0x10000, 20}, {"magnified twice", 0x8000, 40}, {"magnified 1.5 times", 0xAAAA, 30}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        for (const int32_t targetRow : {0, 3, 9}) {
            // The step is truncated, not rounded. Row 9 at 0xAAAA gives 9 * 43690 = 393210, just
            // under 6 * 65536, so source row 5 is expected where an exact two thirds would give 6.
            const int32_t sourceRow = int32_t((int64_t(targetRow) * row.step) >> 16);
            const std::vector<RPixel> painted = paint(&video, scaling(row.step, row.step), targetRow, row.count);
            for (int32_t x = 0; x < row.count; ++x) {
                const int32_t column = int32_t((int64_t(x) * row.step) >> 16);
                uint32_t argb = 0;
                YUVImage::getPixelARGB(&source->frame.image, column, sourceRow, &argb);
                ASSERT_EQ(painted[size_t(x)], pixelFromArgb(argb)) << "target " << x << "," << targetRow;
            }
        }
    }
    video.releasePixels(true);
}

TEST_F(VideoPainting, ScreenVideoFramesArePaintedFromTheirBitmap)
{
    using namespace videotest;
    // Neither side is a multiple of the block size: the columns are 16, 16 and 8 pixels wide and
    // the only block row is 12 high, so cut-off blocks are painted too.
    const Grid grid {40, 12, 16, 16};
    const Picture picture = noisePicture(40, 12, 9);
    const Bytes frame = encodeVersion1(picture, grid);
    ZLibVideoDecompressor decoder(nullptr, nullptr);
    ASSERT_TRUE(decoder.decodeFrame(nullptr, frame.data(), int32_t(frame.size()), false));
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.allocatePixels(kArgb32, 40, 12, nullptr, false, false));
    decoder.drawToBitmap(&bitmap);
    for (const int32_t row : {0, 5, 11}) {
        const std::vector<RPixel> painted = paint(&bitmap, scaling(0x10000, 0x10000), row, 40);
        // The picture's colours are compared with full alpha added, since the painted bitmap has
        // to come out opaque.
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(painted[size_t(x)], pixelFromArgb(0xFF000000u | picture.at(x, row))) << x << "," << row;
    }
    bitmap.releasePixels(true);
}

// The rasteriser paints a frame in bands on four render workers beside the
// calling thread (six processors: one worker is kept back), the main thread
// decoding the next frame between passes: each
// of 1,000 frames reaches the canvas whole, the screen video bitmap one to
// one and a direct frame source magnified twice (each worker converting the
// source rows into its own scratch row).
TEST_F(VideoPainting, FourRenderWorkersPaintEveryDecodedFrameWhole)
{
    using namespace videotest;
    constexpr int32_t kWidth = 64, kHeight = 32, kFrames = 1000;
    player.processors = 6;
    player.globals = &globals;
    // This switch is a global, so it is turned off again after the loop and later tests in the
    // process do not inherit it.
    gRasterSplitAnyPaint = true;
    raster_test::MemoryCanvas* canvas = attachCanvas(kWidth, kHeight, kPixelFormatArgb32, 1);
    const Grid grid {kWidth, kHeight, 16, 16};
    ZLibVideoDecompressor screen(nullptr, nullptr);
    SBitmapCore screenBitmap;
    ASSERT_TRUE(screenBitmap.allocatePixels(kArgb32, kWidth, kHeight, nullptr, false, false));
    // At half the canvas size, a step of 0x8000 makes the 32 by 16 frame cover the 64 by 32 canvas
    // exactly.
    auto* direct = new RotatingFrames(kWidth / 2, kHeight / 2);
    SBitmapCore directBitmap;
    ASSERT_TRUE(directBitmap.allocatePixels(kVideoFrame, kWidth / 2, kHeight / 2, nullptr, false, false));
    directBitmap.setVideoDecompressor(direct);

    // Unlike paint(), this goes through the whole raster pass. Two vertical edges at x = 0 and x =
    // kWidth bound a shape covering every canvas pixel, so no stale pixel from the previous paint
    // can remain.
    auto paintWhole = [&](SBitmapCore* bitmap, int32_t step) {
        auto& colour = colours.emplace_back(std::make_unique<RColor>(&r, false));
        const MATRIX identity = scaling(0x10000, 0x10000);
        colour->setBitmapFill(nullptr, bitmap, &identity, true, false);
        colour->bitmapFillRecord()->inverse = scaling(step, step);
        colour->setUp();
        REdge* edges = chain({line(0, 0, 0, kHeight, colour.get()), line(kWidth, 0, kWidth, kHeight, colour.get())});
        rasterAddShape(&r, edges, colour.get(), nullptr, nullptr);
        // The pass has to be finished on return: the caller then reads the canvas and later
        // decodes over the bitmaps the workers sampled.
        rasterFinishPass(&r);
    };
    // Rows are found by the canvas's own stride, and memcpy reads the 32-bit word without any
    // demand on alignment.
    auto canvasAt = [&](int32_t x, int32_t y) {
        uint32_t word = 0;
        std::memcpy(&word, canvas->pixels() + size_t(y) * size_t(canvas->rowBytes()) + 4 * size_t(x), 4);
        return word;
    };

    Picture shown(kWidth, kHeight);
    int32_t tornScreenRows = 0, tornDirectRows = 0;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        const Picture next = noisePicture(kWidth, kHeight, uint32_t(frame + 1));
        const Bytes data = encodeVersion1(next, grid);
        ASSERT_TRUE(screen.decodeFrame(nullptr, data.data(), int32_t(data.size()), false));
        screen.drawToBitmap(&screenBitmap);
        ASSERT_TRUE(direct->decompressBuffer(nullptr, nullptr, 0));

        paintWhole(&screenBitmap, 0x10000);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                // The first wrong pixel ends the row, so the counter holds torn rows, not pixels.
                // Counting instead of asserting lets all 1,000 frames run before the total is
                // judged.
                if (canvasAt(x, y) != (0xFF000000u | next.at(x, y))) {
                    ++tornScreenRows;
                    break;
                }
            }
        }
        paintWhole(&directBitmap, 0x8000);
        // The current index is read after decompressBuffer has moved it, so this is the frame just
        // painted.
        const YUVImage& image = direct->frames[direct->current]->image;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                uint32_t argb = 0;
                // Halving matches the 0x8000 step: target column 63 samples source column 31.
                YUVImage::getPixelARGB(&image, x / 2, y / 2, &argb);
                if (canvasAt(x, y) != argb) {
                    ++tornDirectRows;
                    break;
                }
            }
        }
        // Both colours of this frame can go now that their passes are finished, otherwise 2,000 of
        // them would pile up.
        colours.clear();
    }
    gRasterSplitAnyPaint = false;
    // The row counts would also be zero if one thread had painted everything, so this shows that
    // each of the four workers took part.
    for (int32_t worker = 0; worker < 4; ++worker)
        EXPECT_NE(r.workerClones[worker], nullptr) << "the paint went to worker " << worker;
    EXPECT_EQ(tornScreenRows, 0) << "canvas rows that were not the screen video frame";
    EXPECT_EQ(tornDirectRows, 0) << "canvas rows that were not the direct frame";
    for (int32_t slot = 1; slot <= 4; ++slot)
        EXPECT_NE(direct->scratchRows[slot], nullptr) << "the scratch row of worker slot " << slot;
    directBitmap.releasePixels(true);
    screenBitmap.releasePixels(true);
}

}  // namespace
