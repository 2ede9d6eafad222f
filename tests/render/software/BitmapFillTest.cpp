// Bitmap fills: the set-up (mip level, smoothing choice, offsets, fetcher
// and direct copy, the unscaled compositing), the walks of repeating and
// clipped spans, the fetchers' arithmetic, the direct copies against
// fetch-then-write, the video-frame fetchers, and two mended faults (rotated
// fills of levels with a row pitch of 32768 bytes or more, and a level
// whose pixels cannot be had when painting); the vector forms of the SWF 8
// smoothing and the 32-bit block copy against the scalar ones.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/BitmapCache.h"
#include "render/software/BitmapCacheItem.h"
#include "render/software/BitmapFill.h"
#include "render/software/PixelReaders.h"
#include "render/software/RRaster.h"
#include "render/software/SBitmapCore.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "render/software/VideoDecompressor.h"
#include "tests/render/software/BitmapTest.h"
#include "tests/render/software/RasterScenes.h"
#include "tests/support/raster/RasterTest.h"
#include "tests/support/swf/SwfBitmapTags.h"

namespace raster_test {
namespace {

using PixelOf = std::function<uint32_t(int32_t x, int32_t y)>;

constexpr RPixel kMarker{1, 2, 3, 4};

// Red carries the column, green the row.
uint32_t columnAndRow(int32_t x, int32_t y)
{
    return 0xFF000040u | static_cast<uint32_t>(x & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8;
}

MATRIX identityFill()
{
    return fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
}

std::vector<uint16_t> reds(const std::vector<RPixel>& pixels)
{
    std::vector<uint16_t> out;
    for (const RPixel& p : pixels)
        out.push_back(p.r);
    return out;
}

class BitmapFillTest : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        useVersion(7);
        canvas = attachCanvas(64, 16, kPixelFormatArgb32, 1);
    }

    void TearDown() override
    {
        m_colours.clear();
        m_bitmaps.clear();
        RasterTest::TearDown();
    }

    void useVersion(int32_t version)
    {
        player.version = version;
        r.version = version;
    }

    // A bitmap of a kind (3 palette, 4 x555, 5 32-bit) from 0xAARRGGBB
    // words; a palette bitmap takes its colours in order of first use.
    SBitmapCore* bitmap(int32_t kind, int32_t width, int32_t height, const PixelOf& pixel)
    {
        auto& owned = m_bitmaps.emplace_back(std::make_unique<SBitmapCore>());
        SBitmapCore* b = owned.get();
        BitmapColorTable table{};
        std::vector<uint32_t> colours;
        if (kind == kIndexed8) {
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    if (std::find(colours.begin(), colours.end(), pixel(x, y)) == colours.end())
                        colours.push_back(pixel(x, y));
                }
            }
            table.count = static_cast<uint32_t>(colours.size());
            std::copy(colours.begin(), colours.end(), table.colors);
        }
        EXPECT_TRUE(b->allocatePixels(kind, width, height, kind == kIndexed8 ? &table : nullptr, false, false));
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = b->pixels + static_cast<intptr_t>(y) * b->rowBytes;
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t c = pixel(x, y);
                if (kind == kArgb32) {
                    std::memcpy(row + 4 * x, &c, 4);
                    if ((c >> 24) != 0xFF)
                        b->hasAlpha = 1;
                } else if (kind == kRgb555) {
                    const uint16_t v = static_cast<uint16_t>(((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 |
                                                             ((c >> 3) & 0x1F));
                    std::memcpy(row + 2 * x, &v, 2);
                } else {
                    row[x] = static_cast<uint8_t>(std::find(colours.begin(), colours.end(), c) - colours.begin());
                }
            }
        }
        return b;
    }

    // A fill of the bitmap with the inverse matrix, set up.
    RColor* fill(SBitmapCore* b, const MATRIX& inverse, bool clipped, bool smooth = true,
                 const ColorTransform* transform = nullptr)
    {
        auto& owned = m_colours.emplace_back(std::make_unique<RColor>(&r, false));
        RColor* colour = owned.get();
        const MATRIX matrix = identityFill();
        colour->setBitmapFill(transform, b, &matrix, clipped, smooth);
        if (colour->kind == kColorBitmapFill)
            colour->bitmapFillRecord()->inverse = inverse;
        colour->setUp();
        return colour;
    }

    // The fill's pixels [x1, x2) of a row, fetched over a marked buffer.
    std::vector<RPixel> fetch(RColor* colour, int32_t row, int32_t x1, int32_t x2)
    {
        r.pixelRow = row;
        std::vector<RPixel> pixels(static_cast<size_t>(x2 - x1), kMarker);
        bitmapFillFetchSpan(colour, x1, x2, pixels.data());
        return pixels;
    }

    // A bitmap made elsewhere, deleted with the fixture's after its colours.
    SBitmapCore* keep(std::unique_ptr<SBitmapCore> owned)
    {
        m_bitmaps.push_back(std::move(owned));
        return m_bitmaps.back().get();
    }

    MemoryCanvas* canvas = nullptr;

private:
    std::vector<std::unique_ptr<RColor>> m_colours;
    std::vector<std::unique_ptr<SBitmapCore>> m_bitmaps;
};

