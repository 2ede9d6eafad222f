/*
 * Adds deltas to one glyph's stored placement and advances by reading each field, summing with
 * 32-bit wrap-around and writing it back, so repeated adjustments accumulate.
 */
#include "text/services/layout/tykGlyphPosition.h"

namespace tyk {

namespace {

// Sums in 64 bits and keeps the 32-bit wrap-around of the stored field.
std::int32_t sum(std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) + std::uint32_t(b)); }

} // namespace

void tykGlyphAdjust(tykGlyphBuffer* buffer, std::uint32_t index, std::int32_t dx, std::int32_t dy,
                    std::int32_t dadvance, std::int32_t dyadvance)
{
    // A failed buffer or an index at or past count is ignored silently; the caller gets no signal.
    if (!buffer || buffer->status != 0 || index >= buffer->count)
        return;
    if (dx != 0)
        tykGlyphSetXPlacement(buffer, index, sum(tykGlyphXPlacement(buffer, index), dx));
    if (dy != 0)
        tykGlyphSetYPlacement(buffer, index, sum(tykGlyphYPlacement(buffer, index), dy));
    if (dyadvance != 0)
        tykGlyphSetYAdvance(buffer, index, sum(tykGlyphYAdvance(buffer, index), dyadvance));
    // Written back even when dadvance is zero, unlike the three fields above.
    tykGlyphSetAdvance(buffer, index, sum(tykGlyphAdvance(buffer, index), dadvance));
    // Tied to dy alone: a call changing only dx or the advances never reaches this reset.
    if (dy != 0)
        tykGlyphSetDefaultPositionPending(buffer, index, 0);
}

} // namespace tyk
