// Break classes and line composition: where the next line of a paragraph
// ends, with held-back trailing whitespace, tab stops, alternative breaks,
// and the distribution of stretch and shrink over the line's spacing.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include <type_traits>
#include <vector>

#include "text/services/layout/tykLines.h"
#include "text/services/layout/tykPositioning.h"
#include "text/services/layout/tykSpaceClasses.h"
#include "text/services/tykUnicode.h"

namespace tyk {

namespace {

constexpr std::int64_t kInt32Max = 0x7fffffff;
constexpr std::int64_t kInt32Min = -kInt32Max - 1;

std::int32_t clamp32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, kInt32Min, kInt32Max)); }

// size × value with 11 fractional bits, rounded half away from zero so that
// removing an amount (negative size) cancels adding it exactly.
std::int64_t mul11(std::int64_t size, std::int64_t value)
{
    std::int64_t p = size * value;
    return p < 0 ? -((-p + 1024) >> 11) : (p + 1024) >> 11;
}

// The hot loops read glyphs through a view (see tykGlyphView); the buffer
// forms take one for the loops that run once a line.
inline std::uint32_t clusterEnd(const tykGlyphView& v, std::uint32_t index, std::uint32_t end)
{
    std::uint32_t i = index + 1;
    while (i < end && !tykGlyphClusterStart(v.boundary(i)))
        i++;
    return i;
}

inline std::uint32_t clusterStart(const tykGlyphView& v, std::uint32_t index, std::uint32_t first)
{
    while (index > first && !tykGlyphClusterStart(v.boundary(index)))
        index--;
    return index;
}

inline std::int64_t advanceSum(const tykGlyphView& v, std::uint32_t first, std::uint32_t end)
{
    std::int64_t sum = 0;
    for (std::uint32_t i = first; i < end; i++)
        sum += v[i].advance;
    return sum;
}

std::uint32_t clusterEnd(const tykGlyphBuffer* b, std::uint32_t index, std::uint32_t end)
{
    return clusterEnd(tykGlyphView(b), index, end);
}

std::uint32_t clusterStart(const tykGlyphBuffer* b, std::uint32_t index, std::uint32_t first)
{
    return clusterStart(tykGlyphView(b), index, first);
}

bool lineComposeFailed(const tykGlyphBuffer* b) { return b->status != 0; }

// Most glyphs already hold the leading space they are given (usually 0 in
// the shared attribute record): only a change goes to the out-of-line
// setter, which would return at the same comparison.
template <class View>
inline void setLeadingSpace(tykGlyphBuffer* b, const View& view, std::uint32_t i, std::int32_t v)
{
    if (view[i].attr->leadingSpace != v)
        tykGlyphSetLeadingSpace(b, i, v);
}

struct ClassSource : tykClassSource {
    const tykGlyphBuffer* buffer;
    const tykJustifier* justifier;
};

std::uint32_t classAt(tykClassSource* self, std::uint32_t index)
{
    auto* s = static_cast<ClassSource*>(self);
    return tykBreakClassOfGlyph(s->buffer, index, s->justifier);
}

} // namespace

// ---- accumulator

namespace {

[[gnu::always_inline]] inline void accumulate(tykWidthAccumulator* acc, const tykSpacingRecord* r, std::int64_t size)
{
    if (!r)
        return;
    std::uint32_t shrink = static_cast<std::uint32_t>(std::clamp(r->shrinkPriority, 0, 9));
    // A record of no space at all (letter spacing outside Thai and Lao)
    // only counts the size toward its shrink priority.
    if ((r->minimum | r->optimum | r->maximum) == 0) {
        acc->words[21 + shrink] += size;
        return;
    }
    std::uint32_t stretch = static_cast<std::uint32_t>(std::clamp(r->stretchPriority, 0, 9));
    acc->words[0] += mul11(size, r->optimum);
    acc->words[21 + shrink] += size;
    acc->words[1 + shrink] += mul11(size, std::int64_t(r->optimum) - r->minimum);
    acc->words[11 + stretch] += mul11(size, std::int64_t(r->maximum) - r->optimum);
}

} // namespace

void tykSpacingAccumulate(tykWidthAccumulator* acc, const tykSpacingRecord* r, std::int64_t size)
{
    accumulate(acc, r, size);
}

std::int32_t tykSpacingBadness(const tykWidthAccumulator* acc, std::int64_t width)
{
    return tykSpacingBadnessOf(acc, width);
}

// ---- break classes

std::uint32_t tykBreakClassOfGlyph(const tykGlyphBuffer* b, std::uint32_t index, const tykJustifier* j)
{
    std::uint32_t kind = tykGlyphKind(b, index);
    if (kind == tykGlyphGroup)
        return tykLbID;
    if (kind != tykGlyphCharacter)
        return tykLbCB;
    std::uint32_t code = tykGlyphCode(b, index);
    if (j && j->lineBreakClass)
        return j->lineBreakClass(j, code);
    return tykLineBreakClass(code);
}

namespace {

// Trim classes of [first, end) of one buffer; nested groups go on the work list.
template <class View, class Work>
void trimClassesIn(const View v, tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end, std::uint32_t rotation,
                   const tykJustifier* j, Work& work)
{
    // Without a trim operation every character takes 3 whatever its
    // rotation, which only groups then need.
    const bool asked = j && j->trimClass;
    for (std::uint32_t i = first; i < end; i++) {
        tykGlyph& g = v[i];
        std::uint32_t kind = tykGlyphKind(g);
        if (kind == tykGlyphCharacter) {
            std::uint32_t trim = 3;
            if (asked)
                trim = j->trimClass(j, g.code, tykCombineRotation(rotation, tykGlyphRotation(g)) & 1);
            tykGlyphSetTrimClass(g, trim);
        } else if (kind == tykGlyphGroup) {
            if (tykGlyphBuffer* inner = tykGlyphGroupContent(b, i))
                work.push_back({inner, 0, inner->count, tykCombineRotation(rotation, tykGlyphRotation(g))});
        }
    }
}

// The line-break classes of the first 0x800 code points as tykLineBreakClassAt
// gives them (none of them Hangul, whose class depends on more than a table).
struct SmallLineBreakClasses {
    static constexpr std::uint32_t kCount = 0x800;
    std::uint8_t classes[kCount];
    SmallLineBreakClasses()
    {
        for (std::uint32_t cp = 0; cp < kCount; cp++)
            classes[cp] = std::uint8_t(tykLineBreakClassMapped(tykLineBreakClass(cp)));
    }
};

// The mapped line-break class of a character, without a client's classes.
inline std::uint8_t mappedCharacterClass(std::uint32_t code)
{
    static const SmallLineBreakClasses small;
    if (code < SmallLineBreakClasses::kCount)
        return small.classes[code];
    return std::uint8_t(tykLineBreakClassMapped(tykLineBreakClass(code)));
}

// tykBreakClassOfGlyph, mapped as the break finder reads it.
inline std::uint32_t mappedBreakClass(const tykGlyph& g, const tykJustifier* j)
{
    std::uint32_t kind = tykGlyphKind(g);
    if (kind == tykGlyphGroup)
        return tykLbID;
    if (kind != tykGlyphCharacter)
        return tykLbCB;
    if (j && j->lineBreakClass)
        return tykLineBreakClassMapped(j->lineBreakClass(j, g.code));
    return mappedCharacterClass(g.code);
}

// The space justifier's class and the mapped line-break class of every
// Latin-1 character, apart: the justification class where a glyph's bits
// keep it, and the line-break class as the step table's column.
struct LatinWords {
    static constexpr std::uint32_t kSteps = tykLineBreakStepStart + tykLineBreakStepClasses;
    // The break class bits of the boundary before a glyph of each step
    // (kBreakClassFlags) where a boundary read as one word (index, then
    // flags) has them, for a walk that rewrites boundaries two to a vector.
    // First, so that a look-up needs no offset from the tables' address.
    std::uint64_t boundaryWordFlags[kSteps];
    // Bits 20-27 of the bits.
    static constexpr std::uint32_t kJustificationMask = 0xFFu << 20;
    std::uint32_t justification[256];
    std::uint8_t breakClass[256];
    // The break finder's steps (tykLineBreakSteps) taken apart: the next
    // state, and the break class bits of the boundary (kBreakClassFlags), so
    // that a step reads each with one load.
    static constexpr std::uint32_t kClasses = tykLineBreakStepClasses;
    std::uint16_t nextState[kSteps];
    std::uint8_t boundaryFlags[kSteps];
    // The state after two glyphs of classes a then b where it does not
    // depend on the state before a, at a * kClasses + b; at kNoClass *
    // kClasses + b, the state after one glyph of class b where it does not
    // depend on the state before it; kDependsOnState elsewhere. Nearly every
    // class settles the state by itself (a space does not: what follows it
    // depends on what came before it), so a walk that knows the last two
    // classes has the next state without waiting for the last one, and the
    // steps of a run of glyphs do not wait on each other.
    static constexpr std::uint32_t kNoClass = kClasses;
    static constexpr std::uint16_t kDependsOnState = 0xFFFF;
    std::uint16_t afterPair[(kClasses + 1) * kClasses];
    LatinWords()
    {
        const std::uint16_t* steps = tykLineBreakSteps();
        for (std::uint32_t at = 0; at < kSteps; at++) {
            nextState[at] = std::uint16_t(steps[at] >> tykLineBreakStepShift);
            boundaryFlags[at] = std::uint8_t(steps[at] & (3u << 3));
            boundaryWordFlags[at] = std::uint64_t(boundaryFlags[at]) << 32;
        }
        for (std::uint32_t a = 0; a <= kNoClass; a++) {
            for (std::uint32_t b = 0; b < kClasses; b++) {
                std::uint32_t common = kDependsOnState;
                for (std::uint32_t state = 0; state < kSteps; state += kClasses) {
                    const std::uint32_t before = a == kNoClass ? state : nextState[state + a];
                    const std::uint32_t after = nextState[before + b];
                    if (state == 0)
                        common = after;
                    else if (after != common)
                        common = kDependsOnState;
                }
                afterPair[a * kClasses + b] = std::uint16_t(common);
            }
        }
        const std::uint8_t* latin1 = tykSpaceLatin1Classes();
        for (std::uint32_t cp = 0; cp < 256; cp++) {
            tykGlyph g{};
            tykGlyphSetJustificationClass(g, latin1[cp]);
            justification[cp] = g.bits;
            breakClass[cp] = mappedCharacterClass(cp);
        }
    }
};

// The classes of [first, end) of a closed buffer under the space justifier
// without French spaces or client operations, in one walk: each glyph takes
// trim class 3 and its justification class, and the boundary before every
// glyph but the first its break class, from the break finder's walk as a
// table (tykLineBreakSteps) stepped over the glyphs' mapped line-break
// classes; the boundaries at first and end are left as they are. A Latin-1
// character alone in its cluster takes its classes from one table; anything
// else goes through the justifier's classifier. false at the first glyph
// that is not a character (the caller then assigns everything afresh the
// general way).
// The cluster of [first, end) at index as plainClassesIn takes it when it is
// not one Latin-1 character: its mapped line-break classes into classes[]
// from index - first on, its end, or 0 when it holds a glyph that is not a
// character (nothing written then).
[[gnu::noinline]] std::uint32_t plainClusterClasses(const tykJustifier* j, const tykGlyphClosedView v,
                                                    std::uint32_t first, std::uint32_t end, std::uint32_t index,
                                                    std::uint8_t* classes)
{
    std::uint32_t next = index + 1;
    for (; next < end && !tykGlyphClusterStart(v.boundary(next)); next++)
        if (tykGlyphKind(v[next]) != tykGlyphCharacter)
            return 0;
    tykSpaceClassifyIn(j, v, index, next, [classes, first](std::uint32_t k, tykGlyph& c) {
        tykGlyphSetTrimClass(c, 3);
        classes[k - first] = mappedCharacterClass(c.code);
    });
    return next;
}

// The break class bits of a boundary's flags (bits 3 and 4, as the step
// table holds them).
constexpr std::uint32_t kBreakClassFlags = 3u << 3;

// Out of line, so that its walk keeps its pointers in registers.
[[gnu::noinline]] bool plainClassesIn(const tykJustifier* j, const tykGlyphClosedView v, std::uint32_t first,
                                      std::uint32_t end, std::uint8_t* classes)
{
    static const LatinWords latin;
    static_assert(tykLineBreakStepClasses == 32);
    // The tables through one pointer held in a register (their address
    // would otherwise be made afresh for each look-up).
    const LatinWords* tables = &latin;
    asm("" : "+r"(tables));
    constexpr std::uint32_t justificationMask = LatinWords::kJustificationMask;
    tykGlyph* const start = &v[first];
    tykGlyph* const last = start + (end - 1 - first);
    // The loops below that take four or two glyphs a round stop before
    // these, so that the last glyph is left for the walk below them.
    tykGlyph* const quadStop = last - start > 4 ? last - 4 : start;
    tykGlyph* const pairStop = last - start > 2 ? last - 2 : start;
    tykGlyph* g = start;
    tykGlyphAux* at = &v.boundary(first);  // the boundary before g
    // The walk writes the boundary before every glyph; the one at first is
    // put back afterwards.
    const std::uint32_t firstFlags = at->flags;
    // The state before g, and the class of the glyph before it (none at
    // the start): the next state is then known from the two classes alone
    // for nearly every pair (see afterPair), and asked of the state only
    // where it depends on it.
    std::uint32_t state = tykLineBreakStepStart;
    std::uint32_t classBefore = LatinWords::kNoClass;
    // The step of a glyph of the class (the index of its boundary's flags).
    auto stepOver = [&](std::uint32_t breakClass) __attribute__((always_inline)) {
        const std::uint32_t step = state + breakClass;
        std::uint32_t next = tables->afterPair[classBefore * LatinWords::kClasses + breakClass];
        if (next == LatinWords::kDependsOnState) [[unlikely]]
            next = tables->nextState[step];
        state = next;
        classBefore = breakClass;
        return step;
    };
    bool characters = true;
    // A glyph's code and bits read as one word (head): a character (kind 0)
    // of a Latin-1 code has none of these bits.
    static_assert(offsetof(tykGlyph, code) == 0 && offsetof(tykGlyph, bits) == 4 && tykGlyphCharacter == 0);
    // A Latin-1 character alone in its cluster, in place: its bits with its
    // justification class, and its trim class; its step returned.
    auto latinAloneClasses = [&](tykGlyph* c, std::uint64_t head) __attribute__((always_inline)) {
        const std::uint32_t code = std::uint8_t(head);
        c->bits = (c->bits & ~justificationMask) | tables->justification[code];
        tykGlyphSetTrimClass(*c, 3);
        return stepOver(tables->breakClass[code]);
    };
    auto latinAlone = [&](tykGlyph* c, tykGlyphAux* before, std::uint64_t head) __attribute__((always_inline)) {
        const std::uint32_t step = latinAloneClasses(c, head);
        before->flags = (before->flags & ~kBreakClassFlags) | tables->boundaryFlags[step];
    };
    constexpr std::uint64_t notLatinCharacter = 0xFFFFFF00u | std::uint64_t(7) << 32;
    // The cluster start bit of a boundary's index word.
    tykGlyphAux startOnly{};
    tykGlyphSetClusterStart(startOnly, 1);
    const std::uint32_t clusterStartBit = startOnly.index;
    constexpr std::uint32_t clusterStartShift = 29;
    static_assert(tykAuxClusterStart == 1u << clusterStartShift);
    // What the four-glyph walk keeps of the boundaries it rewrites.
    __m128i keep = _mm_set_epi32(int(~kBreakClassFlags), -1, int(~kBreakClassFlags), -1);
    asm("" : "+x"(keep));
    while (true) {
        // Four glyphs at a time, then two, while all are such characters,
        // each alone in its cluster (the last glyph is left for the walk
        // below).
        while (g < quadStop) {
            std::uint64_t heads[4];
            std::memcpy(heads, g, sizeof heads[0]);
            std::memcpy(heads + 1, g + 1, sizeof heads[0]);
            std::memcpy(heads + 2, g + 2, sizeof heads[0]);
            std::memcpy(heads + 3, g + 3, sizeof heads[0]);
            // (Shifted, the mask fits an instruction and takes no register.)
            if ((((heads[0] | heads[1] | heads[2] | heads[3]) >> 8) & (notLatinCharacter >> 8)) != 0)
                break;
            // The five boundaries around the four glyphs, two to a vector:
            // the cluster start bits of the four after them are checked
            // together, and the flags of the four before them rewritten
            // with two stores.
            static_assert(sizeof(tykGlyphAux) == 8 && offsetof(tykGlyphAux, flags) == 4);
            // Boundaries 1 and 2, and 3 and 4: their index words in lanes 0 and 2.
            const __m128i after12 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
            const __m128i after34 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 3));
            const __m128i starts = _mm_slli_epi32(_mm_and_si128(after12, after34), 31 - clusterStartShift);
            if ((_mm_movemask_ps(_mm_castsi128_ps(starts)) & 5) != 5)
                break;
            __m128i found[4];
#pragma GCC unroll 4
            for (std::uint32_t t = 0; t < 4; t++)
                found[t] = _mm_loadl_epi64(
                    reinterpret_cast<const __m128i*>(&tables->boundaryWordFlags[latinAloneClasses(g + t, heads[t])]));
            const __m128i around01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i around23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                             _mm_or_si128(_mm_and_si128(around01, keep), _mm_unpacklo_epi64(found[0], found[1])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 2),
                             _mm_or_si128(_mm_and_si128(around23, keep), _mm_unpacklo_epi64(found[2], found[3])));
            g += 4, at += 4;
        }
        while (g < pairStop) {
            std::uint64_t head, headNext;
            std::memcpy(&head, g, sizeof head);
            std::memcpy(&headNext, g + 1, sizeof headNext);
            if (((head | headNext) & notLatinCharacter) != 0 || (at[1].index & at[2].index & clusterStartBit) == 0)
                break;
            latinAlone(g, at, head);
            latinAlone(g + 1, at + 1, headNext);
            g += 2, at += 2;
        }
        // Every glyph but the last: its cluster ends where the next starts.
        while (g < last) {
            std::uint64_t head;
            std::memcpy(&head, g, sizeof head);
            if ((head & notLatinCharacter) != 0 || !tykGlyphClusterStart(at[1])) [[unlikely]]
                break;
            latinAlone(g, at, head);
            g++, at++;
        }
        if (g > last)
            break;
        if (tykGlyphKind(*g) != tykGlyphCharacter) {
            characters = false;
            break;
        }
        if ((g == last || tykGlyphClusterStart(at[1])) && g->code < 256) {
            std::uint64_t head;
            std::memcpy(&head, g, sizeof head);
            latinAlone(g, at, head);
            g++, at++;
            continue;
        }
        const std::uint32_t index = first + std::uint32_t(g - start);
        const std::uint32_t next = plainClusterClasses(j, v, first, end, index, classes);
        if (next == 0) {
            characters = false;
            break;
        }
        for (std::uint32_t k = index; k < next; k++, g++, at++)
            at->flags = (at->flags & ~kBreakClassFlags) | tables->boundaryFlags[stepOver(classes[k - first])];
    }
    v.boundary(first).flags = firstFlags;
    return characters;
}

thread_local bool flatPassEnabled = true;

// Runs f over the buffer's records through the closed view when its gap is
// closed (no slot arithmetic), the general view otherwise.
template <class F>
inline void withView(const tykGlyphBuffer* b, F f)
{
    if (b->gapSize == 0)
        f(tykGlyphClosedView(b));
    else
        f(tykGlyphView(b));
}

} // namespace

void tykAssignTrimClasses(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, const tykJustifier* j)
{
    struct Item {
        tykGlyphBuffer* buffer;
        std::uint32_t first, end, rotation;
    };
    std::vector<Item> work{{buffer, first, end, 0}};
    while (!work.empty()) {
        Item item = work.back();
        work.pop_back();
        tykGlyphBuffer* b = item.buffer;
        if (b->gapSize == 0)
            trimClassesIn(tykGlyphClosedView(b), b, item.first, item.end, item.rotation, j, work);
        else
            trimClassesIn(tykGlyphView(b), b, item.first, item.end, item.rotation, j, work);
    }
}

void tykAssignJustificationClasses(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                                   const tykJustifier* j)
{
    struct Item {
        tykGlyphBuffer* buffer;
        std::uint32_t first, end;
    };
    std::vector<Item> work{{buffer, first, end}};
    while (!work.empty()) {
        Item item = work.back();
        work.pop_back();
        tykGlyphBuffer* b = item.buffer;
        for (std::uint32_t i = item.first; i < item.end;) {
            std::uint32_t kind = tykGlyphKind(b, i);
            if (kind == tykGlyphCharacter) {
                // A view for the scan only: classify may edit the buffer.
                const tykGlyphView v(b);
                std::uint32_t run = i + 1;
                while (run < item.end && tykGlyphKind(v[run]) == tykGlyphCharacter)
                    run++;
                if (j && j->classify)
                    j->classify(j, b, i, run);
                i = run;
                continue;
            }
            if (kind == tykGlyphGraphic)
                tykGlyphSetJustificationClass(b, i, 3);
            else if (kind == tykGlyphGroup) {
                if (tykGlyphBuffer* inner = tykGlyphGroupContent(b, i))
                    work.push_back({inner, 0, inner->count});
            } else if (kind >= tykGlyphMapped && kind <= tykGlyphFixedSpace)
                tykGlyphSetJustificationClass(b, i, 0);
            i++;
        }
    }
}

