/*
 * Converts zero-terminated text between code-page bytes and UTF-16. The two UTF-16 code pages are
 * copied unit by unit, byte-swapped for the big-endian one, while other code pages go through the
 * platform converter that iconvNameOfCodePage names. When that converter gives no result, both
 * directions fall back to UTF-8.
 */
#include "player/foundation/text/CodePageBytes.h"

#include "player/foundation/text/CharsetTable.h"
#include "player/foundation/text/PlatformCodePage.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/Utf16String.h"
#include "player/foundation/text/UtfConversion.h"
#include "vm/gc/SystemAlloc.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr char kLossByte = '?';

// Units of zero-terminated UTF-16 text held as bytes that need not be aligned
// for 16-bit reads.
size_t unitCountOfBytes(const char* bytes) {
    // Only a zero pair at an even offset ends the text: 41 00 42 00 00 00 gives 2, as the zero in
    // each high half is part of a unit.
    size_t count = 0;
    while (bytes[2 * count] != 0 || bytes[2 * count + 1] != 0) {
        ++count;
    }
    return count;
}

// The shift is done in int, so the cast must drop the excess: 0x1234 becomes 0x123412, then
// 0x3412.
uint16_t swapped(uint16_t unit) {
    return static_cast<uint16_t>(unit << 8 | unit >> 8);
}

}  // namespace

int systemCodePage(CorePlayerServices* player) {
    const int platformCodePage = kPlatformSystemCodePage;
    if (platformCodePage != 0 && charsetTableNameOf(player, platformCodePage)) {
        return platformCodePage;
    }
    return kFallbackSystemCodePage;
}

uint16_t* codePageBytesToNewUtf16(const char* bytes, int codePage) {
    if (!bytes) {
        return utf8ToNewUtf16(nullptr);
    }
    if (isUtf16CodePage(codePage)) {
        const size_t count = unitCountOfBytes(bytes);
        auto* units = static_cast<uint16_t*>(Krgc::systemAlloc((count + 1) * sizeof(uint16_t)));
        // Copying count + 1 units brings the terminator along, and memcpy copes with an unaligned
        // source.
        std::memcpy(units, bytes, (count + 1) * sizeof(uint16_t));
        // The code-page test sits in the loop condition, so little-endian text skips the loop.
        for (size_t i = 0; codePage == kCodePageUtf16BigEndian && i < count; ++i) {
            units[i] = swapped(units[i]);
        }
        return units;
    }
    const char* converter = iconvNameOfCodePage(codePage);
    int count = 0;
    uint16_t* units = platformBytesToNewUtf16(bytes, std::strlen(bytes), converter ? converter : kIconvNameMacRoman,
                                              &count);
    return units ? units : utf8ToNewUtf16(bytes);
}

char* utf16ToNewCodePageBytes(const uint16_t* units, int codePage) {
    const int length = units ? utf16Length(units) : 0;
    if (isUtf16CodePage(codePage)) {
        auto* out = static_cast<uint16_t*>(Krgc::systemAlloc((static_cast<size_t>(length) + 1) * sizeof(uint16_t)));
        for (int i = 0; i < length; ++i) {
            out[i] = codePage == kCodePageUtf16BigEndian ? swapped(units[i]) : units[i];
        }
        out[length] = 0;
        return reinterpret_cast<char*>(out);
    }
    const char* converter = iconvNameOfCodePage(codePage);
    if (converter) {
        int count = 0;
        // A null result is not returned to the caller but drops through to the UTF-8 conversion
        // below.
        if (char* bytes = platformUtf16ToNewBytes(units, static_cast<size_t>(length), converter, kLossByte, &count)) {
            return bytes;
        }
    }
    return utf16ToNewUtf8(units, false);
}
