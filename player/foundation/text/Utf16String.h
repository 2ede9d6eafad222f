// Small routines on zero-terminated strings of 16-bit units, and the ASCII
// tests of 8-bit and 16-bit text.
#pragma once

#include <cstdint>

// Number of units before the zero unit.
int utf16Length(const uint16_t* units);

// 0 when equal, else the first differing unit of a minus that of b, both
// taken unsigned.
int compareUtf16(const uint16_t* a, const uint16_t* b);

// compareUtf16 over at most n units; n <= 0 gives 0.
int compareUtf16N(const uint16_t* a, const uint16_t* b, int n);

// compareUtf16N with both units mapped to lower case by the virtual machine's
// Unicode case mapping, so that case is ignored beyond ASCII too (U+0416 and
// U+0436 are equal).
int compareUtf16NoCaseN(const uint16_t* a, const uint16_t* b, int n);

// Map every unit up to the terminator in place through the virtual machine's
// Unicode case mapping (one unit to one unit).
void toUpperUtf16(uint16_t* units);
void toLowerUtf16(uint16_t* units);

// Copies src with its terminator; returns dest.
uint16_t* copyUtf16(uint16_t* dest, const uint16_t* src);

// A new copy (Krgc::systemAlloc); for code page 1201 (UTF-16 big-endian) the
// two bytes of every unit are exchanged.
uint16_t* copyUtf16ForCodePage(const uint16_t* units, int codePage);

// True when no byte has its high bit set; a null text is ASCII.
bool isAscii8(const char* text);

// True when the first n units (n = -1: up to the terminator) are all below
// 128; a null pointer, an empty string and n <= 0 other than -1 give true.
bool isAsciiUtf16(const uint16_t* units, int n);