TEST_F(BitmapFillTest, StronglyMinifiedFillsReadASmallerLevel)
{
    SBitmapCore* b = bitmap(kArgb32, 64, 64, columnAndRow);
    const MATRIX inverse = fixedMatrix(0x40000, 0, 0, 0x40000, 0x123457, -0x80001);
    RColor* colour = fill(b, inverse, false, false);
    BitmapFillRecord* record = colour->bitmapFillRecord();
    EXPECT_EQ(record->mipLevel, 2);
    ASSERT_NE(record->stepper.level, nullptr);
    EXPECT_EQ(record->stepper.level->width(), 16);
    const MATRIX& level = record->levelInverse;
    EXPECT_EQ(level._fixed.a, 0x10000);
    EXPECT_EQ(level._fixed.d, 0x10000);
    EXPECT_EQ(level.tx, 0x123457 / 4);
    EXPECT_EQ(level.ty, -0x80001 / 4);
    EXPECT_EQ(record->stepper.stepU, 0x10000);
    // Setting up again starts from the creator's matrix.
    colour->freeCache();
    EXPECT_FALSE(colour->isBuilt());
    colour->setUp();
    EXPECT_EQ(record->mipLevel, 2);
    EXPECT_EQ(record->levelInverse._fixed.a, 0x10000);
    // A level is only halved while a target pixel steps over two or more.
    RColor* mild = fill(b, fixedMatrix(0x1F000, 0, 0, 0x40000, 0, 0), false, false);
    EXPECT_EQ(mild->bitmapFillRecord()->mipLevel, 0);
}

TEST_F(BitmapFillTest, UnscaledFillsArePointSampledDespiteSmoothing)
{
    r.flags = kRasterAllowSmoothing;
    SBitmapCore* b = bitmap(kArgb32, 8, 8, columnAndRow);
    const struct {
        int32_t version;
        MATRIX inverse;
        bool smooth;
    } cases[] = {
        {7, fixedMatrix(0x10000, 0, 0, 0x10000, 0x8000, 0), false},   // SWF 7 ignores the translation
        {10, fixedMatrix(0x10000, 0, 0, 0x10000, 0x30000, 0), false}, // whole pixels
        {10, fixedMatrix(0x10000, 0, 0, 0x10000, 0x8000, 0), true},   // a fraction: smoothing again
        {10, fixedMatrix(0x10010, 0, 0, 0x20000, 0, 0), false},       // within 1/4096; d is not looked at
        {10, fixedMatrix(0xFFF1, 0, 0, 0x10000, 0, 0), false},
        {10, fixedMatrix(0x10011, 0, 0, 0x10000, 0, 0), true},
        {10, fixedMatrix(0x10000, 0x100, 0, 0x10000, 0, 0), true},    // b nonzero
    };
    for (const auto& c : cases) {
        useVersion(c.version);
        const BitmapFillRecord* record = fill(b, c.inverse, false)->bitmapFillRecord();
        EXPECT_EQ((record->sampling & kSamplingSmooth) != 0, c.smooth) << c.version << " " << c.inverse._fixed.a;
        EXPECT_EQ(record->fetcher, c.smooth ? &bitmapFetchBilinear32 : &bitmapFetchPoint32);
    }
    // Without the context's permission, or with the fill's no-smoothing
    // bit, nothing is smoothed.
    useVersion(10);
    EXPECT_EQ(fill(b, fixedMatrix(0x18000, 0, 0, 0x18000, 0, 0), false, false)->bitmapFillRecord()->fetcher,
              &bitmapFetchPoint32);
    r.flags = 0;
    EXPECT_EQ(fill(b, fixedMatrix(0x18000, 0, 0, 0x18000, 0, 0), false, true)->bitmapFillRecord()->fetcher,
              &bitmapFetchPoint32);
}

TEST_F(BitmapFillTest, FetchersFollowTheKindTheVersionAndTheColour)
{
    r.flags = kRasterAllowSmoothing;
    const MATRIX scaled = fixedMatrix(0x18000, 0, 0, 0x18000, 0, 0);
    SBitmapCore* opaque = bitmap(kArgb32, 8, 8, columnAndRow);
    SBitmapCore* blended = bitmap(kArgb32, 8, 8, [](int32_t, int32_t) { return 0x80402010u; });
    SBitmapCore* x555 = bitmap(kRgb555, 8, 8, columnAndRow);
    SBitmapCore* palette = bitmap(kIndexed8, 8, 8, [](int32_t x, int32_t) { return x & 1 ? 0xFF0000FFu : 0xFFFF0000u; });
    EXPECT_EQ(fill(opaque, scaled, false)->bitmapFillRecord()->fetcher, &bitmapFetchSmooth7Opaque32);
    EXPECT_EQ(fill(blended, scaled, false)->bitmapFillRecord()->fetcher, &bitmapFetchSmooth7Alpha32);
    EXPECT_EQ(fill(x555, scaled, false)->bitmapFillRecord()->fetcher, &bitmapFetchSmooth7Opaque16);
    EXPECT_EQ(fill(palette, scaled, false)->bitmapFillRecord()->fetcher, &bitmapFetchSmooth7OpaquePalette);
    EXPECT_EQ(fill(palette, scaled, false, false)->bitmapFillRecord()->fetcher, &bitmapFetchPointPalette);
    useVersion(10);
    EXPECT_EQ(fill(x555, scaled, false)->bitmapFillRecord()->fetcher, &bitmapFetchBilinear16);
    EXPECT_EQ(fill(blended, scaled, false)->bitmapFillRecord()->fetcher, &bitmapFetchBilinear32);
}