void tykAssignBreakClasses(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, const tykJustifier* j)
{
    if (lineComposeFailed(buffer) || first >= end)
        return;
    end = std::min(end, buffer->count);
    // The flat form reads every glyph's class once into a byte each, and the
    // break finder walks those; the general form asks through a class source.
    thread_local std::vector<std::uint8_t> flatClasses;
    thread_local std::vector<std::uint32_t> flatBreaks;
    bool flat = flatPassEnabled && end - first < tykLineBreakMandatoryBit;
    if (flat) {
        try {
            flatClasses.resize(end - first);
            flatBreaks.resize(end - first);
        } catch (...) {
            flat = false;
        }
    }
    // Characters alone under the space justifier without client operations
    // (the usual paragraph) take their trim, justification and line-break
    // classes in one pass over the records.
    const bool spaceJustifier = flat && buffer->gapSize == 0 && j && j->classify == tykSpaceClassify &&
                                !j->trimClass && !j->lineBreakClass;
    // There, without French spaces (which keep some boundaries from
    // breaking before the breaks are found), every boundary of the range
    // can start as no break and the breaks found overwrite it.
    const bool presetNoBreak = spaceJustifier && (j->style & 0xFF) == 0;
    // There a paragraph of characters takes all its classes, its breaks
    // among them, in one walk.
    const bool plain = presetNoBreak && plainClassesIn(j, tykGlyphClosedView(buffer), first, end, flatClasses.data());
    // Classes of an earlier assignment would otherwise count as already set.
    // The same walk tells whether every glyph is a character.
    bool characters = true;
    if (!plain)
        withView(buffer, [&](const auto v) {
            const std::uint32_t cleared = presetNoBreak ? 1 : 0;
            for (std::uint32_t i = first; i < end; i++) {
                tykGlyphSetBreakClass(v.boundary(i + 1), cleared);
                characters &= tykGlyphKind(v[i]) == tykGlyphCharacter;
            }
            if (presetNoBreak && !characters)
                for (std::uint32_t i = first + 1; i <= end; i++)
                    tykGlyphSetBreakClass(v.boundary(i), 0);
        });
    const bool together = spaceJustifier && characters;
    const bool preset = presetNoBreak && characters;
    if (together && !plain) {
        std::uint8_t* classes = flatClasses.data();
        tykSpaceClassifyIn(j, tykGlyphClosedView(buffer), first, end, [&](std::uint32_t k, tykGlyph& g) {
            tykGlyphSetTrimClass(g, 3);
            classes[k - first] = mappedCharacterClass(g.code);
        });
    } else if (!together) {
        tykAssignTrimClasses(buffer, first, end, j);
        tykAssignJustificationClasses(buffer, first, end, j);
    }
    if (flat) {
        // A plain paragraph's walk has found its breaks already.
        if (!plain)
            withView(buffer, [&](const auto v) {
                std::uint8_t* classes = flatClasses.data();
                if (!together)
                    for (std::uint32_t i = first; i < end; i++)
                        classes[i - first] = std::uint8_t(mappedBreakClass(v[i], j));
                const std::uint32_t n = end - first;
                const std::uint32_t* breaks = flatBreaks.data();
                for (std::uint32_t b = 0, count = tykLineBreaksIn(classes, n, flatBreaks.data()); b < count; b++) {
                    std::uint32_t next = breaks[b] & ~tykLineBreakMandatoryBit;
                    tykGlyphAux& boundary = v.boundary(first + next);
                    // The breaks come in increasing order, each boundary once.
                    if (preset || tykGlyphBreakClass(boundary) == 0)
                        tykGlyphSetBreakClass(boundary,
                                              (breaks[b] & tykLineBreakMandatoryBit) || next == n ? 3 : 2);
                }
            });
        // A very long paragraph's arrays are given back.
        if (flatClasses.capacity() > (1u << 20)) {
            flatClasses = {};
            flatBreaks = {};
        }
    } else {
        ClassSource source;
        source.classAt = classAt;
        source.buffer = buffer;
        source.justifier = j;
        for (std::uint32_t at = first; at < end;) {
            std::uint32_t kind = 0;
            std::uint32_t next = tykFindLineBreak(at, end, &source, &kind);
            if (next <= at)
                break;
            if (tykGlyphBreakClass(buffer, next) == 0)
                tykGlyphSetBreakClass(buffer, next, kind == tykBreakMandatory || next == end ? 3 : 2);
            at = next;
        }
    }
    withView(buffer, [&](const auto v) {
        // Preset, only the boundary before the range can still be unset.
        for (std::uint32_t i = first, last = preset ? first : end; i <= last; i++)
            if (tykGlyphBreakClass(v.boundary(i)) == 0)
                tykGlyphSetBreakClass(v.boundary(i), 1);
        tykGlyphSetBreakClass(v.boundary(end), 3);
    });
}

// ---- neighbours

namespace {

// Maximal run [*a, *b) of glyphs with level >= level around index, inside [first, end).
void runAround(const tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end, std::uint32_t index,
               std::uint32_t level, std::uint32_t* a, std::uint32_t* b)
{
    std::uint32_t lo = index;
    while (lo > first && tykGlyphLevel(buf, lo - 1) >= level)
        lo--;
    std::uint32_t hi = index + 1;
    while (hi < end && tykGlyphLevel(buf, hi) >= level)
        hi++;
    *a = lo;
    *b = hi;
}

// The visually first (fromLeft) or last glyph of the run of levels >= level
// that starts (logicalStart) or ends at edge.
std::uint32_t visualEdge(const tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end, std::uint32_t edge,
                         std::uint32_t level, bool fromLeft)
{
    std::uint32_t i = edge;
    for (;;) {
        std::uint32_t l = tykGlyphLevel(buf, i);
        if (l == level)
            return i;
        // i starts or ends a run of higher levels: enter it at level + 1.
        std::uint32_t a, b;
        runAround(buf, first, end, i, level + 1, &a, &b);
        level++;
        bool takeLogicalFirst = fromLeft == ((level & 1) == 0);
        i = takeLogicalFirst ? a : b - 1;
    }
}

} // namespace

namespace {

// The common case of the neighbour search, kept inline for the composer's
// per-cluster loops: a cluster between glyphs of its own level (or at an
// edge at the paragraph's level) has the logically adjacent clusters as its
// neighbours. False when the walk over runs is needed.
inline bool adjacentNeighbours(const tykGlyphView& buf, std::uint32_t first, std::uint32_t end,
                               std::uint32_t baseLevel, std::uint32_t index, std::uint32_t ce, std::int64_t* previous,
                               std::int64_t* next)
{
    std::uint32_t k = tykGlyphLevel(buf[index]);
    bool even = (k & 1) == 0;
    std::uint32_t after = ce < end ? tykGlyphLevel(buf[ce]) : 0;
    std::uint32_t before = index > first ? tykGlyphLevel(buf[index - 1]) : 0;
    bool hasAfter = ce < end && after >= k;
    bool hasBefore = index > first && before >= k;
    bool atBase = k == 0 || k <= baseLevel;
    if (!((hasAfter ? after == k : atBase) && (hasBefore ? before == k : atBase)))
        return false;
    std::int64_t logicalNext = hasAfter ? std::int64_t(ce) : -1;
    std::int64_t logicalPrevious = hasBefore ? std::int64_t(clusterStart(buf, index - 1, first)) : -1;
    *next = even ? logicalNext : logicalPrevious;
    *previous = even ? logicalPrevious : logicalNext;
    return true;
}

inline void findNeighbours(const tykGlyphBuffer* buf, const tykGlyphView& v, std::uint32_t first, std::uint32_t end,
                           std::uint32_t baseLevel, std::uint32_t index, std::uint32_t ce, std::int64_t* previous,
                           std::int64_t* next)
{
    if (index < first || index >= end) {
        *previous = *next = -1;
        return;
    }
    if (!adjacentNeighbours(v, first, end, baseLevel, index, ce, previous, next))
        tykLineFindNeighbours(buf, first, end, baseLevel, index, previous, next);
}

inline void neighbourClasses(const tykGlyphView& v, std::int64_t n, std::uint32_t* c, std::int32_t* size)
{
    if (n < 0) {
        *c = 2;
        *size = 0;
        return;
    }
    const tykGlyph& g = v[static_cast<std::uint32_t>(n)];
    *c = tykGlyphJustificationClass(g);
    *size = tykGlyphFontSize(g);
}

} // namespace

void tykLineFindNeighbours(const tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end,
                           std::uint32_t baseLevel, std::uint32_t index, std::int64_t* previous, std::int64_t* next)
{
    *previous = -1;
    *next = -1;
    if (index < first || index >= end)
        return;
    std::uint32_t ce = clusterEnd(buf, index, end);
    if (adjacentNeighbours(tykGlyphView(buf), first, end, baseLevel, index, ce, previous, next))
        return;
    // The unit [a, b) is the cluster, then the run of levels >= k around it.
    for (int want = 0; want < 2; want++) {
        bool right = want == 1;
        std::uint32_t a = index;
        std::uint32_t b = ce;
        std::uint32_t k = tykGlyphLevel(buf, index);
        for (;;) {
            bool forward = right == ((k & 1) == 0);  // logical direction of the visual neighbour
            std::int64_t candidate = -1;
            if (forward && b < end && tykGlyphLevel(buf, b) >= k)
                candidate = b;
            else if (!forward && a > first && tykGlyphLevel(buf, a - 1) >= k)
                candidate = a - 1;
            if (candidate >= 0) {
                std::uint32_t c = static_cast<std::uint32_t>(candidate);
                std::uint32_t g = tykGlyphLevel(buf, c) == k ? c : visualEdge(buf, first, end, c, k, right);
                std::int64_t found = clusterStart(buf, g, first);
                (right ? *next : *previous) = found;
                break;
            }
            // Every level is at least the paragraph's: the run at that level is the whole range.
            if (k == 0 || k <= baseLevel)
                break;
            k--;
            while (a > first && tykGlyphLevel(buf, a - 1) >= k)
                a--;
            while (b < end && tykGlyphLevel(buf, b) >= k)
                b++;
        }
    }
}

void tykLineNeighbourClasses(const tykGlyphBuffer* b, std::int64_t n, std::uint32_t* c, std::int32_t* size)
{
    neighbourClasses(tykGlyphView(b), n, c, size);
}

// ---- measuring

void tykLineStateInit(tykLineState* s, std::uint32_t first, std::uint32_t baseLevel)
{
    // Cleared sixteen bytes a store rather than by a string store that
    // takes a step per word: set up once or twice a line.
    static_assert(sizeof *s % 8 == 0 && std::is_trivially_copyable_v<tykLineState>);
    using Bytes16 = unsigned char __attribute__((vector_size(16)));
    const Bytes16 zero{};
    auto* const bytes = reinterpret_cast<unsigned char*>(s);
#pragma GCC unroll 24
    for (std::size_t at = 0; at + 16 <= sizeof *s; at += 16)
        std::memcpy(bytes + at, &zero, 16);
    if constexpr (sizeof *s % 16 != 0)
        std::memset(bytes + sizeof *s - 8, 0, 8);
    s->baseLevel = baseLevel;
    s->first = first;
    s->lastTab = std::int64_t(first) - 1;
    s->contentEnd = first;
    s->lineEnd = first;
    s->one[0] = s->one[1] = 1;
}

namespace {

template <class View>
inline std::int64_t trackingAmount(const View& v, std::int64_t n, std::int32_t size, bool after)
{
    std::uint32_t i = static_cast<std::uint32_t>(n);
    const tykGlyphAttr* a = v[i].attr;
    std::int32_t tracking = after ? a->trackingAfter : a->trackingBefore;
    // No tracking (the usual case) is no width, whatever the size.
    return tracking == 0 ? 0 : mul11(size, tracking);
}

void addWidth(tykWidthAccumulator* acc, std::int64_t amount) { acc->words[0] += amount; }

// The justifier's answers during one composition. They depend only on the
// classes asked about, so for the classes below kSmall (all the built-in
// justifiers use) each is asked once and kept; measuring a cluster then
// costs table reads instead of calls through the record.
class Spacing {
public:
    explicit Spacing(const tykJustifier* justifier) { reset(justifier); }

    // Forgets every answer: they are asked of justifier from now on.
    void reset(const tykJustifier* justifier)
    {
        j = justifier;
        std::memset(known, 0, sizeof known);
        std::memset(knownOwn, 0, sizeof knownOwn);
    }

    const tykJustifier* j;

    // Pair spacing and whether tracking applies, for a cluster of class c
    // toward a neighbour of class n on one side; both asked together once.
    struct Face {
        const tykSpacingRecord* record;
        bool tracks;
    };
    Face face(std::uint32_t c, std::uint32_t n, std::uint32_t side)
    {
        if (((c | n) >= kSmall) | (side > 1))
            return {j->pairSpacing(j, c, n, side), j->tracking(j, c, n, side) != 0};
        std::uint32_t at = (c * kSmall + n) * 2 + side;
        if (!known[at]) {
            faces[at] = {j->pairSpacing(j, c, n, side), j->tracking(j, c, n, side) != 0};
            known[at] = 1;
        }
        return faces[at];
    }
    const tykSpacingRecord* own(std::uint32_t c)
    {
        if (c >= kSmall)
            return j->ownSpacing(j, c);
        if (!(knownOwn[c] & kPairKnown)) {
            owns[c] = j->ownSpacing(j, c);
            knownOwn[c] |= kPairKnown;
        }
        return owns[c];
    }
    bool deferred(std::uint32_t c)
    {
        if (c >= kSmall)
            return j->deferred(j, c) != 0;
        std::uint8_t& k = knownOwn[c];
        if (!(k & kTrackKnown))
            k |= kTrackKnown | (j->deferred(j, c) ? kTracks : 0);
        return (k & kTracks) != 0;
    }

private:
    static constexpr std::uint32_t kSmall = 32;
    enum : std::uint8_t { kPairKnown = 1, kTrackKnown = 2, kTracks = 4 };
    std::uint8_t known[kSmall * kSmall * 2];
    Face faces[kSmall * kSmall * 2];
    std::uint8_t knownOwn[kSmall];  // own spacing (kPairKnown) and deferred (kTrackKnown, kTracks)
    const tykSpacingRecord* owns[kSmall];
};

void measureCluster(tykLineState* s, Spacing& j, tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end);
void flushPending(tykLineState* s, Spacing& j, tykGlyphBuffer* buf);
std::uint32_t addCluster(tykGlyphBuffer* buf, std::uint32_t index, std::uint32_t end, tykLineState* s,
                         std::int32_t width, Spacing& j, tykTabStopSource* tabStops, tykDecimalTokenMatcher* matcher);

} // namespace

void tykLineMeasureCluster(tykLineState* s, const tykJustifier* j, tykGlyphBuffer* buf, std::uint32_t first,
                           std::uint32_t end)
{
    Spacing spacing(j);
    measureCluster(s, spacing, buf, first, end);
}

void tykLineFlushPending(tykLineState* s, const tykJustifier* j, tykGlyphBuffer* buf)
{
    Spacing spacing(j);
    flushPending(s, spacing, buf);
}

std::uint32_t tykLineAddCluster(tykGlyphBuffer* buf, std::uint32_t index, std::uint32_t end, tykLineState* s,
                                std::int32_t width, const tykJustifier* j, tykTabStopSource* tabStops,
                                tykDecimalTokenMatcher* matcher)
{
    Spacing spacing(j);
    return addCluster(buf, index, end, s, width, spacing, tabStops, matcher);
}

namespace {

// A neighbour's spacing toward the one across from it (the cluster it stood
// next to until now) gives way to its spacing toward the cluster of class kc.
template <std::uint32_t side>
inline void reface(tykWidthAccumulator* acc, Spacing& j, const tykGlyphView& v, std::int64_t who, std::uint32_t cls,
                   std::int32_t size, std::uint32_t across, std::uint32_t kc)
{
    Spacing::Face faceWas = j.face(cls, across, side);
    Spacing::Face faceNow = j.face(cls, kc, side);
    // The same record taken away and added again cancels exactly (amounts
    // round symmetrically), as between letters; so does the same glyph's
    // tracking.
    if (faceWas.record != faceNow.record) {
        accumulate(acc, faceWas.record, -std::int64_t(size));
        accumulate(acc, faceNow.record, size);
    }
    if (faceWas.tracks != faceNow.tracks) {
        std::int64_t tracking = trackingAmount(v, who, size, side == 0);
        addWidth(acc, faceNow.tracks ? tracking : -tracking);
    }
}

void measureCluster(tykLineState* s, Spacing& j, tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end)
{
    tykWidthAccumulator* acc = &s->line;
    std::int64_t before = acc->words[0];
    // Neighbours among what is measured so far: adding a cluster only changes
    // the spacing at the two boundaries it stands between.
    std::int64_t p, n;
    const tykGlyphView v(buf);
    findNeighbours(buf, v, s->first, end, s->baseLevel, first, first < end ? clusterEnd(v, first, end) : end, &p, &n);
    std::uint32_t pc, nc, kc;
    std::int32_t ps, ns, ks;
    neighbourClasses(v, p, &pc, &ps);
    neighbourClasses(v, n, &nc, &ns);
    neighbourClasses(v, first, &kc, &ks);
    if (p >= 0)
        reface<0>(acc, j, v, p, pc, ps, nc, kc);
    if (n >= 0)
        reface<1>(acc, j, v, n, nc, ns, pc, kc);
    Spacing::Face toPrevious = j.face(kc, pc, 1);
    accumulate(acc, toPrevious.record, ks);
    if (toPrevious.tracks)
        addWidth(acc, trackingAmount(v, first, ks, false));
    std::int64_t sum = advanceSum(v, first, end);
    if (const tykSpacingRecord* own = j.own(kc))
        accumulate(acc, own, sum);
    else
        addWidth(acc, sum);
    Spacing::Face toNext = j.face(kc, nc, 0);
    if (toNext.tracks)
        addWidth(acc, trackingAmount(v, first, ks, true));
    accumulate(acc, toNext.record, ks);
    s->lineEnd = std::max(s->lineEnd, end);
    s->contentEnd = end;

    if (s->pendingTab == tykTabNone || s->lastTab < 0)
        return;
    std::int64_t added = acc->words[0] - before;
    std::int64_t consumed = 0;
    switch (s->pendingTab) {
    case tykTabCenter: consumed = std::min(added / 2, s->owed); break;
    case tykTabEnd: consumed = std::min(added, s->owed); break;
    case tykTabDecimal:
        switch (tykGlyphLineLevel(buf, first)) {
        case 2: consumed = std::min(added / 2, s->owed); break;
        case 1: consumed = std::min(added, s->owed); break;
        default: break;
        }
        break;
    default: break;
    }
    s->owed -= consumed;
    tykGlyphSetAdvance(buf, static_cast<std::uint32_t>(s->lastTab), clamp32(s->owed));
    acc->words[0] -= consumed;
}

void flushPending(tykLineState* s, Spacing& j, tykGlyphBuffer* buf)
{
    std::uint32_t i = s->contentEnd;
    std::uint32_t end = s->lineEnd;
    while (i < end) {
        std::uint32_t next = clusterEnd(tykGlyphView(buf), i, end);
        measureCluster(s, j, buf, i, next);
        i = next;
    }
    s->held = 0;
}

// Marks the glyphs around a decimal token (lineLevel serves as the side
// mark until the line is encoded) or reports that none was found.
bool markDecimalToken(tykGlyphBuffer* buf, std::uint32_t tab, std::uint32_t end, std::uint32_t baseLevel,
                      const tykTabStop& stop, tykDecimalTokenMatcher* matcher)
{
    if (!matcher || !matcher->matches)
        return false;
    std::uint32_t stopAt = tab + 1;
    while (stopAt < end && tykGlyphJustificationClass(buf, stopAt) != 1)
        stopAt++;
    for (std::uint32_t i = tab + 1; i < stopAt;) {
        std::uint32_t next = clusterEnd(buf, i, stopAt);
        if (matcher->matches(matcher, tykGlyphCharacterIndex(buf, i), stop.token, stop.tokenLength)) {
            tykGlyphSetLineLevel(buf, i, 2);
            std::uint32_t lowest = tykGlyphLevel(buf, i);
            for (std::uint32_t k = i; k-- > tab + 1;) {
                lowest = std::min(lowest, tykGlyphLevel(buf, k));
                tykGlyphSetLineLevel(buf, k, ((lowest - baseLevel) & 1) == 0 ? 1 : 0);
            }
            lowest = tykGlyphLevel(buf, i);
            for (std::uint32_t k = i + 1; k < stopAt; k++) {
                lowest = std::min(lowest, tykGlyphLevel(buf, k));
                tykGlyphSetLineLevel(buf, k, ((lowest - baseLevel) & 1) != 0 ? 1 : 0);
            }
            for (std::uint32_t k = i + 1; k < next; k++)
                tykGlyphSetLineLevel(buf, k, 2);
            return true;
        }
        i = next;
    }
    return false;
}

std::uint32_t addCluster(tykGlyphBuffer* buf, std::uint32_t index, std::uint32_t end, tykLineState* s,
                         std::int32_t width, Spacing& j, tykTabStopSource* tabStops, tykDecimalTokenMatcher* matcher)
{
    const tykGlyphView v(buf);
    std::uint32_t next = clusterEnd(v, index, end);
    std::uint32_t c = tykGlyphJustificationClass(v[index]);
    if (c == 1) {
        flushPending(s, j, buf);
        tykGlyphSetAdvance(buf, index, 0);
        measureCluster(s, j, buf, index, next);
        std::int64_t natural = s->line.words[0];
        tykTabStop stop{};
        bool found = tabStops && tabStops->find && tabStops->find(tabStops, clamp32(natural), &stop);
        s->tabFound = 1;
        s->lastTab = index;
        if (found && stop.position <= width) {
            s->pendingTab = stop.alignment;
            s->owed = std::int64_t(stop.position) - natural;
        } else {
            s->pendingTab = tykTabStart;
            s->owed = std::max<std::int64_t>(0, std::int64_t(width) - natural);
        }
        s->line.words[0] += s->owed;
        // No space before a tab is ever justified.
        for (std::uint32_t p = 0; p < 10; p++) {
            s->line.words[1 + p] = 0;
            s->line.words[11 + p] = 0;
        }
        tykGlyphSetAdvance(buf, index, clamp32(s->owed));
        tykGlyphSetExtentAfter(buf, index, clamp32(s->owed));
        if (s->pendingTab == tykTabStart || s->pendingTab > tykTabEnd)
            s->pendingTab = tykTabNone;
        else if (s->pendingTab == tykTabDecimal && !markDecimalToken(buf, index, end, s->baseLevel, stop, matcher))
            s->pendingTab = tykTabEnd;
        return next;
    }
    if (j.deferred(c)) {
        s->held += advanceSum(v, index, next);
        s->lineEnd = next;
        return next;
    }
    flushPending(s, j, buf);
    measureCluster(s, j, buf, index, next);
    return next;
}

} // namespace

// ---- composing

namespace {

[[gnu::always_inline]] inline std::int32_t spacingAmount(bool shrinking, const tykSpacingRecord* r,
                                                         const std::int32_t* ratios, std::int32_t size,
                                                         bool beforeLastTab, std::int32_t excessLevel,
                                                         std::int64_t excess, std::int64_t excessSizes)
{
    if (!r)
        return 0;
    if (beforeLastTab)
        return clamp32(mul11(size, r->optimum));
    // A record of no space at all gives nothing but a share of the excess.
    std::int64_t amount = 0;
    if ((r->minimum | r->optimum | r->maximum) != 0) {
        std::int64_t value;
        if (shrinking) {
            std::int32_t ratio = ratios[std::clamp(r->shrinkPriority, 0, 9)];
            value = r->optimum + mul11(ratio, std::int64_t(r->optimum) - r->minimum);
        } else {
            std::int32_t ratio = ratios[std::clamp(r->stretchPriority, 0, 9)];
            value = r->optimum + mul11(ratio, std::int64_t(r->maximum) - r->optimum);
        }
        amount = mul11(size, value);
    }
    if (!shrinking && r->stretchPriority == excessLevel && excess > 0 && excessSizes > 0)
        amount += excess * size / excessSizes;
    return clamp32(amount);
}

} // namespace

