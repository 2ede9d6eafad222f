#pragma once
// Positioning of glyphs in the glyph buffer: adjustments in font units that
// GPOS lookups and the kern-table fallback add to a glyph.

#include <cstdint>

#include "text/services/layout/tykGlyphBuffer.h"

namespace tyk {

// Adds dx to the x placement, dy to the y placement, dadvance to the advance
// and dyadvance to the y advance. A glyph gets its own attribute record only
// when an attribute changes; a vertical move settles its default position.
void tykGlyphAdjust(tykGlyphBuffer* buffer, std::uint32_t index, std::int32_t dx, std::int32_t dy,
                    std::int32_t dadvance, std::int32_t dyadvance);

} // namespace tyk