TEST_F(BitmapFillTest, Swf8OffsetsAndDirectCopies)
{
    useVersion(10);
    r.flags = kRasterAllowSmoothing;
    SBitmapCore* b = bitmap(kArgb32, 8, 8, columnAndRow);
    // Point sampling at pixel centres: half a step in.
    const BitmapFillRecord* point = fill(b, identityFill(), false)->bitmapFillRecord();
    EXPECT_EQ(point->sampling, kSamplingSwf8);
    EXPECT_EQ(point->offsetU, 0x8000);
    EXPECT_EQ(point->offsetV, 0x8000);
    EXPECT_EQ(point->directCopy, &bitmapCopy32To32);
    // Smoothing at 1.5 source pixels a step: min(a, c, 0) and half the
    // amount by which the step exceeds one pixel, back.
    const BitmapFillRecord* smooth = fill(b, fixedMatrix(0x18000, 0, -0x4000, 0x18000, 0, 0), false)->bitmapFillRecord();
    EXPECT_EQ(smooth->sampling, kSamplingSwf8 | kSamplingSmooth);
    const double length = std::sqrt(double {0x18000} * 0x18000 + double {0x4000} * 0x4000);
    EXPECT_EQ(smooth->offsetU, -0x4000 - static_cast<int32_t>(std::rint((65536.0 - length) * 0.5)));
    EXPECT_EQ(smooth->directCopy, &bitmapCopySmooth32);
    // A colour transform, or the context's bit 2, rules out direct copies;
    // bit 2 also lets the smoothing box-filter.
    const ColorTransform halfRed{kColorTransformHasMultipliers, 256, 0, 128, 0, 256, 0, 256, 0};
    EXPECT_EQ(fill(b, identityFill(), false, true, &halfRed)->bitmapFillRecord()->directCopy, nullptr);
    r.flags |= kRasterRestrictDirectCopies;
    const BitmapFillRecord* restricted = fill(b, fixedMatrix(0x18000, 0, 0, 0x18000, 0, 0), false)->bitmapFillRecord();
    EXPECT_EQ(restricted->directCopy, nullptr);
    EXPECT_TRUE(restricted->sampling & kSamplingBoxFilter);
    // 24-bit targets have no direct copies.
    r.flags = 0;
    attachCanvas(8, 8, kPixelFormatBgr24, 1);
    EXPECT_EQ(fill(b, identityFill(), false)->bitmapFillRecord()->directCopy, nullptr);
}

TEST_F(BitmapFillTest, UnscaledFillsWithAlphaCompositeSourcePixelsDirectly)
{
    SBitmapCore* b = bitmap(kArgb32, 8, 1, [](int32_t x, int32_t) {
        return x == 0 ? 0u : x == 1 ? 0xFF102030u : 0x80400000u;
    });
    RColor* colour = fill(b, identityFill(), true, false);
    ASSERT_EQ(colour->compositeSpan, &bitmapFillCompositeUnscaled);
    r.pixelRow = 0;
    std::vector<RPixel> pixels(3, RPixel{100, 100, 100, 255});
    bitmapFillCompositeUnscaled(colour, 0, 3, pixels.data());
    EXPECT_EQ(pixels[0], (RPixel{100, 100, 100, 255}));  // alpha 0: no change
    EXPECT_EQ(pixels[1], (RPixel{0x30, 0x20, 0x10, 0xFF}));  // alpha 255: a copy
    EXPECT_EQ(pixels[2], (RPixel{50, 50, 0x40 + 50, 0x80 + 127}));
    // A span that leaves the bitmap composites as any other.
    std::vector<RPixel> left(10, RPixel{100, 100, 100, 255});
    std::vector<RPixel> right = left;
    bitmapFillCompositeUnscaled(colour, 5, 15, left.data());
    bitmapFillCompositeSpan(colour, 5, 15, right.data());
    EXPECT_EQ(left, right);
    // Smoothed or transformed fills do not take this form.
    r.flags = kRasterAllowSmoothing;
    EXPECT_EQ(fill(b, fixedMatrix(0x18000, 0, 0, 0x10000, 0, 0), true)->compositeSpan, &bitmapFillCompositeSpan);
    const ColorTransform halfRed{kColorTransformHasMultipliers, 256, 0, 128, 0, 256, 0, 256, 0};
    EXPECT_EQ(fill(b, identityFill(), true, false, &halfRed)->compositeSpan, &bitmapFillCompositeSpan);
}

TEST_F(BitmapFillTest, NothingToDrawMakesATransparentSolid)
{
    RColor* colour = fill(keep(std::make_unique<SBitmapCore>()), identityFill(), true);
    EXPECT_EQ(colour->kind, kColorSolid);
    EXPECT_EQ(colour->rgba, (RPixel{0, 0, 0, 0}));
    EXPECT_TRUE(colour->isBuilt());
    RColor* none = fill(nullptr, identityFill(), true);
    EXPECT_EQ(none->kind, kColorSolid);
    EXPECT_EQ(none->blendMode, kColorNormalAlpha);
}

