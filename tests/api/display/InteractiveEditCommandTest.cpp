// The edit commands of InteractiveObject: five command names map to the
// codes the active window's view takes, every other name (case and spacing
// count) maps to none, and without an active native window no command is
// taken. The edit-menu queries ask the text editor of the focused node of
// the object's display list, and the edit-menu labels come from the
// installed user-interface texts.
#include "api.ids.h"
#include "tests/api/display/DisplayFixture.h"
#include "tests/api/display/FakeTextEditor.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/display/node/SObjectExtension.h"
#include "vm/gc/GCObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <map>
#include <string>

namespace tolvane {
namespace {

class InteractiveEditCommand : public DisplayFixture {
protected:
    String* name(const char* text) { return core->newStringFromUtf8CString(text); }
};

TEST_F(InteractiveEditCommand, CommandNamesMapToTheirCodesAndNothingElse)
{
    InteractiveObject* object = interactive(stageRoot());
    ASSERT_NE(object, nullptr);
    struct Case {
        const char* command;
        int32_t code;
    };
    const Case cases[] = {
        {"cut", InteractiveObject::kEditCut},
        {"copy", InteractiveObject::kEditCopy},
        {"paste", InteractiveObject::kEditPaste},
        {"clear", InteractiveObject::kEditClear},
        {"selectAll", InteractiveObject::kEditSelectAll},
        {"Paste", InteractiveObject::kNoEditCommand},
        {"selectall", InteractiveObject::kNoEditCommand},
        {"select all", InteractiveObject::kNoEditCommand},
        {" cut", InteractiveObject::kNoEditCommand},
        {"delete", InteractiveObject::kNoEditCommand},
        {"", InteractiveObject::kNoEditCommand},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(object->editCommandCode(name(c.command)), c.code) << c.command;
        bool sent = true;
        const Thrown thrown = run([&] { sent = object->_doCommand(name(c.command)); });
        EXPECT_FALSE(thrown.raised) << c.command << ": " << thrown.message;
        // The application has no active native window: nothing takes it.
        EXPECT_FALSE(sent) << c.command;
    }
    EXPECT_EQ(object->editCommandCode(nullptr), InteractiveObject::kNoEditCommand);
    EXPECT_FALSE(object->_doCommand(nullptr));
}

TEST_F(InteractiveEditCommand, NamesBuiltAtRunTimeMatchTheConstantNames)
{
    InteractiveObject* object = interactive(stageRoot());
    ASSERT_NE(object, nullptr);
    // "se" + "lectAll" and "pa" + "ste" are new strings, not the interned
    // constants, and still name the commands.
    struct Case {
        const char* left;
        const char* right;
        int32_t code;
    };
    const Case cases[] = {
        {"se", "lectAll", InteractiveObject::kEditSelectAll},
        {"pa", "ste", InteractiveObject::kEditPaste},
        {"co", "pyx", InteractiveObject::kNoEditCommand},
    };
    for (const Case& c : cases) {
        String* joined = core->concatStringsOrNull(name(c.left), name(c.right));
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(object->editCommandCode(joined), c.code) << c.left << c.right;
    }
}

using fake_text_editor::FakeEditor;
using fake_text_editor::kFakeEditorQueries;

class InteractiveEditMenuQueries : public InteractiveEditCommand {
protected:
    void SetUp() override
    {
        InteractiveEditCommand::SetUp();
        m_editorsRoot = std::make_unique<Krgc::GCRoot>(gc, &m_editors, sizeof m_editors);
    }
    void TearDown() override
    {
        InteractiveObject::textEditorQueries() = nullptr;
        InteractiveObject::editStringSource() = nullptr;
        if (DisplayList* list = player->mainDisplayList())
            list->focusNode = nullptr;
        for (FakeEditor*& editor : m_editors)
            editor = nullptr;
        m_editorsRoot.reset();
        InteractiveEditCommand::TearDown();
    }
    // The object's node shares the stage's render record, and so the main
    // display list.
    InteractiveObject* onStage(InteractiveObject* object)
    {
        object->node()->setRenderRecord(stageRoot()->renderRecord);
        return object;
    }
    FakeEditor* editorOn(SObject* node)
    {
        auto* editor = new (gc) FakeEditor;
        m_editors[m_editorCount++ % 4] = editor;
        node->setEditText(reinterpret_cast<RichEdit*>(editor));
        return editor;
    }
    // An object with the stage position of a pointer event.
    MouseEventObject* pointerAt(double x, double y)
    {
        ScriptObject* event = keep(toplevel->objectClass->newScriptObjectInstance());
        toplevel->setPublicProperty(event, "stageX", core->doubleToAtom(x));
        toplevel->setPublicProperty(event, "stageY", core->doubleToAtom(y));
        return reinterpret_cast<MouseEventObject*>(event);
    }
    struct Answers {
        bool cut, copy, paste, clear, rich;
        std::string link;
    };
    Answers answersOf(InteractiveObject* object)
    {
        Answers a{};
        const Thrown thrown = run([&] {
            a.cut = object->_textCanCut();
            a.copy = object->_textCanCopy();
            a.paste = object->_textCanPaste();
            a.clear = object->_textCanClear();
            a.rich = object->_isRichTextEditor();
            String* link = object->_getTextLinkAtMouse(pointerAt(10, 20));
            a.link = link ? text(link) : "<null>";
        });
        EXPECT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
        return a;
    }

private:
    FakeEditor* m_editors[4] = {};
    size_t m_editorCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_editorsRoot;
};

// The questions go to the focused node's editor; every way of having no
// editor to ask answers false (and no link): off any display list, nothing
// focused, a focused node without an editor, an editor with no queries
// installed. With queries, each command asks the editor with its own code,
// and the object's own editor answers whether it edits rich text.
TEST_F(InteractiveEditMenuQueries, TheFocusedNodesEditorAnswers)
{
    enum Setup { kNoList, kNoFocus, kFocusWithoutEditor, kEditorWithoutQueries, kEditorAnswering };
    const struct Row {
        const char* name;
        Setup setup;
        Answers expected;
    } rows[] = {
        {"on no display list", kNoList, {false, false, false, false, false, "<null>"}},
        {"nothing focused", kNoFocus, {false, false, false, false, false, "<null>"}},
        {"the focused node has no editor", kFocusWithoutEditor, {false, false, false, false, false, "<null>"}},
        {"no queries installed", kEditorWithoutQueries, {false, false, false, false, false, "<null>"}},
        {"the editor answers", kEditorAnswering, {true, false, true, false, true, "http://link.test/"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DisplayList* list = player->mainDisplayList();
        list->focusNode = nullptr;
        InteractiveObject::textEditorQueries() = row.setup == kEditorAnswering ? &kFakeEditorQueries : nullptr;
        InteractiveObject* object = onStage(interactive(row.setup == kNoList ? nullptr : stageRoot()));
        ASSERT_NE(object, nullptr);
        if (row.setup == kNoList)
            object->node()->setRenderRecord(nullptr);
        InteractiveObject* field = onStage(interactive(stageRoot()));
        if (row.setup >= kEditorWithoutQueries) {
            FakeEditor* editor = editorOn(field->node());
            editor->richText = true;
            editor->allowed[InteractiveObject::kEditCut] = true;
            editor->allowed[InteractiveObject::kEditPaste] = true;
            std::snprintf(editor->link, sizeof editor->link, "%s", "http://link.test/");
        }
        if (row.setup >= kFocusWithoutEditor)
            list->focusNode = field->node();
        const Answers got = answersOf(object);
        EXPECT_EQ(got.cut, row.expected.cut);
        EXPECT_EQ(got.copy, row.expected.copy);
        EXPECT_EQ(got.paste, row.expected.paste);
        EXPECT_EQ(got.clear, row.expected.clear);
        EXPECT_EQ(got.link, row.expected.link);
        // Rich text is asked of the object's own editor, not the focused one.
        EXPECT_FALSE(got.rich);
        EXPECT_EQ(answersOf(field).rich, row.expected.rich);
        field->node()->setEditText(nullptr);
    }
}

// A pointer away from the link finds none; a null event finds none.
TEST_F(InteractiveEditMenuQueries, ALinkIsFoundOnlyUnderThePointer)
{
    InteractiveObject::textEditorQueries() = &kFakeEditorQueries;
    InteractiveObject* field = onStage(interactive(stageRoot()));
    FakeEditor* editor = editorOn(field->node());
    std::snprintf(editor->link, sizeof editor->link, "%s", "http://link.test/");
    player->mainDisplayList()->focusNode = field->node();
    const struct Row {
        const char* name;
        bool event;
        double x, y;
        const char* link;
    } rows[] = {
        {"on the link", true, 10, 20, "http://link.test/"},
        {"beside it", true, 11, 20, "<null>"},
        {"no event", false, 0, 0, "<null>"},
    };
    for (const Row& row : rows) {
        String* link = nullptr;
        const Thrown thrown = run([&] { link = field->_getTextLinkAtMouse(row.event ? pointerAt(row.x, row.y) : nullptr); });
        EXPECT_FALSE(thrown.raised) << row.name;
        EXPECT_EQ(link ? text(link) : std::string("<null>"), row.link) << row.name;
    }
    field->node()->setEditText(nullptr);
}

// The edit-menu labels come from the installed texts; an unknown key and a
// player without texts give the empty text; a null key is TypeError 2007.
TEST_F(InteractiveEditMenuQueries, EditLabelsComeFromTheInstalledTexts)
{
    InteractiveObject* object = interactive(stageRoot());
    static const std::map<std::string, std::string> kLabels = {
        {"EDIT__CUT", "Cut"}, {"EDIT__COPY", "Copy"}, {"EDIT__PASTE", "Paste"},
        {"EDIT__DELETE", "Delete"}, {"EDIT__SELECT_ALL", "Select All \u00e9"},
        {"EDIT__UNDO", ""},
    };
    const struct Row {
        const char* key;
        bool installed;
        const char* label;
    } rows[] = {
        {"EDIT__CUT", true, "Cut"},
        {"EDIT__DELETE", true, "Delete"},
        {"EDIT__REDO", true, ""},
        {"EDIT__CUT", false, ""},
    };
    for (const Row& row : rows) {
        const InteractiveObject::EditStringSource labels = [](CorePlayer*, const char* key) {
            const auto found = kLabels.find(key);
            return found == kLabels.end() ? std::string() : found->second;
        };
        InteractiveObject::editStringSource() = row.installed ? labels : nullptr;
        String* label = nullptr;
        const Thrown thrown = run([&] { label = object->_getEditString(name(row.key)); });
        ASSERT_FALSE(thrown.raised) << row.key << ": " << thrown.message;
        ASSERT_NE(label, nullptr) << row.key;
        EXPECT_EQ(text(label), row.label) << row.key << " " << row.installed;
    }
    // The label's UTF-8 becomes its characters.
    InteractiveObject::editStringSource() = [](CorePlayer*, const char* key) {
        const auto found = kLabels.find(key);
        return found == kLabels.end() ? std::string() : found->second;
    };
    String* accented = nullptr;
    ASSERT_FALSE(run([&] { accented = object->_getEditString(name("EDIT__SELECT_ALL")); }).raised);
    ASSERT_NE(accented, nullptr);
    ASSERT_EQ(accented->length(), 12);
    EXPECT_EQ(accented->charCodeAt(int32_t{11}), 0xE9);
    const Thrown nullKey = run([&] { object->_getEditString(nullptr); });
    EXPECT_EQ(nullKey.id, 2007);
}

}  // namespace
}  // namespace tolvane
