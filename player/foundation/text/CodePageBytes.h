// Text in the code pages of the character-set table, named by their Windows
// code-page numbers: the multi-byte reads and writes of byte arrays and
// sockets, and the system code page. Every result is a new zero-terminated
// string (Krgc::systemAlloc).
#pragma once

#include <cstdint>

class CorePlayerServices;

// The code page the system's own 8-bit text uses. This player's system
// encoding is Mac Roman whatever the host's locale is.
inline constexpr int kPlatformSystemCodePage = 10000;
inline constexpr int kFallbackSystemCodePage = 10000;

// The Windows code page of the system encoding when it is not 0 and the
// player's character-set table names it; otherwise 10000.
int systemCodePage(CorePlayerServices* player);

// A new UTF-16 string of zero-terminated bytes in a code page. Code pages
// 1200 and 1201 take the bytes as units ending in a zero unit (1201 with the
// two bytes of each unit swapped); every other code page goes through the
// platform's converter, Mac Roman standing in for a code page it has none
// for. Text the converter rejects is decoded as UTF-8.
uint16_t* codePageBytesToNewUtf16(const char* bytes, int codePage);

// A new 8-bit text of zero-terminated units in a code page. 1200 and 1201 give
// the units as bytes (1201 swapped) with a two-byte terminator; every other
// code page goes through the platform's converter, each character it lacks
// becoming '?'. A code page the platform has no converter for gives UTF-8.
char* utf16ToNewCodePageBytes(const uint16_t* units, int codePage);
