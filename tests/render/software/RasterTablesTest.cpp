// The rasteriser's global tables, their one-time build, and the conversions
// between pixels and edge units.
#include <gtest/gtest.h>

#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/NeonFlag.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterTables.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

TEST(RasterTables, ReciprocalsAreTheTruncatedQuotients)
{
    // Truncation loses at most i - 1 out of 0xFF00, so the product can shift down to 254: for 7
    // the entry is 9325, and 7 x 9325 = 65275 gives 254. Entries 0 and 1 are not checked.
    for (uint32_t i = 2; i < 256; ++i) {
        EXPECT_EQ(kReciprocalA[i], 0xFF00u / i) << i;
        // Un-premultiplying a lane equal to its alpha gives about 255.
        EXPECT_GE((i * kReciprocalA[i]) >> 8, 254u) << i;
    }
    for (uint32_t k = 2; k <= kMaxCurveSteps; ++k)
        EXPECT_EQ(kReciprocalB[k], 0x1000000u / k) << k;
    EXPECT_EQ(kReciprocalB[3], 0x555555u);
}

TEST(RasterTables, BilinearWeightsSumToEightAndMirror)
{
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            // The raw weights quoted below are products of eighths: [2][3] gives 6 x 5, 2 x 5, 6 x
            // 3 and 2 x 3, so the first index raises the second and fourth weights. They sum to
            // 64; the rounded ones must sum to 8 for four equal samples to keep their value.
            const BilinearWeights& w = kBilinearWeights[i][j];
            EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 8) << i << "," << j;
        }
    }
    // Raw weights 49, 7, 7, 1 round to 6, 1, 1, 0 and already sum to 8.
    EXPECT_EQ(kBilinearWeights[1][1], (BilinearWeights{6, 1, 1, 0}));
    // Raw 30, 10, 18, 6 round to 4, 1, 2, 1: the first largest takes nothing.
    EXPECT_EQ(kBilinearWeights[2][3], (BilinearWeights{4, 1, 2, 1}));
    // Raw 36, 12, 12, 4 round to 5, 2, 2, 1 (sum 10): the 5 becomes 3.
    EXPECT_EQ(kBilinearWeights[2][2], (BilinearWeights{3, 2, 2, 1}));
}

TEST(RasterTables, DitherWordsPairEachColumnWithTheNext)
{
    for (int y = 0; y < 4; ++y) {
        for (int k = 0; k < 4; ++k) {
            const uint32_t w = kDitherWords[y][k];
            EXPECT_EQ(w & 0xFF, ditherMatrix4x4[y][k]);
            EXPECT_EQ((w >> 8) & 0xFF, ditherMatrix4x4[y][k]);
            // The upper half wraps round: for k = 3 it holds column 0 again.
            EXPECT_EQ((w >> 16) & 0xFF, ditherMatrix4x4[y][(k + 1) & 3]);
            EXPECT_EQ(w >> 24, ditherMatrix4x4[y][(k + 1) & 3]);
        }
    }
}

TEST(RasterTables, FiveBitExpansionRisesByEightBetweenItsEnds)
{
    EXPECT_EQ(expand5To8[0], 0);
    EXPECT_EQ(expand5To8[31], 255);
    for (int v = 2; v < 31; ++v) {
        // Two entries repeat the one before: 12 gives 95 like 11, and 13 goes on with 111. The
        // loop does not check entry 1.
        if (v == 12 || v == 28)
            EXPECT_EQ(expand5To8[v], expand5To8[v - 1]) << v;
        else
            EXPECT_EQ(expand5To8[v], 8 * v + 7) << v;
    }
}

class RasterGlobalTables : public RasterTest {};

TEST_F(RasterGlobalTables, BuiltOnceForTheOwnerWithTheVectorUnitOn)
{
    // The fixture's rasterInit built the tables for its owner.
    EXPECT_EQ(globals.globalTablesBuilt, 1);
    EXPECT_TRUE(gNeonEnabled.load());
    EXPECT_EQ(gRasterPointTransform.load(), &matrixTransformPoint);

    // Static, because a lambda without captures cannot reach an automatic local; it is set to zero
    // separately so that a repeated run in the same process counts afresh.
    static int hookCalls;
    hookCalls = 0;
    RasterGlobals other(&player);
    other.buildCopyPixelTables = [] { ++hookCalls; };
    RRaster first{};
    RRaster second{};
    rasterInit(&first, &other);
    rasterInit(&second, &other);
    // Both contexts share one set of globals, so the second rasterInit must find the tables built
    // and leave the hook alone.
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(other.globalTablesBuilt, 1);
    rasterDestroy(&first);
    rasterDestroy(&second);
}

