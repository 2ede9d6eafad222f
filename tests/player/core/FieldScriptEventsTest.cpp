// The script side of a text field's input, played headless by the core
// player: a SWF 10 movie whose timeline places an input field and an HTML
// field with an "event:" link, and whose document class (fieldapp/) traces
// the keyDown, textInput, change and link events that reach it. Each placed
// field is a TextField named by its placement, the target of its events. A click
// focuses the field; typed keys give keyDown, textInput and change in that
// order; a textInput listener that prevents the default keeps the
// character out; a keyDown listener that prevents it skips the key's
// typing; a click on the link raises "link" with the text after "event:".
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "corefield.ids.h"

#include "player/core/input/DisplayListFocus.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/swf/SCharacter.h"
#include "tests/player/core/MemoryStage.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/classic/RichEdit.h"
#include "vm/abc/AbcLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace field_script_events_test {

constexpr int32_t kStagePixels = 200;
constexpr uint16_t kInputId = 1;
constexpr uint16_t kLinkId = 2;
// Where the fields sit (pixels); 150 x 20 each.
constexpr int32_t kInputTop = 50;
constexpr int32_t kLinkTop = 100;
constexpr int32_t kLeft = 10;

std::vector<uint8_t> fieldMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(20 << 8);
    b.frameRect({0, kStagePixels * 20, 0, kStagePixels * 20, {}});
    b.add(swftest::fileAttributes());
    swftest::DefineEditText input;
    input.id = kInputId;
    input.bounds = {0, 150 * 20, 0, 20 * 20, {}};
    input.initialText = "ab";
    // The border brings a background: a field is hit where it draws.
    input.border = true;
    b.add(swftest::defineEditText(input));
    swftest::DefineEditText link = input;
    link.id = kLinkId;
    link.html = true;
    link.readOnly = true;
    link.initialText = "<a href=\"event:hello\">go</a>";
    b.add(swftest::defineEditText(link));
    const struct {
        uint16_t id;
        int32_t top;
        const char* name;
    } places[] = {{kInputId, kInputTop, "field"}, {kLinkId, kLinkTop, "linked"}};
    uint16_t depth = 1;
    for (const auto& place : places) {
        swftest::PlaceObject2 p;
        p.depth = depth++;
        p.characterId = place.id;
        p.matrix = swftest::Matrix::translation(kLeft * 20, place.top * 20);
        p.name = place.name;
        b.add(swftest::placeObject2(p));
    }
    b.add(swftest::doAbc2(0, "corefield", stub));
    const swftest::AssetEntry entries[] = {{0, "FieldApp"}};
    b.add(swftest::symbolClass(entries));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

ZinthKey typed(char c)
{
    return ZinthKey(static_cast<unsigned char>(c), false, false, false, false, false, false, false, true, 0);
}

class FieldScriptEventsTest : public coreplayer_test::BlockMovieTest {
protected:
    FieldScriptEventsTest() : BlockMovieTest(&tolvane::aot::corefield::kAbcInfo) {}
    void SetUp() override
    {
        BlockMovieTest::SetUp();
        stub = coreplayer_test::fileBytes(ZINTH_COREFIELD_STUB);
        ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
        list = player->mainDisplayList();
        stage.attach(list, kStagePixels);
    }
    void TearDown() override
    {
        stage.detach();
        BlockMovieTest::TearDown();
    }
    // Plays the movie until its document class runs; the trace emptied.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(playUntilDocumentRuns(fieldMovie(stub), movie));
        SObject* root = movie->rootNode();
        list->refreshTree();
        for (SObject* n = root->firstChild.value(); n; n = n->nextSibling.value()) {
            if (RichEdit* field = n->ext().editText.value())
                player->updateLayout(field);
        }
        trace->text.clear();
    }
    // The field at the depth has its own script object (a TextField).
    void expectFieldObject(int32_t depth)
    {
        SObject* field = nodeAt(depth);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->getScriptObject(), nullptr);
    }
    SObject* nodeAt(int32_t depth)
    {
        for (SObject* n = movie->rootNode()->firstChild.value(); n; n = n->nextSibling.value()) {
            if (n->depth == depth)
                return n;
        }
        return nullptr;
    }
    std::string text(int32_t depth)
    {
        SObject* node = nodeAt(depth);
        RichEdit* field = node ? node->ext().editText.value() : nullptr;
        if (!field)
            return "<none>";
        char* t = field->getTextRange(0, field->textLength, "\r");
        std::string out = t ? t : "";
        delete[] t;
        return out;
    }
    void click(int32_t xPixels, int32_t yPixels)
    {
        player->CorePlayer::processMouseEvent(list, CorePlayer::kMouseDown, xPixels, yPixels, 1, nullptr);
        player->CorePlayer::processMouseEvent(list, CorePlayer::kMouseUp, xPixels, yPixels, 1, nullptr);
    }
    void press(ZinthKey key)
    {
        bool prevented = false;
        player->handleKeyDown(key, &prevented);
        int handled = 0;
        player->handleKey(key, false, &handled);
        player->handleKeyUp(key);
    }
    std::string takeTrace()
    {
        std::string out = trace->text;
        trace->text.clear();
        return out;
    }

    std::vector<uint8_t> stub;
    ScriptPlayer* movie = nullptr;
    DisplayList* list = nullptr;
    coreplayer_test::MemoryStage stage;
};

