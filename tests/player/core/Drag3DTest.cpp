// Dragging a sprite that lies in a 3D plane: the pointer is taken onto the
// sprite's plane, so the point of the sprite that was grabbed stays under
// the pointer (a sprite pushed back by z moves further than the pointer, a
// tilted one changes its z as it moves along the tilt); a constraint clamps
// x and y and keeps the anchor of a clamped coordinate. A flat sprite keeps
// the 2D path's results and stays flat.
#include "tests/player/core/Pointer3DTest.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace drag_3d_test {

using coreplayer_test::InputRow;
using pointer_test::kStagePixels;
using pointer_test::stageFocalLength;

constexpr double kDegrees = 3.14159265358979323846 / 180.0;
// Where the drags start (pixels); "p" lies at (40, 0).
constexpr SPOINT kDragStart{45, 5};

class Drag3DTest : public pointer_test::Pointer3DTest {
protected:
    // The movie on a stage of one device unit a pixel, the pointer at the
    // start; unless flat, "p" gets its 3D record.
    void begin(bool flat, double z, double rotationX, double rotationY)
    {
        TearDown();
        SetUp();
        playWithDeviceUnit(20);
        ASSERT_FALSE(HasFatalFailure());
        startScript();
        if (!flat)
            place3D("p", z, rotationX, rotationY);
        pointerTo(kDragStart);
    }
    void pointerTo(SPOINT pixels)
    {
        const InputRow row{script->tick() + 1, CorePlayer::kMouseMove, pixels.x, pixels.y, 0, 0};
        script->replay({&row, 1});
    }
    // x, y and z of "p" as its display object reads them (pixels).
    struct Position {
        double x, y, z;
    };
    Position position()
    {
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        return {display("p")->get_x(), display("p")->get_y(), display("p")->get_z()};
    }
    // A stage point (pixels) on the plane of "p", in its twips.
    SPOINT onPlane(SPOINT pixels)
    {
        player->globalToLocalPoint(node("p"), &pixels, true);
        return pixels;
    }
    ScriptThread* timeline() { return node("p")->thread.value(); }
};

// A pushed-back plane seen from the eye: a stage point s lies at
// centre + (s - centre) / shrink on the plane's parent coordinates.
double shrinkAt(double z)
{
    const double focal = stageFocalLength();
    return focal / (focal + z);
}

const SPOINT kPointerPath[] = {{60, 20}, {52, 33}, {30, 10}, {47, 4}, {71, 38}};

TEST_F(Drag3DTest, TheGrabbedPointStaysUnderThePointer)
{
    const struct Row {
        const char* what;
        bool flat;
        double z, rotationX, rotationY;
        bool lock;
    } rows[] = {
        {"flat sprite", true, 0, 0, 0, false},
        {"flat sprite, centre lock", true, 0, 0, 0, true},
        {"3D record at z 0", false, 0, 0, 0, false},
        {"pushed back", false, 100, 0, 0, false},
        {"pushed back, centre lock", false, 100, 0, 0, true},
        {"pulled forward", false, -30, 0, 0, false},
        {"tilted about x", false, 20, 35, 0, false},
        {"turned about y, centre lock", false, 0, 0, -25, true},
        {"turned about y", false, 50, 0, 30, false},
    };
    const double centre = kStagePixels / 2.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        begin(row.flat, row.z, row.rotationX, row.rotationY);
        ASSERT_FALSE(HasFatalFailure());
        player->startDrag(timeline(), row.lock, false, 0, 0, 0, 0);
        // Moving within a plane turned by rx about x and ry about y changes
        // z by these parts of the moves along x and y.
        const double zPerX = -std::tan(row.rotationY * kDegrees);
        const double zPerY = std::tan(row.rotationX * kDegrees);
        const bool straight = row.rotationX == 0 && row.rotationY == 0;
        const double shrink = shrinkAt(row.z);
        // The 2D path maps exact pixels to twips; the plane rounds to twips.
        const double tolerance = row.flat ? 0 : 0.1;
        for (const SPOINT& pointer : kPointerPath) {
            SCOPED_TRACE(std::to_string(pointer.x) + "," + std::to_string(pointer.y));
            const SPOINT anchor = player->m_dragLast;
            const SPOINT grabbed = row.lock ? SPOINT{0, 0} : onPlane(anchor);
            const Position before = position();
            pointerTo(pointer);
            const Position after = position();

            const SPOINT under = onPlane(pointer);
            EXPECT_NEAR(under.x, grabbed.x, 2) << "the grabbed point is under the pointer";
            EXPECT_NEAR(under.y, grabbed.y, 2) << "the grabbed point is under the pointer";
            EXPECT_NEAR(after.z - before.z, (after.x - before.x) * zPerX + (after.y - before.y) * zPerY, 0.1)
                << "the sprite moves within its plane";
            EXPECT_EQ(player->m_dragLast.x, pointer.x);
            EXPECT_EQ(player->m_dragLast.y, pointer.y);
            if (straight) {
                const double x = row.lock ? centre + (pointer.x - centre) / shrink
                                          : before.x + (pointer.x - anchor.x) / shrink;
                const double y = row.lock ? centre + (pointer.y - centre) / shrink
                                          : before.y + (pointer.y - anchor.y) / shrink;
                EXPECT_NEAR(after.x, x, tolerance);
                EXPECT_NEAR(after.y, y, tolerance);
                EXPECT_NEAR(after.z, row.z, 1e-4);
            }
        }
        EXPECT_EQ(display("p")->is3D(), !row.flat) << "a flat sprite stays flat";
        player->stopDrag();
    }
}

