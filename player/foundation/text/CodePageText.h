// 8-bit text in code pages (content older than SWF 6, the useCodePage
// setting) to and from UTF-8. Code 3 is Windows Latin-1 through the built-in
// table, 4 Mac Roman, 5 Windows Latin-1 through the platform, 6 the system
// code page: Mac Roman, or Windows Latin-1 when the caller's Windows flag is
// set. Every result is a new string (Krgc::systemAlloc).
#pragma once

#include <cstdint>

// The platform encoding of an 8-bit text: Windows Latin-1 when windowsFlag is
// set or the code is 3 or 5, else Mac Roman.
uint32_t codePageEncodingFor(int code, bool windowsFlag);

// A new UTF-16 string of an 8-bit text through the platform converter, its
// unit count in *outLength. A null or empty text, or one the platform rejects,
// gives a new empty string and length 0.
uint16_t* nativeToNewUtf16(const char* text, int* outLength, int code, bool windowsFlag);

// A new UTF-8 string of an 8-bit text through the platform converter; pure
// ASCII is copied; null or empty text gives the empty string.
char* newUtf8FromNativeText(const char* text, int code, bool windowsFlag);

// A new UTF-8 string of an 8-bit text of code 3 to 6; the empty string for a
// null or empty text or another code.
char* codePageTextToNewUtf8(const char* text, int code, bool windowsFlag);

// A new 8-bit text in the system code page from UTF-8 text: Windows Latin-1
// through the table with windowsFlag ('?' for characters it lacks), else Mac
// Roman through the platform (the empty string when a character has no byte
// there). Null or empty text gives the empty string; pure ASCII is copied.
char* newNativeFromUtf8Text(const char* text, bool windowsFlag);

// A new UTF-8 text of decoded URL variables: a null text gives the empty
// string; pure ASCII, text of content below version 6 and text without the
// useCodePage setting are copied unchanged; with useCodePage, text of version
// 6 and later is taken as Windows Latin-1 in the system code page.
char* urlVariableTextToUtf8(const char* text, int version, bool useCodePage);
