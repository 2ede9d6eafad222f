// Links of a classic text field: the link under a point (text or inline
// image) and following one, either as a "link" event of the field's script
// object ("event:" URLs) or as a URL request of the player.
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditPlayerHooks.h"

#include <cstring>

namespace {

constexpr char kEventPrefix[] = "event:";
// The terminating zero is left out, giving 6, so url + 6 is the text right after the colon.
constexpr size_t kEventPrefixLength = sizeof kEventPrefix - 1;

// Folds ASCII capitals of text only, so prefix must be given in lower case.
bool startsWithIgnoringCase(const char* text, const char* prefix, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

const char* nonEmpty(const ZinthString& text) {
    return text.length() > 0 ? text.buffer() : nullptr;
}

}  // namespace

// The returned URL and *target point into the image's or character format's own strings, not
// copies, so use them before the text changes. *target is cleared first and stays null on every
// path without a target.
const char* RichEdit::getLinkAtPoint(int x, int y, const char** target, bool /*convert*/) {
    if (target) {
        *target = nullptr;
    }
    if ((flags & kEditHtml) == 0) {
        return nullptr;
    }
    if (x < layoutBox.xmin || x > layoutBox.xmax || y < layoutBox.ymin || y > layoutBox.ymax) {
        return nullptr;
    }
    if (hasImages()) {
        // An image decides the result alone: without a URL it yields null instead of falling
        // through to the text format.
        if (ImageTag* image = imageAtPoint(x, y)) {
            const char* url = nonEmpty(image->url);
            if (url && target) {
                *target = nonEmpty(image->target);
            }
            return url;
        }
    }
    int line = 0;
    int offset = 0;
    hitTest(x, y, &line, &offset, false, false);
    EChar cell{};
    // Checked before indexing: with 3 formats, only 0 to 2 pass.
    if (!charAt(lineStartClamped(line, offset), &cell) || cell.charFormat >= charFormatCount) {
        return nullptr;
    }
    const ECharFormat& format = charFormats[cell.charFormat];
    const char* url = nonEmpty(format.url);
    if (url && target && format.target[0]) {
        *target = format.target;
    }
    return url;
}

bool RichEdit::isLinkAtPoint(int x, int y) {
    return getLinkAtPoint(x, y, nullptr, false) != nullptr;
}

void RichEdit::followLink(const char* url, const char* target) {
    if (!url || !playerHooks) {
        return;
    }
    // "EVENT:buy" dispatches "buy". If the hook returns false, the whole URL, prefix included,
    // goes on to navigateToLink.
    if (std::strlen(url) >= kEventPrefixLength && startsWithIgnoringCase(url, kEventPrefix, kEventPrefixLength) &&
        playerHooks->dispatchLinkEvent(*this, url + kEventPrefixLength)) {
        return;
    }
    // A null or empty target becomes "_self".
    playerHooks->navigateToLink(*this, url, target && target[0] ? target : "_self");
}
