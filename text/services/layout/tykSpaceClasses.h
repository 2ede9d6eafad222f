#pragma once
// The space justifier's classes for a run of characters, shared by the
// justifier's classify operation and by the break-class assignment, which
// folds them into its own pass over the records.

#include <algorithm>
#include <cstdint>

#include "text/services/layout/tykGlyphBuffer.h"
#include "text/services/layout/tykLines.h"
#include "text/services/tykUnicode.h"

namespace tyk {

// The class a single-glyph cluster of each of the first 256 code points
// takes (French spaces aside): 2 line ends, 1 tab, 5 the space, 6 other
// white space, 0 the rest. 256 entries.
const std::uint8_t* tykSpaceLatin1Classes();

// Classifies the clusters of [first, end), all characters, as the space
// justifier does, and calls each(k, glyph) for every glyph once its class is set.
template <class View, class Each>
inline void tykSpaceClassifyIn(const tykJustifier* j, const View v, std::uint32_t first, std::uint32_t end, Each each)
{
    const std::uint8_t* latin1 = tykSpaceLatin1Classes();
    const bool french = (j->style & 0xFF) != 0;
    for (std::uint32_t i = first; i < end;) {
        std::uint32_t next = i + 1;
        // A Latin-1 character alone in its cluster (the usual glyph) takes its
        // class from the table; a space may still take a French one below.
        if (next == end || tykGlyphClusterStart(v.boundary(next))) {
            tykGlyph& g = v[i];
            if (g.code < 256 && (latin1[g.code] != 5 || !french)) {
                tykGlyphSetJustificationClass(g, latin1[g.code]);
                each(i, g);
                i = next;
                continue;
            }
        }
        while (next < end && !tykGlyphClusterStart(v.boundary(next)))
            next++;
        std::uint32_t code = v[i].code;
        std::uint32_t c;
        if (code < 256) {
            c = latin1[code];
            // Line ends and tabs keep their class in a cluster of several glyphs; nothing else does.
            if (next - i > 1 && c != 2 && c != 1)
                c = 0;
        } else if (code == 0x2028 || code == 0x2029) {
            c = 2;
        } else {
            c = next - i > 1 || !tykIsWhiteSpace(code) ? 0 : 6;
        }
        if (c == 5 && french) {
            std::uint32_t before = i > first ? v[i - 1].code : 0;
            std::uint32_t after = i + 1 < end ? v[i + 1].code : 0;
            std::uint32_t fixed = 0;
            if (before == 0xAB || after == 0xBB || after == ':')
                fixed = 6;
            else if (after == '!' || after == ';' || after == '?')
                fixed = 7;
            if (fixed) {
                c = fixed;
                if (tykGlyphBreakClass(v.boundary(i + 1)) == 0)
                    tykGlyphSetBreakClass(v.boundary(i + 1), 1);
            }
        }
        for (std::uint32_t k = i; k < next; k++) {
            tykGlyph& g = v[k];
            tykGlyphSetJustificationClass(g, c);
            each(k, g);
        }
        i = next;
    }
}

// tykSpacingBadnessOf from the amount an accumulator is short of the width
// (remaining; over it when negative, never 0) and its ten capacities on the
// side that gives it (stretch when short, shrink when over), of which every
// other one is read, from the first.
inline std::int32_t tykSpacingLevelsBadness(std::int64_t remaining, const std::int64_t* capacities)
{
    auto clamp32 = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -0x7fffffffll - 1, 0x7fffffff));
    };
    bool stretching = remaining > 0;
    if (!stretching)
        remaining = -remaining;
    std::int64_t levels = 0;
    for (std::uint32_t p = 0; p < 10; p += 2) {
        std::int64_t capacity = capacities[p];
        if (capacity > remaining)
            return clamp32(2048 * levels + (remaining * 2048) / capacity);
        remaining -= capacity;
        levels++;
        if (remaining == 0)
            return clamp32(2048 * levels);
    }
    return stretching ? 0x7ffff7ff : 0x7fffffff;
}

// How far the accumulator must stretch (or shrink) to the width, in levels
// of 2048; 0x7ffff7ff / 0x7fffffff when it cannot (tykSpacingBadness). Inline
// for the space justifier's comparison of two candidates, asked every line.
inline std::int32_t tykSpacingBadnessOf(const tykWidthAccumulator* acc, std::int64_t width)
{
    std::int64_t remaining = width - acc->words[0];
    if (remaining == 0)
        return 0;
    return tykSpacingLevelsBadness(remaining, remaining > 0 ? &acc->words[11] : &acc->words[1]);
}

} // namespace tyk
