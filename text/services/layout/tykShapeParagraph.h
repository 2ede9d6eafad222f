#pragma once
// The shaping driver: maps each cluster of an analysed paragraph to glyphs of
// its font or of a fallback font, and shapes, positions and scales runs of
// one script and bidi level.

#include <cstdint>

#include "text/services/layout/tykGlyphBuffer.h"

namespace tyk {

struct tykFont;
struct tykFallbackTable;

// Number of glyphs that now stand for the cluster; 0 (buffer unchanged) when
// the font cannot show all of it.
std::uint32_t tykMapCluster(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, tykFont* font);

// Returns the paragraph's new end; errors go to the buffer's status.
std::uint32_t tykShapeParagraph(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                                tykFallbackTable* fallback, std::int32_t deviceFlag);

} // namespace tyk
