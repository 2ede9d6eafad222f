// Searching and decimal parsing of zero-terminated strings.
#pragma once

#include <cstdint>

// An optional '-' then decimal digits from the start, up to the first other
// byte; no digits give 0; the value wraps on 32 bits. A null text gives 0.
int parseDecimalInt(const char* s);
int parseDecimalInt16(const uint16_t* s);

// The first byte equal to c, or null; c = 0 and a null s give null.
const char* findChar(const char* s, int c);
// The last byte equal to c, or null; an empty s, c = 0 and a null s give null.
const char* findLastChar(const char* s, int c);
// The first occurrence of needle in s, or null; a null or empty needle gives s.
const char* findSubstring(const char* s, const char* needle);
