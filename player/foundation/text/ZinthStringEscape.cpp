// URL-style escaping into a ZinthString.
#include "player/foundation/text/ZinthString.h"

#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/PercentEscape.h"
#include "vm/gc/SystemAlloc.h"

#include <cstdint>

namespace {

// From SWF 6 on, text is UTF-8; older content keeps its bytes as they are.
constexpr int kLastCodePageVersion = 5;

}  // namespace

void ZinthString::appendEscaped(const char* text, int version, bool spaceAsPlus, bool useCodePage) {
    if (!text) {
        return;
    }
    char* converted = nullptr;
    if (version > kLastCodePageVersion && useCodePage) {
        // The code-page setting asks for the bytes of the system code page.
        converted = newNativeFromUtf8Text(text, true);
        if (converted) {
            text = converted;
        }
    }
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        const uint8_t c = *p;
        if (isUnreservedAlphanumeric(c)) {
            appendChar(static_cast<char>(c));
        } else if (c == ' ' && spaceAsPlus) {
            appendChar('+');
        } else {
            const char escaped[] = {'%', hexDigitChar(c >> 4), hexDigitChar(c)};
            appendBytes(escaped, static_cast<int>(sizeof(escaped)));
        }
    }
    Krgc::systemFreeIfSet(converted);
}
