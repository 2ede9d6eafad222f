/*
 * Serialises a glyph's path elements into a caller-supplied buffer as 32-bit words, a kind
 * followed by its x, y pairs, while counting elements and accumulating bounds. Reset binds an
 * outline and picks the callbacks for its format; these convert curves the format does not take
 * and pass the result to tykOutlineSinkRecord. Elements that don't fit go to a side array, which
 * Finish appends to the grown buffer. The order is Init, then Reset, the elements and Finish for
 * an outline, and Free at the end. A nonzero shared status turns Record and Finish into no-ops.
 */
#include "text/services/fonts/cff/tykOutlineSink.h"

#include <cstring>

#include "text/services/fonts/raster/tykRasterOutput.h"

namespace tyk {

namespace {

// Valid only because the callback table is the first member of tykOutlineSink, so both share one
// address.
tykOutlineSink* sinkOf(tykPathSink* s) { return reinterpret_cast<tykOutlineSink*>(s); }

void record(tykPathSink* s, const tykPathElement* element) { tykOutlineSinkRecord(sinkOf(s), element); }

void quadAsCubic(tykPathSink* s, const tykPathElement* element)
{
    const tykPathElement cubic = tykRaisedQuad(element->pt0, element);
    tykOutlineSinkRecord(sinkOf(s), &cubic);
}

void emitQuadratic(void* context, const tykPathElement* quadratic)
{
    tykOutlineSinkRecord(static_cast<tykOutlineSink*>(context), quadratic);
}

void cubicAsQuads(tykPathSink* s, const tykPathElement* element)
{
    tykCubicToQuads(element->pt0, element->pt1, element->pt2, element->pt3, emitQuadratic, sinkOf(s));
}

void flattenCubic(tykPathSink* s, const tykPathElement* element)
{
    // A result of 0 means failure and is reported through the status, since the callback itself
    // returns nothing.
    if (tykFlattenCubic(s, element, 0) == 0)
        tykSetStatus(sinkOf(s)->status, tykOutlineFlattenFailed);
}

void flattenQuad(tykPathSink* s, const tykPathElement* element)
{
    const tykPathElement cubic = tykRaisedQuad(element->pt0, element);
    flattenCubic(s, &cubic);
}

} // namespace

void tykOutlineSinkInit(tykOutlineSink* sink, tykMemory* memory, tykMemory* outputMemory, tykStatus* status)
{
    // This leaves outline null, so Reset must run before the first element arrives.
    std::memset(sink, 0, sizeof *sink);
    sink->sink = {record, record, quadAsCubic, record};
    sink->memory = memory;
    sink->outputMemory = outputMemory;
    sink->status = status;
    tykArrayInit(&sink->overflowWords, memory, status, sizeof(std::uint32_t));
    tykBoundsInit(&sink->bounds, false);
}

void tykOutlineSinkReset(tykOutlineSink* sink, tykCffOutline* outline, std::int32_t format, bool precise)
{
    sink->format = format;
    // The table entries are in the order move, line, quadratic, cubic. Each format replaces only
    // the curve entries it cannot store directly.
    switch (format) {
    case tykOutlineQuadratic:
        sink->sink = {record, record, record, cubicAsQuads};
        break;
    case tykOutlineLines:
        sink->sink = {record, record, flattenQuad, flattenCubic};
        break;
    default:
        sink->sink = {record, record, quadAsCubic, record};
        break;
    }
    sink->outline = outline;
    sink->start = outline->buffer;
    sink->size = outline->buffer ? outline->capacity : 0;
    // Rounding up in 64 bits keeps the added 3 from wrapping a 32-bit size; a capacity of 30 gives
    // 32.
    const std::uint64_t rounded = (std::uint64_t(sink->size) + 3) & ~std::uint64_t(3);
    if (std::uint64_t(UINTPTR_MAX - reinterpret_cast<std::uintptr_t>(sink->start)) < rounded) {
        tykSetStatus(sink->status, tykOutlineBufferWraps);
        sink->size = 0;
        sink->end = sink->start;
    } else {
        sink->end = sink->start + rounded;
    }
    sink->cursor = sink->start;
    sink->overflow = 0;
    tykArrayClear(&sink->overflowWords);
    outline->moves = outline->lines = outline->quadratics = outline->cubics = 0;
    outline->words = 0;
    tykBoundsInit(&sink->bounds, precise);
}

void tykOutlineSinkRecord(tykOutlineSink* sink, const tykPathElement* element)
{
    if (*sink->status != 0)
        return;
    std::uint32_t words[7];
    std::uint32_t n = 0;
    words[n++] = std::uint32_t(element->kind);
    const tykPathPoint* pts[3] = {&element->pt1, &element->pt2, &element->pt3};
    const std::uint32_t pointCount = element->kind == tykPathCubic ? 3 : element->kind == tykPathQuadratic ? 2 : 1;
    for (std::uint32_t k = 0; k < pointCount; ++k) {
        words[n++] = std::uint32_t(pts[k]->x);
        words[n++] = std::uint32_t(pts[k]->y);
    }
    // The buffer's end stays a multiple of four bytes from its start, as the
    // cursor does, so more than 28 bytes left means at least 32: a whole
    // element always fits inside the caller's capacity.
    const std::size_t left = std::size_t(sink->end - sink->cursor);
    // The test is against the largest element, not this one. With a capacity of 40, a 12-byte move
    // leaves 28, so even a following 12-byte line overflows.
    if (!sink->overflow && left > tykOutlineLargestElement) {
        std::memcpy(sink->cursor, words, n * sizeof(std::uint32_t));
        sink->cursor += n * sizeof(std::uint32_t);
    } else {
        // Stays set until the next Reset, so later elements, however small, follow into the array
        // and the drawing order survives.
        sink->overflow = 1;
        for (std::uint32_t k = 0; k < n; ++k)
            if (!tykArrayGrowForPush(&sink->overflowWords) || !tykArrayPush(&sink->overflowWords, &words[k]))
                return;
    }
    tykCffOutline* o = sink->outline;
    tykBoundsAccumulator* b = &sink->bounds;
    // Overflowed elements are counted and bounded here too. Curves contribute the legs of their
    // control polygon.
    switch (element->kind) {
    case tykPathMove:
        o->moves++;
        tykBoundsNewContour(b);
        break;
    case tykPathLine:
        o->lines++;
        b->accumulate(b, element->pt0, element->pt1);
        break;
    case tykPathQuadratic:
        o->quadratics++;
        b->accumulate(b, element->pt0, element->pt1);
        b->accumulate(b, element->pt1, element->pt2);
        break;
    default:
        o->cubics++;
        b->accumulate(b, element->pt0, element->pt1);
        b->accumulate(b, element->pt1, element->pt2);
        b->accumulate(b, element->pt2, element->pt3);
        break;
    }
}

void tykOutlineSinkFinish(tykOutlineSink* sink)
{
    if (*sink->status != 0)
        return;
    tykCffOutline* o = sink->outline;
    const std::uint64_t written = std::uint64_t(sink->cursor - sink->start);
    const std::uint64_t extra = std::uint64_t(tykArrayCount(&sink->overflowWords)) * sizeof(std::uint32_t);
    if (sink->overflow && extra > 0) {
        // A total beyond 32 bits is handled like a failed allocation, because capacity is stored
        // in 32 bits. For example, 56 bytes written plus 28 overflowed give 84, or 21 words.
        const std::uint64_t total = written + extra;
        void* grown = total > 0xFFFFFFFFu ? nullptr : tykRealloc(sink->outputMemory, o->buffer, std::size_t(total));
        if (!grown) {
            tykSetStatus(sink->status, tykOutlineGrowFailed);
            return;
        }
        o->buffer = static_cast<std::uint8_t*>(grown);
        o->capacity = std::uint32_t(total);
        std::memcpy(o->buffer + written, tykArrayData(&sink->overflowWords), std::size_t(extra));
        // Reallocation may move the block, so the sink's pointers are rebased on the new buffer.
        sink->start = o->buffer;
        sink->cursor = o->buffer + total;
        sink->end = sink->cursor;
    }
    o->words = std::uint32_t((written + (sink->overflow ? extra : 0)) / sizeof(std::uint32_t));
}

void tykOutlineSinkFree(tykOutlineSink* sink) { tykArrayFree(&sink->overflowWords); }

} // namespace tyk
