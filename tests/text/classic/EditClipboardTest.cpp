// Clipboard round trips, the input method, the bound variable, text set as
// a whole, and a megabyte typed and pasted under a processor-time bound.
#include "EditTestSupport.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/CoreTest.h"

#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <string>
#include <vector>

namespace classic_text_test {
namespace {

// The player's resolved name of a bound field, owned by the field.
void bindNameForEditTest(RichEdit* field, const char* name) {
    // The field owns its name, so the previous one is freed before the pointer is overwritten, and
    // the new one comes from the matching system allocator.
    Krgc::systemFreeIfSet(field->variableName);
    // The extra byte carries the terminator, so an empty name still gets a block of one byte and
    // the pointer is not left null.
    const size_t size = std::strlen(name) + 1;
    field->variableName = static_cast<char*>(Krgc::systemAlloc(size));
    std::memcpy(field->variableName, name, size);
}

// Adds nothing to EditTest but a suite name. The clipboard and the records in edit carry over from
// field to field within a test, so later steps often rely on what an earlier one copied.
class EditClipboard : public EditTest {};

TEST_F(EditClipboard, CopyCutAndPasteRoundTrips) {
    // Units 2 up to 9 of the text are "e", the line feed and "two t", seven in all. The paste at
    // position 1 below therefore leaves the caret at 1 + 7 = 8.
    RichEdit* source = editField(10, kEditMultiline, u"one\ntwo three", 2, 9);
    EXPECT_TRUE(press(source, {specialKey(kKeyCopy)}));
    EXPECT_EQ(edit.clipboardPlain, "e\rtwo t") << "line feeds are copied as carriage returns";
    EXPECT_EQ(fieldText(source), u"one\ntwo three");

    RichEdit* multi = editField(10, kEditMultiline, u"[]", 1, 1);
    EXPECT_TRUE(press(multi, {specialKey(kKeyPaste)}));
    EXPECT_EQ(fieldText(multi), u"[e\rtwo t]");
    EXPECT_EQ(multi->selEnd, 8);
    expectInvariants(multi);

    RichEdit* single = editField(10, 0, u"[]", 1, 1);
    EXPECT_TRUE(press(single, {specialKey(kKeyPaste)}));
    EXPECT_EQ(fieldText(single), u"[etwo t]") << "a single-line field drops line ends";

    // In the source, units 4 to 8 are "two "; cutting them collapses the selection to its start,
    // 4.
    source->setSelection(4, 8, true, false, false, false);
    EXPECT_TRUE(press(source, {specialKey(kKeyCut)}));
    EXPECT_EQ(edit.clipboardPlain, "two ");
    EXPECT_EQ(fieldText(source), u"one\nthree");
    EXPECT_EQ(source->selStart, 4);
    EXPECT_EQ(source->selEnd, 4);

    // Cut and paste would change the text, so the keys are refused here, while copy only reads it.
    RichEdit* readOnly = editField(10, kEditReadOnly, u"abc", 0, 3);
    EXPECT_FALSE(press(readOnly, {specialKey(kKeyCut)}));
    EXPECT_FALSE(press(readOnly, {specialKey(kKeyPaste)}));
    EXPECT_TRUE(press(readOnly, {specialKey(kKeyCopy)}));
    EXPECT_EQ(edit.clipboardPlain, "abc") << "read-only text can be copied";
    EXPECT_EQ(fieldText(readOnly), u"abc");
}

TEST_F(EditClipboard, ThePlatformClipboardKeepsNothing) {
    // Services without editing answers: the platform's clipboard, no player.
    RichEdit* field = makeField(10, 0, boundsForBox(600, 200));
    append(field, u"abc");
    field->setSelection(0, 3, true, false, false, false);
    ZinthKey copy = specialKey(kKeyCopy);
    ZinthKey paste = specialKey(kKeyPaste);
    EXPECT_TRUE(field->handleKey(&copy));
    field->setSelection(3, 3, true, false, false, false);
    EXPECT_FALSE(field->handleKey(&paste)) << "paste is never enabled";
    EXPECT_EQ(fieldText(field), u"abc");
    // Called directly, the paste gets past the check that refused the key. With no text to insert
    // it still answers true.
    EXPECT_TRUE(field->pasteFromClipboard()) << "no text: nothing changes";
    EXPECT_EQ(fieldText(field), u"abc");
}

TEST_F(EditClipboard, PasteIsUserInput) {
    // The pattern drops 1 and 2 and leaves three characters. With "ab" already there and a limit
    // of 5 there is room for exactly those three.
    edit.clipboardPlain = "x1y2\xC3\xA9";
    edit.holdsPlain = true;
    RichEdit* field = editField(10, 0, u"ab", 2, 2);
    field->restrict = "a-z\xC3\xA9";
    field->hasRestrict = true;
    field->maxChars = 5;
    EXPECT_TRUE(press(field, {specialKey(kKeyPaste)}));
    EXPECT_EQ(fieldText(field), u"abxy\u00E9") << "restricted and limited as typing is";
    ASSERT_EQ(edit.textInputs.size(), 1u);
    // The input event comes once for the whole paste and carries the text as it was on the
    // clipboard, before the pattern is applied.
    EXPECT_EQ(edit.textInputs[0], "x1y2\xC3\xA9");

    edit.preventTextInput = true;
    RichEdit* prevented = editField(10, 0, u"ab", 2, 2);
    EXPECT_FALSE(press(prevented, {specialKey(kKeyPaste)}));
    EXPECT_EQ(fieldText(prevented), u"ab");
    // The flag lives in the shared edit, so it is cleared here or the next paste would be
    // prevented too.
    edit.preventTextInput = false;

    RichEdit* old = editField(5, 0, u"ab", 0, 0);
    // These bytes are not valid UTF-8. At version 5 the byte 0xE9 becomes the character U+00E9 by
    // itself, where the version 10 paste above needed the pair C3 A9.
    edit.clipboardPlain = "\xE9!";
    EXPECT_TRUE(press(old, {specialKey(kKeyPaste)}));
    EXPECT_EQ(fieldText(old), u"\u00E9!ab") << "SWF 5 text is 8-bit";
}

TEST_F(EditClipboard, RichClipboardGoesThroughTheScript) {
    edit.scriptCopiesRich = true;
    edit.richCopyValue = "<b>rich</b>";
    RichEdit* plainField = editField(10, 0, u"abc", 0, 2);
    EXPECT_TRUE(press(plainField, {specialKey(kKeyCopy)}));
    EXPECT_EQ(edit.clipboardPlain, "ab") << "without the rich flag the plain text is copied";
    EXPECT_FALSE(edit.holdsRich);

    // The selection here is "bc", yet the plain clipboard keeps "ab" from the field before, which
    // shows that no plain copy was made beside the rich one.
    RichEdit* rich = editField(10, kEditRichClipboard, u"abc", 1, 3);
    EXPECT_TRUE(press(rich, {specialKey(kKeyCopy)}));
    EXPECT_EQ(edit.clipboardRich, "<b>rich</b>");
    EXPECT_EQ(edit.clipboardPlain, "ab") << "the rich value replaces the plain copy";

    // When the script takes the rich value, the field itself inserts nothing, so its text stays
    // empty although plain text is on the clipboard as well.
    edit.scriptTakesRichPaste = true;
    RichEdit* taker = editField(10, kEditRichClipboard, u"", 0, 0);
    EXPECT_TRUE(press(taker, {specialKey(kKeyPaste)}));
    EXPECT_EQ(fieldText(taker), u"");
    EXPECT_EQ(edit.richPastes, (std::vector<std::string>{"<b>rich</b>"}));

    edit.scriptTakesRichPaste = false;
    RichEdit* declined = editField(10, kEditRichClipboard, u"", 0, 0);
    EXPECT_TRUE(press(declined, {specialKey(kKeyPaste)}));
    EXPECT_EQ(fieldText(declined), u"ab") << "a declined rich paste inserts the plain text";
    edit.scriptCopiesRich = false;
}

TEST_F(EditClipboard, CompositionUpdateCommitAndConfirm) {
    RichEdit* field = editField(10, 0, u"xy", 1, 1);
    std::vector<uint16_t> storage;
    TextBuffer text;
    setUnits(&text, &storage, u"ab");
    // The composition goes in at the caret, 1, and covers 1 to 3. The last two arguments are a
    // selection counted from the start of the composition, so 1 and 2 become 2 and 3 in the field.
    field->updateComposition(text, 1, 2);
    EXPECT_EQ(fieldText(field), u"xaby");
    EXPECT_EQ(field->imeStart, 1);
    EXPECT_EQ(field->imeEnd, 3);
    EXPECT_EQ(field->selStart, 2);
    EXPECT_EQ(field->selEnd, 3);
    EXPECT_FALSE(field->imeUpdating);

    setUnits(&text, &storage, u"abc");
    // The three new units replace the two old ones in place: the range now ends at 1 + 3 = 4, and
    // the caret, 3 within the composition, is also at 4.
    field->updateComposition(text, 3, 3);
    EXPECT_EQ(fieldText(field), u"xabcy") << "an update replaces the composition";
    EXPECT_EQ(field->imeEnd, 4);
    EXPECT_EQ(field->selEnd, 4);

    // Bound before the confirmation, since confirming also stores the field's text under this
    // name.
    bindNameForEditTest(field, "_root.v");
    setUnits(&text, &storage, u"\u4E2D");
    // The confirmed text replaces "abc", the range goes back to 0 and 0, and the caret ends at 1 +
    // 1 = 2. The single change counted below shows that the two updates did not count as changes.
    field->confirmComposition(text);
    EXPECT_EQ(fieldText(field), u"x\u4E2Dy");
    EXPECT_EQ(field->imeStart, 0);
    EXPECT_EQ(field->imeEnd, 0);
    EXPECT_EQ(field->selEnd, 2);
    ASSERT_EQ(edit.textInputs.size(), 1u);
    EXPECT_EQ(edit.textInputs[0], "\xE4\xB8\xAD");
    EXPECT_EQ(edit.changes, 1);
    ASSERT_EQ(edit.stored.size(), 1u);
    EXPECT_EQ(edit.stored[0].first, "_root.v");
    EXPECT_EQ(edit.stored[0].second, "x\xE4\xB8\xADy");

    field->confirmComposition(text);
    EXPECT_EQ(edit.changes, 1) << "no composition: nothing to confirm";

    setUnits(&text, &storage, u"zz");
    field->updateComposition(text, 2, 2);
    // Prevention must not leave the unconfirmed "zz" behind: the text returns to what it was
    // before the composition, with no further change reported.
    edit.preventTextInput = true;
    field->confirmComposition(text);
    edit.preventTextInput = false;
    EXPECT_EQ(fieldText(field), u"x\u4E2Dy") << "a prevented confirmation removes the composition";
    EXPECT_EQ(edit.changes, 1);

    RichEdit* readOnly = editField(10, kEditReadOnly, u"ab", 1, 1);
    bindNameForEditTest(field, "");
    // A read-only field takes no composition, so not even provisional text appears in it.
    readOnly->updateComposition(text, 0, 0);
    EXPECT_EQ(fieldText(readOnly), u"ab");
}

TEST_F(EditClipboard, ReplaceAllTextAndTheBoundVariable) {
    RichEdit* field = editField(10, kEditMultiline, u"old text", 3, 3);
    field->maxChars = 2;
    field->restrict = "x";
    field->hasRestrict = true;
    field->replaceAllText("new\xC3\xA9 line\ntwo");
    EXPECT_EQ(fieldText(field), u"new\u00E9 line\ntwo") << "not user input: neither limited nor filtered";
    field->storeToVariable();
    EXPECT_TRUE(edit.stored.empty()) << "no variable bound";
    bindNameForEditTest(field, "answer");
    // The field keeps its line feed, but the stored copy has a carriage return in its place, the
    // same exchange that copying makes.
    field->storeToVariable();
    ASSERT_EQ(edit.stored.size(), 1u);
    EXPECT_EQ(edit.stored[0].first, "answer");
    EXPECT_EQ(edit.stored[0].second, "new\xC3\xA9 line\rtwo");
}

TEST_F(EditClipboard, MegabyteTypedAndPastedWithinTime) {
    constexpr int kTyped = 64 * 1024;
    constexpr int kPasted = 1024 * 1024;
    // Processor time of this thread is measured, not elapsed time, so other load on the machine
    // hardly affects the bound. Filling the strings and checking the invariants count towards it
    // too.
    double before = testsupport::threadCpuSeconds();
    RichEdit* typed = editField(10, kEditMultiline | kEditWordWrap, u"", 0, 0, 400, 200);
    for (int i = 0; i < kTyped; ++i) {
        // Spaces and line ends among the letters give the wrapping real work. Each key adds
        // exactly one unit, so the final length equals the number of keys.
        ZinthKey key = i % 61 == 60 ? specialKey(kKeyEnter) : charKey(i % 7 == 6 ? u' ' : static_cast<char16_t>(u'a' + i % 26));
        typed->handleKey(&key);
    }
    EXPECT_EQ(typed->textLength, kTyped);
    EXPECT_EQ(typed->selEnd, kTyped);
    expectInvariants(typed);

    std::string big;
    big.reserve(kPasted);
    for (int i = 0; i < kPasted; ++i) {
        // Every thousandth character is a line feed, which makes 1048 of them in 1048576. All
        // characters are ASCII, so bytes and text units agree in the counts below.
        big += i % 1000 == 999 ? '\n' : (i % 9 == 8 ? ' ' : static_cast<char>('a' + i % 26));
    }
    edit.clipboardPlain = big;
    edit.holdsPlain = true;
    RichEdit* pasted = editField(10, kEditMultiline | kEditWordWrap, u"<>", 1, 1, 400, 200);
    EXPECT_TRUE(press(pasted, {specialKey(kKeyPaste)}));
    EXPECT_EQ(pasted->textLength, kPasted + 2);
    EXPECT_EQ(pasted->selEnd, kPasted + 1);
    // The copy replaces the clipboard with the whole field, both brackets included, so the next
    // paste brings in kPasted + 2 characters.
    EXPECT_TRUE(press(pasted, {specialKey(kKeySelectAll), specialKey(kKeyCopy), specialKey(kKeyBackspace)}));
    EXPECT_EQ(pasted->textLength, 0);
    EXPECT_EQ(edit.clipboardPlain.size(), static_cast<size_t>(kPasted + 2));
    RichEdit* single = editField(10, 0, u"", 0, 0, 400, 200);
    EXPECT_TRUE(press(single, {specialKey(kKeyPaste)}));
    // A single-line field drops the 1048 line ends: 1048578 - 1048 = 1047530.
    EXPECT_EQ(single->textLength, kPasted + 2 - kPasted / 1000);
    expectInvariants(single);
    double used = testsupport::threadCpuSeconds() - before;
    EXPECT_LT(used, 30.0 * testsupport::kSanitizerSlowdown);
    RecordProperty("cpuSeconds", std::to_string(used));
}

// Strings from the script side: insertString and the restrict setter.
class EditStrings : public tolvane::CoreTest {
protected:
    void TearDown() override {
        // The field was allocated with the collector's new, so it has to go before the base
        // fixture tears the collector down.
        delete m_field;
        m_field = nullptr;
        tolvane::CoreTest::TearDown();
    }
    // Only one field is alive at a time: each call deletes the one before, so a pointer from an
    // earlier call must not be used again.
    RichEdit* field(int version) {
        services.version = version;
        ECharFormat format;
        format.set("_sans", kSmallSize, 0, 0xFF000000u, version);
        delete m_field;
        m_field = new (gc) RichEdit(&services, new FixedMetricsDevice(), &format, kEditMultiline);
        m_field->setBounds(boundsForBox(600, 200));
        return m_field;
    }
    EditingServices services;

private:
    RichEdit* m_field = nullptr;
};

TEST_F(EditStrings, InsertStringAndRestrictSetter) {
    RichEdit* f = field(10);
    f->insertString(utf16(u"a\u4E2D\nb"), true);
    EXPECT_EQ(fieldText(f), u"a\u4E2D\nb");
    // A null string inserts nothing, so the length stays at the four units inserted above.
    f->insertString(nullptr, true);
    EXPECT_EQ(f->textLength, 4);

    struct Case {
        int version;
        bool hadRestrict;
        std::u16string pattern;
        bool hasRestrict;
        std::string stored;
    };
    // An empty pattern depends on the version and the state: at 9 it comes into force, at 8
    // without an earlier pattern it is ignored and "keep" remains, and at 8 with one it replaces
    // it.
    const Case cases[] = {
        {10, false, u"a-z\u00E9", true, "a-z\xC3\xA9"},
        {9, false, u"", true, ""},
        {8, false, u"", false, "keep"},
        {8, true, u"", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        RichEdit* g = field(c.version);
        g->restrict = "keep";
        g->hasRestrict = c.hadRestrict;
        g->setRestrict(utf16(c.pattern));
        EXPECT_EQ(g->hasRestrict, c.hasRestrict);
        // The buffer may be null, which a std::string cannot be built from, so null is compared as
        // empty text.
        EXPECT_EQ(std::string(g->restrict.buffer() ? g->restrict.buffer() : ""), c.stored);
    }
    RichEdit* empty = field(9);
    empty->setRestrict(utf16(u""));
    for (char16_t unit : std::u16string(u"ab\n")) {
        empty->typeChar(unit);
    }
    EXPECT_EQ(fieldText(empty), u"\n") << "an empty pattern in force refuses all but line ends";
}

}  // namespace
}  // namespace classic_text_test
