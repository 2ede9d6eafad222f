// The filter passes on small canvases, each against a direct computation:
// the box kernels against a window summed tap by tap, the blur filter
// against a separable blur of the padded source, the shadow family with
// sharp coverage against a shift and a composite, the convolution against a
// tap-by-tap sum, the displacement map against its sampling rule. Then the
// edges: empty areas, huge and zero blurs, quality 0, and a large bitmap in
// bounded time.
#include "render/surfaces/filters/BoxBlur.h"
#include "render/surfaces/filters/FilterChain.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include "player/foundation/geometry/SRGB.h"
#include "render/software/RenderWorkerPool.h"
#include "render/software/SBitmapCore.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "tests/support/raster/PixelFormulas.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/SpinLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace filter_passes_test {

using filter_pixels::canvasArea;

// A premultiplied pixel from a straight colour.
uint32_t premultiplied(uint32_t argb)
{
    // Alpha is forced to 255 before the scaling, so the result's alpha comes out of the same step
    // as its colours. Scaling the raw colour would multiply the alpha by itself as well.
    return colorScaleChannels(argb | 0xFF000000u, static_cast<int32_t>(argb >> 24));
}

// The seed fixes the sequence, since the standard defines what mt19937 yields, so a failing pixel
// can be reproduced by running the case again. The raw numbers are treated as straight colours and
// go through premultiplied before a canvas sees them.
std::vector<uint32_t> randomPremultiplied(int32_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> out(static_cast<size_t>(count));
    for (auto& p : out)
        p = premultiplied(static_cast<uint32_t>(random()));
    return out;
}

// The pixels are packed with no gap between rows, and the vector must hold at least width times
// height of them. The caller owns the canvas and has to keep it alive while a filter reads it.
std::unique_ptr<FilterCanvas> canvasWith(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    auto canvas = FilterCanvas::create(width, height, FilterCanvas::kPremultipliedFormat);
    // Rows are copied one at a time because the canvas decides where each row begins, while the
    // vector steps by exactly width pixels.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(canvas->row(y), pixels.data() + static_cast<size_t>(y) * width, sizeof(uint32_t) * width);
    return canvas;
}

// ---- The box kernels against a window summed tap by tap

// One box pass of one channel, each output summed afresh: scale times the
// taps of the half width, the edge weight times the two beyond, positions
// outside the row reading its end values.
std::vector<uint32_t> referenceBoxPass(const std::vector<uint32_t>& row, const BoxBlurWeights& w)
{
    // The row must not be empty: with n at 0 the clamp below would get an upper bound of -1, under
    // its lower bound.
    const int32_t n = static_cast<int32_t>(row.size());
    auto at = [&](int32_t i) { return row[static_cast<size_t>(std::clamp(i, 0, n - 1))]; };
    std::vector<uint32_t> out(row.size());
    for (int32_t x = 0; x < n; ++x) {
        // Summed in 64 bits, so the reference cannot overflow whatever weights the case brings.
        // The narrower lanes of the kernels are checked separately in BoxWeightsFollowTheRadius.
        uint64_t sum = 0;
        for (int32_t i = -w.halfWidth; i <= w.halfWidth; ++i)
            sum += static_cast<uint64_t>(w.scale) * at(x + i);
        // With scale 128, half width 0, edge weight 32 and total 192, the row 0, 255, 0 gives 128
        // * 255 / 192 = 170 in the middle. Its two neighbours each get 32 * 255 / 192 = 42.5, cut
        // to 42. The division truncates, so repeated passes lose a little each time.
        sum += static_cast<uint64_t>(w.edgeWeight) * (at(x - w.halfWidth - 1) + at(x + w.halfWidth + 1));
        // The quotient by the total, as the reciprocal gives it.
        out[static_cast<size_t>(x)] = static_cast<uint32_t>(sum / static_cast<uint64_t>(w.total));
    }
    return out;
}

TEST(FilterPasses, BoxWeightsFollowTheRadius)
{
    // Radius 1.5 on the 8-bit kernel: the weights of a quarter pixel.
    const BoxBlurWeights w = boxBlurWeights(1.5, 100, true);
    EXPECT_FALSE(w.copyOnly);
    // One full tap of 128 and two edge taps of 32 add up to the total of 192, and 192 / 128 gives
    // back the radius of 1.5.
    EXPECT_EQ(w.scale, 128);
    EXPECT_EQ(w.halfWidth, 0);
    EXPECT_EQ(w.edgeWeight, 32);
    EXPECT_EQ(w.total, 192);
    // 2 to the 24th divided by 192 is 87381.33, rounded up. Rounding down would make exact
    // multiples of the total come out one too low after the shift.
    EXPECT_EQ(w.reciprocal, 87382u);
    // From 128 on: whole taps only.
    const BoxBlurWeights wide = boxBlurWeights(131, 1000, true);
    EXPECT_EQ(wide.scale, 1);
    // An edge weight of 0 drops both outer taps from the sum, so the total is simply the number of
    // taps in the window.
    EXPECT_EQ(wide.edgeWeight, 0);
    EXPECT_EQ(wide.total, 2 * wide.halfWidth + 1);
    // A radius beyond 254 or half the row is cut; at most 1 only transposes.
    EXPECT_EQ(boxBlurWeights(400, 1000, false).radius, 254);
    // Half of a 10 pixel row is 5, so the radius of 40 is cut to that. The row length is therefore
    // part of the weights, and callers must pass the length they really blur.
    EXPECT_EQ(boxBlurWeights(40, 10, false).radius, 5);
    EXPECT_TRUE(boxBlurWeights(1.0, 100, true).copyOnly);
    // The two rules combine here: a row of 2 cuts the radius of 3 to 1, and a radius of at most 1
    // copies.
    EXPECT_TRUE(boxBlurWeights(3.0, 2, true).copyOnly);
    // Every sum stays inside a 16-bit lane.
    for (double r = 1.01; r < 254; r *= 1.07) {
        // The total may be at most 257, because 255 * 257 = 65535 still fits in 16 bits and 255 *
        // 258 = 65790 does not.
        EXPECT_LT(255 * boxBlurWeights(r, 1000, true).total, 65536) << r;
        EXPECT_LT(255 * boxBlurWeights(r, 1000, false).total, 65536) << r;
    }
}