TEST_F(BitmapFillTest, RepeatingFillsStepModuloOneLessThanAPeriod)
{
    SBitmapCore* b = bitmap(kArgb32, 5, 2, columnAndRow);
    // From u = -1: column 4, then 0 to 3, then 0 again.
    EXPECT_EQ(reds(fetch(fill(b, fixedMatrix(0x10000, 0, 0, 0x10000, -1, 0), false, false), 0, 0, 6)),
              (std::vector<uint16_t>{4, 0, 1, 2, 3, 0}));
    // Stepping left from u = 2: columns 2 and 1, then 0 wraps to the end.
    EXPECT_EQ(reds(fetch(fill(b, fixedMatrix(-0x10000, 0, 0, 0x10000, 0x20000, 0), false, false), 0, 0, 4)),
              (std::vector<uint16_t>{2, 1, 4, 3}));
    // Rows repeat too: row 1 of the fill is row 1, row 3 is row 1 again.
    RColor* plain = fill(b, identityFill(), false, false);
    EXPECT_EQ(fetch(plain, 3, 0, 1)[0].g, 1);
}

TEST_F(BitmapFillTest, ALargeStepFetchesOneSegmentPerPeriod)
{
    SBitmapCore* b = bitmap(kArgb32, 100, 1, columnAndRow);
    const std::vector<RPixel> out = fetch(fill(b, fixedMatrix(0x30000, 0, 0, 0x10000, 0, 0), false, false), 0, 0, 40);
    for (int32_t i = 0; i < 34; ++i)
        EXPECT_EQ(out[i].r, 3 * i) << i;
    EXPECT_EQ(out[34].r, 2);
    EXPECT_EQ(out[35].r, 5);
}

TEST_F(BitmapFillTest, ClippedSpansOutsideTheBitmapAreBorderPixelsOnly)
{
    SBitmapCore* b = bitmap(kArgb32, 4, 4, columnAndRow);
    const auto out = fetch(fill(b, fixedMatrix(0x10000, 0, 0, 0x10000, -10 * 0x10000, 100 * 0x10000), true, false),
                           0, 0, 3);
    for (const RPixel& p : out)
        EXPECT_EQ(p, pixelFromArgb(columnAndRow(0, 3)));
    // A span crossing the bitmap: clamped borders either side of the
    // interior run.
    const auto across = fetch(fill(b, fixedMatrix(0x10000, 0, 0, 0x10000, -2 * 0x10000, 0), true, false), 1, 0, 8);
    EXPECT_EQ(reds(across), (std::vector<uint16_t>{0, 0, 0, 1, 2, 3, 3, 3}));
}

TEST_F(BitmapFillTest, BeforeSwf8TheRightWalkLooksOneStepBeyond)
{
    SBitmapCore* b = bitmap(kArgb32, 4, 1, columnAndRow);
    EXPECT_EQ(reds(fetch(fill(b, fixedMatrix(0x20000, 0, 0, 0x10000, 0, 0), true, false), 0, 0, 2)),
              (std::vector<uint16_t>{0, 3}));
    // From SWF 8 the last pixel is tested and sampled where it is (the
    // translation undoes the half-step offset of point sampling).
    useVersion(10);
    EXPECT_EQ(reds(fetch(fill(b, fixedMatrix(0x20000, 0, 0, 0x10000, -0x10000, -0x8000), true, false), 0, 0, 2)),
              (std::vector<uint16_t>{0, 2}));
}

RBitmapStepper stepperOf(RColor* colour, SBitmapCore* level, int32_t a, int32_t b, int32_t c, int32_t d,
                         uint16_t fillType = kBitmapFillRepeating, uint8_t sampling = 0)
{
    return RBitmapStepper{colour, level, a, b, c, d, fillType, sampling};
}

TEST_F(BitmapFillTest, Swf7OpaqueSmoothingDropsTheLowestBitOfBlue)
{
    SBitmapCore* grey = bitmap(kArgb32, 4, 4, [](int32_t, int32_t) { return 0xFF818181u; });
    RColor* opaque = solid(0, 0, 0, 255);
    const RBitmapStepper s = stepperOf(opaque, grey, 0x10000, 0, 0, 0x10000);
    int32_t u = 0x14000, v = 0x1A000;
    RPixel out[2];
    bitmapFetchSmooth7Opaque32(&s, &u, &v, 2, out);
    EXPECT_EQ(out[0], (RPixel{0x80, 0x81, 0x81, 255}));
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(u, 0x34000);
    // The alpha form keeps every lane.
    u = 0x14000;
    v = 0x1A000;
    bitmapFetchSmooth7Alpha32(&s, &u, &v, 1, out);
    EXPECT_EQ(out[0], (RPixel{0x81, 0x81, 0x81, 0x81 + 0x7E}));
}

