// Timer and video events: TimerEvent's printed form, clone and redraw
// request; the video events' read-only fields, lost by Event's clone.
#include "tests/library/api/EventClassesFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace timer_video_events_test {

constexpr int32_t kVideoEventId = 284;
constexpr int32_t kTimerEventId = 285;
constexpr int32_t kStageVideoEventId = 288;
constexpr int32_t kStageVideoAvailabilityEventId = 289;

using TimerVideoEventsTest = EventClassesFixture;

TEST_F(TimerVideoEventsTest, TimerEventPrintsClonesAndRequestsARedraw)
{
    EventObject* timer = newEvent(kTimerEventId, {str("timer")});
    ASSERT_NE(timer, nullptr);
    const char* expected = "[TimerEvent type=\"timer\" bubbles=false cancelable=false eventPhase=2]";
    EXPECT_EQ(printed(timer), expected);
    ScriptObject* copy = keep(atomToObject(call(timer, "clone")));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, timer);
    EXPECT_TRUE(toplevel->isInstanceOfClassId(copy->toAtom(), kTimerEventId));
    EXPECT_EQ(printed(copy), expected);
    player->m_updateAfterEvent = false;
    call(timer, "updateAfterEvent");
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_TRUE(player->m_updateAfterEvent);
}

TEST_F(TimerVideoEventsTest, VideoEventsKeepReadOnlyFieldsThatTheirClonesLose)
{
    const struct Row {
        int32_t classId;
        const char* type;
        const char* field;
        const char* value;
    } rows[] = {{kVideoEventId, "renderState", "status", "accelerated"},
                {kStageVideoEventId, "renderState", "colorSpace", "BT.709"},
                {kStageVideoAvailabilityEventId, "stageVideoAvailability", "availability", "available"}};
    for (const Row& row : rows) {
        const Atom value = str(row.value);
        EventObject* e = row.classId == kStageVideoEventId
                             ? newEvent(row.classId, {str(row.type), kFalseAtom, kFalseAtom, str("software"), value})
                             : newEvent(row.classId, {str(row.type), kFalseAtom, kFalseAtom, value});
        ASSERT_NE(e, nullptr) << row.field;
        EXPECT_EQ(read(e, row.field), value) << row.field;
        const std::string plain = std::string("[Event type=\"") + row.type +
                                  "\" bubbles=false cancelable=false eventPhase=2]";
        EXPECT_EQ(printed(e), plain) << row.field;
        ScriptObject* copy = keep(atomToObject(call(e, "clone")));
        ASSERT_NE(copy, nullptr) << row.field;
        EXPECT_FALSE(toplevel->isInstanceOfClassId(copy->toAtom(), row.classId)) << row.field;
        EXPECT_EQ(raised([&] { toplevel->getPublicProperty(copy, row.field); }).id, 1069) << row.field;
        const Raised write = raised([&] { toplevel->setPublicProperty(e, row.field, str("x")); });
        EXPECT_EQ(write.className, "ReferenceError") << row.field;
        EXPECT_EQ(write.id, 1074) << row.field;
    }
    EventObject* stage = newEvent(kStageVideoEventId, {str("renderState"), kFalseAtom, kFalseAtom, str("software")});
    EXPECT_EQ(printed(read(stage, "status")), "software");
    EXPECT_EQ(read(stage, "colorSpace"), kNullStringAtom);
}

}  // namespace timer_video_events_test
}  // namespace tolvane