// Both kernels run over three random rows and are compared with referenceBoxPass under the weights
// that boxBlurWeights reports. A wrong weight would pass here unnoticed, since both sides share
// it; the test above pins the weights themselves.
TEST(FilterPasses, BoxKernelsMatchTheWindowSum)
{
    // The table crosses the limits on purpose. A radius of 5 on a single pixel is cut to a copy,
    // 130 on 300 stays whole in the wide range, 300 on 600 is cut to 254, and 6.3 on 7 is cut to
    // half the row. The case with 0 passes checks that nothing is written.
    const struct {
        double radius;
        int32_t passes;
        int32_t n;
    } cases[] = {
        {0.5, 2, 9}, {1.0, 3, 9},  {1.5, 1, 9},   {2.0, 1, 13}, {3.7, 2, 13},  {8.0, 1, 40},
        {8.0, 3, 40}, {5.0, 1, 1}, {130.0, 1, 300}, {300.0, 2, 600}, {2.5, 0, 12}, {6.3, 4, 7},
    };
    for (const auto& c : cases) {
        const int32_t rows = 3;
        // The seed depends on the length and the pass count, so the cases do not all blur the same
        // bytes.
        std::mt19937 random(static_cast<uint32_t>(c.n * 31 + c.passes));
        std::vector<uint8_t> alpha(static_cast<size_t>(c.n) * rows);
        for (auto& v : alpha)
            v = static_cast<uint8_t>(random());
        std::vector<uint32_t> argb = randomPremultiplied(c.n * rows, static_cast<uint32_t>(c.n));
        // One transparent pixel with colour left in it: the alpha-zero rule.
        argb[0] = 0x00102030u;

        // The outputs start out filled with 0xEE, so an output the kernel never wrote can be told
        // from one it set to 0.
        std::vector<uint8_t> outAlpha(alpha.size(), 0xEE);
        std::vector<uint32_t> outArgb(argb.size(), 0xEEEEEEEEu);
        // The output is transposed: its row step is the number of input rows, not the length. That
        // lets a second call blur the columns as if they were rows.
        boxBlurRowsAlpha(alpha.data(), c.n, outAlpha.data(), rows, c.n, rows, c.radius, c.passes);
        // The colour kernel counts its row steps in bytes, hence the factor 4 on both, while the
        // length and the row count stay in pixels.
        boxBlurRowsARGB(reinterpret_cast<const uint8_t*>(argb.data()), c.n * 4,
                        reinterpret_cast<uint8_t*>(outArgb.data()), rows * 4, c.n, rows, c.radius, c.passes);

        // The alpha and colour kernels get their own weights, since the last argument selects
        // which kernel they are for.
        const BoxBlurWeights wa = boxBlurWeights(c.radius, c.n, true);
        const BoxBlurWeights wc = boxBlurWeights(c.radius, c.n, false);
        for (int32_t y = 0; y < rows; ++y) {
            std::vector<uint32_t> a(alpha.begin() + y * c.n, alpha.begin() + (y + 1) * c.n);
            // One plane per byte of the pixel: index 0 holds the lowest byte and index 3 the
            // alpha. Splitting them lets one reference pass serve all four.
            std::vector<std::vector<uint32_t>> channels(4, std::vector<uint32_t>(static_cast<size_t>(c.n)));
            for (int32_t x = 0; x < c.n; ++x)
                for (int32_t k = 0; k < 4; ++k)
                    channels[k][x] = (argb[static_cast<size_t>(y) * c.n + x] >> (8 * k)) & 0xFF;
            // Zero passes with a real radius write nothing, while a radius that only copies still
            // transposes the rows even when the pass count is 0. The flag separates the two, and
            // when it is set just the alpha output is compared.
            const bool untouched = c.passes < 1 && !wa.copyOnly;
            if (!wa.copyOnly)
                for (int32_t p = 0; p < c.passes; ++p)
                    a = referenceBoxPass(a, wa);
            // Keeps the alpha as it was before the pass. By the time the zero rule is applied,
            // channels[3] already holds the blurred values.
            std::vector<uint32_t> alphaSums = channels[3];
            if (!wc.copyOnly) {
                for (int32_t p = 0; p < c.passes; ++p) {
                    for (int32_t k = 0; k < 4; ++k) {
                        // The alpha-zero rule applies per pass: the pass's
                        // own input decides.
                        channels[k] = referenceBoxPass(channels[k], wc);
                    }
                    // A window of zero alpha zeroes the whole pixel.
                    const BoxBlurWeights ones = wc;
                    std::vector<uint32_t> sums = referenceBoxPass(alphaSums, ones);
                    for (int32_t x = 0; x < c.n; ++x)
                        if (channels[3][x] == 0 && sums[x] == 0)
                            for (int32_t k = 0; k < 3; ++k)
                                channels[k][x] = 0;
                    // The alpha this pass produced is the input of the next one, so the copy has
                    // to be renewed after every pass.
                    alphaSums = channels[3];
                }
            }
            for (int32_t x = 0; x < c.n; ++x) {
                // Position in the transposed output: with 3 rows, pixel 2 of row 1 is found at 2 *
                // 3 + 1 = 7.
                const size_t at = static_cast<size_t>(x) * rows + y;
                if (untouched) {
                    EXPECT_EQ(outAlpha[at], 0xEE) << c.radius;
                    continue;
                }
                EXPECT_EQ(outAlpha[at], a[x]) << "alpha r=" << c.radius << " passes " << c.passes << " x " << x;
                uint32_t expected = 0;
                for (int32_t k = 0; k < 4; ++k)
                    expected |= channels[k][x] << (8 * k);
                EXPECT_EQ(outArgb[at], expected) << "argb r=" << c.radius << " passes " << c.passes << " x " << x;
            }
        }
    }
}

TEST(FilterPasses, QualitySpreadAndMargins)
{
    // The spread rises more slowly than the quality, from 1 at quality 1 to 2.7 at 3 and 7 at 15,
    // and a negative quality gives -1. The compare is exact, so the table must hold the same float
    // values as the function.
    const struct {
        int32_t quality;
        float spread;
    } spreads[] = {{0, 0.0f}, {1, 1.0f}, {3, 2.7f}, {10, 4.6f}, {12, 6.0f}, {15, 7.0f}, {-3, -1.0f}};
    for (const auto& c : spreads)
        EXPECT_EQ(blurQualitySpread(c.quality), c.spread) << c.quality;

    // Margin: lrint(1 + spread * max(blur, 1)) >> 1 on each side.
    const struct {
        double blur;
        int32_t quality;
        int32_t margin;
    } margins[] = {{0, 1, 1}, {4, 1, 2}, {4, 0, 0}, {8, 3, 11}, {255, 15, 893}};
    // Blur 8 at quality 3 gives 1 + 2.7 * 8 = 22.6, rounded to 23 and halved to 11. Blur 255 at
    // quality 15 gives 1786, so 893. Blur 0 counts as 1 and still gets a margin of 1, while
    // quality 0 leaves 1, which halves to 0.
    for (const auto& c : margins) {
        BlurFilter blur;
        blur.blurX = blur.blurY = c.blur;
        blur.quality = c.quality;
        SRECT out;
        blur.growBounds({0, 10, 0, 10}, {0, 10, 0, 10}, &out, 1, FilterScale {});
        // A rectangle lists its two x limits first and then its two y limits, with the upper ones
        // exclusive.
        EXPECT_EQ(out, (SRECT {-c.margin, 10 + c.margin, -c.margin, 10 + c.margin})) << c.blur << " q" << c.quality;
    }
}

// ---- The blur filter against a separable blur of the padded source

// The source placed in a transparent canvas of the grown size, then every
// row and then every column blurred by the tap-by-tap passes.
std::vector<uint32_t> referenceBlur(const std::vector<uint32_t>& source, int32_t w, int32_t h, int32_t margin,
                                    double blur, int32_t quality)
{
    // Blur 4 at quality 1 has a margin of 2, so a 6 by 5 source becomes a grid of 10 by 9.
    const int32_t gw = w + 2 * margin, gh = h + 2 * margin;
    // The planes start at 0, which is transparent black. The margin has to be empty so that the
    // blur fades out into it.
    std::vector<std::vector<uint32_t>> grid(4, std::vector<uint32_t>(static_cast<size_t>(gw) * gh, 0));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t k = 0; k < 4; ++k)
                grid[k][static_cast<size_t>(y + margin) * gw + x + margin] = (source[y * w + x] >> (8 * k)) & 0xFF;
    // Blurs a set of parallel lines in place. The index function turns a line number and a
    // position along it into a grid offset, so the same code handles rows and columns.
    auto blurLines = [&](int32_t lines, int32_t length, auto index) {
        // Weights are taken for the length of this direction, as the radius is cut to half of it.
        // Rows and columns of a narrow grid can therefore end up with different weights.
        const BoxBlurWeights weights = boxBlurWeights(blur, length, false);
        if (weights.copyOnly)
            return;
        for (int32_t line = 0; line < lines; ++line) {
            std::vector<std::vector<uint32_t>> channel(4, std::vector<uint32_t>(static_cast<size_t>(length)));
            for (int32_t i = 0; i < length; ++i)
                for (int32_t k = 0; k < 4; ++k)
                    channel[k][i] = grid[k][index(line, i)];
            for (int32_t p = 0; p < quality; ++p) {
                // Saved before the loop below replaces the alpha plane with its blurred values.
                std::vector<uint32_t> alphaBefore = channel[3];
                for (int32_t k = 0; k < 4; ++k)
                    channel[k] = referenceBoxPass(channel[k], weights);
                // A pixel whose alpha comes out as 0 loses its colours too, so the next pass
                // cannot spread colour that has no alpha behind it.
                for (int32_t i = 0; i < length; ++i)
                    if (channel[3][i] == 0 && referenceBoxPass(alphaBefore, weights)[i] == 0)
                        channel[0][i] = channel[1][i] = channel[2][i] = 0;
            }
            // The line goes back into the grid only after its last pass; until then the passes
            // work on the copy.
            for (int32_t i = 0; i < length; ++i)
                for (int32_t k = 0; k < 4; ++k)
                    grid[k][index(line, i)] = channel[k][i];
        }
    };
    // Rows come first and columns read their result. The order matters for an exact compare,
    // because each pass truncates and the other order can differ in the low bits.
    blurLines(gh, gw, [&](int32_t line, int32_t i) { return static_cast<size_t>(line) * gw + i; });
    blurLines(gw, gh, [&](int32_t line, int32_t i) { return static_cast<size_t>(i) * gw + line; });
    std::vector<uint32_t> out(static_cast<size_t>(gw) * gh);
    // The planes are joined without masks: a box pass yields a weighted average, which cannot
    // exceed the largest input, so every value still fits in its byte.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = grid[0][i] | grid[1][i] << 8 | grid[2][i] << 16 | grid[3][i] << 24;
    return out;
}

