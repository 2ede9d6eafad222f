// A native text input: the control laid over an editable field while the
// user types into it (a single-line field or a multi-line text view).
//
// It keeps its text and selection in UTF-16 units, as the player's fields
// count them. Typed text (the window's text events, a script's "text"
// lines) arrives as insertText while the input is the key window's first
// responder, and replaces the selection; a composition of the input method
// (setMarkedText) is shown apart from the text until the text it composes
// arrives. Keys edit as a text field does: backspace and delete, the
// arrows, and return, which ends a single-line input (the delegate's
// shouldReturn) and types a line break into a multi-line one. Every change
// is offered to the delegate first (shouldChange, which may refuse it) and
// reported after (didChange, didChangeSelection).
//
// The device's keyboard goes with the first responder: becoming it shows
// the keyboard (kKeyboardDidShowNotification, with the keyboard's frame in
// screen points as KeyboardInfo), resigning hides it
// (kKeyboardDidHideNotification), both posted on the default centre.
#pragma once

#include "host/cg/Geometry.h"
#include "host/ui/View.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host {

class TextInput;

struct TextRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// Insets of an input's text from its edges, in points (negative: the text
// reaches past the edge).
struct EdgeInsets {
    float top = 0;
    float left = 0;
    float bottom = 0;
    float right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

class TextInputDelegate {
public:
    virtual ~TextInputDelegate() = default;
    virtual void textInputDidBeginEditing(TextInput&) {}
    virtual void textInputDidEndEditing(TextInput&) {}
    // The range of the text (UTF-16 units) and what would replace it.
    virtual bool textInputShouldChange(TextInput&, TextRange range, std::u16string_view replacement)
    {
        (void)range, (void)replacement;
        return true;
    }
    virtual void textInputDidChange(TextInput&) {}
    virtual void textInputDidChangeSelection(TextInput&) {}
    // The input's bounds origin moved (it scrolled).
    virtual void textInputDidScroll(TextInput&) {}
    // Return in a single-line input.
    virtual bool textInputShouldReturn(TextInput&) { return true; }
};

class TextInput : public View {
public:
    static constexpr const char* kKeyboardDidShowNotification = "TextInputKeyboardDidShow";
    static constexpr const char* kKeyboardDidHideNotification = "TextInputKeyboardDidHide";
    // The device keyboard's height in points, upright and on its side.
    static constexpr float kKeyboardHeightPortrait = 216;
    static constexpr float kKeyboardHeightLandscape = 162;

    struct KeyboardInfo {
        Rect frame;
    };

    explicit TextInput(bool multiline, const Rect& frame = Rect());

    bool isMultiline() const { return m_multiline; }
    void setDelegate(TextInputDelegate* delegate) { m_delegate = delegate; }

    // ---- Text and selection (UTF-16 units)
    const std::u16string& text() const { return m_text; }
    std::string textUtf8() const;
    // Replaces the whole text (no delegate calls); the caret goes to its end.
    void setText(std::u16string text);
    void setTextUtf8(std::string_view text);
    TextRange selectedRange() const { return m_selection; }
    // Limited to the text; reported to the delegate when it changes.
    void setSelectedRange(TextRange range);
    // The composition of the input method, and the part of it selected.
    const std::u16string& markedText() const { return m_marked; }
    void setMarkedText(std::string_view utf8);

    // ---- Settings of the control
    bool secureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure) { m_secure = secure; }
    // The text as shown: one bullet per character when entry is secure.
    std::u16string displayedText() const;
    float fontSize() const { return m_fontSize; }
    void setFontSize(float points) { m_fontSize = points; }
    // The face the text shows in; empty: the system font.
    const std::string& fontName() const { return m_fontName; }
    void setFont(std::string faceName, float points)
    {
        m_fontName = std::move(faceName);
        m_fontSize = points;
    }
    uint32_t textColor() const { return m_textColor; }
    void setTextColor(uint32_t argb) { m_textColor = argb; }
    bool showsClearButton() const { return m_clearButton; }
    void setShowsClearButton(bool shows) { m_clearButton = shows; }
    // A multi-line input keeps no inset at its bottom edge (the keyboard's
    // panning lines the last line up with it).
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& insets);
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    // Scrolling moves the bounds origin; the delegate hears of every move.
    void setBounds(const Rect& bounds) override;
    // The range last asked to be kept in view (the input lays out no text
    // of its own: whoever shows it reads this).
    TextRange visibleRange() const { return m_visibleRange; }
    void scrollRangeToVisible(TextRange range) { m_visibleRange = range; }
    // Where the caret of the edited text lies, in the superview's points:
    // an input method places its candidates there.
    Rect caretRect() const { return m_caretRect; }
    void setCaretRect(const Rect& rect) { m_caretRect = rect; }

    // ---- Editing
    // Replaces the range, through the delegate; false when refused.
    bool replaceRange(TextRange range, std::u16string_view replacement);
    // Typed text: replaces the selection (the composition ends). A line
    // break in a single-line input types what precedes it, then returns.
    bool insertText(const std::string& text) override;
    // The process clipboard's text replaces the selection as one edit (the
    // composition ends): its line breaks (CR LF, CR or LF) become line feeds
    // in a multi-line input and spaces in a single-line one, so a paste
    // never ends the editing. False when the clipboard holds no text or the
    // delegate refused the edit.
    bool paste() override;
    // The line breaks of pasted text as the input keeps them.
    static std::u16string pastedText(std::u16string_view text, bool multiline);
    void keyDown(const KeyEvent& key) override;
    void keyUp(const KeyEvent& key) override;

    // ---- The first responder and the keyboard
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isEditing() const { return m_editing; }
    // The keyboard's frame on the screen in the interface's orientation.
    static Rect keyboardFrame();

private:
    void deleteBackward();
    void deleteForward();
    void moveCaret(int direction, bool extend);
    void returnKey();

    bool m_multiline;
    TextInputDelegate* m_delegate = nullptr;
    std::u16string m_text;
    std::u16string m_marked;
    TextRange m_selection;
    bool m_secure = false;
    float m_fontSize = 17;
    std::string m_fontName;
    EdgeInsets m_contentInset;
    bool m_scrollEnabled = false;
    TextRange m_visibleRange;
    Rect m_caretRect;
    uint32_t m_textColor = 0xFF000000;
    bool m_clearButton = false;
    bool m_editing = false;
};

// UTF-8 and UTF-16, malformed input replaced by U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);
std::string utf8FromUtf16(std::u16string_view utf16);

}  // namespace host
