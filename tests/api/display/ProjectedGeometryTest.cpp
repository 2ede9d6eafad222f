// A sprite turned in 3D through the display natives: its bounds and its
// point hit test follow the projection (the corners its local3DToGlobal
// gives), not its flat rectangle, and the sprite is drawn through its
// projected image on the real software renderer.
#include "tests/api/display/ScriptDrawingFixture.h"

#include "api/geom/TransformObject.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/hit/HitTest.h"
#include "render/software/Surface3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace tolvane {
namespace projected_geometry_test {

class ProjectedGeometry : public script_drawing::ScriptDrawingFixture {
protected:
    SpriteObject* sprite() { return construct<SpriteObject>(DisplayObject::kSpriteClassId); }
    Vector3DObject* vector(double x, double y)
    {
        ClassClosure* cls = toplevel->resolveClassById(DisplayObject::kVector3DClassId);
        return static_cast<Vector3DObject*>(keep(toplevel->constructWithSignature(cls, "nnnn", x, y, 0.0, 1.0)));
    }
    // Where local3DToGlobal puts the object's point (x, y) on the stage.
    std::array<double, 2> stageOf(DisplayObject* object, double x, double y)
    {
        PointObject* p = nullptr;
        runOk([&] { p = object->local3DToGlobal(vector(x, y)); });
        return {p ? p->slots.x : -1, p ? p->slots.y : -1};
    }
    // hitTestPoint with the shape flag at a stage point.
    bool shapeHit(DisplayObject* object, const std::array<double, 2>& at)
    {
        bool hit = false;
        runOk([&] { hit = object->_hitTest(true, at[0], at[1], true, nullptr); });
        return hit;
    }
};

TEST_F(ProjectedGeometry, BoundsAndPointHitsFollowTheProjection)
{
    startDrawing(200);
    ContainerObject* holder = holderOnStage();
    SpriteObject* board = sprite();
    fillRect(board, 0x336699, 1, 0, 0, 80, 60);
    runOk([&] {
        holder->addChild(board);
        board->set_x(60);
        board->set_y(50);
        board->set_rotationY(50);
        board->set_z(150);
    });
    ASSERT_TRUE(board->is3D());
    // The corners as the projection places them on the stage.
    std::array<std::array<double, 2>, 4> corners{};
    const double local[4][2] = {{0, 0}, {80, 0}, {80, 60}, {0, 60}};
    double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
    for (int i = 0; i < 4; ++i) {
        PointObject* p = nullptr;
        runOk([&] { p = board->local3DToGlobal(vector(local[i][0], local[i][1])); });
        ASSERT_NE(p, nullptr);
        corners[i] = {p->slots.x, p->slots.y};
        xmin = std::min(xmin, p->slots.x);
        xmax = std::max(xmax, p->slots.x);
        ymin = std::min(ymin, p->slots.y);
        ymax = std::max(ymax, p->slots.y);
    }
    // Turned 50 degrees and pushed back, it is far narrower than flat.
    ASSERT_LT(xmax - xmin, 60.0);
    RectangleObject* bounds = nullptr;
    runOk([&] { bounds = board->getBounds(holder); });
    ASSERT_NE(bounds, nullptr);
    EXPECT_NEAR(bounds->slots.x, xmin, 1.0);
    EXPECT_NEAR(bounds->slots.y, ymin, 1.0);
    EXPECT_NEAR(bounds->slots.x + bounds->slots.width, xmax, 1.0);
    EXPECT_NEAR(bounds->slots.y + bounds->slots.height, ymax, 1.0);

    // Inside the projection it hits; inside the flat rectangle only, not.
    const struct {
        const char* what;
        double x, y;
        bool hits;
    } points[] = {
        {"the projected middle", (xmin + xmax) / 2, (ymin + ymax) / 2, true},
        {"flat, right of the projection", xmax + 8, (ymin + ymax) / 2, false},
        {"flat, far corner", 60 + 78, 50 + 58, false},
    };
    for (const auto& p : points) {
        bool hit = false;
        runOk([&] { hit = board->_hitTest(true, p.x, p.y, false, nullptr); });
        EXPECT_EQ(hit, p.hits) << p.what;
    }

    // Drawn: through the projected image, the middle in the sprite's colour.
    redrawAll();
    const coreplayer::Surface* surface = board->node()->ext().cachedSurface;
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->projectedDraws, 1u);
    const std::vector<uint32_t> pixels = screen(200);
    const auto at = [&](double x, double y) {
        return pixels[static_cast<size_t>(y) * 200 + static_cast<size_t>(x)] & 0xFFFFFF;
    };
    EXPECT_EQ(at((xmin + xmax) / 2, (ymin + ymax) / 2), 0x336699u);
    EXPECT_NE(at(xmax + 8, (ymin + ymax) / 2), 0x336699u);
}