std::int32_t tykSpacingAmount(bool shrinking, const tykSpacingRecord* r, const std::int32_t* ratios,
                              std::int32_t size, bool beforeLastTab, std::int32_t excessLevel, std::int64_t excess,
                              std::int64_t excessSizes)
{
    return spacingAmount(shrinking, r, ratios, size, beforeLastTab, excessLevel, excess, excessSizes);
}

namespace {

struct Candidate {
    bool saved = false;
    bool atBreak = false;
    tykLineState state;
};

void undoAlternatives(tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t* end, std::int64_t* change)
{
    if (buf->alternativeHigh <= buf->alternativeLow)
        return;
    std::uint32_t low = std::max(first, buf->alternativeLow);
    std::uint32_t high = std::min(*end, buf->alternativeHigh);
    for (std::uint32_t i = high; i-- > low;) {
        if (i >= buf->count || !buf->records[tykGlyphSlot(buf, i)].attr->replaced)
            continue;
        std::int32_t delta = tykGlyphBufferRestore(buf, i, false);
        *end = static_cast<std::uint32_t>(std::int64_t(*end) + delta);
        *change += delta;
    }
    if (low <= buf->alternativeLow && high >= buf->alternativeHigh)
        buf->alternativeLow = buf->alternativeHigh = 0;
    else if (low <= buf->alternativeLow)
        buf->alternativeLow = high;
    else if (high >= buf->alternativeHigh)
        buf->alternativeHigh = low;
}

void noteAlternative(tykGlyphBuffer* buf, std::uint32_t at)
{
    if (buf->alternativeHigh <= buf->alternativeLow) {
        buf->alternativeLow = at;
        buf->alternativeHigh = at + 1;
        return;
    }
    buf->alternativeLow = std::min(buf->alternativeLow, at);
    buf->alternativeHigh = std::max(buf->alternativeHigh, at + 1);
}

struct Answers;

// own: answers of the composition's own (see composeAsking), or none.
[[gnu::hot]] std::uint32_t composeOne(tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end, std::uint32_t baseLevel,
                         std::int32_t width, int fitAtLeastOne, tykJustifier* j, tykTabStopSource* tabStops,
                         tykDecimalTokenMatcher* matcher, tykBreakAlternativeSource* alternatives,
                         tykLineResult* result, std::vector<tykGlyphBuffer*>* groups, Answers* own = nullptr);

void composeGroups(tykGlyphBuffer* buf, std::uint32_t baseLevel, tykJustifier* j, tykTabStopSource* tabStops,
                   tykDecimalTokenMatcher* matcher, std::vector<tykGlyphBuffer*>& groups);

thread_local std::uint64_t flatComposed = 0;

// The spacing a cluster gets on a line, before tracking, for one
// combination of its class, its neighbours' classes, its size and its side
// of the last tab (and its advances when its class has spacing of its own).
struct DistributedSpace {
    std::uint64_t key;  // classes, tab side and size
    std::int64_t sum;   // the advances, when own
    std::int64_t trailing;
    std::int32_t leading;
    std::int32_t trailingStored;  // trailing as a glyph holds it (clamped), when no tracking adds to it
    std::uint32_t generation;  // the line it was worked out for
    bool tracksBefore, tracksAfter, own;
    // Neither side's record has space and the class has no own spacing: the
    // amounts come from the excess alone (see spacingAmount).
    bool excessOnly;
    // Neither side's record has space (whatever the own spacing).
    bool sidesUnspaced;
    // In a line's table: worked out on a line without excess, with excessOnly
    // (so no spacing at all), from the answers numbered answers.
    bool lasting = false;
    std::uint64_t answers = 0;
    // The records the amounts were worked out from (own: the class's own
    // spacing, or none).
    const tykSpacingRecord* beforeRecord;
    const tykSpacingRecord* afterRecord;
    const tykSpacingRecord* ownRecord;
};
constexpr std::uint32_t kDistributedSlots = 64;
// Per thread, so that lines need no clearing: entries of earlier lines have
// an older generation.
struct DistributedSpaces {
    std::uint32_t generation = 0;
    DistributedSpace entries[kDistributedSlots] = {};
};

// How a line's space is distributed: the direction, the ratio per priority
// and the excess shared among the sizes of one stretch priority.
struct Distribution {
    bool shrinking;
    const std::int32_t* ratios;
    std::int32_t excessLevel;
    std::int64_t excess;
    std::int64_t excessSizes;
};

// The amounts of a cluster's spacing from the records already in out, for
// a cluster of size ks whose advances sum to sum (out->sum).
[[gnu::hot]] inline void workAmounts(DistributedSpace* out, std::int32_t ks, bool beforeTab, const Distribution& line)
{
    // In locals, worked out before anything is stored: the amounts stored
    // could alias the distribution and the records' pointers.
    const Distribution d = line;
    const tykSpacingRecord* const before = out->beforeRecord;
    const tykSpacingRecord* const after = out->afterRecord;
    const tykSpacingRecord* const own = out->ownRecord;
    const std::int32_t leading =
        spacingAmount(d.shrinking, before, d.ratios, ks, beforeTab, d.excessLevel, d.excess, d.excessSizes);
    std::int64_t trailing =
        spacingAmount(d.shrinking, after, d.ratios, ks, beforeTab, d.excessLevel, d.excess, d.excessSizes);
    if (own) {
        const std::int64_t sum = out->sum;
        std::int64_t amount = spacingAmount(d.shrinking, own, d.ratios, clamp32(sum), beforeTab, d.excessLevel,
                                            d.excess, d.excessSizes);
        trailing += amount - sum;
    }
    out->leading = leading;
    out->trailing = trailing;
    out->trailingStored = clamp32(trailing);
}

// workAmounts on a line without excess for a cluster neither of whose
// sides' records has space (so they take none): only the own spacing.
[[gnu::noinline, gnu::hot]] void workOwnAmount(DistributedSpace* out, const Distribution& line)
{
    const std::int64_t sum = out->sum;
    const tykSpacingRecord* const own = out->ownRecord;
    const std::int64_t trailing = own ? spacingAmount(line.shrinking, own, line.ratios, clamp32(sum), false,
                                                      line.excessLevel, line.excess, line.excessSizes) -
                                            sum
                                      : 0;
    out->leading = 0;
    out->trailing = trailing;
    out->trailingStored = clamp32(trailing);
}

// Works out the spacing of a cluster of class kc and size ks between
// neighbours of classes pc and nc, whose advances sum to sum.
[[gnu::hot]] inline void workSpace(DistributedSpace* out, Spacing& spacing, std::uint32_t kc, std::uint32_t pc, std::uint32_t nc,
                      std::int32_t ks, std::int64_t sum, bool beforeTab, std::uint64_t key, const Distribution& d)
{
    Spacing::Face before = spacing.face(kc, pc, 1);
    Spacing::Face after = spacing.face(kc, nc, 0);
    const tykSpacingRecord* own = spacing.own(kc);
    out->beforeRecord = before.record;
    out->afterRecord = after.record;
    out->ownRecord = own;
    out->sum = sum;
    workAmounts(out, ks, beforeTab, d);
    out->tracksBefore = before.tracks;
    out->tracksAfter = after.tracks;
    out->own = own != nullptr;
    auto noSpace = [](const tykSpacingRecord* r) { return !r || (r->minimum | r->optimum | r->maximum) == 0; };
    out->sidesUnspaced = noSpace(before.record) && noSpace(after.record);
    out->excessOnly = !own && out->sidesUnspaced;
    out->key = key;
}

// Tracking on top of a cluster's spacing, and the spacing stored: leading
// on its first glyph, trailing on its last.
template <class View>
[[gnu::always_inline]] inline void storeSpace(tykGlyphBuffer* buf, const View& v, std::uint32_t i, std::uint32_t last,
                                              const tykGlyph& glyph, std::int32_t ks, const DistributedSpace& space)
{
    // No tracking (the usual case) adds nothing, whatever the size.
    std::int64_t leading = space.leading;
    if (space.tracksBefore)
        if (std::int32_t tracking = tykGlyphTrackingBefore(glyph))
            leading += mul11(ks, tracking);
    std::int64_t trailing = space.trailing;
    if (space.tracksAfter)
        if (std::int32_t tracking = tykGlyphTrackingAfter(glyph))
            trailing += mul11(ks, tracking);
    setLeadingSpace(buf, v, i, clamp32(leading));
    v[last].trailingSpace = clamp32(trailing);
}

// The spacing of the clusters of [first, contentEnd): leadingSpace and trailingSpace
// from the distribution, and the groups to compose afterwards.
template <class View>
void spaceClusters(tykGlyphBuffer* buf, const View& v, std::uint32_t first, std::uint32_t contentEnd,
                   std::uint32_t baseLevel, bool oneLevel, bool evenLine, std::int64_t lastTab, Spacing& spacing,
                   DistributedSpaces* distributed, const Distribution& line, std::vector<tykGlyphBuffer*>* groups)
{
    std::uint32_t previousClass = 2;  // of the logically previous cluster; 2 when there is none
    // The entry the previous cluster took: the letters of a word usually
    // share one, and it is checked before the table.
    const DistributedSpace* lastSpace = nullptr;
    for (std::uint32_t i = first, next; i < contentEnd; i = next) {
        const tykGlyph& glyph = v[i];
        std::uint32_t kc = tykGlyphJustificationClass(glyph);
        std::int64_t sum = glyph.advance;
        bool group = tykGlyphKind(glyph) == tykGlyphGroup;
        for (next = i + 1; next < contentEnd && !tykGlyphClusterStart(v.boundary(next)); next++) {
            sum += v[next].advance;
            group |= tykGlyphKind(v[next]) == tykGlyphGroup;
        }
        std::uint32_t pc, nc;
        if (oneLevel) {
            std::uint32_t nextClass = next < contentEnd ? tykGlyphJustificationClass(v[next]) : 2;
            pc = evenLine ? previousClass : nextClass;
            nc = evenLine ? nextClass : previousClass;
        }
        previousClass = kc;
        if (kc == 1)
            continue;
        if (!oneLevel) {
            std::int64_t p, n;
            std::int32_t ps, ns;
            const tykGlyphView gap(buf);
            findNeighbours(buf, gap, first, contentEnd, baseLevel, i, next, &p, &n);
            neighbourClasses(gap, p, &pc, &ps);
            neighbourClasses(gap, n, &nc, &ns);
        }
        std::int32_t ks = tykGlyphFontSize(glyph);
        bool beforeTab = std::int64_t(i) <= lastTab;
        // What the classes, size, tab side and (with own spacing) advances
        // give, before tracking: worked out once per line for each such
        // combination met when the flat passes are on.
        const DistributedSpace* space;
        DistributedSpace worked;
        const std::uint64_t key = std::uint64_t(kc) | std::uint64_t(pc) << 8 | std::uint64_t(nc) << 16 |
                                  std::uint64_t(beforeTab) << 24 | std::uint64_t(std::uint32_t(ks)) << 32;
        DistributedSpace* slot = nullptr;
        if (lastSpace && lastSpace->key == key && (!lastSpace->own || lastSpace->sum == sum)) {
            space = lastSpace;
            goto spaced;
        }
        if (distributed) {
            slot = &distributed->entries[(kc * 5 + pc * 3 + nc + (std::uint32_t(ks) >> 11)) & (kDistributedSlots - 1)];
            if (slot->generation == distributed->generation && slot->key == key &&
                (!slot->own || slot->sum == sum)) {
                space = lastSpace = slot;
                goto spaced;
            }
        }
        {
            workSpace(&worked, spacing, kc, pc, nc, ks, sum, beforeTab, key, line);
            space = &worked;
            if (slot) {
                worked.generation = distributed->generation;
                *slot = worked;
                lastSpace = slot;
            }
        }
    spaced:
        storeSpace(buf, v, i, next - 1, glyph, ks, *space);
        if (groups && group)
            for (std::uint32_t k = i; k < next; k++)
                if (tykGlyphKind(v[k]) == tykGlyphGroup)
                    if (tykGlyphBuffer* inner = tykGlyphGroupContent(buf, k))
                        groups->push_back(inner);
    }
}

// Runs of letters the flat pass summed in one loop: [start, end) are
// single-glyph clusters of one kind (never groups), class and size without
// tracking, each after one of the same class, and every one but the last
// before one too. They
// lie within a word, so a line holds a run whole or not at all, and every
// glyph of a run but the last takes the same spacing. Kept in order; runs
// beyond the room are not recorded (their glyphs are spaced one by one).
struct PlainRuns {
    static constexpr std::uint32_t kMost = 64;
    std::uint32_t count = 0;
    std::uint32_t start[kMost];
    std::uint32_t end[kMost];
    // Words alone, as the flat pass's word loop measured them from the
    // line's first glyph: [wordsFrom, wordsEnd) holds letters of one kind,
    // level, class and size (the first glyph's), and between them single
    // glyphs of one other kind, level and class, of the advance wordsAdvance
    // (wordsSpace: those bits under kindLevelClassMask, the first of them at
    // wordsSpaceAt), never two together, each glyph alone in its cluster on
    // an attribute record without tracking or leading space. wordsFrom is
    // ~0u when the loop did not start at the line's first glyph (or found a
    // record holding a leading space),
    // wordsSpace ~0u when it met no space. The spacing pass need not check
    // these again.
    std::uint32_t wordsFrom = ~0u;
    std::uint32_t wordsEnd = 0;
    std::uint32_t wordsSpace = ~0u;
    std::uint32_t wordsSpaceAt = ~0u;
    std::int32_t wordsAdvance = 0;
    // While the word loop walks them: their letters' bits, whether they go
    // on, and whether a record holding a leading space was met (kept here
    // rather than in the loop's locals, as only its rare paths use them).
    std::uint32_t wordsLetter = ~0u;
    bool wordsOpen = false;
    bool wordsOwnLeading = false;
};

// Stores one spacing on the glyphs [from, to), each alone in its cluster
// and without tracking: leading space on its attribute record (only where it
// changes), trailing space on the glyph, and the groups among them to
// compose afterwards.
template <class View>
[[gnu::always_inline]] inline void fillSpacing(tykGlyphBuffer* buf, const View& v, std::uint32_t from,
                                               std::uint32_t to, std::int32_t leading, std::int32_t trailing,
                                               std::vector<tykGlyphBuffer*>* groups)
{
    if (from >= to)
        return;
    if constexpr (std::is_same_v<View, tykGlyphClosedView>) {
        tykGlyph* const start = &v[from];
        tykGlyph* const stop = start + (to - from);
        for (tykGlyph* g = start; g != stop; g++) {
            if (g->attr->leadingSpace != leading) [[unlikely]]
                tykGlyphSetLeadingSpace(buf, from + std::uint32_t(g - start), leading);
            g->trailingSpace = trailing;
            if (tykGlyphKind(*g) == tykGlyphGroup && groups) [[unlikely]]
                if (tykGlyphBuffer* inner = tykGlyphGroupContent(buf, from + std::uint32_t(g - start)))
                    groups->push_back(inner);
        }
    } else {
        for (std::uint32_t k = from; k < to; k++) {
            tykGlyph& g = v[k];
            if (g.attr->leadingSpace != leading)
                tykGlyphSetLeadingSpace(buf, k, leading);
            g.trailingSpace = trailing;
            if (tykGlyphKind(g) == tykGlyphGroup && groups)
                if (tykGlyphBuffer* inner = tykGlyphGroupContent(buf, k))
                    groups->push_back(inner);
        }
    }
}

// Whether the four glyphs from g are all on the attribute record known
// (tested together: the fills below store four at a time while they are).
[[gnu::always_inline]] inline bool fourOn(const tykGlyph* g, const tykGlyphAttr* known)
{
    const auto differ = [known](const tykGlyph& c) __attribute__((always_inline)) {
        return reinterpret_cast<std::uintptr_t>(c.attr) ^ reinterpret_cast<std::uintptr_t>(known);
    };
    return (differ(g[0]) | differ(g[1]) | differ(g[2]) | differ(g[3])) == 0;
}

// fillSpacing for glyphs known to be no groups, those on the record known
// (when not nothing) known to hold the leading space already.
template <class View>
[[gnu::always_inline]] inline void fillLetterSpacing(tykGlyphBuffer* buf, const View& v, std::uint32_t from,
                                                     std::uint32_t to, std::int32_t leading, std::int32_t trailing,
                                                     const tykGlyphAttr* known)
{
    if constexpr (std::is_same_v<View, tykGlyphClosedView>) {
        tykGlyph* const start = &v[from];
        tykGlyph* const stop = start + (to - from);
        tykGlyph* g = start;
        for (; stop - g >= 4 && fourOn(g, known); g += 4)
            g[0].trailingSpace = g[1].trailingSpace = g[2].trailingSpace = g[3].trailingSpace = trailing;
        for (; g != stop; g++) {
            if (g->attr != known && g->attr->leadingSpace != leading) [[unlikely]]
                tykGlyphSetLeadingSpace(buf, from + std::uint32_t(g - start), leading);
            g->trailingSpace = trailing;
        }
    } else {
        for (std::uint32_t k = from; k < to; k++) {
            tykGlyph& g = v[k];
            if (g.attr != known && g.attr->leadingSpace != leading)
                tykGlyphSetLeadingSpace(buf, k, leading);
            g.trailingSpace = trailing;
        }
    }
}

// Whether a glyph on the attribute record a holds the leading space given
// and has no tracking (so that its spacing is its entry's alone).
[[gnu::always_inline]] inline bool untrackedOn(const tykGlyphAttr* a, std::int32_t leading)
{
    return ((a->leadingSpace ^ leading) | a->trackingBefore | a->trackingAfter) == 0;
}

// The words of a flat line as spaceFlatLine walks them: letters of one kind,
// class and size, single-glyph clusters without tracking, between word
// spaces of one kind, class and advance, single-glyph clusters on the shared
// attribute record, where the letters next to a space are spaced as between
// letters. Every letter takes one spacing and every space another.
struct WordWalk {
    const PlainRuns* runs;
    std::uint32_t run;       // the next recorded run not yet reached
    std::uint32_t runStart;  // where it starts (~0 for none)
    std::uint32_t contentEnd;
    const tykGlyphAttr* defaultAttr;
    std::uint32_t letterBits;
    std::int32_t size;
    std::int32_t letterLeading, letterTrailing;
    std::uint32_t spaceBits;  // ~0 until a space's spacing is known
    std::int32_t spaceAdvance, spaceLeading, spaceTrailing;
};

// Stores one trailing space on the glyphs [from, to) that already hold the
// leading space given and are not groups, and tells whether they all were
// (the rest, from the first that is not, left for fillSpacing). With
// noGroups the glyphs are known to be no groups, and those on the record
// known (when not nothing) to hold the leading space, so neither is asked.
template <class View>
[[gnu::always_inline]] inline bool fillPlainSpacing(const View& v, std::uint32_t from, std::uint32_t to,
                                                    std::int32_t leading, std::int32_t trailing, bool noGroups,
                                                    const tykGlyphAttr* known)
{
    if constexpr (std::is_same_v<View, tykGlyphClosedView>) {
        tykGlyph* g = &v[from];
        tykGlyph* const stop = g + (to - from);
        if (noGroups) {
            for (; g != stop; g++) {
                if (g->attr != known && g->attr->leadingSpace != leading) [[unlikely]]
                    return false;
                g->trailingSpace = trailing;
            }
            return true;
        }
        for (; g != stop; g++) {
            if (g->attr->leadingSpace != leading || tykGlyphKind(*g) == tykGlyphGroup) [[unlikely]]
                return false;
            g->trailingSpace = trailing;
        }
    } else {
        for (std::uint32_t k = from; k < to; k++) {
            tykGlyph& g = v[k];
            if ((g.attr != known || !noGroups) &&
                (g.attr->leadingSpace != leading || tykGlyphKind(g) == tykGlyphGroup))
                return false;
            g.trailingSpace = trailing;
        }
    }
    return true;
}

// The kind and justification class bits of a glyph's bits word (worked out
// where used, so that it is a constant there, and right even for lines
// composed while static objects are being initialised).
inline std::uint32_t kindAndClassBits()
{
    tykGlyph g{};
    tykGlyphSetKind(g, ~0u);
    tykGlyphSetJustificationClass(g, ~0u);
    return g.bits;
}

// A line of words alone as spaceFlatLine finds it (see there): the letters'
// and the spaces' kind and class bits, the spaces' advance, the size, the
// leading space every glyph holds and the trailing space of a letter and of
// a space.
struct WordsAlone {
    std::uint32_t letterBits, spaceBits;
    std::int32_t spaceAdvance, size, leading;
    std::int32_t letterTrailing, spaceTrailing;
    const tykGlyphAttr* defaultAttr;
};

// Stores the trailing space of the n glyphs from g on a line of words alone,
// and tells whether they all were such letters and spaces, no two spaces
// together, on an attribute record holding the leading space without
// tracking, each followed by a cluster's start (after[k] is the boundary
// after g[k]). It stops at the first glyph that is not, before
// storing on it (so that every glyph stored on is a cluster of its own, when
// the one before g ends its cluster).
[[gnu::noinline]] bool storeWordsAlone(tykGlyph* g, const tykGlyphAux* after, std::uint32_t n,
                                       const WordsAlone& line)
{
    // In locals: the spacing stored could alias anything else. What a
    // glyph must be and takes, by whether it has the spaces' bits: its bits,
    // its advance under a mask (a letter's is any) and its trailing space.
    const WordsAlone l = line;
    const std::uint32_t mask = kindAndClassBits();
    const std::uint32_t kindBits[2] = {l.letterBits, l.spaceBits};
    const std::uint32_t advanceMask[2] = {0, ~0u};
    const std::uint32_t advance[2] = {0, std::uint32_t(l.spaceAdvance)};
    const std::int32_t trailing[2] = {l.letterTrailing, l.spaceTrailing};
    const tykGlyphAttr* const shared = l.defaultAttr;
    std::uint32_t wasSpace = 0;
    for (std::uint32_t k = 0; k < n; k++) {
        tykGlyph& c = g[k];
        const std::uint32_t bits = c.bits & mask;
        // (No branch on which it is: letters and spaces alternate as the
        // words' lengths go.)
        const std::uint32_t isSpace = bits == l.spaceBits;
        if (bits != kindBits[isSpace] || (std::uint32_t(c.advance) & advanceMask[isSpace]) != advance[isSpace] ||
            c.fontSize != l.size || (isSpace & wasSpace) != 0 || !tykGlyphClusterStart(after[k])) [[unlikely]]
            return false;
        if (c.attr != shared && !untrackedOn(c.attr, l.leading)) [[unlikely]]
            return false;
        c.trailingSpace = trailing[isSpace];
        wasSpace = isSpace;
    }
    return true;
}

// storeWordsAlone on glyphs the measuring found to be words alone (see
// PlainRuns), so on attribute records holding no leading space, on a line
// whose shared record holds none: it only tells letters from spaces by
// their bits.
[[gnu::noinline]] void storeMeasuredWords(tykGlyph* g, std::uint32_t n, const WordsAlone& line)
{
    // (In locals: the spacing stored could alias anything else.)
    const std::uint32_t mask = kindAndClassBits(), spaceBits = line.spaceBits;
    const std::int32_t trailing[2] = {line.letterTrailing, line.spaceTrailing};
    auto store = [&](tykGlyph& c) __attribute__((always_inline)) {
        c.trailingSpace = trailing[(c.bits & mask) == spaceBits];
    };
    tykGlyph* const stop = g + n;
    for (; stop - g >= 4; g += 4) {
        store(g[0]);
        store(g[1]);
        store(g[2]);
        store(g[3]);
    }
    for (; g != stop; g++)
        store(*g);
}

// From end, past the letters that follow it: glyphs of the kind and class
// in letterBits and of the size given, each alone in its cluster on the
// shared attribute record, and the recorded runs that start after such a
// letter (never at known, the first of the letters, whose neighbour before
// is another cluster). Returns where they stop, with *run and *runStart past
// the runs taken.
template <class View>
[[gnu::always_inline]] inline std::uint32_t lettersEnd(const View& v, std::uint32_t end, std::uint32_t known,
                                                       std::uint32_t contentEnd, std::uint32_t letterBits,
                                                       std::int32_t size, const tykGlyphAttr* defaultAttr,
                                                       const PlainRuns& runs, std::uint32_t* run,
                                                       std::uint32_t* runStart)
{
    const std::uint32_t mask = kindAndClassBits();
    std::uint32_t r = *run, start = *runStart;
    for (;;) {
        while (end < contentEnd && end != start) {
            const tykGlyph& g = v[end];
            if ((g.bits & mask) != letterBits || g.fontSize != size || g.attr != defaultAttr ||
                !tykGlyphClusterStart(v.boundary(end + 1)))
                break;
            end++;
        }
        if (end != start || end == known || runs.end[r] > contentEnd)
            break;
        end = runs.end[r++];
        start = r < runs.count ? runs.start[r] : ~0u;
    }
    *run = r;
    *runStart = start;
    return end;
}

// From letters [*from, *runEnd) known to be such letters (at least one),
// spaces each word whose space at *runEnd is alike to the one known and is
// followed by such letters (the next recorded run, from the letter before
// it, or letters checked one by one where none was recorded), and stops with
// the last letters found, not yet spaced, in [*from, *runEnd). It only
// stores trailing space: it stops before letters that do not already hold
// the letters' leading space or are groups, and does nothing when the
// spaces take leading space or the letters are of a group's kind; the
// caller spaces those.
// (onShared: whether the shared attribute record holds the letters' leading
// space, a constant of the walk.)
template <bool onShared, class View>
[[gnu::noinline]] void spaceLetterWords(const View v, WordWalk& w, std::uint32_t* from, std::uint32_t* runEnd)
{
    // (In locals: the spacing stored could alias anything else.)
    const std::uint32_t kGlyphKindAndClass = kindAndClassBits();
    const std::uint32_t contentEnd = w.contentEnd, letterBits = w.letterBits;
    const std::uint32_t spaceBits = w.spaceBits;
    const std::int32_t size = w.size, spaceAdvance = w.spaceAdvance;
    const std::int32_t letterLeading = w.letterLeading, letterTrailing = w.letterTrailing;
    const std::int32_t spaceTrailing = w.spaceTrailing;
    const tykGlyphAttr* const defaultAttr = w.defaultAttr;
    // The letters walked are those checked one by one, of letterBits' kind
    // (no group's: see spaceWords), and those of recorded runs, which hold
    // characters only (see sameLetters): none is a group. Those on the
    // shared record hold its leading space.
    const bool noGroups = true;
    const tykGlyphAttr* const known = onShared ? defaultAttr : nullptr;
    const PlainRuns& runs = *w.runs;
    const std::uint32_t runCount = runs.count;
    // A glyph with the word spaces' bits is then no letter: the letters
    // stop at it (unless a recorded run starts there).
    const bool spacesAreNoLetters = spaceBits != letterBits;
    auto isLetter = [&](std::uint32_t i) __attribute__((always_inline)) {
        const tykGlyph& g = v[i];
        return (g.bits & kGlyphKindAndClass) == letterBits && g.fontSize == size && g.attr == defaultAttr &&
               tykGlyphClusterStart(v.boundary(i + 1));
    };
    std::uint32_t run = w.run, runStart = w.runStart;
    std::uint32_t a = *from, s = *runEnd;
    while (s + 1 < contentEnd) {
        tykGlyph& space = v[s];
        if ((space.bits & kGlyphKindAndClass) != spaceBits || space.advance != spaceAdvance ||
            space.attr != defaultAttr || space.fontSize != size || !tykGlyphClusterStart(v.boundary(s + 1)))
            break;
        // The letters after the space, as lettersEnd(s + 1, known s + 1)
        // finds them, with its usual steps taken here: the first letter, the
        // recorded run from the one after it (where the measuring records
        // them), and the next word space ending them.
        if (s + 1 == runStart || !isLetter(s + 1))
            break;
        std::uint32_t nextRun = run, nextRunStart = runStart;
        std::uint32_t end = s + 2;
        if (end == nextRunStart && runs.end[nextRun] <= contentEnd) {
            end = runs.end[nextRun++];
            nextRunStart = nextRun < runCount ? runs.start[nextRun] : ~0u;
        }
        if (end >= contentEnd || end == nextRunStart || !spacesAreNoLetters ||
            (v[end].bits & kGlyphKindAndClass) != spaceBits)
            end = lettersEnd(v, end, s + 1, contentEnd, letterBits, size, defaultAttr, runs, &nextRun,
                             &nextRunStart);
        if (!fillPlainSpacing(v, a, s, letterLeading, letterTrailing, noGroups, known))
            break;
        space.trailingSpace = spaceTrailing;
        a = s + 1;
        run = nextRun;
        runStart = nextRunStart;
        s = end;
    }
    w.run = run;
    w.runStart = runStart;
    *from = a;
    *runEnd = s;
}

// spaceLetterWords, unless the spaces take leading space or the letters are
// of a group's kind (the recorded runs never start from such letters).
template <class View>
[[gnu::always_inline]] inline void spaceWords(const View v, WordWalk& w, std::uint32_t* from, std::uint32_t* runEnd)
{
    tykGlyph letterKind{};
    letterKind.bits = w.letterBits;
    if (w.spaceLeading != 0 || tykGlyphKind(letterKind) == tykGlyphGroup)
        return;
    if (w.defaultAttr->leadingSpace == w.letterLeading)
        spaceLetterWords<true>(v, w, from, runEnd);
    else
        spaceLetterWords<false>(v, w, from, runEnd);
}

// The spacing of a line the flat pass composed: one even level and no tab,
// so each cluster's neighbours are the logically adjacent clusters and no
// cluster stands before a tab. The classes of the previous, this and the
// next cluster are carried along the one walk, and what each combination of
// them and the size gives is worked out once per line into a table indexed
// by the three classes (an entry of another combination there is worked
// out afresh and takes its place). From each run of letters the measuring
// recorded, the words that follow are walked (see WordWalk): their letters
// and word spaces are stored in bulk, so that the work is per word rather
// than per glyph. The amounts are those spaceClusters gives.
struct LineSpaces {
    static constexpr std::uint32_t kSlots = 512;
    std::uint32_t generation = 0;
    DistributedSpace entries[kSlots] = {};
    // Whether a class is spaced toward a neighbour's class as toward its own,
    // on the side after it (the first kFaceSlots) and before it (the rest),
    // by the neighbour's class: the last pair of classes asked in each slot
    // (class | neighbour << 8) and the answer, from the answers numbered
    // facesAnswers.
    static constexpr std::uint32_t kFaceSlots = 4;
    std::uint64_t facesAnswers = 0;
    std::uint32_t pairs[2 * kFaceSlots] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    bool same[2 * kFaceSlots] = {};
    // Combinations of classes (previous | this << 8 | next << 16) whose
    // entries were found to take spacing from the excess alone (excessOnly),
    // from the answers numbered facesAnswers too: on a line without excess
    // they take none at all, whatever the size, so the words' letters there
    // need no look-up. The last few found, in turn (~0u for none).
    static constexpr std::uint32_t kUnspacedSlots = 4;
    std::uint32_t unspaced[kUnspacedSlots] = {~0u, ~0u, ~0u, ~0u};
    std::uint32_t unspacedNext = 0;
    // The kind and class bits and the advance of the word spaces the last
    // line of words alone had (~0u for none).
    std::uint32_t spaceBits = ~0u;
    std::int32_t spaceAdvance = 0;
    // The last lines of words alone the measuring vouched for whose letters
    // all take no spacing on a line without excess (see spaceWordsAlone):
    // the answers they were spaced with (0 for none), their letters' and
    // spaces' kind and class bits, and which of the four ends such lines
    // can have were found so (bit 1 << (after the first letter a space) +
    // 2 * (before the last letter a space)).
    std::uint64_t bareAnswers = 0;
    std::uint32_t bareLetterBits = ~0u, bareSpaceBits = ~0u, bareEnds = 0;
};

// What spaceFlatLine's passes share: the line's table of entries and how
// a combination's entry, a letter's spacing and whether a class is spaced
// toward a neighbour as toward its own are found there. Each pass makes its
// own, in locals (the spacing stored could alias anything else).
struct FlatEntries {
    FlatEntries(Spacing& spacing, std::uint64_t answers, LineSpaces* spaces, const Distribution& line)
        : spacing(spacing), line(line), spaces(spaces), entries(spaces->entries), answers(answers),
          generation(spaces->generation), noExcess(line.shrinking || line.excess <= 0 || line.excessSizes <= 0)
    {
    }
    Spacing& spacing;
    const Distribution& line;
    LineSpaces* const spaces;
    DistributedSpace* const entries;
    const std::uint64_t answers;
    const std::uint32_t generation;
    // A line without excess to share gives the clusters whose records have no
    // space no spacing at all, whatever its ratios: their entries, once
    // worked out on such a line, hold for every such line composed with the
    // same answers.
    const bool noExcess;

