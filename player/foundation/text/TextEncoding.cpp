#include "player/foundation/text/TextEncoding.h"

#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/UtfConversion.h"
#include "vm/gc/SystemAlloc.h"

#include <cstddef>
#include <cstring>

namespace {

// A new UTF-8 string of UTF-16 text held as bytes in the given order. The
// bytes need not be aligned for 16-bit access, so the units are assembled
// into a buffer of their own, which also puts them in the machine's order.
char* utf16BytesToNewUtf8(const uint8_t* bytes, bool bigEndian) {
    size_t count = 0;
    while (bytes[2 * count] != 0 || bytes[2 * count + 1] != 0) {
        ++count;
    }
    auto* units = static_cast<uint16_t*>(Krgc::systemAlloc((count + 1) * sizeof(uint16_t)));
    if (!units) {
        return nullptr;
    }
    for (size_t i = 0; i <= count; ++i) {
        const uint8_t first = bytes[2 * i];
        const uint8_t second = bytes[2 * i + 1];
        units[i] = bigEndian ? static_cast<uint16_t>(first << 8 | second) : static_cast<uint16_t>(second << 8 | first);
    }
    char* text = utf16ToNewUtf8(units, false);
    Krgc::systemFree(units);
    return text;
}

}  // namespace

bool isUtf16CodePage(int codePage) {
    return codePage == kCodePageUtf16LittleEndian || codePage == kCodePageUtf16BigEndian;
}

int detectTextEncoding(const char* bytes) {
    if (!bytes || bytes[0] == '\0' || bytes[1] == '\0') {
        return kEncodingSystemCodePage;
    }
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    if (b[0] == 0xFE && b[1] == 0xFF) {
        return kEncodingUtf16BigEndian;
    }
    if (b[0] == 0xFF && b[1] == 0xFE) {
        return kEncodingUtf16LittleEndian;
    }
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        return kEncodingUtf8;
    }
    return kEncodingSystemCodePage;
}

char* textToNewUtf8(const char* bytes, int encoding) {
    if (!bytes) {
        return newEmptyCString();
    }
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    char* text = nullptr;
    switch (encoding) {
    case kEncodingUtf8:
        text = copyCString(bytes);
        break;
    case kEncodingUtf16LittleEndian:
        if (b[0] != 0 || b[1] != 0) {
            text = utf16BytesToNewUtf8(b, false);
        }
        break;
    case kEncodingUtf16BigEndian:
        if (b[0] != 0 || b[1] != 0) {
            text = utf16BytesToNewUtf8(b, true);
        }
        break;
    case kEncodingWindowsLatin1Table:
    case kEncodingMacRoman:
    case kEncodingWindowsLatin1:
    case kEncodingSystemCodePage:
        // No Windows flag: the system code page (6) is then Mac Roman.
        if (bytes[0] != '\0') {
            text = codePageTextToNewUtf8(bytes, encoding, false);
        }
        break;
    default:
        break;
    }
    return text ? text : newEmptyCString();
}