TEST_F(RasterGlobalTables, WorkerCountIsTheProcessorCountUpToFifteen)
{
    const struct {
        int32_t processors;
        int32_t workers;
    } cases[] = {{1, 1}, {4, 4}, {15, 15}, {64, 15}};
    // The fixture has already built the tables for these globals, yet each further rasterInit must
    // set the worker count anew. One processor still counts as one.
    for (const auto& c : cases) {
        player.processors = c.processors;
        RRaster context{};
        rasterInit(&context, &globals);
        EXPECT_EQ(gRasterWorkerCount.load(), c.workers) << c.processors;
        rasterDestroy(&context);
    }
}

class RasterCoordinates : public RasterTest {};

TEST_F(RasterCoordinates, RectanglesScaleByTheFactor)
{
    // Halves and quarters round towards minus infinity, not towards zero: -7 becomes -4 at factor
    // 2 and -2 at factor 4. Factor 3 leaves the rectangle as it is.
    const struct {
        int32_t factor;
        SRECT down;
    } cases[] = {
        {1, {-7, 13, 5, 21}},
        {2, {-4, 6, 2, 10}},
        {4, {-2, 3, 1, 5}},
        {3, {-7, 13, 5, 21}},
    };
    for (const auto& c : cases) {
        SRECT rect{-7, 13, 5, 21};
        rectDownscale(&rect, c.factor);
        EXPECT_EQ(rect, c.down) << c.factor;
    }
    SRECT up{-7, 13, 5, 21};
    rectUpscale(&up, 4);
    EXPECT_EQ(up, (SRECT{-28, 52, 20, 84}));
}

TEST_F(RasterCoordinates, PointsScaleByTheContextFactor)
{
    r.antialias = 4;
    SPOINT p{-5, 9};
    rasterScalePoint(&r, &p);
    EXPECT_EQ(p, (SPOINT{-20, 36}));
    p = SPOINT{-5, 9};
    rasterUnscalePoint(&r, &p);
    // Rounded down as for rectangles: -5 / 4 is -2 and 9 / 4 is 2. At factor 1 the same call
    // changes nothing.
    EXPECT_EQ(p, (SPOINT{-2, 2}));
    r.antialias = 1;
    rasterUnscalePoint(&r, &p);
    EXPECT_EQ(p, (SPOINT{-2, 2}));
}

TEST_F(RasterCoordinates, MatrixToPixelsUsesTheFormOfTheVersion)
{
    r.antialias = 2;
    // SWF 7: a 16.16 scale of 0x10000 / 2.
    player.version = 7;
    MATRIX m;
    matrixSetScale(0x30000, 0x20000, &m);
    m.tx = 400;
    m.ty = -200;
    rasterScaleMatrixToPixels(&r, &m);
    EXPECT_EQ(m.form, kMatrixFormFixed);
    EXPECT_EQ(m._fixed.a, 0x18000);
    EXPECT_EQ(m._fixed.d, 0x10000);
    EXPECT_EQ(m.tx, 200);
    EXPECT_EQ(m.ty, -100);

    // SWF 8: a float scale of 1.0 / f.
    player.version = 8;
    r.antialias = 4;
    matrixSetScaleFloat(2.0f, 1.0f, &m);
    m.tx = 400;
    m.ty = 40;
    MATRIX copy;
    // The translation is divided along with the scale: 400 / 4 = 100 and 2.0 x 0.25 = 0.5. The
    // copy takes the result, so the source can be used again below with its tx still 400.
    rasterScaledMatrixCopy(&r, &m, &copy);
    EXPECT_EQ(copy.form, kMatrixFormFloat);
    EXPECT_EQ(copy._fp.a, 0.5f);
    EXPECT_EQ(copy._fp.d, 0.25f);
    EXPECT_EQ(copy.tx, 100);
    EXPECT_EQ(copy.ty, 10);
    EXPECT_EQ(m._fp.a, 2.0f);  // the source stays

    // Factor 1: nothing to do, and a copy is a plain copy.
    r.antialias = 1;
    rasterScaleMatrixToPixels(&r, &m);
    EXPECT_EQ(m._fp.a, 2.0f);
    rasterScaledMatrixCopy(&r, &m, &copy);
    EXPECT_EQ(copy._fp.a, 2.0f);
    EXPECT_EQ(copy.tx, 400);
}

}  // namespace
}  // namespace raster_test