    // The entry for a cluster of class kc and size ks between clusters of
    // classes pc and nc whose advances sum to sum, worked out afresh when it
    // holds another combination or one that does not hold on this line.
    [[gnu::always_inline]] DistributedSpace* entryFor(std::uint32_t pc, std::uint32_t kc, std::uint32_t nc,
                                                      std::int32_t ks, std::int64_t sum)
    {
        const std::uint64_t key = std::uint64_t(pc | kc << 8 | nc << 16) | std::uint64_t(std::uint32_t(ks)) << 32;
        DistributedSpace* entry = &entries[(pc & 7) | (kc & 7) << 3 | (nc & 7) << 6];
        const bool holds = entry->generation == generation ||
                           (entry->lasting && noExcess && entry->answers == answers);
        if (!holds || entry->key != key || (entry->own && entry->sum != sum)) [[unlikely]] {
            if (entry->generation != 0 && entry->key == key && entry->answers == answers &&
                (!entry->own || entry->sum == sum)) {
                // The same combination from the same answers on an earlier
                // line (a generation of 0 is an entry never worked out, or
                // one from before the count wrapped): its records hold, only
                // the line's amounts change. Sides whose records have no
                // space take none on a line without excess: only the own
                // spacing is worked out again then.
                if (noExcess && entry->sidesUnspaced) {
                    workOwnAmount(entry, line);
                } else {
                    workAmounts(entry, ks, false, line);
                }
            } else {
                workSpace(entry, spacing, kc, pc, nc, ks, sum, false, key, line);
                entry->answers = answers;
            }
            entry->generation = generation;
            entry->lasting = entry->excessOnly && noExcess;
        }
        return entry;
    }
    // The leading and trailing space (as stored) of a letter of classes pc,
    // kc, nc and size ks whose advance is sum: none on a line without excess
    // when the combination is known to take no spacing but from the excess,
    // its entry's otherwise (noting the combination when it is such).
    // Returns whether the answer holds for every line without excess
    // composed with the same answers (none then: the combination takes no
    // spacing but from the excess).
    [[gnu::always_inline]] bool letterSpacing(std::uint32_t pc, std::uint32_t kc, std::uint32_t nc, std::int32_t ks,
                                              std::int64_t sum, std::int32_t* leading, std::int32_t* trailing)
    {
        const std::uint32_t classes = pc | kc << 8 | nc << 16;
        const std::uint32_t* const unspaced = spaces->unspaced;
        if (noExcess && (classes == unspaced[0] || classes == unspaced[1] || classes == unspaced[2] ||
                         classes == unspaced[3])) {
            *leading = 0;
            *trailing = 0;
            return true;
        }
        const DistributedSpace* e = entryFor(pc, kc, nc, ks, sum);
        *leading = e->leading;
        *trailing = e->trailingStored;
        if (e->excessOnly && (pc | kc | nc) < 256) {
            spaces->unspaced[spaces->unspacedNext] = classes;
            spaces->unspacedNext = (spaces->unspacedNext + 1) % LineSpaces::kUnspacedSlots;
        }
        return e->excessOnly && noExcess;
    }
    // Whether a cluster of class c takes the same spacing on one side toward
    // a neighbour of class n as toward one of its own class (the same record
    // and tracking): then a letter at a word's end is spaced as the word's
    // inner letters are. The last pair asked for each side is kept from one
    // line to the next while the answers are the same (see spaceFlatLine).
    [[gnu::always_inline]] bool sameAsOwnClass(std::uint32_t c, std::uint32_t n, std::uint32_t side)
    {
        if (n == c)
            return true;
        const std::uint32_t asked = c | n << 8;
        const std::uint32_t slot = side * LineSpaces::kFaceSlots + (n & (LineSpaces::kFaceSlots - 1));
        if (asked != spaces->pairs[slot]) [[unlikely]] {
            const Spacing::Face toward = spacing.face(c, n, side);
            const Spacing::Face own = spacing.face(c, c, side);
            spaces->pairs[slot] = asked;
            spaces->same[slot] = toward.record == own.record && toward.tracks == own.tracks;
        }
        return spaces->same[slot];
    }
};

// The walk of a line for spaceFlatLine (see there), out of line: the usual
// line is words alone and takes a small body of its own.
template <class View>
[[gnu::noinline]] void spaceFlatWalk(tykGlyphBuffer* buf, const View& glyphs, std::uint32_t first,
                                     std::uint32_t contentEnd, Spacing& spacing, std::uint64_t answers,
                                     LineSpaces* spaces, const PlainRuns& runs, const Distribution& line,
                                     std::vector<tykGlyphBuffer*>* groups)
{
    // The next recorded run that may start on the line, and where it starts
    // (in locals: the spacing stored could alias the record of runs).
    const std::uint32_t runCount = runs.count;
    std::uint32_t run = 0;
    while (run < runCount && runs.start[run] < first)
        run++;
    std::uint32_t runStart = run < runCount ? runs.start[run] : ~0u;
    // A copy in locals: the spacing stored could alias anything else.
    const View v = glyphs;
    const tykGlyphAttr* const defaultAttr = tykGlyphAttrDefault();
    // The entry the last cluster spaced took.
    const DistributedSpace* last = nullptr;
    std::uint32_t pc = 2;  // 2 when there is no cluster before
    std::uint32_t kc = tykGlyphJustificationClass(v[first]);
    FlatEntries flat(spacing, answers, spaces, line);
    const std::uint32_t kGlyphKindAndClass = kindAndClassBits();
    // The letters' entry (for one class and size) and the word spaces' (for
    // one kind, class and advance between such letters), as worked out.
    std::uint32_t letterClass = ~0u;
    std::int32_t letterSize = 0;
    WordWalk walk{};
    walk.runs = &runs;
    walk.contentEnd = contentEnd;
    walk.defaultAttr = defaultAttr;
    walk.spaceBits = ~0u;
    for (std::uint32_t i = first, next; i < contentEnd; i = next) {
        const tykGlyph& glyph = v[i];
        // A recorded run from here, after a cluster of its own class, or from
        // the glyph before it when that glyph is a letter of the run's class
        // and size alone in its cluster without tracking: the words from
        // there are walked.
        const bool lead = runStart == i + 1 && kc != 1 && tykGlyphClusterStart(v.boundary(i + 1)) &&
                          tykGlyphJustificationClass(v[i + 1]) == kc && v[i + 1].fontSize == glyph.fontSize &&
                          (glyph.attr == defaultAttr || (glyph.attr->trackingBefore | glyph.attr->trackingAfter) == 0);
        if (runStart == i || lead) {
            std::uint32_t runEnd = runs.end[run++];
            runStart = run < runCount ? runs.start[run] : ~0u;
            if (runEnd <= contentEnd && (lead || pc == kc) && kc != 1) {
                // The words from here: letters of the run's class and size
                // (recorded runs, and letters checked one by one where none
                // was recorded), single-glyph clusters without tracking, and
                // word spaces between them, single-glyph clusters on the
                // shared attribute record. The inner letters take the
                // letters' entry; a letter at either end of its letters takes
                // it too where it is spaced toward its neighbour as toward a
                // letter, its own entry otherwise; each space takes its
                // entry. The walk stops before the first glyph that is not
                // so, which the loop below spaces.
                const std::int32_t ks = glyph.fontSize;
                if (kc != letterClass || ks != letterSize) {
                    flat.letterSpacing(kc, kc, kc, ks, glyph.advance, &walk.letterLeading, &walk.letterTrailing);
                    letterClass = kc;
                    letterSize = ks;
                    walk.size = ks;
                    walk.spaceBits = ~0u;
                }
                // A letter checked one by one: the run's kind and class
                // (a glyph of another kind or class stops the letters), its
                // size, no attributes of its own and alone in its cluster.
                walk.letterBits = glyph.bits & kGlyphKindAndClass;
                walk.run = run;
                walk.runStart = runStart;
                // The letters [from, runEnd), after a cluster of class fromClass.
                std::uint32_t from = i;
                std::uint32_t fromClass = pc;
                for (;;) {
                    runEnd = lettersEnd(v, runEnd, from, contentEnd, walk.letterBits, ks, defaultAttr, runs,
                                        &walk.run, &walk.runStart);
                    // Whether the first letter is spaced as the inner ones.
                    // The words walked leave it so: their spaces' class was
                    // found to be spaced as the letters' own when their
                    // spacing was kept (for these letters' class: it is
                    // forgotten when the class changes).
                    const bool fromSame = flat.sameAsOwnClass(kc, fromClass, 1);
                    if (walk.spaceBits != ~0u && fromSame) {
                        const std::uint32_t was = from;
                        spaceWords(v, walk, &from, &runEnd);
                        if (from != was)
                            fromClass = tykBitField<20, 8>(walk.spaceBits);
                    }
                    const std::uint32_t after = runEnd < contentEnd ? tykGlyphJustificationClass(v[runEnd]) : 2;
                    std::uint32_t a = from, b = runEnd;
                    if (!fromSame) {
                        std::int32_t leading, trailing;
                        flat.letterSpacing(fromClass, kc, b - a == 1 ? after : kc, ks, v[a].advance, &leading, &trailing);
                        fillSpacing(buf, v, a, a + 1, leading, trailing, groups);
                        a++;
                    }
                    const bool tailSame = flat.sameAsOwnClass(kc, after, 0);
                    if (!tailSame && b > a) {
                        std::int32_t leading, trailing;
                        flat.letterSpacing(kc, kc, after, ks, v[b - 1].advance, &leading, &trailing);
                        fillSpacing(buf, v, b - 1, b, leading, trailing, groups);
                        b--;
                    }
                    // The letters are those of letterBits' kind and of
                    // recorded runs: no groups unless that kind is one (see
                    // spaceWords).
                    tykGlyph letterKind{};
                    letterKind.bits = walk.letterBits;
                    if (tykGlyphKind(letterKind) != tykGlyphGroup)
                        fillLetterSpacing(buf, v, a, b, walk.letterLeading, walk.letterTrailing,
                                          defaultAttr->leadingSpace == walk.letterLeading ? defaultAttr : nullptr);
                    else
                        fillSpacing(buf, v, a, b, walk.letterLeading, walk.letterTrailing, groups);
                    // The loop below goes on from the cluster after the
                    // letters, unless a word space and letters follow.
                    next = runEnd;
                    pc = kc;
                    const std::uint32_t kcLetters = kc;
                    kc = after;
                    const std::uint32_t s = runEnd;
                    if (s + 1 >= contentEnd)
                        break;
                    tykGlyph& space = v[s];
                    if (space.attr != defaultAttr || space.fontSize != ks ||
                        !tykGlyphClusterStart(v.boundary(s + 1)) ||
                        tykGlyphJustificationClass(v[s + 1]) != kcLetters)
                        break;
                    std::int32_t spaceLeading, spaceTrailing;
                    if ((space.bits & kGlyphKindAndClass) == walk.spaceBits && space.advance == walk.spaceAdvance) {
                        spaceLeading = walk.spaceLeading;
                        spaceTrailing = walk.spaceTrailing;
                    } else {
                        if (after == 1 || tykGlyphKind(space) == tykGlyphGroup)
                            break;
                        const DistributedSpace* entry = flat.entryFor(kcLetters, after, kcLetters, ks, space.advance);
                        spaceLeading = entry->leading;
                        spaceTrailing = entry->trailingStored;
                        // Spaces like it go on in spaceWords when the letters
                        // next to them are spaced as between letters.
                        if (tailSame && flat.sameAsOwnClass(kcLetters, after, 1)) {
                            walk.spaceBits = space.bits & kGlyphKindAndClass;
                            walk.spaceAdvance = space.advance;
                            walk.spaceLeading = spaceLeading;
                            walk.spaceTrailing = spaceTrailing;
                        }
                    }
                    // (The shared attribute record holds no leading space.)
                    if (spaceLeading != 0)
                        tykGlyphSetLeadingSpace(buf, s, spaceLeading);
                    space.trailingSpace = spaceTrailing;
                    next = s + 1;
                    pc = after;
                    kc = kcLetters;
                    // The letters after it.
                    std::uint32_t nextRun = walk.run, nextRunStart = walk.runStart;
                    const std::uint32_t end = lettersEnd(v, s + 1, s + 1, contentEnd, walk.letterBits, ks,
                                                         defaultAttr, runs, &nextRun, &nextRunStart);
                    if (end == s + 1)
                        break;
                    walk.run = nextRun;
                    walk.runStart = nextRunStart;
                    from = s + 1;
                    fromClass = after;
                    runEnd = end;
                }
                run = walk.run;
                runStart = walk.runStart;
                continue;
            }
        }
        std::int64_t sum = glyph.advance;
        bool group = tykGlyphKind(glyph) == tykGlyphGroup;
        next = i + 1;
        // Most clusters are one glyph: the walk to the cluster's end is
        // skipped for them.
        if (next < contentEnd && !tykGlyphClusterStart(v.boundary(next))) [[unlikely]]
            for (; next < contentEnd && !tykGlyphClusterStart(v.boundary(next)); next++) {
                sum += v[next].advance;
                group |= tykGlyphKind(v[next]) == tykGlyphGroup;
            }
        const std::uint32_t nc = next < contentEnd ? tykGlyphJustificationClass(v[next]) : 2;
        const std::int32_t ks = glyph.fontSize;
        if (kc != 1) [[likely]] {
            last = flat.entryFor(pc, kc, nc, ks, sum);
            if (glyph.attr == defaultAttr && next == i + 1) {
                // No tracking and no leading space yet on the shared record.
                if (const std::int32_t leading = last->leading; leading != 0)
                    tykGlyphSetLeadingSpace(buf, i, leading);
                v[i].trailingSpace = last->trailingStored;
            } else {
                storeSpace(buf, v, i, next - 1, glyph, ks, *last);
            }
            if (groups && group) [[unlikely]]
                for (std::uint32_t k = i; k < next; k++)
                    if (tykGlyphKind(v[k]) == tykGlyphGroup)
                        if (tykGlyphBuffer* inner = tykGlyphGroupContent(buf, k))
                            groups->push_back(inner);
        }
        pc = kc;
        kc = nc;
    }
}

// A line of words alone (the usual line): letters of one kind, class and
// size without spacing of their own, and between them single glyphs of
// one other kind and class and one advance (the word spaces), never two
// together nor at either end, every glyph alone in its cluster on the
// shared attribute record or on one of its own holding the same leading
// space without tracking, and the letters spaced toward the spaces as
// toward letters. Every letter but the line's first and last then takes
// the letters' entry, every space the spaces', and one pass over the
// line stores them with nothing that depends on where its words end. A
// glyph that is not so stops the pass, which tells so, and spaceFlatWalk
// spaces the line (every glyph the pass stored on is a cluster of its own
// that the walk stores on again).
[[gnu::always_inline]] inline bool spaceWordsAlone(tykGlyphBuffer* buf, const tykGlyphClosedView& glyphs,
                                                   std::uint32_t first, std::uint32_t contentEnd, Spacing& spacing,
                                                   std::uint64_t answers, LineSpaces* spaces, const PlainRuns& runs,
                                                   const Distribution& line)
{
    // A copy in locals: the spacing stored could alias anything else.
    const tykGlyphClosedView v = glyphs;
    const tykGlyphAttr* const defaultAttr = tykGlyphAttrDefault();
    FlatEntries flat(spacing, answers, spaces, line);
    const std::uint32_t kGlyphKindAndClass = kindAndClassBits();
    const std::uint32_t kc = tykGlyphJustificationClass(v[first]);
    const std::uint32_t last = contentEnd - 1;
    if (last == first)
        return false;
    const tykGlyph& head = v[first];
    const std::uint32_t letterBits = head.bits & kGlyphKindAndClass;
    const std::int32_t ks = head.fontSize;
    const std::uint32_t lc = kc;
    const std::int32_t shared = defaultAttr->leadingSpace;
    // (See PlainRuns: wordsSpaceAt is ~0u when the measuring met no space.
    // Read here, before anything is stored on the glyphs.)
    const bool measured = runs.wordsFrom == first && contentEnd <= runs.wordsEnd && runs.wordsSpaceAt < last &&
                          shared == 0;
    // The classes after the first letter and before the last, and which
    // end of a line of words alone they make (none: ~0u).
    const std::uint32_t afterFirst = tykGlyphJustificationClass(v[first + 1]);
    const std::uint32_t beforeLast = tykGlyphJustificationClass(v[last - 1]);
    const std::uint32_t spaceClass = tykBitField<20, 8>(runs.wordsSpace & kGlyphKindAndClass);
    const std::uint32_t ends = (afterFirst == lc || afterFirst == spaceClass) &&
                                       (beforeLast == lc || beforeLast == spaceClass)
                                   ? 1u << ((afterFirst != lc) + 2 * (beforeLast != lc))
                                   : ~0u;
    // A line like the last one of words alone whose letters take no spacing
    // on a line without excess, spaced with the same answers: on this one
    // too, the letters take none and the spaces what their entry gives this
    // line (the checks made on that line hold for this one: they depend on
    // the answers, the classes and the bits, and the measuring vouches for
    // the glyphs as it did there).
    tykGlyph& tail = v[last];
    if (measured && flat.noExcess && spaces->bareAnswers == answers && letterBits == spaces->bareLetterBits &&
        (runs.wordsSpace & kGlyphKindAndClass) == spaces->bareSpaceBits && (ends & spaces->bareEnds) != 0 &&
        untrackedOn(defaultAttr, 0) && untrackedOn(head.attr, 0) && tykGlyphClusterStart(v.boundary(first + 1)) &&
        !(((tail.bits & kGlyphKindAndClass) ^ letterBits) | std::uint32_t(tail.fontSize ^ ks)) &&
        untrackedOn(tail.attr, 0)) [[likely]] {
        const std::uint32_t spaceBits = spaces->bareSpaceBits;
        const std::int32_t spaceAdvance = runs.wordsAdvance;
        const DistributedSpace* e = flat.entryFor(lc, spaceClass, lc, ks, spaceAdvance);
        if (e->leading == 0) [[likely]] {
            spaces->spaceBits = spaceBits;
            spaces->spaceAdvance = spaceAdvance;
            storeMeasuredWords(&v[first + 1], last - first - 1,
                               WordsAlone{letterBits, spaceBits, spaceAdvance, ks, 0, 0, e->trailingStored,
                                          defaultAttr});
            v[first].trailingSpace = 0;
            tail.trailingSpace = 0;
            return true;
        }
    }
    tykGlyph kind{};
    kind.bits = letterBits;
    if (lc == 1 || tykGlyphKind(kind) == tykGlyphGroup || !untrackedOn(defaultAttr, shared) ||
        !untrackedOn(head.attr, shared) || !tykGlyphClusterStart(v.boundary(first + 1)) || spacing.own(lc))
        return false;
    std::int32_t letterLeading, letterTrailing;
    bool bare = flat.letterSpacing(lc, lc, lc, ks, head.advance, &letterLeading, &letterTrailing);
    if (letterLeading != shared)
        return false;
    // The spaces' kind and advance: those of the line before (the glyphs
    // tell when they are not), or else those of the first glyph after the
    // first word's letters (no glyph has the bits ~0: no spaces). When
    // the measuring found the line's glyphs to be words alone with a
    // space among them, those of that space, and the glyphs are not
    // checked again.
    std::uint32_t spaceBits = spaces->spaceBits;
    std::int32_t spaceAdvance = spaces->spaceAdvance;
    if (measured) {
        spaces->spaceBits = spaceBits = runs.wordsSpace & kGlyphKindAndClass;
        spaces->spaceAdvance = spaceAdvance = runs.wordsAdvance;
    }
    for (bool found = measured;; found = true) {
        // Their trailing space, when they are spaced as spaces between
        // letters spaced toward them as toward letters can be.
        std::int32_t spaceTrailing = 0;
        bool spaced = true;
        if (spaceBits != ~0u) {
            const std::uint32_t sc = tykBitField<20, 8>(spaceBits);
            kind.bits = spaceBits;
            spaced = spaceBits != letterBits && sc != 1 && tykGlyphKind(kind) != tykGlyphGroup &&
                     flat.sameAsOwnClass(lc, sc, 0) && flat.sameAsOwnClass(lc, sc, 1);
            if (spaced) {
                const DistributedSpace* e = flat.entryFor(lc, sc, lc, ks, spaceAdvance);
                spaced = e->leading == shared;
                spaceTrailing = e->trailingStored;
            }
        }
        // The glyphs between the first and the last.
        const WordsAlone words{letterBits, spaceBits, spaceAdvance, ks, shared, letterTrailing, spaceTrailing,
                               defaultAttr};
        if (spaced && measured) {
            storeMeasuredWords(&v[first + 1], last - first - 1, words);
            break;
        }
        if (spaced && storeWordsAlone(&v[first + 1], &v.boundary(first + 2), last - first - 1, words))
            break;
        if (found)
            return false;
        std::uint32_t s = first + 1;
        while (s < last && (v[s].bits & kGlyphKindAndClass) == letterBits)
            s++;
        const std::uint32_t bits = s < last ? v[s].bits & kGlyphKindAndClass : ~0u;
        const std::int32_t advance = s < last ? v[s].advance : 0;
        if (bits == spaceBits && advance == spaceAdvance)
            return false;
        spaces->spaceBits = spaceBits = bits;
        spaces->spaceAdvance = spaceAdvance = advance;
    }
    if (((tail.bits & kGlyphKindAndClass) ^ letterBits) | std::uint32_t(tail.fontSize ^ ks) ||
        !untrackedOn(tail.attr, shared))
        return false;
    // The first letter, with no cluster before it, and the last, with none after it.
    std::int32_t leading, trailing;
    bare &= flat.letterSpacing(2, lc, afterFirst, ks, head.advance, &leading, &trailing);
    if (leading != shared)
        tykGlyphSetLeadingSpace(buf, first, leading);
    v[first].trailingSpace = trailing;
    bare &= flat.letterSpacing(beforeLast, lc, 2, ks, tail.advance, &leading, &trailing);
    if (leading != shared)
        tykGlyphSetLeadingSpace(buf, last, leading);
    v[last].trailingSpace = trailing;
    // (Words the measuring vouched for: see the line like it above.)
    if (bare && measured && ends != ~0u) {
        if (spaces->bareAnswers != answers || spaces->bareLetterBits != letterBits ||
            spaces->bareSpaceBits != spaces->spaceBits)
            spaces->bareEnds = 0;
        spaces->bareAnswers = answers;
        spaces->bareLetterBits = letterBits;
        spaces->bareSpaceBits = spaces->spaceBits;
        spaces->bareEnds |= ends;
    }
    return true;
}

template <class View>
[[gnu::noinline]] void spaceFlatLine(tykGlyphBuffer* buf, const View& glyphs, std::uint32_t first,
                                     std::uint32_t contentEnd, Spacing& spacing, std::uint64_t answers,
                                     LineSpaces* spaces, const PlainRuns& runs, const Distribution& line,
                                     std::vector<tykGlyphBuffer*>* groups)
{
    if (first >= contentEnd)
        return;
    // The pairs of classes asked whether they are spaced alike and the
    // combinations found unspaced (see LineSpaces and FlatEntries) are kept
    // from one line to the next while the answers are the same.
    if (spaces->facesAnswers != answers) {
        spaces->facesAnswers = answers;
        for (std::uint32_t& pair : spaces->pairs)
            pair = ~0u;
        for (std::uint32_t& classes : spaces->unspaced)
            classes = ~0u;
    }
    // (The records are walked as an array: a buffer whose gap is open takes the walk.)
    if constexpr (std::is_same_v<View, tykGlyphClosedView>)
        if (spaceWordsAlone(buf, glyphs, first, contentEnd, spacing, answers, spaces, runs, line))
            return;
    spaceFlatWalk(buf, glyphs, first, contentEnd, spacing, answers, spaces, runs, line, groups);
}

// Copies the fields of a line state that the flat pass leaves as they were
// set up (all but the accumulator, the ends and the held width).
[[gnu::always_inline]] inline void copyUnchangedFields(tykLineState* to, const tykLineState* from)
{
    constexpr std::size_t head = offsetof(tykLineState, line);
    constexpr std::size_t tail = offsetof(tykLineState, one);
    static_assert(offsetof(tykLineState, contentEnd) >= head && offsetof(tykLineState, lineEnd) < tail);
    std::memcpy(to, from, head);
    std::memcpy(reinterpret_cast<unsigned char*>(to) + tail, reinterpret_cast<const unsigned char*>(from) + tail,
                sizeof(tykLineState) - tail);
}

// The fitting candidate F with the accumulator acc of the flat pass's state
// S (out of line: a line keeps its fitting candidate a few times at most,
// and the copy is long).
[[gnu::noinline]] tykLineState& keepFittingAt(Candidate* F, const tykLineState* S, const tykWidthAccumulator* acc)
{
    tykLineState& kept = F->state;
    if (!F->saved) [[unlikely]] {
        // The line's first fitting break: the candidate takes the fields
        // the flat pass never changes from S.
        copyUnchangedFields(&kept, S);
        F->saved = true;
    }
    std::memcpy(&kept.line, acc, sizeof kept.line);
    F->atBreak = true;
    return kept;
}

// Keeps the line state at the boundary before glyph g as the fitting (F),
// emergency (E) or overflowing (O) candidate it is; true when the walk ends
// there.
// Saves S as candidate c. In the flat pass (which changes only the
// accumulator, the ends and the held width), a candidate saved before in the
// same walk takes only those.
[[gnu::always_inline]] inline void saveCandidate(Candidate* c, const tykLineState* S, bool flat)
{
    if (flat && c->saved) {
        tykLineState& to = c->state;
        std::memcpy(&to.line, &S->line, sizeof to.line);
        to.contentEnd = S->contentEnd;
        to.held = S->held;
        to.lineEnd = S->lineEnd;
    } else {
        c->state = *S;
    }
    c->saved = true;
}

// flat: called from the flat pass (see saveCandidate).
[[gnu::always_inline]] inline bool noteBreak(const tykGlyphAux& boundary, std::uint32_t g, std::uint32_t end,
                                             std::int32_t width, int fitAtLeastOne, const tykLineState* S,
                                             Candidate* F, Candidate* E, Candidate* O, bool flat = false)
{
    std::uint32_t h = tykGlyphBreakClass(boundary);
    // The paragraph end can always end a line.
    if ((h == 1 && F->saved) || (!tykGlyphMayEndLine(boundary) && g < end))
        return false;
    bool overflow = S->line.words[0] > width;
    // The emergency break only counts while no break opportunity fits. The
    // flat pass keeps none: a line it ends without a fitting break is
    // composed again on the general walk.
    if (!flat && !F->saved && (!overflow || (fitAtLeastOne && !E->saved))) {
        saveCandidate(E, S, flat);
        E->atBreak = h != 1;
    }
    if (h == 1)
        return false;
    if (overflow) {
        // The flat pass works in the overflowing candidate's own state (the
        // walk ends here, so it is kept as it is).
        if (S != &O->state)
            O->state = *S;
        O->saved = true;
        return true;
    }
    saveCandidate(F, S, flat);
    F->atBreak = true;
    return h == 3;
}

// What accumulate adds for one record, resolved once: the record's words
// and amounts, so that adding it for a size takes no clamping or tests of
// its fields.
struct RecordTerm {
    std::int8_t sizeWord = -1;  // 21 + shrink priority; -1 for no record
    bool space = false;         // the record has space: the three words below take amounts too
    std::int8_t shrinkWord = 0, stretchWord = 0;
    std::int32_t optimum = 0;
    std::int64_t shrink = 0, stretch = 0;  // optimum - minimum, maximum - optimum
};

inline RecordTerm termOf(const tykSpacingRecord* r)
{
    RecordTerm t;
    if (!r)
        return t;
    std::int32_t shrink = std::clamp(r->shrinkPriority, 0, 9);
    t.sizeWord = std::int8_t(21 + shrink);
    if ((r->minimum | r->optimum | r->maximum) == 0)
        return t;
    t.space = true;
    t.shrinkWord = std::int8_t(1 + shrink);
    t.stretchWord = std::int8_t(11 + std::clamp(r->stretchPriority, 0, 9));
    t.optimum = r->optimum;
    t.shrink = std::int64_t(r->optimum) - r->minimum;
    t.stretch = std::int64_t(r->maximum) - r->optimum;
    return t;
}

// accumulate(acc, r, size) for the record t was resolved from.
[[gnu::always_inline]] inline void accumulateTerm(tykWidthAccumulator* acc, const RecordTerm& t, std::int64_t size)
{
    if (t.sizeWord < 0)
        return;
    acc->words[t.sizeWord] += size;
    if (t.space) {
        acc->words[0] += mul11(size, t.optimum);
        acc->words[t.shrinkWord] += mul11(size, t.shrink);
        acc->words[t.stretchWord] += mul11(size, t.stretch);
    }
}

// What measuring a cluster of class kc after one of class pc adds to the
// width, from the justifier's answers (asked once per pair of classes).
struct PlainStep {
    // The previous cluster's record toward no neighbour and toward this
    // cluster; both nothing when they are the same (they would cancel).
    const tykSpacingRecord* was;
    const tykSpacingRecord* now;
    const tykSpacingRecord* toPrevious;
    const tykSpacingRecord* own;
    const tykSpacingRecord* toNext;  // toward no neighbour yet
    std::int8_t tracking;            // the previous cluster's tracking after it: +1 added, -1 taken away
    bool toPreviousTracks, toNextTracks, deferred;
    RecordTerm wasTerm, nowTerm, toPreviousTerm, ownTerm, toNextTerm;  // the records above, resolved
    // Every record of the step counts only a size (or is none), the cluster
    // has no spacing of its own and is not held back: measuring such
    // clusters of one size one after another adds whole multiples of that
    // size, and the accumulator's words each record adds to (-1 for none).
    bool linear;
    std::int8_t wasWord, nowWord, toPreviousWord, toNextWord;
};

// The accumulator word a record of no space adds its size to; -1 for no
// record, -2 for a record with space.
inline std::int8_t sizeOnlyWord(const tykSpacingRecord* r)
{
    if (!r)
        return -1;
    if ((r->minimum | r->optimum | r->maximum) != 0)
        return -2;
    return std::int8_t(21 + std::clamp(r->shrinkPriority, 0, 9));
}

// The tracking measuring a cluster reads: the previous cluster's after it,
// and the cluster's own before and after it.
enum class MeasuredTracking { previousAfter, before, after };

// Adds to acc what measuring a cluster of size ks whose advances sum to sum
// adds under step, after a cluster of size ps when hasPrevious; tracking
// gives the amounts of the glyphs' tracking that step counts.
template <class Tracking>
[[gnu::always_inline]] inline void addMeasured(tykWidthAccumulator* acc, const PlainStep& step, bool hasPrevious,
                                               std::int32_t ps, std::int32_t ks, std::int64_t sum, Tracking tracking)
{
    if (hasPrevious) {
        // The previous cluster now has this one after it instead of none.
        accumulateTerm(acc, step.wasTerm, -std::int64_t(ps));
        accumulateTerm(acc, step.nowTerm, ps);
        if (step.tracking != 0) {
            std::int64_t amount = tracking(MeasuredTracking::previousAfter);
            acc->words[0] += step.tracking > 0 ? amount : -amount;
        }
    }
    accumulateTerm(acc, step.toPreviousTerm, ks);
    if (step.toPreviousTracks)
        acc->words[0] += tracking(MeasuredTracking::before);
    if (step.own)
        accumulateTerm(acc, step.ownTerm, sum);
    else
        acc->words[0] += sum;
    if (step.toNextTracks)
        acc->words[0] += tracking(MeasuredTracking::after);
    accumulateTerm(acc, step.toNextTerm, ks);
}

// The steps of the pairs of classes met in one composition, in a small
// cache (a text uses few pairs) so that the composer's frame stays small.
class PlainSteps {
public:
    static constexpr std::uint32_t kClasses = 32;

