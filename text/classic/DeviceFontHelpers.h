// Three small helpers of the device-font code: a byte-wise word test for
// font names, and the OR of two byte flags of the display list (the text
// field's embedded-fonts test is RichEdit::usesEmbeddedFonts). None of them
// allocates, writes or calls anything.
#pragma once

#include <cstdint>

// 1 when word occurs in text as a contiguous run of bytes, else 0. Both are
// NUL-terminated 8-bit strings compared raw (case-sensitive, no
// normalisation), so a Shift_JIS word matches only its own byte sequence.
// An empty word answers 0, whatever the text.
int fontNameContains(const char* word, const char* text);

// 1 when first is non-zero; otherwise second, unchanged.
inline uint8_t eitherFlagSet(uint8_t first, uint8_t second)
{
    return first != 0 ? uint8_t{1} : second;
}
