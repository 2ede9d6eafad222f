// Projected bounds and the perspective mapping: the near-plane and limit
// clips, the outward alignment to the anti-aliasing factor, the texture
// ranges and limits of the mapping, and the reverse mapping of a stage
// point onto a node's plane.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "player/foundation/geometry/Matrix3DData.h"
#include "render/software/ProjectedBounds.h"
#include "render/software/Surface3D.h"
#include "render/software/Viewport3D.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
// Named rather than anonymous: the sources of a test program are compiled
// together, and this file's helpers share names with its neighbours'.
namespace projection_test {

// A surface object of the software path with one canvas of a given size.
class SoftwareSurface final : public Surface3DObject {
public:
    SoftwareSurface(int32_t width, int32_t height) : canvas(width, height, 7) {}
    IGPURenderInterface* renderInterface() override { return nullptr; }
    Canvas* canvas2D() override { return &canvas; }
    Canvas* canvas3D() override { return nullptr; }
    IGPUTextureInterface* texture2D(IGPURenderInterface*) override { return nullptr; }
    IGPUTextureInterface* texture3D() override { return nullptr; }
    MemoryCanvas canvas;
};

// x' = sx x, y' = sy y, z' = z + dz (w 1).
Matrix3DData scaleAndDepth(float sx, float sy, float dz)
{
    Matrix3DData m{};
    matrix3DSetDiagonal(&m, 1.0f);
    m.m[matrix3DIndex(0, 0)] = sx;
    m.m[matrix3DIndex(1, 1)] = sy;
    m.m[matrix3DIndex(2, 3)] = dz;
    return m;
}

class ProjectionTest : public RasterTest {
protected:
    ProjectionTest()
    {
        matrix3DSetDiagonal(&viewport.projectionToStage, 1.0f);
        viewport.focalLength = 1000.0f;  // the near plane at z 50
        viewport.focalX = viewport.focalY = 1000.0f;
        viewport.antialias = 2.0f;
        record.owner = &surface;
    }