    explicit PlainSteps(Spacing& spacing) : sp(spacing) { reset(); }

    // Forgets every step (the answers they were made from have changed).
    void reset()
    {
        std::memset(keys, 0, sizeof keys);
        for (SpaceStep& s : spaceSteps)
            s.key = 0;
        spaceFills++;
    }

    // Valid until the next call.
    [[gnu::always_inline]] const PlainStep& at(std::uint32_t pc, std::uint32_t kc)
    {
        std::uint16_t key = std::uint16_t(pc * kClasses + kc + 1);
        std::uint32_t slot = (pc * 7 + kc) & (kSlots - 1);
        if (keys[slot] != key) [[unlikely]]
            fill(pc, kc, slot, key);
        return steps[slot];
    }

private:
    [[gnu::noinline]] void fill(std::uint32_t pc, std::uint32_t kc, std::uint32_t slot, std::uint16_t key)
    {
        PlainStep& s = steps[slot];
        {
            Spacing::Face was = sp.face(pc, 2, 0), now = sp.face(pc, kc, 0);
            s.was = was.record != now.record ? was.record : nullptr;
            s.now = was.record != now.record ? now.record : nullptr;
            s.tracking = std::int8_t(was.tracks == now.tracks ? 0 : now.tracks ? 1 : -1);
            Spacing::Face toPrevious = sp.face(kc, pc, 1), toNext = sp.face(kc, 2, 0);
            s.toPrevious = toPrevious.record;
            s.toPreviousTracks = toPrevious.tracks;
            s.own = sp.own(kc);
            s.toNext = toNext.record;
            s.toNextTracks = toNext.tracks;
            s.deferred = sp.deferred(kc);
            s.wasTerm = termOf(s.was);
            s.nowTerm = termOf(s.now);
            s.toPreviousTerm = termOf(s.toPrevious);
            s.ownTerm = termOf(s.own);
            s.toNextTerm = termOf(s.toNext);
            s.wasWord = sizeOnlyWord(s.was);
            s.nowWord = sizeOnlyWord(s.now);
            s.toPreviousWord = sizeOnlyWord(s.toPrevious);
            s.toNextWord = sizeOnlyWord(s.toNext);
            s.linear = !s.own && !s.deferred && s.wasWord != -2 && s.nowWord != -2 && s.toPreviousWord != -2 &&
                       s.toNextWord != -2;
            keys[slot] = key;
        }
    }

    static constexpr std::uint32_t kSlots = 64;
    Spacing& sp;
    std::uint16_t keys[kSlots];  // pc * kClasses + kc + 1 of the pair held; 0 for none
    PlainStep steps[kSlots];

public:
    // What measuring held-back whitespace of one glyph (class hc, advance
    // heldSum) and then a cluster of class kc adds after a cluster of class
    // pc, all three of one size and without tracking: the words it changes
    // and the amounts, the cluster's own advances aside. Not usable when the
    // cluster has spacing of its own (it grows with its advances) or the sums
    // change more words than an entry holds. Entries unused add 0 to word 0,
    // so that adding them all takes no count.
    struct SpaceStep {
        static constexpr std::uint32_t kMost = 6;
        std::uint16_t key;  // pc * kClasses² + hc * kClasses + kc + 1; 0 for none
        bool usable;
        std::int32_t size;
        std::int64_t heldSum;
        std::int64_t natural;  // word 0
        std::int8_t word[kMost];
        std::int64_t amount[kMost];
        // Of those, the amounts added to every other stretch word from the
        // first (11, 13, ... 19: those the space justifier's comparison of
        // stretching candidates reads).
        std::int64_t comparedStretch[5];
        PlainStep same;  // the step between two clusters of class kc, for the letters that follow
    };

