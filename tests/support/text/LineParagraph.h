#pragma once
// Paragraphs for line-composition tests, set up the way analysis and shaping
// would leave them: one glyph per character, every glyph a cluster start
// except combining marks (U+0300-036F), one advance and font size for all,
// levels set per glyph. Lines are composed one after another to the end.

#include <cstdint>
#include <string>
#include <vector>

#include "text/services/layout/tykGlyphBuffer.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykLines.h"

namespace tyk::test {

constexpr std::int32_t kPixel = 2048;

struct ParagraphSpec {
    std::int32_t advance = 7 * kPixel;     // every glyph
    std::int32_t fontSize = 12 * kPixel;
    std::vector<std::uint32_t> levels;      // per glyph; empty means all 0
};

// Sets advances, font sizes, cluster starts and levels of [0, count).
void shapeForLines(tykGlyphBuffer* buffer, const ParagraphSpec& spec);

struct ComposedLine {
    std::uint32_t first;
    tykLineResult result;
};

// Composes [first, end) line by line; stops after maxLines or when a line is empty.
std::vector<ComposedLine> composeAll(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                                     std::uint32_t baseLevel, std::int32_t width, int fitAtLeastOne,
                                     tykJustifier* justifier, tykTabStopSource* tabs = nullptr,
                                     tykDecimalTokenMatcher* matcher = nullptr,
                                     std::size_t maxLines = 1u << 22);

// Sum of leadingSpace + advance + trailingSpace over [first, end).
std::int64_t spacedWidth(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);

// What a played-back (or walked) line reports: counts and every record.
struct LineRecords {
    std::uint32_t glyphs = 0, graphics = 0, groups = 0, atoms = 0;
    std::vector<std::int32_t> words;  // kind and values of every record, in order
    bool operator==(const LineRecords& o) const
    {
        return glyphs == o.glyphs && graphics == o.graphics && groups == o.groups && atoms == o.atoms &&
               words == o.words;
    }
};
LineRecords playLine(const tykGlyphLine* line);
LineRecords walkLine(const tykGlyphLine* line, tykMemory* memory);

} // namespace tyk::test
