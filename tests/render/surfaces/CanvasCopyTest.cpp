// Copies between canvases of any formats: the copy's edge list, decoded
// images as sources, copies within one canvas, canvases that composite on
// the GPU side, large copies shared with the render workers (equal to the
// calling thread's alone), and a randomized copier against a per-pixel
// model of the rules over random formats, row orders, rectangles and alpha
// canvases.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <vector>

#include "render/software/RenderWorkerPool.h"
#include "render/software/SBitmapCore.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"
#include "tests/render/surfaces/TestCanvases.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/SpinLock.h"

namespace surfaces_test {
namespace {

namespace f = raster_test::formulas;

// The pixels of a canvas by place on screen.
std::vector<uint32_t> pixelsOf(PlainCanvas& canvas)
{
    // Row by row from the top, so the pixel at (x, y) sits at index y * width + x. modelCopy
    // indexes its lists the same way. Reading through get() gives the same list whether the canvas
    // stores its rows top-down or bottom-up.
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < canvas.height(); ++y)
        for (int32_t x = 0; x < canvas.width(); ++x)
            out.push_back(canvas.get(x, y));
    return out;
}

// Rectangles run xmin, xmax, ymin, ymax with the max edges excluded, so {0, 6, 0, 6} is 6 by 6
// pixels. Both points say where the rectangle's (xmin, ymin) corner lands, in the destination and
// in the alpha canvas. alphaPoint counts only when useAlpha is set.
struct CopyCase {
    SRECT sourceRect;
    SPOINT destPoint;
    bool useAlpha;
    SPOINT alphaPoint;
    bool replace;
};

// What the rules make of a copy: for every source pixel inside its bounds
// whose destination (and alpha) position lies inside theirs.
std::vector<uint32_t> modelCopy(const std::vector<uint32_t>& source, int32_t sw, int32_t sh, int32_t sourceFormat,
                                std::vector<uint32_t> dest, int32_t dw, int32_t dh, int32_t destFormat,
                                const std::vector<uint32_t>* alpha, int32_t aw, int32_t ah, const CopyCase& c)
{
    // The subtraction needs 64 bits: randomRect can return INT32_MIN to INT32_MAX, a width of
    // 4,294,967,295. An empty or inverted rectangle gives less than 1 and leaves the destination
    // as it was.
    const int64_t w = int64_t {c.sourceRect.xmax} - c.sourceRect.xmin;
    const int64_t h = int64_t {c.sourceRect.ymax} - c.sourceRect.ymin;
    if (w < 1 || h < 1)
        return dest;
    const bool useAlpha = c.useAlpha && alpha;
    // A masked copy first turns each source pixel into format 8, so from here on the pair to judge
    // is 8 into the destination format, whatever the source was.
    const int32_t effective = useAlpha ? 8 : sourceFormat;
    // Replace makes a difference only from 8 into 8, where pixels move unchanged and nothing is
    // blended. Each other pair goes through convert and needs a supported conversion.
    const bool plainCopy = c.replace && destFormat == 8 && effective == 8;
    if (!plainCopy && !f::supported(destFormat, effective))
        return dest;
    // With a mask there are two conversions, source into 8 and then 8 into the destination. The
    // check above covered the second; this one covers the first.
    if (useAlpha && sourceFormat != 8 && !f::supported(8, sourceFormat))
        return dest;
    const std::vector<uint32_t> before = dest;
    // Clipping to the source before looping bounds the work by the canvas size. Without it, a
    // rectangle spanning the whole 32-bit range would take billions of steps and index outside the
    // source list.
    for (int64_t sy = std::max<int64_t>(0, c.sourceRect.ymin); sy < std::min<int64_t>(sh, c.sourceRect.ymax); ++sy) {
        for (int64_t sx = std::max<int64_t>(0, c.sourceRect.xmin); sx < std::min<int64_t>(sw, c.sourceRect.xmax);
             ++sx) {
            // The offset is taken from the unclipped corner of the rectangle, so clipping never
            // shifts the image. With rectangle {0, 6, 0, 6} and destination point (5, -2), source
            // pixel (0, 2) lands on (5, 0), while (0, 0) would land on row -2 and is skipped.
            const int64_t dx = sx - c.sourceRect.xmin + c.destPoint.x;
            const int64_t dy = sy - c.sourceRect.ymin + c.destPoint.y;
            if (dx < 0 || dy < 0 || dx >= dw || dy >= dh)
                continue;
            uint32_t s = source[sy * sw + sx];
            if (useAlpha) {
                // The mask is aligned to the same rectangle corner as the destination. Where the
                // mask does not reach, the destination pixel is left alone, which differs from a
                // mask pixel of alpha 0: that one still goes through the copy as a clear source.
                const int64_t ax = sx - c.sourceRect.xmin + c.alphaPoint.x;
                const int64_t ay = sy - c.sourceRect.ymin + c.alphaPoint.y;
                if (ax < 0 || ay < 0 || ax >= aw || ay >= ah)
                    continue;
                // This step only widens the source pixel, so it gets zeros for the old destination
                // pixel and the position. The real ones are used in the final conversion below.
                if (sourceFormat != 8)
                    s = f::convert(8, sourceFormat, s, 0, 0, 0);
                s = f::masked(s, (*alpha)[ay * aw + ax]);
            }
            uint32_t& d = dest[dy * dw + dx];
            // Conversion gets the old destination pixel for blending and the destination's row and
            // column, in that order, because dithering into a 16-bit format depends on where the
            // pixel lands.
            d = plainCopy ? s
                          : f::convert(destFormat, effective, s, before[dy * dw + dx], static_cast<int32_t>(dy),
                                       static_cast<int32_t>(dx));
        }
    }
    return dest;
}

// Runs a copy from source into dest and compares every destination pixel
// with the model; true when the copy changed some pixel.
bool expectCopyFollowsTheModel(PlainCanvas& source, PlainCanvas& dest, PlainCanvas* alpha, const CopyCase& c,
                               const char* what, RenderWorkerPool* workers = nullptr)
{
    // Both lists are taken before the copy runs. Source and dest may be the same canvas, and then
    // the original pixels could not be read back afterwards.
    const std::vector<uint32_t> sourceBefore = pixelsOf(source);
    const std::vector<uint32_t> destBefore = pixelsOf(dest);
    std::vector<uint32_t> alphaPixels;
    // Only formats 7 and 8 can serve as a mask. For another format the model gets no mask, while
    // copyPixels below still receives the canvas and has to reach the same decision by itself.
    const bool alphaUsable = alpha && c.useAlpha && (alpha->pixelFormat() == 7 || alpha->pixelFormat() == 8) &&
                             alpha->width() > 0 && alpha->height() > 0;
    if (alphaUsable)
        alphaPixels = pixelsOf(*alpha);
    const std::vector<uint32_t> expected =
        modelCopy(sourceBefore, source.width(), source.height(), source.pixelFormat(), destBefore, dest.width(),
                  dest.height(), dest.pixelFormat(), alphaUsable ? &alphaPixels : nullptr,
                  alpha ? alpha->width() : 0, alpha ? alpha->height() : 0, c);
    CanvasAccess access(&source);
    access.copyPixels(&dest, c.sourceRect, c.destPoint, alpha, c.useAlpha ? &c.alphaPoint : nullptr, c.replace,
                      nullptr, workers);
    const std::vector<uint32_t> got = pixelsOf(dest);
    EXPECT_EQ(got.size(), expected.size());
    // The size check above does not stop the function, so the loop is bounded by both lists. Only
    // the first differing pixel is reported; in a destination 6 wide, index 8 is pixel (2, 1).
    for (size_t i = 0; i < got.size() && i < expected.size(); ++i) {
        if (got[i] == expected[i])
            continue;
        ADD_FAILURE() << what << ": pixel (" << i % dest.width() << ", " << i / dest.width() << ") of "
                                       << dest.pixelFormat() << " <- " << source.pixelFormat() << std::hex
                                       << " source was 0x" << sourceBefore[std::min(i, sourceBefore.size() - 1)];
        return false;
    }
    // The access object is still alive here, so a count of 0 shows that the copy itself gave back
    // its locks and did not leave them to a destructor.
    EXPECT_EQ(source.lockCount(), 0) << what;
    EXPECT_EQ(dest.lockCount(), 0) << what;
    // False also covers a copy that ran correctly but altered nothing, for instance one clipped
    // away entirely. Callers must look at the test's failure state to tell that from a mismatch.
    return got != destBefore;
}

TEST(CanvasCopy, TheEdgeListOfCopies)
{
    std::mt19937 random(1);
    struct Case {
        const char* what;
        int32_t sourceFormat, destFormat;
        CopyCase copy;
    };
    const Case cases[] = {
        {"a destination point partly outside copies the overlap", 8, 8, {{0, 6, 0, 6}, {5, -2}, false, {}, false}},
        {"opaque into premultiplied gives opaque pixels", 7, 8, {{0, 6, 0, 6}, {0, 0}, false, {}, false}},
        {"8 over 8: clear sources keep, opaque ones overwrite", 8, 8, {{1, 7, 0, 6}, {0, 1}, false, {}, false}},
        {"8 replacing 8 copies the bytes exactly", 8, 8, {{0, 8, 0, 8}, {0, 0}, false, {}, true}},
        {"16-bit 5-5-5 into 32 bits", 4, 8, {{0, 8, 0, 8}, {0, 0}, false, {}, false}},
        {"32 bits dithered into 5-6-5", 8, 5, {{0, 8, 0, 8}, {1, 1}, false, {}, false}},
        {"an unsupported pair copies nothing", 6, 8, {{0, 8, 0, 8}, {0, 0}, false, {}, false}},
        {"an empty source rectangle copies nothing", 8, 8, {{3, 3, 0, 8}, {0, 0}, false, {}, true}},
    };
    for (const Case& c : cases) {
        PlainCanvas source(8, 8, c.sourceFormat);
        PlainCanvas dest(8, 8, c.destFormat);
        fillRandom(source, random);
        fillRandom(dest, random);
        expectCopyFollowsTheModel(source, dest, nullptr, c.copy, c.what);
    }
    // The rectangle written is reported.
    PlainCanvas source(8, 8, 8), dest(8, 8, 8);
    CanvasAccess access(&source);
    SRECT written {};
    // The 6 by 6 rectangle placed at (5, -2) would cover columns 5 to 10 and rows -2 to 3. Clipped
    // to the 8 by 8 destination, columns 5 to 7 and rows 0 to 3 remain, reported with excluded max
    // edges as {5, 8, 0, 4}.
    access.copyPixels(&dest, {0, 6, 0, 6}, {5, -2}, nullptr, nullptr, true, &written);
    EXPECT_EQ(written, (SRECT {5, 8, 0, 4}));
}

TEST(CanvasCopy, AClearMaskPixelClearsEvenAnOpaqueSource)
{
    PlainCanvas source(4, 1, 7), dest(4, 1, 8), mask(4, 1, 8);
    // The first mask pixel is white with alpha 0, so it clears the source only if the mask's alpha
    // byte is used and its colour ignored.
    const uint32_t alphas[4] = {0x00FFFFFFu, 0xFF000000u, 0x80000000u, 0x01010101u};
    for (int32_t x = 0; x < 4; ++x) {
        source.set(x, 0, 0xFF336699u);
        // The destination starts opaque black, so the 0 expected at the first pixel must have been
        // written by the copy. This depends on replace being true: when blending, a clear source
        // would keep the black.
        dest.set(x, 0, 0xFF000000u);
        mask.set(x, 0, alphas[x]);
    }
    const SPOINT origin {0, 0};
    CanvasAccess(&source).copyPixels(&dest, {0, 4, 0, 1}, origin, &mask, &origin, true, nullptr);
    EXPECT_EQ(dest.get(0, 0), 0u);
    EXPECT_EQ(dest.get(1, 0), 0xFF336699u);
    EXPECT_EQ(dest.get(2, 0), f::masked(0xFF336699u, 0x80000000u));
    // A mask of another format has no alpha: the copy runs without it.
    PlainCanvas wrongMask(4, 1, 4);
    PlainCanvas plain(4, 1, 8);
    CanvasAccess(&source).copyPixels(&plain, {0, 4, 0, 1}, origin, &wrongMask, &origin, true, nullptr);
    EXPECT_EQ(plain.get(0, 0), 0xFF336699u);
}

TEST(CanvasCopy, DecodedImagesAreSources)
{
    struct Case {
        int32_t kind;
        bool hasAlpha;
        int32_t destFormat;
    };
    for (const Case c : {Case {kArgb32, true, 8}, Case {kArgb32, false, 8}, Case {kRgb555, false, 8},
                         Case {kRgb555, false, 4}, Case {kArgb32, true, 5}}) {
        SBitmapCore image;
        ASSERT_TRUE(image.allocatePixels(c.kind, 5, 4, nullptr, false, true));
        image.hasAlpha = c.hasAlpha;
        // An image has no format number of its own. It follows from the kind and, for 32-bit
        // images, from hasAlpha: with alpha it reads as 8, without as 7.
        const int32_t sourceFormat = c.kind == kRgb555 ? 4 : c.hasAlpha ? 8 : 7;
        std::mt19937 random(static_cast<uint32_t>(c.kind * 7 + c.destFormat));
        std::vector<uint32_t> values;
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                uint32_t v = random();
                // Random bits are first made valid for the format: 15 bits for 5-5-5, alpha forced
                // to 0xFF for 7, and colours premultiplied by alpha for 8.
                v = sourceFormat == 4 ? v & 0x7FFF
                    : sourceFormat == 7 ? v | 0xFF000000u
                                        : f::premultiplied(v >> 24, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
                // Rows are stepped by rowBytes and not by width times pixel size, since a stored
                // row may be longer than its pixels.
                f::writeRaw(sourceFormat, image.pixels + y * image.rowBytes + x * f::bytesOf(sourceFormat), v);
                values.push_back(v);
            }
        }
        PlainCanvas dest(6, 6, c.destFormat);
        fillRandom(dest, random);
        // The rectangle starts one column left of the image, so image column 0 lands on x = 0 + 1
        // + 1 = 2. Column 4 would land on 6, just past the 6-wide destination, and is dropped, so
        // both the left and right clips are exercised.
        const std::vector<uint32_t> expected =
            modelCopy(values, 5, 4, sourceFormat, pixelsOf(dest), 6, 6, c.destFormat, nullptr, 0, 0,
                      {{-1, 5, 0, 4}, {1, 2}, false, {}, false});
        {
            CanvasAccess access(&image);
            EXPECT_EQ(access.format, sourceFormat);
            EXPECT_TRUE(access.hasPixels());
            access.copyPixels(&dest, {-1, 5, 0, 4}, {1, 2}, nullptr, nullptr, false, nullptr);
            // The bits are handed back explicitly before the access goes out of scope; the image's
            // lock count must be 0 afterwards.
            access.releaseBits();
        }
        EXPECT_EQ(pixelsOf(dest), expected) << c.kind << " into " << c.destFormat;
        EXPECT_EQ(image.lockCount, 0u);
    }
    // A palette image has no addressable format: nothing is copied.
    SBitmapCore palette;
    ASSERT_TRUE(palette.allocatePixels(kIndexed8, 4, 4, nullptr, false, true));
    PlainCanvas dest(4, 4, 8);
    const std::vector<uint8_t> before = dest.memory();
    CanvasAccess(&palette).copyPixels(&dest, {0, 4, 0, 4}, {0, 0}, nullptr, nullptr, true, nullptr);
    EXPECT_EQ(dest.memory(), before);
}

