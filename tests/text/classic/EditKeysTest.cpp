// Keys into edits: the key map, the commands it names, typing, overwrite
// mode, maxChars, restrict and the embedded-font glyph test.
#include "EditTestSupport.h"
#include "player/swf/SCharacter.h"

#include <string>
#include <vector>

namespace classic_text_test {
namespace {

// One row of the table test: a field built from flags, text and selection, the keys pressed on it,
// and the text, selection and answer expected afterwards.
struct KeyCase {
    const char* name;
    uint32_t flags;
    std::u16string text;
    // start may be greater than end, which makes a backward selection. In "backspace over a
    // selection" the range 3 to 1 of "abcd" is deleted like 1 to 3, giving "ad" with both ends at
    // 1.
    int start;
    int end;
    std::vector<ZinthKey> keys;
    std::u16string expected;
    int expectStart;
    int expectEnd;
    // What press must return. It tells whether the key was accepted, not whether something
    // changed: left at offset 0 and backspace at offset 0 change nothing yet expect true, while
    // enter in a single-line field expects false.
    bool taken;
};

constexpr uint32_t kMulti = kEditMultiline;

// Adds nothing to EditTest; it only gives these tests a suite name of their own.
class EditKeys : public EditTest {};

// Which end of the selection an extending key moves depends on the command. Cmd+shift+left from 5
// keeps the start and gives 5 to 3, whereas shift+home from 2 moves the start and gives 0 to 2.
// Take care to keep that difference when adding rows, since both orders cover a range to the left
// of the caret.
TEST_F(EditKeys, KeySequencesGiveTextAndSelection) {
    // The row names tell which key a bare code is: 1 and 2 are left and right, 14 and 15 up and
    // down, 8 backspace, 6 delete, 13 enter. Offsets count the paragraph end as one unit, so in
    // "ab\ncd" the second paragraph starts at 3 and the text ends at 5. "Down from a line end"
    // starts at offset 6 of a six-unit line; the next line starts at 7 and holds two units, so the
    // caret stops at 7 + 2 = 9.
    const KeyCase cases[] = {
        {"typing", 0, u"", 0, 0, {charKey('a'), charKey('b')}, u"ab", 2, 2, true},
        {"typing replaces the selection", 0, u"abcd", 1, 3, {charKey('x')}, u"axd", 2, 2, true},
        {"shift+space is a space", 0, u"ab", 2, 2, {specialKey(32, kShift)}, u"ab ", 3, 3, true},
        {"space", 0, u"ab", 1, 1, {specialKey(32)}, u"a b", 2, 2, true},
        {"alt+space", 0, u"ab", 2, 2, {specialKey(32, kAlt)}, u"ab\u00A0", 3, 3, true},
        {"alt+shift+space", 0, u"ab", 0, 0, {specialKey(32, kAlt | kShift)}, u"\u00A0ab", 1, 1, true},
        {"ctrl+left: line start", kMulti, u"ab\ncd", 5, 5, {specialKey(1, kCtrl)}, u"ab\ncd", 3, 3, true},
        {"cmd+left: line start", kMulti, u"ab\ncd", 4, 4, {specialKey(1, kCmd)}, u"ab\ncd", 3, 3, true},
        {"cmd+right: before the paragraph end", kMulti, u"ab\ncd", 0, 0, {specialKey(2, kCmd)}, u"ab\ncd", 2, 2, true},
        {"ctrl+shift+right extends", kMulti, u"ab\ncd", 3, 3, {specialKey(2, kCtrl | kShift)}, u"ab\ncd", 3, 5, true},
        {"cmd+shift+left extends", kMulti, u"ab\ncd", 5, 5, {specialKey(1, kCmd | kShift)}, u"ab\ncd", 5, 3, true},
        {"cmd+up: text start", kMulti, u"ab\ncd", 5, 5, {specialKey(14, kCmd)}, u"ab\ncd", 0, 0, true},
        {"cmd+down: text end", kMulti, u"ab\ncd", 0, 0, {specialKey(15, kCmd)}, u"ab\ncd", 5, 5, true},
        {"cmd+shift+up selects to the start", kMulti, u"ab\ncd", 2, 4, {specialKey(14, kCmd | kShift)}, u"ab\ncd", 0, 4,
         true},
        {"cmd+shift+down extends to the end", kMulti, u"ab\ncd", 1, 1, {specialKey(15, kCmd | kShift)}, u"ab\ncd", 1, 5,
         true},
        {"alt+up in a paragraph", kMulti, u"ab\ncd", 4, 4, {specialKey(14, kAlt)}, u"ab\ncd", 3, 3, true},
        {"alt+up at a paragraph start", kMulti, u"ab\ncd", 3, 3, {specialKey(14, kAlt)}, u"ab\ncd", 0, 0, true},
        {"alt+down: paragraph end", kMulti, u"ab\ncd\nef", 3, 3, {specialKey(15, kAlt)}, u"ab\ncd\nef", 5, 5, true},
        {"alt+shift+up", kMulti, u"ab\ncd", 4, 5, {specialKey(14, kAlt | kShift)}, u"ab\ncd", 3, 5, true},
        {"alt+shift+down", kMulti, u"ab\ncd\nef", 3, 4, {specialKey(15, kAlt | kShift)}, u"ab\ncd\nef", 3, 5, true},
        {"left collapses a selection", 0, u"abc", 0, 2, {specialKey(1)}, u"abc", 0, 0, true},
        {"left collapses a backward selection", 0, u"abc", 2, 1, {specialKey(1)}, u"abc", 1, 1, true},
        {"shift+left moves the caret end", 0, u"abc", 0, 2, {specialKey(1, kShift)}, u"abc", 0, 1, true},
        {"left at the start", 0, u"abc", 0, 0, {specialKey(1)}, u"abc", 0, 0, true},
        {"right collapses to the higher end", 0, u"abc", 2, 0, {specialKey(2)}, u"abc", 2, 2, true},
        {"shift+right", 0, u"abc", 0, 2, {specialKey(2, kShift)}, u"abc", 0, 3, true},
        {"right at the end", 0, u"abc", 3, 3, {specialKey(2)}, u"abc", 3, 3, true},
        {"up on the first line", kMulti, u"abc\ndef", 2, 2, {specialKey(14)}, u"abc\ndef", 0, 0, true},
        {"down keeps the offset", kMulti, u"abc\ndef", 1, 1, {specialKey(15)}, u"abc\ndef", 5, 5, true},
        {"down from a line end", kMulti, u"abcdef\nab\nxyz", 6, 6, {specialKey(15)}, u"abcdef\nab\nxyz", 9, 9, true},
        {"down on the last line", kMulti, u"abc\ndef", 5, 5, {specialKey(15)}, u"abc\ndef", 7, 7, true},
        {"up keeps the offset", kMulti, u"abc\ndef", 6, 6, {specialKey(14)}, u"abc\ndef", 2, 2, true},
        {"shift+down extends", kMulti, u"abc\ndef", 1, 1, {specialKey(15, kShift)}, u"abc\ndef", 1, 5, true},
        {"shift+up extends", kMulti, u"abc\ndef", 6, 6, {specialKey(14, kShift)}, u"abc\ndef", 6, 2, true},
        {"backspace at 0", 0, u"abc", 0, 0, {specialKey(8)}, u"abc", 0, 0, true},
        {"backspace", 0, u"abc", 2, 2, {specialKey(8)}, u"ac", 1, 1, true},
        {"shift+backspace", 0, u"abc", 3, 3, {specialKey(8, kShift)}, u"ab", 2, 2, true},
        {"backspace over a selection", 0, u"abcd", 3, 1, {specialKey(8)}, u"ad", 1, 1, true},
        {"backspace joins paragraphs", kMulti, u"ab\ncd", 3, 3, {specialKey(8)}, u"abcd", 2, 2, true},
        {"delete", 0, u"abc", 1, 1, {specialKey(6)}, u"ac", 1, 1, true},
        {"shift+delete", 0, u"abc", 0, 0, {specialKey(6, kShift)}, u"bc", 0, 0, true},
        {"delete at the end", 0, u"abc", 3, 3, {specialKey(6)}, u"abc", 3, 3, true},
        {"delete over a selection", 0, u"abcd", 1, 3, {specialKey(6)}, u"ad", 1, 1, true},
        {"alt+backspace deletes a word", 0, u"one two", 7, 7, {specialKey(8, kAlt)}, u"one ", 4, 4, true},
        {"alt+backspace in a word", 0, u"one two", 6, 6, {specialKey(8, kAlt)}, u"one o", 4, 4, true},
        {"alt+delete deletes a word", 0, u"one two", 0, 0, {specialKey(6, kAlt)}, u" two", 0, 0, true},
        {"alt+right: word and spaces", 0, u"one  two", 0, 0, {specialKey(2, kAlt)}, u"one  two", 5, 5, true},
        {"alt+left: word start", 0, u"one two", 6, 6, {specialKey(1, kAlt)}, u"one two", 4, 4, true},
        {"alt+left over spaces", 0, u"one two", 4, 4, {specialKey(1, kAlt)}, u"one two", 0, 0, true},
        {"alt+shift+right extends", 0, u"one two", 0, 0, {specialKey(2, kAlt | kShift)}, u"one two", 0, 4, true},
        {"alt+shift+left extends", 0, u"one two", 7, 7, {specialKey(1, kAlt | kShift)}, u"one two", 7, 4, true},
        {"enter in a multiline field", kMulti, u"ab", 1, 1, {specialKey(13)}, u"a\nb", 2, 2, true},
        {"enter in a single-line field", 0, u"ab", 1, 1, {specialKey(13)}, u"ab", 1, 1, false},
        {"home", 0, u"abc", 2, 2, {specialKey(3)}, u"abc", 0, 0, true},
        {"end", kMulti, u"ab\ncd", 1, 1, {specialKey(4)}, u"ab\ncd", 5, 5, true},
        {"shift+home", 0, u"abc", 2, 2, {specialKey(3, kShift)}, u"abc", 0, 2, true},
        {"shift+end", 0, u"abc", 1, 1, {specialKey(4, kShift)}, u"abc", 1, 3, true},
        {"select all", kMulti, u"ab\ncd", 1, 1, {specialKey(12)}, u"ab\ncd", 0, 5, true},
        {"clear", 0, u"abc", 1, 2, {specialKey(7)}, u"ac", 1, 1, true},
        {"clear without a selection", 0, u"abc", 1, 1, {specialKey(7)}, u"abc", 1, 1, false},
        {"an unmapped special key", 0, u"abc", 1, 1, {specialKey(18)}, u"abc", 1, 1, false},
        {"an unmapped modifier mask", 0, u"abc", 1, 1, {specialKey(1, kCtrl | kAlt)}, u"abc", 1, 1, false},
        {"cmd with a character", 0, u"abc", 1, 1, {charKey('v', kCmd)}, u"abc", 1, 1, false},
        {"read-only: typing is refused", kEditReadOnly, u"abc", 1, 1, {charKey('x')}, u"abc", 1, 1, false},
        {"read-only: deleting is refused", kEditReadOnly, u"abc", 1, 1, {specialKey(8)}, u"abc", 1, 1, false},
        {"read-only: moves work", kEditReadOnly, u"abc", 1, 1, {specialKey(2, kShift)}, u"abc", 1, 2, true},
        {"read-only: select all", kEditReadOnly, u"abc", 1, 1, {specialKey(12)}, u"abc", 0, 3, true},
        {"not selectable: moves are refused", kEditNotSelectable, u"abc", 1, 1, {specialKey(2)}, u"abc", 1, 1, false},
        {"not selectable: typing works", kEditNotSelectable, u"abc", 1, 1, {charKey('x')}, u"axbc", 2, 2, true},
        {"password: typing", kEditPassword, u"ab", 2, 2, {charKey('c')}, u"abc", 3, 3, true},
        {"password: copy is refused", kEditPassword, u"abc", 0, 2, {specialKey(10)}, u"abc", 0, 2, false},
        {"password: cut is refused", kEditPassword, u"abc", 0, 2, {specialKey(9)}, u"abc", 0, 2, false},
        {"paste with an empty clipboard", 0, u"abc", 1, 1, {specialKey(11)}, u"abc", 1, 1, false},
    };
    // Word moves and word deletes differ in their reach: alt+right in "one  two" passes the word
    // and both spaces to reach 5, but alt+delete in "one two" removes only the word and leaves "
    // two".
    for (const KeyCase& c : cases) {
        // The expectations below don't say which row they belong to, so the trace puts the row's
        // name into a failure.
        SCOPED_TRACE(c.name);
        // A field is made for each row, so text and selection left by one row don't reach the
        // next.
        RichEdit* field = editField(10, c.flags, c.text, c.start, c.end);
        bool taken = press(field, c.keys);
        EXPECT_EQ(fieldText(field), c.expected);
        EXPECT_EQ(field->selStart, c.expectStart);
        EXPECT_EQ(field->selEnd, c.expectEnd);
        EXPECT_EQ(taken, c.taken);
        // Checked after refused keys as well, because a refusal must also leave the field
        // consistent.
        expectInvariants(field);
    }
}

TEST_F(EditKeys, EveryMappedKeyNamesACommandAndNamesMatchExactly) {
    // A map local to this test, separate from the one the player's state holds, which has to stay
    // unmade until the check further down.
    CommandMap map;
    int count = 0;
    const EditCommand* commands = editCommands(&count);
    EXPECT_EQ(count, 45);
    // Entries with the same name would share one slot, so the map's size equals the table's only
    // when the names are all different.
    EXPECT_EQ(map.numItems(), count) << "two commands share a name";
    for (int i = 0; i < count; ++i) {
        // Compares addresses, not contents: the map must hand back the very entry of the command
        // table, not a copy of it.
        EXPECT_EQ(map.find(commands[i].name), &commands[i]) << commands[i].name;
    }
    int rows = 0;
    // Tries 41 key codes with the 16 combinations of four modifier bits. A key mapped above code
    // 40 would not be counted here, so the upper bound must grow with the key map.
    for (int key = 0; key <= 40; ++key) {
        for (int mask = 0; mask < 16; ++mask) {
            // A null name means the pair has no command; such pairs are skipped and don't add to
            // rows.
            if (const char* name = keyCommandName(key, mask)) {
                ++rows;
                EXPECT_NE(map.find(name), nullptr) << name;
            }
        }
    }
    // Pins the size of the key map, so adding or removing a mapping means changing this number
    // too.
    EXPECT_EQ(rows, 53);
    RichEdit* field = editField(10, 0, u"abc", 1, 1);
    // Has to come before the first executeCommand, since even a call with an unknown name makes
    // the map, as the next lines show.
    EXPECT_EQ(edit.state.commandMap, nullptr) << "the player's map is made on its first command";
    EXPECT_FALSE(field->executeCommand("selectall"));
    const CommandMap* made = edit.state.commandMap;
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(field->executeCommand("SELECTALL"));
    EXPECT_FALSE(field->executeCommand("Nonsense"));
    EXPECT_FALSE(field->executeCommand(nullptr));
    // Still 1, which shows that none of the four refused names ran: selecting all would have moved
    // the end to 3.
    EXPECT_EQ(field->selEnd, 1);
    EXPECT_TRUE(field->executeCommand("SelectAll"));
    EXPECT_EQ(field->selStart, 0);
    EXPECT_EQ(field->selEnd, 3);
    // The same pointer after four more calls, refused and accepted ones alike.
    EXPECT_EQ(edit.state.commandMap, made) << "never rebuilt";
}

// Runs the commands by name through executeCommand, without going through press and the key map.
TEST_F(EditKeys, ParagraphCommandsWithoutKeys) {
    struct Case {
        const char* command;
        int start;
        int end;
        int expectStart;
        int expectEnd;
    };
    // "ab\n" "cde\n" "f"
    const Case cases[] = {
        {"MoveToBeginningOfParagraph", 5, 5, 3, 3},
        {"MoveToBeginningOfParagraphAndModifySelection", 5, 6, 3, 6},
        {"MoveToEndOfParagraph", 3, 3, 6, 6},
        {"MoveToEndOfParagraphAndModifySelection", 3, 4, 3, 6},
        {"MoveForwardAndToEndOfParagraph", 2, 2, 6, 6},
        {"MoveForwardAndToEndOfParagraphAndModifySelection", 0, 1, 1, 2},
        {"MoveBackwardAndToBeginningOfParagraph", 7, 7, 3, 3},
        {"MoveBackwardAndToBeginningOfParagraphAndModifySelection", 8, 8, 7, 7},
        {"MoveToEndOfDocumentAndModifySelection", 2, 2, 2, 8},
    };
    // The paragraphs start at 0, 3 and 7 and end at 2, 6 and 8. The forward and backward commands
    // step one unit first, so a caret already at a paragraph's edge goes on to the neighbour: from
    // 2 the step gives 3 and the end is 6; from 7 it gives 6 and the beginning is 3. In their
    // selecting forms the step moves both ends and only the second part extends: 0 to 1 collapses
    // to 1, then becomes 1 to 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        RichEdit* field = editField(10, kMulti, u"ab\ncde\nf", c.start, c.end);
        EXPECT_TRUE(field->executeCommand(c.command));
        EXPECT_EQ(field->selStart, c.expectStart);
        EXPECT_EQ(field->selEnd, c.expectEnd);
    }
}

TEST_F(EditKeys, PointerHeldDownExtendsCharacterMoves) {
    RichEdit* field = editField(10, 0, u"abcd", 1, 1);
    // With the pointer held, plain right moves act as if shift were down: the start stays at 1
    // while the end goes to 2 and then 3. Without it both ends would finish at 3.
    field->pointerState = 1;
    EXPECT_TRUE(press(field, {specialKey(2), specialKey(2)}));
    EXPECT_EQ(field->selStart, 1);
    EXPECT_EQ(field->selEnd, 3);
}

TEST_F(EditKeys, PageMovesByVisibleLines) {
    // Ten paragraphs "pN"; the box shows three small lines (12 px each).
    std::u16string text;
    // Each paragraph has two units plus its end, so line n starts at 3n. The last one gets no
    // paragraph end, which avoids an empty eleventh line and makes the text 29 units long.
    for (int i = 0; i < 10; ++i) {
        text += u"p" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + (i < 9 ? u"\n" : u"");
    }
    RichEdit* field = editField(10, kMulti, text, 1, 1, 100, 36);
    int visible = field->visibleLineCount();
    // Stops the test here if the count differs, because the line numbers expected below all rest
    // on a page of three lines.
    ASSERT_EQ(visible, 3);
    EXPECT_TRUE(press(field, {specialKey(17)}));
    EXPECT_EQ(field->selEnd, field->lineStart(3) + 1);
    EXPECT_EQ(field->selStart, field->selEnd);
    EXPECT_GT(field->scrollV, 0);
    EXPECT_TRUE(press(field, {specialKey(17, kShift)}));
    EXPECT_EQ(field->selStart, field->lineStart(3) + 1);
    EXPECT_EQ(field->selEnd, field->lineStart(6) + 1);
    EXPECT_TRUE(press(field, {specialKey(16)}));
    EXPECT_EQ(field->selEnd, field->lineStart(3) + 1);
    EXPECT_TRUE(press(field, {specialKey(16), specialKey(16)}));
    EXPECT_EQ(field->selEnd, 0) << "above the first line: the text's start";
    field->setSelection(field->lineStart(8) + 1, field->lineStart(8) + 1, true, false, false, false);
    EXPECT_TRUE(press(field, {specialKey(17)}));
    EXPECT_EQ(field->selEnd, field->textLength) << "past the last line: its end";
    field->setSelection(field->lineStart(6) + 2, field->lineStart(6) + 2, true, false, false, false);
    EXPECT_TRUE(press(field, {specialKey(17)}));
    EXPECT_EQ(field->selEnd, field->textLength) << "onto the last line: the offset cut to its length";
    EXPECT_TRUE(press(field, {specialKey(16, kShift)}));
    EXPECT_EQ(field->selStart, field->textLength);
    EXPECT_LT(field->selEnd, field->textLength);
}

TEST_F(EditKeys, WrappedLinesMoveByLine) {
    // Ten characters a line: "abcd efgh " wraps before "ijkl".
    RichEdit* field = editField(10, kMulti | kEditWordWrap, u"abcd efgh ijkl", 1, 1, 60, 200);
    // The second line must exist before its start is read.
    ASSERT_GE(field->lineCount, 2);
    int second = field->lineStart(1);
    ASSERT_GT(second, 0);
    EXPECT_TRUE(press(field, {specialKey(15)}));
    EXPECT_EQ(field->selEnd, second + 1);
    // Goes to the start of the displayed line, not of the paragraph, which would be 0.
    EXPECT_TRUE(press(field, {specialKey(1, kCmd)}));
    EXPECT_EQ(field->selEnd, second);
    // Up moves from the start of the second line to 0, then cmd+right goes to the end of the
    // first. That end is the same position as the start of the second line, whereas in "ab\ncd"
    // the move stops at 2, before the paragraph end.
    EXPECT_TRUE(press(field, {specialKey(14), specialKey(2, kCmd)}));
    EXPECT_EQ(field->selEnd, second) << "the end of a soft-wrapped line has no paragraph end to skip";
}

TEST_F(EditKeys, PasswordFieldsReportWhetherKeysAreSpecial) {
    RichEdit* field = editField(10, kEditPassword, u"ab", 2, 2);
    press(field, {charKey('c'), specialKey(1), charKey('d')});
    // One entry for each key in order: false for a typed character, true for a special key.
    EXPECT_EQ(edit.passwordKeys, (std::vector<bool>{false, true, false}));
    RichEdit* plain = editField(10, 0, u"ab", 2, 2);
    press(plain, {charKey('c')});
    // Still the three entries from the password field: a key in a plain field adds none.
    EXPECT_EQ(edit.passwordKeys.size(), 3u);
}

// Version 5 sends no text input event, versions 6 and 10 send one for the character. When the
// event is prevented it is still sent, but the character is not inserted and the key counts as not
// taken.
TEST_F(EditKeys, TextInputEventsByVersion) {
    struct Case {
        int version;
        bool prevent;
        std::u16string expected;
        size_t events;
        bool taken;
    };
    const Case cases[] = {
        {5, false, u"a\u00E9", 0, true},
        {6, false, u"a\u00E9", 1, true},
        {10, false, u"a\u00E9", 1, true},
        {10, true, u"a", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The recorded events pile up in the fixture, so they are cleared to make each case's
        // count its own.
        edit.textInputs.clear();
        edit.preventTextInput = c.prevent;
        RichEdit* field = editField(c.version, 0, u"a", 1, 1);
        EXPECT_EQ(press(field, {charKey(u'\u00E9')}), c.taken);
        EXPECT_EQ(fieldText(field), c.expected);
        // Stops before the first event is read when there is none.
        ASSERT_EQ(edit.textInputs.size(), c.events);
        if (c.events > 0) {
            // The event carries the text as UTF-8, so the single unit U+00E9 becomes the two bytes
            // C3 A9.
            EXPECT_EQ(edit.textInputs[0], "\xC3\xA9");
        }
    }
    edit.preventTextInput = false;
}

// Insert mode is kept in the player's state, not in the field, and only text typed by the user
// obeys it.
TEST_F(EditKeys, OverwriteModeFromToggleInsert) {
    RichEdit* field = editField(10, kMulti, u"abc\nxy", 0, 0);
    // The command does its work although it answers false, so the result can't be used to tell
    // whether the mode changed; the state is checked instead.
    EXPECT_FALSE(press(field, {specialKey(5)})) << "ToggleInsert answers false";
    EXPECT_FALSE(edit.state.insertMode);
    press(field, {charKey('Q')});
    EXPECT_EQ(fieldText(field), u"Qbc\nxy");
    EXPECT_EQ(field->selEnd, 1);
    field->setSelection(2, 2, true, false, false, false);
    // R replaces the "c" at 2. The caret is then at the paragraph end, so S and T are inserted
    // before it instead of replacing it or the next paragraph's text.
    press(field, {charKey('R'), charKey('S'), charKey('T')});
    EXPECT_EQ(fieldText(field), u"QbRST\nxy") << "the paragraph end is never overwritten";
    field->setSelection(field->textLength, field->textLength, true, false, false, false);
    // At the end of the text there is nothing to replace, so overwriting simply appends.
    press(field, {charKey('Z')});
    EXPECT_EQ(fieldText(field), u"QbRST\nxyZ");
    append(field, u"!");
    EXPECT_EQ(fieldText(field), u"QbRST\nxyZ!");
    field->setSelection(0, 0, true, false, false, false);
    // The third argument says whether the user typed the text. With false the two units go in at 0
    // and push the rest along, even though overwrite mode is on.
    field->insertText(reinterpret_cast<const uint16_t*>(u"<>"), 2, false, true);
    EXPECT_EQ(fieldText(field), u"<>QbRST\nxyZ!") << "text from a script is inserted, not overwritten";
    EXPECT_FALSE(press(field, {specialKey(5)}));
    EXPECT_TRUE(edit.state.insertMode);
    // Back in insert mode. The script's insertion left the caret after its two units, so the plus
    // sign goes in at 2.
    press(field, {charKey('+')});
    EXPECT_EQ(fieldText(field), u"<>+QbRST\nxyZ!");
    expectInvariants(field);
}

// When there is no player the toggle has no effect on typing: "x" goes in before "abc" instead of
// replacing the "a".
TEST_F(EditKeys, OverwriteNeedsAPlayer) {
    edit.hasPlayer = false;
    RichEdit* field = editField(10, 0, u"abc", 0, 0);
    EXPECT_FALSE(press(field, {specialKey(5)}));
    press(field, {charKey('x')});
    EXPECT_EQ(fieldText(field), u"xabc");
    edit.hasPlayer = true;
}

TEST_F(EditKeys, MaxCharsLimitsOnlyTheUser) {
    RichEdit* field = editField(10, 0, u"abcd", 4, 4);
    // One unit of room is left beside the four already there, so the composition "xyz" is cut to
    // "x" and not refused as a whole.
    field->maxChars = 5;
    std::vector<uint16_t> storage;
    TextBuffer commit;
    setUnits(&commit, &storage, u"xyz");
    field->commitComposition(commit);
    EXPECT_EQ(fieldText(field), u"abcdx");
    // The key is taken even though the full field inserts nothing.
    EXPECT_TRUE(press(field, {charKey('q')}));
    EXPECT_EQ(fieldText(field), u"abcdx") << "a reached limit inserts nothing";
    append(field, u"123");
    EXPECT_EQ(fieldText(field), u"abcdx123") << "text from a script is not limited";

    edit.state.insertMode = false;
    RichEdit* over = editField(10, 0, u"abc", 0, 0);
    over->maxChars = 3;
    // The field is full from the start, yet x, y and z each replace a unit and keep the length at
    // 3. For w the caret is at the end, where it would have to make the text longer, so it is
    // dropped.
    press(over, {charKey('x'), charKey('y'), charKey('z'), charKey('w')});
    EXPECT_EQ(fieldText(over), u"xyz") << "overwriting stays within the limit";
    edit.state.insertMode = true;
}

// A typed letter that is not allowed is changed to its other case when that one is: with "a-z" a
// typed "Q" gives "q", while "1" and "-" are dropped.
TEST_F(EditKeys, RestrictPatterns) {
    struct Case {
        const char* pattern;
        std::u16string typed;
        std::u16string expected;
    };
    // A caret at the front allows all but what follows, and one further on takes units out again,
    // so "a-z^m" lets "l" and "n" through but not "m". A backslash makes the next sign literal; it
    // is doubled here only for the C++ string. An empty pattern still lets the paragraph end
    // through.
    const Case cases[] = {
        {"a-z", u"Qq1-", u"qq"},
        {"^0-9", u"a1b2 ", u"ab "},
        {"", u"ab\n1", u"\n"},
        {"\\-", u"a-b", u"-"},
        {"A-Z\\^", u"a^b", u"A^B"},
        {"a-z^m", u"lmn", u"ln"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        RichEdit* field = editField(10, kMulti, u"", 0, 0);
        field->restrict = c.pattern;
        // Set apart from the pattern, because an empty pattern is a restriction too and must
        // differ from having none.
        field->hasRestrict = true;
        for (char16_t unit : c.typed) {
            field->typeChar(unit);
        }
        EXPECT_EQ(fieldText(field), c.expected);
        // For "a-z" neither of these two units would pass if typed, so their arrival shows that
        // the filter is skipped.
        append(field, u"Z9");
        EXPECT_EQ(fieldText(field), c.expected + u"Z9") << "text from a script is not filtered";
    }
}

// A DefineFont3-style character with glyphs for the codes given (narrow or
// wide code table).
struct TestFont {
    // Builds the offset table followed by the code table, so a glyph's index is its code's place
    // in the string. With "Ab" there are three two-byte offsets, and the codes begin at byte 6.
    TestFont(const std::u16string& codes, bool wide) : character(nullptr, 1, 3, 75) {
        int count = static_cast<int>(codes.size());
        int tableOffset = 2 * count + 2;
        // Each glyph offset points straight at the code table, so the glyphs have no shape data.
        // The high byte is written as 0, which limits the offset to 255 and so the font to 126
        // glyphs.
        for (int i = 0; i < count; ++i) {
            bytes.push_back(static_cast<uint8_t>(tableOffset));
            bytes.push_back(0);
        }
        bytes.push_back(static_cast<uint8_t>(tableOffset));
        bytes.push_back(0);
        // Wide codes are stored low byte first. A narrow table keeps the low byte only, so its
        // codes must not go above 0xFF.
        for (char16_t code : codes) {
            bytes.push_back(static_cast<uint8_t>(code & 0xFF));
            if (wide) {
                bytes.push_back(static_cast<uint8_t>(code >> 8));
            }
        }
        character.u.font = {};
        // The wide flag has to agree with how the codes were written above, or the lookup would
        // read them at the wrong width.
        character.u.font.flags = static_cast<uint8_t>(SCharacter::kFontHasLayoutFlag | (wide ? SCharacter::kFontWideCodesFlag : 0));
        character.u.font.glyphCount = static_cast<uint16_t>(count);
        // Taken only after the last push_back, since a growing vector may move its storage and
        // leave this pointer stale.
        character.m_data = bytes.data();
        character.m_dataLength = static_cast<int32_t>(bytes.size());
    }
    // Lets go of the buffer before character is destroyed, as the memory belongs to bytes and not
    // to the character.
    ~TestFont() { character.m_data = nullptr; }

    // Owns the memory m_data points into, so it must not change size once the constructor is done.
    // Being declared first, it is destroyed after character.
    std::vector<uint8_t> bytes;
    SCharacter character;
};

// A device with fixed measures that answers each font query with the one font it was given, so the
// tests depend on the glyphs alone.
class FontDevice final : public EDevice {
public:
    explicit FontDevice(const void* font) : m_font(font) {}
    // The width depends on the count only, whatever the characters or their format: four units
    // measure 480.
    double measureText(const EChar*, int count, int, int32_t*) override { return count * 120.0; }
    void getDeviceMetrics(int32_t* ascent, int32_t* descent, int32_t* middle) override {
        *ascent = 180;
        *descent = 60;
        *middle = 120;
    }
    const void* findEmbeddedFont(int32_t* codeTableOffset) override {
        *codeTableOffset = 0;
        return m_font;
    }

private:
    // Not owned: the font must outlive the device.
    const void* m_font;
};

TEST_F(EditKeys, GlyphIndexInNarrowAndWideCodeTables) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        // The third code doesn't fit in one byte, so only the wide font has it.
        TestFont font(wide ? u"Ab\u4E2D" : u"Ab", wide);
        EXPECT_EQ(EDevice::glyphIndexOf(&font.character, 'A'), 0);
        EXPECT_EQ(EDevice::glyphIndexOf(&font.character, 'b'), 1);
        // The lookup is exact: "A" has a glyph, but that doesn't help "a".
        EXPECT_EQ(EDevice::glyphIndexOf(&font.character, 'a'), EDevice::kNoGlyph);
        EXPECT_EQ(EDevice::glyphIndexOf(&font.character, 0x4E2D), wide ? 2 : EDevice::kNoGlyph);
        // Drops the last byte of the last code: all of "b" in the narrow table, the high byte in
        // the wide one. The lookup must notice that the table ends early and not read past the
        // stated length.
        font.character.m_dataLength -= 1;
        EXPECT_EQ(EDevice::glyphIndexOf(&font.character, wide ? 0x4E2D : 'b'), EDevice::kNoGlyph)
            << "a code table cut short";
    }
    EXPECT_EQ(EDevice::glyphIndexOf(static_cast<const SCharacter*>(nullptr), 'A'), EDevice::kNoGlyph);
}

TEST_F(EditKeys, EmbeddedFontsKeepOnlyCharactersWithGlyphs) {
    TestFont font(u"Ab", false);
    struct Case {
        int version;
        bool userTyped;
        std::u16string expected;
    };
    // Only "A" and "b" have glyphs. A script's text stays whole in versions 6 and 10, while
    // version 5 drops what has no glyph. Typed text in version 10 loses the U+00E9 too, but "a" is
    // replaced by "A", which has a glyph, giving "AbA".
    const Case cases[] = {
        {6, false, u"Ab\u00E9a"},
        {10, false, u"Ab\u00E9a"},
        {5, false, u"Ab"},
        {10, true, u"AbA"},
    };
    for (const Case& c : cases) {
        // Version 10 appears twice, so the trace also names the source of the text.
        SCOPED_TRACE(testing::Message() << c.version << (c.userTyped ? " user" : " script"));
        edit.version = c.version;
        ECharFormat format;
        format.set("Embedded", kSmallSize, 0, 0xFF000000u, c.version);
        // Built directly, not through editField, so that the field gets a device holding the test
        // font.
        auto* field = new (gc) RichEdit(&edit, new FontDevice(&font.character), &format, kEditEmbeddedFonts);
        field->setBounds(boundsForBox(600, 200));
        const std::u16string text = u"Ab\u00E9a";
        // The count must match the four units of text, as the pointer carries no length.
        field->insertText(reinterpret_cast<const uint16_t*>(text.data()), 4, c.userTyped, true);
        EXPECT_EQ(fieldText(field), c.expected);
        delete field;
    }
}

}  // namespace
}  // namespace classic_text_test
