#pragma once
// Paragraph analysis over a filled glyph buffer: bidi embedding levels,
// grapheme cluster and word boundaries, the cluster map, scripts and where
// automatic kerning applies; and typographic case conversion.

#include <cstdint>

#include "text/services/layout/tykGlyphBuffer.h"

namespace tyk {

constexpr std::uint32_t tykBidiMaxDepth = 61;

// Runs every analysis step over glyphs first..end-1, in order; errors go to
// the buffer's status.
void tykAnalyseParagraph(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t baseLevel);

// The explicit rules: fills one bidi class and one level per glyph of the
// range, groups flattened (n = tykGlyphCount of the range).
void tykBidiExplicit(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t baseLevel,
                     std::uint8_t* classes, std::uint8_t* levels);
// The weak, neutral and implicit rules over the explicit result.
void tykBidiResolveImplicit(std::uint8_t* classes, std::uint8_t* levels, std::uint32_t n, std::uint32_t baseLevel);
// Writes the resolved levels into the glyphs; a group glyph gets the base level.
void tykBidiWriteLevels(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t baseLevel,
                        const std::uint8_t* levels);

// Marks grapheme cluster starts; returns the number of boundaries (the end's included).
std::uint32_t tykMarkClusters(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
void tykMarkWords(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
void tykAssignScripts(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
void tykResolveKerning(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);

enum : std::uint32_t { tykCaseNone = 0, tykCaseUpper = 1, tykCaseLower = 2, tykCaseSmallCaps = 3 };

// Converts the character glyphs of first..end-1 by mode; returns the new end.
std::uint32_t tykApplyCase(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t mode);

} // namespace tyk
