#pragma once
// Positioning after substitution: default advances and extents from the
// font's metrics (device advances, half-width East Asian punctuation,
// vertical metrics), the kern-table fallback, attachment chains, scaling to
// the font size, baseline offsets and the rotation arithmetic.

#include <cstdint>

#include "text/services/layout/tykGlyphBuffer.h"

namespace tyk {

struct tykFont;

// The device metrics flag that asks for whole-pixel advances at 72 dpi.
constexpr std::int32_t tykDeviceMetrics72 = 0x24000;

constexpr std::uint32_t tykCombineRotation(std::uint32_t a, std::uint32_t b) { return (a + b) & 3; }
constexpr std::uint32_t tykRotationIsQuarter(std::uint32_t r) { return r & 1; }
void tykRotateBox(std::uint32_t rotation, std::int32_t* start, std::int32_t* end, std::int32_t* over,
                  std::int32_t* under);
void tykResolveAutoRotation(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                            std::uint32_t wideRotation, std::uint32_t otherRotation);
// Six baselines at size (11 fractional bits) relative to the dominant one.
void tykBaselineTable(tykStatus* status, const tykFont* font, std::int32_t size, std::uint32_t dominant,
                      int vertical, std::int32_t* out);

void tykDefaultPositions(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, const tykFont* font,
                         std::int32_t deviceFlag);
void tykKernTableFallback(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, const tykFont* font);
void tykResolveAttachments(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
void tykScaleToSize(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
void tykBaselineOffsets(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, const std::int32_t* table);

// Extents and advance of a group glyph (after its content is shaped) and of a graphic.
void tykPositionGroup(tykGlyphBuffer* buffer, std::uint32_t index);
void tykPositionGraphic(tykGlyphBuffer* buffer, std::uint32_t index);

} // namespace tyk
