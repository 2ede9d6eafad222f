// The SSE2 forms of six pixel converters (see PixelConverters.h): four
// pixels a step, with the plain per-pixel form for the rest of a row and for
// groups whose alphas differ. Their results equal the plain forms' for every
// input.
#pragma once

struct RowConvertJob;

// 8 <- 8 and 7 <- 8: premultiplied source-over.
void vectorOverInto32(const RowConvertJob& job);
// 5 <- 7: dithered to 5-6-5.
void vectorDither32To565(const RowConvertJob& job);
// 5 <- 8: source-over onto 5-6-5, dithered.
void vectorOver32To565(const RowConvertJob& job);
// 4 <- 7: dithered to 5-5-5.
void vectorDither32To555(const RowConvertJob& job);
// 4 <- 8: source-over onto 5-5-5, dithered.
void vectorOver32To555(const RowConvertJob& job);

// The plain forms (PixelConverters.cpp) the vector ones fall back on; they
// are the table's entries until the vector forms take their places.
void plainOverInto32(const RowConvertJob& job);
void plainDither32To565(const RowConvertJob& job);
void plainOver32To565(const RowConvertJob& job);
// The four-bytes-at-a-time 5-5-5 forms (saturating byte additions).
void plainDither32To555(const RowConvertJob& job);
void plainOver32To555(const RowConvertJob& job);
