#include "tests/support/text/LineParagraph.h"

namespace tyk::test {

void shapeForLines(tykGlyphBuffer* b, const ParagraphSpec& spec)
{
    for (std::uint32_t i = 0; i < b->count; i++) {
        std::uint32_t code = tykGlyphCode(b, i);
        bool mark = code >= 0x300 && code <= 0x36F;
        tykGlyphSetClusterStart(b, i, mark ? 0 : 1);
        tykGlyphSetMayEndLine(b, i, mark ? 0 : 1);
        tykGlyphSetAdvance(b, i, mark ? 0 : spec.advance);
        tykGlyphSetFontSize(b, i, spec.fontSize);
        tykGlyphSetLevel(b, i, i < spec.levels.size() ? spec.levels[i] : 0);
    }
    tykGlyphSetClusterStart(b, b->count, 1);
    tykGlyphSetMayEndLine(b, b->count, 1);
}

std::vector<ComposedLine> composeAll(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end,
                                     std::uint32_t baseLevel, std::int32_t width, int fit, tykJustifier* j,
                                     tykTabStopSource* tabs, tykDecimalTokenMatcher* matcher, std::size_t maxLines)
{
    std::vector<ComposedLine> lines;
    while (first < end && lines.size() < maxLines) {
        ComposedLine line{first, {}};
        end = tykLineCompose(b, first, end, baseLevel, width, fit, j, tabs, matcher, nullptr, &line.result);
        lines.push_back(line);
        if (b->status != 0 || line.result.lineEnd <= first)
            break;
        first = line.result.lineEnd;
    }
    return lines;
}

std::int64_t spacedWidth(const tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    std::int64_t sum = 0;
    for (std::uint32_t i = first; i < end; i++)
        sum += std::int64_t(tykGlyphLeadingSpace(b, i)) + tykGlyphAdvance(b, i) + tykGlyphTrailingSpace(b, i);
    return sum;
}

} // namespace tyk::test