// The filter's output has to equal referenceBlur bit for bit, margins included. The last case has
// a blur of 1, which is a plain copy into an area that still grows by a margin of 1.
TEST(FilterPasses, BlurMatchesSeparableReference)
{
    const struct {
        double blur;
        int32_t quality;
        int32_t w, h;
    } cases[] = {{4, 1, 6, 5}, {3, 2, 7, 4}, {2.5, 1, 5, 5}, {6, 3, 9, 8}, {1, 1, 4, 4}};
    for (const auto& c : cases) {
        BlurFilter blur;
        blur.blurX = blur.blurY = c.blur;
        blur.quality = c.quality;
        // The margin is asked from the filter itself, and one value serves both axes because blurX
        // and blurY are equal here.
        const int32_t margin = blur.marginX(FilterScale {});
        const std::vector<uint32_t> pixels = randomPremultiplied(c.w * c.h, static_cast<uint32_t>(c.w + c.quality));
        auto source = canvasWith(c.w, c.h, pixels);
        // The destination is exactly the grown area: the whole source lands
        // at (margin, margin).
        auto dest = FilterCanvas::create(c.w + 2 * margin, c.h + 2 * margin, FilterCanvas::kPremultipliedFormat);
        const SRECT whole {0, c.w, 0, c.h};
        SRECT grown;
        blur.growBounds(whole, whole, &grown, 1, FilterScale {});
        // Moving the grown area by the margin makes it start at 0, and the call below moves it
        // back again, so the filter receives the grown area itself. A destination area that starts
        // at -margin puts the source at +margin on the canvas; other tests start at twice the
        // reach below 0 to put it at 0.
        const SRECT placed = filter_pixels::movedArea(grown, margin, margin);
        ASSERT_TRUE(blur.applyToSurface(source.get(), whole, dest.get(),
                                        filter_pixels::movedArea(placed, -margin, -margin), whole, FilterScale {},
                                        FilterContext {}));
        const std::vector<uint32_t> expected = referenceBlur(pixels, c.w, c.h, margin, c.blur, c.quality);
        // The whole destination is compared, so a stray write in the transparent border fails as
        // well as a wrong pixel inside.
        for (int32_t y = 0; y < dest->height(); ++y)
            for (int32_t x = 0; x < dest->width(); ++x)
                ASSERT_EQ(dest->row(y)[x], expected[static_cast<size_t>(y) * dest->width() + x])
                    << "blur " << c.blur << " q" << c.quality << " at " << x << "," << y;
    }
}

TEST(FilterPasses, BlurEdges)
{
    const std::vector<uint32_t> pixels = randomPremultiplied(16, 7);
    const SRECT whole {0, 4, 0, 4};
    // The copying cases need not have a margin of 0: a blur of 1 at quality 3 still grows by 2,
    // from 1 + 2.7 rounded to 4 and halved.
    const struct {
        const char* what;
        double blurX, blurY;
        int32_t quality;
        bool copies;
    } cases[] = {
        {"quality 0 copies", 10, 10, 0, true},
        {"blur at most 1 copies", 1, 0.5, 3, true},
        {"NaN blur copies", std::nan(""), std::nan(""), 1, true},
        {"a huge blur stays bounded", 255, 255, 15, false},
    };
    for (const auto& c : cases) {
        BlurFilter blur;
        blur.blurX = c.blurX;
        blur.blurY = c.blurY;
        blur.quality = c.quality;
        auto source = canvasWith(4, 4, pixels);
        SRECT grown;
        blur.growBounds(whole, whole, &grown, 1, FilterScale {});
        // Each axis takes its own offset from the grown area, since the table may give blurX and
        // blurY different values.
        const int32_t mx = -grown.xmin, my = -grown.ymin;
        auto dest = FilterCanvas::create(grown.xmax - grown.xmin, grown.ymax - grown.ymin,
                                         FilterCanvas::kPremultipliedFormat);
        // The largest case has a margin of 893 on each side, so the 4 by 4 source needs a canvas
        // of 1790 by 1790 pixels.
        ASSERT_NE(dest, nullptr) << c.what;
        ASSERT_TRUE(blur.applyToSurface(source.get(), whole, dest.get(), filter_pixels::movedArea(grown, 0, 0), whole,
                                        FilterScale {}, FilterContext {}))
            << c.what;
        if (c.copies) {
            // Just the source's own pixels are compared, at the place where the margins put them.
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    EXPECT_EQ(dest->row(y + my)[x + mx], pixels[y * 4 + x]) << c.what;
            continue;
        }
        // All the alpha spread thin over the grown area: nothing above the
        // source's largest alpha, nothing outside the area.
        uint32_t largest = 0, seen = 0;
        for (uint32_t p : pixels)
            largest = std::max(largest, p >> 24);
        // An average never lies above its largest input, so an alpha over the limit would point to
        // an overflowing sum or a wrong reciprocal.
        for (int32_t y = 0; y < dest->height(); ++y)
            for (int32_t x = 0; x < dest->width(); ++x)
                seen = std::max(seen, dest->row(y)[x] >> 24);
        EXPECT_LE(seen, largest) << c.what;
    }
    // An empty source area leaves the destination as it was.
    BlurFilter blur;
    auto source = canvasWith(4, 4, pixels);
    auto dest = FilterCanvas::create(4, 4, FilterCanvas::kPremultipliedFormat);
    // A colour that no blur result here would be expected to have, so that an untouched canvas can
    // be recognised.
    dest->clearRect(&whole, 0x11223344u);
    // The source rectangle has equal x limits and equal y limits, so it holds no pixels. Having
    // nothing to do counts as success.
    EXPECT_TRUE(blur.applyToSurface(source.get(), {2, 2, 1, 1}, dest.get(), {10, 10, 10, 10}, whole, FilterScale {},
                                    FilterContext {}));
    EXPECT_EQ(dest->row(0)[0], 0x11223344u);
    // A refused lock is a failure.
    dest->refuseLocks(true);
    // Both areas hold pixels this time, so the call has to reach the lock, and its refusal must
    // come back as false.
    EXPECT_FALSE(blur.applyToSurface(source.get(), whole, dest.get(), {-2, 6, -2, 6}, whole, FilterScale {},
                                     FilterContext {}));
}

