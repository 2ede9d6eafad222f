// The Sprite natives: graphics, button mode and the tabEnabled default it
// gives, the drag bounds handed to the player (truncated and saturated),
// the streaming-sound transform of the sprite's timeline, hit area, drop
// target and the binding of named timeline children.
#include "api.ids.h"
#include "tests/api/display/DisplayFixture.h"

#include "api/display/GraphicsObject.h"
#include "api/display/SpriteObject.h"
#include "api/media/SoundTransformObject.h"
#include "player/core/CorePlayer.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundStreamState.h"
#include "tests/support/vmcore/SpecialDoubles.h"

#include <climits>
#include <memory>

namespace tolvane {
namespace sprite_natives_test {

using special_doubles::kInfinity;
using special_doubles::kNaN;

// Drags and sound transforms act on the timeline of a sprite's node, so this fixture gives each
// sprite made by sprite() a ScriptThread of its own. The fixture keeps those timelines in an array
// registered as a collector root, because a local pointer is gone once sprite() returns.
class SpriteNatives : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The root covers the whole array by address and size, so slots filled later are seen
        // without registering again. It needs the gc from the base SetUp, hence the early return
        // when that failed.
        m_timelinesRoot = std::make_unique<Krgc::GCRoot>(gc, &m_timelines, sizeof m_timelines);
    }
    void TearDown() override
    {
        // Ends a drag a test left running, before its timeline is let go. The player can be null
        // here when SetUp stopped early.
        if (CorePlayer* p = player.get())
            p->stopDrag();
        // The slots are emptied and the root released before the base TearDown, since the root was
        // made on the base's gc.
        m_timelines = {};
        m_timelinesRoot.reset();
        DisplayFixture::TearDown();
    }
    // A sprite on a node of its own, the node the root of a new timeline.
    SpriteObject* sprite(SObject* parent = nullptr)
    {
        SpriteObject* made = make<SpriteObject>(kSpriteClassId, parent);
        auto* timeline = new (gc) ScriptThread(player.get());
        // The index wraps at eight: a ninth sprite in one test would take slot 0, and the first
        // timeline would no longer be held by this array.
        m_timelines.list[m_timelineCount++ % 8] = timeline;
        // The link is made in both directions: the sprite finds its timeline through the node, and
        // the timeline knows the node as its root.
        made->node()->thread = timeline;
        timeline->setRootNode(made->node());
        return made;
    }
    static constexpr int32_t kSpriteClassId = 431;

private:
    struct Timelines {
        ScriptThread* list[8];
    } m_timelines = {};
    int m_timelineCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_timelinesRoot;
};

TEST_F(SpriteNatives, DragBoundsAreTruncatedSaturatedAndKeptInTwips)
{
    // Right and bottom are summed as doubles, then truncated toward zero: 10.7 + 100.5 = 111.2
    // gives 111, and 111 * 20 = 2220 twips. Truncating the parts first would give 110. Summing
    // first also makes -1e12 + 1e12 exactly 0, where saturated parts would give -1. NaN becomes 0,
    // the twips saturate a second time, and a negative height leaves bottom below top.
    const struct {
        double x, y, width, height;
        int32_t pixels[4];
        int32_t twips[4];  // left, top, right, bottom
    } cases[] = {
        {10.7, 20.2, 100.5, 50, {10, 20, 111, 70}, {200, 400, 2220, 1400}},
        {-10.7, -0.5, 5, 0.25, {-10, 0, -5, 0}, {-200, 0, -100, 0}},
        {1e12, 0, 1, 1, {INT32_MAX, 0, INT32_MAX, 1}, {INT32_MAX, 0, INT32_MAX, 20}},
        {-1e12, 0, 1e12, 1, {INT32_MIN, 0, 0, 1}, {INT32_MIN, 0, 0, 20}},
        {0, 0, 1e12, -1e12, {0, 0, INT32_MAX, INT32_MIN}, {0, 0, INT32_MAX, INT32_MIN}},
        {kNaN, kInfinity, 1, 1, {0, INT32_MAX, 0, INT32_MAX}, {0, INT32_MAX, 0, INT32_MAX}},
    };
    SpriteObject* s = sprite();
    for (const auto& c : cases) {
        RectangleObject* bounds = rectangle(c.x, c.y, c.width, c.height);
        int32_t pixels[4];
        SpriteObject::dragBoundsPixels(bounds, pixels);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pixels[i], c.pixels[i]) << c.x << " " << i;
        ASSERT_FALSE(run([&] { s->startDrag(true, bounds); }).raised);
        const CorePlayer::DragRecord& drag = player->dragRecord();
        // The record names the timeline of the sprite's node, not the sprite object.
        EXPECT_EQ(drag.timeline, s->node()->thread.value());
        EXPECT_TRUE(drag.lockCenter);
        EXPECT_TRUE(drag.bounded);
        EXPECT_EQ(drag.boundsTwips.xmin, c.twips[0]) << c.x;
        EXPECT_EQ(drag.boundsTwips.ymin, c.twips[1]) << c.x;
        EXPECT_EQ(drag.boundsTwips.xmax, c.twips[2]) << c.x;
        EXPECT_EQ(drag.boundsTwips.ymax, c.twips[3]) << c.x;
    }
}