TEST_F(BitmapFillTest, Swf8BilinearWeights)
{
    // Blue 0, 100, 200, 252 at (0, 0), (1, 0), (0, 1), (1, 1).
    const uint32_t blues[2][2] = {{0, 100}, {200, 252}};
    SBitmapCore* b = bitmap(kArgb32, 2, 2, [&](int32_t x, int32_t y) { return 0xFF000000u | blues[y][x]; });
    RColor* opaque = solid(0, 0, 0, 255);
    const RBitmapStepper s = stepperOf(opaque, b, 0x10000, 0, 0, 0x10000);
    RPixel out;
    // fu = fv = 0x80: 64 each.
    int32_t u = 0x8000, v = 0x8000;
    bitmapFetchBilinear32(&s, &u, &v, 1, &out);
    EXPECT_EQ(out.b, (64 * (0 + 100 + 200 + 252)) >> 8);
    EXPECT_EQ(out.a, 255);
    // fu = fv = 0: the pixel itself.
    u = 0x10000;
    v = 0;
    bitmapFetchBilinear32(&s, &u, &v, 1, &out);
    EXPECT_EQ(out.b, 100);
    // At the last column the right neighbour is column 0.
    u = 0x18000;
    v = 0;
    bitmapFetchBilinear32(&s, &u, &v, 1, &out);
    EXPECT_EQ(out.b, (128 * 100 + 128 * 0) >> 8);
}

// A span's start and length along one axis such that every position stays
// inside [0, size) pixels (16.16), as the painters keep them.
struct AxisSpan {
    int32_t start;
    int32_t count;
};

AxisSpan axisSpan(std::mt19937& random, int32_t size, int32_t step, int32_t count)
{
    const int64_t limit = int64_t{size} << 16;
    const int64_t magnitude = std::llabs(step);
    if (magnitude > 0)
        count = static_cast<int32_t>(std::min<int64_t>(count, (limit - 1) / magnitude + 1));
    const int64_t extent = magnitude * (count - 1);
    int64_t start = std::uniform_int_distribution<int64_t>(0, limit - 1 - extent)(random);
    if (step < 0)
        start += extent;
    return AxisSpan{static_cast<int32_t>(start), count};
}

TEST_F(BitmapFillTest, VectorSmoothingAndBlockCopiesMatchTheScalarForms)
{
    std::mt19937 random(41);
    const auto word = [&] {
        // Extreme channels as often as others.
        uint32_t w = 0;
        for (int channel = 0; channel < 4; ++channel) {
            const uint32_t pick = random() % 4;
            const uint32_t value = pick == 0 ? 0 : pick == 1 ? 255 : random() & 0xFF;
            w |= value << (8 * channel);
        }
        return w;
    };
    struct Size {
        int32_t width, height;
    };
    std::vector<SBitmapCore*> levels;
    for (const Size size : {Size{1, 1}, Size{2, 3}, Size{9, 1}, Size{13, 9}, Size{67, 5}, Size{300, 3}})
        levels.push_back(bitmap(kArgb32, size.width, size.height, [&](int32_t, int32_t) { return word(); }));
    RColor* colours[] = {solid(0, 0, 0, 255), solid(0, 0, 0, 128)};
    const int32_t rowSteps[] = {0x10000, 0xAAAB, 0x8000, 0x18000, 0x1234, 3, 0, -0xAAAB, -0x10000};

    std::vector<bool> forms{false};
    if (processorHasAvx2())
        forms.push_back(true);
    int32_t longSpans = 0;
    for (const bool avx2 : forms) {
        for (int32_t round = 0; round < 6000; ++round) {
            SBitmapCore* level = levels[random() % levels.size()];
            // Half of the spans run along one source row (b = 0).
            const int32_t a = random() % 2 ? rowSteps[random() % std::size(rowSteps)]
                                           : static_cast<int32_t>(random() % 0x30000) - 0x18000;
            const int32_t b = random() % 2 ? 0 : static_cast<int32_t>(random() % 0x20000) - 0x10000;
            const AxisSpan across = axisSpan(random, level->m_width, a, 1 + static_cast<int32_t>(random() % kMaxSpanPixels));
            const AxisSpan down = axisSpan(random, level->m_height, b, across.count);
            const AxisSpan uSpan = axisSpan(random, level->m_width, a, down.count);
            const int32_t count = uSpan.count;
            const RBitmapStepper s = stepperOf(colours[random() % 2], level, a, b, 0, 0x10000);
            SCOPED_TRACE(testing::Message() << "avx2 " << avx2 << " width " << level->m_width << " u " << uSpan.start
                                            << " v " << down.start << " a " << a << " b " << b << " count " << count);

            std::vector<RPixel> scalar(static_cast<size_t>(count) + 1, kMarker);
            std::vector<RPixel> vector = scalar;
            int32_t u1 = uSpan.start, v1 = down.start, u2 = u1, v2 = v1;
            bitmapFetchBilinear32Scalar(&s, &u1, &v1, count, scalar.data());
            bitmapFetchBilinear32Vector(&s, &u2, &v2, count, vector.data(), avx2);
            ASSERT_EQ(scalar, vector);
            ASSERT_EQ(u1, u2);
            ASSERT_EQ(v1, v2);

            std::vector<uint32_t> scalarWords(static_cast<size_t>(count) + 1, 0x12345678u);
            std::vector<uint32_t> vectorWords = scalarWords;
            u1 = u2 = uSpan.start;
            v1 = v2 = down.start;
            bitmapCopySmooth32Scalar(&s, &u1, &v1, count, reinterpret_cast<uint8_t*>(scalarWords.data()));
            bitmapCopySmooth32Vector(&s, &u2, &v2, count, reinterpret_cast<uint8_t*>(vectorWords.data()), avx2);
            ASSERT_EQ(scalarWords, vectorWords);
            ASSERT_EQ(u1, u2);
            ASSERT_EQ(v1, v2);
            if (count >= 16)
                ++longSpans;
        }
        // The block copy, every length to 40 from every offset to 7, with
        // and without alpha.
        std::vector<uint32_t> source(48);
        for (uint32_t& w : source)
            w = word();
        for (const uint32_t alpha : {0u, 0xFF000000u}) {
            for (int32_t offset = 0; offset < 8; ++offset) {
                for (int32_t count = 0; count <= 40; ++count) {
                    std::vector<uint32_t> expected(41, 0xDEADBEEFu);
                    std::vector<uint32_t> copied = expected;
                    for (int32_t i = 0; i < count; ++i)
                        expected[static_cast<size_t>(i)] = source[static_cast<size_t>(offset + i)] | alpha;
                    copyWordsOr32Vector(copied.data(), source.data() + offset, count, alpha, avx2);
                    ASSERT_EQ(expected, copied) << "avx2 " << avx2 << " offset " << offset << " count " << count;
                }
            }
        }
    }
    // Many spans are long enough to reach the groups of 4 and 8.
    EXPECT_GT(longSpans, 1000 * static_cast<int32_t>(forms.size()));
}