TEST(CanvasCopy, CopiesWithinOneCanvasReadTheOriginalPixels)
{
    // The moves overlap themselves in different directions: down and right, up and left, down
    // only, left only, right and up. No single fixed order of rows and pixels suits them all:
    // copying rows top to bottom while moving down by one would read row 1 after row 0 had
    // overwritten it.
    const CopyCase moves[] = {
        {{0, 6, 0, 6}, {1, 1}, false, {}, true},   {{1, 7, 1, 7}, {0, 0}, false, {}, true},
        {{0, 8, 2, 5}, {0, 3}, false, {}, false},  {{2, 8, 0, 8}, {-1, 0}, false, {}, false},
        {{0, 5, 0, 8}, {3, -2}, false, {}, true},
    };
    std::mt19937 random(5);
    // Bottom-up storage reverses the order of rows in memory, so a move down the screen becomes a
    // move towards lower addresses. Both layouts are needed to cover the overlap in each
    // direction.
    for (const bool bottomUp : {false, true}) {
        for (const int32_t format : {4, 8}) {
            for (const CopyCase& m : moves) {
                PlainCanvas canvas(8, 8, format, bottomUp);
                fillRandom(canvas, random);
                const std::vector<uint32_t> before = pixelsOf(canvas);
                // The same snapshot is passed as source and as destination, so the model never
                // reads a pixel the move has already written.
                const std::vector<uint32_t> expected =
                    modelCopy(before, 8, 8, format, before, 8, 8, format, nullptr, 0, 0, m);
                CanvasAccess(&canvas).copyPixels(&canvas, m.sourceRect, m.destPoint, nullptr, nullptr, m.replace,
                                                  nullptr);
                EXPECT_EQ(pixelsOf(canvas), expected) << format << (bottomUp ? " bottom-up" : "");
            }
        }
    }
}