TEST_F(SpriteNatives, UnboundedDragAnotherSpriteReplacesItAndAnySpriteStopsIt)
{
    SpriteObject* first = sprite();
    SpriteObject* second = sprite();
    // This drag has bounds so that the zeros checked below show the second drag clearing them, not
    // just leaving them unset.
    run([&] { first->startDrag(false, rectangle(1, 2, 3, 4)); });
    run([&] { second->startDrag(false, nullptr); });
    const CorePlayer::DragRecord& drag = player->dragRecord();
    EXPECT_EQ(drag.timeline, second->node()->thread.value());
    EXPECT_FALSE(drag.bounded);
    EXPECT_FALSE(drag.lockCenter);
    EXPECT_EQ(drag.boundsTwips.xmin, 0);
    EXPECT_EQ(drag.boundsTwips.xmax, 0);
    EXPECT_EQ(drag.boundsTwips.ymin, 0);
    EXPECT_EQ(drag.boundsTwips.ymax, 0);
    // The first sprite is not the one being dragged, yet its call ends the drag: the player keeps
    // a single record.
    run([&] { first->stopDrag(); });
    EXPECT_EQ(player->dragRecord().timeline, nullptr);

    // A sprite whose node has no timeline is ignored.
    SpriteObject* bare = make<SpriteObject>(kSpriteClassId);
    // The record is already empty after the stop above, so a timeline appearing here could only
    // come from this call.
    run([&] { bare->startDrag(true, nullptr); });
    EXPECT_EQ(player->dragRecord().timeline, nullptr);
}

TEST_F(SpriteNatives, GraphicsIsOneObjectDrawingIntoTheSpritesNode)
{
    SpriteObject* s = sprite();
    GraphicsObject* first = nullptr;
    GraphicsObject* second = nullptr;
    ASSERT_FALSE(run([&] { first = s->get_graphics(); }).raised);
    run([&] { second = s->get_graphics(); });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->node(), s->node());
    EXPECT_NE(sprite()->get_graphics(), first);
}

TEST_F(SpriteNatives, ButtonModeIsTheTabEnabledDefault)
{
    // (A tabEnabled set through the classic property overrides it; that
    // property is read through the node's movie, which these nodes lack.)
    SpriteObject* s = sprite();
    const struct {
        bool set;
        bool reads;
    } steps[] = {{false, false}, {true, true}, {true, true}, {false, false}, {true, true}};
    // The steps set true twice in a row and return to false, so both a repeated value and a change
    // in either direction are covered.
    for (const auto& step : steps) {
        run([&] { s->set_buttonMode(step.set); });
        EXPECT_EQ(s->get_buttonMode(), step.reads);
        EXPECT_EQ(s->get_tabEnabled(), step.reads);
    }
}

