// Where a line of a classic text field may break: between `before` (the last
// code of a line) and `after` (the first code of the next line; 0 when there
// is none), with the rules for Chinese, Japanese and Korean text.
#pragma once

#include <cstdint>

// A double-byte code set in its compact byte form: 0 ends the set; 1 h sets
// the current high byte (0 at the start); 2 lo hi adds (high, lo)..(high, hi);
// any other byte b adds (high, b).
bool isInByteCodedSet(const uint8_t* set, uint16_t code);
bool isLatinLike(uint16_t code);

bool unicodeBreakAllowed(uint16_t before, uint16_t after);
// doubleByteSystem: the system's text encoding is a double-byte one.
bool dbcsBreakAllowed(uint16_t before, uint16_t after, bool dbcs, bool doubleByteSystem);
// The rule of SWF 8 and later.
bool lineBreakAllowed(uint16_t before, uint16_t after, int languageCode, bool dbcs, bool doubleByteSystem);
// The rule of SWF 7 and earlier, and of word boundaries.
bool lineBreakAllowedLegacy(uint16_t before, uint16_t after, int languageCode, bool dbcs, bool doubleByteSystem);
