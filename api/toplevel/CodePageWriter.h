// The bytes a data stream's writeMultiByte puts out: the text converted to
// the code page, or, when the conversion gives nothing, the text's UTF-16
// units as they lie in memory (little-endian here).
#pragma once

#include <cstdint>

namespace tolvane {

class DataOutput;

// A converter of zero-terminated units to a new zero-terminated text in a
// code page (Krgc::systemAlloc), or null when it cannot convert.
using CodePageEncoder = char* (*)(const uint16_t* units, int codePage);

// Writes length units (zero-terminated) of text in codePage through encode.
// The converted text's length is counted in 16-bit units for the UTF-16 code
// pages (two bytes each), else in bytes, up to its terminator.
void writeCodePageText(const uint16_t* units, int32_t length, uint32_t codePage, DataOutput* output,
                       CodePageEncoder encode);

}  // namespace tolvane
