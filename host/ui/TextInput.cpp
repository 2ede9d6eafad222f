/*
 * Edits a UTF-16 text and its selection on behalf of keys, typed text and pastes, and converts to
 * and from UTF-8 at the borders. User edits all funnel into replaceRange, which asks the delegate,
 * changes the text, moves the caret and then reports; setText goes around it. Offsets are UTF-16
 * units, so deletion and caret moves take care not to split a surrogate pair. Becoming or
 * resigning first responder switches m_editing, and the delegate hears of it before the keyboard
 * notification is posted.
 */
#include "host/ui/TextInput.h"

#include "host/found/TextDecoding.h"
#include "host/runloop/NotificationCenter.h"
#include "host/ui/Application.h"
#include "host/ui/Clipboard.h"
#include "host/ui/Orientation.h"
#include "host/ui/Screen.h"

#include <algorithm>
#include <optional>

namespace host {

namespace {

constexpr char16_t kBullet = 0x2022;
constexpr char16_t kReplacement = 0xFFFD;

bool isHigh(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

void TextInput::setContentInset(const EdgeInsets& insets)
{
    m_contentInset = insets;
    if (m_multiline)
        m_contentInset.bottom = 0;
}

void TextInput::setBounds(const Rect& bounds)
{
    // Only a moved origin counts as scrolling; a change of size alone is not reported.
    const Point before = this->bounds().origin;
    View::setBounds(bounds);
    const Point after = this->bounds().origin;
    if ((before.x != after.x || before.y != after.y) && m_delegate)
        m_delegate->textInputDidScroll(*this);
}

std::u16string utf16FromUtf8(std::string_view utf8)
{
    std::u16string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The number of continuation bytes the lead byte calls for. 4 marks a byte that cannot
        // lead: a stray continuation byte, 0xC0 or 0xC1 (which could only start overlong forms),
        // or anything above 0xF4.
        const size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2
                                                                               : lead >= 0xC2 && lead < 0xE0 ? 1
                                                                                                             : 4;
        uint32_t code = lead;
        size_t used = 1;
        if (extra == 4) {
            code = kReplacement;
        } else if (extra > 0) {
            // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 continuation
            // bytes. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
            uint32_t value = lead & (0x3F >> extra);
            bool ok = i + extra < utf8.size();
            for (size_t k = 1; ok && k <= extra; ++k) {
                const auto next = static_cast<unsigned char>(utf8[i + k]);
                ok = (next & 0xC0) == 0x80;
                value = value << 6 | (next & 0x3F);
            }
            // The least value each length may encode; anything lower is an overlong form and is
            // refused.
            const uint32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
            ok = ok && value >= least && value <= 0x10FFFF && !isSurrogateCodePoint(value);
            code = ok ? value : kReplacement;
            // A bad sequence uses up its lead byte only, so decoding resumes at the very next
            // byte: E2 41 gives U+FFFD and then A.
            used = ok ? extra + 1 : 1;
        }
        i += used;
        if (code >= 0x10000) {
            // Beyond the 16-bit range a code point needs a surrogate pair: U+1F600 becomes D83D
            // DE00.
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

std::string utf8FromUtf16(std::u16string_view utf16)
{
    std::string out;
    for (size_t i = 0; i < utf16.size(); ++i) {
        uint32_t code = utf16[i];
        if (isHigh(utf16[i]) && i + 1 < utf16.size() && isLow(utf16[i + 1])) {
            // Joins a pair into one code point, and the step over its low half keeps that from
            // being read again as a lone surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (isSurrogateCodePoint(code)) {
            code = kReplacement;
        }
        appendUtf8(out, code);
    }
    return out;
}

TextInput::TextInput(bool multiline, const Rect& frame) : View(frame), m_multiline(multiline) {}

std::string TextInput::textUtf8() const
{
    return utf8FromUtf16(m_text);
}

void TextInput::setText(std::u16string text)
{
    m_text = std::move(text);
    m_marked.clear();
    m_selection = {m_text.size(), 0};
}

void TextInput::setTextUtf8(std::string_view text)
{
    setText(utf16FromUtf8(text));
}

void TextInput::setSelectedRange(TextRange range)
{
    // The location is limited first, so the subtraction below cannot wrap. In a text of 5 units
    // {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
    range.location = std::min(range.location, m_text.size());
    range.length = std::min(range.length, m_text.size() - range.location);
    if (range == m_selection)
        return;
    m_selection = range;
    if (m_delegate)
        m_delegate->textInputDidChangeSelection(*this);
}

void TextInput::setMarkedText(std::string_view utf8)
{
    m_marked = utf16FromUtf8(utf8);
}

std::u16string TextInput::displayedText() const
{
    // One bullet stands for each UTF-16 unit, so selection offsets fit the shown text as well.
    return m_secure ? std::u16string(m_text.size(), kBullet) : m_text;
}

bool TextInput::replaceRange(TextRange range, std::u16string_view replacement)
{
    range.location = std::min(range.location, m_text.size());
    range.length = std::min(range.length, m_text.size() - range.location);
    // The delegate is asked with the limited range while the old text is still in place; a refusal
    // leaves text and selection untouched.
    if (m_delegate && !m_delegate->textInputShouldChange(*this, range, replacement))
        return false;
    m_text.replace(range.location, range.length, replacement);
    // The caret is placed behind the replacement before the delegate is told, so its handlers see
    // text and selection in step.
    m_selection = {range.location + replacement.size(), 0};
    if (m_delegate) {
        m_delegate->textInputDidChange(*this);
        m_delegate->textInputDidChangeSelection(*this);
    }
    return true;
}

// Answers true even when the delegate refuses the edit: the text counts as taken and does not
// travel up the chain.
bool TextInput::insertText(const std::string& text)
{
    m_marked.clear();
    std::u16string typed = utf16FromUtf8(text);
    if (!m_multiline) {
        const size_t lineBreak = typed.find_first_of(u"\r\n");
        if (lineBreak != std::u16string::npos) {
            if (lineBreak > 0)
                replaceRange(m_selection, std::u16string_view(typed).substr(0, lineBreak));
            // Return follows even if the delegate refused the text before the break. What comes
            // after the break is dropped: "ab\ncd" types ab and returns.
            returnKey();
            return true;
        }
    } else {
        std::replace(typed.begin(), typed.end(), u'\r', u'\n');
    }
    if (!typed.empty())
        replaceRange(m_selection, typed);
    return true;
}

std::u16string TextInput::pastedText(std::u16string_view text, bool multiline)
{
    const char16_t lineBreak = multiline ? u'\n' : u' ';
    std::u16string kept;
    kept.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            kept.push_back(lineBreak);
            // CR LF counts as one break, so its LF is skipped: "a\r\nb" becomes "a\nb" in a
            // multi-line input and "a b" in a single-line one.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            kept.push_back(c);
        }
    }
    return kept;
}

bool TextInput::paste()
{
    const std::optional<std::string> text = processClipboard().text();
    if (!text || text->empty())
        return false;
    m_marked.clear();
    // Goes straight to replaceRange, because insertText would treat the first line break as return
    // in a single-line input.
    return replaceRange(m_selection, pastedText(utf16FromUtf8(*text), m_multiline));
}

void TextInput::deleteBackward()
{
    if (m_selection.length > 0) {
        replaceRange(m_selection, u"");
        return;
    }
    if (m_selection.location == 0)
        return;
    size_t from = m_selection.location - 1;
    // A caret behind a surrogate pair at 2 steps back to 0, so both halves go in one edit; half a
    // pair would be malformed text.
    if (from > 0 && isLow(m_text[from]) && isHigh(m_text[from - 1]))
        --from;
    replaceRange({from, m_selection.location - from}, u"");
}

void TextInput::deleteForward()
{
    if (m_selection.length > 0) {
        replaceRange(m_selection, u"");
        return;
    }
    if (m_selection.location >= m_text.size())
        return;
    size_t count = 1;
    if (isHigh(m_text[m_selection.location]) && m_selection.location + 1 < m_text.size() &&
        isLow(m_text[m_selection.location + 1]))
        count = 2;
    replaceRange({m_selection.location, count}, u"");
}

void TextInput::moveCaret(int direction, bool extend)
{
    size_t anchor = m_selection.location;
    size_t caret = m_selection.location + m_selection.length;
    if (!extend && m_selection.length > 0) {
        // Without extending, an arrow first collapses the selection to the edge on its side: from
        // {2, 3}, left gives {2, 0} and right gives {5, 0}.
        caret = direction < 0 ? m_selection.location : caret;
    } else if (direction < 0 && caret > 0) {
        caret -= caret > 1 && isLow(m_text[caret - 1]) && isHigh(m_text[caret - 2]) ? 2 : 1;
    } else if (direction > 0 && caret < m_text.size()) {
        caret += caret + 1 < m_text.size() && isHigh(m_text[caret]) && isLow(m_text[caret + 1]) ? 2 : 1;
    }
    if (!extend)
        anchor = caret;
    // The caret may have passed the anchor, so the range is rebuilt from the lower of the two.
    setSelectedRange({std::min(anchor, caret), std::max(anchor, caret) - std::min(anchor, caret)});
}

void TextInput::returnKey()
{
    if (m_multiline) {
        replaceRange(m_selection, u"\n");
        return;
    }
    if (m_delegate)
        m_delegate->textInputShouldReturn(*this);
}

void TextInput::keyDown(const KeyEvent& key)
{
    const bool shift = (key.modifiers & kKeyModifierShift) != 0;
    if (key.name == "backspace") {
        deleteBackward();
    } else if (key.name == "delete") {
        deleteForward();
    } else if (key.name == "left" || key.name == "right") {
        moveCaret(key.name == "left" ? -1 : 1, shift);
    } else if (key.name == "return" || key.name == "enter") {
        returnKey();
    } else if (key.characters.empty()) {
        // Only keys that type nothing and have no editing role go on to the view's own handling.
        View::keyDown(key);
    }
    // Keys that type characters arrive again as text: insertText types them.
}

// Releases end here, so responders further up the chain do not hear them.
void TextInput::keyUp(const KeyEvent& key)
{
    (void)key;
}

Rect TextInput::keyboardFrame()
{
    const Rect screen = Screen::main().bounds();
    const std::shared_ptr<Application> application = Application::shared();
    const int32_t orientation = application ? application->statusBarOrientation() : kInterfaceOrientationPortrait;
    const bool landscape =
            orientation == kInterfaceOrientationLandscapeLeft || orientation == kInterfaceOrientationLandscapeRight;
    // The screen's bounds are portrait, so its sides swap in landscape. On 320 by 480 the keyboard
    // is (0, 264, 320, 216) upright and (0, 158, 480, 162) on its side.
    const float width = landscape ? screen.height() : screen.width();
    const float height = landscape ? screen.width() : screen.height();
    const float keyboard = landscape ? kKeyboardHeightLandscape : kKeyboardHeightPortrait;
    return Rect(0, height - keyboard, width, keyboard);
}

bool TextInput::becomeFirstResponder()
{
    // A repeated call while editing must not report the beginning or post the keyboard's
    // notification again.
    if (m_editing && isFirstResponder())
        return true;
    if (!View::becomeFirstResponder())
        return false;
    m_editing = true;
    if (m_delegate)
        m_delegate->textInputDidBeginEditing(*this);
    NotificationCenter::defaultCenter().post(kKeyboardDidShowNotification, this, KeyboardInfo{keyboardFrame()});
    return true;
}

bool TextInput::resignFirstResponder()
{
    // An input that is not editing resigns silently, so each end reported to the delegate pairs
    // with a beginning.
    if (!m_editing)
        return View::resignFirstResponder();
    if (!View::resignFirstResponder())
        return false;
    m_editing = false;
    m_marked.clear();
    if (m_delegate)
        m_delegate->textInputDidEndEditing(*this);
    NotificationCenter::defaultCenter().post(kKeyboardDidHideNotification, this, KeyboardInfo{keyboardFrame()});
    return true;
}

}  // namespace host
