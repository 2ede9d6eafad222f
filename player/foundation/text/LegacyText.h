// 8-bit text of content older than SWF 6 to and from UTF-16, in the legacy
// packing: one unit per byte, except that a lead byte of a double-byte system
// code page and the byte after it form one unit (lead << 8 | trail). Every
// result is a new zero-terminated string (Krgc::systemAlloc).
#pragma once

#include <cstdint>

// Whether a byte starts a two-byte character in the system code page. The
// system code page of this player is Mac Roman, which has one byte per
// character, so no byte is a lead byte.
constexpr bool isLegacyLeadByte(uint8_t) {
    return false;
}

// count bytes from offset: a lead byte and the byte after it give one unit,
// every other byte the unit of its own value; a lead byte at the very end is
// dropped.
uint16_t* legacyBytesToNewUtf16(const char* bytes, int offset, int count);

// count units from start: a unit below 256 gives one byte, any other unit its
// high byte followed by its low byte. The buffer holds 2 * count + 1 bytes.
char* utf16ToNewLegacyBytes(const uint16_t* units, int start, int count);
