// The clipboard commands of the classic text field, and the editing
// services' answers for a field without a player or script object.
#include "player/foundation/platform/PlatformServices.h"
#include "player/foundation/text/UtfConversion.h"
#include "player/foundation/text/ZinthString.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditCommands.h"
#include "text/classic/RichEditServices.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>

// Moves a classic field's text to and from the system clipboard. RichEdit decides what is copied
// or pasted, while RichEditServices reaches the clipboard and the script callbacks; its answers
// here ignore the field, decline the callbacks and deal in plain text, so both commands fall back
// to their plain path. A paste strips line ends if the field needs it, offers the text to the
// input callback, tries rich text, and inserts plain text last. editUnitsToUtf8 measures first,
// then converts into a block one byte larger for the terminator.
char* editUnitsToUtf8(const uint16_t* units, int count) {
    int size = units && count > 0 ? utf16ToUtf8Buffer(units, count, nullptr, 0) : 0;
    auto* out = static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(size) + 1));
    int written = size > 0 ? utf16ToUtf8Buffer(units, count, reinterpret_cast<uint8_t*>(out), size) : 0;
    out[written] = 0;
    return out;
}

TextEditingState* RichEditServices::textEditingState(RichEdit& field) {
    (void)field;
    return nullptr;
}

void RichEditServices::passwordKeySeen(RichEdit& field, bool special) {
    (void)field;
    (void)special;
}

bool RichEditServices::dispatchTextInput(RichEdit& field, const char* text) {
    (void)field;
    (void)text;
    return false;
}

void RichEditServices::dispatchChange(RichEdit& field) {
    (void)field;
}

bool RichEditServices::callCopyRichText(RichEdit& field, ZinthString* out) {
    (void)field;
    (void)out;
    return false;
}

bool RichEditServices::callPasteRichText(RichEdit& field, const char* richText) {
    (void)field;
    (void)richText;
    return false;
}

// The rich flag is dropped, so rich text given here goes out as ordinary text. What clipboardBegin
// returns must be handed to clipboardEnd.
void RichEditServices::putOnClipboard(RichEdit& field, const char* text, bool rich) {
    (void)field;
    (void)rich;
    CorePlayerServices* player = clipboardBegin(nullptr, false);
    clipboardSetText(text);
    clipboardEnd(player);
}

bool RichEditServices::clipboardHoldsText(RichEdit& field) {
    (void)field;
    return clipboardHasText();
}

// A rich request fails without asking the clipboard, which sends pasteFromClipboard on to its
// plain insert. On failure out is left untouched.
bool RichEditServices::takeFromClipboard(RichEdit& field, int version, bool rich, ZinthString* out) {
    (void)field;
    (void)version;
    const char* text = rich ? nullptr : clipboardGetText();
    if (!text) {
        return false;
    }
    *out = text;
    return true;
}

void RichEdit::copyToClipboard() {
    if (!hasSelection() || !services) {
        return;
    }
    int low = std::min(selStart, selEnd);
    int high = std::max(selStart, selEnd);
    // Fetched even when the rich path wins, and released with delete[] on both paths, unlike the
    // systemAlloc strings used elsewhere.
    char* text = getTextRange(low, high, "\r");
    ZinthString rich;
    if ((flags & kEditRichClipboard) != 0 && services->callCopyRichText(*this, &rich)) {
        services->putOnClipboard(*this, rich.buffer() ? rich.buffer() : "", true);
    } else {
        services->putOnClipboard(*this, text ? text : "", false);
    }
    delete[] text;
}

bool RichEdit::pasteFromClipboard() {
    if (!isEditable()) {
        return false;
    }
    ZinthString text;
    if (!services || !services->takeFromClipboard(*this, swfVersion(), false, &text)) {
        return true;
    }
    // Done before the input callback, so the callback sees the filtered text. Nothing replaces a
    // line end: "ab\r\ncd" becomes "abcd".
    if ((flags & kEditMultiline) == 0 && text.length() > 0) {
        // Line ends go: a single-line field keeps one line.
        ZinthString kept(text.length());
        for (int i = 0; i < text.length(); ++i) {
            char c = text.buffer()[i];
            if (c != 13 && c != 10) {
                kept.appendChar(c);
            }
        }
        text = kept;
    }
    // True means the callback has dealt with the text, so nothing is inserted and the caller gets
    // false.
    if (services->dispatchTextInput(*this, text.buffer() ? text.buffer() : "")) {
        return false;
    }
    if ((flags & kEditRichClipboard) != 0) {
        ZinthString rich;
        if (services->takeFromClipboard(*this, swfVersion(), true, &rich) &&
            services->callPasteRichText(*this, rich.buffer() ? rich.buffer() : "")) {
            return true;
        }
    }
    insertNarrowText(text.buffer(), text.length(), true);
    scrollToCaret();
    return true;
}
