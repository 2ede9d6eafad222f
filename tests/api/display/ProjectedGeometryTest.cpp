// A sprite turned in 3D through the display natives: its bounds and its
// point hit test follow the projection (the corners its local3DToGlobal
// gives), not its flat rectangle, and the sprite is drawn through its
// projected image on the real software renderer.
#include "tests/api/display/ScriptDrawingFixture.h"

#include "api/geom/TransformObject.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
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

}  // namespace projected_geometry_test
}  // namespace tolvane
