// The platform's converters between 8-bit encodings and UTF-16, built on the
// C library's iconv. The encodings are named by the platform encoding numbers
// the player uses (Mac Roman 0, Windows Latin-1 0x0500).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kPlatformEncodingMacRoman = 0;
inline constexpr uint32_t kPlatformEncodingWindowsLatin1 = 0x0500;

// Converts n bytes to UTF-16 units in the machine's order, writing at most
// outUnits units. Returns the number written, or -1 when the platform rejects
// the text (a byte the encoding does not define, or no room).
int platformBytesToUtf16(const char* bytes, size_t n, uint32_t encoding, uint16_t* out, size_t outUnits);

// Converts n units to bytes of the encoding, writing at most outBytes bytes.
// Returns the number written, or -1 when a character has no byte in the
// encoding or there is no room.
int platformUtf16ToBytes(const uint16_t* units, size_t n, uint32_t encoding, char* out, size_t outBytes);