// A source of another format is read through the canvas copies: a 5-5-5
// source (rows bottom-up or not) blurs exactly as its widened 32-bit
// pixels do, and quality 0 copies the widened pixels.
TEST(FilterPasses, ASixteenBitSourceBlursAsItsWidenedPixels)
{
    constexpr int32_t w = 6, h = 5;
    std::mt19937 random(41);
    std::vector<uint16_t> words(static_cast<size_t>(w) * h);
    // The mask keeps 15 bits, five for each colour, and leaves the top bit clear.
    for (auto& v : words)
        v = static_cast<uint16_t>(random() & 0x7FFF);
    // The expected pixels come from the test's own conversion formula, independent of the canvas
    // copies that the filter reads through.
    std::vector<uint32_t> widened(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        widened[i] = raster_test::formulas::convert(8, 4, words[i], 0, 0, 0);
    const SRECT whole {0, w, 0, h};
    // A bottom-up canvas stores its last row first. Reading it with the wrong row direction would
    // turn the image upside down, which random pixels reveal.
    for (const bool bottomUp : {false, true}) {
        for (const int32_t quality : {0, 1, 2}) {
            raster_test::MemoryCanvas::Options options;
            options.bottomUp = bottomUp;
            raster_test::MemoryCanvas source(w, h, 4, options);
            // Pixels are set by coordinate and not by copying memory, so both row orders show the
            // same image.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    source.setPixel16(x, y, words[static_cast<size_t>(y) * w + x]);
            auto reference = canvasWith(w, h, widened);
            BlurFilter blur;
            blur.blurX = blur.blurY = 3;
            blur.quality = quality;
            SRECT grown;
            blur.growBounds(whole, whole, &grown, 1, FilterScale {});
            auto dest = FilterCanvas::create(grown.xmax - grown.xmin, grown.ymax - grown.ymin,
                                             FilterCanvas::kPremultipliedFormat);
            auto expected = FilterCanvas::create(dest->width(), dest->height(), FilterCanvas::kPremultipliedFormat);
            // The same filter object runs on both sources with the same areas, so a difference can
            // only come from how the source pixels were read.
            ASSERT_TRUE(blur.applyToSurface(&source, whole, dest.get(), grown, whole, FilterScale {}, FilterContext {}));
            ASSERT_TRUE(blur.applyToSurface(reference.get(), whole, expected.get(), grown, whole, FilterScale {},
                                            FilterContext {}));
            // Two empty results would also compare equal, so the opaque pixels are counted as
            // proof that the source was drawn at all.
            uint32_t opaque = 0;
            for (int32_t y = 0; y < dest->height(); ++y)
                for (int32_t x = 0; x < dest->width(); ++x) {
                    ASSERT_EQ(dest->row(y)[x], expected->row(y)[x])
                        << "quality " << quality << (bottomUp ? " bottom-up" : "") << " at " << x << "," << y;
                    opaque += dest->row(y)[x] >> 24 == 0xFF;
                }
            // The widened pixels landed: the middle of the area is opaque.
            EXPECT_GT(opaque, 0u) << "quality " << quality;
        }
    }
}

// A blur of about 4.2 million pixels at quality 3. The cost of a running window does not depend on
// its width, while summing each window afresh would make the time grow with the radius.
TEST(FilterPasses, LargeBlurInBoundedTime)
{
    constexpr int32_t kSide = 2048;
    auto source = FilterCanvas::create(kSide, kSide, FilterCanvas::kPremultipliedFormat);
    // Squares of 8 pixels, white where the sum of the two square indices is odd and black
    // elsewhere, all of them opaque.
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            source->row(y)[x] = ((x / 8 + y / 8) % 2) ? 0xFFFFFFFFu : 0xFF000000u;
    auto dest = FilterCanvas::create(kSide, kSide, FilterCanvas::kPremultipliedFormat);
    BlurFilter blur;
    blur.blurX = blur.blurY = 16;
    blur.quality = 3;
    const SRECT whole {0, kSide, 0, kSide};
    // The thread's own processor time is measured, so other load on the machine does not count. No
    // worker pool is set in the context, which leaves the work on this thread.
    const double start = testsupport::threadCpuSeconds();
    SRECT grown;
    blur.growBounds(whole, whole, &grown, 1, FilterScale {});
    // The reach is 1 + 2.7 * 16 = 44.2, rounded to 44 and halved to 22. The destination area below
    // starts at -44, twice the reach, which puts the source at (0, 0).
    const int32_t m = -grown.xmin;
    ASSERT_TRUE(blur.applyToSurface(source.get(), whole, dest.get(), {-2 * m, kSide - 2 * m, -2 * m, kSide - 2 * m},
                                    whole, FilterScale {}, FilterContext {}));
    const double elapsed = testsupport::threadCpuSeconds() - start;
    // The limit is wide on purpose and is scaled for slower sanitizer builds. It should catch a
    // change in how the cost grows, not a small slowdown.
    EXPECT_LT(elapsed, 10.0 * testsupport::kSanitizerSlowdown);
    // The checkerboard averages to grey in the middle.
    const uint32_t middle = dest->row(kSide / 2)[kSide / 2];
    // The whole neighbourhood is opaque, so the passes must give exactly 255 again; a reciprocal
    // that is slightly too small would show up here as 254.
    EXPECT_EQ(middle >> 24, 0xFFu);
    // Half the squares are white, so the mean is near 127. The window does not cover a whole
    // number of squares, which is why the result may be off by a few steps.
    EXPECT_NEAR(static_cast<int>((middle >> 16) & 0xFF), 127, 12);
}

// ---- The shadow family with sharp coverage

// A 6x6 canvas holding a 2x2 square of colour at (2, 2).
std::unique_ptr<FilterCanvas> squareCanvas(uint32_t color)
{
    // The upper limits are exclusive, so the rectangle covers columns 2 and 3 of rows 2 and 3. The
    // two empty pixels on every side leave room for an effect to show beside the square.
    auto canvas = FilterCanvas::create(6, 6, FilterCanvas::kPremultipliedFormat);
    const SRECT square {2, 4, 2, 4};
    canvas->clearRect(&square, color);
    return canvas;
}

uint32_t shadowPixelAt(FilterCanvas* c, int32_t x, int32_t y)
{
    // Positions off the canvas read as transparent. The callers look up shifted positions such as
    // x - 2, which fall outside near the borders.
    if (x < 0 || y < 0 || x >= c->width() || y >= c->height())
        return 0;
    return c->row(y)[x];
}

TEST(FilterPasses, ShadowsShiftAndComposite)
{
    // No blur (1 pixel), whole-pixel offsets: the effect is the source's
    // alpha moved by the offset, scaled into the colour by strength.
    const struct {
        const char* what;
        double angle;
        double distance;
        bool knockout, inner, hide;
        int32_t strength;
        int32_t ox, oy;
    } cases[] = {
        {"shadow to the right", 0, 2, false, false, false, 256, 2, 0},
        {"shadow below", 1.5707963267948966, 1, false, false, false, 256, 0, 1},
        {"knockout", 0, 2, true, false, false, 256, 2, 0},
        {"hidden object", 0, 1, false, false, true, 256, 1, 0},
        {"half strength", 0, 3, false, false, true, 128, 3, 0},
        {"NaN angle: under the object", std::nan(""), 2, false, false, true, 256, 2, 0},
        {"inner shadow", 0, 1, false, true, false, 256, 1, 0},
    };
    // The object is opaque, so a pixel is either fully object or empty, and the expected values
    // need no partial blending.
    const uint32_t object = 0xFF2040C0u;
    for (const auto& c : cases) {
        DropShadowFilter shadow;
        shadow.blurX = shadow.blurY = 0;
        shadow.color = 0xFF00FF00u;
        shadow.angle = c.angle;
        shadow.distance = c.distance;
        shadow.knockout = c.knockout;
        shadow.inner = c.inner;
        shadow.compositeSource = !c.hide;
        shadow.strength = c.strength;
        auto source = squareCanvas(object);
        auto dest = FilterCanvas::create(6, 6, FilterCanvas::kPremultipliedFormat);
        const SRECT whole {0, 6, 0, 6};
        SRECT grown;
        shadow.growBounds(whole, whole, &grown, 1, FilterScale {});
        // The grown area placed so that the source lands at (0, 0), moved
        // back by the reach.
        SRECT probe;
        // A rectangle that starts at 0 makes the lower limits of the probe equal to minus the
        // reach on the left and above. Only those two limits are used.
        shadow.growBounds(whole, {0, 100, 0, 100}, &probe, 1, FilterScale {});
        // The lower limits of the probe are 0 or negative, so this moves the area left and up. It
        // already starts one reach below 0, and the second reach brings the source to (0, 0).
        const SRECT dstRect = filter_pixels::movedArea(grown, probe.xmin, probe.ymin);
        ASSERT_TRUE(shadow.applyToSurface(source.get(), whole, dest.get(), dstRect, whole, FilterScale {},
                                          FilterContext {}))
            << c.what;
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                const uint32_t o = shadowPixelAt(source.get(), x, y);
                // The shadow at a pixel comes from the object pixel that lies one offset back.
                uint32_t coverage = shadowPixelAt(source.get(), x - c.ox, y - c.oy) >> 24;
                // An inner shadow falls where the shifted object is missing. With an offset of 1,
                // pixel (2, 2) looks at the empty (1, 2) and gets full coverage, while (3, 2)
                // looks at the square and gets none.
                if (c.inner)
                    coverage = 255 - coverage;
                // A strength of 256 means unchanged: 255 * 256 >> 8 = 255. At 128 the same
                // coverage gives 127. The limit of 255 matters for strengths above 256.
                const uint32_t effect = colorScaleChannels(0xFF00FF00u, std::min(255, int32_t(coverage) * c.strength >> 8));
                uint32_t expected;
                if (c.inner) {
                    // Inside the object the effect over it (the object is
                    // opaque); transparent pixels stay empty.
                    expected = 0;
                    if ((o >> 24) == 255) {
                        // An effect alpha of 0 gives a factor of 256, so the shift by 8 returns
                        // the object's value exactly. An effect alpha of 255 leaves a factor of 1,
                        // which brings every byte down to 0.
                        const uint32_t keep = 256 - (effect >> 24);
                        expected = 0;
                        for (int32_t shift = 0; shift < 32; shift += 8)
                            expected |= std::min<uint32_t>(255, ((effect >> shift) & 0xFF) +
                                                                    ((((o >> shift) & 0xFF) * keep) >> 8))
                                        << shift;
                    }
                } else if (c.knockout) {
                    // Under the opaque square the factor is 0 and the pixel becomes empty;
                    // elsewhere it is 255 and the effect stays.
                    expected = colorScaleChannels(effect, static_cast<int32_t>(255 - (o >> 24)));
                } else if (!c.hide && (o >> 24) == 255) {
                    // An opaque object hides the shadow beneath it completely.
                    expected = o;
                } else {
                    expected = effect;
                }
                EXPECT_EQ(dest->row(y)[x], expected) << c.what << " at " << x << "," << y;
            }
        }
    }
}

