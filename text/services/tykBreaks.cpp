// The line-break opportunity finder (pair table) and the word boundary
// machine, both over classes a client supplies by text index.

#include "text/services/layout/tykLines.h"
#include "text/services/tykUnicode.h"

#include <bit>
#include <cstring>

namespace tyk {

namespace {
#include "text/services/ucd/LinePairs.inc"
#include "text/services/ucd/WordStates.inc"

enum Pair : std::uint32_t { NoBreak = 0, Break = 1, BreakAfterSpaces = 2, BreakWithoutSpaces = 3 };

// The pair table unpacked, a byte an entry.
struct UnpackedPairs {
    std::uint8_t entries[27][28];
    constexpr UnpackedPairs() : entries()
    {
        for (std::uint32_t before = 0; before < 27; before++)
            for (std::uint32_t after = 0; after < 28; after++)
                entries[before][after] = (kLinePairs[before][after / 4] >> (6 - 2 * (after % 4))) & 3;
    }
};
constexpr UnpackedPairs kUnpackedPairs;

std::uint32_t pair(std::uint32_t before, std::uint32_t after) { return kUnpackedPairs.entries[before][after]; }

// A letter after a letter, with no space between, never breaks and leaves
// the walk's state as it was: runs of letters are passed over at once.
constexpr bool kLettersJoin = kUnpackedPairs.entries[tykLbAL][tykLbAL] != Break &&
                              kUnpackedPairs.entries[tykLbAL][tykLbAL] != BreakWithoutSpaces;

constexpr std::uint8_t kEndBefore = 0x80;
constexpr std::uint8_t kEndTentative = 0x40;
constexpr std::uint8_t kRecord = 0x20;
constexpr std::uint32_t kStart = 13;
} // namespace

std::uint32_t tykLineBreakClassAt(tykClassSource* source, std::uint32_t index)
{
    return tykLineBreakClassMapped(source->classAt(source, index));
}

namespace {

// The state of a pair-table walk: the class before the next one read (a
// mark takes the class of what it follows) and whether spaces came since.
struct PairWalk {
    std::uint32_t before;
    bool spaces;
};

// Starts a walk at a glyph of class c; false when c is a line end, which
// breaks right after it.
inline bool startWalk(std::uint32_t c, PairWalk* w)
{
    w->before = c;
    w->spaces = false;
    if (c == tykLbSP) {
        w->before = tykLbWJ;
        w->spaces = true;
    }
    return !(c == tykLbBK || c == tykLbLF || c == tykLbNL);
}

// The pair-table walk from index i on over classes read by classOf(i)
// (already mapped as tykLineBreakClassAt maps them); skipLetters(i, end)
// gives the last index before end of the run of letters from i on. Returns
// the next break, its kind in *kind. With Carry, an opportunity leaves the
// walk as it stands past the glyph after the break, to carry on from
// *resume: a walk started at that glyph (never a space or a line end) would
// stand just so.
template <bool Carry, class ClassOf, class SkipLetters>
inline std::uint32_t walkPairs(std::uint32_t i, std::uint32_t end, PairWalk* w, ClassOf classOf,
                               SkipLetters skipLetters, std::uint32_t* kind, std::uint32_t* resume)
{
    *kind = tykBreakMandatory;
    for (; i < end; i++) {
        const std::uint32_t next = classOf(i);
        if (w->before == tykLbCR)
            return next == tykLbLF ? i + 1 : i;
        if (next == tykLbLF || next == tykLbBK || next == tykLbNL)
            return i + 1;
        if (next == tykLbCR) {
            w->before = tykLbCR;
            continue;
        }
        if (next == tykLbSP) {
            w->spaces = true;
            continue;
        }
        const std::uint32_t entry = pair(w->before, next);
        const bool opportunity = entry == Break || (entry == BreakAfterSpaces && w->spaces) ||
                                 (entry == BreakWithoutSpaces && !w->spaces);
        if (opportunity && !Carry) {
            *kind = tykBreakOpportunity;
            return i;
        }
        const std::uint32_t at = i;
        if (opportunity || next != tykLbCM || w->spaces) {
            w->before = next;
            w->spaces = false;
            if (kLettersJoin && next == tykLbAL)
                i = skipLetters(i, end);
        }
        if (opportunity) {
            *kind = tykBreakOpportunity;
            *resume = i + 1;
            return at;
        }
    }
    return end;
}

} // namespace

std::uint32_t tykFindLineBreak(std::uint32_t start, std::uint32_t end, tykClassSource* source,
                               std::uint32_t* kind)
{
    auto classOf = [source](std::uint32_t i) { return tykLineBreakClassAt(source, i); };
    auto skipLetters = [&classOf](std::uint32_t i, std::uint32_t end) {
        while (i + 1 < end && classOf(i + 1) == tykLbAL)
            i++;
        return i;
    };
    *kind = tykBreakMandatory;
    if (start >= end)
        return end;
    PairWalk w;
    if (!startWalk(classOf(start), &w))
        return start + 1;
    return walkPairs<false>(start + 1, end, &w, classOf, skipLetters, kind, nullptr);
}

std::uint32_t tykLineBreaksIn(const std::uint8_t* classes, std::uint32_t count, std::uint32_t* breaks)
{
    auto classOf = [classes](std::uint32_t i) { return std::uint32_t(classes[i]); };
    // Eight classes at a time: the first byte that is not a letter's ends the run.
    auto skipLetters = [classes](std::uint32_t i, std::uint32_t end) {
        std::uint32_t j = i + 1;  // the first index not yet known to be a letter
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t kLetters = 0x0101010101010101ull * tykLbAL;
            for (; end - j >= 8; j += 8) {
                std::uint64_t eight;
                std::memcpy(&eight, classes + j, sizeof eight);
                if (const std::uint64_t other = eight ^ kLetters)
                    return j + std::uint32_t(std::countr_zero(other)) / 8 - 1;
            }
        }
        while (j < end && classes[j] == tykLbAL)
            j++;
        return j - 1;
    };
    // The walk of tykFindLineBreak, carried on past each opportunity instead
    // of started afresh there; only a mandatory break starts it again.
    std::uint32_t found = 0;
    for (std::uint32_t at = 0; at < count;) {
        PairWalk w;
        if (!startWalk(classes[at], &w)) {
            breaks[found++] = (at + 1) | tykLineBreakMandatoryBit;
            at++;
            continue;
        }
        for (std::uint32_t i = at + 1;;) {
            std::uint32_t kind = 0;
            const std::uint32_t next = walkPairs<true>(i, count, &w, classOf, skipLetters, &kind, &i);
            if (kind == tykBreakOpportunity) {
                breaks[found++] = next;
                continue;
            }
            breaks[found++] = next | tykLineBreakMandatoryBit;
            at = next;
            break;
        }
    }
    return found;
}

