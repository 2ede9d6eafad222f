// MouseEvent as content and the player build it: the defaults of a type-only
// event, the stage position from the local one (NaN, no interactive target,
// whole twips, saturation), clone, the printed form and the redraw request.
#include "tests/library/api/EventClassesFixture.h"

#include "api.ids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tolvane {
namespace mouse_event_test {

constexpr int32_t kMouseEventId = 266;
constexpr int32_t kInteractiveObjectId = 406;
constexpr int32_t kDisplayObjectId = 345;

class MouseEventTest : public EventClassesFixture {
protected:
    // A mouse event built as the player builds it, with all fourteen values.
    MouseEventObject* mouseEvent(const char* type, double localX, double localY, ScriptObject* related = nullptr)
    {
        ClassClosure* cls = toplevel->resolveClassById(kMouseEventId);
        ScriptObject* made = nullptr;
        lastError = raised([&] {
            made = toplevel->constructWithSignature(cls, "Sbbnnobbbbibbi", core->internConstantCString(type), 1, 0,
                                                    localX, localY, related, 1, 0, 1, 0, -3, 0, 1, 2);
        });
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return dynamic_cast<MouseEventObject*>(keep(made));
    }
    // An instance of an API display class, without a node.
    EventDispatcherObject* displayObject(int32_t classId)
    {
        return static_cast<EventDispatcherObject*>(instanceWithoutConstructor(classId));
    }
    double number(ScriptObject* object, const char* name) { return core->atomToNumber(read(object, name)); }
};

TEST_F(MouseEventTest, ATypeOnlyEventBubblesWithNaNPositions)
{
    auto* e = dynamic_cast<MouseEventObject*>(newEvent(kMouseEventId, {str("click")}));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->get_bubbles());
    EXPECT_FALSE(e->get_cancelable());
    for (const char* name : {"localX", "localY", "stageX", "stageY"})
        EXPECT_TRUE(std::isnan(number(e, name))) << name;
    for (const char* name : {"delta", "clickCount"})
        EXPECT_EQ(number(e, name), 0) << name;
    EXPECT_EQ(read(e, "relatedObject"), kNullObjectAtom);
    const std::string text = printed(e);
    EXPECT_EQ(text.rfind("[MouseEvent type=\"click\" bubbles=true cancelable=false eventPhase=2 localX=NaN", 0), 0u)
        << text;
    EXPECT_EQ(text.substr(text.size() - std::string(" clickCount=0]").size()), " clickCount=0]") << text;

    construct(kMouseEventId, {kNullStringAtom});
    EXPECT_EQ(lastError.className, "TypeError");
    EXPECT_EQ(lastError.id, 2007);
}

TEST_F(MouseEventTest, TheStagePositionFollowsTheLocalOneInWholeTwips)
{
    EventDispatcherObject* interactive = displayObject(kInteractiveObjectId);
    EventDispatcherObject* plainDisplay = displayObject(kDisplayObjectId);
    const double nan = std::nan("");
    const struct Row {
        const char* what;
        double localX;
        double localY;
        EventDispatcherObject* target;
        double stageX;  // NaN: expected NaN
        double stageY;
    } rows[] = {
        {"20.8 twips truncate to 20", 1.04, 2.0, interactive, 1.0, 2.0},
        {"10.07 maps through 201 twips", 10.07, -0.07, interactive, 10.05, -0.05},
        {"localY NaN makes both NaN", 3.0, nan, interactive, nan, nan},
        {"localX NaN makes both NaN", nan, 3.0, interactive, nan, nan},
        {"a target that is not interactive", 5.0, 6.0, plainDisplay, 0.0, 0.0},
        {"an undispatched event", 5.0, 6.0, nullptr, 0.0, 0.0},
        {"a huge local position saturates", 1e12, -1e12, interactive, 2147483647 / 20.0, -2147483648.0 / 20.0},
    };
    for (const Row& row : rows) {
        MouseEventObject* e = mouseEvent("mouseMove", row.localX, row.localY);
        ASSERT_NE(e, nullptr) << row.what;
        e->target = row.target;
        const double x = number(e, "stageX");
        const double y = number(e, "stageY");
        expectStagePosition(x, y, row.stageX, row.stageY, row.what);
    }
}

TEST_F(MouseEventTest, TheSignatureFillsEveryFieldAndCloneKeepsAllButInaccessibility)
{
    EventDispatcherObject* related = displayObject(kInteractiveObjectId);
    MouseEventObject* e = mouseEvent("click", 4.5, 6.25, related);
    ASSERT_NE(e, nullptr);
    lastError = raised([&] { toplevel->setPublicProperty(e, "isRelatedObjectInaccessible", kTrueAtom); });
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(read(e, "isRelatedObjectInaccessible"), kTrueAtom);

    auto* copy = dynamic_cast<MouseEventObject*>(keep(atomToObject(call(e, "clone"))));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, e);
    const struct Row {
        const char* name;
        const char* value;
    } rows[] = {{"type", "click"},   {"bubbles", "true"},     {"cancelable", "false"}, {"localX", "4.5"},
                {"localY", "6.25"},  {"ctrlKey", "true"},     {"altKey", "false"},     {"shiftKey", "true"},
                {"buttonDown", "false"}, {"delta", "-3"},     {"commandKey", "false"}, {"controlKey", "true"},
                {"clickCount", "2"}, {"isRelatedObjectInaccessible", "false"}};
    for (const Row& row : rows)
        EXPECT_EQ(printed(read(copy, row.name)), row.value) << row.name;
    EXPECT_EQ(read(copy, "relatedObject"), related->toAtom());
    EXPECT_EQ(copy->get_target(), kNullObjectAtom);
}

TEST_F(MouseEventTest, UpdateAfterEventOnlyRaisesThePlayersRequest)
{
    MouseEventObject* e = mouseEvent("click", 0, 0);
    ASSERT_NE(e, nullptr);
    player->m_updateAfterEvent = false;
    call(e, "updateAfterEvent");
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_TRUE(player->m_updateAfterEvent);
}

}  // namespace mouse_event_test
}  // namespace tolvane
