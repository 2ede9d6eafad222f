/*
 * Measures the worst case, allocates once, then walks the text byte by byte, treating each
 * multibyte sequence as a unit that is escaped whatever escapeAscii says.
 */
#include "player/foundation/text/PercentEscape.h"

#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/text/Utf8.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/SystemAlloc.h"

#include <cstddef>
#include <cstdint>

namespace {

// '%' and two digits per byte at most.
constexpr size_t kEscapedBytesPerByte = 3;

bool keptWhenEscapingAscii(uint8_t c) {
    return isUnreservedAlphanumeric(c) || c == '.' || c == '-';
}

char* writeEscaped(char* out, uint8_t c) {
    *out++ = '%';
    *out++ = hexDigitChar(c >> 4);
    *out++ = hexDigitChar(c);
    return out;
}

}  // namespace

char* percentEscapeCString(const ZinthString& text, bool escapeAscii) {
    if (text.length() == 0) {
        return nullptr;
    }
    // Room for every byte to be escaped, plus the terminator: two bytes such as C3 A9 become
    // "%C3%A9" and need 7. Null therefore means either empty text or a failed allocation.
    char* result = static_cast<char*>(Krgc::systemAlloc(kEscapedBytesPerByte * static_cast<size_t>(text.length()) + 1));
    if (!result) {
        return nullptr;
    }
    char* out = result;
    const auto* p = reinterpret_cast<const uint8_t*>(text.buffer());
    // Stops at the first zero byte, not at length(), so text after an embedded zero is left out.
    while (*p) {
        const int length = multiByteCharLength(*p);
        if (length > 1) {
            // A sequence cut short by the terminator ends there.
            for (int i = 0; i < length && *p; ++i) {
                out = writeEscaped(out, *p++);
            }
            continue;
        }
        if (!escapeAscii || keptWhenEscapingAscii(*p)) {
            *out++ = static_cast<char>(*p);
        } else {
            out = writeEscaped(out, *p);
        }
        ++p;
    }
    *out = '\0';
    return result;
}
