// The native text input: typed text replaces the selection, the keys edit
// as a field does (surrogate pairs kept whole), a single-line input returns
// where a multi-line one breaks the line, the delegate may refuse a change,
// secure entry shows bullets, and becoming and resigning the first
// responder shows and hides the keyboard; the edit menu's Paste.
#include "tests/host/ui/UiTestFixture.h"

#include "host/runloop/NotificationCenter.h"
#include "host/ui/Clipboard.h"
#include "host/ui/TextInput.h"
#include "host/ui/Screen.h"
#include "host/ui/Window.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using host::TextInput;
using host::TextRange;

// Exercises TextInput through the calls a host would make and compares its text, selection and
// delegate log after them. The Recorder writes every callback as one line, so a test can check the
// order of begin, change, return and end in one comparison, and its refuse flag turns it into a
// delegate that vetoes changes. Most tests call the input directly; the first-responder test puts
// it in a key window and sends text through that. The paste tests share the process clipboard, so
// they set it before pasting and clear it when done.
class Recorder : public host::TextInputDelegate {
public:
    void textInputDidBeginEditing(TextInput&) override { log.push_back("begin"); }
    void textInputDidEndEditing(TextInput&) override { log.push_back("end"); }
    // The proposed change is logged before the answer is given, so a refused one shows up too. The
    // line "change 1+3 x" means that x is to replace three UTF-16 units from unit 1 on.
    bool textInputShouldChange(TextInput&, TextRange range, std::u16string_view replacement) override
    {
        log.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " " +
                      host::utf8FromUtf16(replacement));
        return !refuse;
    }
    bool textInputShouldReturn(TextInput&) override
    {
        log.push_back("return");
        return true;
    }
    std::vector<std::string> log;
    bool refuse = false;
};

host::KeyEvent key(const char* name, uint32_t modifiers = 0)
{
    // The middle field stays empty, so the input has just the key's name and its modifiers to go
    // by.
    return host::KeyEvent{name, "", modifiers};
}

class TextInputTest : public HostUiTest {};

TEST_F(TextInputTest, EditingFollowsTheSelectionAndTheKeys)
{
    TextInput input(false);
    // The literal is split before the c because c is a hexadecimal digit and would otherwise be
    // taken into the \x80 escape.
    input.setTextUtf8("ab\xF0\x9F\x98\x80" "c");
    // Two letters, a surrogate pair of two units and one more letter make 5. Selections count in
    // the same units.
    EXPECT_EQ(input.text().size(), 5u) << "UTF-16 units";
    // Setting the text leaves the caret behind its last unit.
    EXPECT_EQ(input.selectedRange(), (TextRange{5, 0}));
    // The rows act on one input in turn, each starting from the state the row before left, so
    // their order matters. The caret goes from 5 to 4 and then to 2, stepping over both halves of
    // the pair. Shift and right then select {2, 2}, and XY takes that place with the caret at 2 +
    // 2 = 4.
    const struct Row {
        const char* what;
        std::function<void()> act;
        const char* text;
        TextRange selection;
    } rows[] = {
        {"left", [&] { input.keyDown(key("left")); }, "ab\xF0\x9F\x98\x80" "c", {4, 0}},
        {"left over the pair", [&] { input.keyDown(key("left")); }, "ab\xF0\x9F\x98\x80" "c", {2, 0}},
        {"shift+right selects the pair", [&] { input.keyDown(key("right", host::kKeyModifierShift)); },
         "ab\xF0\x9F\x98\x80" "c", {2, 2}},
        {"typing replaces the selection", [&] { input.insertText("XY"); }, "abXYc", {4, 0}},
        {"backspace", [&] { input.keyDown(key("backspace")); }, "abXc", {3, 0}},
        {"delete", [&] { input.keyDown(key("delete")); }, "abX", {3, 0}},
        {"delete at the end", [&] { input.keyDown(key("delete")); }, "abX", {3, 0}},
        {"a selection set beyond the end is cut", [&] { input.setSelectedRange({1, 99}); }, "abX", {1, 2}},
        {"backspace removes the selection", [&] { input.keyDown(key("backspace")); }, "a", {1, 0}},
    };
    for (const Row& row : rows) {
        // A failing row does not stop the loop, so the rows after it may fail just because of it;
        // look at the first failure.
        row.act();
        EXPECT_EQ(input.textUtf8(), row.text) << row.what;
        EXPECT_EQ(input.selectedRange(), row.selection) << row.what;
    }
}

TEST_F(TextInputTest, ReturnEndsASingleLineAndBreaksAMultiLineText)
{
    Recorder single;
    TextInput line(false);
    line.setDelegate(&single);
    line.insertText("ok\nmore");
    EXPECT_EQ(line.textUtf8(), "ok") << "what follows the break is not typed";
    line.keyDown(key("return"));
    // The first return comes from the line break inside the typed text, the second from the key.
    // Neither asks for a change, as a single-line input puts no break into its text.
    EXPECT_EQ(single.log, (std::vector<std::string>{"change 0+0 ok", "return", "return"}));

    Recorder multi;
    TextInput lines(true);
    lines.setDelegate(&multi);
    lines.insertText("a\rb");
    lines.keyDown(key("return"));
    EXPECT_EQ(lines.textUtf8(), "a\nb\n");
    // The carriage return is already a line feed when the delegate is asked. The text is then 3
    // units long, so the key's own break is a change at 3+0, and no return is reported.
    EXPECT_EQ(multi.log, (std::vector<std::string>{"change 0+0 a\nb", "change 3+0 \n"}));
}