    // Valid until the next call of either look-up.
    [[gnu::always_inline]] const SpaceStep& spaceAt(std::uint32_t pc, std::uint32_t hc, std::uint32_t kc,
                                                    std::int32_t size, std::int64_t heldSum)
    {
        std::uint16_t key = std::uint16_t((pc * kClasses + hc) * kClasses + kc + 1);
        SpaceStep& s = spaceSteps[(pc * 5 + hc * 3 + kc) & (kSpaceSlots - 1)];
        if (s.key != key || s.size != size || s.heldSum != heldSum) [[unlikely]]
            fillSpace(s, pc, hc, kc, size, heldSum, key);
        return s;
    }

private:
    [[gnu::noinline]] void fillSpace(SpaceStep& s, std::uint32_t pc, std::uint32_t hc, std::uint32_t kc,
                                     std::int32_t size, std::int64_t heldSum, std::uint16_t key)
    {
        spaceFills++;
        // The measuring itself on an empty accumulator, tracking 0.
        auto none = [](MeasuredTracking) { return std::int64_t(0); };
        tykWidthAccumulator sums{};
        const PlainStep& held = at(pc, hc);
        addMeasured(&sums, held, true, size, size, heldSum, none);
        const PlainStep& after = at(hc, kc);
        s.usable = !after.own && !after.deferred;
        addMeasured(&sums, after, true, size, size, 0, none);
        s.natural = sums.words[0];
        std::uint32_t count = 0;
        for (std::uint32_t w = 1; w < sizeof sums.words / sizeof *sums.words; w++) {
            if (sums.words[w] == 0)
                continue;
            if (count == SpaceStep::kMost) {
                s.usable = false;
                break;
            }
            s.word[count] = std::int8_t(w);
            s.amount[count++] = sums.words[w];
        }
        for (; count < SpaceStep::kMost; count++) {
            s.word[count] = 0;
            s.amount[count] = 0;
        }
        for (std::uint32_t k = 0; k < 5; k++)
            s.comparedStretch[k] = sums.words[11 + 2 * k];
        s.same = at(kc, kc);
        s.key = key;
        s.size = size;
        s.heldSum = heldSum;
    }