TEST(FilterPasses, ShadowOffsetsAndGrowth)
{
    // Angle pi/4 at distance 4.5: three whole pixels and 47/256 on each axis.
    DropShadowFilter shadow;
    shadow.angle = 0.7853981633974483;
    shadow.distance = 4.5;
    shadow.blurX = shadow.blurY = 0;
    SRECT out;
    // On the left the effect would begin at -1 + 3 = 2, inside the source, so the lower limit
    // stays at the source's own 0.
    shadow.growBounds({0, 10, 0, 10}, {0, 10, 0, 10}, &out, 1, FilterScale {});
    // Half extent lrint((1 + 1) / 2) = 1 on each side, the offset 3 down
    // and right.
    EXPECT_EQ(out, (SRECT {0, 14, 0, 14}));
    // A bevel grows both ways; an inner effect stays inside the bounds.
    BevelFilter bevel;
    bevel.angle = 0.7853981633974483;
    bevel.distance = 4.5;
    bevel.blurX = bevel.blurY = 0;
    bevel.inner = false;
    bevel.growBounds({0, 10, 0, 10}, {0, 10, 0, 10}, &out, 1, FilterScale {});
    // Highlight and shadow lie on opposite sides of the object, so the extent of 1 and the offset
    // of 3 count in both directions: -4 on one side and 10 + 4 on the other.
    EXPECT_EQ(out, (SRECT {-4, 14, -4, 14}));
    bevel.inner = true;
    bevel.growBounds({0, 10, 0, 10}, {0, 10, 0, 10}, &out, 1, FilterScale {});
    EXPECT_EQ(out, (SRECT {0, 10, 0, 10}));
    // A wrong destination form is refused.
    auto opaque = FilterCanvas::create(4, 4, FilterCanvas::kOpaqueFormat);
    // The same canvas serves as source and destination, so the opaque format is what the call has
    // to turn down.
    EXPECT_FALSE(shadow.applyToSurface(opaque.get(), {0, 4, 0, 4}, opaque.get(), {0, 4, 0, 4}, {0, 4, 0, 4},
                                       FilterScale {}, FilterContext {}));
}

// Both bevels are set up to give the same colours, one from two plain colours and one from a ramp,
// and they share the geometry and the loop that works out the expected pixel.
TEST(FilterPasses, BevelAndGradientColours)
{
    // A knockout bevel at offset 1 right, no blur: the highlight samples the
    // coverage one pixel further than the offset, the shadow the pixel
    // opposite; their difference picks the highlight or the shadow colour.
    const struct {
        const char* what;
        bool gradient;
    } cases[] = {{"bevel", false}, {"gradient bevel", true}};
    for (const auto& c : cases) {
        std::unique_ptr<DropShadowFilter> filter;
        if (c.gradient) {
            auto g = std::make_unique<GradientGlowAndBevelFilter>(true);
            // Three stops: blue at 0, transparent at 128 and red at 255. The middle stop makes a
            // difference of 0 fall on a transparent entry.
            g->colorCount = 3;
            g->colors[0] = 0xFF0000FFu;
            g->colors[1] = 0x00000000u;
            g->colors[2] = 0xFFFF0000u;
            g->ratios[0] = 0;
            g->ratios[1] = 128;
            g->ratios[2] = 255;
            // The ramp has to be built after the count, the colours and the ratios are set,
            // because the filter looks colours up in the ramp and not in the stops.
            g->updateGradientRamp();
            filter = std::move(g);
        } else {
            filter = std::make_unique<BevelFilter>();
            filter->color = 0xFFFF0000u;
            filter->shadowColor = 0xFF0000FFu;
        }
        filter->angle = 0;
        filter->distance = 1;
        filter->blurX = filter->blurY = 0;
        filter->knockout = true;
        filter->inner = false;
        filter->onTop = false;
        auto source = squareCanvas(0xFFFFFFFFu);
        auto dest = FilterCanvas::create(6, 6, FilterCanvas::kPremultipliedFormat);
        const SRECT whole {0, 6, 0, 6};
        SRECT grown, probe;
        filter->growBounds(whole, whole, &grown, 1, FilterScale {});
        filter->growBounds(whole, {0, 100, 0, 100}, &probe, 1, FilterScale {});
        ASSERT_TRUE(filter->applyToSurface(source.get(), whole, dest.get(),
                                           filter_pixels::movedArea(grown, probe.xmin, probe.ymin), whole,
                                           FilterScale {}, FilterContext {}));
        // Null for the plain bevel, which is how the loop below tells the two cases apart.
        const uint32_t* ramp = filter->gradientRampEntries();
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                // Pixel (0, 2) reads the square at (2, 3) for the highlight and nothing for the
                // shadow, so v is 255. Pixel (4, 3) reads off the canvas for the highlight and (3,
                // 3) for the shadow, so v is -255.
                const int32_t hs = static_cast<int32_t>(shadowPixelAt(source.get(), x + 2, y + 1) >> 24);
                const int32_t ss = static_cast<int32_t>(shadowPixelAt(source.get(), x - 1, y) >> 24);
                const int32_t v = hs - ss;
                uint32_t x0;
                // Maps the signed difference to a ramp index: -255 gives 0, 0 gives 128 and 255
                // gives 255. The factor 256 stands for a strength that changes nothing.
                if (ramp)
                    x0 = ramp[std::clamp(((256 * v >> 8) + 256) / 2, 0, 255)];
                else
                    x0 = v < 0 ? colorScaleChannels(0xFF0000FFu, std::min(255, -v))
                               : colorScaleChannels(0xFFFF0000u, std::min(255, v));
                const uint32_t o = shadowPixelAt(source.get(), x, y);
                // The knockout again: a factor of 0 under the opaque square, so colour remains
                // only around it.
                EXPECT_EQ(dest->row(y)[x], colorScaleChannels(x0, static_cast<int32_t>(255 - (o >> 24))))
                    << c.what << " at " << x << "," << y;
            }
        }
    }
}