TEST_F(TextInputTest, TheDelegateMayRefuseAChangeAndSecureEntryShowsBullets)
{
    Recorder delegate;
    TextInput input(false);
    input.setDelegate(&delegate);
    input.setTextUtf8("pin");
    // Set after the text, so that the typing and the backspace below are what gets refused.
    delegate.refuse = true;
    input.insertText("4");
    input.keyDown(key("backspace"));
    EXPECT_EQ(input.textUtf8(), "pin");
    // A refused change must leave the caret alone as well as the text.
    EXPECT_EQ(input.selectedRange(), (TextRange{3, 0}));
    input.setSecureTextEntry(true);
    EXPECT_EQ(input.displayedText(), u"\u2022\u2022\u2022");
    EXPECT_EQ(input.text(), u"pin") << "the text itself is kept";
    // The delegate still refuses at this point, yet the marked text is taken: text being composed
    // is held apart from the input's text.
    input.setMarkedText("\xE3\x81\x8B");
    EXPECT_EQ(input.markedText(), u"\u304B");
    delegate.refuse = false;
    input.insertText("\xE5\x8A\xA0");
    EXPECT_TRUE(input.markedText().empty()) << "the composed text ended the composition";
    // The marked character never entered the text; the final one is put in at the caret, behind
    // pin.
    EXPECT_EQ(input.textUtf8(), "pin\xE5\x8A\xA0");
}

