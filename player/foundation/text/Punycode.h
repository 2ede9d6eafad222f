// Punycode (RFC 3492): the ASCII encoding of one host-name label.
#pragma once

#include <cstdint>

// Encodes n code points into out, whose capacity *outLength gives; *outLength
// becomes the number of characters written (no terminator). Basic code points
// come first as they are, followed by '-' when there were any; digits are
// written in lower case. Returns 0, 1 when the output is full, 3 when the
// 32-bit delta would overflow.
int punycodeEncode(const uint32_t* codePoints, int n, char* out, int* outLength);