TEST_F(ProjectedGeometry, ZMakesOneRecordAndANullMatrix3DMakesTheSpriteFlat)
{
    startDrawing(100);
    ContainerObject* holder = holderOnStage();
    SpriteObject* board = sprite();
    fillRect(board, 0x336699, 1, 0, 0, 20, 20);
    runOk([&] {
        holder->addChild(board);
        board->set_x(30);
        board->set_y(10);
    });
    EXPECT_FALSE(board->is3D());
    runOk([&] { board->set_z(40); });
    Surface3D* first = board->transform3D();
    ASSERT_NE(first, nullptr);
    runOk([&] { board->set_z(80); });
    EXPECT_EQ(board->transform3D(), first) << "one record";
    EXPECT_FLOAT_EQ(first->transform3D.m[14], 1600.0f);
    EXPECT_EQ(board->node()->matrix.tx, 0) << "the 2D matrix moved into the record";
    redrawAll();
    EXPECT_EQ(board->node()->ext().cachedSurface->projectedDraws, 1u);

    // matrix3D = null: flat again where the record had it.
    runOk([&] { board->get_transform()->set_matrix3D(nullptr); });
    EXPECT_FALSE(board->is3D());
    EXPECT_EQ(board->node()->matrix.tx, 600);
    EXPECT_EQ(board->node()->matrix.ty, 200);
    redrawAll();
    EXPECT_EQ(board->node()->ext().cachedSurface->projectedDraws, 1u) << "drawn flat";
    const std::vector<uint32_t> pixels = screen(100);
    EXPECT_EQ(pixels[static_cast<size_t>(15) * 100 + 35] & 0xFFFFFF, 0x336699u);
    EXPECT_NE(pixels[static_cast<size_t>(15) * 100 + 55] & 0xFFFFFF, 0x336699u);
}

// At one, two and four render units a pixel, with the stage matrix moved by
// no, part or whole pixels: the corners of the drawn quadrilateral (render
// units of the target) are where local3DToGlobal puts the image's corners,
// through the stage matrix; the projected middle is drawn in the sprite's
// colour and hit there.
TEST_F(ProjectedGeometry, TheDrawnCornersAreWhereLocal3DToGlobalPutsThem)
{
    constexpr int32_t kSide = 200;
    const struct {
        int32_t units;
        int32_t offsetX, offsetY;  // render units
    } rows[] = {{1, 0, 0}, {1, 17, 9}, {2, 0, 0},   {2, 13, 7},  {2, 34, 18},
                {4, 0, 0}, {4, 3, 2},  {4, 37, 22}, {4, 68, 36}};
    startDrawing(kSide);
    // Shape hit tests need the stage.
    runOk([&] { keep(core->createStageObject(toplevel, runningContext, list)); });
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.units << " units a pixel, moved by " << row.offsetX << ","
                                        << row.offsetY);
        restartDrawing(kSide, MemoryDisplayContext::kFormat, row.units);
        list->stageMatrix.tx = row.offsetX;
        list->stageMatrix.ty = row.offsetY;
        ContainerObject* holder = holderOnStage();
        SpriteObject* board = sprite();
        fillRect(board, 0x336699, 1, 0, 0, 80, 60);
        runOk([&] {
            holder->addChild(board);
            board->set_x(50);
            board->set_y(40);
            board->set_rotationY(40);
            board->set_z(120);
        });
        redrawAll();
        const coreplayer::Surface* surface = board->node()->ext().cachedSurface;
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->projectedDraws, 1u);
        const Surface3D* s3 = board->transform3D();
        ASSERT_NE(s3, nullptr);
        ASSERT_EQ(s3->pointCount, 4);
        // The image's corners in the board's pixels, in the record's order:
        // bottom-left, bottom-right, top-right, top-left.
        const SPOINT at = surface->shownOriginPixels();
        const double left = at.x, top = at.y;
        const double right = left + surface->shownWidth(), bottom = top + surface->shownHeight();
        const double corners[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
        for (int i = 0; i < 4; ++i) {
            const auto stage = stageOf(board, corners[i][0], corners[i][1]);
            EXPECT_NEAR(s3->points[i].x, stage[0] * row.units + row.offsetX, 0.5 * row.units) << "corner " << i;
            EXPECT_NEAR(s3->points[i].y, stage[1] * row.units + row.offsetY, 0.5 * row.units) << "corner " << i;
        }
        // The middle of the sprite's rectangle: its colour on the screen
        // (device pixels) and a shape hit at its stage point.
        const auto middle = stageOf(board, 40, 30);
        const double px = middle[0] + static_cast<double>(row.offsetX) / row.units;
        const double py = middle[1] + static_cast<double>(row.offsetY) / row.units;
        ASSERT_TRUE(px >= 0 && px < kSide && py >= 0 && py < kSide);
        EXPECT_EQ(pixel(static_cast<int32_t>(px), static_cast<int32_t>(py)) & 0xFFFFFF, 0x336699u);
        EXPECT_TRUE(shapeHit(board, middle));
        runOk([&] { holder->removeChild(board); });
    }
}

