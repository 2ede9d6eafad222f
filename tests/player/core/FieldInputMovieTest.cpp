// Keys, the pointer, the clipboard and edit commands reaching the classic
// text fields of a built movie played by a real core player: a click
// focuses a field, keys typed through the player's key path change the
// field and its bound variable, a read-only field and a field without the
// focus take nothing, copy and paste go through the player's clipboard, a
// link click queues its request and edit commands arrive as forced keys.
#include "host/ui/Clipboard.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/geometry/MATRIX.h"
#include "tests/player/core/MemoryStage.h"
#include "tests/support/coreplayer/SizedStageView.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/player/core/CoreTest.h"
#include "tests/player/core/EditTextMovie.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/classic/RichEdit.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace field_input_movie_test {

// The fields of the movie, one per row of 20 pixels (twips below).
enum FieldDepth : uint16_t { kInputDepth = 1, kReadOnlyDepth, kPasswordDepth, kLinkDepth, kOtherDepth };
constexpr int32_t kRowTwips = 600;
constexpr int32_t kWidthTwips = 4000;
constexpr const char* kLinkUrl = "http://one.test/next.html";

// bare: fields without border (so without background), the link field
// static text that cannot be selected.
std::vector<uint8_t> fieldsMovie(uint8_t version, bool bare = false)
{
    swftest::SwfMovieBuilder b;
    b.version(version).frameRate(0x1800);
    b.frameRect({0, 400 * 20, 0, 400 * 20, {}});
    struct Row {
        FieldDepth depth;
        const char* name;
        const char* text;
        bool readOnly, password, html;
        const char* variable;
    };
    const std::string link = std::string("<a href=\"") + kLinkUrl + "\">go</a>";
    const Row rows[] = {
        {kInputDepth, "input", "ab", false, false, false, "name"},
        {kReadOnlyDepth, "fixed", "fixed", true, false, false, ""},
        {kPasswordDepth, "secret", "pw", false, true, false, ""},
        {kLinkDepth, "link", link.c_str(), true, false, true, ""},
        {kOtherDepth, "other", "zz", false, false, false, "note"},
    };
    for (const Row& row : rows) {
        swftest::DefineEditText text;
        text.id = row.depth;
        text.bounds = {0, kWidthTwips, 0, 400, {}};
        text.readOnly = row.readOnly;
        text.password = row.password;
        text.html = row.html;
        text.border = !bare;
        text.wasStatic = bare && row.depth == kLinkDepth;
        text.noSelect = bare && row.depth == kLinkDepth;
        text.variableName = row.variable;
        text.initialText = row.text;
        b.add(swftest::defineEditText(text));
    }
    for (const Row& row : rows) {
        swftest::PlaceObject2 p;
        p.depth = row.depth;
        p.characterId = row.depth;
        p.name = row.name;
        p.matrix = swftest::Matrix::translation(0, (row.depth - 1) * kRowTwips);
        b.add(swftest::placeObject2(p));
    }
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

ZinthKey characterKey(char c)
{
    return ZinthKey(static_cast<unsigned char>(c), false, false, false, false, false, false, false, true, 0);
}

ZinthKey specialKey(int32_t value, bool shifted = false)
{
    return ZinthKey(value, true, shifted, false, false, false, false, false, true, 0);
}

class FieldInputMovieTest : public EditTextStageTest {
protected:
    void SetUp() override
    {
        EditTextStageTest::SetUp();
        player->setClipboard(&clipboard);
    }
    void load(uint8_t version, bool bare = false)
    {
        ASSERT_NO_FATAL_FAILURE(loadMovie(fieldsMovie(version, bare)));
        ASSERT_EQ(list, player->mainDisplayList());
        list->refreshTree();
        for (SObject* n = movie->rootNode()->firstChild.value(); n; n = n->nextSibling.value()) {
            if (RichEdit* field = n->ext().editText.value())
                player->updateLayout(field);
        }
    }
    RichEdit* fieldAt(FieldDepth depth) { return engineOf(at(depth)); }
    std::string textAt(FieldDepth depth)
    {
        RichEdit* field = fieldAt(depth);
        return field ? engineText(field) : "<none>";
    }
    // A press and release of the left button at x pixels into the row of
    // the field (device pixels, as the view hands them).
    void click(FieldDepth depth, int32_t xPixels = 50)
    {
        const int32_t x = xPixels;
        const int32_t y = ((depth - 1) * kRowTwips + 200) / 20;
        player->CorePlayer::processMouseEvent(list, CorePlayer::kMouseDown, x, y, 1, nullptr);
        player->CorePlayer::processMouseEvent(list, CorePlayer::kMouseUp, x, y, 1, nullptr);
    }
    // One key through the view's key path: down, built-in handling, up.
    bool press(ZinthKey key)
    {
        bool prevented = false;
        player->handleKeyDown(key, &prevented);
        int handled = 0;
        const bool taken = player->handleKey(key, false, &handled);
        player->handleKeyUp(key);
        return taken;
    }
    void type(const std::string& text)
    {
        for (char c : text)
            press(characterKey(c));
    }
    SObject* textFocus() { return DisplayListFocus(player.get(), list).textFocus(); }

    host::MemoryClipboard clipboard;
};

TEST_F(FieldInputMovieTest, AClickFocusesTheFieldAndTypedKeysChangeItAndItsVariable)
{
    load(8);
    ASSERT_EQ(textAt(kInputDepth), "ab");
    ASSERT_EQ(variable("name"), "ab");
    EXPECT_EQ(textFocus(), nullptr);
    click(kInputDepth);
    EXPECT_EQ(textFocus(), at(kInputDepth));
    EXPECT_EQ(list->focusNode.value(), at(kInputDepth));
    // End puts the caret after the text; the typed keys go there.
    EXPECT_TRUE(press(specialKey(kKeyEnd)));
    type("cd");
    EXPECT_EQ(textAt(kInputDepth), "abcd");
    EXPECT_EQ(variable("name"), "abcd");
    // Backspace and a shifted Left that selects one character, replaced by
    // the next key.
    EXPECT_TRUE(press(specialKey(kKeyBackspace)));
    EXPECT_TRUE(press(specialKey(kKeyLeft, true)));
    type("X");
    EXPECT_EQ(textAt(kInputDepth), "abX");
    EXPECT_EQ(variable("name"), "abX");
    // Another field's click moves the caret: the first keeps its text.
    click(kOtherDepth);
    EXPECT_EQ(textFocus(), at(kOtherDepth));
    press(specialKey(kKeyEnd));
    type("!");
    EXPECT_EQ(textAt(kOtherDepth), "zz!");
    EXPECT_EQ(variable("note"), "zz!");
    EXPECT_EQ(textAt(kInputDepth), "abX");
}

// Which field a key reaches: the one that has the caret, nothing without
// one; a read-only field takes no typing; a password field takes it but
// gives nothing to copy.
struct RoutingRow {
    const char* name;
    int clickDepth;  // 0: no click
    const char* typed;
    FieldDepth watched;
    const char* expected;
    bool taken;
};

const RoutingRow kRoutingRows[] = {
    {"no focus", 0, "q", kInputDepth, "ab", false},
    {"the focused field", kInputDepth, "q", kInputDepth, "abq", true},
    {"read-only field", kReadOnlyDepth, "q", kReadOnlyDepth, "fixed", false},
    {"another field than the focused", kReadOnlyDepth, "q", kInputDepth, "ab", false},
    {"password field", kPasswordDepth, "q", kPasswordDepth, "pwq", true},
};

class FieldKeyRoutingTest : public FieldInputMovieTest, public ::testing::WithParamInterface<RoutingRow> {};

TEST_P(FieldKeyRoutingTest, KeysReachOnlyTheFieldWithTheCaretByItsRules)
{
    const RoutingRow& row = GetParam();
    load(8);
    if (row.clickDepth) {
        click(static_cast<FieldDepth>(row.clickDepth));
        press(specialKey(kKeyEnd));
    }
    bool taken = false;
    for (const char* c = row.typed; *c; ++c)
        taken = press(characterKey(*c)) || taken;
    EXPECT_EQ(taken, row.taken);
    EXPECT_EQ(textAt(row.watched), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, FieldKeyRoutingTest, ::testing::ValuesIn(kRoutingRows),
                         [](const ::testing::TestParamInfo<RoutingRow>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(FieldInputMovieTest, CopyAndPasteGoThroughThePlayersClipboard)
{
    load(8);
    click(kInputDepth);
    EXPECT_TRUE(press(specialKey(kKeySelectAll)));
    EXPECT_TRUE(press(specialKey(kKeyCopy)));
    ASSERT_TRUE(clipboard.text().has_value());
    EXPECT_EQ(*clipboard.text(), "ab");
    press(specialKey(kKeyEnd));
    EXPECT_TRUE(press(specialKey(kKeyPaste)));
    EXPECT_EQ(textAt(kInputDepth), "abab");
    EXPECT_EQ(variable("name"), "abab");
    // Cut empties the selection onto the clipboard.
    press(specialKey(kKeySelectAll));
    EXPECT_TRUE(press(specialKey(kKeyCut)));
    EXPECT_EQ(*clipboard.text(), "abab");
    EXPECT_EQ(textAt(kInputDepth), "");
    // Text another program put there is pasted; a single-line field drops
    // the line ends.
    clipboard.setText("one\rtwo");
    press(specialKey(kKeyPaste));
    EXPECT_EQ(textAt(kInputDepth), "onetwo");
    // A password field gives nothing to copy: the clipboard keeps its text.
    click(kPasswordDepth);
    press(specialKey(kKeySelectAll));
    EXPECT_FALSE(press(specialKey(kKeyCopy)));
    EXPECT_EQ(*clipboard.text(), "one\rtwo");
    // Nothing on the clipboard: paste is refused.
    clipboard.clear();
    click(kInputDepth);
    EXPECT_FALSE(press(specialKey(kKeyPaste)));
    EXPECT_EQ(textAt(kInputDepth), "onetwo");
}

// "é€" pasted in UTF-8: SWF 5 reads 8-bit text, where the euro sign has no
// place.
struct PasteRow {
    uint8_t version;
    uint16_t third, fourth;
};

class FieldPasteVersionTest : public FieldInputMovieTest, public ::testing::WithParamInterface<PasteRow> {};

TEST_P(FieldPasteVersionTest, PastedTextIsEightBitForSwf5AndUnicodeLater)
{
    const PasteRow& row = GetParam();
    load(row.version);
    click(kInputDepth);
    press(specialKey(kKeyEnd));
    clipboard.setText("\xC3\xA9\xE2\x82\xAC");
    EXPECT_TRUE(press(specialKey(kKeyPaste)));
    RichEdit* field = fieldAt(kInputDepth);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->textLength, 4);
    EXPECT_EQ(field->charCodeAt(2), row.third);
    EXPECT_EQ(field->charCodeAt(3), row.fourth);
}

INSTANTIATE_TEST_SUITE_P(Versions, FieldPasteVersionTest,
                         ::testing::Values(PasteRow{5, 0xE9, '?'}, PasteRow{8, 0xE9, 0x20AC}),
                         [](const ::testing::TestParamInfo<PasteRow>& info) {
                             return "Swf" + std::to_string(info.param.version);
                         });

TEST_F(FieldInputMovieTest, EditCommandsArriveAsForcedKeysOfTheView)
{
    load(8);
    click(kInputDepth);
    EXPECT_TRUE(player->sendEditCommand(list, kKeySelectAll));
    EXPECT_TRUE(player->sendEditCommand(list, kKeyCopy));
    EXPECT_EQ(clipboard.text().value_or("<none>"), "ab");
    EXPECT_TRUE(player->sendEditCommand(list, kKeyDelete));
    EXPECT_EQ(textAt(kInputDepth), "");
    EXPECT_TRUE(player->sendEditCommand(list, kKeyPaste));
    EXPECT_EQ(textAt(kInputDepth), "ab");
    // Only the five edit commands are sent.
    EXPECT_FALSE(player->sendEditCommand(list, kKeyLeft));
    EXPECT_FALSE(player->sendEditCommand(list, kKeyClear));
    EXPECT_FALSE(player->sendEditCommand(nullptr, kKeyCopy));
}

TEST_F(FieldInputMovieTest, AClickOnALinkQueuesItsRequest)
{
    load(8);
    ASSERT_EQ(player->urlRequestHead(), nullptr);
    // "go" starts the field's line: a click a few pixels in lands on it.
    click(kLinkDepth, 4);
    coreplayer::URLRequest* request = player->urlRequestHead();
    ASSERT_NE(request, nullptr);
    EXPECT_STREQ(request->url, kLinkUrl);
    EXPECT_STREQ(request->target, "_self");
    // A click past the text follows nothing.
    const coreplayer::URLRequest* first = request;
    click(kLinkDepth, 180);
    EXPECT_EQ(player->urlRequestHead(), first);
    EXPECT_EQ(first->next, nullptr);
}

TEST_F(FieldInputMovieTest, FieldsWithoutABorderAreHitByTheirBoundsAndStaticOnesOnTheirLinks)
{
    load(8, true);
    struct Row {
        const char* what;
        FieldDepth depth;
        int32_t xPixels;
        bool hit;
    };
    const Row rows[] = {
            {"on the text", kReadOnlyDepth, 4, true},
            {"past the text", kReadOnlyDepth, 180, true},
            {"on the link of a static field", kLinkDepth, 4, true},
            {"past the link of a static field", kLinkDepth, 180, false},
    };
    for (const Row& row : rows) {
        const SPOINT point{row.xPixels, ((row.depth - 1) * kRowTwips + 200) / 20};
        list->setNeedsRedraw();
        SObject* found = list->hitTest(point, 0);
        if (row.hit)
            EXPECT_EQ(found, at(row.depth)) << row.what;
        else
            EXPECT_NE(found, at(row.depth)) << row.what;
    }
}

TEST_F(FieldInputMovieTest, KeyCodesFollowTheKeyTable)
{
    struct Row {
        ZinthKey key;
        int32_t code;
    };
    const Row rows[] = {
        {specialKey(kKeyLeft), 37},   {specialKey(kKeyDelete), 46}, {specialKey(kKeyTab), 9},
        {specialKey(41), 112},        {specialKey(55), 126},        {specialKey(59), 0x1000000},
        {specialKey(67), -1},         {specialKey(68), 0x1000009},  {specialKey(0), -1},
        {characterKey('a'), 65},      {characterKey('A'), 65},      {characterKey('.'), 190},
        {characterKey('@'), 50},      {characterKey('~'), 192},     {characterKey(13), 13},
        {ZinthKey(0xE9, false, false, false, false, false, false, false, true, 0), 0xE9},
        {ZinthKey('.', false, false, false, false, false, true, false, true, 0), 110},
        {ZinthKey('7', false, false, false, false, false, true, false, true, 0), 103},
        {ZinthKey('a', false, false, false, false, false, true, false, true, 0), 0},
    };
    for (const Row& row : rows) {
        ZinthKey key = row.key;
        SCOPED_TRACE(key.keyValue);
        EXPECT_EQ(CorePlayer::computeKeyCode(key), row.code);
        EXPECT_EQ(key.scanValue, row.code);
        EXPECT_EQ(CorePlayer::computeKeyCode(key), row.code);
        // A found code is kept: a later change of the value is not seen.
        // An unknown special key keeps nothing.
        key.keyValue = 'z';
        key.isSpecial = false;
        EXPECT_EQ(CorePlayer::computeKeyCode(key), row.code == -1 ? 90 : row.code);
    }
}

TEST_F(FieldInputMovieTest, AMegabytePasteAndItsDeletionStayWithinTheBound)
{
    load(8);
    click(kInputDepth);
    press(specialKey(kKeyEnd));
    std::string big(1 << 20, 'x');
    for (size_t i = 997; i < big.size(); i += 997)
        big[i] = ' ';
    clipboard.setText(big);
    const double start = testsupport::threadCpuSeconds();
    EXPECT_TRUE(press(specialKey(kKeyPaste)));
    EXPECT_EQ(fieldAt(kInputDepth)->textLength, static_cast<int32_t>(big.size() + 2));
    EXPECT_EQ(variable("name").size(), big.size() + 2);
    press(specialKey(kKeySelectAll));
    press(specialKey(kKeyBackspace));
    EXPECT_EQ(textAt(kInputDepth), "");
    const double seconds = testsupport::threadCpuSeconds() - start;
    EXPECT_LT(seconds, 30.0 * testsupport::kSanitizerSlowdown);
}

// A view in full screen or not, with an input method that may be composing.
class KeyRowsView : public coreplayer_test::SizedStageView {
public:
    bool isIMECompositionPending() const override { return composing; }
    bool composing = false;
};

// The key's built-in handling as the view's rows give it: Escape leaves a
// full screen and goes no further; an input method that is composing takes
// the key before the field; a key-down listener's cancel skips the typing.
TEST_F(FieldInputMovieTest, EscapeLeavesFullScreenAndAComposingInputMethodTakesTheKey)
{
    load(8);
    KeyRowsView view;
    player->setStageViewClient(&view);
    click(kInputDepth);
    EXPECT_TRUE(press(specialKey(kKeyEnd)));
    view.fullScreen = true;
    EXPECT_TRUE(press(specialKey(kKeyEscape)));
    EXPECT_FALSE(view.fullScreen);
    EXPECT_FALSE(press(specialKey(kKeyEscape))) << "out of full screen Escape is an ordinary key";
    view.composing = true;
    EXPECT_TRUE(press(characterKey('x'))) << "the input method took it";
    EXPECT_EQ(textAt(kInputDepth), "ab");
    view.composing = false;
    type("y");
    EXPECT_EQ(textAt(kInputDepth), "aby");
    player->setStageViewClient(nullptr);
}

}  // namespace field_input_movie_test
