// Prefix matching and comparison of zero-terminated strings, with and without
// regard to ASCII case.
#pragma once

#include <cstdint>

// The position in s just after prefix when s begins with it (ASCII case
// ignored), else null; null when either is null; an empty prefix gives s.
const char* matchPrefixNoCase(const char* s, const char* prefix);
const char* matchPrefix(const char* s, const char* prefix);

// The same for 16-bit units against an 8-bit prefix; only 'a'-'z' are folded.
const uint16_t* matchPrefixNoCase16(const uint16_t* s, const char* prefix);
const uint16_t* matchPrefix16(const uint16_t* s, const char* prefix);

// Three-way comparison with both sides folded to lower case: the difference
// of the first differing folded bytes taken unsigned, 0 when equal.
int compareNoCase(const char* a, const char* b);
// The same over at most n bytes; n <= 0 gives 0.
int compareNoCaseN(const char* a, const char* b, int n);

// False when either is null, else compareNoCase == 0.
bool equalsNoCase(const char* a, const char* b);
// False when either is null; exact equality when caseSensitive, else equalsNoCase.
bool equalStrings(const char* a, const char* b, bool caseSensitive);

// Compares count UTF-16 units with a zero-terminated 8-bit text: 0 when the
// units spell exactly the text, -1 when the text ends first, 1 when the text
// goes on past the units, else the first difference. A text byte is read as
// signed and widened, so a byte of 0xE9 stands for the unit 0xFFE9 and never
// matches U+00E9: names compared this way are plain ASCII.
int32_t wideStringCompareN(const uint16_t* units, const char* text, int32_t count);
