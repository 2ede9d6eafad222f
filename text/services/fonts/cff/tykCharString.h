#pragma once
// The Type 2 charstring interpreter: runs one glyph's charstring (with its
// local and global subroutines) into the glyph path, collecting stem hints,
// hint and counter masks and the advance width. Arithmetic, storage and
// conditional operators are accepted and their operands discarded.

#include <cstdint>

#include "text/services/fonts/cff/tykCff.h"
#include "text/services/fonts/cff/tykGlyphPath.h"

namespace tyk {

// Tokens carried out per glyph at most, less one.
constexpr std::int32_t tykCharStringBudget = 20000000;
// Levels of the reader stack: the glyph's charstring and ten nested calls.
constexpr std::int32_t tykCharStringLevels = 11;

// A locked range of charstring bytes.
struct tykCharStringReader {
    tykTableReader* table;
    tykStatus* status;
    tykTableRange range;
    const std::uint8_t* start;
    const std::uint8_t* end;
    const std::uint8_t* cursor;
};

// Locks length bytes at position; false (error 0x483207, nothing locked)
// when the table grants fewer.
bool tykCharStringReaderOpen(tykCharStringReader* reader, tykStatus* status, tykTableReader* table,
                             std::uint32_t position, std::uint32_t length);
std::uint32_t tykCharStringReaderByte(tykCharStringReader* reader);
bool tykCharStringReaderAtEnd(const tykCharStringReader* reader);
void tykCharStringReaderClose(tykCharStringReader* reader);

// Appends the stems of a stem operator (or of the implicit stems before a
// mask) to stems; an odd count gives the width when none was seen yet.
struct tykCharStringState;
void tykCharStringStems(tykCharStringState* state, tykArray* stems);

// Reads the mask's bytes from the charstring.
void tykHintMaskRead(tykHintMask* mask, tykCharStringReader* reader);

// Runs the charstring at position (length bytes) into sink; the result goes
// only to status. width is the glyph's advance in font units (16.16).
void tykCharStringInterpret(tykCffFont* font, const tykCffHinting* scaler, tykStatus* status, tykPathSink* sink,
                            std::int32_t* width, const tykCffMatrix* matrix, std::uint32_t position,
                            std::uint32_t length);

// Runs glyph (glyph 0 when beyond the count) after tykCffScalerSetup with
// the matrix it returned; advance is the device-space advance vector.
void tykCffRunGlyph(tykCffFont* font, const tykCffHinting* scaler, tykStatus* status, tykPathSink* sink,
                    std::uint32_t glyph, const tykCffMatrix* matrix, tykPathPoint* advance);

} // namespace tyk