    static constexpr std::uint32_t kSpaceSlots = 16;
    SpaceStep spaceSteps[kSpaceSlots];

public:
    // How many times an entry has been filled (or all forgotten): an entry
    // taken when this was n holds what it held then while it is still n.
    std::uint64_t spaceFills = 0;
    // The entry the flat pass's word loop last kept for its next round, for
    // the first round of its next call (the next word space of the line, or
    // the next line's first): what that round would meet (the class before
    // the space, the level and class bits of the space and of the letter
    // after it, the space's advance and the size) and when it was taken.
    struct WordEntry {
        const SpaceStep* entry = nullptr;
        std::uint32_t classBefore = 0, spaceBits = 0, letterBits = 0, level = 0;
        std::int32_t advance = 0, size = 0;
        std::uint64_t fills = 0;
    };
    WordEntry wordEntry;
};

// What letters of a linear step adding sizes (their sizes summed) add to
// the accumulator's words besides their advances; negative sizes take it away.
[[gnu::always_inline]] inline void addLetterSizes(tykWidthAccumulator* acc, const PlainStep& same, std::int64_t sizes)
{
    if (same.wasWord >= 0)
        acc->words[same.wasWord] -= sizes;
    if (same.nowWord >= 0)
        acc->words[same.nowWord] += sizes;
    if (same.toPreviousWord >= 0)
        acc->words[same.toPreviousWord] += sizes;
    if (same.toNextWord >= 0)
        acc->words[same.toNextWord] += sizes;
}

// The bits of a glyph's level and justification class.
inline std::uint32_t levelClassMask()
{
    tykGlyph mask{};
    tykGlyphSetLevel(mask, ~0u);
    tykGlyphSetJustificationClass(mask, ~0u);
    return mask.bits;
}

// The bits of a glyph's kind, level and justification class.
inline std::uint32_t kindLevelClassMask()
{
    tykGlyph mask{};
    mask.bits = levelClassMask();
    tykGlyphSetKind(mask, ~0u);
    return mask.bits;
}

// A position in a buffer's records as the flat pass walks them: the glyph
// at index, the glyphs after it and the boundaries from it. A closed
// buffer's is kept as pointers into its two arrays too, so that a walk
// stepping by varying counts does not work out addresses afresh from the
// index.
template <class View>
struct GlyphCursor {
    View v;
    std::uint32_t index;
    GlyphCursor(const View& view, std::uint32_t at) : v(view), index(at) {}
    tykGlyph& operator[](std::uint32_t k) const { return v[index + k]; }
    const tykGlyphAux& boundary(std::uint32_t k) const { return v.boundary(index + k); }
    void advance(std::uint32_t n) { index += n; }
};

template <>
struct GlyphCursor<tykGlyphClosedView> {
    tykGlyph* glyph;
    tykGlyphAux* aux;
    std::uint32_t index;
    GlyphCursor(const tykGlyphClosedView& view, std::uint32_t at)
        : glyph(&view[at]), aux(&view.boundary(at)), index(at)
    {
    }
    tykGlyph& operator[](std::uint32_t k) const { return glyph[k]; }
    const tykGlyphAux& boundary(std::uint32_t k) const { return aux[k]; }
    void advance(std::uint32_t n)
    {
        glyph += n;
        aux += n;
        index += n;
    }
};

// Whether the bits of the boundary b under mask are want (no bit of want
// outside mask). When the mask is known at compile time and lies within four
// bytes of the boundary's word, only those four are read, so that the mask
// and the bits wanted are immediates of the test instead of constants the
// loops below would keep in registers (or reload every round).
[[gnu::always_inline]] inline bool boundaryIs(const tykGlyphAux* b, std::uint64_t mask, std::uint64_t want)
{
    static_assert(sizeof(tykGlyphAux) == sizeof(std::uint64_t));
    if constexpr (std::endian::native == std::endian::little) {
        if (__builtin_constant_p(mask) && __builtin_constant_p(want) && mask != 0) {
            const unsigned at = std::min(unsigned(__builtin_ctzll(mask)) / 8, 4u);
            if ((mask >> (8 * at)) <= 0xffffffffu) {
                std::uint32_t word;
                std::memcpy(&word, reinterpret_cast<const unsigned char*>(b) + at, sizeof word);
                return (word & std::uint32_t(mask >> (8 * at))) == std::uint32_t(want >> (8 * at));
            }
        }
    }
    std::uint64_t word;
    std::memcpy(&word, b, sizeof word);
    return (word & mask) == want;
}

// From the cursor, the clusters of a word that measuring would add as whole
// multiples of one size (see composePlainIn): each one glyph of one kind at
// level k of class kc and size ks without tracking, followed by a cluster
// start that cannot end the line, and not the last before end. Moves the
// cursor past them, with their advances added to *advances.
// levelAndClass: the kindLevelClassMask() bits of the letters taken, never
// of a group's kind, so that the runs recorded from them hold no groups.
// *quiet is an attribute record known to have no tracking, kept as
// untrackedAttr keeps it. lastGlyph: on a closed buffer, the record before
// end when the caller keeps it at hand and the cursor is known to stand at
// or before it (nothing otherwise). ownLeading: as untrackedAttr takes it.
template <class View>
[[gnu::always_inline]] inline void sameLetters(GlyphCursor<View>& c, std::uint32_t end, std::uint32_t levelAndClass,
                                               std::int32_t ks, std::int64_t* advances, const tykGlyphAttr** quiet,
                                               const tykGlyph* lastGlyph = nullptr, bool* ownLeading = nullptr)
{
    // The level and class of a letter, and the cluster start and break
    // class of the boundary after it, are each tested with one mask of the
    // word that holds them.
    tykGlyph letterMask{}, letterWant{};
    letterMask.bits = kindLevelClassMask();
    letterWant.bits = levelAndClass;
    tykGlyphAux afterMask{}, afterWant{};
    tykGlyphSetClusterStart(afterMask, ~0u);
    tykGlyphSetBreakClass(afterMask, ~0u);
    tykGlyphSetLineEnd(afterMask, ~0u);  // none: see composePlainIn's lineEndsClear
    tykGlyphSetClusterStart(afterWant, 1);
    tykGlyphSetBreakClass(afterWant, 1);
    std::uint64_t afterMask64, afterWant64;
    static_assert(sizeof(tykGlyphAux) == sizeof afterMask64);
    std::memcpy(&afterMask64, &afterMask, sizeof afterMask64);
    std::memcpy(&afterWant64, &afterWant, sizeof afterWant64);
    const tykGlyphAttr* untracked = *quiet;
    std::int64_t sum = *advances;  // (summed on: the caller's sum can then stay in a register)
    const std::uint32_t index = c.index;
    if constexpr (std::is_same_v<View, tykGlyphClosedView>) {
        // The records and boundaries of a closed buffer are each one array:
        // walked by pointer.
        const tykGlyph* const start = c.glyph;
        const tykGlyph* g = start;
        const tykGlyph* const stop = lastGlyph ? lastGlyph : index + 1 < end ? start + (end - 1 - index) : start;
        const tykGlyphAux* after = c.aux + 1;
        for (; g != stop; g++, after++) {
            if ((g->bits & letterMask.bits) != letterWant.bits || g->fontSize != ks ||
                !boundaryIs(after, afterMask64, afterWant64))
                break;
            if (g->attr != untracked) {
                if ((g->attr->trackingBefore | g->attr->trackingAfter) != 0)
                    break;
                if (ownLeading && g->attr->leadingSpace != 0)
                    *ownLeading = true;
                untracked = g->attr;
            }
            sum += g->advance;
        }
        // The cursor is moved to where the walk stopped, by the count of
        // glyphs taken (so that the loop need not keep the boundary it
        // stopped at besides the one it tests).
        const std::uint32_t taken = std::uint32_t(g - start);
        *advances = sum;
        *quiet = untracked;
        c.glyph = const_cast<tykGlyph*>(g);
        c.aux += taken;
        c.index += taken;
        return;
    } else {
        std::uint32_t n = 0;
        for (; index + n + 1 < end; n++) {
            const tykGlyph& letter = c[n];
            if ((letter.bits & letterMask.bits) != letterWant.bits || letter.fontSize != ks ||
                !boundaryIs(&c.boundary(n + 1), afterMask64, afterWant64))
                break;
            if (letter.attr != untracked) {
                if ((letter.attr->trackingBefore | letter.attr->trackingAfter) != 0)
                    break;
                if (ownLeading && letter.attr->leadingSpace != 0)
                    *ownLeading = true;
                untracked = letter.attr;
            }
            sum += letter.advance;
        }
        *advances = sum;
        *quiet = untracked;
        c.advance(n);
    }
}

// sameLetters from index: returns where they stop.
template <class View>
[[gnu::always_inline]] inline std::uint32_t sameLetters(const View& v, std::uint32_t index, std::uint32_t end,
                                                        std::uint32_t levelAndClass, std::int32_t ks,
                                                        std::int64_t* advances, const tykGlyphAttr** quiet)
{
    GlyphCursor<View> c(v, index);
    sameLetters(c, end, levelAndClass, ks, advances, quiet);
    return c.index;
}

// Whether an attribute record has no tracking, remembering the last one seen
// without in *quiet (the shared default has none). *ownLeading (when given)
// is set when a record found untracked holds a leading space: every record
// of the glyphs asked about since *quiet was the shared one held none (as
// the shared one's does), unless it is set.
[[gnu::always_inline]] inline bool untrackedAttr(const tykGlyphAttr* a, const tykGlyphAttr** quiet,
                                                 bool* ownLeading = nullptr)
{
    if (a == *quiet)
        return true;
    if ((a->trackingBefore | a->trackingAfter) != 0)
        return false;
    if (ownLeading && a->leadingSpace != 0)
        *ownLeading = true;
    *quiet = a;
    return true;
}

// The flat pass's walk as the word loop takes it over and leaves it: the
// last measured cluster's start (-1 for none) and class, the attribute
// record last found untracked (see untrackedAttr), and whether the loop
// ended the line.
struct PlainWalk {
    std::int64_t prev = -1;
    std::uint32_t pc = 2;
    const tykGlyphAttr* quiet = tykGlyphAttrDefault();
    bool overflowed = false;
    // When the loop ended the line at a space whose break overflows, the
    // fitting candidate may be left to be worked out from the overflowing
    // one (see workOutFitting): it is that state less the last round, which
    // took the entry fitEntry (nothing when the candidate was kept as usual),
    // started at the space at fitAt with the natural width fitNatural, and
    // whose letters after its first came to fitSizes. fitFirst: the line's
    // first fitting break (the candidate's other fields not yet set). (The
    // fields after fitEntry are set with it and read only when it is: left
    // unset until then, as the walk is made once a line.)
    const PlainSteps::SpaceStep* fitEntry = nullptr;
    std::uint32_t fitAt;
    bool fitFirst;
    std::int64_t fitNatural, fitSizes;
};

// A fitting candidate kept holds the accumulator after the word loop's last
// round, which took the entry at the space at: it is set back to before that
// round (its natural width natural, its letters after the first sizes) and
// ends at that space, held back.
template <class View>
[[gnu::always_inline]] inline void keepBeforeLastRound(tykLineState& kept, const PlainSteps::SpaceStep& entry,
                                                       std::int64_t natural, std::int64_t sizes, std::uint32_t at,
                                                       const View& v)
{
    kept.line.words[0] = natural;
#pragma GCC unroll 6
    for (std::uint32_t t = 0; t < PlainSteps::SpaceStep::kMost; t++)
        kept.line.words[entry.word[t]] -= entry.amount[t];
    if (sizes != 0)
        addLetterSizes(&kept.line, entry.same, -sizes);
    kept.contentEnd = at;
    kept.held = v[at].advance;
    kept.lineEnd = at + 1;
}

// The fitting candidate the word loop left to be worked out, from the
// overflowing candidate's state O (see PlainWalk).
[[gnu::noinline, gnu::hot]] void workOutFitting(Candidate* F, const tykLineState& O, const tykGlyphView& v,
                                      const PlainWalk& walk)
{
    tykLineState& kept = F->state;
    if (walk.fitFirst)
        copyUnchangedFields(&kept, &O);
    kept.line = O.line;
    keepBeforeLastRound(kept, *walk.fitEntry, walk.fitNatural, walk.fitSizes, walk.fitAt, v);
}

// Whether the space justifier's comparison (tykSpacePreferBreak) keeps the
// overflowing candidate O over the fitting one the word loop left to be
// worked out, with the line's width: from the capacities that comparison
// reads of the fitting one (O's less what the last round added to them),
// without working out the rest.
[[gnu::noinline, gnu::hot]] bool overflowingPreferred(const tykLineState& O, const PlainWalk& walk, std::int32_t width)
{
    // The fitting candidate's natural width is at most the line's: it has
    // nothing to shrink, and its stretch is asked for when it is short.
    const std::int64_t short_ = width - walk.fitNatural;
    if (short_ == 0)
        return false;  // (nothing is below its badness of 0)
    std::int64_t stretch[10];  // (every other one read, from the first)
    std::int64_t signs = 0, total = 0;
    const PlainSteps::SpaceStep& entry = *walk.fitEntry;
#pragma GCC unroll 5
    for (std::uint32_t p = 0; p < 10; p += 2) {
        stretch[p] = O.line.words[11 + p] - entry.comparedStretch[p / 2];
        signs |= stretch[p];
        total += stretch[p];
    }
    const std::int32_t overflowing = tykSpacingBadnessOf(&O.line, width);
    // When its stretch (none below 0) comes to less than it is short, each
    // level is less than what is left of it and none takes it up: its
    // levels' walk comes to the badness of a line that cannot stretch, known
    // without walking them (the usual line of word spaces that stretch
    // little).
    constexpr std::int32_t cannotStretch = 0x7ffff7ff;
    if (signs >= 0 && total < short_)
        return overflowing < cannotStretch;
    return overflowing < tykSpacingLevelsBadness(short_, stretch);
}

// The flat pass's loop over the words of a plain line from index, the start
// of a word space, whether or not a fitting break is kept yet: the line's
// clusters up to there measured (S's ends both at index, nothing held back),
// the last one a letter at walk->prev of class walk->pc and size ps. Each
// round takes what the flat pass's general loop would do for a word: the
// space (one glyph, held back, a break opportunity that fits: the fitting
// candidate saved), the letter after it (one glyph, added with the space by
// the entry of their step) and the letters that follow it within the word
// (summed as sameLetters sums them). It stops, with S, *walk and *runs as
// that loop leaves them, before anything else: a space or letter of another size,
// level or cluster shape, tracking, a break that overflows or is not a plain
// opportunity, a step that is not one entry, or the paragraph's last glyphs.
// Returns where the general loop goes on. A space whose break overflows and
// that has the level and class of the entry in use is held back as that
// loop holds it, and walk->overflowed set: S is then the state of the
// overflowing candidate, where the walk ends. It takes no boundary with a
// line end on it (see composePlainIn's lineEndsClear) but the one after a
// space whose break overflows.
template <class View>
[[gnu::noinline]] std::uint32_t plainWords(const View& view, std::uint32_t index, std::uint32_t end,
                                           std::int32_t width, std::uint32_t k, PlainSteps& steps, tykLineState* S,
                                           Candidate* F, PlainRuns* runs, PlainWalk* walk, std::int32_t ps)
{
    std::int64_t* const prev = &walk->prev;
    std::uint32_t* const pc = &walk->pc;
    const tykGlyphAttr** const keptQuiet = &walk->quiet;
    // In a local, so that the stores of the walk (which could alias the
    // caller's) leave its pointers in registers.
    const View v = view;
    tykWidthAccumulator* acc = &S->line;
    // In a local, given back on the way out (the caller's could alias the
    // glyphs' words).
    const tykGlyphAttr* quietAttr = *keptQuiet;
    const tykGlyphAttr** const quiet = &quietAttr;
    // A glyph's level and class, and the boundaries after the space and
    // after the letter, each tested with one mask of the word that holds them.
    // (With its kind: a letter of another kind, or a group, takes the round's
    // unlikely path.)
    tykGlyph classMask{};
    classMask.bits = kindLevelClassMask();
    // (Neither boundary may carry a line end, but the one after a space
    // whose break overflows, where the line ends: see lineEndBit64.)
    tykGlyphAux letterMask{}, spaceMask{}, afterSpaceWant{}, afterLetterWant{};
    tykGlyphSetClusterStart(letterMask, ~0u);
    tykGlyphSetBreakClass(letterMask, ~0u);
    tykGlyphSetLineEnd(letterMask, ~0u);
    tykGlyphSetClusterStart(spaceMask, ~0u);
    tykGlyphSetBreakClass(spaceMask, ~0u);
    tykGlyphSetMayEndLine(spaceMask, ~0u);
    tykGlyphSetClusterStart(afterSpaceWant, 1);
    tykGlyphSetBreakClass(afterSpaceWant, 2);
    tykGlyphSetMayEndLine(afterSpaceWant, 1);
    tykGlyphSetClusterStart(afterLetterWant, 1);
    tykGlyphSetBreakClass(afterLetterWant, 1);
    std::uint64_t letterMask64, spaceMask64, afterSpaceWant64, afterLetterWant64;
    static_assert(sizeof(tykGlyphAux) == sizeof letterMask64);
    std::memcpy(&letterMask64, &letterMask, sizeof letterMask64);
    std::memcpy(&spaceMask64, &spaceMask, sizeof spaceMask64);
    std::memcpy(&afterSpaceWant64, &afterSpaceWant, sizeof afterSpaceWant64);
    std::memcpy(&afterLetterWant64, &afterLetterWant, sizeof afterLetterWant64);
    std::uint64_t lineEndBit64;
    {
        tykGlyphAux lineEnd{};
        tykGlyphSetLineEnd(lineEnd, 1);
        std::memcpy(&lineEndBit64, &lineEnd, sizeof lineEndBit64);
    }
    // The last round's space and letter (level and class bits) and the
    // space's advance, with the entry they took: a round that meets the same
    // takes the same entry without asking the steps (nothing else asks them
    // meanwhile, so it is unchanged). The class before the space is then the
    // last round's letters', which the entry is kept for only when it was
    // made for a space after that class.
    std::uint32_t lastSpace = ~0u, lastLetter = ~0u;
    std::int32_t lastAdvance = 0;
    const PlainSteps::SpaceStep* last = nullptr;
    // While the entry stays the same, a round adds the same amounts to the
    // same words: word 0 is kept here, the others are added up as a count of
    // rounds and the letters' sizes, and written to the accumulator (all of
    // them exact sums) when the entry changes or the loop stops. A round
    // takes a space, a letter and its letters, all of size ps: the letters
    // since roundsFrom, where the rounds counted start, are the glyphs there
    // but two a round.
    std::int64_t natural = acc->words[0];
    const std::int64_t wide = width;  // (widened once: the rounds compare natural with it)
    std::int64_t rounds = 0;
    std::uint32_t roundsFrom = 0;  // (set where the rounds start)
    std::uint32_t classBefore = *pc;  // the class of the last letter measured
    // The last round's start (its space; ~0u while none is pending) and the
    // sums before it: the fitting candidate at that space is the accumulator
    // less what the round added after the space (one round of the entry's
    // amounts, the letters' advances and sizes), saved once the accumulator
    // is flushed.
    std::uint32_t pendingAt = ~0u;
    std::int64_t naturalBefore = 0;
    std::int64_t pendingSizes = 0;  // the round's letters' sizes, as flush leaves them
    // The step of the letters counted since roundsFrom outside the rounds'
    // entries (the first word's, or the entry's in use: see the entry kept).
    const PlainStep* lettersSame = nullptr;
    // (upTo: where the rounds counted end.)
    auto flush = [&](std::uint32_t upTo) __attribute__((always_inline)) {
        acc->words[0] = natural;
        if (rounds != 0) {
            pendingSizes = std::int64_t(ps) * (upTo - pendingAt - 2);
#pragma GCC unroll 6
            for (std::uint32_t t = 0; t < PlainSteps::SpaceStep::kMost; t++)
                acc->words[last->word[t]] += last->amount[t] * rounds;
        }
        // (Letters taken outside rounds, those of the line's first word or
        // after a letter that ends a word at a break, count too.)
        if (const std::int64_t letters = std::int64_t(upTo - roundsFrom) - 2 * rounds; letters != 0)
            addLetterSizes(acc, *lettersSame, std::int64_t(ps) * letters);
        rounds = 0;
        roundsFrom = upTo;
    };
    // The fitting candidate with the accumulator as flushed.
    auto keepFitting = [&]() __attribute__((always_inline)) -> tykLineState& { return keepFittingAt(F, S, acc); };
    auto savePending = [&]() __attribute__((always_inline)) {
        if (pendingAt == ~0u)
            return;
        keepBeforeLastRound(keepFitting(), *last, naturalBefore, pendingSizes, pendingAt, v);
        pendingAt = ~0u;
    };
    const std::uint32_t from = index;
    std::uint32_t overflowAt = ~0u;  // the space whose break overflows, when the loop ends the line there
    bool overflowAfterLetter = false;  // the loop ended the line at a break after a letter that overflows
    std::uint32_t runCount = runs->count;  // (in a local: the runs recorded could alias it)
    // The words alone from the line's first glyph (see PlainRuns), in
    // *runs: the letters' and the spaces' bits (~0u for none yet) and the
    // spaces' advance while open, where they end once closed. The rounds'
    // letters and spaces are checked as words alone need; only a change of
    // the entry's bits can end the words, and is looked at where the entry
    // changes. A glyph the loop finds untracked on a record holding a
    // leading space (see untrackedAttr) leaves them to be checked.
    PlainRuns& words = *runs;
    bool* const ownLeading = &runs->wordsOwnLeading;
    bool opened = false;
    // The bits of the letters the loop's next pass takes from the cursor
    // (~0u for none: where the loop starts at a word space).
    std::uint32_t wordBits = ~0u;
    auto closeWords = [&](std::uint32_t at) __attribute__((always_inline)) {
        if (words.wordsOpen)
            words.wordsEnd = at;
        words.wordsOpen = false;
    };
    if (*prev < 0) {
        // At the line's start (index its first glyph, nothing measured): the
        // first word, as the flat pass's loop takes it, when its first
        // letter is one glyph of a step that adds only sizes, untracked and
        // followed by a boundary that cannot end the line. Measuring that
        // letter with no cluster before it adds its advance and its size to
        // the words of its records toward no neighbour on either side; the
        // letters after it are summed as sameLetters sums them (the
        // boundary after the letter keeps no candidate: see noteBreak). The
        // rounds below go on from the word's end.
        const tykGlyph& g = v[index];
        const std::uint32_t kc = tykGlyphJustificationClass(g);
        if (!boundaryIs(&v.boundary(index + 1), letterMask64, afterLetterWant64) || tykGlyphKind(g) == tykGlyphGroup || kc == 1 ||
            kc >= PlainSteps::kClasses || !untrackedAttr(g.attr, quiet, ownLeading))
            return index;
        const PlainStep& step = steps.at(2, kc);
        if (!step.linear)
            return index;
        ps = tykGlyphFontSize(g);
        natural += g.advance;
        if (step.toPreviousWord >= 0)
            acc->words[step.toPreviousWord] += ps;
        if (step.toNextWord >= 0)
            acc->words[step.toNextWord] += ps;
        classBefore = kc;
        // Its letters after the first are taken by the rounds' loop (see
        // wordBits below), and their sizes added with the rounds' letters'.
        if (const PlainStep& same = steps.at(kc, kc); same.linear) {
            wordBits = g.bits & kindLevelClassMask();
            lettersSame = &same;
        }
        index++;
        words.wordsLetter = g.bits & kindLevelClassMask();
        words.wordsSpace = ~0u;
        words.wordsOpen = true;
        opened = true;
        // (Their records are known to hold no leading space only when the
        // record remembered was the shared one at the start.)
        *ownLeading |= *keptQuiet != tykGlyphAttrDefault();
    } else if (!untrackedAttr(v[std::uint32_t(*prev)].attr, quiet)) {
        // Each letter measured here is found untracked before it is the last
        // one: only the one measured before is asked about here. (The last
        // letter measured is then always the glyph before index.)
        return index;
    }
    // The entry the last call kept, when it was kept for a round after the
    // same class at the same level and size and is unchanged since (so its
    // letters' step is linear, as the loop takes only such entries).
    std::uint64_t lastFills = 0;  // steps.spaceFills when last was taken
    // Set to the loop's first pass's end, when the words ended there or met
    // a space (as they are before the loop: where it does not start, the
    // first word ends at its first letter).
    std::uint32_t* wordsAt = nullptr;
    if (const PlainSteps::WordEntry& kept = steps.wordEntry; kept.entry && kept.fills == steps.spaceFills &&
                                                             kept.classBefore == classBefore && kept.level == k &&
                                                             kept.size == ps) {
        last = kept.entry;
        lastSpace = kept.spaceBits;
        lastLetter = kept.letterBits;
        lastAdvance = kept.advance;
        lastFills = kept.fills;
        // (The first word's letters, when it has any, are of the same step:
        // the entry was kept for a space after letters of that class, at
        // that level and size, and the steps are unchanged since.)
        if (!lettersSame)
            lettersSame = &last->same;
        // Rounds that take it without asking meet its space and letter: the
        // words' when the letter is theirs. (Where the first word's letters
        // end, the first round's space, is known once the loop took them.)
        if (words.wordsOpen && lastLetter == words.wordsLetter && lastSpace != words.wordsLetter) {
            words.wordsSpace = lastSpace;
            words.wordsAdvance = lastAdvance;
            words.wordsSpaceAt = index;
            wordsAt = &words.wordsSpaceAt;
        } else if (words.wordsOpen) {
            wordsAt = &words.wordsEnd;
            closeWords(index);
        }
    }
    // (The walk by cursor: see GlyphCursor.) A round's letters start at most
    // at the glyph before end, where they stop; so do the first word's.
    roundsFrom = index;
    GlyphCursor<View> at(v, index);
    const tykGlyph* lastGlyph = nullptr;
    if constexpr (std::is_same_v<View, tykGlyphClosedView>)
        lastGlyph = &v[end - 1];
    // The letters of the word from the cursor (their step linear), summed
    // as sameLetters sums them, and recorded as a run when there are two or
    // more. (lastGlyph is never nothing on a closed buffer, where
    // sameLetters then needs no test of it.)
    auto wordLetters = [&]() __attribute__((always_inline)) {
        if constexpr (std::is_same_v<View, tykGlyphClosedView>)
            if (!lastGlyph)
                __builtin_unreachable();
        const std::uint32_t letters = at.index;
        sameLetters(at, end, wordBits, ps, &natural, quiet, lastGlyph, ownLeading);
        if (at.index - letters >= 2 && runCount < PlainRuns::kMost) {
            runs->start[runCount] = letters;
            runs->end[runCount++] = at.index;
        }
    };
    // Each pass takes the letters of a word from the cursor (none on the
    // first pass when the loop starts at a space), then the next round.
    for (; at.index < end;) {
        wordLetters();
        if (wordsAt) [[unlikely]] {
            *wordsAt = at.index;
            wordsAt = nullptr;
        }
        if (at.index + 2 >= end)
            break;
        const std::uint32_t s = at.index;
        const tykGlyph& space = at[0];
        const tykGlyph& letter = at[1];
        if (!boundaryIs(&at.boundary(1), spaceMask64, afterSpaceWant64) ||
            !boundaryIs(&at.boundary(2), letterMask64, afterLetterWant64))
            break;
        // The space's break would overflow. A space the loop knows (of the
        // entry's level and class, so held back as the others were) ends the
        // line here, the state as it stands the overflowing candidate; any
        // other the general loop takes.
        if (natural > wide) {
            if ((space.bits & classMask.bits) == lastSpace)
                overflowAt = s;
            break;
        }
        // (A line end after a space that fits goes to the general loop.)
        if (!boundaryIs(&at.boundary(1), lineEndBit64, 0))
            break;
        if (space.fontSize != ps || letter.fontSize != ps || !untrackedAttr(space.attr, quiet, ownLeading) ||
            !untrackedAttr(letter.attr, quiet, ownLeading))
            break;
        const std::uint32_t spaceBits = space.bits & classMask.bits, letterBits = letter.bits & classMask.bits;
        if (spaceBits != lastSpace || letterBits != lastLetter || space.advance != lastAdvance) [[unlikely]] {
            if (spaceBits == lastLetter) {
                // Not a space but one more letter of the word (of its level,
                // class and kind, after one of them: their step is linear),
                // with a break after it that may end the line, as after a
                // hyphen: measured as the letters are, its break then the
                // fitting candidate, the state as it stands with nothing
                // held back; or, when it overflows, where the line ends.
                // The letters after it go on the word.
                natural += space.advance;
                at.advance(1);
                if (natural > wide) {
                    overflowAfterLetter = true;
                    break;
                }
                flush(at.index);
                tykLineState& kept = keepFitting();
                kept.contentEnd = kept.lineEnd = at.index;
                kept.held = 0;
                pendingAt = ~0u;  // (an earlier candidate, now passed)
                wordBits = spaceBits;  // (the letters after it: the word's)
                continue;
            }
            // The steps may refill the entry in use: its sums go out first.
            flush(s);
            savePending();
            const std::uint32_t hc = tykGlyphJustificationClass(space);
            const std::uint32_t kc = tykGlyphJustificationClass(letter);
            if (tykGlyphLevel(space) != k || tykGlyphLevel(letter) != k || hc == 1 || hc >= PlainSteps::kClasses ||
                kc == 1 || kc >= PlainSteps::kClasses || tykGlyphKind(letter) == tykGlyphGroup)
                break;
            if (!steps.at(classBefore, hc).deferred)
                break;
            const PlainSteps::SpaceStep& entry = steps.spaceAt(classBefore, hc, kc, ps, space.advance);
            // (The letters after the letter must be summed as sameLetters
            // sums them: the tracking after the letter that step may count
            // is none.)
            if (!entry.usable || !entry.same.linear)
                break;
            last = &entry;
            lastFills = steps.spaceFills;
            lettersSame = &entry.same;
            // The words go on while their letters and spaces stay the same.
            if (words.wordsOpen) {
                if (words.wordsSpace == ~0u && letterBits == words.wordsLetter && spaceBits != words.wordsLetter) {
                    words.wordsSpace = spaceBits;
                    words.wordsAdvance = space.advance;
                    words.wordsSpaceAt = s;
                } else if (spaceBits != words.wordsSpace || letterBits != words.wordsLetter ||
                           space.advance != words.wordsAdvance) {
                    closeWords(s);
                }
            }
            // The next round's space follows this round's letters, of class
            // kc: the entry serves it again only when it was made for a
            // space after that class.
            lastSpace = classBefore == kc ? spaceBits : ~0u;
            lastLetter = letterBits;
            lastAdvance = space.advance;
            classBefore = kc;
        }
        // The space, held back; its break fits: the candidate.
        pendingAt = s;
        naturalBefore = natural;
        // The letter after it, with the space.
        const std::int64_t added = letter.advance + last->natural;
        natural += added;
        rounds++;
        at.advance(2);
        // The letters that follow it, on the next pass (their step linear:
        // see above; their level and class are the letter's after the space).
        wordBits = letterBits;
    }
    index = at.index;
    runs->count = runCount;
    if (opened) {
        closeWords(index);
        words.wordsFrom = *ownLeading ? ~0u : from;
    }
    flush(index);
    if (overflowAt != ~0u && pendingAt != ~0u) {
        // The line ends at the overflowing space: the fitting candidate at
        // the last round's space is left to be worked out from the state
        // there, as the caller may not need it.
        walk->fitEntry = last;
        walk->fitAt = pendingAt;
        walk->fitFirst = !F->saved;
        walk->fitNatural = naturalBefore;
        walk->fitSizes = pendingSizes;
        F->saved = true;
        F->atBreak = true;
        pendingAt = ~0u;
    }
    savePending();
    *keptQuiet = quietAttr;
    // The entry kept for the next round, for the next call.
    if (last && lastSpace != ~0u && lastFills == steps.spaceFills)
        steps.wordEntry = {last, classBefore, lastSpace, lastLetter, k, lastAdvance, ps, lastFills};
    if (index != from) {
        S->held = 0;
        S->lineEnd = index;
        S->contentEnd = index;
        *prev = index - 1;
        *pc = classBefore;
    }
    if (overflowAfterLetter) {
        // The state as it stands, after the letter, is the overflowing
        // candidate (nothing held back).
        walk->overflowed = true;
        return index;
    }
    if (overflowAt != ~0u) {
        // What the general loop does with the space: held back, and its
        // break kept as the overflowing candidate, where the walk ends.
        S->held = v[overflowAt].advance;
        S->lineEnd = overflowAt + 1;
        walk->overflowed = true;
        return overflowAt + 1;
    }
    return index;
}

// The flat pass over a line of plain clusters: every glyph at one even level
// that needs no reordering (so each cluster's visual neighbours are the
// logically adjacent clusters, and the one just measured has none after it),
// and no tab. It keeps the previous measured cluster's start, class and size
// at hand instead of searching for neighbours, and adds exactly the terms the
// general measuring adds (the accumulator's words are plain sums, so the
// order of the additions does not matter), so the line state and candidates
// come out the same. Nothing in the buffer is written; false as soon as a
// cluster is not plain, or when no fitting break is found (the emergency break
// is left to the general walk), and the caller starts over on the general walk.
// *lineEndsClear: whether every boundary the walk passed before the one where
// it ended (so every boundary of the line after its first) was found without
// a line end, so that none needs clearing. The word loops take only
// boundaries without one (any other goes through the loop below, which notes
// what it passes).
// composePlainIn's loop over the clusters from start (the first one the word
// loop left, of size ps after a cluster measured, if any), out of line: the
// usual line is taken by the word loop alone.
template <class View>
[[gnu::noinline]] bool composePlainFrom(const View& view, std::uint32_t start, std::uint32_t end, std::int32_t width,
                                        int fitAtLeastOne, std::uint32_t k, std::int32_t ps, PlainSteps& steps,
                                        tykLineState* S, Candidate* F, Candidate* E, Candidate* O, PlainRuns* runs,
                                        bool* lineEndsClear, PlainWalk& walk)
{
    const View v = view;  // (in a local, as plainWords keeps it)
    tykWidthAccumulator* acc = &S->line;
    std::int64_t& prev = walk.prev;  // start of the last measured cluster
    std::uint32_t& pc = walk.pc;     // its class (2 and size 0 when there is none)
    // Whether an attribute record has no tracking, remembering the last one
    // seen without (the shared default has none).
    const tykGlyphAttr*& quiet = walk.quiet;
    auto untracked = [&](const tykGlyphAttr* a) __attribute__((always_inline)) { return untrackedAttr(a, &quiet); };
    // Measures [a, b), a cluster of class kc and size ks whose advances sum to sum.
    auto measure = [&](std::uint32_t a, std::uint32_t b, const PlainStep& step, std::uint32_t kc, std::int32_t ks,
                       std::int64_t sum) __attribute__((always_inline)) {
        addMeasured(acc, step, prev >= 0, ps, ks, sum, [&](MeasuredTracking which) __attribute__((always_inline)) {
            return which == MeasuredTracking::previousAfter ? trackingAmount(v, prev, ps, true)
                                                            : trackingAmount(v, a, ks, which == MeasuredTracking::after);
        });
        S->lineEnd = std::max(S->lineEnd, b);
        S->contentEnd = b;
        prev = a;
        pc = kc;
        ps = ks;
    };
    // The flags of the boundaries the loop below passed, or-ed.
    std::uint32_t passedFlags = 0;
    auto noteLineEnds = [&] {
        tykGlyphAux passed{};
        passed.flags = passedFlags;
        *lineEndsClear = tykGlyphLineEnd(passed) == 0;
    };
    // The word loop ended the line at a space whose break overflows: S is
    // the state there, kept as the overflowing candidate.
    auto keepOverflow = [&] {
        if (S != &O->state)
            O->state = *S;
        O->saved = true;
        noteLineEnds();
        return F->saved;
    };
    for (std::uint32_t index = start; index < end;) {
        const tykGlyph& g = v[index];
        if (tykGlyphLevel(g) != k)
            return false;
        std::uint32_t kc = tykGlyphJustificationClass(g);
        if (kc == 1 || kc >= PlainSteps::kClasses)
            return false;
        std::int64_t sum = g.advance;
        std::uint32_t next = index + 1;
        for (; next < end && !tykGlyphClusterStart(v.boundary(next)); next++) {
            const tykGlyph& inner = v[next];
            if (tykGlyphLevel(inner) != k)
                return false;
            sum += inner.advance;
            passedFlags |= v.boundary(next).flags;
        }
        // Held-back whitespace before this cluster is measured first. A
        // single glyph of the size of the clusters on either side, none of
        // the three tracked, adds what its step says it adds.
        const PlainSteps::SpaceStep* fused = nullptr;
        if (S->contentEnd < S->lineEnd && prev >= 0) {
            const tykGlyph& held = v[S->contentEnd];
            if (S->lineEnd == S->contentEnd + 1 && held.fontSize == ps && g.fontSize == ps &&
                untracked(v[std::uint32_t(prev)].attr) && untracked(held.attr) && untracked(g.attr)) {
                const PlainSteps::SpaceStep& space =
                    steps.spaceAt(pc, tykGlyphJustificationClass(held), kc, ps, held.advance);
                if (space.usable)
                    fused = &space;
            }
        }
        if (fused) {
            acc->words[0] += sum + fused->natural;
#pragma GCC unroll 6
            for (std::uint32_t t = 0; t < PlainSteps::SpaceStep::kMost; t++)
                acc->words[fused->word[t]] += fused->amount[t];
            S->held = 0;
            S->lineEnd = next;
            S->contentEnd = next;
            prev = index;
            pc = kc;
        } else if (const PlainStep* step = &steps.at(pc, kc); step->deferred) {
            S->held += sum;
            S->lineEnd = next;
        } else if (S->contentEnd < S->lineEnd) {
            for (std::uint32_t h = S->contentEnd; h < S->lineEnd;) {
                const tykGlyph& held = v[h];
                std::int64_t heldSum = held.advance;
                std::uint32_t heldEnd = h + 1;
                for (; heldEnd < S->lineEnd && !tykGlyphClusterStart(v.boundary(heldEnd)); heldEnd++)
                    heldSum += v[heldEnd].advance;
                std::uint32_t heldClass = tykGlyphJustificationClass(held);
                measure(h, heldEnd, steps.at(pc, heldClass), heldClass, tykGlyphFontSize(held), heldSum);
                h = heldEnd;
            }
            S->held = 0;
            measure(index, next, steps.at(pc, kc), kc, tykGlyphFontSize(g), sum);
        } else {
            measure(index, next, *step, kc, tykGlyphFontSize(g), sum);
        }
        index = next;
        if (noteBreak(v.boundary(next), next, end, width, fitAtLeastOne, S, F, E, O, true))
            break;
        passedFlags |= v.boundary(next).flags;
        // Within a word: the clusters that follow of the same class and size,
        // each one glyph without tracking and followed by a boundary that
        // cannot end the line, change nothing but the accumulator's sums, and
        // the boundaries keep no candidate (this pass keeps no emergency
        // break, see noteBreak). They
        // are summed in one loop. (The last one before a possible break is
        // measured as usual, and its boundary noted; so is anything after
        // held-back whitespace.)
        // (The cluster measured last is then g's, at level k of class pc;
        // letters of its kind follow, unless it is a group.)
        if (prev >= 0 && index + 1 < end && S->contentEnd == index && S->lineEnd == index &&
            tykGlyphKind(g) != tykGlyphGroup) {
            const PlainStep& same = fused ? fused->same : steps.at(pc, pc);
            if (same.linear && (same.tracking == 0 || trackingAmount(v, prev, ps, true) == 0)) {
                std::int64_t advances = 0;
                std::uint32_t i = sameLetters(v, index, end, g.bits & kindLevelClassMask(), ps, &advances, &quiet);
                if (std::uint32_t n = i - index) {
                    acc->words[0] += advances;
                    addLetterSizes(acc, same, std::int64_t(ps) * n);
                    S->lineEnd = std::max(S->lineEnd, i);
                    S->contentEnd = i;
                    prev = i - 1;
                    if (n >= 2 && runs->count < PlainRuns::kMost) {
                        runs->start[runs->count] = index;
                        runs->end[runs->count++] = i;
                    }
                    index = i;
                }
            }
        }
        if (prev >= 0 && S->contentEnd == index && S->lineEnd == index && index + 2 < end) {
            index = plainWords(v, index, end, width, k, steps, S, F, runs, &walk, ps);
            if (walk.overflowed)
                return keepOverflow();
        }
    }
    noteLineEnds();
    return F->saved;
}

template <class View>
bool composePlainIn(const View& view, std::uint32_t first, std::uint32_t end, std::int32_t width, int fitAtLeastOne,
                    PlainSteps& steps, tykLineState* S, Candidate* F, Candidate* E, Candidate* O, PlainRuns* runs,
                    bool* lineEndsClear, PlainWalk& walk)
{
    const View v = view;  // (in a local, as plainWords keeps it)
    const std::uint32_t k = tykGlyphLevel(v[first]);
    if ((k & 1) != 0 || !(k == 0 || k <= S->baseLevel))
        return false;
    // The line's first word, and the words after it, in the word loop (it
    // leaves the first glyph to the loop when it cannot take it). When the
    // loop ended the line at a space whose break overflows, S is the state
    // there, kept as the overflowing candidate (the loop passed no
    // boundary with a line end).
    std::uint32_t start = first;
    std::int32_t ps = 0;
    if (first + 2 < end) {
        start = plainWords(v, first, end, width, k, steps, S, F, runs, &walk, 0);
        if (start != first)
            ps = tykGlyphFontSize(v[first]);
        if (walk.overflowed) [[likely]] {
            if (S != &O->state)
                O->state = *S;
            O->saved = true;
            *lineEndsClear = true;
            return F->saved;
        }
    }
    return composePlainFrom(v, start, end, width, fitAtLeastOne, k, ps, steps, S, F, E, O, runs, lineEndsClear, walk);
}

// composePlainIn on a buffer with a gap, out of line so that the closed
// buffer's walk is not spread across it.
[[gnu::noinline]] bool composePlainGapped(const tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end,
                                          std::int32_t width, int fitAtLeastOne, PlainSteps& steps, tykLineState* S,
                                          Candidate* F, Candidate* E, Candidate* O, PlainRuns* runs,
                                          bool* lineEndsClear, PlainWalk& walk)
{
    return composePlainIn(tykGlyphView(buf), first, end, width, fitAtLeastOne, steps, S, F, E, O, runs,
                          lineEndsClear, walk);
}

// walk: the flat pass's walk, as it leaves it (see PlainWalk).
bool composePlain(const tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end, std::int32_t width,
                  int fitAtLeastOne, PlainSteps& steps, tykLineState* S, Candidate* F, Candidate* E, Candidate* O,
                  PlainRuns* runs, bool* lineEndsClear, PlainWalk& walk)
{
    if (first >= end)
        return false;
    if (buf->gapSize == 0) [[likely]]
        return composePlainIn(tykGlyphClosedView(buf), first, end, width, fitAtLeastOne, steps, S, F, E, O, runs,
                              lineEndsClear, walk);
    return composePlainGapped(buf, first, end, width, fitAtLeastOne, steps, S, F, E, O, runs, lineEndsClear, walk);
}

// The justifier's answers and the flat pass's steps made from them. They are
// kept per thread from one line to the next while the justifier's key stays
// the same (see tykJustifierAnswersKey), so that a paragraph asks them once
// rather than once a line. A composition that starts while another on this
// thread holds them (a client's callback composing) works with its own.
struct Answers {
    explicit Answers(const tykJustifier* j) : spacing(j), steps(spacing), epoch(nextAnswersEpoch()) {}
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;
    // Asks the justifier afresh from now on.
    void reset(const tykJustifier* j)
    {
        spacing.reset(j);
        steps.reset();
        epoch = nextAnswersEpoch();
    }
    // A number of this thread's that no other answers, nor these before their
    // last reset, had: what is worked out from them may be kept under it.
    static std::uint64_t nextAnswersEpoch()
    {
        thread_local std::uint64_t epochs = 0;
        return ++epochs;
    }
    Spacing spacing;
    PlainSteps steps;
    std::uint64_t epoch;
};

// Whether the n bytes at a and b are the same, compared sixteen bytes at a
// time in line, then a last word (a multiple of eight bytes: a record's size).
template <std::size_t n>
[[gnu::always_inline]] inline bool sameBytes(const unsigned char* a, const unsigned char* b)
{
    static_assert(n % 8 == 0 && n >= 16);
    __m128i differ = _mm_setzero_si128();
#pragma GCC unroll 32
    for (std::size_t at = 0; at + 16 <= n; at += 16)
        differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at))));
    if constexpr (n % 16 != 0)
        differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + n - 8)),
                                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + n - 8))));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
}

