// The player's text-encoding codes, byte-order marks, and 8-bit text of a
// declared encoding turned into UTF-8.
#pragma once

#include <cstdint>

// Encoding codes shared by the player's text functions.
enum TextEncodingCode : int {
    kEncodingUtf8 = 0,
    kEncodingUtf16BigEndian = 1,
    kEncodingUtf16LittleEndian = 2,
    kEncodingWindowsLatin1Table = 3,  // through the built-in table
    kEncodingMacRoman = 4,
    kEncodingWindowsLatin1 = 5,  // through the platform converter
    kEncodingSystemCodePage = 6,
};

// Windows code-page numbers of UTF-16.
inline constexpr int kCodePageUtf16LittleEndian = 1200;
inline constexpr int kCodePageUtf16BigEndian = 1201;

bool isUtf16CodePage(int codePage);

// The encoding a byte-order mark announces: 1 for FE FF, 2 for FF FE, 0 for
// EF BB BF; 6 for anything else, a null or empty text and a text whose second
// byte is zero.
int detectTextEncoding(const char* bytes);

// A new UTF-8 string (Krgc::systemAlloc) of text in the given encoding. For
// codes 1 and 2 the bytes are UTF-16 units ended by a zero unit. A null text,
// an unknown code and a text with nothing to convert give a new empty string.
char* textToNewUtf8(const char* bytes, int encoding = kEncodingUtf8);