TEST_F(BitmapFillTest, TheBoxFilterOfTransparentPixels)
{
    // Transparent pixels that still carry red (not premultiplied).
    SBitmapCore* b = bitmap(kArgb32, 4, 4, [](int32_t, int32_t) { return 0x00FF0000u; });
    RColor* blended = solid(0, 0, 0, 128);
    RColor* opaque = solid(0, 0, 0, 255);
    RPixel out;
    int32_t u = 0x8000, v = 0x8000;
    RBitmapStepper s = stepperOf(blended, b, 0x20000, 0, 0, 0x20000, kBitmapFillClipped, kSamplingBoxFilter);
    bitmapFetchBoxFiltered(&s, &u, &v, 1, &out);
    EXPECT_EQ(out, (RPixel{0, 0, 0, 0}));
    EXPECT_EQ(u, 0x28000);
    // An opaque fill skips them all and takes the nearest source pixel.
    s.colour = opaque;
    u = 0x8000;
    v = 0x8000;
    bitmapFetchBoxFiltered(&s, &u, &v, 1, &out);
    EXPECT_EQ(out, (RPixel{0, 0, 255, 0}));
    // The SWF 8 fetcher uses the box filter only for minified pixels with
    // the sampling bit.
    SBitmapCore* opaquePixels = bitmap(kArgb32, 4, 4, [](int32_t x, int32_t) { return x < 2 ? 0xFF0000FFu : 0xFF000000u; });
    s = stepperOf(opaque, opaquePixels, 0x20000, 0, 0, 0x20000, kBitmapFillClipped, kSamplingBoxFilter);
    u = 0;
    v = 0;
    bitmapFetchBilinear32(&s, &u, &v, 1, &out);
    EXPECT_GT(out.b, 200);  // columns 0 and 1 (and no weight on 2)
    s.sampling = 0;
    u = 0x18000;
    v = 0;
    bitmapFetchBilinear32(&s, &u, &v, 1, &out);
    EXPECT_EQ(out.b, (128 * 255) >> 8);
}

TEST_F(BitmapFillTest, SixteenBitAndPaletteSourcesExpand)
{
    SBitmapCore* x555 = bitmap(kRgb555, 2, 1, [](int32_t x, int32_t) { return x ? 0xFFFFFFFFu : 0xFF080808u; });
    RColor* colour = solid(0, 0, 0, 255);
    RBitmapStepper s = stepperOf(colour, x555, 0x10000, 0, 0, 0x10000);
    RPixel out[2];
    int32_t u = 0, v = 0;
    bitmapFetchPoint16(&s, &u, &v, 2, out);
    EXPECT_EQ(out[0], (RPixel{15, 15, 15, 255}));
    EXPECT_EQ(out[1], (RPixel{255, 255, 255, 255}));
    SBitmapCore* palette = bitmap(kIndexed8, 2, 1, [](int32_t x, int32_t) { return x ? 0x80402010u : 0xFF0000FFu; });
    s = stepperOf(colour, palette, 0x10000, 0, 0, 0x10000);
    u = 0;
    bitmapFetchPointPalette(&s, &u, &v, 2, out);
    EXPECT_EQ(out[0], (RPixel{0xFF, 0, 0, 0xFF}));
    EXPECT_EQ(out[1], (RPixel{0x10, 0x20, 0x40, 0x80}));
}

TEST_F(BitmapFillTest, ColourTransformsApplyToEveryFetchedPixel)
{
    SBitmapCore* b = bitmap(kArgb32, 4, 1, [](int32_t, int32_t) { return 0xFF808080u; });
    const ColorTransform halfRed{kColorTransformHasMultipliers, 256, 0, 128, 0, 256, 0, 256, 0};
    RColor* colour = fill(b, identityFill(), false, false, &halfRed);
    for (const RPixel& p : fetch(colour, 0, 0, 6))
        EXPECT_EQ(p, (RPixel{0x80, 0x80, 0x40, 0xFF}));
}

