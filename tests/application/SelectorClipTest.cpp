// The object selector clips (S_95 as objeto1, S_92 as objeto2) under clicks through the
// player's pointer input: each click shows the next frame, 10 goes to the blank 11 and 11 back
// to 1; a clip entering frame 1 registers its click listener again, which the closure cache
// makes the same listener, so it stays one and a click stays one step; a click on one
// selector changes no other.
#include "tests/application/ApplicationMovieTest.h"

#include "api/events/EventDispatcherObject.h"

#include <gtest/gtest.h>

#include <string>

namespace application_test {

// The frame a selector shows after one click on frame f (1 to 11).
int32_t frameAfterClick(int32_t f)
{
    return f > 10 ? 1 : f + 1;
}

class SelectorClipTest : public ApplicationMovieTest {
protected:
    // Whether the clip has exactly one live "click" listener.
    bool oneClickListener(MovieClipObject* selector)
    {
        tolvane::EventDispatcherObject::ResolvedListener resolved;
        return selector->resolveSingleListener(interned("click"), &resolved) && resolved.node != nullptr;
    }
};

TEST_F(SelectorClipTest, ClicksStepThroughTheVariantsAndTheBlankFrame)
{
    // Rows: the frame the clip is sent to first (0: as created), the clicks, the frame shown.
    const struct {
        int32_t start;
        int32_t clicks;
        int32_t shown;
    } rows[] = {
        {0, 0, 1},   {0, 1, 2},   {11, 0, 11}, {11, 1, 1},  {11, 2, 2},  {11, 3, 3},  {11, 5, 5},
        {11, 9, 9},  {11, 10, 10}, {11, 11, 11}, {11, 22, 11}, {10, 1, 11}, {5, 11, 5}, {1, 10, 11},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("from " + std::to_string(row.start) + ", " + std::to_string(row.clicks) + " clicks");
        TearDown();
        SetUp();
        start();
        ASSERT_FALSE(HasFatalFailure());
        MovieClipObject* selector = clip("objeto1");
        MovieClipObject* other = clip("objeto2");
        ASSERT_EQ(selector->get_currentFrame(), 1);
        if (row.start) {
            gotoFrame(selector, row.start, false);
            tick();
        }
        // The frames the rule gives, click by click.
        int32_t expected = row.start ? row.start : 1;
        for (int32_t k = 0; k < row.clicks; ++k) {
            tap("objeto1");
            expected = frameAfterClick(expected);
            ASSERT_EQ(selector->get_currentFrame(), expected) << "after click " << k + 1;
        }
        EXPECT_EQ(selector->get_currentFrame(), row.shown);
        tick(3);
        EXPECT_EQ(selector->get_currentFrame(), row.shown) << "the clip rests where the clicks left it";
        EXPECT_TRUE(oneClickListener(selector));
        EXPECT_EQ(other->get_currentFrame(), 1) << "a click on one selector changes no other";
        EXPECT_TRUE(oneClickListener(other));
        EXPECT_EQ(trace->text, "");
    }
}

TEST_F(SelectorClipTest, EveryEntryToFrameOneRegistersTheSameListenerAgain)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    MovieClipObject* selector = clip("objeto1");
    gotoFrame(selector, 11, false);
    tick();
    // 22 clicks pass frame 1 twice; each entry ran the frame's script, which stops the clip and
    // adds fmoverframe bound to it once more.
    int32_t entries = 0;
    for (int32_t k = 0; k < 22; ++k) {
        tap("objeto1");
        entries += selector->get_currentFrame() == 1 ? 1 : 0;
        ASSERT_TRUE(oneClickListener(selector)) << "after click " << k + 1;
    }
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(selector->get_currentFrame(), 11);
    // Both selectors, other frames: still one click, one step.
    for (const char* name : {"objeto2", "objeto1"}) {
        MovieClipObject* c = clip(name);
        const int32_t before = c->get_currentFrame();
        tap(name);
        EXPECT_EQ(c->get_currentFrame(), frameAfterClick(before)) << name;
        EXPECT_TRUE(oneClickListener(c)) << name;
    }
    EXPECT_EQ(trace->text, "");
}

// A selector whose mouseEnabled is off takes no click: the click on its square goes to the
// main timeline above it, and the selector stays; turned on again, it steps.
TEST_F(SelectorClipTest, ASelectorWithMouseEnabledOffLetsTheClickPassToTheTimelineAbove)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    MovieClipObject* selector = clip("objeto1");
    selector->set_mouseEnabled(false);
    for (int k = 0; k < 3; ++k)
        tap("objeto1");
    EXPECT_EQ(selector->get_currentFrame(), 1);
    const ClipPlace& p = placeOf("objeto1");
    SObject* hit = list->hitTest(SPOINT{p.x + kBoxPixels / 2, p.y + kBoxPixels / 2}, 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->getScriptObject(), static_cast<tolvane::ScriptObject*>(document));
    selector->set_mouseEnabled(true);
    tap("objeto1");
    EXPECT_EQ(selector->get_currentFrame(), 2);
    EXPECT_EQ(trace->text, "");
}

}  // namespace application_test
