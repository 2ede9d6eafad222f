// Conversion of whole strings between UTF-8 and UTF-16.
//
// UTF-16 strings are zero-terminated arrays of 16-bit units in the machine's
// order. The buffer routines report failure by returning 0; the routines that
// return a new string allocate it with Krgc::systemAlloc and the caller frees
// it with Krgc::systemFree.
//
// Malformed UTF-8 never fails the decoder. Out-of-range values, surrogate code
// points, overlong forms and lead bytes without their continuation bytes
// become U+FFFD; stray continuation bytes become the code points 0x80-0xBF; a
// sequence cut short at the end of the input is dropped.
#pragma once

#include <cstdint>

// Encodes the first n units of a UTF-16 string. With a null out it only counts
// the bytes needed (a generous figure: 3 for every unit of 0x800 or above).
// Otherwise it writes at most size bytes, without a terminator, and returns
// their number; when a character does not fit, out[0] becomes 0 and the result
// is 0. n = 0 or a null input gives 0.
int utf16ToUtf8Buffer(const uint16_t* units, int n, uint8_t* out, int size);

// A new zero-terminated UTF-8 string of the units; with swapBytes the input is
// big-endian. A null or empty input gives a new empty string.
char* utf16ToNewUtf8(const uint16_t* units, bool swapBytes);

// Decodes n bytes of UTF-8. With a null out it counts the units (2 for a
// surrogate pair); a sequence cut short at the end then gives 0. Otherwise it
// writes at most count units (the buffer holds count + 1) and returns their
// number without a terminator; a character that does not fit gives out[0] = 0
// and 0. A sequence cut short at the end is dropped: when count > 1 a zero
// unit follows the units written and the result counts it, otherwise out[0] is
// 0 and the result 0. No byte past the n given is read.
int utf8ToUtf16Buffer(const uint8_t* bytes, int n, uint16_t* out, int count);

// A new zero-terminated UTF-16 string of a zero-terminated UTF-8 text. A null
// or empty text gives a new empty string; a text that yields no unit gives null.
uint16_t* utf8ToNewUtf16(const char* text);
