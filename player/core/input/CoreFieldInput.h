// The core player's side of a classic text field's input: the editing lines
// of the field's services (the player's editing state, "textInput" and
// "change", the clipboard, the script's rich copy and paste) and the
// player hooks of its pointer, links and images. The services object the
// player gives its fields (CorePlayer::RichEditAnswers) takes its editing
// answers from CoreFieldEditing; every field gets the player's one
// CoreFieldHooks.
#pragma once

#include "player/core/CorePlayer.h"
#include "player/foundation/platform/ZinthKey.h"
#include "text/classic/RichEditCommands.h"
#include "text/classic/RichEditPlayerHooks.h"
#include "text/classic/RichEditServices.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>
#include <string>

namespace host {
class Clipboard;
}
namespace tolvane {
class EventDispatcherObject;
}
namespace Krgc {
class GCWeakRef;
}

class CoreFieldEditing : public RichEditServices {
public:
    TextEditingState* textEditingState(RichEdit& field) override;
    void passwordKeySeen(RichEdit& field, bool special) override;
    bool dispatchTextInput(RichEdit& field, const char* text) override;
    void dispatchChange(RichEdit& field) override;
    bool callCopyRichText(RichEdit& field, ZinthString* out) override;
    bool callPasteRichText(RichEdit& field, const char* richText) override;
    void putOnClipboard(RichEdit& field, const char* text, bool rich) override;
    bool clipboardHoldsText(RichEdit& field) override;
    bool takeFromClipboard(RichEdit& field, int version, bool rich, ZinthString* out) override;
    void restoreSavedFocus(RichEdit& field) override;

protected:
    explicit CoreFieldEditing(CorePlayer& player) : m_editingPlayer(player) {}
    ~CoreFieldEditing() = default;

private:
    CorePlayer& m_editingPlayer;
};

class CoreFieldHooks final : public RichEditPlayerHooks {
public:
    explicit CoreFieldHooks(CorePlayer& player) : m_player(player) {}
    virtual ~CoreFieldHooks() = default;

    int64_t elapsedMilliseconds() override;
    bool mouseButtonDown() override;
    bool dispatchLinkEvent(RichEdit& field, const char* text) override;
    void navigateToLink(RichEdit& field, const char* url, const char* target) override;
    void markChanged(RichEdit& field) override;
    void dispatchChange(RichEdit& field) override;
    bool dispatchScroll(RichEdit& field) override;
    bool onDisplayList(const RichEdit& field) override;
    bool hasScriptObject(const RichEdit& field) override;
    SRECT nodeBounds(const RichEdit& field) override;
    // The caret report (CorePlayerRichEdit.cpp, through FieldCaretAnswers).
    bool caretReportWanted(const RichEdit& field) override;
    SRECT fieldRectToStage(const RichEdit& field, const SRECT& local) override;
    void setTextCaretRect(RichEdit& field, const SRECT& rect, bool quiet) override;
    // The inline images of a script movie's field (CorePlayerRichEdit.cpp,
    // through FieldScriptCalls); a classic movie's images are not placed
    // by this player yet.
    bool scriptImages(const RichEdit& field) override;
    SObject* createImageFromClass(RichEdit& field, ImageTag& image, bool* raised) override;
    SObject* loadImageFromURL(RichEdit& field, ImageTag& image) override;
    SObject* createImagePlaceholder(RichEdit& field, const SRECT& box) override;
    void setMask(SObject* node, SObject* mask) override;
    bool clearMask(SObject* mask) override;
    void removeImageChild(RichEdit& field, SObject* node) override;
    double nodeProperty(SObject* node, int index) override;
    void setNodeProperty(SObject* node, int index, double value) override;
    bool nodeNamed(SObject* node, const ZinthString& id) override;
    CorePlayer& player() const { return m_player; }

private:
    CorePlayer& m_player;
};

// The player's record of its fields' input: a collector root, for the weak
// references it holds.
struct CorePlayerState::FieldInputState final : Krgc::GCRoot {
    explicit FieldInputState(CorePlayer& player) : Krgc::GCRoot(player.playerGC()), hooks(player) {}

    TextEditingState editing;
    CoreFieldHooks hooks;
    host::Clipboard* clipboard = nullptr;
    // The key path's record (the view's and the player's key fields).
    ZinthKey lastKey;
    bool keyDownPrevented = false;
    int32_t keysDown = 0;
    int32_t keyLocation = 0;
    uint8_t keyFlags = 0;
    // The field that took the last press, while the button is held.
    Krgc::GCWeakRef* pressedField = nullptr;
    bool fieldButtonDown = false;
    // The view's text-input client, counted: an application may hand over
    // (through an IME event's listener) a client it keeps nowhere else.
    Krgc::RCPtr<tolvane::ScriptObject*> imeClient;
};

// What a field's engine asks of its TextField object: the script's rich
// copy (the document, UTF-8, into out; false when the script gave none) and
// paste (whether it took the document), the "scroll" event, and the display
// objects of its inline images. The TextField natives install them when
// their class is made; until then a field has no rich copy or paste (its
// plain text is used), raises no scroll event and shows no inline image.
struct FieldScriptCalls {
    bool (*copy)(tolvane::ScriptObject* field, ZinthString* out);
    bool (*paste)(tolvane::ScriptObject* field, const char* richText);
    // False when the object is no TextField.
    bool (*scroll)(tolvane::ScriptObject* field);
    // An instance of the class named className (UTF-8) as the field's
    // child, named id (UTF-8, null: none): its node. *raised is set when
    // the lookup or the construction raised an ActionScript error (caught
    // here: the engine loads the source as a file then).
    SObject* (*imageFromClass)(tolvane::ScriptObject* field, const char* className, const char* id, bool* raised);
    // A Loader child loading the URL: its node (null when none was made).
    SObject* (*imageFromURL)(tolvane::ScriptObject* field, const char* url, const char* id, bool checkPolicyFile);
    // A white sprite child of the size (twips): the image's mask.
    SObject* (*imagePlaceholder)(tolvane::ScriptObject* field, double widthTwips, double heightTwips);
    // Takes an image's node out of the field.
    void (*removeImage)(tolvane::ScriptObject* field, SObject* child);
};
inline const FieldScriptCalls*& fieldScriptCalls()
{
    static const FieldScriptCalls* installed = nullptr;
    return installed;
}

// What the platform player answers about its text input for the caret
// report of the focused field: whether its text input is active, and the
// caret's rectangle (stage twips; quiet as RichEdit::reportCaretRect gives
// it). The platform player installs them; until then no caret is reported.
struct FieldCaretAnswers {
    bool (*textInputActive)(CorePlayer& player);
    void (*setTextCaretRect)(CorePlayer& player, const SRECT& rect, bool quiet);
};
inline const FieldCaretAnswers*& fieldCaretAnswers()
{
    static const FieldCaretAnswers* installed = nullptr;
    return installed;
}

// The questions the text-edit natives ask of a field engine: rich text
// (not plain-text mode), whether an edit command (the special keys 6
// Delete for clear, 9 cut, 10 copy, 11 paste, 12 select all) is possible, and the link URL at a stage point in pixels
// (empty when there is none).
bool fieldEditorIsRichText(RichEdit* editor);
bool fieldEditorCanEdit(RichEdit* editor, int32_t command);
std::string fieldEditorLinkAtPoint(RichEdit* editor, double stageX, double stageY);

// The event dispatcher of a node's script object (null: none).
tolvane::EventDispatcherObject* nodeEventDispatcher(SObject* node);
