// The focused text field across a timeline rewind, on a built classic movie
// played by a real core player: frame 1 places field "first" at depth 1,
// frame 2 replaces it with field "second" there. With "second" focused and
// a selection made, going back to frame 1 replays the first frame: the
// field placed anew at the depth takes the selection and the focus back when
// its variable name is the focused one's (case aside), and nothing when it
// names another variable. The saved state serves that one rebuild only.
#include "player/core/CorePlayer.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/player/core/EditTextMovie.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/classic/RichEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace field_rewind_focus_test {

constexpr uint16_t kFirstId = 1;
constexpr uint16_t kSecondId = 2;
constexpr int32_t kDepth = 1;

swftest::DefineEditText field(uint16_t id, const char* variable)
{
    swftest::DefineEditText text;
    text.id = id;
    text.bounds = {0, 4000, 0, 400, {}};
    text.border = true;
    text.variableName = variable;
    text.initialText = "abcdef";
    return text;
}

std::vector<uint8_t> rewindMovie(const char* secondVariable)
{
    swftest::SwfMovieBuilder b;
    b.version(8).frameRate(0x1800);
    b.frameRect({0, 400 * 20, 0, 400 * 20, {}});
    b.add(swftest::defineEditText(field(kFirstId, "name")));
    b.add(swftest::defineEditText(field(kSecondId, secondVariable)));
    swftest::PlaceObject2 first;
    first.depth = kDepth;
    first.characterId = kFirstId;
    first.name = "first";
    b.add(swftest::placeObject2(first)).add(swftest::showFrame());
    swftest::PlaceObject2 second = first;
    second.characterId = kSecondId;
    second.name = "second";
    b.add(swftest::removeObject2(kDepth)).add(swftest::placeObject2(second)).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class FieldRewindFocusTest : public EditTextStageTest {
protected:
    SObject* textFocus() { return DisplayListFocus(player.get(), list).textFocus(); }
};

TEST_F(FieldRewindFocusTest, AFieldPlacedAgainByARewindTakesTheFocusedFieldsStateByItsVariableName)
{
    const struct Row {
        const char* secondVariable;
        bool restored;
    } rows[] = {{"name", true}, {"NAME", true}, {"other", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.secondVariable);
        ASSERT_NO_FATAL_FAILURE(loadMovie(rewindMovie(row.secondVariable)));
        movie->gotoFrameAndStop(1);
        ASSERT_EQ(movie->m_currentFrame, 1);
        SObject* second = at(kDepth);
        RichEdit* secondField = engineOf(second);
        ASSERT_NE(secondField, nullptr);
        ASSERT_EQ(engineText(secondField), "abcdef");
        DisplayListFocus(player.get(), list).setFocus(second, DisplayListFocus::kReasonScript, false, 0);
        ASSERT_EQ(textFocus(), second);
        secondField->setSelection(2, 4, true, false, false, true);
        ASSERT_EQ(secondField->selStart, 2);

        movie->gotoFrameAndStop(0);
        ASSERT_EQ(movie->m_currentFrame, 0);
        SObject* first = at(kDepth);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first, second) << "the replay placed a new field";
        RichEdit* firstField = engineOf(first);
        ASSERT_NE(firstField, nullptr);
        EXPECT_EQ(firstField->selStart == 2 && firstField->selEnd == 4, row.restored);
        EXPECT_EQ(textFocus() == first, row.restored);
        EXPECT_EQ(list->focusNode.value() == first, row.restored);
        EXPECT_EQ(list->savedTextFocus.variableName, nullptr) << "the state served the rebuild only";

        // A later change of the selection stays: the state is not taken
        // back at the next measurement.
        firstField->setSelection(0, 1, true, false, false, true);
        firstField->updateFromVariable();
        EXPECT_EQ(firstField->selEnd, 1);
        player->unloadAll(false);
        movie = nullptr;
    }
}

}  // namespace field_rewind_focus_test