namespace {

// The walk of tykLineBreaksIn as a table over its states: a class before
// (the first 27 classes; a space first counts as WJ) with or without spaces
// since, a return just read, and a start after a mandatory break. Each step
// reads one mapped class and gives the next state and the break class of
// the boundary before the glyph read.
struct LineBreakStepTable {
    static constexpr std::uint32_t kClasses = tykLineBreakStepClasses;
    static constexpr std::uint32_t kReturn = 54;
    static constexpr std::uint32_t kStartState = 55;
    std::uint16_t entries[56 * kClasses];

    static constexpr std::uint32_t regular(std::uint32_t before, bool spaces) { return before * 2 + (spaces ? 1 : 0); }

    static constexpr std::uint16_t step(std::uint32_t state, std::uint32_t boundaryClass)
    {
        return std::uint16_t((state * kClasses) << tykLineBreakStepShift | boundaryClass << 3);
    }

    // The state a walk started at a glyph of class c stands in (startWalk).
    static constexpr std::uint32_t started(std::uint32_t c)
    {
        if (c == tykLbBK || c == tykLbLF || c == tykLbNL)
            return kStartState;
        if (c == tykLbCR)
            return kReturn;
        if (c == tykLbSP)
            return regular(tykLbWJ, true);
        return regular(c, false);
    }

    constexpr LineBreakStepTable() : entries()
    {
        for (std::uint32_t c = 0; c < kClasses; c++) {
            // After a mandatory break a walk starts afresh at the glyph.
            entries[kStartState * kClasses + c] = step(started(c), 3);
            // A return breaks before anything but a line feed, which it keeps.
            entries[kReturn * kClasses + c] = c == tykLbLF ? step(kStartState, 1) : step(started(c), 3);
            for (std::uint32_t before = 0; before < 27; before++)
                for (bool spaces : {false, true}) {
                    std::uint16_t& e = entries[regular(before, spaces) * kClasses + c];
                    if (c == tykLbLF || c == tykLbBK || c == tykLbNL) {
                        e = step(kStartState, 1);
                    } else if (c == tykLbCR) {
                        e = step(kReturn, 1);
                    } else if (c == tykLbSP) {
                        e = step(regular(before, true), 1);
                    } else {
                        const std::uint32_t entry = kUnpackedPairs.entries[before][c];
                        const bool opportunity = entry == Break || (entry == BreakAfterSpaces && spaces) ||
                                                 (entry == BreakWithoutSpaces && !spaces);
                        // A mark right after a glyph (no spaces, no break) leaves the
                        // class before as it is: it takes the class of what it follows.
                        const bool keeps = !opportunity && c == tykLbCM && !spaces;
                        e = step(keeps ? regular(before, false) : regular(c, false), opportunity ? 2 : 1);
                    }
                }
        }
    }
};
constexpr LineBreakStepTable kLineBreakSteps;
static_assert(tykLineBreakStepStart == LineBreakStepTable::kStartState * LineBreakStepTable::kClasses);
static_assert((tykLineBreakStepStart << tykLineBreakStepShift | 3u << 3) <= 0xFFFF, "every step fits its entry");

} // namespace

const std::uint16_t* tykLineBreakSteps() { return kLineBreakSteps.entries; }

std::uint32_t tykLineBreakClassMapped(std::uint32_t c)
{
    if (c >= tykLbAI && c <= tykLbXX)
        return tykLbAL;
    return c > tykLbXX ? tykLbAL : c;
}

std::uint32_t tykFindWordBoundary(std::uint32_t start, std::uint32_t end, tykClassSource* source)
{
    if (start >= end)
        return end;
    std::uint32_t tentative = start;
    std::uint32_t state = kStart;
    for (std::uint32_t i = start; i < end; i++) {
        std::uint32_t c = source->classAt(source, i);
        if (c > tykWbNewline)
            c = tykWbOther;
        std::uint8_t entry = kWordStates[state][c];
        if (entry & kEndBefore)
            return i;
        if (entry & kEndTentative)
            return tentative;
        if (entry & kRecord)
            tentative = i;
        state = entry & 0x1F;
    }
    return state > kStart ? tentative : end;
}

} // namespace tyk
