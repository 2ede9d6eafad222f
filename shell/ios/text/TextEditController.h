// The native text input over the stage: while an editable classic text
// field has the text focus, a host::TextInput (single-line fields) or a
// multi-line one lies exactly over the field and takes the typing. The
// field's text, password mode, selection and maximum length are copied into
// it when it opens; every edit is written back into the field (its restrict
// set and maxChars applied, the control then showing what the field kept)
// and raises the field's change notifications; the selection follows both
// ways; the stage is panned so that the field stays above the keyboard.
// Return, a loss of focus or the keyboard going away end the session. The
// keyboard's coming and going raise the soft-keyboard events through the
// player's view ("softKeyboardActivating", "softKeyboardActivate",
// "softKeyboardDeactivate").
//
// One controller per stage view; the view client forwards the player's
// text-focus, field-bounds and selection notices to it. A focus notice
// arrives while the player is still moving the focus, so the controller
// looks at the settled focus on the main run loop's next turn.
//
// Main thread only. Player work runs inside the shell's entry protocol.
#pragma once

#include "host/cg/Geometry.h"
#include "host/runloop/NotificationCenter.h"
#include "host/ui/TextInput.h"
#include "player/foundation/geometry/SRECT.h"

#include <cstdint>
#include <memory>
#include <string>

class CTPlayer;
class CTStageView;
class DisplayList;
class RichEdit;
class SObject;

namespace Krgc {
class GCRoot;
class GCWeakRef;
}

namespace coreplayer {
class View;
}

class TextEditController final : public host::TextInputDelegate {
public:
    // The inputs' left and top insets, in points.
    static constexpr float kSingleLineInset = 2;
    // A single-line input narrower than this shows no clear button.
    static constexpr float kClearButtonMinimumWidth = 80;

    explicit TextEditController(CTStageView* stageView);
    ~TextEditController() override;
    TextEditController(const TextEditController&) = delete;
    TextEditController& operator=(const TextEditController&) = delete;

    // ---- The view client's notices
    // The text focus moved (gained: a field got it): looked at on the next
    // turn of the main run loop.
    void focusEditTextChanged(bool gained);
    // Opens a session on the focused field, or closes the open one.
    void onFocusEditText(bool gained);
    // The edited field moved or changed size on the stage (twips).
    void onEditTextGlobalBoundsChanged(RichEdit* field, const SRECT& globalBounds);
    // The field's selection changed (changed set: by the user on the stage).
    void onEditTextSelectionChanged(bool changed);
    bool isKeyboardActive() const { return m_keyboardActive; }
    // Full screen without keyboard interaction, or the application giving
    // up the foreground: no edit is taken.
    bool isEnvironmentPreventingChange() const;

    // ---- State
    // The open session's field (null when none is open, or it was
    // collected).
    RichEdit* editField() const;
    bool sessionOpen() const { return editField() != nullptr; }
    // The two inputs, made on first use.
    host::TextInput* textInputField();
    host::TextInput* textInputView();
    host::TextInput* activeInput() const;
    host::Rect cachedEditFieldBounds() const { return m_cachedEditFieldBounds; }
    float cachedKeyboardHeight() const { return m_cachedKeyboardHeight; }
    int32_t editFieldMaxChars() const { return m_editFieldMaxChars; }

    // ---- The inputs' delegate
    void textInputDidBeginEditing(host::TextInput& input) override;
    void textInputDidEndEditing(host::TextInput& input) override;
    bool textInputShouldChange(host::TextInput& input, host::TextRange range, std::u16string_view replacement) override;
    void textInputDidChange(host::TextInput& input) override;
    void textInputDidChangeSelection(host::TextInput& input) override;
    bool textInputShouldReturn(host::TextInput& input) override;

    // The field with the keyboard focus of the player's view (its node
    // resolved), or null.
    RichEdit* focusedEditText() const;
    // Writes the input's text into the focused field; false when the
    // environment refuses edits or the player could not be entered.
    bool setTextAndDispatchEvents(host::TextInput& input);

private:
    // The edit the input is about to make (offered by shouldChange).
    struct PendingEdit {
        bool set = false;
        host::TextRange range;
        std::u16string replacement;
    };
    // Writes the pending edit alone into the field; false when the whole
    // text must be written instead.
    bool writePendingEdit(host::TextInput& input);
    // The field's change notifications after its text changed: the bound
    // variable with its "<name>_changed" handler, and "change".
    void fieldChanged(RichEdit* field);

    CTPlayer* player() const;
    coreplayer::View* playerView() const;
    DisplayList* displayList() const;
    std::shared_ptr<host::TextInput> makeInput(bool multiline);
    void startEditingSession(bool multiline);
    void endEditingSession(bool multiline);
    void markNativeEditing(bool on);
    host::Rect editFieldBounds(RichEdit* field) const;
    host::Rect convertTwipsToPixels(const SRECT& twips) const;
    host::Point scaleFactor() const;
    void setNativeEditorFrame(const host::Rect& frame, RichEdit* field);
    void scrollEditTextIntoView();
    void keyboardDidShow(const host::Notification& notification);
    void keyboardDidHide(const host::Notification& notification);
    void clearFocus();
    void setEditField(RichEdit* field);

    CTStageView* m_stageView;
    std::shared_ptr<host::TextInput> m_textInputField;
    std::shared_ptr<host::TextInput> m_textInputView;
    bool m_keyboardActive = false;
    bool m_suppressSelectionChange = false;
    bool m_inOnFocus = false;
    bool m_softKeyboardPanningEnabled = true;
    bool m_softKeyboardHidingPanningEnabled = true;
    bool m_focusCheckQueued = false;
    float m_cachedKeyboardHeight = 0;
    float m_cachedKeyboardWidth = 0;
    int32_t m_editFieldMaxChars = 0;
    PendingEdit m_pending;
    host::Rect m_cachedEditFieldBounds;
    // The edited field, weakly: a rooted cell holding the weak reference.
    struct FieldCell {
        Krgc::GCWeakRef* ref = nullptr;
    };
    std::unique_ptr<FieldCell> m_editField;
    std::unique_ptr<Krgc::GCRoot> m_editFieldRoot;
    std::shared_ptr<bool> m_alive;
    host::NotificationCenter::Token m_didShow = 0;
    host::NotificationCenter::Token m_didHide = 0;
};
