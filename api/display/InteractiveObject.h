// The native side of InteractiveObject: the display objects that take input.
// Tab order and the focus rectangle live on the node, the mouse and soft-
// keyboard switches in the DisplayObject flag word, the classic booleans
// (tabEnabled, useHandCursor, enabled, trackAsMenu) in the node's classic
// script object.
//
// Included by the compiled class library, which sees the generated slot
// structures (the instance ends with the class's declared slots).
#pragma once

#include "api/display/DisplayObject.h"

#include "api.slots.h"

#include <string>
#include <vector>

class RichEdit;
struct SRECT;

namespace coreplayer {
struct ImeCompositionClause;
}

namespace tolvane {

class MouseEventObject;
class RectangleObject;

// The "enabled" answer of a display node: its classic property as a
// boolean, true without a node, a classic object or a defined value.
bool getNodeEnabled(const SObject* node);
// The "trackAsMenu" answer of a display node: its classic property, else the
// button character's own flag (false for other nodes and without a node).
bool getNodeTrackAsMenu(const SObject* node);

class InteractiveObject : public DisplayObject {
public:
    static constexpr int32_t kNegativeArgument = 2027;
    // The classic booleans of setClassicBoolean.
    enum ClassicBoolean : int { kUseHandCursor = 0, kEnabled = 1, kTrackAsMenu = 2, kTabEnabled = 3 };

    InteractiveObject(VTable* vtable, ScriptObject* delegate);
    ~InteractiveObject() override;

    // ---- Natives
    bool get_tabEnabled();
    void set_tabEnabled(bool enabled);
    int32_t get_tabIndex();
    void set_tabIndex(int32_t index);
    Atom get_focusRect();
    void set_focusRect(Atom value);
    bool get_mouseEnabled() { return (flags() & kMouseEnabled) != 0; }
    void set_mouseEnabled(bool enabled);
    bool get_doubleClickEnabled() { return (flags() & kDoubleClickEnabled) != 0; }
    void set_doubleClickEnabled(bool enabled)
    {
        setFlags(enabled ? flags() | kDoubleClickEnabled : flags() & ~kDoubleClickEnabled);
    }
    bool get_needsSoftKeyboard() { return (flags() & kNeedsSoftKeyboard) != 0; }
    void set_needsSoftKeyboard(bool value);
    // Moves the keyboard focus here and asks the view for a soft keyboard;
    // false while needsSoftKeyboard is off, off any display list or without
    // a view client.
    bool requestSoftKeyboard();
    ScriptObject* get_accessibilityImplementation() { return m_accessibilityImplementation; }
    void set_accessibilityImplementation(ScriptObject* value) { m_accessibilityImplementation = value; }
    RectangleObject* get_softKeyboardInputAreaOfInterest();
    void set_softKeyboardInputAreaOfInterest(RectangleObject* value);
    // Records this object as the owner of the context menu being shown.
    void _setContextMenuOwner();
    // ArgumentError 2012 when the object's class is InteractiveObject itself.
    void _constructInteractiveObject();
    // Whether this object's node carries a text editor that is not in
    // plain-text mode (the text field's native side may answer for itself).
    virtual bool _isRichTextEditor();
    // Whether cut, copy, paste and clear are possible: the text editor of
    // the focused node of this object's display list decides; false off any
    // display list, without a focus, or when the focused node has no editor.
    bool _textCanCut() { return focusedEditorAllows(kEditCut); }
    bool _textCanCopy() { return focusedEditorAllows(kEditCopy); }
    bool _textCanPaste() { return focusedEditorAllows(kEditPaste); }
    bool _textCanClear() { return focusedEditorAllows(kEditClear); }
    // The URL of the text link under the event's stage position in the
    // focused node's editor; null without one.
    String* _getTextLinkAtMouse(MouseEventObject* event);
    // The label of an edit-menu key ("EDIT__CUT", "EDIT__COPY",
    // "EDIT__PASTE", "EDIT__DELETE", "EDIT__SELECT_ALL") in the user's
    // language, from the installed user-interface texts; the empty text for
    // an unknown key or when no texts are installed. TypeError 2007 for null.
    String* _getEditString(String* key);
    // Runs the edit command of the name ("cut", "copy", "paste", "clear",
    // "selectAll") through the application's active native window; false
    // for any other name and without an active window.
    bool _doCommand(String* command);

    // The edit command codes the active window's view takes.
    static constexpr int32_t kNoEditCommand = 0;
    static constexpr int32_t kEditClear = 6;
    static constexpr int32_t kEditCut = 9;
    static constexpr int32_t kEditCopy = 10;
    static constexpr int32_t kEditPaste = 11;
    static constexpr int32_t kEditSelectAll = 12;
    // The code of a command name (kNoEditCommand for null and for names
    // other than the five); names compare as interned strings.
    int32_t editCommandCode(String* command);
    // Sends the edit command to the view of the active native window's
    // stage as a key event; the view's key-handling answer, false without
    // an active window.
    bool performEditCommand(int32_t code);