TEST_F(FieldScriptEventsTest, TypedKeysRaiseKeyDownTextInputAndChangeAndListenersCanRefuseThem)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    expectFieldObject(1);
    ASSERT_FALSE(HasFatalFailure());
    SObject* field = nodeAt(1);
    click(kLeft + 100, kInputTop + 10);
    EXPECT_EQ(DisplayListFocus(player.get(), list).textFocus(), field);
    press(ZinthKey(kKeyEnd, true, false, false, false, false, false, false, true, 0));
    takeTrace();

    const ZinthKey backspace(kKeyBackspace, true, false, false, false, false, false, false, true, 0);
    // Each key in turn: the lines the listeners trace and the field's text.
    const struct {
        const char* name;
        ZinthKey key;
        const char* trace;
        const char* text;
    } steps[] = {
        {"typed", typed('a'), "keyDown 97\ntextInput field a\nchange field\n", "aba"},
        {"textInput refused", typed('x'), "keyDown 120\ntextInput field x\n", "aba"},
        {"keyDown refused: not typed at all", typed('k'), "keyDown 107\n", "aba"},
        {"the refusal held for its own key only", typed('c'), "keyDown 99\ntextInput field c\nchange field\n",
         "abac"},
        {"a change without text input", backspace, "keyDown 8\nchange field\n", "aba"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        press(step.key);
        EXPECT_EQ(takeTrace(), step.trace);
        EXPECT_EQ(text(1), step.text);
    }
}

TEST_F(FieldScriptEventsTest, AFocusThatScriptMovesDuringKeyDownSpendsTheKey)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    expectFieldObject(1);
    ASSERT_FALSE(HasFatalFailure());
    SObject* field = nodeAt(1);
    click(kLeft + 100, kInputTop + 10);
    ASSERT_EQ(list->focusNode.value(), field);
    // Focus set by script outside a key-down is not marked.
    player->assignFocus(list, field);
    EXPECT_EQ(player->keyFlags(), 0);
    takeTrace();
    // The Tab key's listener clears the focus: the focus move of the key
    // itself does not happen, and the mark is spent with it.
    press(ZinthKey(kKeyTab, true, false, false, false, false, false, false, true, 0));
    EXPECT_EQ(takeTrace(), "keyDown 9\n");
    EXPECT_EQ(list->focusNode.value(), nullptr);
    EXPECT_EQ(player->keyFlags(), 0);
    // The mark is made while the key goes down and spent by the key's
    // built-in handling.
    click(kLeft + 100, kInputTop + 10);
    ASSERT_EQ(list->focusNode.value(), field);
    const ZinthKey tab(kKeyTab, true, false, false, false, false, false, false, true, 0);
    player->handleKeyDown(tab, nullptr);
    EXPECT_EQ(player->keyFlags(), CorePlayer::kScriptFocusFlag);
    int handled = 0;
    EXPECT_TRUE(player->handleKey(tab, false, &handled));
    EXPECT_EQ(player->keyFlags(), 0);
    EXPECT_EQ(list->focusNode.value(), nullptr);
    player->handleKeyUp(tab);
    // A Tab whose key-down nobody heard moves the focus to a tab stop.
    EXPECT_TRUE(player->handleKey(tab, false, &handled));
    EXPECT_NE(list->focusNode.value(), nullptr);
}

TEST_F(FieldScriptEventsTest, AClickOnAnEventLinkRaisesLinkWithItsText)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(text(2), "go");
    expectFieldObject(2);
    ASSERT_FALSE(HasFatalFailure());
    click(kLeft + 4, kLinkTop + 10);
    EXPECT_EQ(takeTrace(), "link linked hello\n");
    // No request is queued for an event link.
    EXPECT_EQ(player->urlRequestHead(), nullptr);
}

}  // namespace field_script_events_test