TEST_F(TextInputTest, TheFirstResponderShowsAndHidesTheKeyboard)
{
    auto window = std::make_shared<host::Window>(host::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto input = std::make_shared<TextInput>(false, host::Rect(10, 10, 100, 30));
    window->addSubview(input);
    Recorder delegate;
    input->setDelegate(&delegate);
    std::vector<std::string> notices;
    host::Rect shown;
    host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
    // Its address alone is used, as the key under which both observers are removed together.
    int owner = 0;
    center.addObserver(TextInput::kKeyboardDidShowNotification, input.get(),
                       [&](const host::Notification& n) {
                           notices.push_back("show");
                           // any_cast throws on a mismatch, so the notification has to carry
                           // exactly a KeyboardInfo.
                           shown = std::any_cast<TextInput::KeyboardInfo>(n.userInfo).frame;
                       },
                       &owner);
    center.addObserver(TextInput::kKeyboardDidHideNotification, input.get(),
                       [&](const host::Notification&) { notices.push_back("hide"); }, &owner);
    input->setHidden(true);
    ASSERT_TRUE(input->becomeFirstResponder()) << "a hidden input may take the keyboard (it is shown after)";
    EXPECT_TRUE(input->isEditing());
    EXPECT_TRUE(input->becomeFirstResponder()) << "again: nothing more";
    window->sendText("hi");
    EXPECT_EQ(input->textUtf8(), "hi") << "the window's text reaches the input";
    ASSERT_TRUE(input->resignFirstResponder());
    EXPECT_FALSE(input->isEditing());
    // One show in spite of two calls to becomeFirstResponder, so the second call posted nothing.
    EXPECT_EQ(notices, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(delegate.log.front(), "begin");
    // The typed text logs its change between the two, so the ends of the log are checked instead
    // of the whole.
    EXPECT_EQ(delegate.log.back(), "end");
    EXPECT_EQ(shown.height(), TextInput::kKeyboardHeightPortrait);
    EXPECT_EQ(shown.maxY(), host::Screen::main().bounds().height()) << "the keyboard sits at the bottom";
    // The observers write to locals of this test and must not outlive them.
    center.removeObserversOf(&owner);
}

TEST_F(TextInputTest, MalformedUtf8BecomesReplacementCharacters)
{
    // Each byte of a bad sequence gives one replacement character: two for the overlong C0 80,
    // three for the encoded surrogate ED A0 80 and three for the pair cut off after F0 9F 98. The
    // last row is well formed and gives one unit.
    const std::pair<std::string, std::u16string> rows[] = {
        {"a\xC0\x80" "b", u"a\uFFFD\uFFFDb"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},
        {"\xE2\x82\xAC", u"\u20AC"},
    };
    for (const auto& [utf8, utf16] : rows)
        EXPECT_EQ(host::utf16FromUtf8(utf8), utf16);
    // Half a pair on its own becomes U+FFFD, which is EF BF BD in UTF-8, and the x after it is
    // kept.
    EXPECT_EQ(host::utf8FromUtf16(u"\xD800x"), "\xEF\xBF\xBDx");
}


// The edit menu's Paste: the process clipboard's text replaces the selection
// as one edit, its line breaks kept as the input keeps them (a multi-line
// input's line feeds, a single-line input's spaces: a paste never returns),
// and the composition ends.
TEST_F(TextInputTest, PasteReplacesTheSelectionWithTheClipboardsText)
{
    // The caret ends at 1 plus the pasted length in UTF-16 units. For the mixed breaks, CR LF
    // counts as one break, so 8 characters become 7 and the caret stands at 8. The pair in the
    // last row is 2 units, so there it stands at 3.
    const struct Row {
        const char* what;
        bool multiline;
        const char* clipboard;
        const char* expected;
        TextRange selection;
    } rows[] = {
        {"plain text over the selection", false, "h\xC3\xA9llo", "[h\xC3\xA9llo]", {6, 0}},
        {"CR LF, CR and LF to spaces", false, "a\r\nb\rc\nd", "[a b c d]", {8, 0}},
        {"CR LF, CR and LF to line feeds", true, "a\r\nb\rc\nd", "[a\nb\nc\nd]", {8, 0}},
        {"a break at the end stays", false, "x\r\n", "[x ]", {3, 0}},
        {"a pair stays whole", true, "\xF0\x9F\x98\x80", "[\xF0\x9F\x98\x80]", {3, 0}},
    };
    for (const Row& row : rows) {
        Recorder recorder;
        TextInput input(row.multiline);
        input.setDelegate(&recorder);
        input.setTextUtf8("[sel]");
        // Selects the three letters between the brackets; the brackets show that nothing around
        // the selection is touched.
        input.setSelectedRange({1, 3});
        // A composition is left open on purpose, and neither k nor a may turn up in the result.
        input.setMarkedText("ka");
        host::processClipboard().setText(row.clipboard);
        EXPECT_TRUE(input.paste()) << row.what;
        EXPECT_EQ(input.textUtf8(), row.expected) << row.what;
        EXPECT_EQ(input.selectedRange(), row.selection) << row.what;
        EXPECT_TRUE(input.markedText().empty()) << row.what;
        // rfind with position 0 can match at the start alone, which makes it a prefix test for the
        // change that covers the selection.
        EXPECT_EQ(std::count_if(recorder.log.begin(), recorder.log.end(),
                                [](const std::string& line) { return line.rfind("change 1+3 ", 0) == 0; }),
                  1)
                << row.what << ": one edit";
        // The same breaks typed into a single-line input would have ended in a return.
        EXPECT_EQ(std::count(recorder.log.begin(), recorder.log.end(), "return"), 0) << row.what;
    }
    host::processClipboard().clear();
}

TEST_F(TextInputTest, PasteOfNothingOrARefusedPasteChangesNothing)
{
    Recorder recorder;
    TextInput input(false);
    input.setDelegate(&recorder);
    // Text set by the program does not ask the delegate, which is why the log can still be empty
    // below.
    input.setTextUtf8("kept");
    host::processClipboard().clear();
    EXPECT_FALSE(input.paste()) << "an empty clipboard";
    host::processClipboard().setText("");
    EXPECT_FALSE(input.paste()) << "an empty text";
    // A paste with nothing to put in fails before the delegate is asked.
    EXPECT_TRUE(recorder.log.empty());
    host::processClipboard().setText("new");
    recorder.refuse = true;
    EXPECT_FALSE(input.paste());
    EXPECT_EQ(input.textUtf8(), "kept");
    // The refused paste was asked about once, at the caret behind the four letters.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"change 4+0 new"}));
    host::processClipboard().clear();
}

// A responder without a paste of its own takes the clipboard's text as typed
// text, up its chain; the installed process clipboard is the one read, and
// installing none brings the process's own back.
TEST_F(TextInputTest, AResponderPastesAsTypedTextFromTheInstalledClipboard)
{
    // Overrides insertText alone, so the paste under test is the one inherited from Responder.
    // Answering true says that the text was taken.
    struct Typed : host::Responder {
        bool insertText(const std::string& text) override
        {
            typed.push_back(text);
            return true;
        }
        std::vector<std::string> typed;
    } responder;
    host::MemoryClipboard desktop;
    host::processClipboard().setText("own");
    desktop.setText("desktop");
    // The call hands back what was installed before, here nothing. The new clipboard is a local of
    // this test, so it has to be taken out again before the test ends.
    host::Clipboard* before = host::installProcessClipboard(&desktop);
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(&host::processClipboard(), &desktop);
    EXPECT_TRUE(responder.paste());
    EXPECT_EQ(host::installProcessClipboard(nullptr), &desktop);
    // The process's own clipboard still holds the text set before the other one was installed.
    EXPECT_TRUE(responder.paste());
    host::processClipboard().clear();
    EXPECT_FALSE(responder.paste());
    // The third paste found an empty clipboard and typed nothing, not even an empty string.
    EXPECT_EQ(responder.typed, (std::vector<std::string>{"desktop", "own"}));
}

}  // namespace
