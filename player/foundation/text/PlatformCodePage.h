// The platform's converters between 8-bit encodings and UTF-16, built on the
// C library's iconv. The encodings of codes 3 to 6 are named by the platform
// encoding numbers the player uses (Mac Roman 0, Windows Latin-1 0x0500); the
// code pages of the character-set table by their Windows code-page numbers.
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

// The iconv name of the converter of a Windows code-page number of the
// character-set table, or null when the C library has none for it (and for
// numbers outside the table). UTF-16 (1200, 1201) is converted by the player
// itself and has no entry.
const char* iconvNameOfCodePage(int codePage);

// The iconv name of Mac Roman, which stands in for unknown code pages.
inline constexpr const char* kIconvNameMacRoman = "MACINTOSH";

// A new zero-terminated UTF-16 string (machine order) of n bytes in the named
// encoding, its unit count in *outCount. Null when the converter cannot be
// opened or the text holds a byte sequence the encoding does not define.
uint16_t* platformBytesToNewUtf16(const char* bytes, size_t n, const char* iconvName, int* outCount);

// A new zero-terminated text of n UTF-16 units in the named encoding, its
// byte count in *outCount. A character the encoding lacks (a surrogate pair
// counts as one character, an unpaired surrogate too) becomes lossByte,
// itself converted to the encoding. Null when the converter cannot be opened.
char* platformUtf16ToNewBytes(const uint16_t* units, size_t n, const char* iconvName, char lossByte, int* outCount);

// Whether the C library can open a converter between the named encoding and
// UTF-16 in both directions.
bool platformCanConvert(const char* iconvName);