TEST(CanvasCopy, AGpuCompositingCanvasReplacesThenCompositesTheRectangle)
{
    for (const bool replace : {false, true}) {
        PlainCanvas source(4, 4, 8);
        PlainCanvas gpu(6, 6, 8, false, true, kCanvasCompositesCopies);
        std::mt19937 random(9);
        fillRandom(source, random);
        CanvasAccess(&source).copyPixels(&gpu, {0, 4, 0, 4}, {3, 3}, nullptr, nullptr, replace, nullptr);
        // The software copy replaced the pixels whatever was asked.
        EXPECT_EQ(gpu.get(3, 3), source.get(0, 0));
        EXPECT_EQ(gpu.get(5, 5), source.get(2, 2));
        ASSERT_EQ(gpu.compositing.composites.size(), 1u);
        // The 4 by 4 copy placed at (3, 3) would reach column and row 7, but the canvas ends at 6.
        // The rectangle handed to compositing is the clipped one, and source pixel (2, 2) is the
        // last to arrive.
        EXPECT_EQ(gpu.compositing.composites[0].rect, (SRECT {3, 6, 3, 6}));
        EXPECT_EQ(gpu.compositing.composites[0].value, replace ? 0u : 1u) << "merge is the inverse of replace";
    }
    // Without the flag a canvas with a compositing interface is copied into
    // as asked and not told.
    PlainCanvas source(2, 2, 8), other(2, 2, 8, false, true);
    CanvasAccess(&source).copyPixels(&other, {0, 2, 0, 2}, {0, 0}, nullptr, nullptr, false, nullptr);
    EXPECT_TRUE(other.compositing.composites.empty());
}

