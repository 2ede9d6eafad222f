// hitTestPoint from script: without the shape flag the point is tested
// against the object's bounds, with it against the drawing itself (a ring's
// hole misses), also when the object is scaled, placed under a moved parent
// or hidden.
#include "tests/api/display/ScriptDrawingFixture.h"

#include "player/core/script/PlayerAvmCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace hit_test_point_shape_test {

using script_drawing::kShapeClassId;

class HitTestPointShape : public script_drawing::ScriptDrawingFixture {
protected:
    // A square ring 40 pixels wide with a 20-pixel hole: one fill of two
    // nested rectangles (the hole winds twice and is empty under the
    // even-odd rule).
    ShapeObject* ring()
    {
        ShapeObject* shape = construct<ShapeObject>(kShapeClassId);
        runOk([&] {
            GraphicsObject* g = graphicsOf(shape);
            g->beginFill(0xFF0000, 1);
            g->drawRect(0, 0, 40, 40);
            g->drawRect(10, 10, 20, 20);
            g->endFill();
        });
        return shape;
    }
    bool hits(DisplayObject* object, double x, double y, bool shapeFlag)
    {
        bool hit = false;
        runOk([&] { hit = object->_hitTest(true, x, y, shapeFlag, nullptr); });
        return hit;
    }
};

TEST_F(HitTestPointShape, TheShapeFlagTestsTheDrawingNotItsBounds)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* parent = construct<SpriteObject>(DisplayObject::kSpriteClassId);
    ShapeObject* shape = ring();
    runOk([&] {
        parent->addChild(shape);
        holder->addChild(parent);
    });
    // Without a stage nothing is hit by shape.
    ASSERT_EQ(core->stageObject(), nullptr);
    EXPECT_FALSE(hits(shape, 5, 20, true));
    EXPECT_TRUE(hits(shape, 5, 20, false));
    runOk([&] { keep(core->createStageObject(toplevel, runningContext, list)); });
    ASSERT_NE(core->stageObject(), nullptr);
    struct Placement {
        const char* name;
        double parentX, parentY, scale;
    };
    // Points in ring pixels, mapped to the stage for each placement.
    struct Probe {
        const char* where;
        double x, y;
        bool inBounds, onShape;
    };
    const std::vector<Placement> placements = {
        {"at the origin", 0, 0, 1}, {"under a moved parent", 12, 7, 1}, {"scaled by one half", 3, 4, 0.5}};
    const std::vector<Probe> probes = {
        {"left band", 5, 20, true, true},
        {"top band", 20, 3, true, true},
        {"hole centre", 20, 20, true, false},
        {"hole near its edge", 13, 27, true, false},
        {"bottom right band", 35, 38, true, true},
        {"outside", 45, 20, false, false},
        {"above", 20, -3, false, false},
    };
    for (const Placement& place : placements) {
        SCOPED_TRACE(place.name);
        runOk([&] {
            parent->set_x(place.parentX);
            parent->set_y(place.parentY);
            shape->set_scaleX(place.scale);
            shape->set_scaleY(place.scale);
        });
        for (const Probe& probe : probes) {
            SCOPED_TRACE(probe.where);
            const double x = place.parentX + probe.x * place.scale;
            const double y = place.parentY + probe.y * place.scale;
            EXPECT_EQ(hits(shape, x, y, false), probe.inBounds);
            EXPECT_EQ(hits(shape, x, y, true), probe.onShape);
            // The parent's subtree is the ring alone.
            EXPECT_EQ(hits(parent, x, y, true), probe.onShape);
        }
    }
    // A hidden object is not hit by shape (left band, last placement).
    ASSERT_TRUE(hits(shape, 5.5, 14, true));
    runOk([&] { shape->set_visible(false); });
    EXPECT_FALSE(hits(shape, 5.5, 14, true));
}

}  // namespace hit_test_point_shape_test
}  // namespace tolvane
