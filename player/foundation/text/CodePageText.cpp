/*
 * Converts 8-bit text to UTF-8 and back, using UTF-16 as the middle step wherever the platform
 * converter is involved. Empty text and pure ASCII leave early, so only text with high bytes pays
 * for a conversion. The code and the Windows flag together choose between two encodings, Windows
 * Latin-1 and Mac Roman. Intermediate buffers are freed here, and the returned string is a
 * separate allocation that passes to the caller.
 */
#include "player/foundation/text/CodePageText.h"

#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/PlatformCodePage.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/Utf16String.h"
#include "player/foundation/text/UtfConversion.h"
#include "player/foundation/text/WindowsLatin1.h"
#include "vm/gc/SystemAlloc.h"

#include <cstddef>
#include <cstring>

namespace {

bool isEmptyText(const char* text) {
    return !text || text[0] == '\0';
}

// Worst-case UTF-8 bytes per UTF-16 unit when the buffer is sized up front.
constexpr size_t kUtf8BytesPerUnit = 3;

}  // namespace

uint32_t codePageEncodingFor(int code, bool windowsFlag) {
    if (windowsFlag || code == kEncodingWindowsLatin1Table || code == kEncodingWindowsLatin1) {
        return kPlatformEncodingWindowsLatin1;
    }
    return kPlatformEncodingMacRoman;
}

// Null comes back only when the allocation fails; text the converter rejects gives an empty
// string, so callers can tell the two apart.
uint16_t* nativeToNewUtf16(const char* text, int* outLength, int code, bool windowsFlag) {
    *outLength = 0;
    const size_t n = text ? std::strlen(text) : 0;
    // Every byte of these encodings is one character of the basic plane.
    auto* units = static_cast<uint16_t*>(Krgc::systemAlloc((n + 1) * sizeof(uint16_t)));
    if (!units) {
        return nullptr;
    }
    units[0] = 0;
    if (n == 0) {
        return units;
    }
    // The capacity passed is n, not n + 1, which keeps the last unit free for the terminator.
    const int count = platformBytesToUtf16(text, n, codePageEncodingFor(code, windowsFlag), units, n);
    if (count < 0) {
        // This cuts off whatever the converter stored before it rejected the text.
        units[0] = 0;
        return units;
    }
    units[count] = 0;
    *outLength = count;
    return units;
}

char* newUtf8FromNativeText(const char* text, int code, bool windowsFlag) {
    if (isEmptyText(text)) {
        return newEmptyCString();
    }
    // ASCII bytes are the same in both encodings and in UTF-8, so a copy is already the answer.
    if (isAscii8(text)) {
        return copyCString(text);
    }
    int count = 0;
    uint16_t* units = nativeToNewUtf16(text, &count, code, windowsFlag);
    if (!units) {
        return nullptr;
    }
    // The extra three bytes leave room for the terminator: 2 units give 9 bytes, of which the text
    // takes at most 6. A surrogate pair needs 4 bytes for its two units, so it stays within the
    // bound.
    const size_t size = kUtf8BytesPerUnit * static_cast<size_t>(count) + kUtf8BytesPerUnit;
    char* utf8 = static_cast<char*>(Krgc::systemAlloc(size));
    if (utf8) {
        const int written = utf16ToUtf8Buffer(units, count, reinterpret_cast<uint8_t*>(utf8), static_cast<int>(size));
        utf8[written] = '\0';
    }
    Krgc::systemFree(units);
    return utf8;
}

char* codePageTextToNewUtf8(const char* text, int code, bool windowsFlag) {
    if (isEmptyText(text)) {
        return newEmptyCString();
    }
    switch (code) {
    case kEncodingWindowsLatin1Table:
        return windowsLatin1TableToNewUtf8(text);
    case kEncodingMacRoman:
        // Passing false keeps this code on Mac Roman even when the caller's Windows flag is set.
        return newUtf8FromNativeText(text, kEncodingMacRoman, false);
    case kEncodingWindowsLatin1:
    case kEncodingSystemCodePage:
        // The flag matters only for the system code page here; code 5 selects Windows Latin-1
        // either way.
        return newUtf8FromNativeText(text, code, windowsFlag);
    default:
        return newEmptyCString();
    }
}

char* newNativeFromUtf8Text(const char* text, bool windowsFlag) {
    if (isEmptyText(text)) {
        return newEmptyCString();
    }
    if (isAscii8(text)) {
        return copyCString(text);
    }
    if (windowsFlag) {
        return utf8ToNewWindowsLatin1(text);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const int n = static_cast<int>(std::strlen(text));
    // The first call has no buffer and only measures; the second, below, fills a buffer of that
    // size.
    const int count = utf8ToUtf16Buffer(bytes, n, nullptr, 0);
    if (count <= 0) {
        return newEmptyCString();
    }
    auto* units = static_cast<uint16_t*>(Krgc::systemAlloc((static_cast<size_t>(count) + 1) * sizeof(uint16_t)));
    if (!units) {
        return nullptr;
    }
    char* result = nullptr;
    const int unitCount = utf8ToUtf16Buffer(bytes, n, units, count);
    // Mac Roman has one byte per character.
    char* native = static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(unitCount) + 1));
    if (native) {
        const int written = platformUtf16ToBytes(units, static_cast<size_t>(unitCount), kPlatformEncodingMacRoman,
                                                 native, static_cast<size_t>(unitCount));
        // The length is passed because native has no terminator at this point. A count of zero or
        // less, the converter's failure included, becomes the empty string.
        result = written > 0 ? copyCStringN(native, written) : newEmptyCString();
        Krgc::systemFree(native);
    }
    Krgc::systemFree(units);
    return result;
}

char* urlVariableTextToUtf8(const char* text, int version, bool useCodePage) {
    if (!text) {
        return newEmptyCString();
    }
    constexpr int kFirstUtf8Version = 6;
    if (isAscii8(text) || version < kFirstUtf8Version || !useCodePage) {
        return copyCString(text);
    }
    // The true flag is what selects Windows Latin-1, since the system code page alone would mean
    // Mac Roman.
    return newUtf8FromNativeText(text, kEncodingSystemCodePage, true);
}