// The shape test through the projection: a triangle drawn by a child of a
// sprite turned in 3D is hit where local3DToGlobal puts its inside, missed
// where the projected quadrilateral holds only the triangle's empty half,
// and missed on the stage where the flat triangle would lie. The pointer's
// walk takes the same points. Turned edge-on nothing is hit.
TEST_F(ProjectedGeometry, ShapeHitsFollowTheProjectedDrawing)
{
    startDrawing(200);
    ContainerObject* holder = holderOnStage();
    // Shape hit tests need the stage.
    runOk([&] { keep(core->createStageObject(toplevel, runningContext, list)); });
    SpriteObject* board = sprite();
    ShapeObject* triangle = construct<ShapeObject>(script_drawing::kShapeClassId);
    // The triangle (5, 5), (85, 5), (5, 65) in the board's space.
    runOk([&] {
        GraphicsObject* g = graphicsOf(triangle);
        g->beginFill(0x336699, 1);
        g->moveTo(0, 0);
        g->lineTo(80, 0);
        g->lineTo(0, 60);
        g->lineTo(0, 0);
        g->endFill();
        triangle->set_x(5);
        triangle->set_y(5);
        board->addChild(triangle);
        holder->addChild(board);
        board->set_x(60);
        board->set_y(50);
        board->set_rotationY(50);
        board->set_z(150);
    });
    const auto stagePoint = [&](double x, double y) { return stageOf(board, x, y); };
    // Board pixels; the triangle's inside is x / 80 + y / 60 < 1 from (5, 5).
    const struct {
        const char* what;
        double x, y;
        bool inside;
    } points[] = {
        {"near the right angle", 15, 15, true},   {"along the top", 50, 10, true},
        {"down the left side", 12, 45, true},     {"the middle of the empty half", 60, 45, false},
        {"the far corner of the box", 80, 60, false}, {"just past the long side", 52, 33, false},
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "before the first frame" : "after a frame drew the projection");
        for (const auto& p : points) {
            SCOPED_TRACE(p.what);
            const auto at = stagePoint(p.x, p.y);
            EXPECT_EQ(shapeHit(board, at), p.inside);
            EXPECT_EQ(shapeHit(triangle, at), p.inside);
            // The pointer's walk from the root, in the stage's render units.
            SObject* target = displayListHitWalk(list, SPOINT{static_cast<int32_t>(at[0]), static_cast<int32_t>(at[1])},
                                                 0, 0, nullptr);
            EXPECT_EQ(target == board->node(), p.inside);
        }
        // Where the flat triangle would be drawn, nothing is.
        EXPECT_FALSE(shapeHit(board, {60 + 15, 50 + 15}));
        redrawAll();
        ASSERT_EQ(board->node()->ext().cachedSurface->projectedDraws, static_cast<uint32_t>(pass + 1));
    }
    // The projection draws the triangle where the test found it.
    const std::vector<uint32_t> pixels = screen(200);
    for (const auto& p : points) {
        const auto at = stagePoint(p.x, p.y);
        const uint32_t colour = pixels[static_cast<size_t>(at[1]) * 200 + static_cast<size_t>(at[0])] & 0xFFFFFF;
        EXPECT_EQ(colour == 0x336699u, p.inside) << p.what;
    }

    // Edge-on: the plane is a line through the eye's view; nothing is hit.
    runOk([&] { board->set_rotationY(90); });
    for (const auto& p : points) {
        for (const double x : {100.0, 110.0, 120.0})
            EXPECT_FALSE(shapeHit(board, {x, 50 + p.y})) << p.what << " " << x;
    }
}

