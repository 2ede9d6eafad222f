/*
 * Stands in for analysis and shaping, runs line composition over the result and reduces composed
 * lines to plain numbers. shapeForLines prepares the buffer that composeAll then cuts into lines.
 * playLine gets a line's records through callbacks and walkLine by stepping through a shaping run;
 * both pass them to count, so the two results can be compared with ==.
 */
#include "tests/support/text/LineParagraph.h"

namespace tyk::test {

void shapeForLines(tykGlyphBuffer* b, const ParagraphSpec& spec)
{
    for (std::uint32_t i = 0; i < b->count; i++) {
        std::uint32_t code = tykGlyphCode(b, i);
        // A mark gets no width and may neither start a cluster nor end a line, so it stays with
        // the glyph before it.
        bool mark = code >= 0x300 && code <= 0x36F;
        tykGlyphSetClusterStart(b, i, mark ? 0 : 1);
        tykGlyphSetMayEndLine(b, i, mark ? 0 : 1);
        tykGlyphSetAdvance(b, i, mark ? 0 : spec.advance);
        tykGlyphSetFontSize(b, i, spec.fontSize);
        tykGlyphSetLevel(b, i, i < spec.levels.size() ? spec.levels[i] : 0);
    }
    // The position after the last glyph is marked too, so that the end of the text counts as a
    // cluster boundary and a place to end a line.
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
        // The returned end replaces the old one for the lines that follow.
        end = tykLineCompose(b, first, end, baseLevel, width, fit, j, tabs, matcher, nullptr, &line.result);
        lines.push_back(line);
        // The line is stored before this test, so a failed or empty one is still the last entry.
        // Without the test an empty line would be composed again and again until maxLines.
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

namespace {
void count(LineRecords* r, const tykShapingRecord& record)
{
    switch (record.kind) {
    case tykRunGlyph: r->glyphs++; break;
    case tykRunGraphic: r->graphics++; break;
    case tykRunGroup: r->groups++; break;
    default: r->atoms++; break;
    }
    r->words.push_back(std::int32_t(record.kind));
    // Nine words go in per record, the kind and eight values. The font is left out, so lines that
    // differ in nothing but the font compare equal.
    r->words.insert(r->words.end(), record.values, record.values + 8);
}

struct Collector : tykGlyphLineCallbacks {
    LineRecords records;
    // Values a kind does not use are set to 0, as all eight are stored. Their order has to match
    // the shaping run's records for a comparison with walkLine to hold.
    Collector()
    {
        glyph = [](tykGlyphLineCallbacks* self, tykFont* font, std::uint32_t g, std::int32_t size, std::uint32_t colour,
                   std::uint32_t mode, std::int32_t x, std::int32_t y, std::int32_t rotation) {
            count(&static_cast<Collector*>(self)->records,
                  {tykRunGlyph, font, {std::int32_t(g), size, std::int32_t(colour), std::int32_t(mode), x, y, rotation, 0}});
            return 0;
        };
        graphic = [](tykGlyphLineCallbacks* self, std::uint32_t code, std::uint32_t colour, std::uint32_t mode,
                     std::int32_t x, std::int32_t y, std::int32_t rotation) {
            count(&static_cast<Collector*>(self)->records,
                  {tykRunGraphic, nullptr,
                   {std::int32_t(code), std::int32_t(colour), std::int32_t(mode), x, y, rotation, 0, 0}});
            return 0;
        };
        group = [](tykGlyphLineCallbacks* self, const tykGlyphLine*, std::int32_t x, std::int32_t y,
                   std::int32_t rotation) {
            count(&static_cast<Collector*>(self)->records, {tykRunGroup, nullptr, {x, y, rotation, 0, 0, 0, 0, 0}});
            return 0;
        };
        atom = [](tykGlyphLineCallbacks* self, std::int32_t left, std::int32_t middle, std::int32_t right,
                  std::int32_t first, std::int32_t end, std::int32_t startWord, std::int32_t endWord,
                  std::int32_t level) {
            count(&static_cast<Collector*>(self)->records,
                  {tykRunAtom, nullptr, {left, middle, right, first, end, startWord, endWord, level}});
            return 0;
        };
    }
};
} // namespace

LineRecords playLine(const tykGlyphLine* line)
{
    Collector c;
    tykGlyphLinePlay(line, &c);
    return c.records;
}

LineRecords walkLine(const tykGlyphLine* line, tykMemory* memory)
{
    LineRecords out;
    tykStatus status = 0;
    tykShapingRun* run =
        tykShapingRunCreate(line, tykRunGlyphs | tykRunGraphics | tykRunGroups | tykRunAtoms, memory, &status);
    if (!run)
        return out;
    // A nonzero status is the one way out of this loop, and it is not passed on to the caller.
    for (;;) {
        tykShapingRecord r{};
        tykShapingRunNextCluster(run, &r, &status);
        if (status != 0)
            break;
        if (r.kind == tykRunGroup)
            r.object = nullptr;
        count(&out, r);
    }
    tykShapingRunDestroy(run);
    return out;
}

} // namespace tyk::test
