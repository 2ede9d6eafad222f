// Host names from UTF-16 to their ASCII-compatible form, label by label, as
// the web view needs them: ASCII labels pass unchanged (no case folding), a
// label with other characters is prepared (Nameprep.h) and, when still not
// ASCII, encoded with Punycode behind "xn--". The label separators U+002E,
// U+3002, U+FF0E and U+FF61 all come out as '.'. Results are the codes of
// IdnResult.h; nothing is thrown, and a failed conversion leaves in the
// output whatever it wrote before failing.
#pragma once

#include <cstdint>

// Limits.
inline constexpr int kMaxHostUnits = 1024;
inline constexpr int kMaxHostBytes = 1024;
inline constexpr int kMaxLabelUnits = 128;
inline constexpr int kLabelScratchBytes = 256;
inline constexpr int kMinIdnOutputBytes = 256;
inline constexpr int kMaxAsciiLabelBytes = 63;

// Converts a host of n units into out (capacity *outLength, at least 256; the
// whole buffer is cleared first). Returns 1 for a missing argument, n <= 0 or
// a small buffer; 4 when the conversion fails, with its code in *error; 0 on
// success with the byte count in *outLength.
int idnToAscii(const uint16_t* units, int n, char* out, int* outLength, int* error);

// Converts label by label into out (capacity *outLength, at least 1024);
// empty labels are skipped but their separators kept. On success *outLength
// becomes the byte count; no terminator is written.
int domainToAscii(const uint16_t* units, int n, char* out, int* outLength);

// Converts one label (at most 128 units) into out (capacity *outLength, at
// least 256): 1 to 63 letters, digits and '-', not starting or ending with
// '-'.
int labelToAscii(const uint16_t* units, int n, char* out, int* outLength);