// Nested: a triangle in a sprite turned about X inside a sprite turned
// about Y is hit through both turns (the inner sprite's matrix chains the
// outer one's), from the inner sprite, from the outer one that holds it, and
// by the pointer's walk; the outer sprite's own square is hit on its own
// plane.
TEST_F(ProjectedGeometry, NestedTurnsAreHitThroughBoth)
{
    startDrawing(200);
    ContainerObject* holder = holderOnStage();
    runOk([&] { keep(core->createStageObject(toplevel, runningContext, list)); });
    SpriteObject* outer = sprite();
    SpriteObject* inner = sprite();
    fillRect(outer, 0x204080, 1, 0, 0, 30, 30);
    runOk([&] {
        GraphicsObject* g = graphicsOf(inner);
        g->beginFill(0x336699, 1);
        g->moveTo(0, 0);
        g->lineTo(70, 0);
        g->lineTo(0, 50);
        g->lineTo(0, 0);
        g->endFill();
        outer->addChild(inner);
        inner->set_x(40);
        inner->set_y(20);
        inner->set_rotationX(35);
        holder->addChild(outer);
        outer->set_x(50);
        outer->set_y(40);
        outer->set_rotationY(30);
        outer->set_z(80);
    });
    ASSERT_TRUE(inner->is3D());
    const auto at = [&](DisplayObject* object, double x, double y) { return stageOf(object, x, y); };
    const struct {
        const char* what;
        DisplayObject* plane;
        double x, y;
        bool innerHit, outerHit;
    } points[] = {
        {"inside the triangle", inner, 12, 10, true, true},
        {"inside the triangle, far corner", inner, 45, 6, true, true},
        {"the triangle's empty half", inner, 55, 40, false, false},
        {"the outer square", outer, 15, 15, false, true},
        {"beside the outer square", outer, 35, 15, false, false},
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "before a frame" : "after a frame");
        for (const auto& p : points) {
            SCOPED_TRACE(p.what);
            const auto stage = at(p.plane, p.x, p.y);
            EXPECT_EQ(shapeHit(inner, stage), p.innerHit);
            EXPECT_EQ(shapeHit(outer, stage), p.outerHit);
            SObject* target = displayListHitWalk(
                list, SPOINT{static_cast<int32_t>(stage[0]), static_cast<int32_t>(stage[1])}, 0, 0, nullptr);
            EXPECT_EQ(target, p.innerHit ? inner->node() : p.outerHit ? outer->node() : nullptr);
        }
        redrawAll();
    }
    // globalToLocal3D takes a stage point back onto the plane: what
    // local3DToGlobal gave comes back (to a twip's rounding and the
    // point's truncation to twips, far less than a pixel).
    for (const auto& p : points) {
        SCOPED_TRACE(p.what);
        const auto stage = at(p.plane, p.x, p.y);
        Vector3DObject* local = nullptr;
        runOk([&] {
            ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kPointClassId);
            auto* point = static_cast<PointObject*>(toplevel->constructWithSignature(cls, "nn", stage[0], stage[1]));
            local = p.plane->globalToLocal3D(point);
        });
        ASSERT_NE(local, nullptr);
        EXPECT_NEAR(local->slots.x, p.x, 0.2);
        EXPECT_NEAR(local->slots.y, p.y, 0.2);
    }
}

}  // namespace projected_geometry_test
}  // namespace tolvane
