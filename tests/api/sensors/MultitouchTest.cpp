// Multitouch as content reads it, on players answering the multitouch hooks
// differently: the input-mode table and its errors, the pass through none,
// the support bits, the touch points, the gesture vector made anew per read,
// and the refused construction.
#include "tests/library/api/EventClassesFixture.h"

#include "player/core/CorePlayer.h"
#include "vm/values/vectors/VectorObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace multitouch_test {

// Drives the static properties of the Multitouch class through script-level reads and writes while
// setting the test player's answers directly from C++. The fixture looks the class up once per
// test, touchPlayer chooses what the platform supports, and the read helpers turn the results into
// C++ values for comparison. Support and input mode are separate player state, so the order in
// which a test sets them decides the outcome. This list serves as both the player's answer and the
// expected result, order included.
const std::vector<std::string> kFiveGestures = {"gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap",
                                                "gestureSwipe"};

class MultitouchTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        EventClassesFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lookup would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        multitouch = apiClassNamed("zinth.ui.Multitouch");
        ASSERT_NE(multitouch, nullptr);
    }
    // In support, 1 gives touch events alone and 3 adds gestures. The current input mode is left
    // as it was.
    void touchPlayer(int support, int points)
    {
        player->multitouchSupport = support;
        player->touchPoints = points;
        player->gestureNames = kFiveGestures;
    }
    std::string mode() { return printed(read(multitouch, "inputMode")); }
    Raised setMode(Atom value)
    {
        return raised([&] { toplevel->setPublicProperty(multitouch, "inputMode", value); });
    }
    Atom str(const char* value) { return core->newStringFromUtf8CString(value)->toAtom(); }
    // A null list comes back as an empty vector, so tests that expect null compare the atom itself
    // instead.
    std::vector<std::string> gestures()
    {
        const Atom value = read(multitouch, "supportedGestures");
        std::vector<std::string> names;
        if (!isNonNullObject(value))
            return names;
        auto* vector = dynamic_cast<ObjectVectorObject*>(atomToObject(value));
        EXPECT_NE(vector, nullptr);
        // A value of another type has already failed the expectation above; testing the pointer
        // here keeps the loop from dereferencing null.
        for (uint32_t i = 0; vector && i < vector->get_length(); ++i)
            names.push_back(printed(vector->getUintProperty(i)));
        return names;
    }

    ClassClosure* multitouch = nullptr;
};

TEST_F(MultitouchTest, ATouchPlayerReadsGestureModeBothSupportsFivePointsAndFiveGestures)
{
    touchPlayer(3, 5);
    player->setInputMode(CorePlayer::kInputGesture);
    EXPECT_EQ(mode(), "gesture");
    EXPECT_EQ(read(multitouch, "supportsTouchEvents"), kTrueAtom);
    EXPECT_EQ(read(multitouch, "supportsGestureEvents"), kTrueAtom);
    EXPECT_EQ(core->atomToNumber(read(multitouch, "maxTouchPoints")), 5);
    EXPECT_EQ(gestures(), kFiveGestures);
    // Each read is a new vector: changing one leaves the next read whole.
    const Atom first = read(multitouch, "supportedGestures");
    ASSERT_TRUE(isNonNullObject(first));
    // If reads shared one vector, this cut would leave the next read with one name instead of
    // five.
    dynamic_cast<ObjectVectorObject*>(atomToObject(first))->setLength(1);
    EXPECT_NE(read(multitouch, "supportedGestures"), first);
    EXPECT_EQ(gestures(), kFiveGestures);
}

TEST_F(MultitouchTest, APlayerWithoutMultitouchAnswersNothing)
{
    // touchPlayer is not called here, so these are the player's initial answers.
    EXPECT_EQ(mode(), "none");
    EXPECT_EQ(read(multitouch, "supportsTouchEvents"), kFalseAtom);
    EXPECT_EQ(read(multitouch, "supportsGestureEvents"), kFalseAtom);
    EXPECT_EQ(core->atomToNumber(read(multitouch, "maxTouchPoints")), 0);
    EXPECT_EQ(read(multitouch, "supportedGestures"), kNullObjectAtom);
}

TEST_F(MultitouchTest, SettingTheInputMode)
{
    struct Row {
        int support;
        const char* start;
        const char* set;  // null: the null value
        const char* errorClass;
        int32_t error;
        const char* after;
    };
    // In the fourth row the mode starts at touchPoint, drops to none, and the gesture request is
    // then refused without an error, so none remains. Null and unknown names throw before that
    // drop, so the starting mode survives; names are case-sensitive.
    const Row rows[] = {
        {3, "none", "gesture", "", 0, "gesture"},
        {3, "gesture", "touchPoint", "", 0, "touchPoint"},
        {3, "touchPoint", "none", "", 0, "none"},
        // The platform refuses gestures: the pass through none stays.
        {1, "touchPoint", "gesture", "", 0, "none"},
        {3, "gesture", nullptr, "TypeError", 2007, "gesture"},
        {3, "gesture", "TouchPoint", "ArgumentError", 2008, "gesture"},
        {3, "touchPoint", "GESTURE", "ArgumentError", 2008, "touchPoint"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.start << " -> " << (row.set ? row.set : "null"));
        touchPlayer(3, 5);
        player->setInputMode(0);
        ASSERT_TRUE(setMode(str(row.start)).id == 0);
        // Support narrows only after the starting mode is in place, since that step needs full
        // support.
        player->multitouchSupport = row.support;
        const Raised r = setMode(row.set ? str(row.set) : kNullObjectAtom);
        EXPECT_EQ(r.raised ? r.className : std::string(), row.errorClass);
        EXPECT_EQ(r.raised ? r.id : 0, row.error);
        EXPECT_EQ(mode(), row.after);
    }
}

TEST_F(MultitouchTest, TheSameModeDoesNotPassThroughNone)
{
    // A player that would refuse the mode now: setting the current one
    // leaves it, as no pass through none happens.
    touchPlayer(3, 5);
    player->setInputMode(CorePlayer::kInputGesture);
    // With support 1, a pass through none would end in none, as in the table's refused row.
    player->multitouchSupport = 1;
    EXPECT_FALSE(setMode(str("gesture")).raised);
    EXPECT_EQ(mode(), "gesture");
}

TEST_F(MultitouchTest, WithoutGestureSupportTheListIsNullAndAModeOutsideTheTableThrowsOnRead)
{
    touchPlayer(1, 2);
    EXPECT_EQ(read(multitouch, "supportedGestures"), kNullObjectAtom);
    // Writing the member directly plants a value that no mode name maps to, so the getter has to
    // throw.
    player->m_inputMode = 7;
    const Raised r = raised([&] { toplevel->getPublicProperty(multitouch, "inputMode"); });
    EXPECT_EQ(r.className, "ArgumentError");
    EXPECT_EQ(r.id, 2008);
    player->m_inputMode = 0;
}

TEST_F(MultitouchTest, ConstructionIsRefused)
{
    // The helper returns null when construction throws and leaves the error in lastError, which
    // the next lines read.
    EXPECT_EQ(constructNamed("zinth.ui.Multitouch", {}), nullptr);
    EXPECT_EQ(lastError.className, "ArgumentError");
    EXPECT_EQ(lastError.id, 2012);
}

}  // namespace multitouch_test
}  // namespace tolvane