struct KeptAnswers {
    // Made once a thread, out of line and away from the composer's code (in
    // line, clearing the answers' tables unrolled adds a third to it).
    [[gnu::noinline, gnu::cold]] KeptAnswers() {}
    Answers answers{nullptr};
    tykJustifierAnswersKey key{};
    bool valid = false;  // key describes the answers held
    bool busy = false;   // a composition is using them
    // A space justifier's bytes as they were when key was made from it: the
    // same bytes at the same address make the same key, so a line need not
    // make it again (nothing when the key was not a space justifier's).
    const tykJustifier* rawOf = nullptr;
    alignas(16) unsigned char raw[sizeof(tykSpaceJustifier)];
    // Whether the justifier at bytes (rawOf) still has the bytes kept: its
    // common part first, and only when that is the same (a space
    // justifier's operations) the rest. Out of line, so that the compared
    // bytes stay in registers rather than in the caller's crowded frame.
    [[gnu::noinline, gnu::hot]] bool sameRaw(const unsigned char* bytes) const
    {
        constexpr std::size_t common = sizeof(tykJustifier);
        static_assert(sizeof raw > common);
        return sameBytes<common>(raw, bytes) && sameBytes<sizeof raw - common>(raw + common, bytes + common);
    }
    // The answers for j: kept when its key is the one they were made under,
    // asked afresh otherwise (out of line: once a paragraph, not a line).
    [[gnu::noinline]] void refresh(const tykJustifier* j)
    {
        tykJustifierAnswersKey made;
        bool keyed = tykJustifierAnswersKeyOf(j, &made);
        if (!keyed || !valid || !(made == key)) {
            answers.reset(j);
            key = made;
            valid = keyed;
        }
        // A key is made from a space justifier's records only when its
        // classifier is the space justifier's.
        rawOf = keyed && j->classify == tykSpaceClassify ? j : nullptr;
        if (rawOf)
            std::memcpy(raw, j, sizeof raw);
    }
};

} // namespace

void tykLinesUseFlatPasses(bool enabled) { flatPassEnabled = enabled; }
bool tykLinesFlatPassesEnabled() { return flatPassEnabled; }
std::uint64_t tykLinesFlatComposed() { return flatComposed; }

std::uint32_t tykLineCompose(tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end, std::uint32_t baseLevel,
                             std::int32_t width, int fitAtLeastOne, tykJustifier* j, tykTabStopSource* tabStops,
                             tykDecimalTokenMatcher* matcher, tykBreakAlternativeSource* alternatives,
                             tykLineResult* result)
{
    // A buffer holding an error is composed no further; the result tells an
    // empty line at first (rather than whatever the caller's record held, on
    // which a caller's loop would go on).
    if (lineComposeFailed(buf)) {
        *result = tykLineResult{};
        result->contentEnd = result->lineEnd = first;
        return end;
    }
    std::vector<tykGlyphBuffer*> groups;
    std::uint32_t out = composeOne(buf, first, end, baseLevel, width, fitAtLeastOne, j, tabStops, matcher,
                                   alternatives, result, &groups);
    if (!groups.empty()) [[unlikely]]
        composeGroups(buf, baseLevel, j, tabStops, matcher, groups);
    return out;
}

namespace {

// Groups are composed on their own as one unjustified line; a worklist
// keeps nesting depth off the call stack. (Out of line: most lines hold no
// group.)
[[gnu::noinline, gnu::cold]] void composeGroups(tykGlyphBuffer* buf, std::uint32_t baseLevel, tykJustifier* j,
                                                tykTabStopSource* tabStops, tykDecimalTokenMatcher* matcher,
                                                std::vector<tykGlyphBuffer*>& groups)
{
    std::uint32_t mode = j->mode;
    j->mode = 0;
    while (!groups.empty() && !lineComposeFailed(buf)) {
        tykGlyphBuffer* inner = groups.back();
        groups.pop_back();
        if (inner->count == 0)
            continue;
        tykLineResult ignored{};
        composeOne(inner, 0, inner->count, baseLevel, 0x7fffffff, 1, j, tabStops, matcher, nullptr, &ignored,
                   &groups);
        if (inner->status != 0)
            tykSetStatus(&buf->status, inner->status);
    }
    j->mode = mode;
}

// The spacing of a line the flat pass did not compose, cluster by cluster.
[[gnu::noinline]] void spaceGeneral(tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t contentEnd,
                                    std::uint32_t baseLevel, bool oneLevel, bool evenLine, std::int64_t lastTab,
                                    Spacing& spacing, const Distribution& distribution,
                                    std::vector<tykGlyphBuffer*>* groups)
{
    thread_local DistributedSpaces distributedSpaces;
    DistributedSpaces* distributed = flatPassEnabled ? &distributedSpaces : nullptr;
    if (distributed && ++distributed->generation == 0) {
        for (DistributedSpace& e : distributed->entries)
            e.generation = 0;
        distributed->generation = 1;
    }
    if (buf->gapSize == 0)
        spaceClusters(buf, tykGlyphClosedView(buf), first, contentEnd, baseLevel, oneLevel, evenLine, lastTab,
                      spacing, distributed, distribution, groups);
    else
        spaceClusters(buf, tykGlyphView(buf), first, contentEnd, baseLevel, oneLevel, evenLine, lastTab, spacing,
                      distributed, distribution, groups);
}

// The general walk of a line: cluster by cluster, every break noted.
[[gnu::noinline]] void walkGeneral(tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end, std::uint32_t baseLevel,
                                   std::int32_t width, int fitAtLeastOne, tykLineState* S, Candidate* F, Candidate* E,
                                   Candidate* O, Spacing& spacing, tykTabStopSource* tabStops,
                                   tykDecimalTokenMatcher* matcher)
{
    tykLineStateInit(S, first, baseLevel);
    F->saved = E->saved = O->saved = false;
    for (std::uint32_t index = first; index < end;) {
        std::uint32_t g = addCluster(buf, index, end, S, width, spacing, tabStops, matcher);
        index = g;
        if (noteBreak(tykGlyphView(buf).boundary(g), g, end, width, fitAtLeastOne, S, F, E, O))
            break;
    }
}

// The alternatives the source offers for the text between the fitting break
// (F) and the overflowing one (O): the first the justifier prefers to the
// line kept (S) replaces that text, and S takes its state; end and change
// move by what it replaced.
[[gnu::noinline]] void tryAlternatives(tykGlyphBuffer* buf, std::uint32_t* end, std::int64_t* change,
                                       std::int32_t width, tykJustifier* j, tykTabStopSource* tabStops,
                                       tykDecimalTokenMatcher* matcher, tykBreakAlternativeSource* alternatives,
                                       tykLineState* S, const Candidate* F, const Candidate* O, bool emergency,
                                       Spacing& spacing)
{
    std::uint32_t from = F->state.lineEnd;
    std::uint32_t to = O->state.lineEnd;
    tykStatus status = 0;
    tykBreakAlternativeIterator* it = alternatives->open(
        alternatives, &status, tykGlyphCharacterIndex(buf, from), tykGlyphCharacterIndex(buf, to));
    while (it && status == 0 && it->hasNext(it, &status) && status == 0) {
        std::uint32_t altFirst = 0;
        std::uint32_t altCount = 0;
        tykGlyphBuffer* alt = it->take(it, &status, &altFirst, &altCount);
        if (status != 0 || !alt)
            break;
        std::int32_t delta = tykGlyphBufferReplace(buf, from, to, alt, altFirst, altFirst + altCount);
        it->release(it, &status, alt);
        if (lineComposeFailed(buf))
            break;
        std::uint32_t newEnd = static_cast<std::uint32_t>(std::int64_t(*end) + delta);
        std::uint32_t newTo = static_cast<std::uint32_t>(std::int64_t(to) + delta);
        tykLineState copyState = F->state;
        tykLineState* copy = &copyState;
        std::uint32_t k = from;
        while (k < newEnd) {
            k = addCluster(buf, k, newEnd, copy, width, spacing, tabStops, matcher);
            if (tykGlyphBreakClass(buf, k) != 1)
                break;
        }
        copy->alternativeApplied = 1;
        bool take = (emergency && tykSpacingBadness(&copy->line, width) != 0x7fffffff) ||
                    j->compare(j, &copy->line, copy->lineEnd, &S->line, S->lineEnd, width, buf) != 0;
        if (take) {
            *S = *copy;
            noteAlternative(buf, from);
            *end = newEnd;
            *change += delta;
            to = newTo;
            break;
        }
        tykGlyphBufferRestore(buf, from, false);
        it->advance(it, &status);
    }
    if (it && alternatives->close)
        alternatives->close(alternatives, &status, it);
    if (status != 0)
        tykSetStatus(&buf->status, status);
}

// The leading space of held-back whitespace [from, to) cleared where it has
// any (out of line: most has none).
[[gnu::noinline]] void clearHeldLeading(tykGlyphBuffer* buf, std::uint32_t from, std::uint32_t to)
{
    for (std::uint32_t i = from; i < to; i++)
        setLeadingSpace(buf, tykGlyphView(buf), i, 0);
}

// Held-back whitespace [from, to) keeps its natural advance: spacing of an
// earlier composition must not linger on it. Its trailing space is cleared
// in a loop without calls (so that its count stays in a register in the
// composer's crowded frame), and any leading space after it.
template <class View>
inline void clearHeldBack(tykGlyphBuffer* buf, const View& v, std::uint32_t from, std::uint32_t to)
{
    bool leading = false;
    for (std::uint32_t i = from; i < to; i++) {
        tykGlyph& g = v[i];
        leading |= g.attr->leadingSpace != 0;
        g.trailingSpace = 0;
    }
    if (leading) [[unlikely]]
        clearHeldLeading(buf, from, to);
}

// composeOne with answers of the composition's own, asked afresh. Out of
// line and away from the composer's code, with the room for the answers in
// its own frame: a composition asks afresh only when the kept answers are
// off or in use, and making them in line added a third to the code a line
// runs through (and their room in the composer's frame put the stack the
// composer's callees use tens of kilobytes away from the encoder's).
[[gnu::noinline, gnu::cold]] std::uint32_t composeAsking(tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end,
                                                         std::uint32_t baseLevel, std::int32_t width,
                                                         int fitAtLeastOne, tykJustifier* j,
                                                         tykTabStopSource* tabStops, tykDecimalTokenMatcher* matcher,
                                                         tykBreakAlternativeSource* alternatives,
                                                         tykLineResult* result, std::vector<tykGlyphBuffer*>* groups)
{
    static_assert(std::is_trivially_destructible_v<Answers>);
    Answers own(j);
    return composeOne(buf, first, end, baseLevel, width, fitAtLeastOne, j, tabStops, matcher, alternatives, result,
                      groups, &own);
}

std::uint32_t composeOne(tykGlyphBuffer* buf, std::uint32_t first, std::uint32_t end, std::uint32_t baseLevel,
                         std::int32_t width, int fitAtLeastOne, tykJustifier* j, tykTabStopSource* tabStops,
                         tykDecimalTokenMatcher* matcher, tykBreakAlternativeSource* alternatives,
                         tykLineResult* result, std::vector<tykGlyphBuffer*>* groups, Answers* own)
{
    // (Every field of the result is set on the way out; only a composition
    // that cannot start sets them here.)
    if (lineComposeFailed(buf)) [[unlikely]] {
        std::memset(result, 0, sizeof *result);
        result->contentEnd = result->lineEnd = first;
        return end;
    }
    // The kept answers while the flat passes are on (off, every composition
    // asks afresh, as the reference the flat passes are compared with).
    thread_local KeptAnswers kept;
    Answers* answers = own;
    struct Release {
        bool* busy = nullptr;
        ~Release()
        {
            if (busy)
                *busy = false;
        }
    } release;
    if (answers) {
        // (Asked afresh by composeAsking.)
    } else if (flatPassEnabled && !kept.busy) [[likely]] {
        // The justifier's common part first: only one whose operations are a
        // space justifier's is read further (as making its key reads it).
        const auto* bytes = reinterpret_cast<const unsigned char*>(j);
        constexpr std::size_t common = sizeof(tykJustifier);
        static_assert(offsetof(tykSpaceJustifier, common) == 0 && sizeof kept.raw > common);
        if (!kept.valid || kept.rawOf != j || !kept.sameRaw(bytes)) [[unlikely]]
            kept.refresh(j);
        kept.busy = true;
        release.busy = &kept.busy;
        answers = &kept.answers;
    } else {
        return composeAsking(buf, first, end, baseLevel, width, fitAtLeastOne, j, tabStops, matcher, alternatives,
                             result, groups);
    }
    end = std::min(end, buf->count);
    // Put back glyphs that alternatives of an earlier composition replaced.
    std::int64_t change = 0;
    undoAlternatives(buf, first, &end, &change);
    Spacing& spacing = answers->spacing;
    tykLineState state;
    tykLineState* S = &state;
    Candidate fitting, emergencyBreak, overflowing;
    Candidate* F = &fitting;
    Candidate* E = &emergencyBreak;
    Candidate* O = &overflowing;
    // Plain text takes one flat pass; anything else (or plain text that
    // turns out to hold something else before the line ends, or that has no
    // fitting break) the general walk. The flat pass measures in the
    // overflowing candidate's state: the line ends where that candidate is
    // kept, so it need not be copied there.
    PlainRuns runs;
    bool flat = false;
    bool lineEndsClear = false;  // see composePlainIn
    bool overflowingKept = false;  // the candidates compared already
    if (flatPassEnabled) {
        tykLineStateInit(&O->state, first, baseLevel);
        PlainWalk walk;
        flat = composePlain(buf, first, end, width, fitAtLeastOne, answers->steps, &O->state, F, E, O, &runs,
                            &lineEndsClear, walk);
        // The fitting candidate the flat pass left to be worked out is
        // worked out unless the space justifier's comparison, made here
        // from what it reads, keeps the overflowing one and nothing else
        // asks for the fitting one.
        if (flat && walk.fitEntry) {
            if (j->compare == tykSpacePreferBreak && j->mode != 0 && O->saved &&
                !(alternatives && alternatives->open) && overflowingPreferred(O->state, walk, width))
                overflowingKept = true;
            else
                workOutFitting(F, O->state, tykGlyphView(buf), walk);
        }
    }
    if (flat) [[likely]]
        flatComposed++;
    else
        walkGeneral(buf, first, end, baseLevel, width, fitAtLeastOne, S, F, E, O, spacing, tabStops, matcher);
    // An emergency break when no break opportunity fits.
    if (!F->saved && E->saved) {
        if (O->saved && E->state.line.words[0] >= O->state.line.words[0])
            F->state = O->state;
        else
            F->state = E->state;
        F->saved = true;
        F->atBreak = E->atBreak;
    }
    bool emergency = F->saved && !F->atBreak;
    // The line goes on with the candidate kept (its state in place, not copied).
    if (!F->saved) {
        tykLineStateInit(S, first, baseLevel);
    } else if (overflowingKept ||
               (j->mode != 0 && O->saved &&
                j->compare(j, &F->state.line, F->state.lineEnd, &O->state.line, O->state.lineEnd, width, buf) == 0)) {
        S = &O->state;
    } else {
        S = &F->state;
    }

    // Alternatives for the text between the fitting and the overflowing break.
    if (alternatives && alternatives->open && O->saved && F->saved && F->state.lineEnd < O->state.lineEnd &&
        !lineComposeFailed(buf)) [[unlikely]] {
        // (The glyphs the alternatives replace are measured afresh: the
        // words the flat pass found are not vouched for after it.)
        runs.wordsFrom = ~0u;
        tryAlternatives(buf, &end, &change, width, j, tabStops, matcher, alternatives, S, F, O, emergency, spacing);
    }

    // Natural width and the lineEnd bits (none to clear when the flat pass
    // found none on the line, and no alternative was asked for).
    const tykGlyphView v(buf);  // after any alternative moved records
    tykWidthAccumulator& acc = S->line;
    result->naturalWidth = clamp32(acc.words[0]);
    if (!flat || !lineEndsClear || (alternatives && alternatives->open))
        withView(buf, [&, lineEnd = S->lineEnd](const auto view) {
#pragma GCC unroll 8
            for (std::uint32_t i = first + 1; i < lineEnd; i++)
                tykGlyphSetLineEnd(view.boundary(i), 0);
        });
    if (S->lineEnd > first)
        tykGlyphSetLineEnd(buf, S->lineEnd, 1);

    // Distribution: the difference between the natural width and the
    // line's width, stretched or shrunk.
    std::int32_t ratios[10] = {};
    bool shrinking = false;
    std::int64_t natural = acc.words[0];
    std::int64_t finalWidth;
    std::int32_t excessLevel = -1;
    std::int64_t excess = 0;
    std::int64_t excessSizes = 0;
    if (j->mode == 0 || (j->mode == 1 && S->lineEnd >= end) || S->lineEnd == first) {
        finalWidth = std::min<std::int64_t>(width, natural);
    } else if (width > natural) {
        std::int64_t remaining = std::int64_t(width) - natural;
        for (std::int32_t p = 0; p < 10; p++)
            if (acc.words[21 + p] > 0) {
                excessLevel = p;
                excessSizes = acc.words[21 + p];
                break;
            }
        for (std::uint32_t p = 0; p < 10 && remaining > 0; p++) {
            std::int64_t q = acc.words[11 + p];
            if (q != 0) {
                std::int64_t take = std::min(remaining, q);
                ratios[p] = clamp32(take * 2048 / q);
                remaining -= take;
                natural += take;
            } else {
                ratios[p] = 2048;
            }
        }
        if (remaining > 0 && excessLevel >= 0) {
            excess = remaining;
            natural = width;
        }
        finalWidth = natural;
    } else if (width < natural) {
        shrinking = true;
        std::int64_t remaining = natural - width;
        for (std::uint32_t p = 0; p < 10 && remaining >= 1; p++) {
            std::int64_t q = acc.words[1 + p];
            if (q != 0) {
                std::int64_t take = std::min(remaining, q);
                ratios[p] = -clamp32(take * 2048 / q);
                remaining -= take;
                natural -= take;
            } else {
                ratios[p] = -2048;
            }
        }
        finalWidth = natural;
    } else {
        finalWidth = natural;
    }

    // leadingSpace and trailingSpace of every cluster of the line.
    // When the whole line is at one level that needs no reordering, every
    // cluster's neighbours are the logically adjacent clusters (swapped at an
    // odd level), known from the walk itself.
    // The flat pass has seen every glyph of its line at the first one's
    // level, an even one it need not reorder (unless an alternative has
    // replaced some since): the line is at one even level.
    bool oneLevel = true;
    bool evenLine = true;
    if (!flat || S->alternativeApplied) {
        const std::uint32_t lineLevel = first < S->contentEnd ? tykGlyphLevel(v[first]) : 0;
        oneLevel = lineLevel == 0 || lineLevel <= baseLevel;
        for (std::uint32_t i = first + 1; oneLevel && i < S->contentEnd; i++)
            oneLevel = tykGlyphLevel(v[i]) == lineLevel;
        evenLine = (lineLevel & 1) == 0;
    }
    const std::uint32_t contentEnd = S->contentEnd;
    const Distribution distribution{shrinking, ratios, excessLevel, excess, excessSizes};
    // A line the flat pass composed (and no alternative changed since) is
    // at one even level without a tab.
    if (flat && !S->alternativeApplied && oneLevel && evenLine && S->lastTab < std::int64_t(first)) {
        thread_local LineSpaces lineSpaces;
        if (++lineSpaces.generation == 0) {
            // After 2^32 lines every entry is stale for the new count.
            for (DistributedSpace& e : lineSpaces.entries)
                e.generation = 0;
            lineSpaces.generation = 1;
        }
        if (buf->gapSize == 0)
            spaceFlatLine(buf, tykGlyphClosedView(buf), first, contentEnd, spacing, answers->epoch, &lineSpaces, runs,
                          distribution, groups);
        else
            spaceFlatLine(buf, v, first, contentEnd, spacing, answers->epoch, &lineSpaces, runs, distribution,
                          groups);
    } else {
        spaceGeneral(buf, first, contentEnd, baseLevel, oneLevel, evenLine, S->lastTab, spacing, distribution,
                     groups);
    }
    clearHeldBack(buf, v, S->contentEnd, S->lineEnd);

    // A tab alignment still pending takes what is owed.
    if (S->pendingTab != tykTabNone && S->lastTab >= 0) {
        tykGlyphSetAdvance(buf, static_cast<std::uint32_t>(S->lastTab), clamp32(S->owed));
        finalWidth = width;
    }

    result->contentEnd = S->contentEnd;
    result->lineEnd = S->lineEnd;
    result->finalWidth = clamp32(finalWidth);
    result->tabFound = S->tabFound;
    result->alternativeApplied = S->alternativeApplied;
    return static_cast<std::uint32_t>(std::int64_t(end));
}

} // namespace

} // namespace tyk