TEST_F(Drag3DTest, AConstraintClampsXAndYAndKeepsTheAnchorOfAClampedCoordinate)
{
    // x from 30 to 55, y from 0 to 20 pixels of the parent.
    constexpr double kLeft = 30, kTop = 0, kRight = 55, kBottom = 20;
    const struct Row {
        const char* what;
        double z;
        bool lock;
    } rows[] = {
        {"3D record at z 0", 0, false},
        {"pushed back", 100, false},
        {"pushed back, centre lock", 100, true},
        {"pulled forward, centre lock", -30, true},
    };
    const SPOINT path[] = {{48, 8}, {60, 9}, {50, 9}, {44, 20}, {20, 30}, {45, 12}, {90, -10}, {47, 6}};
    const double centre = kStagePixels / 2.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        begin(false, row.z, 0, 0);
        ASSERT_FALSE(HasFatalFailure());
        player->startDrag(timeline(), row.lock, true, static_cast<int32_t>(kLeft), static_cast<int32_t>(kTop),
                          static_cast<int32_t>(kRight), static_cast<int32_t>(kBottom));
        const double shrink = shrinkAt(row.z);
        SPOINT anchor = kDragStart;
        for (const SPOINT& pointer : path) {
            SCOPED_TRACE(std::to_string(pointer.x) + "," + std::to_string(pointer.y));
            const Position before = position();
            pointerTo(pointer);
            const Position after = position();
            const double freeX = row.lock ? centre + (pointer.x - centre) / shrink
                                          : before.x + (pointer.x - anchor.x) / shrink;
            const double freeY = row.lock ? centre + (pointer.y - centre) / shrink
                                          : before.y + (pointer.y - anchor.y) / shrink;
            const bool clampedX = freeX < kLeft || freeX > kRight;
            const bool clampedY = freeY < kTop || freeY > kBottom;
            EXPECT_NEAR(after.x, std::clamp(freeX, kLeft, kRight), clampedX ? 0 : 0.1);
            EXPECT_NEAR(after.y, std::clamp(freeY, kTop, kBottom), clampedY ? 0 : 0.1);
            EXPECT_NEAR(after.z, row.z, 1e-4);
            if (!clampedX || row.lock)
                anchor.x = pointer.x;
            if (!clampedY || row.lock)
                anchor.y = pointer.y;
            EXPECT_EQ(player->m_dragLast.x, anchor.x);
            EXPECT_EQ(player->m_dragLast.y, anchor.y);
        }
        player->stopDrag();
    }
}

}  // namespace drag_3d_test