TEST_F(SpriteNatives, SoundTransformReadsTheTimelinesTransformInWholePercents)
{
    SpriteObject* s = sprite();
    SoundTransformObject* fresh = nullptr;
    ASSERT_FALSE(run([&] { fresh = s->get_soundTransform(); }).raised);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->get_volume(), 1.0);
    EXPECT_EQ(fresh->get_leftToLeft(), 1.0);
    EXPECT_EQ(fresh->get_rightToRight(), 1.0);
    EXPECT_EQ(fresh->get_leftToRight(), 0.0);
    EXPECT_EQ(fresh->get_rightToLeft(), 0.0);

    const struct {
        double volume;
        double reads;
        // The volume is stored as a whole percent, truncated toward zero: 0.555 is 55.5 percent,
        // stored as 55 and read back as 0.55; -0.019 is -1.9 percent, stored as -1. A negative
        // volume is kept, and 1e12 saturates to INT32_MAX.
        int32_t stored;
    } cases[] = {{0.555, 0.55, 55}, {1.0, 1.0, 100}, {-0.019, -0.01, -1}, {1e12, INT32_MAX / 100.0, INT32_MAX}};
    for (const auto& c : cases) {
        fresh->set_volume(c.volume);
        ASSERT_FALSE(run([&] { s->set_soundTransform(fresh); }).raised);
        EXPECT_EQ(s->node()->thread.value()->getSoundStreamState()->m_xform.volume, c.stored) << c.volume;
        SoundTransformObject* back = nullptr;
        run([&] { back = s->get_soundTransform(); });
        // Each read builds a new object from the timeline's numbers, so the script's own transform
        // is not handed back.
        EXPECT_NE(back, fresh);
        EXPECT_DOUBLE_EQ(back->get_volume(), c.reads) << c.volume;
    }

    const Thrown thrown = run([&] { s->set_soundTransform(nullptr); });
    EXPECT_EQ(thrown.id, 2007);
    EXPECT_EQ(thrown.className, "TypeError");
    // The message names the parameter soundTransform, while the button's setter calls it
    // sndTransform.
    EXPECT_EQ(thrown.message, "Error #2007: Parameter soundTransform must be non-null.");
}

TEST_F(SpriteNatives, HitAreaDropTargetAndHandCursorDefault)
{
    SpriteObject* s = sprite();
    SpriteObject* area = sprite();
    EXPECT_EQ(s->get_hitArea(), nullptr);
    run([&] { s->set_hitArea(area); });
    EXPECT_EQ(s->get_hitArea(), area);
    // Null is a valid hit area and removes the one set before, unlike the null sound transform,
    // which raises.
    run([&] { s->set_hitArea(nullptr); });
    EXPECT_EQ(s->get_hitArea(), nullptr);

    EXPECT_EQ(s->get_dropTarget(), nullptr);
    // Set straight on the node, without a drag, to show that the getter reads it from there.
    s->node()->setDropTarget(area);
    EXPECT_EQ(s->get_dropTarget(), area);

    // Never set: true.
    EXPECT_TRUE(s->get_useHandCursor());
}

TEST_F(SpriteNatives, ConstructChildrenLeavesChildrenWithObjectsUnboundAndMarksTheSprite)
{
    SpriteObject* s = sprite();
    DisplayObject* scripted = displayObject(s->node());
    // The name gives the child something it could be bound under; without it the undefined
    // property below would prove nothing.
    ASSERT_FALSE(run([&] { scripted->set_name(name("scripted")); }).raised);
    // A node without a character: the player makes no object for it.
    SObject* plain = newNode(s->node());

    // Checked clear first, so that the flag seen afterwards must come from constructChildren.
    EXPECT_EQ(s->flags() & SpriteObject::kChildrenConstructed, 0u);
    ASSERT_FALSE(run([&] { s->constructChildren(); }).raised);
    EXPECT_NE(s->flags() & SpriteObject::kChildrenConstructed, 0u);
    // The child that had its object keeps it and is not bound again; a child
    // for which the player makes no object is not bound either.
    EXPECT_EQ(scripted->node()->getScriptObject(), scripted);
    Atom bound = kUndefinedAtom;
    run([&] { bound = toplevel->getPublicProperty(s, "scripted"); });
    EXPECT_EQ(bound, kUndefinedAtom);
    EXPECT_EQ(plain->getScriptObject(), nullptr);
}

}  // namespace sprite_natives_test
}  // namespace tolvane
