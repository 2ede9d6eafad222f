// Gesture records: the first record of a sequence chooses the receiver by
// hit test and the records that continue it go to the same node until a
// record starts a new sequence or the node is gone.
#include "tests/player/core/InputTest.h"

#include <gtest/gtest.h>

namespace {


// The fixture puts sprite A at (10, 10) and sprite B at (20, 20), so a record's stage position
// decides which one a hit test can find. The tests send records through gesture() and then check
// the receiver with gestureTarget() and the delivered events, in order, with joined().
class GestureInputTest : public InputTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first because the next lines add nodes to its tree.
        InputTest::SetUp();
        a = tree->add(nullptr, SCharacter::kSprite, "A", {}, 10, 10);
        b = tree->add(nullptr, SCharacter::kSprite, "B", {}, 20, 20);
    }
    // Sends one record and returns whether it was dispatched. prevented starts as true, so the
    // check passes only if the call itself writes false, even for records that are not dispatched.
    bool gesture(const char* type, int32_t x, int32_t y, bool continuation)
    {
        tolvane::GestureEventData record;
        record.stageX = x;
        record.stageY = y;
        record.phaseBits = continuation ? 1 : 2;
        bool prevented = true;
        const bool dispatched = input->processGestureEvent(tree->list, type, record, continuation, &prevented);
        EXPECT_FALSE(prevented) << "nothing cancels in these cases";
        return dispatched;
    }
    SObject* a = nullptr;
    SObject* b = nullptr;
};

TEST_F(GestureInputTest, ASequenceKeepsItsReceiver)
{
    struct Step {
        const char* type;
        int32_t x;
        int32_t y;
        bool continuation;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* expected;
    };
    // Positions are picked so that a wrong hit test would show. The lone gestureRotate lies over B
    // yet must reach the stage, and the continuations at (90, 90) lie over neither sprite yet must
    // reach A.
    const Case cases[] = {
        {"a pan from A over B stays on A until a new sequence",
         {{"gesturePan", 10, 10, false}, {"gesturePan", 20, 20, true}, {"gesturePan", 20, 20, true},
          {"gesturePan", 20, 20, false}},
         "gesturePan A, gesturePan A, gesturePan A, gesturePan B"},
        {"empty stage goes to the stage", {{"gestureZoom", 90, 90, false}}, "gestureZoom stage"},
        {"a continuation of a sequence on the stage stays there", {{"gestureRotate", 20, 20, true}}, "gestureRotate stage"},
        {"each type reaches the receiver",
         {{"gestureSwipe", 10, 10, false}, {"gestureTwoFingerTap", 90, 90, true}, {"gesturePressAndTap", 90, 90, true}},
         "gestureSwipe A, gestureTwoFingerTap A, gesturePressAndTap A"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        input->events.clear();
        // Each case starts outside any sequence.
        input->processGestureEvent(tree->list, "gestureZoom", tolvane::GestureEventData{}, false, nullptr);
        // Drops the resetting gestureZoom, which would otherwise come first in joined().
        input->events.clear();
        tree->hits.erase({0, 0});
        for (const Step& s : k.steps)
            EXPECT_TRUE(gesture(s.type, s.x, s.y, s.continuation));
        EXPECT_EQ(input->joined(), k.expected);
    }
}

TEST_F(GestureInputTest, AReceiverThatIsGoneIsReplacedByHitTest)
{
    SObject* doomed = tree->add(nullptr, SCharacter::kSprite, "D", {}, 30, 30);
    EXPECT_TRUE(gesture("gesturePan", 30, 30, false));
    EXPECT_EQ(input->gestureTarget(), doomed);
    tree->destroy(doomed);
    gc->collect();
    EXPECT_EQ(input->gestureTarget(), nullptr) << "the weak reference let the node go";
    // This is a continuation, so with D alive it would have stayed on D; it reaches B only because
    // the receiver is gone and (20, 20) is hit tested.
    EXPECT_TRUE(gesture("gesturePan", 20, 20, true));
    EXPECT_EQ(input->joined(), "gesturePan D, gesturePan B");
    EXPECT_EQ(input->gestureTarget(), b);
}

TEST_F(GestureInputTest, NothingReachesScriptWhilePausedOrWithoutADisplayObject)
{
    input->withoutObject.insert(a);
    EXPECT_FALSE(gesture("gesturePan", 10, 10, false)) << "the receiver has no display object";
    EXPECT_EQ(input->gestureTarget(), a) << "the receiver is still chosen";
    input->m_paused = true;
    // The record starts a new sequence over B, so choosing a receiver here would move the target
    // from A to B.
    EXPECT_FALSE(gesture("gesturePan", 20, 20, false));
    EXPECT_EQ(input->gestureTarget(), a) << "a paused player does not even choose";
    EXPECT_EQ(input->joined(), "");
}

}  // namespace