TEST(FilterPasses, BlurredGlowSpreadsTheCoverage)
{
    // A knockout glow blurs the coverage: the pixel beside the square gets
    // the box average of the square's alpha along the row and the column.
    GlowFilter glow;
    glow.blurX = glow.blurY = 3;
    glow.quality = 1;
    glow.knockout = true;
    glow.color = 0xFFFFFFFFu;
    // A strength of 256 and a white colour pass the coverage through unchanged, so the blurred
    // coverage can be read straight from the alpha.
    glow.strength = 256;
    auto source = squareCanvas(0xFFFFFFFFu);
    const SRECT whole {0, 6, 0, 6};
    SRECT grown, probe;
    glow.growBounds(whole, whole, &grown, 1, FilterScale {});
    glow.growBounds(whole, {0, 100, 0, 100}, &probe, 1, FilterScale {});
    auto dest = FilterCanvas::create(grown.xmax - grown.xmin, grown.ymax - grown.ymin,
                                     FilterCanvas::kPremultipliedFormat);
    const int32_t reach = -probe.xmin;
    // The source lands at (reach, reach): the grown placement moved back by
    // the reach is the grown source area itself.
    ASSERT_TRUE(glow.applyToSurface(source.get(), whole, dest.get(), grown, whole, FilterScale {}, FilterContext {}));
    // The coverage row through the square, blurred once along x and once
    // along y (radius 3: scale 32, half width 1, edge weight 16).
    const BoxBlurWeights w = boxBlurWeights(3, 100, true);
    // Zeros on both sides keep the repeated end values out of the windows, so the row acts as if
    // it were endless.
    std::vector<uint32_t> row(20, 0);
    row[10] = row[11] = 255;
    const std::vector<uint32_t> across = referenceBoxPass(row, w);
    // Pixel (4, 2): one right of the square, on its top row. Its column
    // holds the blurred values of rows 2 and 3 (255 across the square).
    std::vector<uint32_t> column(20, 0);
    // Rows 2 and 3 of the square are alike, so the column beside it holds the same blurred value
    // twice. Index 10 stands for row 2, index 11 for row 3 and index 12 of the row for x = 4.
    column[10] = column[11] = across[12];
    const uint32_t expected = referenceBoxPass(column, w)[10];
    EXPECT_EQ(dest->row(2 + reach)[4 + reach] >> 24, expected);
    // Guards against a reference of 0, which an empty destination would match.
    EXPECT_GT(expected, 0u);
}

// ---- Convolution against a tap-by-tap sum

TEST(FilterPasses, ConvolutionMatchesTapSum)
{
    // The colour column matters where clamp is false: it is what taps outside the source read.
    // With clamp on, those taps repeat the nearest edge pixel.
    const struct {
        const char* what;
        int32_t mx, my;
        std::vector<float> matrix;
        float divisor, bias;
        bool clamp, preserveAlpha;
        uint32_t color;
    } cases[] = {
        {"box of nine", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, true, false, 0},
        {"sharpen", 3, 3, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0, true, true, 0},
        {"edge colour taps", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, false, false, 0xFF00FF00u},
        {"divisor 0 and a bias", 2, 1, {0.5f, 0.5f}, 0, 10, true, false, 0},
        {"four columns", 4, 1, {1, 2, 3, 4}, 10, 0, true, true, 0},
    };
    const int32_t w = 5, h = 4;
    const std::vector<uint32_t> pixels = randomPremultiplied(w * h, 11);
    for (const auto& c : cases) {
        ConvolutionFilter conv;
        // The size has to be set before the copy below, which writes into the array that belongs
        // to that size.
        conv.setMatrixSize(c.mx, c.my);
        std::copy(c.matrix.begin(), c.matrix.end(), conv.matrix.get());
        conv.divisor = c.divisor;
        conv.bias = c.bias;
        conv.clamp = c.clamp;
        conv.preserveAlpha = c.preserveAlpha;
        conv.color = c.color;
        auto source = canvasWith(w, h, pixels);
        auto dest = FilterCanvas::create(w, h, FilterCanvas::kPremultipliedFormat);
        const SRECT whole {0, w, 0, h};
        // Half the matrix, rounded down, is the reach on each side. The destination area starts at
        // twice that below 0, which puts the source at (0, 0).
        const int32_t hx = c.mx >> 1, hy = c.my >> 1;
        // The grown area moved back by the reach; the destination shows the
        // source's own area.
        ASSERT_TRUE(conv.applyToSurface(source.get(), whole, dest.get(), {-hx - hx, w - hx, -hy - hy, h - hy}, whole,
                                        FilterScale {}, FilterContext {}));
        // Taps are weighted as straight colours, so source pixels are unpremultiplied first. The
        // fill colour is returned as it is, since it is given in straight form.
        auto tap = [&](int32_t x, int32_t y) -> uint32_t {
            if (c.clamp) {
                x = std::clamp(x, 0, w - 1);
                y = std::clamp(y, 0, h - 1);
            } else if (x < 0 || y < 0 || x >= w || y >= h) {
                return c.color;
            }
            return colorUnpremultiply(pixels[y * w + x]);
        };
        // A divisor of 0 counts as 1, so the sums stay unscaled instead of becoming infinite.
        const float s = c.divisor == 0 ? 1.0f : 1.0f / c.divisor;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                float sums[4] = {0, 0, 0, 0};
                // The weights run row by row in the order they are stored. Float addition depends
                // on the order, so changing the loops could shift a sum across a rounding limit.
                for (int32_t l = 0; l < c.my; ++l)
                    for (int32_t k = 0; k < c.mx; ++k) {
                        const float weight = c.matrix[l * c.mx + k];
                        if (weight == 0)
                            continue;
                        // A matrix of even width leans to the left: four columns at x read x - 2
                        // to x + 1.
                        const uint32_t p = tap(x + k - c.mx / 2, y + l - c.my / 2);
                        for (int32_t ch = 0; ch < 4; ++ch)
                            sums[ch] += weight * static_cast<float>((p >> (8 * ch)) & 0xFF);
                    }
                uint32_t channel[4];
                // Taking off 0.499 and then rounding acts as a floor with a little slack. A sum of
                // 102.9 becomes 102.401 and gives 102, and a sum of 101.9995 that should have been
                // 102 becomes 101.5005 and still gives 102.
                for (int32_t ch = 0; ch < 4; ++ch)
                    channel[ch] = static_cast<uint32_t>(
                        std::clamp(std::nearbyint((c.bias - 0.499f) + s * sums[ch]), 0.0f, 255.0f));
                // The alpha then comes from the pixel under the centre tap, and just the colours
                // are filtered.
                if (c.preserveAlpha)
                    channel[3] = tap(x, y) >> 24;
                const uint32_t rgb = channel[2] << 16 | channel[1] << 8 | channel[0];
                // The straight result is premultiplied again for the destination. Opaque pixels
                // skip the scaling and keep their colours exactly.
                const uint32_t expected = channel[3] == 255
                                              ? (0xFF000000u | rgb)
                                              : colorScaleChannels(0xFF000000u | rgb, static_cast<int32_t>(channel[3]));
                EXPECT_EQ(dest->row(y)[x], expected) << c.what << " at " << x << "," << y;
            }
        }
    }
}

TEST(FilterPasses, ConvolutionRounding)
{
    // A uniform opaque colour through a box of nine stays as it was (the
    // bias of -0.499 floors while forgiving float error); matrixX 0 copies.
    const std::vector<uint32_t> pixels(16, 0xFF336699u);
    for (const bool empty : {false, true}) {
        ConvolutionFilter conv;
        conv.setMatrixSize(empty ? 0 : 3, 3);
        // Runs over the capacity the filter reports, so it writes within the array for the empty
        // size too.
        for (int32_t i = 0; i < conv.matrixCapacity; ++i)
            conv.matrix[i] = 1;
        conv.divisor = 9;
        auto source = canvasWith(4, 4, pixels);
        auto dest = FilterCanvas::create(4, 4, FilterCanvas::kPremultipliedFormat);
        // The size is read back from the filter, so the placement follows what setMatrixSize
        // stored. A matrixX of 0 gives no reach in x.
        const int32_t hx = conv.matrixX >> 1, hy = conv.matrixY >> 1;
        ASSERT_TRUE(conv.applyToSurface(source.get(), {0, 4, 0, 4}, dest.get(), {-2 * hx, 4 - hx, -2 * hy, 4 - hy},
                                        {0, 4, 0, 4}, FilterScale {}, FilterContext {}));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(dest->row(y)[x], 0xFF336699u) << empty;
    }
    // Pixel forms other than 32-bit are refused.
    auto odd = std::make_unique<FilterCanvas>(nullptr, 0, 4, 4, 5);
    auto dest = FilterCanvas::create(4, 4, FilterCanvas::kPremultipliedFormat);
    ConvolutionFilter conv;
    EXPECT_FALSE(conv.applyToSurface(odd.get(), {0, 4, 0, 4}, dest.get(), {0, 4, 0, 4}, {0, 4, 0, 4}, FilterScale {},
                                     FilterContext {}));
}

