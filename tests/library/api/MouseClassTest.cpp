// zinth.ui.Mouse as content uses it: new Mouse() is refused with
// ArgumentError 2012; the cursor takes exactly the five MouseCursor values
// (another case is ArgumentError 2008, null TypeError 2007) and reads back
// what was set, a state out of range reading as "auto"; hide and show reach
// the player's pointer; native cursors are not offered.
#include "tests/library/api/EventClassesFixture.h"

#include "player/core/CorePlayer.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace mouse_class_test {

class MouseClassTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        EventClassesFixture::SetUp();
        mouse = apiClass("zinth.ui.Mouse");
        ASSERT_NE(mouse, nullptr);
    }
    Raised setCursor(Atom value)
    {
        return raised([&] { toplevel->setPublicProperty(mouse, "cursor", value); });
    }
    std::string cursor() { return printed(read(mouse, "cursor")); }

    ScriptObject* mouse = nullptr;
};

TEST_F(MouseClassTest, NewMouseIsRefusedBeforeAnyConstructorRuns)
{
    auto* cls = dynamic_cast<ClassClosure*>(mouse);
    ASSERT_NE(cls, nullptr);
    Atom argv[] = {cls->toAtom()};
    const Raised r = raised([&] { cls->construct(0, argv); });
    EXPECT_EQ(r.className, "ArgumentError");
    EXPECT_EQ(r.id, 2012);
}

TEST_F(MouseClassTest, TheCursorTakesTheFiveValuesAndReadsThemBack)
{
    EXPECT_EQ(cursor(), "auto");
    const char* names[] = {"auto", "arrow", "button", "hand", "ibeam"};
    for (int32_t state = 4; state >= 0; --state) {
        SCOPED_TRACE(names[state]);
        EXPECT_FALSE(setCursor(core->internConstantCString(names[state])->toAtom()).raised);
        EXPECT_EQ(cursor(), names[state]);
        EXPECT_EQ(player->scriptCursor(), state) << "the view chooses from the state";
    }
    const struct {
        Atom value;
        const char* className;
        int32_t id;
    } refused[] = {{core->internConstantCString("Hand")->toAtom(), "ArgumentError", 2008},
                   {core->internConstantCString("")->toAtom(), "ArgumentError", 2008},
                   {kNullStringAtom, "TypeError", 2007}};
    EXPECT_FALSE(setCursor(core->internConstantCString("hand")->toAtom()).raised);
    for (const auto& row : refused) {
        const Raised r = setCursor(row.value);
        EXPECT_EQ(r.className, row.className);
        EXPECT_EQ(r.id, row.id);
        EXPECT_EQ(cursor(), "hand") << "a refused value changes nothing";
    }
    // A state from elsewhere that names no value reads as auto, and is reset.
    player->setScriptCursor(9);
    EXPECT_EQ(cursor(), "auto");
    EXPECT_EQ(player->scriptCursor(), 0);
}

TEST_F(MouseClassTest, HideAndShowReachThePointerAndNativeCursorsAreNotOffered)
{
    call(mouse, "hide");
    EXPECT_FALSE(lastError.raised);
    EXPECT_TRUE(player->mouseHidden());
    call(mouse, "show");
    EXPECT_FALSE(player->mouseHidden());
    EXPECT_EQ(read(mouse, "supportsCursor"), kFalseAtom) << "the headless view shows no cursor";
    EXPECT_EQ(read(mouse, "supportsNativeCursor"), kFalseAtom);
    call(mouse, "registerCursor", {core->internConstantCString("mine")->toAtom(), kNullObjectAtom});
    EXPECT_FALSE(lastError.raised);
    call(mouse, "unregisterCursor", {core->internConstantCString("mine")->toAtom()});
    EXPECT_FALSE(lastError.raised);
    EXPECT_EQ(read(mouse, "supportsNativeCursor"), kFalseAtom);
}

}  // namespace mouse_class_test
}  // namespace tolvane
