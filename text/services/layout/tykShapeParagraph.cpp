#include "text/services/layout/tykShapeParagraph.h"

#include <algorithm>

#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykFallback.h"
#include "text/services/layout/tykPositioning.h"
#include "text/services/layout/tykShaping.h"
#include "text/services/sites/ShapingSites.h"
#include "text/services/tykFixed.h"
#include "text/services/tykUnicode.h"

namespace tyk {

namespace {

struct SpaceSubstitute {
    std::uint32_t character;
    std::uint32_t substitute;  // 0: none
    std::int32_t divisor;      // 11 fractional bits; 0 gives advance 0
};

// Spaces a font may lack: drawn with its U+0020 glyph at a fixed advance.
constexpr SpaceSubstitute kSpaces[] = {
    {0x00A0, 0x0020, 2048}, {0x2000, 0, 4096},      {0x2001, 0, 2048},      {0x2002, 0, 4096},
    {0x2003, 0, 2048},      {0x2004, 0, 6144},      {0x2005, 0, 8192},      {0x2006, 0, 12288},
    {0x2007, 0x0030, 2048}, {0x2008, 0x002E, 2048}, {0x2009, 0, 16384},     {0x200A, 0, 49152},
    {0x200B, 0, 0},         {0x202F, 0, 16384},     {0x205F, 0, 10240},     {0x3000, 0, 2048},
};

const SpaceSubstitute* findSpace(std::uint32_t c)
{
    for (const SpaceSubstitute& s : kSpaces)
        if (s.character == c)
            return &s;
    return nullptr;
}

bool mapSpace(tykGlyphBuffer* b, std::uint32_t i, tykFont* font, std::uint32_t c)
{
    const SpaceSubstitute* space = findSpace(c);
    if (!space)
        return false;
    tykStatus* st = &b->status;
    std::uint32_t glyph = tykFontGlyphForChar(st, font, 0x20);
    if (!glyph)
        return false;
    std::int32_t size = tykGlyphFontSize(b, i);
    std::int32_t advance = 0;
    std::uint32_t substitute = space->substitute ? tykFontGlyphForChar(st, font, space->substitute) : 0;
    if (substitute) {
        std::int32_t em = tykFontUnitsPerEm(st, font);
        std::int64_t design = std::int64_t(tykFontAdvanceWidth(st, font, substitute)) * 2048;
        if (em <= 0 || em >= (1 << 20) || design > INT32_MAX || design < INT32_MIN)
            return false;
        advance = tykFixedMulDiv(std::int32_t(design), size, em * 2048);
    } else if (space->divisor != 0) {
        advance = tykFixedDiv11(size, space->divisor);
    }
    if (advance == INT32_MAX || advance == INT32_MIN || *st != 0)
        return false;
    tykGlyphSetCode(b, i, glyph);
    tykGlyphSetKind(b, i, tykGlyphFixedSpace);
    tykGlyphSetAdvance(b, i, advance);
    tykGlyphSetExtentAfter(b, i, advance);
    tykGlyphSetExtentBefore(b, i, 0);
    return true;
}


// Maps every character with the cluster's own font, 0 where it has none.
void mapAnyway(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    for (std::uint32_t i = first; i < end; i++) {
        const tykFont* font = tykGlyphFont(b, i);
        std::uint32_t glyph = font ? tykFontGlyphForChar(&b->status, font, tykGlyphCode(b, i)) : 0;
        tykGlyphSetCode(b, i, glyph);
        tykGlyphSetKind(b, i, tykGlyphMapped);
    }
}

bool sameFormat(const tykGlyphBuffer* b, std::uint32_t x, std::uint32_t y)
{
    return tykGlyphFontSize(b, x) == tykGlyphFontSize(b, y) && tykGlyphFont(b, x) == tykGlyphFont(b, y) &&
           tykGlyphLocale(b, x) == tykGlyphLocale(b, y) && tykGlyphRotation(b, x) == tykGlyphRotation(b, y) &&
           tykGlyphBaselineShift(b, x) == tykGlyphBaselineShift(b, y) &&
           tykGlyphBaselines(b, x) == tykGlyphBaselines(b, y);
}

} // namespace

std::uint32_t tykMapCluster(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end, tykFont* font)
{
    if (!b || b->status != 0 || !font || first >= end || end > b->count)
        return 0;
    tykStatus* st = &b->status;
    std::uint32_t n = end - first;
    if (n == 1) {
        std::uint32_t c = tykGlyphCode(b, first);
        std::uint32_t glyph = tykFontGlyphForChar(st, font, c);
        if (glyph) {
            tykGlyphSetCode(b, first, glyph);
            tykGlyphSetKind(b, first, tykGlyphMapped);
            return 1;
        }
        return *st == 0 && mapSpace(b, first, font, c) ? 1 : 0;
    }
    auto* codes = static_cast<std::uint32_t*>(tykAlloc(b->memory, 2 * n * sizeof(std::uint32_t)));
    if (!codes) {
        tykSetStatus(st, sites::kMapClusterArray);
        return 0;
    }
    std::uint32_t* glyphs = codes + n;
    for (std::uint32_t i = 0; i < n; i++)
        codes[i] = tykGlyphCode(b, first + i);
    bool variation = tykIsVariationSelector(codes[1]);
    bool all = true;
    for (std::uint32_t i = 0; i < n && *st == 0; i++) {
        if (i == 0 && variation) {
            glyphs[0] = tykFontVariantGlyph(st, font, codes[0], codes[1]);
            if (!glyphs[0])
                glyphs[0] = tykFontGlyphForChar(st, font, codes[0]);
            glyphs[1] = glyphs[0];
            all = all && glyphs[0] != 0;
            i++;
            continue;
        }
        glyphs[i] = tykFontGlyphForChar(st, font, codes[i]);
        all = all && glyphs[i] != 0;
    }
    std::uint32_t result = 0;
    if (*st == 0 && !all) {
        std::int32_t composite = tykCompose(codes, n);
        std::uint32_t glyph = composite >= 0 ? tykFontGlyphForChar(st, font, std::uint32_t(composite)) : 0;
        if (glyph && *st == 0) {
            tykGlyphBufferLigateRange(b, first, end, glyph);
            tykGlyphSetKind(b, first, tykGlyphMapped);
            result = b->status == 0 ? 1 : 0;
        }
    } else if (*st == 0) {
        std::uint32_t from = 0;
        if (variation) {
            tykGlyphBufferLigateRange(b, first, first + 2, glyphs[0]);
            from = 2;
            tykGlyphSetKind(b, first, tykGlyphMapped);
        }
        std::uint32_t at = variation ? first + 1 : first;
        for (std::uint32_t i = from; i < n && b->status == 0; i++, at++) {
            tykGlyphSetCode(b, at, glyphs[i]);
            tykGlyphSetKind(b, at, tykGlyphMapped);
        }
        result = b->status == 0 ? (variation ? n - 1 : n) : 0;
    }
    tykFree(b->memory, codes);
    return result;
}

std::uint32_t tykShapeParagraph(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end, tykFallbackTable* fallback,
                                std::int32_t deviceFlag)
{
    if (!b || b->status != 0)
        return end;
    end = std::min(end, b->count);
    // Runs are shaped from the front to the back: the buffer's edits keep
    // their gap where shaping is, so a long paragraph costs linear time.
    tykGlyphBufferHoldGap(b);
    std::uint32_t r = first;
    while (r < end && b->status == 0) {
        std::uint32_t kind = tykGlyphKind(b, r);
        if (kind == tykGlyphGroup) {
            if (tykGlyphBuffer* content = tykGlyphGroupContent(b, r)) {
                tykShapeParagraph(content, 0, content->count, fallback, deviceFlag);
                if (content->status != 0)
                    tykSetStatus(&b->status, content->status);
            }
            tykPositionGroup(b, r);
            r++;
            continue;
        }
        if (kind == tykGlyphGraphic) {
            tykPositionGraphic(b, r);
            r++;
            continue;
        }
        std::uint32_t script = tykGlyphScript(b, r), level = tykGlyphLevel(b, r);
        std::uint32_t e = r + 1;
        while (e < end && tykGlyphKind(b, e) <= tykGlyphFixedSpace && tykGlyphScript(b, e) == script &&
               tykGlyphLevel(b, e) == level)
            e++;
        std::uint32_t handler = tykScriptHandler(script);
        std::uint32_t prepared = tykPrepareRun(handler, b, r, e);
        end = end + prepared - e;
        e = prepared;

        // Mapping, cluster by cluster.
        for (std::uint32_t c = r; c < e && b->status == 0;) {
            std::uint32_t ce = tykClusterEnd(b, c, e);
            if (tykGlyphKind(b, c) != tykGlyphCharacter) {
                c = ce;
                continue;
            }
            std::uint32_t n = tykMapCluster(b, c, ce, tykGlyphFont(b, c));
            if (n == 0 && fallback && b->status == 0) {
                tykFallbackIterator* it = tykFallbackIteratorCreate(fallback, tykGlyphScript(b, c), tykGlyphCode(b, c),
                                                                    tykGlyphLocale(b, c), &b->status);
                while (it && b->status == 0 && tykFallbackIteratorHasNext(it)) {
                    tykFont* font = tykFallbackIteratorNext(it);
                    if (b->status != 0 || !font)
                        continue;
                    n = tykMapCluster(b, c, ce, font);
                    if (n == 0)
                        continue;
                    for (std::uint32_t k = c; k < c + n; k++) {
                        tykGlyphSetFont(b, k, font);
                        tykGlyphSetFallbackFont(b, k, 1);
                    }
                    break;
                }
                tykFallbackIteratorRelease(it);
                if (b->status != 0)
                    break;
            }
            if (n == 0) {
                mapAnyway(b, c, ce);
                n = ce - c;
            }
            e = e + n - (ce - c);
            end = end + n - (ce - c);
            c += n;
        }
        if (b->status != 0)
            break;

        // Shaping over sub-runs of one format.
        for (std::uint32_t a = r; a < e && b->status == 0;) {
            std::uint32_t z = a + 1;
            while (z < e && sameFormat(b, a, z))
                z++;
            std::uint32_t shaped = tykShapeRun(handler, b, a, z, deviceFlag);
            e = e + shaped - z;
            end = end + shaped - z;
            tykResolveAttachments(b, a, shaped);
            tykScaleToSize(b, a, shaped);
            a = shaped > a ? shaped : a + 1;
        }
        // A run that preparation emptied (joiners deleted) leaves the next
        // glyph at r: the walk goes on from there.
        r = e;
    }
    tykGlyphBufferReleaseGap(b);
    return end;
}

} // namespace tyk