TEST_F(BitmapFillTest, EvaluatingAPixelMatchesTheSpan)
{
    useVersion(10);
    r.flags = kRasterAllowSmoothing;
    SBitmapCore* b = bitmap(kArgb32, 7, 5, [](int32_t x, int32_t y) { return 0xFF000000u | (x * 31) << 16 | (y * 47) << 8 | 9; });
    for (const bool clipped : {false, true}) {
        for (const MATRIX& inverse : {fixedMatrix(0x10000, 0, 0, 0x10000, 0x38000, 0x10000),
                                      fixedMatrix(0x9000, 0x2000, -0x1000, 0xB000, -0x20000, 0x8000)}) {
            RColor* colour = fill(b, inverse, clipped);
            const std::vector<RPixel> span = fetch(colour, 2, 0, 12);
            // A repeating span steps modulo one less than a period and the
            // single pixel modulo a whole one: they agree before the span
            // wraps.
            const int32_t count = clipped ? 12 : 3;
            for (int32_t x = 0; x < count; ++x) {
                bitmapFillEvaluatePixel(colour, x);
                EXPECT_EQ(colour->rgba, span[x]) << "clipped " << clipped << " x " << x;
            }
        }
    }
}

TEST_F(BitmapFillTest, DirectCopiesWriteWhatFetchThenWriteWrites)
{
    useVersion(10);
    r.flags = kRasterAllowSmoothing;
    r.dither = 0;
    const PixelOf pattern = [](int32_t x, int32_t y) {
        return 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) << 16 |
               static_cast<uint32_t>((x * 5 + y * 70) & 0xFF) << 8 | static_cast<uint32_t>((x ^ y) * 9 & 0xFF);
    };
    const MATRIX inverses[] = {identityFill(), fixedMatrix(0x10000, 0, 0, 0x10000, 0x50000, 0x20000),
                               fixedMatrix(0xC000, 0x3000, -0x2000, 0xE000, 0x18000, -0x8000),
                               fixedMatrix(0x1A000, 0, 0, 0x1A000, 0, 0)};
    for (const int32_t format : {kPixelFormatRgb555, kPixelFormatArgb32, kPixelFormatArgb32KeepAlpha}) {
        for (const int32_t kind : {kIndexed8, kRgb555, kArgb32}) {
            // x555 onto x555 copies the source words, while the five-bit
            // expansion the fetch goes through is not invertible (12 and 28
            // both read as 95 and 223): only that pair differs by design.
            if (kind == kRgb555 && format == kPixelFormatRgb555)
                continue;
            SBitmapCore* b = bitmap(kind, 13, 9, pattern);
            for (const MATRIX& inverse : inverses) {
                for (const bool clipped : {false, true}) {
                    MemoryCanvas* copied = attachCanvas(40, 4, format, 1);
                    // Smoothed direct copies exist for 32-bit sources onto
                    // 32-bit targets only.
                    RColor* colour = fill(b, inverse, clipped, kind == kArgb32 && format != kPixelFormatRgb555);
                    ASSERT_NE(colour->bitmapFillRecord()->directCopy, nullptr) << format << " " << kind;
                    for (int32_t row = 0; row < 4; ++row) {
                        rasterSelectRow(&r, row);
                        bitmapFillPaintSpan(colour, 2, 38, 1);
                    }
                    MemoryCanvas* fetched = attachCanvas(40, 4, format, 1);
                    colour->bitmapFillRecord()->directCopy = nullptr;
                    for (int32_t row = 0; row < 4; ++row) {
                        rasterSelectRow(&r, row);
                        bitmapFillPaintSpan(colour, 2, 38, 1);
                    }
                    EXPECT_EQ(copied->hashRows(), fetched->hashRows())
                        << "format " << format << " kind " << kind << " a " << inverse._fixed.a << " clipped " << clipped;
                }
            }
        }
    }
}

TEST_F(BitmapFillTest, RotatedFillsOfWideLevelsReadFullRowPitches)
{
    // 9000 x 4 pixels: a row pitch of 36000 bytes. Turned by 90 degrees, a
    // span steps down the rows; each row has its own colour.
    const uint32_t rows[4] = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu};
    SBitmapCore* wide = bitmap(kArgb32, 9000, 4, [&](int32_t, int32_t y) { return rows[y]; });
    ASSERT_EQ(wide->rowBytes, 36000);
    RColor* colour = fill(wide, fixedMatrix(0, 0x10000, 0x10000, 0, 0, 0), false, false);
    for (const int32_t deviceRow : {0, 1, 4095, 8191, 8999}) {
        const std::vector<RPixel> out = fetch(colour, deviceRow, 0, 4);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], pixelFromArgb(rows[i])) << "device row " << deviceRow << " pixel " << i;
    }
}

