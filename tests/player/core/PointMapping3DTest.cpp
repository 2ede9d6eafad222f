// Points mapped between a node and the stage through a 3D plane: a node
// whose display object has z or a rotation set ends the 2D walk, and the
// point goes through the plane's 3D matrix and the default perspective of
// the movie's top node (55 degrees over the 100 x 100 pixel stage) on the
// way out, and back onto the plane on the way in. Nodes outside the 3D
// subtree keep their flat mapping.
#include "tests/player/core/Pointer3DTest.h"

#include <cmath>
#include <string>

namespace point_mapping_3d_test {

class PointMapping3DTest : public pointer_test::Pointer3DTest {};

TEST_F(PointMapping3DTest, PointsComeBackFromTheStageThroughA3DPlane)
{
    playWithDeviceUnit(1);
    ASSERT_FALSE(HasFatalFailure());
    struct Row {
        const char* what;
        const char* plane;    // the node given the 3D transform
        const char* mapped;   // the node whose points are mapped
        double z, rotationX, rotationY;
        bool stage;
    };
    const Row rows[] = {
        {"pushed back", "d", "d", 100, 0, 0, false},
        {"pulled forward", "d", "d", -30, 0, 0, false},
        {"tilted about x", "d", "d", 0, 30, 0, false},
        {"turned about y, stage included", "d", "d", 40, 0, -25, true},
        {"a child of a tilted sprite", "p", "d", 60, 20, 10, false},
        {"a child of a tilted sprite, stage included", "p", "c", 0, -35, 15, true},
    };
    const SPOINT points[] = {{0, 0}, {200, 0}, {0, 200}, {137, 61}, {-90, 250}, {400, -120}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        place3D(row.plane, row.z, row.rotationX, row.rotationY);
        for (const SPOINT& local : points) {
            SPOINT p = local;
            player->localToGlobalPoint(node(row.mapped), &p, row.stage);
            const SPOINT global = p;
            player->globalToLocalPoint(node(row.mapped), &p, row.stage);
            // The stage side is rounded to whole twips, which span up to two
            // twips of a plane pushed back by 100 pixels.
            EXPECT_NEAR(p.x, local.x, 2) << local.x << "," << local.y << " via " << global.x << "," << global.y;
            EXPECT_NEAR(p.y, local.y, 2) << local.x << "," << local.y << " via " << global.x << "," << global.y;
        }
        place3D(row.plane, 0, 0, 0);
    }
}

TEST_F(PointMapping3DTest, APlainZTranslationFollowsThePerspective)
{
    // The perspective of the stage: the eye on the stage centre at the focal
    // length in front of it; a point at depth z moves towards the centre by
    // focal / (focal + z).
    const double centre = pointer_test::kStagePixels / 2.0;
    const double focal = pointer_test::stageFocalLength();
    // "d" lies at (50, 0) pixels of the stage.
    const double dx = 50;
    const double dy = 0;
    const SPOINT points[] = {{0, 0}, {200, 200}, {-400, 600}, {1000, -300}};
    // Device units of a twip, then of a pixel: with the stage included the
    // point is given in them, without it in twips of the root, rounded to
    // a whole device unit on the way.
    for (const float twipsPerUnit : {1.0f, 20.0f}) {
        TearDown();
        SetUp();
        playWithDeviceUnit(twipsPerUnit);
        ASSERT_FALSE(HasFatalFailure());
        for (const double z : {0.0, 100.0, 400.0, -40.0}) {
            place3D("d", z, 0, 0);
            const double shrink = focal / (focal + z);
            for (const bool stage : {false, true}) {
                SCOPED_TRACE("unit " + std::to_string(twipsPerUnit) + " z " + std::to_string(z) +
                             (stage ? " stage" : " root"));
                for (const SPOINT& local : points) {
                    const double x = (centre + (dx + local.x / 20.0 - centre) * shrink) * 20;
                    const double y = (centre + (dy + local.y / 20.0 - centre) * shrink) * 20;
                    const double scale = stage ? 1.0 / twipsPerUnit : 1.0;
                    const double tolerance = stage ? 1.0 : twipsPerUnit;
                    SPOINT p = local;
                    player->localToGlobalPoint(node("d"), &p, stage);
                    EXPECT_NEAR(p.x, x * scale, tolerance) << local.x << "," << local.y;
                    EXPECT_NEAR(p.y, y * scale, tolerance) << local.x << "," << local.y;
                }
            }
        }
    }
}

TEST_F(PointMapping3DTest, NodesOutsideThe3DSubtreeKeepTheirFlatMapping)
{
    playMovie();
    ASSERT_FALSE(HasFatalFailure());
    place3D("p", 200, 30, 0);
    // The device matrix makes a pixel of 20 twips.
    struct Row {
        const char* name;
        SPOINT local;
        bool stage;
        SPOINT global;
    };
    const Row rows[] = {
        {"a", {0, 0}, false, {0, 0}},
        {"a", {100, 60}, true, {5, 3}},
        {"b", {20, 40}, false, {20, 40 * 20 + 40}},
        {"b", {200, 0}, true, {10, 40}},
        {"root", {333, 444}, false, {333, 444}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SPOINT p = row.local;
        player->localToGlobalPoint(node(row.name), &p, row.stage);
        EXPECT_EQ(p.x, row.global.x);
        EXPECT_EQ(p.y, row.global.y);
        player->globalToLocalPoint(node(row.name), &p, row.stage);
        EXPECT_EQ(p.x, row.local.x) << "and back";
        EXPECT_EQ(p.y, row.local.y) << "and back";
    }
    // Inside it the point is projected: the tilted sprite's child no longer
    // lands where the flat chain would put it.
    SPOINT flat{0, 400};
    player->localToGlobalPoint(node("d"), &flat, false);
    EXPECT_NE(flat.y, 400) << "a tilt of 30 degrees shortens the sprite's height";
}

}  // namespace point_mapping_3d_test
