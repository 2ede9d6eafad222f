/*
 * Turns glyphs into positioned ones: it picks rotations, fills advances, placements and extents
 * from font metrics, and works out how far each glyph shifts across the line to meet its baseline.
 * The steps share the glyph buffer and hand results on through the glyphs' own fields, so order
 * matters. Rotations must be resolved before default positions are taken; those are in font design
 * units until tykScaleToSize converts them in place. Groups and graphics get their sizes
 * separately, and a group's content must have its final advances before the group is measured. The
 * functions that walk a range do nothing if the buffer's status is already nonzero.
 */
#include "text/services/layout/tykPositioning.h"

#include <algorithm>
#include <iterator>

#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykGlyphPosition.h"
#include "text/services/tykFixed.h"
#include "text/services/tykUnicode.h"

namespace tyk {

namespace {

// value (design units) at size (11 fractional bits).
std::int32_t atSize(std::int32_t value, std::int32_t size, std::int32_t unitsPerEm)
{
    if (value == 0)
        return 0;
    // The factor 2048 is on both value and em, so it cancels: 500 units at size 24576 (12.0) with
    // em 1000 gives 12288 (6.0). The 64-bit product is clamped, so a huge value saturates instead
    // of wrapping.
    std::int64_t shifted = std::int64_t(value) * 2048;
    std::int32_t a = shifted > INT32_MAX ? INT32_MAX : shifted < INT32_MIN ? INT32_MIN : std::int32_t(shifted);
    std::int64_t em = std::int64_t(unitsPerEm) * 2048;
    return tykFixedMulDiv(a, size, em > INT32_MAX ? INT32_MAX : std::int32_t(em));
}

// Writes a complete horizontal position. The y fields are zeroed too, so nothing from an earlier
// pass survives.
void setExtents(tykGlyphBuffer* b, std::uint32_t i, std::int32_t before, std::int32_t after, std::int32_t x,
                std::int32_t advance)
{
    tykGlyphSetXPlacement(b, i, x);
    tykGlyphSetYPlacement(b, i, 0);
    tykGlyphSetAdvance(b, i, advance);
    tykGlyphSetYAdvance(b, i, 0);
    tykGlyphSetExtentBefore(b, i, before);
    tykGlyphSetExtentAfter(b, i, after);
}

} // namespace

// Turns a box by quarter turns, in place; only the low two bits of rotation count, so 4 acts as 0.
// With start 0, end 6, over 8, under -2, rotation 1 gives start -8, end 2, over 6, under 0: the
// old height of 10 is now the width.
void tykRotateBox(std::uint32_t rotation, std::int32_t* start, std::int32_t* end, std::int32_t* over,
                  std::int32_t* under)
{
    // All four values are copied first because each case overwrites edges that later assignments
    // still need.
    std::int32_t s = *start, e = *end, o = *over, u = *under;
    switch (rotation & 3) {
    case 1: *start = -o; *end = -u; *over = e; *under = s; break;
    case 2: *start = -e; *end = -s; *over = -u; *under = -o; break;
    case 3: *start = u; *end = o; *over = -s; *under = -e; break;
    default: break;
    }
}

// Replaces the automatic rotation, 4, with wide or other. A cluster is decided by its first glyph
// alone, so that marks turn together with their base.
void tykResolveAutoRotation(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end, std::uint32_t wide,
                            std::uint32_t other)
{
    if (!b || b->status != 0)
        return;
    end = end < b->count ? end : b->count;
    for (std::uint32_t i = first; i < end;) {
        std::uint32_t kind = tykGlyphKind(b, i);
        if (kind == tykGlyphGroup) {
            tykGlyphBuffer* content = tykGlyphGroupContent(b, i);
            // Automatic glyphs inside a group become upright whatever the outer arguments are; the
            // group is turned as a whole by its own rotation.
            if (content)
                tykResolveAutoRotation(content, 0, content->count, 0, 0);
            if (tykGlyphRotation(b, i) == 4)
                tykGlyphSetRotation(b, i, 0);
            i++;
            continue;
        }
        std::uint32_t clusterEnd = i + 1;
        while (clusterEnd < end && !tykGlyphClusterStart(b, clusterEnd))
            clusterEnd++;
        if (kind <= tykGlyphFixedSpace && tykGlyphRotation(b, i) == 4) {
            std::uint32_t rotation = tykIsWide(tykGlyphCode(b, i)) ? wide : other;
            for (std::uint32_t k = i; k < clusterEnd; k++)
                tykGlyphSetRotation(b, k, rotation);
        } else if (tykGlyphRotation(b, i) == 4) {
            tykGlyphSetRotation(b, i, other);
        }
        i = clusterEnd;
    }
}

// Fills out, which must hold tykBaselineCount entries, with the font's baselines at size, measured
// from the dominant one. An em of zero gives a table of zeros, and a dominant index out of range
// subtracts nothing.
void tykBaselineTable(tykStatus* status, const tykFont* font, std::int32_t size, std::uint32_t dominant,
                      int vertical, std::int32_t* out)
{
    std::int32_t em = tykFontUnitsPerEm(status, font);
    for (std::uint32_t i = 0; i < tykBaselineCount; i++)
        out[i] = em ? atSize(tykFontBaseline(status, font, i, vertical), size, em) : 0;
    // Saved before the loop, since out[dominant] itself becomes 0 on the way. Values 0, 300, 800
    // with 800 dominant end as -800, -500, 0.
    std::int32_t base = dominant < tykBaselineCount ? out[dominant] : 0;
    for (std::uint32_t i = 0; i < tykBaselineCount; i++)
        out[i] -= base;
}

// Sets positions in design units. The rotation is read from the first glyph only, so the range
// must have a single rotation.
void tykDefaultPositions(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end, const tykFont* font,
                         std::int32_t deviceFlag)
{
    if (!b || b->status != 0 || first >= end || !font)
        return;
    tykStatus* st = &b->status;
    std::uint32_t rotation = tykGlyphRotation(b, first);
    std::int32_t em = tykFontUnitsPerEm(st, font);
    bool device = deviceFlag != 0 && tykFontFormatWord(font) != 0;
    for (std::uint32_t i = first; i < end && *st == 0; i++) {
        tykGlyphSetDefaultPositionPending(b, i, 1);
        tykGlyphSetAttached(b, i, 0);
        // A fixed space keeps the advance it already has; only its flags are reset.
        if (tykGlyphKind(b, i) == tykGlyphFixedSpace)
            continue;
        std::uint32_t glyph = tykGlyphCode(b, i);
        bool zero = tykGlyphZeroAdvance(b, i) != 0;
        if (rotation == 1 || rotation == 3) {
            std::int32_t v = tykFontAdvanceHeight(st, font, glyph);
            std::int32_t o = tykFontVerticalOrigin(st, font, glyph);
            std::int32_t a = zero ? 0 : v;
            // The two quarter turns swap the sides of the vertical origin. In both, before plus
            // after equals the advance, even for a zero-advance glyph, where they are o and -o.
            if (rotation == 1)
                setExtents(b, i, o, a - o, o, a);
            else
                setExtents(b, i, a - o, o, a - o, a);
            continue;
        }
        std::int32_t w = tykFontAdvanceWidth(st, font, glyph);
        if (device) {
            // Adding 1024, half of 2048, before the shift rounds to a whole number: 12.5 is 25600,
            // and (25600 + 1024) >> 11 is 13.
            std::int64_t ppem = (std::int64_t(deviceFlag) * tykGlyphFontSize(b, i) / tykDeviceMetrics72 + 1024) >> 11;
            if (ppem > 0 && ppem < 0x10000) {
                std::int32_t d = tykFontAdvanceAtSize(st, font, glyph, std::uint32_t(ppem));
                // Converts the advance at that ppem back to design units, rounded, so that the
                // later scaling applies to it as to others. An advance of 7 at ppem 12 with em
                // 1000 gives 14012 / 24 = 583. An advance equal to ppem comes back as exactly em,
                // so the full-width test below still matches.
                w = std::int32_t((std::int64_t(d) * em * 2 + ppem) / (2 * ppem));
            }
        }
        std::int32_t a = zero ? 0 : w;
        std::int32_t before = rotation == 2 ? a : 0, after = rotation == 2 ? 0 : a, x = rotation == 2 ? a : 0;
        std::int32_t advance = a;
        // Only glyphs exactly one em wide are trimmed to half. With em 1000 and rotation 0, class
        // 0 takes 500 off the front (before and x become -500), class 1 takes 250 off each side,
        // and class 2 takes 500 off the back.
        if (a == em && a != 0) {
            switch (tykGlyphTrimClass(b, i)) {
            case 0: advance = a / 2; before -= a / 2; x -= a / 2; break;
            case 1: advance = a / 2; before -= a / 4; x -= a / 4; after -= a / 4; break;
            case 2: advance = a / 2; after -= a / 2; break;
            default: break;
            }
        }
        setExtents(b, i, before, after, x, advance);
    }
}

// Applies font kerning pairs. The flag is read from the right glyph of a pair, but the change goes
// to the left glyph's advances, in the units the font returns.
void tykKernTableFallback(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end, const tykFont* font)
{
    if (!b || b->status != 0 || !font)
        return;
    // Comparing l + 1 with end, rather than l with end - 1, avoids unsigned wraparound when end is
    // 0.
    for (std::uint32_t l = first; l + 1 < end && b->status == 0; l++) {
        if (tykGlyphKerning(b, l + 1) != 1)
            continue;
        tykStatus own = 0;  // a font error skips the pair
        std::int32_t horizontal = 0, vertical = 0;
        tykFontKernValue(&own, font, std::int32_t(tykGlyphCode(b, l)), std::int32_t(tykGlyphCode(b, l + 1)),
                         &horizontal, &vertical);
        if (own == 0)
            tykGlyphAdjust(b, l, 0, 0, horizontal, vertical);
    }
}

// Makes each glyph with a pending default position the vertical reference of its attached chain:
// its own y placement and y advance are cancelled, and its neighbours' y advances are folded into
// their placements. An attached flag links a glyph to the one before it, so each walk stops at the
// first unattached link or the range's edge.
void tykResolveAttachments(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    if (!b || b->status != 0)
        return;
    for (std::uint32_t k = first; k < end && b->status == 0; k++) {
        if (!tykGlyphDefaultPositionPending(b, k))
            continue;
        // Both values are read before the adjustment below clears them, because the walks start
        // from them.
        std::int32_t y = tykGlyphYPlacement(b, k), a = tykGlyphYAdvance(b, k);
        bool odd = (tykGlyphLevel(b, k) & 1) != 0;
        if (y != 0 || a != 0)  // zero changes leave the glyph as it is
            tykGlyphAdjust(b, k, 0, -y, 0, -a);
        std::int32_t back = odd ? -y + a : 0;
        for (std::uint32_t j = k; j > first && tykGlyphAttached(b, j); j--) {
            std::int32_t d = tykGlyphYAdvance(b, j - 1);
            if (!odd)
                back += d;
            tykGlyphAdjust(b, j - 1, 0, back, 0, -d);
            if (odd)
                back += d;
        }
        // For an even level, a glyph with placement 5 and y advance 3 starts this at -2, so the
        // next attached glyph moves by -2. That glyph's own y advance is added only afterwards,
        // for its successors.
        std::int32_t forward = odd ? 0 : -y + a;
        for (std::uint32_t l = k + 1; l < end && tykGlyphAttached(b, l); l++) {
            std::int32_t d = tykGlyphYAdvance(b, l);
            if (odd)
                forward += d;
            tykGlyphAdjust(b, l, 0, forward, 0, -d);
            if (!odd)
                forward += d;
        }
    }
}

namespace {

// atSize for one size and em at a time, remembering recent values: a run
// repeats its glyphs' advances and extents, and each scaling divides.
class ScaleMemo {
public:
    std::int32_t operator()(std::int32_t value, std::int32_t size, std::int32_t em)
    {
        if (value == 0)
            return 0;
        // Entries hold for one size and em only, so a change of either empties the table; clearing
        // the used flags is enough.
        if (size != size_ || em != em_) {
            size_ = size;
            em_ = em;
            std::fill(std::begin(used_), std::end(used_), false);
        }
        // Keeps the top 7 bits of the product, giving a slot from 0 to 127. Colliding values
        // simply replace each other, and the key comparison keeps a wrong result from being
        // returned.
        std::uint32_t h = (std::uint32_t(value) * 0x9E3779B1u) >> (32 - kBits);
        if (used_[h] && keys_[h] == value)
            return values_[h];
        std::int32_t scaled = atSize(value, size, em);
        used_[h] = true;
        keys_[h] = value;
        values_[h] = scaled;
        return scaled;
    }

private:
    static constexpr std::uint32_t kBits = 7;
    std::int32_t size_ = 0, em_ = 0;
    bool used_[1u << kBits] = {};
    std::int32_t keys_[1u << kBits] = {};
    std::int32_t values_[1u << kBits] = {};
};

} // namespace

// Converts design units to the glyph's size in place, so it must run once per glyph; a second run
// would scale again.
void tykScaleToSize(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    if (!b || b->status != 0)
        return;
    ScaleMemo scale;
    for (std::uint32_t i = first; i < end && b->status == 0; i++) {
        // Fixed spaces and kinds from tykGlyphGroup up are left alone: their measures do not come
        // from font design units.
        if (tykGlyphKind(b, i) == tykGlyphFixedSpace || tykGlyphKind(b, i) >= tykGlyphGroup)
            continue;
        const tykFont* font = tykGlyphFont(b, i);
        if (!font)
            continue;
        std::int32_t em = tykFontUnitsPerEm(&b->status, font);
        if (b->status != 0 || em == 0)
            return;
        std::int32_t size = tykGlyphFontSize(b, i);
        tykGlyphSetAdvance(b, i, scale(tykGlyphAdvance(b, i), size, em));
        tykGlyphSetExtentAfter(b, i, scale(tykGlyphExtentAfter(b, i), size, em));
        // Attribute fields are written only when they change, so that glyphs
        // keep sharing the default record.
        std::int32_t y = tykGlyphYAdvance(b, i), x = tykGlyphXPlacement(b, i), yp = tykGlyphYPlacement(b, i),
                     before = tykGlyphExtentBefore(b, i);
        if (y)
            tykGlyphSetYAdvance(b, i, scale(y, size, em));
        if (x)
            tykGlyphSetXPlacement(b, i, scale(x, size, em));
        if (yp)
            tykGlyphSetYPlacement(b, i, scale(yp, size, em));
        if (before)
            tykGlyphSetExtentBefore(b, i, scale(before, size, em));
    }
}

// Computes each glyph's shift across the line. The table needs tykBaselineCount entries, as
// tykBaselineTable fills it.
void tykBaselineOffsets(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end, const std::int32_t* table)
{
    if (!b || b->status != 0 || !table)
        return;
    end = end < b->count ? end : b->count;
    for (std::uint32_t i = first; i < end && b->status == 0; i++) {
        std::int32_t shift = tykGlyphBaselineShift(b, i);
        std::uint32_t words = tykGlyphBaselines(b, i);
        // The low byte selects the line's baseline to align to, the next byte the glyph's own
        // dominant baseline. An align index outside the table contributes 0.
        std::uint32_t align = words & 0xFF, dom = (words >> 8) & 0xFF;
        std::int32_t alignValue = align < tykBaselineCount ? table[align] : 0;
        std::uint32_t rotation = tykGlyphRotation(b, i) & 3;
        switch (tykGlyphKind(b, i)) {
        case tykGlyphGroup: {
            const tykGlyphGroupRecord* record = tykGlyphGroupRecordOf(b, i);
            tykGlyphBuffer* content = tykGlyphGroupContent(b, i);
            std::int32_t e = 0;
            if (rotation == 1 || rotation == 3) {
                // A group turned sideways has its content's width lying across the line, so it is
                // centred by half that width. This needs the content's advances to be final.
                std::int32_t half = content ? tykGlyphWidthSum(content, 0, content->count) / 2 : 0;
                e = rotation == 1 ? -half : half;
            } else if (record) {
                e = rotation == 2 ? record->words[1] : -record->words[1];
            }
            tykGlyphSetBaselineOffset(b, i, table[1] + e);
            if (content && record) {
                // The group's record begins with a baseline table of its own, which replaces the
                // outer one for its content. A failure there is copied to the outer buffer, which
                // ends this loop.
                tykBaselineOffsets(content, 0, content->count, record->words);
                if (content->status != 0)
                    tykSetStatus(&b->status, content->status);
            }
            break;
        }
        case tykGlyphGraphic: {
            const tykGlyphBox* box = tykGlyphGraphicBox(b, i);
            std::int32_t s = box ? box->start : 0, en = box ? box->end : 0, o = box ? box->over : 0,
                         u = box ? box->under : 0;
            tykRotateBox(rotation, &s, &en, &o, &u);
            std::int32_t e = 0;
            // The dominant baseline picks an edge of the turned box. With over 8 and under -2, the
            // shift is 2 for the lower edge, -8 for the upper and -3 for the middle.
            if (dom == 2 || dom == 3 || dom == 5)
                e = -u;
            else if (dom == 0 || dom == 4)
                e = -o;
            else if (dom == 1)
                e = -(o + u) / 2;
            tykGlyphSetBaselineOffset(b, i, shift + alignValue + e);
            break;
        }
        default: {
            const tykFont* font = tykGlyphFont(b, i);
            std::int32_t f = 0;
            if (font) {
                std::int32_t size = tykGlyphFontSize(b, i);
                std::int32_t em = tykFontUnitsPerEm(&b->status, font);
                if (rotation == 1 || rotation == 3) {
                    // On its side, the glyph's advance width spans the line's height, so that
                    // width stands in for the font's baselines.
                    std::int32_t h = em ? atSize(tykFontAdvanceWidth(&b->status, font, tykGlyphCode(b, i)), size, em)
                                        : 0;
                    f = dom == 0 ? -h : dom == 1 ? -h / 2 : 0;
                } else if (dom < tykBaselineCount && em) {
                    f = -atSize(tykFontBaseline(&b->status, font, dom, 0), size, em);
                }
            }
            tykGlyphSetBaselineOffset(b, i, shift + alignValue + f);
            break;
        }
        }
    }
}

// Measures a group as if it were one glyph. Sideways, its extents come from words 6 and 7 of the
// record: 800 and -200 give before 800 and after 200 for rotation 1, swapped for rotation 3, with
// advance 1000 either way. Otherwise the content's width is used, all of it before the origin when
// rotation is 2. A missing record or content counts as 0.
void tykPositionGroup(tykGlyphBuffer* b, std::uint32_t i)
{
    const tykGlyphGroupRecord* record = tykGlyphGroupRecordOf(b, i);
    tykGlyphBuffer* content = tykGlyphGroupContent(b, i);
    std::uint32_t rotation = tykGlyphRotation(b, i) & 3;
    std::int32_t before = 0, after = 0;
    if (rotation == 1 || rotation == 3) {
        std::int32_t w7 = record ? record->words[6] : 0, w8 = record ? record->words[7] : 0;
        before = rotation == 1 ? w7 : -w8;
        after = rotation == 1 ? -w8 : w7;
    } else {
        std::int32_t width = content ? tykGlyphWidthSum(content, 0, content->count) : 0;
        before = rotation == 2 ? width : 0;
        after = rotation == 2 ? 0 : width;
    }
    tykGlyphSetExtentBefore(b, i, before);
    tykGlyphSetExtentAfter(b, i, after);
    tykGlyphSetAdvance(b, i, before + after);
    tykGlyphSetXPlacement(b, i, before);
}

// Places the turned box so that its start edge falls on the pen position: start -1 and end 9 give
// x placement 1 and advance 10. A graphic without a box gets zeros.
void tykPositionGraphic(tykGlyphBuffer* b, std::uint32_t i)
{
    const tykGlyphBox* box = tykGlyphGraphicBox(b, i);
    std::int32_t s = box ? box->start : 0, e = box ? box->end : 0, o = box ? box->over : 0, u = box ? box->under : 0;
    tykRotateBox(tykGlyphRotation(b, i), &s, &e, &o, &u);
    tykGlyphSetXPlacement(b, i, -s);
    tykGlyphSetAdvance(b, i, e - s);
    tykGlyphSetExtentBefore(b, i, -s);
    tykGlyphSetExtentAfter(b, i, e);
}

} // namespace tyk