// ---- Displacement map against its sampling rule

SBitmapCore* mapBitmapOf(int32_t w, int32_t h, const std::vector<uint32_t>& pixels)
{
    // Makes an opaque map bitmap and returns it with a use held for the caller, who passes it to
    // setMap and then calls releaseUser.
    auto* map = new SBitmapCore();
    // EXPECT and not ASSERT, because the ASSERT forms return without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(map->allocatePixels(kArgb32, w, h, nullptr, false, true));
    map->hasAlpha = 0;
    // The bitmap steps by its own rowBytes, which may be more than 4 * w, so the rows are copied
    // separately.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(map->pixels + static_cast<intptr_t>(y) * map->rowBytes, pixels.data() + y * w, 4 * w);
    new SBitmapCoreRef(map);
    return map;
}

TEST(FilterPasses, DisplacementModes)
{
    const int32_t w = 5, h = 3;
    const std::vector<uint32_t> pixels = randomPremultiplied(w * h, 5);
    // Red moves x: 0 is 128 to the left (scale 2 makes it one pixel), 255
    // moves right by 127/128 of a pixel (a fraction).
    std::vector<uint32_t> mapPixels(static_cast<size_t>(w * h));
    // The pattern repeats every 3 pixels over rows of 5, so it shifts from row to row. The first
    // and last columns each meet all three red values, and so each mode is tried at both borders.
    for (int32_t i = 0; i < w * h; ++i)
        mapPixels[i] = 0xFF000000u | (i % 3 == 0 ? 0x000000u : i % 3 == 1 ? 0x800000u : 0xFF0000u);
    const struct {
        int32_t mode;
        uint32_t color;
    } cases[] = {{DisplacementMapFilter::kWrap, 0},
                 {DisplacementMapFilter::kClamp, 0},
                 {DisplacementMapFilter::kIgnore, 0},
                 {DisplacementMapFilter::kColor, 0x80FF0000u}};
    for (const auto& c : cases) {
        DisplacementMapFilter filter;
        SBitmapCore* map = mapBitmapOf(w, h, mapPixels);
        filter.setMap(map);
        // Gives up the test's own use after setMap, so the filter is what keeps the map from here
        // on.
        map->releaseUser();
        filter.componentX = 1;
        filter.componentY = 3;  // no single channel: no displacement in y
        filter.scaleX = 2;
        filter.mode = c.mode;
        filter.color = c.color;
        auto source = canvasWith(w, h, pixels);
        auto dest = FilterCanvas::create(w, h, FilterCanvas::kPremultipliedFormat);
        const SRECT whole {0, w, 0, h};
        SRECT grown;
        filter.growBounds(whole, whole, &grown, 1, FilterScale {});
        const int32_t reach = -grown.xmin;
        ASSERT_TRUE(filter.applyToSurface(source.get(), whole, dest.get(),
                                          {-2 * reach, w, 0, h}, whole, FilterScale {}, FilterContext {}));
        const uint32_t fill = premultiplied(c.color);
        auto fetch = [&](int32_t x, int32_t y) -> uint32_t {
            // The remainder of a negative number is negative in C++, so w is added before the
            // second one: -1 in a row of 5 becomes 4.
            if (c.mode == DisplacementMapFilter::kWrap)
                x = (x % w + w) % w;
            else if (c.mode == DisplacementMapFilter::kColor && (x < 0 || x >= w))
                return fill;
            else
                x = std::clamp(x, 0, w - 1);
            return pixels[y * w + x];
        };
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t red = static_cast<int32_t>((mapPixels[y * w + x] >> 16) & 0xFF);
                // The displacement in 16.16 form: scale 2 times 256, times the distance from 128.
                // Red 0 gives -65536, exactly one pixel to the left, red 128 gives 0, and red 255
                // gives 65024, which is no whole pixel and a fraction of 254 / 256.
                const int32_t dx = 512 * (red - 128);
                int32_t sx = x + (dx >> 16);
                // A target outside the source falls back to the pixel's own place. The check
                // covers the left sample alone; the right neighbour of a fraction is still clamped
                // by fetch.
                if (c.mode == DisplacementMapFilter::kIgnore && (sx < 0 || sx >= w))
                    sx = x;
                const uint32_t fx = static_cast<uint32_t>((dx >> 8) & 0xFF);
                uint32_t expected = fetch(sx, y);
                // With no fraction the pixel is taken as it is and its right neighbour is not
                // read.
                if (fx != 0) {
                    const uint32_t a = fetch(sx, y), b = fetch(sx + 1, y);
                    // Red 255 weights the pixel with 2 and its right neighbour with 254. The
                    // factor 256 is the full vertical weight, as nothing moves in y. The two
                    // weights add up to 256, so equal neighbours keep their value.
                    const uint32_t wa = (256 - fx) * 256 >> 8, wb = fx * 256 >> 8;
                    expected = 0;
                    for (int32_t shift = 0; shift < 32; shift += 8)
                        expected |= ((wa * ((a >> shift) & 0xFF) + wb * ((b >> shift) & 0xFF)) >> 8) << shift;
                }
                const int32_t dxReach = reach;
                EXPECT_EQ(dest->row(y)[x + 0 * dxReach], expected) << "mode " << c.mode << " at " << x << "," << y;
            }
        }
    }
}

TEST(FilterPasses, DisplacementModeNames)
{
    // Names match in either case, and a name outside the list or a null pointer falls back to
    // wrap. The last column is the lower-case name that the mode turns back into.
    const struct {
        const char* name;
        int32_t mode;
        const char* back;
    } cases[] = {{"clamp", 1, "clamp"}, {"CLAMP", 1, "clamp"}, {"Color", 3, "color"}, {"ignore", 2, "ignore"},
                 {"wrap", 0, "wrap"}, {"mirror", 0, "wrap"}, {"", 0, "wrap"}, {nullptr, 0, "wrap"}};
    for (const auto& c : cases) {
        EXPECT_EQ(DisplacementMapFilter::modeFromString(c.name), c.mode) << (c.name ? c.name : "null");
        EXPECT_STREQ(DisplacementMapFilter::modeName(c.mode), c.back);
    }
    // Turning a number into a name does not fall back to wrap as the other direction does: a mode
    // outside the table is reported as unknown.
    EXPECT_STREQ(DisplacementMapFilter::modeName(7), "unknown");
}

TEST(FilterPasses, DisplacementWithoutMapCopies)
{
    const std::vector<uint32_t> pixels = randomPremultiplied(9, 3);
    DisplacementMapFilter filter;
    // A scale alone must not move anything: without a map there is no displacement to multiply.
    filter.scaleX = 100;
    auto source = canvasWith(3, 3, pixels);
    auto dest = FilterCanvas::create(3, 3, FilterCanvas::kPremultipliedFormat);
    ASSERT_TRUE(filter.applyToSurface(source.get(), {0, 3, 0, 3}, dest.get(), {0, 3, 0, 3}, {0, 3, 0, 3},
                                      FilterScale {}, FilterContext {}));
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(dest->row(i / 3)[i % 3], pixels[i]);
    // A uniform map of 128 moves nothing.
    SBitmapCore* map = mapBitmapOf(3, 3, std::vector<uint32_t>(9, 0xFF808080u));
    filter.setMap(map);
    map->releaseUser();
    filter.componentX = filter.componentY = 1;
    filter.scaleY = 100;
    // A new canvas, so the pixels left by the first run cannot pass for the result of the second.
    auto again = FilterCanvas::create(3, 3, FilterCanvas::kPremultipliedFormat);
    ASSERT_TRUE(filter.applyToSurface(source.get(), {0, 3, 0, 3}, again.get(), {0, 3, 0, 3}, {0, 3, 0, 3},
                                      FilterScale {}, FilterContext {}));
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(again->row(i / 3)[i % 3], pixels[i]);
}

