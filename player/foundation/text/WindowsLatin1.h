// The built-in Windows Latin-1 table (Windows code page 1252).
//
// Bytes 0xA0-0xFF are the Latin-1 characters of the same value; the table
// gives the characters of 0x80-0x9F as the WHATWG Encoding Standard defines
// them, the five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) standing for
// the C1 controls of the same value.
#pragma once

#include <array>
#include <cstdint>

inline constexpr uint8_t kWindowsLatin1TableFirst = 0x80;
inline constexpr int kWindowsLatin1TableEntries = 32;

inline constexpr std::array<uint16_t, kWindowsLatin1TableEntries> kWindowsLatin1HighCharacters = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// One table entry as the converters use it: the character's UTF-8 bytes.
struct WindowsLatin1Sequence {
    uint8_t length;
    uint8_t bytes[3];
};

// The UTF-8 sequence of table entry index (byte 0x80 + index).
const WindowsLatin1Sequence& windowsLatin1Sequence(int index);

// A new UTF-8 string of Windows Latin-1 text through the table (code 3).
char* windowsLatin1TableToNewUtf8(const char* text);

// A new Windows Latin-1 text of UTF-8 text through the table; characters the
// code page lacks become '?'.
char* utf8ToNewWindowsLatin1(const char* text);
