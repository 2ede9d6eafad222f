// Dragging on a played movie through the input script: the dragged sprite
// follows the pointer with and without the centre lock, a zero-width
// constraint fixes x and keeps the anchor where the node stopped, the
// dragged sprite is never its own drop target, the drop target path names a
// named timeline, and a node taken off the stage ends the drag. Touch drags
// do the same for one touch id each, beside the mouse drag.
#include "tests/player/core/PointerTest.h"

#include "api/display/SpriteObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/text/ZinthString.h"
#include "player/swf/ScriptThread.h"

#include <cstring>

namespace pointer_test {

using coreplayer_test::InputRow;

class DragTest : public PointerTest {
protected:
    void SetUp() override
    {
        PointerTest::SetUp();
        if (HasFatalFailure())
            return;
        playMovie();
        startScript();
    }
    void move(int32_t x, int32_t y)
    {
        const InputRow row{script->tick() + 1, CorePlayer::kMouseMove, x, y, 0, 0};
        script->replay({&row, 1});
    }
    SPOINT position(const char* name) { return SPOINT{node(name)->matrix.tx, node(name)->matrix.ty}; }
    ScriptThread* timelineOf(const char* name) { return node(name)->thread.value(); }
};

TEST_F(DragTest, TheSpriteFollowsThePointerWithAndWithoutTheCentreLock)
{
    const struct {
        bool lock;
        SPOINT first;   // after a move to (70, 30), twips
        SPOINT second;  // after a move to (72, 31)
    } cases[] = {
        {true, {70 * 20, 30 * 20}, {72 * 20, 31 * 20}},
        {false, {(40 + 25) * 20, 25 * 20}, {(40 + 27) * 20, 26 * 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock);
        MATRIX home = node("p")->matrix;
        home.tx = 40 * 20;
        home.ty = 0;
        node("p")->setMatrix(home);
        move(45, 5);
        player->startDrag(timelineOf("p"), c.lock, false, 0, 0, 0, 0);
        EXPECT_EQ(player->m_dragNode, node("p"));
        EXPECT_EQ(player->dragRecord().timeline, timelineOf("p"));
        move(70, 30);
        EXPECT_EQ(position("p").x, c.first.x);
        EXPECT_EQ(position("p").y, c.first.y);
        move(72, 31);
        EXPECT_EQ(position("p").x, c.second.x);
        EXPECT_EQ(position("p").y, c.second.y);
        player->stopDrag();
        EXPECT_EQ(player->m_dragNode, nullptr);
        EXPECT_EQ(player->dragRecord().timeline, nullptr);
        move(90, 90);
        EXPECT_EQ(position("p").x, c.second.x) << "no drag, no move";
    }
}

TEST_F(DragTest, AZeroWidthConstraintFixesXAndKeepsTheAnchorAtTheEdge)
{
    move(45, 5);
    // x from 40 to 40, y from 0 to 50 pixels.
    player->startDrag(timelineOf("p"), false, true, 40, 0, 40, 50);
    const struct {
        const char* what;
        int32_t x, y;
        SPOINT node;
        SPOINT anchor;
    } steps[] = {
        {"right and down: x stays", 60, 10, {800, 100}, {45, 10}},
        {"below the rectangle: y stops at its edge", 60, 80, {800, 1000}, {45, 55}},
        {"back above the anchor at the edge: the node moves at once", 60, 50, {800, 900}, {45, 50}},
        {"left beyond: x still fixed", 0, 50, {800, 900}, {45, 50}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        move(s.x, s.y);
        EXPECT_EQ(position("p").x, s.node.x);
        EXPECT_EQ(position("p").y, s.node.y);
        EXPECT_EQ(player->m_dragLast.x, s.anchor.x);
        EXPECT_EQ(player->m_dragLast.y, s.anchor.y);
        EXPECT_EQ(player->m_mousePos.x, s.anchor.x) << "the pointer follows the node";
    }
}

TEST_F(DragTest, TheDraggedSpriteIsNeverItsOwnDropTarget)
{
    // p is dragged with the pointer on its child c: what lies below p.
    move(45, 5);
    player->startDrag(timelineOf("p"), false, false, 0, 0, 0, 0);
    move(46, 5);
    const SObjectExtension& e = node("p")->ext();
    EXPECT_EQ(e.dropTarget, 0u) << "only p's own children were under the pointer";
    EXPECT_EQ(e.dropTargetPath, nullptr);
    // Over a: a is below; its timeline root (the movie's root) has no name.
    move(10, 10);
    EXPECT_EQ(node("p")->ext().dropTarget, reinterpret_cast<uintptr_t>(object("a")));
    EXPECT_EQ(node("p")->ext().dropTargetPath, nullptr);
    EXPECT_NE(node("p")->flags & SObject::Visible, 0u) << "visible again after the hit test";
    player->stopDrag();
}

TEST_F(DragTest, TheDropTargetPathNamesTheTimelineOfTheObjectBelow)
{
    // A drawing-less sprite of its own timeline, on the stage under the
    // movie's root, dragged over c (whose timeline is p's, named "p").
    auto* dragged = keep(new (gc) SObject());
    matrixSet(&dragged->matrix, 1, 0, 0, 1, 0, 0);
    dragged->flags |= SObject::Visible;
    auto* timeline = keep(new (gc) ScriptThread(player.get()));
    dragged->thread = timeline;
    timeline->setRootNode(dragged);
    movie->rootNode()->addChild(dragged);
    move(80, 80);
    player->startDrag(timeline, true, false, 0, 0, 0, 0);
    move(45, 5);
    EXPECT_EQ(dragged->ext().dropTarget, reinterpret_cast<uintptr_t>(object("c")));
    const char* path = dragged->ext().dropTargetPath;
    ASSERT_NE(path, nullptr);
    ZinthString expected;
    ASSERT_TRUE(player->buildTargetPath(expected, node("c")->thread.value(), '/', true));
    EXPECT_STREQ(path, expected.buffer()) << "the slash path of c's timeline";
    // Over a, whose timeline root (the movie's) has no name: no path.
    move(10, 10);
    EXPECT_EQ(dragged->ext().dropTarget, reinterpret_cast<uintptr_t>(object("a")));
    EXPECT_EQ(dragged->ext().dropTargetPath, nullptr);
    player->stopDrag();
    dragged->setDropTarget(nullptr);
}

TEST_F(DragTest, ANodeTakenOffTheStageEndsTheDragAtTheNextMove)
{
    move(45, 5);
    player->startDrag(timelineOf("p"), false, false, 0, 0, 0, 0);
    move(50, 10);
    ASSERT_EQ(player->m_dragNode, node("p"));
    DisplayList::removeChild(player.get(), node("p"), false);
    move(60, 20);
    EXPECT_EQ(player->m_dragNode, nullptr);
    EXPECT_EQ(player->dragRecord().timeline, nullptr);
}

class TouchDragTest : public DragTest {
protected:
    static constexpr int kTouch = coreplayer_test::InputScript::kTouchRow;
    static constexpr int32_t kId = 7;
    void touch(int32_t id, uint8_t phases, int32_t x, int32_t y)
    {
        const InputRow row{script->tick() + 1, kTouch, x, y, id, phases};
        script->replay({&row, 1});
    }
    void touchMove(int32_t id, int32_t x, int32_t y) { touch(id, CorePlayer::kTouchMove, x, y); }
    tolvane::SpriteObject* sprite(const char* name)
    {
        auto* s = dynamic_cast<tolvane::SpriteObject*>(object(name));
        EXPECT_NE(s, nullptr) << name;
        return s;
    }
    SPOINT anchorOf(int32_t id)
    {
        CorePlayer::TouchPointState* state = player->touchPoint(id);
        return state ? state->drag.last : SPOINT{-1, -1};
    }
};

TEST_F(TouchDragTest, TheSpriteNativeDragsByItsTouchIdWithAndWithoutTheCentreLock)
{
    const struct {
        bool lock;
        SPOINT first;   // after touch kId moves to (70, 30), twips
        SPOINT second;  // after it moves to (72, 31)
    } cases[] = {
        {true, {70 * 20, 30 * 20}, {72 * 20, 31 * 20}},
        {false, {(40 + 25) * 20, 25 * 20}, {(40 + 27) * 20, 26 * 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock);
        MATRIX home = node("p")->matrix;
        home.tx = 40 * 20;
        home.ty = 0;
        node("p")->setMatrix(home);
        touch(kId, CorePlayer::kTouchBegin, 45, 5);
        touch(kId + 1, CorePlayer::kTouchBegin, 10, 10);
        {
            tolvane::MethodFrameGuard running(core, toplevel->codeContext());
            sprite("p")->startTouchDrag(kId, c.lock, nullptr);
        }
        EXPECT_EQ(player->touchDragNode(kId), node("p"));
        EXPECT_EQ(player->touchDragNode(kId + 1), nullptr);
        touchMove(kId + 1, 90, 90);
        EXPECT_EQ(position("p").x, 40 * 20) << "another touch moves nothing";
        touchMove(kId, 70, 30);
        EXPECT_EQ(position("p").x, c.first.x);
        EXPECT_EQ(position("p").y, c.first.y);
        touchMove(kId, 72, 31);
        EXPECT_EQ(position("p").x, c.second.x);
        EXPECT_EQ(position("p").y, c.second.y);
        EXPECT_EQ(player->m_dragNode, nullptr) << "the player's own drag state is restored";
        {
            tolvane::MethodFrameGuard running(core, toplevel->codeContext());
            sprite("p")->stopTouchDrag(kId);
        }
        EXPECT_EQ(player->touchDragNode(kId), nullptr);
        touchMove(kId, 90, 90);
        EXPECT_EQ(position("p").x, c.second.x) << "no drag, no move";
        touch(kId, CorePlayer::kTouchEnd, 90, 90);
        touch(kId + 1, CorePlayer::kTouchEnd, 90, 90);
    }
}

TEST_F(TouchDragTest, AnIdWithoutATouchStartsNothing)
{
    player->startTouchDrag(kId, timelineOf("p"), true, false, 0, 0, 0, 0);
    EXPECT_EQ(player->touchDragNode(kId), nullptr);
    EXPECT_EQ(node("p")->flags & SObject::DragLockCenter, 0u) << "the node is left as it was";
    SPOINT point{70, 30};
    player->updateTouchDrag(kId, &point);
    player->stopTouchDrag(kId);
    EXPECT_EQ(position("p").x, 40 * 20);
    EXPECT_EQ(point.x, 70);
}

TEST_F(TouchDragTest, AMouseDragAndATouchDragRunTogether)
{
    // The mouse drags p; touch kId drags a sprite of its own timeline.
    auto* other = keep(new (gc) SObject());
    matrixSet(&other->matrix, 1, 0, 0, 1, 0, 0);
    other->flags |= SObject::Visible;
    auto* timeline = keep(new (gc) ScriptThread(player.get()));
    other->thread = timeline;
    timeline->setRootNode(other);
    movie->rootNode()->addChild(other);
    move(45, 5);
    player->startDrag(timelineOf("p"), false, false, 0, 0, 0, 0);
    touch(kId, CorePlayer::kTouchBegin, 80, 80);
    player->startTouchDrag(kId, timeline, true, false, 0, 0, 0, 0);
    touchMove(kId, 60, 70);
    move(47, 6);
    touchMove(kId, 62, 70);
    EXPECT_EQ(other->matrix.tx, 62 * 20);
    EXPECT_EQ(other->matrix.ty, 70 * 20);
    EXPECT_EQ(position("p").x, (40 + 2) * 20) << "the mouse drag kept its own anchor";
    EXPECT_EQ(position("p").y, 1 * 20);
    EXPECT_EQ(player->m_dragNode, node("p"));
    EXPECT_EQ(player->m_dragLast.x, 47);
    EXPECT_EQ(player->m_mousePos.x, 47) << "the pointer is the mouse's again";
    player->stopDrag();
    player->stopTouchDrag(kId);
    touch(kId, CorePlayer::kTouchEnd, 62, 70);
}

TEST_F(TouchDragTest, AZeroWidthConstraintFixesXAndTheTouchAnchorFollowsTheNode)
{
    touch(kId, CorePlayer::kTouchBegin, 45, 5);
    // x from 40 to 40, y from 0 to 50 pixels.
    player->startTouchDrag(kId, timelineOf("p"), false, true, 40, 0, 40, 50);
    const struct {
        const char* what;
        int32_t x, y;
        SPOINT node;
        SPOINT anchor;
    } steps[] = {
        {"right and down: x stays", 60, 10, {800, 100}, {45, 10}},
        {"below the rectangle: y stops at its edge", 60, 80, {800, 1000}, {45, 55}},
        {"back above the anchor at the edge: the node moves at once", 60, 50, {800, 900}, {45, 50}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        touchMove(kId, s.x, s.y);
        EXPECT_EQ(position("p").x, s.node.x);
        EXPECT_EQ(position("p").y, s.node.y);
        EXPECT_EQ(anchorOf(kId).x, s.anchor.x);
        EXPECT_EQ(anchorOf(kId).y, s.anchor.y);
    }
    touch(kId, CorePlayer::kTouchEnd, 60, 50);
    EXPECT_EQ(player->touchDragNode(kId), nullptr) << "the touch's end ends its drag";
}

TEST_F(TouchDragTest, StoppingSetsTheDropTargetUnderTheTouchAndALeftNodeEndsTheDrag)
{
    touch(kId, CorePlayer::kTouchBegin, 45, 5);
    player->startTouchDrag(kId, timelineOf("p"), false, false, 0, 0, 0, 0);
    touchMove(kId, 10, 10);
    player->stopTouchDrag(kId);
    EXPECT_EQ(node("p")->ext().dropTarget, reinterpret_cast<uintptr_t>(object("a"))) << "a lies under the touch";
    EXPECT_EQ(player->touchDragNode(kId), nullptr);

    player->startTouchDrag(kId, timelineOf("p"), false, false, 0, 0, 0, 0);
    touchMove(kId, 12, 12);
    ASSERT_EQ(player->touchDragNode(kId), node("p"));
    DisplayList::removeChild(player.get(), node("p"), false);
    touchMove(kId, 20, 20);
    EXPECT_EQ(player->touchDragNode(kId), nullptr);
    touch(kId, CorePlayer::kTouchEnd, 20, 20);
}

}  // namespace pointer_test