// ---- Bands on render workers

class FilterBands : public ::testing::Test {
protected:
    // The workers' threads enter the runtime, which needs the page heap.
    PageHeapScope heap;
};

TEST_F(FilterBands, WorkersShareRowsWithTheSameResult)
{
    // Above 4000 destination pixels the rows go to idle workers too; the
    // result must not depend on how the rows were shared.
    const struct {
        const char* what;
        int32_t w, h;
        bool toWorkers;
    } sizes[] = {{"100 x 50 rows shared", 100, 50, true}, {"exactly 4000 pixels stays here", 80, 50, false}};
    for (const auto& size : sizes) {
        const std::vector<uint32_t> pixels = randomPremultiplied(size.w * size.h, 17);
        // Every run gets its own source and destination, so the pool is the one thing that differs
        // between two runs of a filter. A null pool keeps all the rows on the calling thread.
        auto run = [&](SurfaceFilter* filter, RenderWorkerPool* pool) {
            auto source = canvasWith(size.w, size.h, pixels);
            auto dest = FilterCanvas::create(size.w, size.h, FilterCanvas::kPremultipliedFormat);
            const SRECT whole {0, size.w, 0, size.h};
            SRECT probe;
            filter->growBounds(whole, {0, 100, 0, 100}, &probe, 1, FilterScale {});
            FilterContext context;
            context.workers = pool;
            // The destination shows the source's own area.
            EXPECT_TRUE(filter->applyToSurface(source.get(), whole, dest.get(),
                                               filter_pixels::movedArea(whole, probe.xmin, probe.ymin), whole,
                                               FilterScale {}, context));
            // Copies the canvas as one block, which relies on its rows following each other
            // without padding.
            return std::vector<uint32_t>(dest->row(0), dest->row(0) + size.w * size.h);
        };
        ConvolutionFilter conv;
        conv.setMatrixSize(3, 3);
        // The weights repeat -1, 0, 1, 2 and end with -1, which adds up to 3. Negative and zero
        // weights are both covered, and rows mixed up between bands would change the result.
        for (int32_t i = 0; i < 9; ++i)
            conv.matrix[i] = static_cast<float>(i % 4) - 1.0f;
        conv.divisor = 2;
        GlowFilter glow;
        glow.inner = true;
        glow.blurX = glow.blurY = 5;
        glow.quality = 2;
        DisplacementMapFilter displace;
        SBitmapCore* map = mapBitmapOf(size.w, size.h, randomPremultiplied(size.w * size.h, 23));
        displace.setMap(map);
        map->releaseUser();
        displace.componentX = 1;
        displace.componentY = 4;
        displace.scaleX = 9;
        // The negative scale reverses the vertical direction, so rows read source pixels from
        // above and below, across the borders between bands.
        displace.scaleY = -7;
        displace.mode = DisplacementMapFilter::kClamp;
        // The element type is spelled out because the three pointers have different types and the
        // list could not be deduced from them.
        for (SurfaceFilter* filter : std::initializer_list<SurfaceFilter*> {&conv, &glow, &displace}) {
            const std::vector<uint32_t> alone = run(filter, nullptr);
            // The lock is declared before the pool that uses it, so it is destroyed after the
            // pool. Each filter gets a new pool, which keeps the job counts of the three runs
            // apart.
            Krgc::SpinLock lock;
            RenderWorkerPool pool(4, &lock);
            const std::vector<uint32_t> shared = run(filter, &pool);
            int32_t jobs = 0;
            // Counting starts at slot 1, so work done in slot 0 does not count as shared.
            for (int32_t slot = 1; slot < pool.count(); ++slot)
                jobs += pool.worker(slot)->jobsRun();
            // Checked in both directions: 5000 pixels must put at least one job on another worker,
            // and 4000 must put none there.
            EXPECT_EQ(jobs > 0, size.toWorkers) << size.what << " " << filter->className();
            EXPECT_EQ(shared, alone) << size.what << " " << filter->className();
        }
    }
}

// ---- A filter list on a content canvas

TEST(FilterPasses, ListAppliesFilterAfterFilter)
{
    const std::vector<uint32_t> pixels = randomPremultiplied(5 * 4, 21);
    auto content = canvasWith(5, 4, pixels);
    const SRECT whole {0, 5, 0, 4};

    // The plain pointers are used again after the filters were appended, so the list has to hold
    // these very objects and stay alive until the end of the test.
    auto* glow = new GlowFilter;
    glow->blurX = glow->blurY = 2;
    auto* blur = new BlurFilter;
    blur->blurX = 3;
    blur->blurY = 5;
    blur->quality = 2;
    SurfaceFilterList list;
    list.append(glow);
    list.append(blur);

    // The filtered area: each filter grows what the previous one left.
    SRECT afterGlow, afterBlur;
    glow->growBounds(whole, whole, &afterGlow, 1, FilterScale {});
    blur->growBounds(afterGlow, afterGlow, &afterBlur, 1, FilterScale {});
    const SRECT area = filteredBoundsOf(list, whole, FilterScale {});
    // The list's area must equal the chain of the two growths. Growing the content separately by
    // each filter and joining the areas would come out too small.
    EXPECT_EQ(area, afterBlur);

    auto filtered = FilterCanvas::create(area.xmax - area.xmin, area.ymax - area.ymin,
                                         FilterCanvas::kPremultipliedFormat);
    ASSERT_TRUE(applyFilterList(list, content.get(), 5, 4, filtered.get(), FilterScale {}, FilterContext {}));

    // The same two steps by hand: the glow into a canvas of its grown size
    // (its result from (0, 0)), then the blur of that whole canvas.
    auto middle = FilterCanvas::create(afterGlow.xmax - afterGlow.xmin, afterGlow.ymax - afterGlow.ymin,
                                       FilterCanvas::kPremultipliedFormat);
    // The destination area is the grown area itself, so the canvas holds the glow with its full
    // margin, starting at (0, 0).
    ASSERT_TRUE(glow->applyToSurface(content.get(), whole, middle.get(), afterGlow, whole, FilterScale {},
                                     FilterContext {}));
    // The second step knows nothing of the content's position: its source is the whole middle
    // canvas, counted from 0. The grown area is therefore shifted against afterBlur but has the
    // same size.
    const SRECT middleArea = canvasArea(middle.get());
    SRECT middleGrown;
    blur->growBounds(middleArea, middleArea, &middleGrown, 1, FilterScale {});
    auto expected = FilterCanvas::create(filtered->width(), filtered->height(), FilterCanvas::kPremultipliedFormat);
    ASSERT_TRUE(blur->applyToSurface(middle.get(), middleArea, expected.get(), middleGrown, middleArea,
                                     FilterScale {}, FilterContext {}));
    // Compared pixel by pixel, so a list that ran the filters in the other order or dropped one
    // would fail here.
    for (int32_t y = 0; y < filtered->height(); ++y)
        for (int32_t x = 0; x < filtered->width(); ++x)
            ASSERT_EQ(filtered->row(y)[x], expected->row(y)[x]) << x << "," << y;
    // The glow really reached the pixels: its margin beside the content
    // holds colour.
    EXPECT_NE(middle->row(middle->height() / 2)[1] >> 24, 0u);

    // A filter that cannot run (no shader program) fails the list.
    SurfaceFilterList failing;
    failing.append(new ShaderFilter);
    auto out = FilterCanvas::create(5, 4, FilterCanvas::kPremultipliedFormat);
    // The failure of a single filter has to reach the caller as false, not as an empty or partly
    // filtered canvas reported as done.
    EXPECT_FALSE(applyFilterList(failing, content.get(), 5, 4, out.get(), FilterScale {}, FilterContext {}));
}

}  // namespace filter_passes_test
