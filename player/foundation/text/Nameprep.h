// The preparation of one host-name label before Punycode, in the manner of
// Nameprep (RFC 3491) over stringprep (RFC 3454): mapping, NFKC
// normalisation, the prohibited-output test and the bidirectional test.
//
// The tables are small ones of this player's own (listed beside the code):
// only 'A' is mapped, only the no-break space decomposes, only U+0080-U+00A0
// is prohibited. Hangul syllables decompose and compose algorithmically in
// full, so a label of precomposed syllables and the same text as jamo come
// out alike.
#pragma once

#include <cstdint>

// Most code points a prepared label may have.
inline constexpr int kMaxPreparedCodePoints = 256;

// Prepares n UTF-16 units into codePoints (room for kMaxPreparedCodePoints)
// and *count. Returns 0 or a result code of IdnResult.h; for a prohibited
// character (201) *prohibited holds it.
int nameprepLabel(const uint16_t* units, int n, uint32_t* codePoints, int* count, uint32_t* prohibited);