TEST_F(BitmapFillTest, ALevelWhosePixelsCannotBeHadPaintsNothing)
{
    // A decoded lossless tag, set up as a fill; then its tag goes bad and
    // the cache purges its pixels (one processor: locked pixels too).
    swftest::DefineBitsLossless tag;
    tag.version = 2;
    tag.format = swftest::kRgb32;
    tag.width = tag.height = 8;
    tag.pixels.assign(8 * 8 * 4, 0xFF);
    const swftest::SwfTag bytes = swftest::defineBitsLossless(tag);
    SharedDataRef* block = ownedBlock(bytes.bytes());
    SBitmapCore* b = keep(std::make_unique<SBitmapCore>(block, 0, static_cast<int32_t>(bytes.bytes().size()), nullptr));
    SharedDataRef::release(block);
    b->decode(&player, nullptr, false);
    ASSERT_NE(b->pixels, nullptr);
    player.processors = 1;
    RColor* colour = fill(b, identityFill(), false, false);
    ASSERT_EQ(colour->kind, kColorBitmapFill);
    // The format byte, after the short tag header and the id: no format.
    constexpr int32_t kFormatByte = 4;
    b->movieData->data[kFormatByte] = 0x77;
    ASSERT_TRUE(b->cacheItem->canPurge());
    player.m_bitmapCache.purgeBytes(UINT64_MAX);
    ASSERT_EQ(b->pixels, nullptr);

    canvas->fill(0x12345678u);
    const uint64_t before = canvas->hashRows();
    for (int32_t row = 0; row < 4; ++row) {
        rasterSelectRow(&r, row);
        colour->paintSpan(colour, 0, 30, 1);
        RPixelSpanBuffer buffer;
        std::fill(buffer.pixels, buffer.pixels + 30, kMarker);
        colour->compositeSpan(colour, 0, 30, buffer.pixels);
        EXPECT_EQ(buffer.pixels[0], kMarker);
        bitmapFillEvaluatePixel(colour, 3);
        EXPECT_EQ(colour->rgba, (RPixel{0, 0, 0, 0}));
    }
    EXPECT_EQ(canvas->hashRows(), before);
    // The fetchers themselves leave their output alone.
    const RBitmapStepper& s = colour->bitmapFillRecord()->stepper;
    RPixel out = kMarker;
    int32_t u = 0, v = 0;
    bitmapFetchPoint32(&s, &u, &v, 1, &out);
    EXPECT_EQ(out, kMarker);
    uint32_t word = 7;
    bitmapCopy32To32(&s, &u, &v, 1, reinterpret_cast<uint8_t*>(&word));
    EXPECT_EQ(word, 7u);
}

// A video frame whose pixels encode their position; it counts its fetches.
class PatternFrames final : public VideoDecompressor {
public:
    static uint32_t at(int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y); }
    bool fetchFrameData(int32_t x, int32_t y, uint32_t* out) override
    {
        ++pixelFetches;
        *out = at(x, y);
        return true;
    }
    bool fetchFrameRow(int32_t u, int32_t v, int32_t count, uint32_t* out) override
    {
        ++rowFetches;
        for (int32_t i = 0; i < count; ++i)
            out[i] = at((u >> 16) + i, v >> 16);
        return true;
    }
    int32_t pixelFetches = 0;
    int32_t rowFetches = 0;
};

TEST_F(BitmapFillTest, VideoFramesAreReadByRowsOrPixels)
{
    auto* frames = new PatternFrames;
    SBitmapCore video;
    ASSERT_TRUE(video.allocatePixels(kVideoFrame, 64, 64, nullptr, false, false));
    video.setVideoDecompressor(frames);
    RColor* colour = solid(0, 0, 0, 255);
    RPixel out[8];
    // One to one along a row.
    RBitmapStepper s = stepperOf(colour, &video, 0x10000, 0, 0, 0x10000);
    int32_t u = 0x30000, v = 0x50000;
    videoFrameFetch(&s, &u, &v, 4, out);
    EXPECT_EQ(out[3], pixelFromArgb(PatternFrames::at(6, 5)));
    EXPECT_EQ(u, 0x70000);
    // Half steps through the temporary row; the same position again is
    // served from it.
    s.stepU = 0x8000;
    u = 0x30000;
    videoFrameFetch(&s, &u, &v, 4, out);
    EXPECT_EQ(out[1], pixelFromArgb(PatternFrames::at(3, 5)));
    EXPECT_EQ(out[2], pixelFromArgb(PatternFrames::at(4, 5)));
    const int32_t rowFetches = frames->rowFetches;
    u = 0x30000;
    videoFrameFetch(&s, &u, &v, 4, out);
    EXPECT_EQ(frames->rowFetches, rowFetches);
    // No step at all from a whole column still reads that column.
    s.stepU = 0;
    u = 0x90000;
    videoFrameFetch(&s, &u, &v, 3, out);
    EXPECT_EQ(out[2], pixelFromArgb(PatternFrames::at(9, 5)));
    // Rotated: pixel by pixel.
    s = stepperOf(colour, &video, 0, 0x10000, 0, 0);
    u = 0x20000;
    v = 0x10000;
    videoFrameFetch(&s, &u, &v, 2, out);
    EXPECT_EQ(out[1], pixelFromArgb(PatternFrames::at(2, 2)));
    EXPECT_EQ(frames->pixelFetches, 2);
    // The direct copies write target pixels.
    uint32_t words[2];
    s = stepperOf(colour, &video, 0x10000, 0, 0, 0x10000);
    u = 0x10000;
    v = 0x20000;
    videoFrameFetch32(&s, &u, &v, 2, reinterpret_cast<uint8_t*>(words));
    EXPECT_EQ(words[1], PatternFrames::at(2, 2));
    uint16_t halves[1];
    u = 0;
    videoFrameFetch16(&s, &u, &v, 1, reinterpret_cast<uint8_t*>(halves));
    EXPECT_EQ(halves[0], 0);
}

}  // namespace
}  // namespace raster_test
