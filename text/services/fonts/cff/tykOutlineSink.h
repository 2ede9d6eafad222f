#pragma once
// The outline a glyph request hands back: a stream of 32-bit words (a kind
// word, then 16.16 device coordinates) written straight into the caller's
// buffer, with an overflow array for what does not fit, counts per kind, the
// bounding box and the advance. The sink converts curves to the caller's
// format on the way in.

#include <cstdint>

#include "text/services/fonts/cff/tykArray.h"
#include "text/services/fonts/cff/tykBounds.h"

namespace tyk {

constexpr std::uint32_t tykComponentScaler = 0x2e;

// Outline formats: cubic curves (0 and 2), quadratic curves (1), lines only (3).
enum : std::int32_t {
    tykOutlineCubic0 = 0,
    tykOutlineQuadratic = 1,
    tykOutlineCubic = 2,
    tykOutlineLines = 3,
};

enum : std::uint32_t {
    tykOutlineBufferWraps = 0x452e11,
    tykOutlineGrowFailed = 0x712e0e,
    tykOutlineFlattenFailed = 0x1532e0f,
};

// The largest element, kind word and three points: the stream writes into
// the caller's buffer only while more than this many bytes remain.
constexpr std::uint32_t tykOutlineLargestElement = 7 * sizeof(std::int32_t);

// Supplied and kept by the caller.
struct tykCffOutline {
    std::int32_t xMin, yMin, xMax, yMax;  // 16.16 device units
    std::int32_t advanceX, advanceY;      // 16.16: translation plus advance
    std::uint32_t moves, lines, quadratics, cubics;
    std::uint32_t words;     // 32-bit words in the stream
    std::uint32_t capacity;  // bytes
    std::uint8_t* buffer;
};

struct tykOutlineSink {
    tykPathSink sink;  // first: move, line, quadratic, cubic
    tykMemory* memory;        // the overflow array's
    tykMemory* outputMemory;  // grows the caller's buffer
    tykStatus* status;
    std::uint8_t* start;
    std::uint32_t size;  // bytes
    std::uint8_t* cursor;
    std::uint8_t* end;   // start plus size rounded up to a multiple of 4
    std::int32_t overflow;
    tykArray overflowWords;  // 32-bit words
    tykCffOutline* outline;
    tykBoundsAccumulator bounds;
    std::int32_t format;
};

void tykOutlineSinkInit(tykOutlineSink* sink, tykMemory* memory, tykMemory* outputMemory, tykStatus* status);
// Wires the operations for format, rewinds to the start of outline's buffer
// and clears the overflow, the counts and the bounds.
void tykOutlineSinkReset(tykOutlineSink* sink, tykCffOutline* outline, std::int32_t format, bool precise);
// Writes one element (kind and points) to the buffer or the overflow array,
// counts it and adds it to the bounds.
void tykOutlineSinkRecord(tykOutlineSink* sink, const tykPathElement* element);
// Moves the overflow into the (grown) caller buffer and stores the word count.
void tykOutlineSinkFinish(tykOutlineSink* sink);
void tykOutlineSinkFree(tykOutlineSink* sink);

} // namespace tyk
