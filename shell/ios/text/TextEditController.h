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

class ECharFormat;

class TextEditController final : public host::TextInputDelegate {
public:
    // The single-line input's left inset beyond the field's margin, in
    // points.
    static constexpr float kSingleLineInset = 2;
    // The multi-line input's text inset: its text starts this far in from
    // the left edge and 7 points up from the top.
    static constexpr float kMultiLineInset = 6;
    static constexpr float kMultiLineTopInset = -7;
    // A single-line input narrower than this shows no clear button.
    static constexpr float kClearButtonMinimumWidth = 80;
    // The descriptor namespace (2.0) from which field bounds are mapped
    // through the stage view's scale.
    static constexpr int32_t kScaledBoundsApiLevel = 668;
    // No selection recorded from the multi-line input.
    static constexpr size_t kNoSelection = 0x7FFFFFFF;

    // The font the input shows a field's text in: a face name (empty: the
    // system font) at whole points.
    struct InputFont {
        std::string faceName;
        float points = 0;
    };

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
    bool isKeyboardActive() const { return _isKeyboardActive; }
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
    host::Rect cachedEditFieldBounds() const { return _cachedEditFieldBounds; }
    float cachedKeyboardHeight() const { return _cachedKeyboardHeight; }
    int32_t editFieldMaxChars() const { return _editFieldMaxChars; }

    // ---- The inputs' delegate
    void textInputDidBeginEditing(host::TextInput& input) override;
    void textInputDidEndEditing(host::TextInput& input) override;
    bool textInputShouldChange(host::TextInput& input, host::TextRange range, std::u16string_view replacement) override;
    void textInputDidChange(host::TextInput& input) override;
    void textInputDidChangeSelection(host::TextInput& input) override;
    bool textInputShouldReturn(host::TextInput& input) override;
    // The multi-line input scrolled: a sideways scroll is undone.
    void textInputDidScroll(host::TextInput& input) override;

    // ---- The field's look in the input (player work: inside the entry
    // protocol)
    // The format of the field's first character (its current format when
    // it is empty).
    static ECharFormat editFieldCharFormat(RichEdit* field);
    // 0xAARRGGBB.
    static uint32_t editFieldTextColor(RichEdit* field);
    static float editFieldFontAscent(RichEdit* field);
    // The format's pixel size over the screen scale.
    static float editFieldFontSize(RichEdit* field);
    InputFont editFieldFont(RichEdit* field) const;
    static host::TextRange editFieldSelection(RichEdit* field);
    // The input's frame over the field, in stage-view points.
    host::Rect editFieldBounds(RichEdit* field) const;
    float textInputViewLeftMargin() const { return _textInputViewLeftMargin; }

    // ---- The caret of the edited field (the core's caret report)
    // Whether the native input edits the focused field (a session is open
    // and its input is the first responder).
    bool isTextInputActive() const;
    // The caret's rectangle in stage twips (quiet: moved by an edit, not by
    // the focus); kept in stage-view points and handed to the input.
    void setTextCaretRect(const SRECT& twips, bool quiet);
    host::Rect caretRect() const { return m_caretRect; }
    int32_t caretReports() const { return m_caretReports; }
    host::TextRange selectionRange() const { return _selectionRange; }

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
    // The field's rectangle (stage bounds, over the screen scale) as the
    // input's frame for the application's API level.
    host::Rect frameForApiLevel(const SRECT& r) const;
    host::Rect convertTwipsToPixels(const SRECT& twips) const;
    host::Point scaleFactor() const;
    void setNativeEditorFrame(const host::Rect& frame, RichEdit* field);
    void _scrollEditTextIntoView();
    void keyboardDidShow(const host::Notification& notification);
    void keyboardDidHide(const host::Notification& notification);
    void clearFocus();
    void setEditField(RichEdit* field);

    // The controller's state, in the order of its record.
    std::shared_ptr<host::TextInput> _textInputField;
    std::shared_ptr<host::TextInput> _textInputView;
    bool _isKeyboardActive = false;
    bool _suppressSelectionChange = false;
    bool _inOnFocus = false;
    float _textInputViewLeftMargin = 0;
    bool _softKeyboardPanningEnabled = true;
    bool _softKeyboardHidingPanningEnabled = true;
    float _cachedKeyboardHeight = 0;
    float _cachedKeyboardWidth = 0;
    int32_t _editFieldMaxChars = 0;
    host::Rect _cachedEditFieldBounds;
    host::TextRange _selectionRange{kNoSelection, 0};
    CTStageView* _stageView;
    // The edited field, weakly: a rooted cell holding the weak reference.
    struct FieldCell {
        Krgc::GCWeakRef* ref = nullptr;
    };
    std::unique_ptr<FieldCell> _editFieldObject;
    std::unique_ptr<Krgc::GCRoot> _editFieldRoot;

    // This host's own: the queued focus check, the edit the input is about
    // to make, the caret's report, the controller's life for its queued
    // work, the keyboard observers.
    bool m_focusCheckQueued = false;
    PendingEdit m_pending;
    host::Rect m_caretRect;
    int32_t m_caretReports = 0;
    std::shared_ptr<bool> m_alive;
    host::NotificationCenter::Token m_didShow = 0;
    host::NotificationCenter::Token m_didHide = 0;
};