// ---- Render workers

class CanvasCopyWorkers : public ::testing::Test {
protected:
    PageHeapScope heap;
    // The pool in the test keeps working with this lock's address. As a fixture member the lock
    // outlives the pool, which is local to the test body.
    Krgc::SpinLock lock;
};

int32_t jobsRun(const RenderWorkerPool& pool)
{
    int32_t n = 0;
    // Counting starts at slot 1, leaving slot 0 out: a pool of 16 has 15 workers to sum. The
    // counters keep growing over the pool's life, so the test compares the sums before and after a
    // copy.
    for (int32_t slot = 1; slot < pool.count(); ++slot)
        n += pool.worker(slot)->jobsRun();
    return n;
}

TEST_F(CanvasCopyWorkers, BandsOnFifteenWorkersEqualOneThreadsCopy)
{
    RenderWorkerPool pool(16, &lock);
    ASSERT_EQ(pool.acquireWorkers(15, nullptr, true), 15);
    struct Case {
        int32_t width, height;
        int32_t sourceFormat, destFormat;
        bool alpha;
        bool workersRun;
    };
    // The first two sizes sit on either side of the limit: 65,536 pixels stay on the calling
    // thread and 65,537 are shared. The single-row and single-column cases show that the pixel
    // count decides, not the number of rows.
    const Case cases[] = {
        {256, 256, 8, 8, false, false},  // 65,536 pixels: the calling thread alone
        {65537, 1, 8, 8, false, true},
        {1, 70001, 7, 5, false, true},
        {2048, 2048, 8, 8, false, true},
        {2048, 2048, 8, 4, true, true},
        {1024, 1024, 4, 8, false, true},
    };
    std::mt19937 random(21);
    for (const Case& c : cases) {
        // The source is stored bottom-up and the destinations top-down, so each band has to find
        // its source rows in the opposite order.
        PlainCanvas source(c.width, c.height, c.sourceFormat, true);
        PlainCanvas alone(c.width, c.height, c.destFormat);
        PlainCanvas shared(c.width, c.height, c.destFormat);
        PlainCanvas mask(c.width, c.height, 8);
        fillRandom(source, random);
        fillRandom(alone, random);
        // These copies blend or convert without replace, so the result can depend on the old
        // pixels. Both destinations must start with identical bytes for the comparison to hold.
        shared.bytes() = alone.memory();
        if (c.alpha)
            fillRandom(mask, random);
        const SPOINT origin {0, 0};
        const SRECT whole {0, c.width, 0, c.height};
        CanvasAccess(&source).copyPixels(&alone, whole, origin, c.alpha ? &mask : nullptr, c.alpha ? &origin : nullptr,
                                         false, nullptr, nullptr);
        const int32_t before = jobsRun(pool);
        CanvasAccess(&source).copyPixels(&shared, whole, origin, c.alpha ? &mask : nullptr, c.alpha ? &origin : nullptr,
                                         false, nullptr, &pool);
        EXPECT_EQ(jobsRun(pool) - before, c.workersRun ? 15 : 0) << c.width << " x " << c.height;
        EXPECT_TRUE(shared.memory() == alone.memory()) << c.width << " x " << c.height;
        EXPECT_EQ(pool.acquireWorkers(15, nullptr, true), 15) << "every worker is given back";
    }
}

