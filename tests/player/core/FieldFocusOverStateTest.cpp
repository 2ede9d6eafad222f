// A text field that takes the focus while the pointer rests on it leaves
// the display list's primary pointer record "over, not pressed": the press
// that gave the field its caret went to the text, so releasing it or
// dragging off the field is no button release or drag-out. A focus change
// with the pointer elsewhere, or on a field that already has the caret,
// leaves the record as it was. Played through a real core player on a
// built SWF 8 movie with one bordered input field.
#include "player/core/CorePlayer.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/buttons/ButtonTrack.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "tests/player/core/EditTextMovie.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace field_focus_over_state_test {

// The field: 200 x 20 pixels placed 50 pixels down (EditTextMovie moves a
// depth 1000 twips down).
constexpr uint16_t kFieldDepth = 1;
constexpr SPOINT kInside{50, 60};
constexpr SPOINT kBelow{50, 120};
constexpr SPOINT kRightOf{260, 60};

std::vector<uint8_t> oneFieldMovie()
{
    swftest::DefineEditText field;
    field.id = 1;
    field.bounds = {0, 200 * 20, 0, 20 * 20, {}};
    field.border = true;
    field.initialText = "text";
    return editTextMovie(8, {{kFieldDepth, "field", field}});
}

class FieldFocusOverStateTest : public EditTextStageTest {
protected:
    void SetUp() override
    {
        EditTextStageTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(loadMovie(oneFieldMovie()));
        ASSERT_EQ(list, player->mainDisplayList());
        list->refreshTree();
        field = at(kFieldDepth);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(engineOf(field), nullptr);
    }
    // The record as the view leaves it when the pointer pressed on the
    // field it was over.
    void pressedOverField()
    {
        list->buttonTrack[0].state = ButtonTrack::kOverDown;
    }
    int32_t primaryState() const { return list->buttonTrack[0].state; }
    SObject* caretField() { return DisplayListFocus(player.get(), list).textFocus(); }

    SObject* field = nullptr;
};

enum class FocusBy { kPointerPress, kScript };

TEST_F(FieldFocusOverStateTest, TheFocusTakenUnderThePointerLeavesTheRecordOverAndNotPressed)
{
    const struct {
        const char* what;
        FocusBy by;
        SPOINT pointer;
        int32_t wantState;
    } rows[] = {
        {"a press inside the field", FocusBy::kPointerPress, kInside, ButtonTrack::kOverUp},
        {"script focus with the pointer over the field", FocusBy::kScript, kInside, ButtonTrack::kOverUp},
        {"script focus with the pointer below the field", FocusBy::kScript, kBelow, ButtonTrack::kOverDown},
        {"script focus with the pointer right of the field", FocusBy::kScript, kRightOf, ButtonTrack::kOverDown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        player->setFocus(nullptr);
        ASSERT_EQ(caretField(), nullptr);
        pressedOverField();
        player->setPointerPosition(row.pointer);
        if (row.by == FocusBy::kPointerPress)
            player->CorePlayer::processMouseEvent(list, CorePlayer::kMouseDown, row.pointer.x, row.pointer.y, 1,
                                                  nullptr);
        else
            player->setFocus(field);
        EXPECT_EQ(caretField(), field);
        EXPECT_EQ(primaryState(), row.wantState);
        if (row.by == FocusBy::kPointerPress)
            player->CorePlayer::processMouseEvent(list, CorePlayer::kMouseUp, row.pointer.x, row.pointer.y, 1,
                                                  nullptr);
    }
}

TEST_F(FieldFocusOverStateTest, AFieldThatHasTheCaretAlreadyLeavesTheRecordAlone)
{
    player->setPointerPosition(kBelow);
    player->setFocus(field);
    ASSERT_EQ(caretField(), field);
    pressedOverField();
    player->setPointerPosition(kInside);
    DisplayListFocus(player.get(), list).setFocusNode(field, 0, DisplayListFocus::kReasonPointer, true);
    EXPECT_EQ(caretField(), field);
    EXPECT_EQ(primaryState(), ButtonTrack::kOverDown);
}

}  // namespace field_focus_over_state_test
