// The default perspective projection a placed movie root gets through the
// core player: 55 degrees over the stage of the node's movie (else its
// parent's, else 500 x 500 pixels), in the render units of the surface the
// node draws into; none without a surface, and a second one replaces the
// first (freed once: clean under the asan preset).
#include "tests/player/core/CoreTest.h"

#include "tests/player/core/ChildAtDepth.h"

#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/Viewport3D.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace node_projection_line_test {

constexpr uint16_t kShapeId = 1;
constexpr uint16_t kShapeDepth = 1;
constexpr double kFieldOfView55 = 55 * 0.017453292519943295;

// A player whose nodes get surfaces (none while noSurfaces is set).
class SurfacePlayer final : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    coreplayer::Surface* newSurface(SObject* node) override
    {
        if (noSurfaces)
            return nullptr;
        auto* surface = new coreplayer::Surface(node->getSurfaceDisplayList(), this);
        surface->addRef();
        return surface;
    }
    bool noSurfaces = false;
};

class NodeProjectionLineTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        player.reset(new SurfacePlayer(&globals, gc));
        surfaces = static_cast<SurfacePlayer*>(player.get());
        ASSERT_TRUE(player->enteredRuntime());
    }
    // A movie with one shape; its placed shape node (the movie in *movie).
    SObject* placedNode(ScriptPlayer** movie)
    {
        swftest::SwfMovieBuilder b;
        b.version(9).frameRect({0, 11000, 0, 8000});
        b.add(swftest::squareShape(kShapeId, 10, swftest::FillStyle::solid({255, 0, 0, 255})));
        b.add(swftest::placeObject(kShapeId, kShapeDepth)).add(swftest::showFrame()).add(swftest::end());
        file = b.bytes();
        *movie = coreplayer_test::loadRootMovie(player.get(), file);
        return *movie ? childAtDepth((*movie)->rootNode(), kShapeDepth) : nullptr;
    }

    std::vector<uint8_t> file;
    SurfacePlayer* surfaces = nullptr;
};

// A node of no timeline: under the given parent, or alone.
SObject* timelessNode(Krgc::GC* gc, SObject* parent)
{
    auto* node = new (gc) SObject();
    if (parent)
        parent->addChild(node);
    return node;
}

TEST_F(NodeProjectionLineTest, DefaultViewportOverTheNodesStage)
{
    enum Whose { kOwnMovie, kParentsMovie, kNone };
    struct Row {
        const char* name;
        swftest::Rect stage;
        Whose whose;
        int32_t unitSize;
        int32_t halfWidth, halfHeight;
        float centerX, centerY;
    };
    const Row rows[] = {
        {"550 x 400 stage at unit 1", {0, 11000, 0, 8000}, kOwnMovie, 1, 275, 200, 275, 200},
        {"550 x 400 stage at unit 4", {0, 11000, 0, 8000}, kOwnMovie, 4, 1100, 800, 275, 200},
        {"offset 200 x 100 stage at unit 1", {-2000, 2000, 1000, 3000}, kOwnMovie, 1, 100, 50, 100, 50},
        {"parent's 200 x 100 stage at unit 2", {0, 4000, 0, 2000}, kParentsMovie, 2, 200, 100, 100, 50},
        {"no movie: 500 x 500 at unit 4", {0, 4000, 0, 2000}, kNone, 4, 1000, 1000, 250, 250},
    };
    ScriptPlayer* movie = nullptr;
    SObject* shape = placedNode(&movie);
    ASSERT_NE(shape, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        movie->m_frameRect = SRECT{row.stage.xmin, row.stage.xmax, row.stage.ymin, row.stage.ymax};
        SObject* node = row.whose == kOwnMovie ? shape : timelessNode(gc, row.whose == kParentsMovie ? shape : nullptr);
        // The surface the node draws into gives the unit size.
        SubDisp* target = node->getOrCreateSurface();
        ASSERT_NE(target, nullptr);
        target->oversampling = row.unitSize;

        player->setDefaultProjection(node);
        const Viewport3D* v = node->ext().viewport3D;
        ASSERT_NE(v, nullptr);
        EXPECT_DOUBLE_EQ(v->fieldOfView, kFieldOfView55);
        EXPECT_EQ(v->scale, static_cast<float>(row.unitSize));
        EXPECT_EQ(v->halfWidth, row.halfWidth);
        EXPECT_EQ(v->halfHeight, row.halfHeight);
        EXPECT_FLOAT_EQ(v->centerX, row.centerX);
        EXPECT_FLOAT_EQ(v->centerY, row.centerY);
        // The perspective puts the focal plane at halfWidth x cot(27.5).
        const double cot = std::cos(kFieldOfView55 / 2) / std::sin(kFieldOfView55 / 2);
        EXPECT_NEAR(v->focalLength, row.halfWidth * cot, 1e-3 * row.halfWidth);
        EXPECT_TRUE(v->computed);
    }
}

TEST_F(NodeProjectionLineTest, SecondViewportReplacesTheFirstAndNoSurfaceGivesNone)
{
    ScriptPlayer* movie = nullptr;
    SObject* node = placedNode(&movie);
    ASSERT_NE(node, nullptr);
    player->setDefaultProjection(node);
    const Viewport3D* first = node->ext().viewport3D;
    ASSERT_NE(first, nullptr);
    const int32_t firstHalfWidth = first->halfWidth;
    player->setDefaultProjection(node);
    const Viewport3D* second = node->ext().viewport3D;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->halfWidth, firstHalfWidth);

    surfaces->noSurfaces = true;
    SObject* bare = timelessNode(gc, node);
    player->setDefaultProjection(bare);
    EXPECT_EQ(bare->ext().viewport3D, nullptr);
    player->setDefaultProjection(nullptr);
}

}  // namespace node_projection_line_test
