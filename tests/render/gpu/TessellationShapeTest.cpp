// Drawing triangulated shapes: the tolerance window, coarsening, buffers,
// fill style choice, and the stroke geometry, on a recording render
// interface.
#include "player/foundation/geometry/MATRIX.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/tessellation/TriangulationShape.h"
#include "render/gpu/tessellation/TriangulationShapeBuilder.h"
#include "render/software/DrawTransform.h"
#include "tests/support/gpu/TessellationRecorder.h"
#include "tests/support/gpu/TessellationScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <cstdlib>
#include <random>

namespace tessellation_shape_test {

using namespace Triangulation;
using namespace gpu_test;

// Builds a transform with no translation. The form is set to float along with the four values
// because they go in through _fp. In the pure scales used below, a and d carry the scale and b and
// c are zero.
DrawTransform transformOf(float a, float b, float c, float d)
{
    DrawTransform t;
    t.matrix.form = kMatrixFormFloat;
    t.matrix._fp = {a, b, c, d};
    t.matrix.tx = 0;
    t.matrix.ty = 0;
    return t;
}

// Runs one path through the builder and hands the finished shape to the caller, who owns it. A
// lineStyle of 0 leaves the edges unstroked, and fill set to false gives a shape with strokes
// only. The shape has no fill or stroke style objects yet, so a test must set them before it
// expects anything to be drawn.
std::unique_ptr<TriangulationShape> build(const Path& path, int32_t lineStyle = 0, bool fill = true)
{
    TriangulationShapeBuilder builder;
    builder.begin(2, 1);
    if (fill)
        builder.setFillStyle0(1, 1);
    if (lineStyle)
        builder.setLineStyle(lineStyle);
    // The fill and line styles are chosen before the path is fed, since they apply to the edges
    // added after them.
    feedPath(&builder, path);
    return std::unique_ptr<TriangulationShape>(static_cast<TriangulationShape*>(builder.finish()));
}

TEST(TessellationShapeTest, GeometryIsKeptWithinAFactorOfTwoInScale)
{
    auto shape = build(circlePath(0, 0, 20000));
    shape->setFillStyle(1, new GPUSolidFillStyle);
    TessellationRecorder gpu;
    // The tolerance is 4 divided by the square of the scale, so 0.01 gives about 40000. A factor
    // of two in scale is therefore a factor of four in tolerance, and that is the window tested
    // here.
    const DrawTransform base = transformOf(0.01f, 0, 0, 0.01f);
    ASSERT_EQ(shape->draw(&gpu, &base, nullptr), 1);
    const int32_t built = shape->builtResolution;
    // The expected value repeats the float arithmetic and the truncating cast, so that rounding of
    // 0.01f can't make the two sides differ by one.
    EXPECT_EQ(built, static_cast<int32_t>(4 / (0.01f * 0.01f)));
    const int32_t uploads = gpu.uploads;
    EXPECT_EQ(gpu.buffersMade, 2) << "a vertex buffer and the fill's index buffer";

    // Scale 0.019 asks for a tolerance of about 11080. That is still above a quarter of 40000, so
    // the finer request is served from the existing points.
    const DrawTransform closer = transformOf(0.019f, 0, 0, 0.019f);
    ASSERT_EQ(shape->draw(&gpu, &closer, nullptr), 1);
    EXPECT_EQ(shape->builtResolution, built) << "1.9 times the scale reuses the geometry";
    EXPECT_EQ(gpu.uploads, uploads) << "and uploads nothing";
    EXPECT_TRUE(gpu.batches.back().fromBuffers);

    // Scale 0.021 asks for about 9070, which is below 10000 and so outside the window.
    const DrawTransform closest = transformOf(0.021f, 0, 0, 0.021f);
    ASSERT_EQ(shape->draw(&gpu, &closest, nullptr), 1);
    EXPECT_LT(shape->builtResolution, built / 4) << "2.1 times the scale rebuilds";
    EXPECT_GT(gpu.uploads, uploads);
    EXPECT_GT(gpu.batches.back().indexes.size(), gpu.batches.front().indexes.size()) << "finer";
}

// A shape drawn by turns at scales three times apart (the same character
// placed twice): straight fills keep their geometry and buffers, as a
// rebuild would make them again point for point; curves and strokes (whose
// caps and joins follow the tolerance) are rebuilt at each scale.
TEST(TessellationShapeTest, ScalesFarApartRebuildOnlyWhatTheToleranceChanges)
{
    // Each row pairs a path and an optional stroke with whether a change of scale must make new
    // geometry. The third row uses the same star as the first, so the stroke alone accounts for
    // the different outcome.
    const struct {
        const char* name;
        Path path;
        int32_t lineStyle;
        bool rebuilds;
    } cases[] = {
        {"straight fill", starPath(0, 0, 20000), 0, false},
        {"curved fill", circlePath(0, 0, 20000), 0, true},
        {"straight fill with a stroke", starPath(0, 0, 20000), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shape = build(c.path, c.lineStyle);
        shape->setFillStyle(1, new GPUSolidFillStyle);
        if (c.lineStyle) {
            auto* stroke = new GPUStrokeStyle;
            stroke->setFill(new GPUSolidFillStyle);
            stroke->setWidth(400);
            shape->setLineStyle(1, stroke);
        }
        TessellationRecorder gpu;
        const DrawTransform small = transformOf(0.01f, 0, 0, 0.01f);
        // Three times the scale is nine times the tolerance, about 40000 against 4444, so each
        // switch between the two falls outside the factor of four that would keep the geometry
        // anyway.
        const DrawTransform large = transformOf(0.03f, 0, 0, 0.03f);
        ASSERT_EQ(shape->draw(&gpu, &small, nullptr), 1);
        // This is a copy, not a reference, because the draws below add to the batches and could
        // move the first one.
        const TessellationRecorder::Batch first = gpu.batches.front();
        const int32_t uploads = gpu.uploads;
        // The shape was last drawn small, so starting with large makes all three draws a change of
        // scale. That is where the three extra uploads expected below come from.
        for (const DrawTransform* t : {&large, &small, &large}) {
            ASSERT_EQ(shape->draw(&gpu, t, nullptr), 1);
            // This holds for the straight fill too: its recorded tolerance moves to the new scale
            // even though its points and buffers stay as they are.
            EXPECT_EQ(shape->builtResolution, shape->toleranceFor(t->matrix)) << "the tolerance follows the scale";
        }
        if (c.rebuilds) {
            EXPECT_GE(gpu.uploads, uploads + 3) << "each change of scale uploads";
        } else {
            EXPECT_EQ(gpu.uploads, uploads) << "nothing is uploaded again";
            const TessellationRecorder::Batch& last = gpu.batches.back();
            EXPECT_TRUE(last.fromBuffers);
            EXPECT_EQ(last.positions, first.positions);
            EXPECT_EQ(last.indexes, first.indexes);
            // A rebuild at the new tolerance gives the same points.
            const std::vector<float> kept = shape->points;
            // The rebuild is forced here because draw skips it for straight fills. Equal points
            // afterwards show that skipping it loses nothing.
            ASSERT_TRUE(shape->rebuildGeometry(shape->builtResolution));
            EXPECT_EQ(shape->points, kept);
        }
    }
}

// The shape only serves to call toleranceFor, which here depends on the matrix. Whatever the
// matrix, the result must be a usable tolerance between 1 and kCoarsestResolution.
TEST(TessellationShapeTest, ToleranceOfDegenerateMatrices)
{
    auto shape = build(circlePath(0, 0, 1000));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity would give 4 / inf = 0, the fine end of the range, yet it must yield the coarsest
    // value, as must NaN and a zero scale. A scale of 1e-6 gives 4e12, too large for int32_t, so
    // it has to be limited before the cast. Scale 2 gives exactly 4 / 4 = 1. With unequal axes the
    // smaller scale decides: 0.2 gives about 100, where 1 would give 4.
    const struct {
        const char* name;
        DrawTransform transform;
        int32_t tolerance;
    } cases[] = {
        {"not a number", transformOf(nan, 0, 0, nan), TriangulationShape::kCoarsestResolution},
        {"infinite", transformOf(inf, 0, 0, inf), TriangulationShape::kCoarsestResolution},
        {"collapsed", transformOf(0, 0, 0, 0), TriangulationShape::kCoarsestResolution},
        {"tiny", transformOf(1e-6f, 0, 0, 1e-6f), TriangulationShape::kCoarsestResolution},
        {"twice", transformOf(2, 0, 0, 2), 1},
        {"a fifth on the weaker axis", transformOf(1, 0, 0, 0.2f), static_cast<int32_t>(4 / (0.2f * 0.2f))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape->toleranceFor(c.transform.matrix), c.tolerance);
    }
}

TEST(TessellationShapeTest, TooManyPointsCoarsenTheToleranceForGood)
{
    // 400 large circles of 8 curves: 3,200 curves of up to 256 points.
    Path path;
    // The circles stand on a grid of 20 by 20, 50000 apart and 40000 across, so they don't
    // overlap.
    for (int32_t i = 0; i < 400; ++i) {
        const Path circle = circlePath((i % 20) * 50000, (i / 20) * 50000, 20000);
        path.insert(path.end(), circle.begin(), circle.end());
    }
    auto shape = build(path);
    shape->setFillStyle(1, new GPUSolidFillStyle);
    TessellationRecorder gpu;
    const DrawTransform fine = transformOf(1, 0, 0, 1);
    // Running over the point limit is not a failure: the draw retries at a coarser tolerance and
    // still returns 1.
    ASSERT_EQ(shape->draw(&gpu, &fine, nullptr), 1);
    // A value above 1 shows that the limit was really reached; otherwise the checks below would
    // prove little.
    EXPECT_GT(shape->minimumResolution, 1);
    // The points are stored as x and y pairs in one float array, so the number of points is half
    // its size. The limit matters because the indexes are 16 bits wide.
    EXPECT_LE(shape->points.size() / 2, static_cast<size_t>(TriangulationShape::kMaxPoints));
    const int32_t coarsened = shape->minimumResolution;
    EXPECT_EQ(shape->builtResolution, coarsened);
    for (const auto& batch : gpu.batches)
        for (uint16_t i : batch.indexes)
            ASSERT_LT(i, shape->points.size() / 2);
    // Scale 8 on its own would ask for the finest tolerance, 1. The raised minimum has to win, or
    // each closer draw would run into the point limit again.
    const DrawTransform finer = transformOf(8, 0, 0, 8);
    ASSERT_EQ(shape->draw(&gpu, &finer, nullptr), 1);
    EXPECT_GE(shape->builtResolution, coarsened) << "never finer than the coarsened tolerance";
}

TEST(TessellationShapeTest, StraightEdgesFlattenToTheirEnds)
{
    auto shape = build({moveStep(0, 0), lineStep(1000, 0), lineStep(1000, 1000), lineStep(0, 1000), lineStep(0, 0)});
    // The tolerances run from the finest to a very coarse one. A straight edge must come out as
    // its two end points at each of them, which is what lets straight fills keep their geometry
    // when the scale changes.
    for (int32_t tolerance : {1, 64, 16777216}) {
        SCOPED_TRACE(tolerance);
        ASSERT_TRUE(shape->rebuildGeometry(tolerance));
        for (const Edge& e : shape->edges)
            EXPECT_EQ(e.pointCount, 2);
    }
}

TEST(TessellationShapeTest, FillsDrawWithTheirStylesOrTheOverride)
{
    // Two fills: 1 on the left square, 2 on the right one.
    TriangulationShapeBuilder builder;
    builder.begin(2, 0);
    builder.setFillStyle0(1, 1);
    feedPath(&builder, {moveStep(0, 0), lineStep(100, 0), lineStep(100, 100), lineStep(0, 100), lineStep(0, 0)});
    builder.setFillStyle0(2, 1);
    feedPath(&builder,
             {moveStep(200, 0), lineStep(300, 0), lineStep(300, 100), lineStep(200, 100), lineStep(200, 0)});
    std::unique_ptr<TriangulationShape> shape(static_cast<TriangulationShape*>(builder.finish()));
    // The raw pointer is kept so that the batch can be matched to this style. Fill 1 is
    // deliberately left without one.
    auto* second = new GPUSolidFillStyle;
    shape->setFillStyle(2, second);
    TessellationRecorder gpu;
    const DrawTransform t = transformOf(1, 0, 0, 1);
    EXPECT_EQ(shape->draw(&gpu, &t, nullptr), 1);
    ASSERT_EQ(gpu.batches.size(), 1u) << "the fill without a style is skipped";
    EXPECT_EQ(gpu.batches[0].fill, second);
    // Positions alternate x and y, so a step of two visits the x values. With all of them at 200
    // or more, nothing of the left square was drawn.
    for (size_t i = 0; i < gpu.batches[0].positions.size(); i += 2)
        EXPECT_GE(gpu.batches[0].positions[i], 200);

    // The override lives on the stack: drawWithFill only borrows it for the call, unlike the
    // styles handed to setFillStyle.
    GPUSolidFillStyle override;
    gpu.batches.clear();
    // Both fills are drawn now, including fill 1, since the override stands in for a style that
    // was not set as well as for one that was.
    EXPECT_EQ(shape->drawWithFill(&gpu, &t, nullptr, &override), 1);
    ASSERT_EQ(gpu.batches.size(), 2u);
    EXPECT_EQ(gpu.batches[0].fill, &override);
    EXPECT_EQ(gpu.batches[1].fill, &override);

    // A transient shape keeps no buffers and draws from its arrays.
    TessellationRecorder transientGpu;
    // The shape already has buffers from the draws above. A fresh recorder makes the counts start
    // at zero, so any buffer made after this call would show.
    shape->makeTransient();
    EXPECT_EQ(shape->draw(&transientGpu, &t, nullptr), 1);
    EXPECT_EQ(transientGpu.buffersMade, 0);
    ASSERT_EQ(transientGpu.batches.size(), 1u);
    EXPECT_FALSE(transientGpu.batches[0].fromBuffers);
}

TEST(TessellationShapeTest, ByteSizeCountsWhatTheShapeHolds)
{
    auto shape = build(circlePath(0, 0, 1000), 1);
    TessellationRecorder gpu;
    const DrawTransform t = transformOf(1, 0, 0, 1);
    // Drawing first fills the points, trapezoids and triangle lists, so that the sum below covers
    // more than empty vectors.
    shape->draw(&gpu, &t, nullptr);
    // Capacities are counted, not sizes, because the shape holds the whole allocation. The factor
    // 2 further down is the size in bytes of a 16 bit index.
    int64_t expected = static_cast<int64_t>(sizeof(Edge) * shape->edges.capacity() +
                                            sizeof(float) * shape->points.capacity() +
                                            sizeof(float) * shape->offsets.capacity() +
                                            sizeof(void*) * shape->fillContexts.capacity() + sizeof(TriangulationShape));
    for (const auto& f : shape->fillContexts)
        expected += static_cast<int64_t>(sizeof(FillContext) +
                                         2 * (f->edgeIndexes.capacity() + f->triangles.capacity()) +
                                         sizeof(Trapezoid) * f->trapezoids.capacity());
    expected += static_cast<int64_t>(sizeof(void*) * shape->strokeContexts.capacity());
    // Entries of strokeContexts may be null, so they are tested before use. The pointer slots
    // themselves were already counted in the line above.
    for (const auto& s : shape->strokeContexts)
        if (s)
            expected += static_cast<int64_t>(sizeof(StrokeContext) +
                                             2 * (s->edgeIndexes.capacity() + s->triangles.capacity()));
    EXPECT_EQ(shape->byteSize(), expected);
    EXPECT_GT(shape->byteSize(), static_cast<int64_t>(shape->points.size() * sizeof(float)));
}

// A stroke style (owned by the shape once set).
GPUStrokeStyle* strokeStyle(float width, int32_t startCap, int32_t endCap, int32_t join, float miterLimit = 3)
{
    // Caps are 0 for round, 1 for none and 2 for square. Joins are 0 for round, 1 for bevel and 2
    // for miter. The miter limit matters to the tests only with join 2.
    auto* style = new GPUStrokeStyle;
    style->setFill(new GPUSolidFillStyle);
    style->width = width;
    style->startCap = startCap;
    style->endCap = endCap;
    style->join = join;
    style->miterLimit = miterLimit;
    return style;
}

// What one stroked draw produced. The body is the first triangle batch of the stroke, with its
// segments, wedges and round parts; the extras are the batches after it, which hold miter tips and
// square caps.
struct StrokeDraw {
    size_t bodyTriangles = 0;
    size_t extraTriangles = 0;
    size_t lines = 0;
    size_t fillBatches = 0;
};

// Draws the path with a stroke and no fill, then sorts the recorded batches into counts. The shape
// takes over the style, so each call needs a new one.
StrokeDraw drawStroke(const Path& path, GPUStrokeStyle* style, const DrawTransform& t, int32_t units = 20)
{
    auto shape = build(path, 1, false);
    shape->setLineStyle(1, style);
    TessellationRecorder gpu;
    gpu.units = units;
    // The draw is expected to return 1 even for a singular matrix, where no stroke comes out.
    EXPECT_EQ(shape->draw(&gpu, &t, nullptr), 1);
    StrokeDraw out;
    // Batches carry no mark that tells body from extras, so the count relies on the body being
    // drawn first.
    bool body = true;
    for (const auto& batch : gpu.batches) {
        // Extras are numbered after the shape's own points. A batch can't use more extra vertices
        // than it has indexes, which gives this loose upper bound.
        for (uint16_t i : batch.indexes)
            EXPECT_LT(i, shape->points.size() / 2 + batch.indexes.size());
        if (!batch.stroke) {
            ++out.fillBatches;
        } else if (batch.lines) {
            out.lines += batch.indexes.size() / 2;
        } else if (body) {
            out.bodyTriangles += batch.indexes.size() / 3;
            body = false;
        } else {
            out.extraTriangles += batch.indexes.size() / 3;
        }
    }
    return out;
}

TEST(TessellationStrokeTest, HairlinesAndBodies)
{
    const Path open {moveStep(0, 0), lineStep(1000, 0), lineStep(1000, 1000)};
    const DrawTransform identity = transformOf(1, 0, 0, 1);
    // width 40 at scale 1 is 2 pixels of 20 units: a hairline.
    const StrokeDraw hair = drawStroke(open, strokeStyle(40, 0, 0, 0), identity);
    EXPECT_EQ(hair.lines, 2u) << "one line per segment, no caps or joins";
    EXPECT_EQ(hair.bodyTriangles, 0u);

    // Bevel joins, no caps: two triangles per segment and one wedge.
    const StrokeDraw bevel = drawStroke(open, strokeStyle(200, 1, 1, 1), identity);
    EXPECT_EQ(bevel.lines, 0u);
    // Two segments of two triangles and one wedge at the corner make 5.
    EXPECT_EQ(bevel.bodyTriangles, 2u * 2u + 1u);
    EXPECT_EQ(bevel.extraTriangles, 0u);

    // Round caps: only where a cap style is round.
    const StrokeDraw none = drawStroke(open, strokeStyle(200, 1, 1, 1), identity);
    const StrokeDraw endOnly = drawStroke(open, strokeStyle(200, 1, 0, 1), identity);
    const StrokeDraw both = drawStroke(open, strokeStyle(200, 0, 0, 1), identity);
    EXPECT_GT(endOnly.bodyTriangles, none.bodyTriangles);
    // Going from no cap to one, and from one to two, must add the same number of triangles, so a
    // round cap costs the same at either end.
    EXPECT_EQ(both.bodyTriangles - endOnly.bodyTriangles, endOnly.bodyTriangles - none.bodyTriangles)
        << "a start cap of style 1 adds nothing";

    // A singular matrix draws no strokes.
    const StrokeDraw singular = drawStroke(open, strokeStyle(200, 0, 0, 0), transformOf(1, 1, 1, 1));
    // The matrix 1, 1, 1, 1 has determinant 1 * 1 - 1 * 1 = 0. The three counts are added so that
    // one check covers every kind of stroke output.
    EXPECT_EQ(singular.bodyTriangles + singular.lines + singular.extraTriangles, 0u);
}

// Drawn a little smaller (the geometry stands within a factor of 2) a body
// stroke becomes a hairline: its body list is kept, so that turning back
// into a body builds nothing and appends no cap or join vertex again, and
// the hairline draws the centre line's segments, each once, as a stroke
// that is a hairline from its first draw does.
TEST(TessellationStrokeTest, ABodyListIsKeptWhenTheStrokeBecomesAHairline)
{
    const Path open {moveStep(0, 0), lineStep(1000, 0), curveStep(2000, 0, 2000, 1000)};
    // Width 60 with 20 units per pixel: a body at scale 1 (60 > 40), a
    // hairline at 0.6 (36 <= 40); round caps and joins add vertices.
    auto shape = build(open, 1, false);
    shape->setLineStyle(1, strokeStyle(60, 0, 0, 0));
    TessellationRecorder gpu;
    const DrawTransform body = transformOf(1, 0, 0, 1);
    const DrawTransform hair = transformOf(0.6f, 0, 0, 0.6f);
    ASSERT_EQ(shape->draw(&gpu, &body, nullptr), 1);
    // Scale 1 gives a tolerance of 4 and scale 0.6 gives 11. That is less than four times as
    // coarse, so the hairline draws below stay on the same geometry.
    const int32_t built = shape->builtResolution;
    // Taken after the first body draw, so it already includes the vertices appended for the round
    // cap and join.
    const size_t points = shape->points.size();
    const StrokeContext& stroke = *shape->strokeContexts[1];
    // A copy, since the reference above shows the live list and would follow any change to it.
    const std::vector<uint16_t> list = stroke.triangles;
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(stroke.holdsBodyTriangles, 1);

    // The same stroke as a hairline from the start, at the same geometry.
    auto thin = build(open, 1, false);
    // Width 40 at scale 1 is exactly the limit of 40, which still counts as a hairline. Drawn at
    // the body's scale, it flattens the curve at the same tolerance, so its positions can be
    // compared directly.
    thin->setLineStyle(1, strokeStyle(40, 0, 0, 0));
    TessellationRecorder reference;
    ASSERT_EQ(thin->draw(&reference, &body, nullptr), 1);
    ASSERT_EQ(thin->builtResolution, built);
    ASSERT_EQ(reference.batches.size(), 1u);
    ASSERT_TRUE(reference.batches[0].lines);

    // Several round trips are made because vertices appended on each return to a body would add
    // up, and a list spoiled by the hairline would show on the next turn.
    for (int32_t change = 0; change < 3; ++change) {
        SCOPED_TRACE(change);
        gpu.batches.clear();
        ASSERT_EQ(shape->draw(&gpu, &hair, nullptr), 1);
        ASSERT_EQ(shape->builtResolution, built) << "the geometry stands";
        ASSERT_EQ(gpu.batches.size(), 1u);
        EXPECT_TRUE(gpu.batches[0].lines);
        EXPECT_EQ(gpu.batches[0].positions, reference.batches[0].positions);
        EXPECT_EQ(stroke.triangles, list) << "the body list is kept";
        EXPECT_EQ(stroke.holdsBodyTriangles, 1);

        gpu.batches.clear();
        ASSERT_EQ(shape->draw(&gpu, &body, nullptr), 1);
        ASSERT_FALSE(gpu.batches.empty());
        EXPECT_FALSE(gpu.batches[0].lines);
        EXPECT_EQ(gpu.batches[0].indexes, list) << "and drawn as it was";
        EXPECT_EQ(shape->points.size(), points) << "no vertex appended again";
    }
}

TEST(TessellationStrokeTest, MiterTipsSquareCapsAndTurningBack)
{
    const DrawTransform identity = transformOf(1, 0, 0, 1);
    const Path square {moveStep(0, 0), lineStep(1000, 0), lineStep(1000, 1000), lineStep(0, 1000), lineStep(0, 0)};
    // At a right angle the miter ratio is 1 / sin 45 degrees, about 1.41. Under limit 3 each
    // corner adds one tip triangle; under limit 1, below, the tip is cut off and takes two.
    const StrokeDraw miter3 = drawStroke(square, strokeStyle(200, 1, 1, 2, 3), identity);
    EXPECT_EQ(miter3.bodyTriangles, 4u * 2u + 4u) << "segments and four wedges";
    EXPECT_EQ(miter3.extraTriangles, 4u) << "four whole tips (ratio 1.41 within 3)";
    const StrokeDraw miter1 = drawStroke(square, strokeStyle(200, 1, 1, 2, 1), identity);
    EXPECT_EQ(miter1.extraTriangles, 8u) << "four cut tips of two triangles";

    const Path open {moveStep(0, 0), lineStep(1000, 0)};
    // Each square cap is a rectangle of two triangles, so two ends give 4.
    EXPECT_EQ(drawStroke(open, strokeStyle(200, 2, 2, 1), identity).extraTriangles, 4u) << "two square caps";
    EXPECT_EQ(drawStroke(square, strokeStyle(200, 2, 2, 1), identity).extraTriangles, 0u) << "closed: no caps";

    // Turning back on itself: a round join gets a cap there, others nothing.
    const Path back {moveStep(0, 0), lineStep(1000, 0), lineStep(0, 0), moveStep(0, 500)};
    const StrokeDraw round = drawStroke(back, strokeStyle(200, 1, 1, 0), identity);
    const StrokeDraw bevel = drawStroke(back, strokeStyle(200, 1, 1, 1), identity);
    const StrokeDraw miter = drawStroke(back, strokeStyle(200, 1, 1, 2), identity);
    // Two segments of two triangles each, with no wedge where the path reverses.
    EXPECT_EQ(bevel.bodyTriangles, 4u);
    EXPECT_EQ(miter.bodyTriangles, 4u);
    // A miter at a full reversal would be infinitely long, so no tip may be made there, cut or
    // whole.
    EXPECT_EQ(miter.extraTriangles, 0u);
    EXPECT_GT(round.bodyTriangles, 4u);
}

TEST(TessellationShapeTest, SingularMatrixDrawsFillsOnly)
{
    auto shape = build({moveStep(0, 0), lineStep(1000, 0), lineStep(1000, 1000), lineStep(0, 0)}, 1);
    shape->setFillStyle(1, new GPUSolidFillStyle);
    shape->setLineStyle(1, strokeStyle(200, 0, 0, 0));
    TessellationRecorder gpu;
    // The second row is twice the first, so the determinant 1 * 4 - 2 * 2 is 0 although no entry
    // is zero. The fill is still issued, while the stroke is dropped.
    const DrawTransform singular = transformOf(1, 2, 2, 4);
    EXPECT_EQ(shape->draw(&gpu, &singular, nullptr), 1);
    ASSERT_EQ(gpu.batches.size(), 1u);
    EXPECT_FALSE(gpu.batches[0].stroke);
}

TEST(TessellationFuzzTest, RandomPathsNeverBreakTheShape)
{
    int32_t iterations = 300;
    // The variable sets the length of the run. Text that is not a number reads as 0 and is raised
    // to 1, so the test does at least one round.
    if (const char* text = std::getenv("ZINTH_GPU_TESS_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(text));
    std::mt19937 random(fuzzSeed(142));
    // Coordinates from the whole int32_t range make differences between points that don't fit in
    // 32 bits.
    std::uniform_int_distribution<int32_t> full(std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max());
    std::uniform_int_distribution<int32_t> near(-3000, 3000);
    for (int32_t iteration = 0; iteration < iterations; ++iteration) {
        SCOPED_TRACE(iteration);
        // Even rounds use the full range and odd rounds stay within 3000 units, where edges cross
        // and coincide far more often.
        const bool wide = iteration % 2 == 0;
        auto coordinate = [&] { return wide ? full(random) : near(random); };
        TriangulationShapeBuilder builder;
        builder.begin(3, 2);
        const int32_t steps = 3 + static_cast<int32_t>(random() % 40);
        Path path;
        for (int32_t s = 0; s < steps; ++s) {
            // Of nine outcomes, three change a style, one moves, two draw lines and three draw
            // curves. Nothing forces a move to come first, and styles may change in the middle of
            // a contour.
            switch (random() % 9) {
            case 0:
                builder.setFillStyle0(static_cast<int32_t>(random() % 3), static_cast<int32_t>(random() % 2));
                break;
            case 1:
                builder.setFillStyle1(static_cast<int32_t>(random() % 3), static_cast<int32_t>(random() % 2));
                break;
            case 2:
                builder.setLineStyle(static_cast<int32_t>(random() % 3));
                break;
            case 3:
                builder.moveTo(coordinate(), coordinate());
                break;
            case 4:
            case 5:
                builder.lineTo(coordinate(), coordinate());
                break;
            default:
                // The order in which these arguments are evaluated is unspecified in C++, so one
                // seed can give different paths with different compilers.
                builder.curveTo(coordinate(), coordinate(), coordinate(), coordinate());
                break;
            }
        }
        std::unique_ptr<TriangulationShape> shape(static_cast<TriangulationShape*>(builder.finish()));
        ASSERT_NE(shape, nullptr);
        shape->setFillStyle(1, new GPUSolidFillStyle);
        shape->setFillStyle(2, new GPUSolidFillStyle);
        // Widths run from 0 to 3999, so a zero width stroke can occur, with every mix of caps and
        // joins.
        shape->setLineStyle(1, strokeStyle(static_cast<float>(random() % 4000), static_cast<int32_t>(random() % 3),
                                           static_cast<int32_t>(random() % 3), static_cast<int32_t>(random() % 3)));
        shape->setLineStyle(2, strokeStyle(10, 0, 0, 0));
        TessellationRecorder gpu;
        // Wide coordinates are shrunk by 1e-5, which brings 2147483647 to about 21475. The near
        // ones are drawn at scales from 0.05 to 2.
        const float scale = wide ? 1e-5f : 0.05f * static_cast<float>(1 + random() % 40);
        const DrawTransform t = transformOf(scale, 0, 0, scale);
        // The result is not checked, because a random path may leave nothing to draw.
        shape->draw(&gpu, &t, nullptr);
        GPUSolidFillStyle override;
        shape->drawWithFill(&gpu, &t, nullptr, &override);
        const size_t points = shape->points.size() / 2;
        EXPECT_LE(points, static_cast<size_t>(TriangulationShape::kMaxPoints));
        for (const auto& batch : gpu.batches) {
            // Stroke triangles may index the per-draw extras; the recorder
            // reads every indexed vertex, which the asan build checks.
            if (batch.stroke && !batch.lines)
                continue;
            // Fills and hairlines may use only the shape's own points, so the strict bound applies
            // to them.
            for (uint16_t i : batch.indexes)
                ASSERT_LT(i, points);
        }
    }
}

}  // namespace tessellation_shape_test