    // The text editor a node carries and the questions the natives ask of
    // it. No text editor exists in this player yet (edit text has no
    // engine), so the text field's native side installs the answers when it
    // comes; until then a node's editor, were one set, answers as none.
    struct TextEditorQueries {
        // False in plain-text mode.
        bool (*isRichText)(RichEdit* editor);
        // Whether the edit command (kEditCut ... kEditClear) is possible.
        bool (*canEdit)(RichEdit* editor, int32_t command);
        // The link URL at a stage point in pixels (UTF-8), or empty.
        std::string (*linkAtPoint)(RichEdit* editor, double stageX, double stageY);
    };
    static const TextEditorQueries*& textEditorQueries()
    {
        static const TextEditorQueries* installed = fieldEditorQueries();
        return installed;
    }
    // The answers of the core player's field engines
    // (InteractiveObjectTextEditor.cpp).
    static const TextEditorQueries* fieldEditorQueries();
    // The user-interface texts of the edit menu: the localised UTF-8 text of
    // a key for the object's player, or empty. Installed by the platform
    // (null: every key is empty).
    using EditStringSource = std::string (*)(CorePlayer* player, const char* key);
    static EditStringSource& editStringSource()
    {
        static EditStringSource installed = nullptr;
        return installed;
    }
    // The editor of the focused node of this object's display list, null
    // when there is none (or no list, or no focus).
    RichEdit* focusedEditor();

    // Stores one of the four classic booleans in the node's classic script
    // object (made for the node's timeline when missing).
    void setClassicBoolean(int which, bool flag);
    // The classic boolean of the node, or the default.
    bool getClassicBoolean(const char* name, bool defaultValue);

    // ---- The input-method client (InteractiveObjectImeClient.cpp)
    // Every interactive object is a client of the platform's input method;
    // these versions forward to the script object the application named as
    // the view's IME client (an "imeStartComposition" listener supplies it
    // through its IMEEvent), whose members are found by name among its
    // public methods and getters. Off any display list, without a client,
    // with a missing member or when the client throws (the error is
    // swallowed), each gives its empty answer: false, -1 indexes, no text.
    // A text field's native side replaces them with its own.
    //
    // Raises "textInput" (bubbling, cancelable) with the text; the
    // dispatch's answer (true when a listener prevented the default). A
    // call made while another insertion's dispatch runs answers false.
    virtual bool insertText(const std::u16string& text);
    // Hands the client the composition: its text, a
    // Vector.<CompositionAttributeRange> of the clauses (null without
    // clauses) and the selection, while the view's composition mark is set.
    // Nothing when the view runs compositions itself; without a client an
    // IME event asks for one first.
    virtual void updateComposition(const std::u16string& text,
                                   const std::vector<coreplayer::ImeCompositionClause>& clauses,
                                   int32_t selectionStart, int32_t selectionEnd);
    // Calls the client's confirmComposition, raises "textInput" with the
    // text, then forgets the client. Nothing is called or raised while
    // another confirmation's dispatch runs.
    virtual void confirmComposition(const std::u16string& text, bool preserveSelection);
    // The client's Rectangle for the range, rounded to whole pixels.
    virtual bool getTextBounds(int32_t start, int32_t end, SRECT* bounds);
    // The client's composition range; true when 0 <= start < end.
    virtual bool getCompositionRange(int32_t* start, int32_t* end);
    virtual bool isVerticalTextLayout();
    // The client's selection, low end first; true when it is a valid range.
    // False when the view runs compositions itself.
    virtual bool getSelectionRange(int32_t* start, int32_t* end, bool* clientPresent);
    virtual void selectRange(int32_t start, int32_t end);
    // The client's text of the range; any answer but a non-empty string
    // forgets the client.
    virtual bool getTextInRange(int32_t start, int32_t end, std::u16string* text);
    // Whether an "imeStartComposition" listener would run for this object.
    virtual bool willTriggerImeStartComposition();

protected:
    bool focusedEditorAllows(int32_t command);
    // Dispatches a plain bubbling event of the interned name.
    void dispatchChangeEvent(const char* type);

private:
    // The player, display list and IME client an IME operation works with:
    // false off any display list; askForImeClient raises an IME event when
    // there is no client yet and answers the client it left.
    struct ImeView;
    bool imeView(ImeView* view);
    ScriptObject* askForImeClient(ImeView* view);

    Krgc::WriteBarrierRC<ScriptObject*> m_accessibilityImplementation;
    Krgc::WriteBarrierRC<ScriptObject*> m_further[6];

public:
    aot::api::InteractiveObjectSlots slots;
};

class InteractiveObjectClassBase : public DisplayObjectClassBase {
public:
    explicit InteractiveObjectClassBase(VTable* cvtable) : DisplayObjectClassBase(cvtable) {}
};

class InteractiveObjectClass final : public InteractiveObjectClassBase {
public:
    explicit InteractiveObjectClass(VTable* cvtable) : InteractiveObjectClassBase(cvtable) {}
    Atom construct(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