    SoftwareSurface surface{640, 480};
    Surface3D record;
    Viewport3D viewport;
};

TEST_F(ProjectionTest, WithoutViewportOrAreaTheBoundsAreEmpty)
{
    SRECT out{1, 2, 3, 4};
    const SRECT rect{0, 100, 0, 100};
    EXPECT_FALSE(Viewport3D::projectRectBounds(&record, nullptr, &rect, &out, false));
    EXPECT_TRUE(rectIsEmpty(&out));
    const SRECT flat{10, 10, 0, 100};
    EXPECT_FALSE(Viewport3D::projectRectBounds(&record, &viewport, &flat, &out, false));
    EXPECT_TRUE(rectIsEmpty(&out));
}

TEST_F(ProjectionTest, ARectangleBehindTheNearPlaneGivesZeroBoundsAndTrue)
{
    record.worldTransform3D = scaleAndDepth(1.0f, 1.0f, 49.0f);
    const SRECT rect{0, 100, 0, 100};
    SRECT out{};
    EXPECT_TRUE(Viewport3D::projectRectBounds(&record, &viewport, &rect, &out, true));
    EXPECT_EQ(out, (SRECT{0, 0, 0, 0}));
    EXPECT_EQ(record.pointCount, 0);
}

TEST_F(ProjectionTest, BoundsAreAlignedOutwardToTheFactor)
{
    // x from 3.4 to 9.6 at factor 2: 2..10.
    record.worldTransform3D = scaleAndDepth(0.01f, 0.01f, 100.0f);
    const SRECT rect{340, 960, 0, 1000};
    SRECT out{};
    EXPECT_TRUE(Viewport3D::projectRectBounds(&record, &viewport, &rect, &out, false));
    EXPECT_EQ(out, (SRECT{2, 10, 0, 10}));
    EXPECT_FLOAT_EQ(viewport.nearestZ, 0.0f);
    EXPECT_FLOAT_EQ(viewport.farthestZ, 100.0f);
    // x from 2.2 to 2.4: no width left.
    const SRECT sliver{220, 240, 0, 1000};
    EXPECT_FALSE(Viewport3D::projectRectBounds(&record, &viewport, &sliver, &out, false));
    EXPECT_TRUE(rectIsEmpty(&out));
}

TEST_F(ProjectionTest, PolygonsReachingPastTheLimitsAreClippedFirst)
{
    record.worldTransform3D = scaleAndDepth(1.0f, 1.0f, 100.0f);
    const SRECT rect{-40000, 40000, 100, 200};
    SRECT out{};
    EXPECT_TRUE(Viewport3D::projectRectBounds(&record, &viewport, &rect, &out, true));
    EXPECT_EQ(out, (SRECT{-16382, 16382, 100, 200}));
    ASSERT_EQ(record.pointCount, 4);
    for (int32_t i = 0; i < record.pointCount; ++i)
        EXPECT_LE(std::fabs(record.points[i].x), 16382.0f);
}

TEST_F(ProjectionTest, ClippingKeepsTheInsideAndAddsCrossings)
{
    const Vector4Data square[4] = {{0, 0, 0, 1}, {10, 0, 10, 1}, {10, 10, 10, 1}, {0, 10, 0, 1}};
    Vector4Data out[kSurface3DMaxPoints];
    // Keep z >= 5: the right half, with z interpolated at the crossings.
    const int32_t n = clipPolygonBelow(&record, 5.0f, 2, square, 4, out);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(out[0], (Vector4Data{5, 0, 5, 1}));
    EXPECT_EQ(out[1], square[1]);
    EXPECT_EQ(out[2], square[2]);
    EXPECT_EQ(out[3], (Vector4Data{5, 10, 5, 1}));
    // Keep x <= 0: the left side, whose points lie on the limit and count
    // as inside; each edge leaving it adds its crossing (here its start).
    const int32_t m = clipPolygonAbove(&record, 0.0f, 0, square, 4, out);
    ASSERT_EQ(m, 4);
    EXPECT_EQ(out[0], square[0]);
    EXPECT_EQ(out[1], square[0]);
    EXPECT_EQ(out[2], square[3]);
    EXPECT_EQ(out[3], square[3]);
    EXPECT_EQ(clipPolygonBelow(&record, 20.0f, 1, square, 4, out), 0);
}

TEST_F(ProjectionTest, PointsCanBeOffset)
{
    record.pointCount = 2;
    record.points[0] = {1, 2, 3, 4};
    record.points[1] = {5, 6, 7, 8};
    projectedPointsOffset(&record, 0.5f, -1.0f);
    EXPECT_EQ(record.points[0], (Vector4Data{1.5f, 1, 3, 4}));
    EXPECT_EQ(record.points[1], (Vector4Data{5.5f, 5, 7, 8}));
}

TEST_F(ProjectionTest, TheMappingGivesTexelCoordinatesAlongTheRay)
{
    // Rays (x, y, 1) meet the plane z = 10 at (10 x, 10 y): a = x / 10 over
    // 100 units, b = y / 5 over 50 units.
    const float origin[3] = {0, 0, 10};
    const float uEdge[3] = {100, 0, 0};
    const float vEdge[3] = {0, 50, 0};
    const float projection[4] = {1, 0, 1, 0};
    perspectiveMappingSetUp(&record, origin, uEdge, vEdge, 1.0f, 11, 6, projection);
    const PerspectiveMapping& m = record.mapping;
    EXPECT_EQ(m.uLimit, 10u * 65536 - 1);
    EXPECT_EQ(m.vLimit, 5u * 65536 - 1);
    const float x = 5.0f, y = 2.5f;
    const float w = (m.w[0] * x + m.w[1] * y) + m.w[2];
    const float u = (m.u[0] * x + m.u[1] * y) + m.u[2];
    const float v = (m.v[0] * x + m.v[1] * y) + m.v[2];
    EXPECT_NEAR(u / w, 5.0 * 65536, 2.0);
    EXPECT_NEAR(v / w, 2.5 * 65536, 2.0);
    EXPECT_EQ(m.u[3], 0.0f);
    EXPECT_EQ(m.offsetX, 0.0f);
}

TEST_F(ProjectionTest, TheRangesFollowTheSurfaceSizeAndTheDisplay)
{
    const float origin[3] = {0, 0, 10};
    const float uEdge[3] = {100, 0, 0};
    const float vEdge[3] = {0, 50, 0};
    const float projection[4] = {1, 0, 1, 0};
    perspectiveMappingSetUp(&record, origin, uEdge, vEdge, 1.0f, 640, 1, projection);
    EXPECT_EQ(record.mapping.uLimit, 639u * 65536 - 1);
    EXPECT_EQ(record.mapping.vLimit, 0u);
    perspectiveMappingSetUp(&record, origin, uEdge, vEdge, 1.0f, 40000, 2, projection);
    EXPECT_EQ(record.mapping.uLimit, 0u);
    // U parallel to V: unscaled duals and a 1 x 1 texture.
    const float parallel[3] = {200, 0, 0};
    perspectiveMappingSetUp(&record, origin, uEdge, parallel, 1.0f, 640, 480, projection);
    EXPECT_EQ(record.mapping.uLimit, 0u);
    EXPECT_EQ(record.mapping.vLimit, 0u);
}

TEST_F(ProjectionTest, SettingUpTheMappingUsesTheViewportAndSurface)
{
    viewport.antialias = 4.0f;
    viewport.scaledCenterX = 40.0f;
    viewport.focalX = 500.0f;
    viewport.focalY = 250.0f;
    record.worldTransform3D = scaleAndDepth(1.0f, 1.0f, 500.0f);
    const SRECT rect{0, 640, 0, 480};
    SRECT out{};
    EXPECT_TRUE(Viewport3D::projectRectBounds(&record, &viewport, &rect, &out, true));
    // A surface 640 wide: the u limit of 639 texels.
    EXPECT_EQ(record.mapping.uLimit, 639u * 65536 - 1);
    EXPECT_EQ(record.pointCount, 4);
}

// A node whose 3D matrix and projection are given.
class Queries final : public RasterNodeQueries {
public:
    Viewport3D* findProjectionNode(SObject*) override { return projection; }
    bool getMatrix3D(SObject*, Matrix3DData* out, const float*, Viewport3D*) override
    {
        *out = matrix;
        return true;
    }
    Viewport3D* projection = nullptr;
    Matrix3DData matrix{};
};

TEST_F(ProjectionTest, AStagePointMapsOntoTheNodesPlane)
{
    Queries queries;
    queries.matrix = scaleAndDepth(1.0f, 1.0f, 100.0f);
    Vector4Data out{};
    // Without a projection the ray runs straight along z.
    ASSERT_TRUE(unprojectStagePoint(&queries, nullptr, 7.0, 9.0, &out));
    EXPECT_NEAR(out.x, 0.0f, 1e-5);
    EXPECT_NEAR(out.z, 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(out.w, 1.0f);
    // Through a projection of focal length 100: the stage point (20, 40)
    // lies on the plane z = 100 at (20, 40), that is (1, 2) in pixels.
    Viewport3D projection;
    projection.scale = 1.0f;
    projection.focalLength = 100.0f;
    queries.projection = &projection;
    ASSERT_TRUE(unprojectStagePoint(&queries, nullptr, 20.0, 40.0, &out));
    EXPECT_NEAR(out.x, 1.0f, 1e-4);
    EXPECT_NEAR(out.y, 2.0f, 1e-4);
    EXPECT_NEAR(out.z, 0.0f, 1e-4);
    // A matrix that cannot be inverted maps nothing.
    queries.matrix = scaleAndDepth(0.0f, 1.0f, 100.0f);
    const Vector4Data before = out;
    EXPECT_FALSE(unprojectStagePoint(&queries, nullptr, 20.0, 40.0, &out));
    EXPECT_EQ(out, before);
}

}  // namespace projection_test
}  // namespace raster_test