// ---- Randomized copies against the model

SRECT randomRect(std::mt19937& random, int32_t span)
{
    const uint32_t pick = random() % 16;
    // A rectangle over the whole 32-bit range: its width does not fit in 32 bits, so it catches
    // size or offset arithmetic done too narrowly.
    if (pick == 0)
        return {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
    if (pick == 1)
        return {INT32_MAX - 3, INT32_MAX, -2, 5};
    if (pick == 2)
        return {INT32_MIN, INT32_MIN + 10, 0, 4};
    // Mostly near the canvases, often overhanging an edge.
    auto coordinate = [&] { return static_cast<int32_t>(random() % (span + 1)) - span / 2; };
    // For a span of 20 the corner falls between -10 and 10, so about half of the rectangles start
    // left of or above the canvas.
    const int32_t x = coordinate(), y = coordinate();
    // Sizes run from -1 to span + 1, so inverted and empty rectangles turn up among the ordinary
    // ones, as do some wider than the canvas.
    const int32_t w = static_cast<int32_t>(random() % (span + 3)) - 1;
    const int32_t h = static_cast<int32_t>(random() % (span + 3)) - 1;
    return {x, x + w, y, y + h};
}

SPOINT randomPoint(std::mt19937& random, int32_t span)
{
    // One point in 20 has an x next to the 32-bit limits. Added to an offset inside the rectangle
    // it can pass INT32_MAX, and it must then count as outside instead of wrapping back onto the
    // canvas.
    if (random() % 20 == 0)
        return {random() % 2 ? INT32_MAX - 1 : INT32_MIN + 1, static_cast<int32_t>(random() % 5)};
    return {static_cast<int32_t>(random() % (span + 1)) - span / 2,
            static_cast<int32_t>(random() % (span + 1)) - span / 2};
}

TEST(CanvasCopyFuzz, RandomCopiesStayInsideTheirCanvasesAndFollowTheModel)
{
    constexpr int32_t kFormats[] = {3, 4, 5, 6, 7, 8};
    std::mt19937 random(2026);
    const double start = testsupport::threadCpuSeconds();
    int32_t changed = 0;
    constexpr int32_t kRounds = 20000;
    for (int32_t round = 0; round < kRounds; ++round) {
        // Small canvases make edges and overlaps frequent. Each side is 1 to span + 1 pixels and
        // never 0, which the comparison relies on when it divides by the destination's width.
        const int32_t span = 1 + static_cast<int32_t>(random() % 20);
        auto side = [&] { return static_cast<int32_t>(random() % (span + 1)); };
        const int32_t sourceFormat = kFormats[random() % 6], destFormat = kFormats[random() % 6];
        PlainCanvas source(side() + 1, side() + 1, sourceFormat, random() % 2);
        PlainCanvas dest(side() + 1, side() + 1, destFormat, random() % 2);
        const bool withAlpha = random() % 3 == 0;
        // Most masks are format 8, but a quarter of the draws pick from all the formats, so
        // unusable masks that must be ignored come up too.
        const int32_t alphaFormat = random() % 4 == 0 ? kFormats[random() % 6] : 8;
        PlainCanvas alpha(side() + 1, side() + 1, alphaFormat, random() % 2);
        fillRandom(source, random);
        fillRandom(dest, random);
        fillRandom(alpha, random);
        CopyCase c {randomRect(random, span), randomPoint(random, span), withAlpha, randomPoint(random, span),
                    random() % 2 == 0};
        // When chosen, dest serves as both source and destination and the separate source canvas
        // goes unused. A mask can still apply, so masked overlapping moves are covered as well.
        const bool sameCanvas = random() % 8 == 0 && sourceFormat == destFormat;
        const bool wrote = sameCanvas
                               ? expectCopyFollowsTheModel(dest, dest, withAlpha ? &alpha : nullptr, c, "within one canvas")
                               : expectCopyFollowsTheModel(source, dest, withAlpha ? &alpha : nullptr, c,
                                                           "between canvases");
        changed += wrote ? 1 : 0;
        // Stopping at the first failing round keeps one defect from being reported thousands of
        // times.
        if (HasFailure())
            return;
    }
    // Enough of the random copies reach their destinations to mean something.
    EXPECT_GT(changed, kRounds / 50);
    // The limit is on this thread's processor time, so a busy machine does not fail the test. It
    // covers the model and the random fills as well as the copies, and is stretched by the
    // sanitizer factor.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
}  // namespace surfaces_test
