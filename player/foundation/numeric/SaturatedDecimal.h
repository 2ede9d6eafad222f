// A run of decimal digits read in 64 bits and saturated at 2^31 - 1, so that
// a run too long for 32 bits stays above every 32-bit limit (a port, a
// length) instead of wrapping back into range: 4294967739 reads as
// 2147483647, not as 443. The one reader of the URL, policy-file and XML
// rules.
#pragma once

#include <cstdint>

// Reads the digits at text (none: value 0). Returns the position after them,
// text itself when there are none.
const char* readSaturatedDecimal(const char* text, int32_t* value);
