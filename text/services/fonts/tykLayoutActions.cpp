// The GSUB substitutions and GPOS adjustments that the lookup engine calls
// once the current glyph is covered by a subtable.

#include <algorithm>

#include "text/services/fonts/tykLookupContext.h"
#include "text/services/layout/tykGlyphPosition.h"
#include "text/services/sites/LayoutLookupSites.h"

namespace tyk {

using namespace reads;

namespace {

// The stored 16-bit offset, like the argument at, counts from the start of the subtable, so the
// result is a position the readers can use directly. Callers build at in 64 bits (6ull + 2ull *
// index), which keeps the sum from wrapping before add receives it.
std::uint32_t subOffset(tykLookupContext* c, std::uint64_t at)
{
    return add(c->subtable, u16(c->table, c->status, add(c->subtable, at)));
}

// ---- value records and anchors

struct Value {
    // Fields that the value format leaves out stay zero, so a record can be applied whole whatever
    // its format.
    std::int32_t xPlacement = 0, yPlacement = 0, xAdvance = 0, yAdvance = 0;
};

// Two bytes for each of the eight low format bits (counted in the register:
// the generic popcount is a library call on the baseline instruction set).
std::uint32_t valueSize(std::uint32_t format)
{
    // Sums neighbouring bits, then pairs, then nibbles. Format 0x05 stays 5 after the first step,
    // becomes 2 after the second, and gives 4 bytes; 0xFF gives 16.
    std::uint32_t bits = format & 0xFF;
    bits = bits - (bits >> 1 & 0x55);
    bits = (bits & 0x33) + (bits >> 2 & 0x33);
    return 2 * ((bits + (bits >> 4)) & 0x0F);
}

// Reads just the fields of the four low format bits. Bits 4 to 7 add to valueSize but are not read
// here; their entries follow the four plain values, so callers must step between records by
// valueSize and not by what was read.
Value readValue(tykLookupContext* c, std::uint32_t format, std::uint32_t at)
{
    Value v;
    std::int32_t* fields[4] = {&v.xPlacement, &v.yPlacement, &v.xAdvance, &v.yAdvance};
    for (std::uint32_t bit = 0; bit < 4; bit++) {
        if (!(format & (1u << bit)))
            continue;
        *fields[bit] = s16(c->table, c->status, at);
        // The position moves only past fields that are present: format 0x05 takes xPlacement at
        // the first two bytes and xAdvance at the next two.
        at = add(at, 2);
    }
    return v;
}

void applyValue(tykLookupContext* c, std::uint32_t glyph, const Value& v)
{
    if (v.xPlacement || v.yPlacement || v.xAdvance || v.yAdvance)
        tykGlyphAdjust(c->buffer, glyph, v.xPlacement, v.yPlacement, v.xAdvance, v.yAdvance);
}

// The three formats share their layout up to the coordinates, so one path serves them all; the
// extra data of formats 2 and 3 is not used. On false x and y are left unwritten, and the caller
// must not use them.
bool readAnchor(tykLookupContext* c, std::uint32_t anchor, std::int32_t* x, std::int32_t* y)
{
    std::uint32_t format = u16(c->table, c->status, anchor);
    if (format < 1 || format > 3) {
        tykSetStatus(c->status, sites::kAnchorFormat);
        return false;
    }
    *x = s16(c->table, c->status, add(anchor, 2));
    *y = s16(c->table, c->status, add(anchor, 4));
    return true;
}

// Both ends are included, and nothing happens when from is beyond to.
void setAttached(tykGlyphBuffer* b, std::uint32_t from, std::uint32_t to)
{
    for (std::uint32_t i = from; i <= to && i < b->count; i++)
        tykGlyphSetAttached(b, i, 1);
}

// Mark m is placed so that its anchor (x2, y2) meets f's anchor (x1, y1).
void attachMark(tykLookupContext* c, std::uint32_t f, std::int32_t x1, std::int32_t y1, std::uint32_t m,
                std::int32_t x2, std::int32_t y2)
{
    tykGlyphBuffer* b = c->buffer;
    // The mark's own placement is subtracted because tykGlyphAdjust is given a difference: the
    // mark ends where its anchor belongs, whatever placement it had before.
    std::int32_t dx = x1 - x2 + tykGlyphXPlacement(b, f) - tykGlyphXPlacement(b, m);
    std::int32_t dy = y1 - y2 + tykGlyphYPlacement(b, f) - tykGlyphYPlacement(b, m);
    // The advances of glyphs f .. m - 1, in 32-bit wrapping sums. Within
    // the walk of one attachment lookup nothing changes advances, so a
    // later mark on the same base continues the last sums (marks of a long
    // cluster stay linear); nested applications sum afresh.
    tykLookupContext::BaseSearch& run = c->baseSearch;
    bool cached = run.walk && c->depth == 0;
    std::uint32_t from = f, advances = 0, yAdvances = 0, attachedTo = f;
    // With base 4 and marks 5 and 6, the first call sums glyph 4 and stores sumTo = 5; the second
    // starts there and adds only glyph 5. A mark before sumTo, or another base, makes the sum
    // start again from f.
    if (cached && run.summed && run.sumBase == f && run.sumTo <= m) {
        from = run.sumTo;
        advances = run.advances;
        yAdvances = run.yAdvances;
        attachedTo = run.sumTo;
    }
    for (std::uint32_t i = from; i < m; i++) {
        advances += std::uint32_t(tykGlyphAdvance(b, i));
        yAdvances += std::uint32_t(tykGlyphYAdvance(b, i));
    }
    // At an even level the mark's origin lies past the base by the advances of f .. m - 1, so they
    // are taken off: anchors 300 and 100 with a base advance of 500 give 200 - 500 = -300, which
    // puts the mark's anchor at 500 - 300 + 100 = 300. At an odd level the mark stands before the
    // base in visual order and the distance is added instead.
    if (tykGlyphLevel(b, f) % 2 == 0) {
        dx = std::int32_t(std::uint32_t(dx) - advances);
        dy = std::int32_t(std::uint32_t(dy) - yAdvances);
    } else {
        // Glyphs f + 1 .. m: the same sum without f and with m.
        dx = std::int32_t(std::uint32_t(dx) + advances - std::uint32_t(tykGlyphAdvance(b, f)) +
                          std::uint32_t(tykGlyphAdvance(b, m)));
        dy = std::int32_t(std::uint32_t(dy) + yAdvances - std::uint32_t(tykGlyphYAdvance(b, f)) +
                          std::uint32_t(tykGlyphYAdvance(b, m)));
    }
    tykGlyphAdjust(b, m, dx, dy, 0, 0);
    tykGlyphSetDefaultPositionPending(b, m, 0);
    // Skipped glyphs between base and mark are flagged too, the base itself is not. A continued
    // sum starts after the previous mark, since the earlier glyphs were flagged then.
    setAttached(b, attachedTo + 1, m);
    // The stored sums stop before m, so sumTo names the first glyph whose advance is still to be
    // added.
    if (cached) {
        run.summed = true;
        run.sumBase = f;
        run.sumTo = m;
        run.advances = advances;
        run.yAdvances = yAdvances;
    }
}

// Replaces the four values outright, unlike tykGlyphAdjust, so callers must work the old values
// into the new ones.
void setPosition(tykGlyphBuffer* b, std::uint32_t i, std::int32_t xPlacement, std::int32_t yPlacement,
                 std::int32_t advance, std::int32_t yAdvance)
{
    tykGlyphSetXPlacement(b, i, xPlacement);
    tykGlyphSetYPlacement(b, i, yPlacement);
    tykGlyphSetAdvance(b, i, advance);
    tykGlyphSetYAdvance(b, i, yAdvance);
}

// Exit glyph f (exit anchor (x1, y1)) joins entry glyph s (entry anchor (x2, y2)).
void attachCursive(tykLookupContext* c, std::uint32_t f, std::int32_t x1, std::int32_t y1, std::uint32_t s,
                   std::int32_t x2, std::int32_t y2, bool rightToLeft)
{
    tykGlyphBuffer* b = c->buffer;
    // All old values are read before the first setPosition, which overwrites them. Left to right
    // with x1 = 550, x2 = 30, no placements and an entry advance of 500, the exit glyph's advance
    // becomes 550, the entry glyph is placed at -30 and its advance becomes 470; both anchors then
    // lie at 550.
    std::int32_t fx = tykGlyphXPlacement(b, f), fy = tykGlyphYPlacement(b, f);
    std::int32_t fa = tykGlyphAdvance(b, f), fya = tykGlyphYAdvance(b, f);
    std::int32_t sx = tykGlyphXPlacement(b, s), sy = tykGlyphYPlacement(b, s);
    std::int32_t sa = tykGlyphAdvance(b, s), sya = tykGlyphYAdvance(b, s);
    // Positions are laid out left to right in visual order. Left to right the
    // exit glyph stands first: its advance ends at its exit anchor and the
    // entry glyph is drawn back by its entry anchor. Right to left the entry
    // glyph stands first: its advance ends at its entry anchor and the exit
    // glyph is drawn back by its exit anchor (the mirror image). Either way the
    // two anchors meet and the pair narrows by the overlap.
    if (tykGlyphLevel(b, f) % 2 == 0) {
        setPosition(b, f, fx, fy, x1 + fx, y1 - fy);
        setPosition(b, s, -x2, -y2, sa - sx - x2, sya - sy - y2);
    } else {
        setPosition(b, f, -x1, -y1, fa - fx - x1, fya - fy - y1);
        setPosition(b, s, sx, sy, x2 + sx, y2 - sy);
    }
    // The embedding level chose the geometry above; the lookup's own direction flag chooses only
    // which glyph stops waiting for its default position.
    tykGlyphSetDefaultPositionPending(b, rightToLeft ? f : s, 0);
    setAttached(b, f + 1, s);
}

} // namespace

// ---- GSUB

tykLookupResult tykSingleSubstitution(tykLookupContext* c, std::uint32_t format)
{
    std::uint32_t current = c->current;
    if (!tykFilterAccepts(c, &current, 1))
        return tykNotApplied;
    std::uint32_t code;
    // Format 1 stores a signed difference, and the 16-bit mask lets it be read unsigned: glyph 100
    // with 0xFFFD gives 65633, masked to 97. Format 2 lists one substitute for each coverage
    // index.
    if (format == 1)
        code = (tykCode(c, current) + u16(c->table, c->status, add(c->subtable, 4))) & 0xFFFF;
    else
        code = u16(c->table, c->status, add(c->subtable, 6ull + 2ull * c->coverageIndex));
    tykGlyphSetCode(c->buffer, current, code);
    // The result holds the applied flag, the index where the walk goes on, and the change in the
    // number of glyphs.
    return {1, current + 1, 0};
}

tykLookupResult tykMultipleSubstitution(tykLookupContext* c)
{
    std::uint32_t current = c->current;
    if (!tykFilterAccepts(c, &current, 1))
        return tykNotApplied;
    std::uint32_t sequence = subOffset(c, 6ull + 2ull * c->coverageIndex);
    std::uint32_t count = u16(c->table, c->status, sequence);
    // An empty sequence is treated as an error in the table and not as a deletion; the glyph
    // stays.
    if (count == 0) {
        tykSetStatus(c->status, sites::kMultipleEmptySequence);
        return tykNotApplied;
    }
    auto* glyphs = static_cast<std::uint32_t*>(tykAlloc(c->memory, sizeof(std::uint32_t) * count));
    if (!glyphs) {
        tykSetStatus(c->status, sites::kMultipleOutOfMemory);
        return tykNotApplied;
    }
    for (std::uint32_t i = 0; i < count; i++)
        glyphs[i] = u16(c->table, c->status, add(sequence, 2ull + 2ull * i));
    tykGlyphBufferExpand(c->buffer, current, glyphs, count);
    tykFree(c->memory, glyphs);
    // The walk goes on after the inserted glyphs, so this lookup does not meet its own output.
    // Three glyphs put in at index 7 give next index 10 and a change of +2.
    return {1, current + count, std::int32_t(count) - 1};
}

tykLookupResult tykAlternateSubstitution(tykLookupContext* c)
{
    std::uint32_t current = c->current;
    if (!tykFilterAccepts(c, &current, 1))
        return tykNotApplied;
    std::uint32_t set = subOffset(c, 6ull + 2ull * c->coverageIndex);
    // Only the first alternate is ever used, and a set without alternates leaves the glyph alone.
    if (u16(c->table, c->status, set) == 0)
        return tykNotApplied;
    tykGlyphSetCode(c->buffer, current, u16(c->table, c->status, add(set, 2)));
    return {1, current + 1, 0};
}

tykLookupResult tykLigatureSubstitution(tykLookupContext* c)
{
    tykTableReader* t = c->table;
    tykStatus* st = c->status;
    tykGlyphBuffer* b = c->buffer;
    std::uint32_t set = subOffset(c, 6ull + 2ull * c->coverageIndex);
    std::uint32_t ligatures = u16(t, st, set);
    // Ligatures are tried in table order and the first match wins, so a longer ligature is found
    // only if the font lists it before its shorter prefix.
    for (std::uint32_t l = 0; l < ligatures; l++) {
        std::uint32_t ligature = add(set, u16(t, st, add(set, 2ull + 2ull * l)));
        std::uint32_t n = u16(t, st, add(ligature, 2));
        if (n == 0)
            continue;
        tykPositions positions(c, n);
        if (!positions.ok())
            return tykNotApplied;
        positions[0] = c->current;
        bool adjacent = true, matched = true;
        // The count n includes the first glyph, which coverage has already matched, so comparison
        // starts at component 1, stored at byte 4 of the ligature.
        for (std::uint32_t k = 1; k < n; k++) {
            std::int64_t next = tykNextUnskipped(c, positions[k - 1], c->rangeEnd);
            if (next < 0 || tykCode(c, std::uint32_t(next)) != u16(t, st, add(ligature, 2ull + 2ull * k))) {
                matched = false;
                break;
            }
            positions[k] = std::uint32_t(next);
            // Stays true only while no glyph was skipped between components; it later selects the
            // range form of the replacement.
            adjacent &= positions[k] == positions[k - 1] + 1;
        }
        // The filter is asked once the whole sequence is known, with every component position. A
        // refusal moves on to the next ligature and does not end the lookup.
        if (!matched || !tykFilterAccepts(c, positions.data(), n))
            continue;

        std::uint32_t code = u16(t, st, ligature);
        // GDEF class 2 means ligature. A result of another class counts as a single component, and
        // marks on it go back to index 0.
        bool isLigature = c->gdef && tykGlyphClassCached(c, code) == 2;
        // Marks that follow each component learn which component they sit on.
        std::uint32_t sum = 0;
        // This must run before the glyphs are merged, while positions still holds. For two simple
        // components, marks after the first keep their index and marks after the second get 1
        // more; if the first is itself a ligature of two, they get 2 more.
        for (std::uint32_t k = 0; k < n; k++) {
            std::uint32_t end = k + 1 < n ? positions[k + 1] : std::min(c->rangeEnd, b->count);
            for (std::uint32_t i = positions[k] + 1; i < end && c->gdef; i++) {
                // Class 3 is a mark. The first glyph of another class ends the run that belongs to
                // this component.
                if (tykGlyphClassCached(c, tykCode(c, i)) != 3)
                    break;
                if (isLigature) {
                    std::uint32_t index = tykGlyphComponentIndex(b, i) + sum;
                    if (index <= 0xFFFE)
                        tykGlyphSetComponentIndex(b, i, index);
                } else {
                    tykGlyphSetComponentIndex(b, i, 0);
                }
            }
            sum += tykGlyphComponentCount(b, positions[k]);
        }
        std::uint32_t last = positions[n - 1];
        if (adjacent)
            tykGlyphBufferLigateRange(b, positions[0], last + 1, code);
        else
            tykGlyphBufferLigate(b, positions.data(), n, code);
        std::uint32_t count = isLigature ? sum : 1;
        if (count < 0xFFFF)
            tykGlyphSetComponentCount(b, positions[0], count);
        // The n - 1 merged glyphs are gone, so the glyph after the last component has moved down
        // by that many. Components at 3 and 5 give 5 + 1 - 1 = 5 and a change of -1, with the
        // skipped glyph still at 4.
        return {1, last + 1 + (1 - n), 1 - std::int32_t(n)};
    }
    return tykNotApplied;
}

// ---- GPOS

tykLookupResult tykSingleAdjustment(tykLookupContext* c, std::uint32_t format)
{
    std::uint32_t current = c->current;
    if (!tykFilterAccepts(c, &current, 1))
        return tykNotApplied;
    std::uint32_t valueFormat = u16(c->table, c->status, add(c->subtable, 4));
    // Format 1 has one value for all covered glyphs; format 2 has one for each coverage index.
    // With two-byte values, index 3 is read at byte 8 + 2 * 3 = 14.
    std::uint32_t at = format == 1 ? add(c->subtable, 6)
                                   : add(c->subtable, 8ull + std::uint64_t(valueSize(valueFormat)) * c->coverageIndex);
    applyValue(c, current, readValue(c, valueFormat, at));
    return {1, current + 1, 0};
}

tykLookupResult tykPairAdjustment(tykLookupContext* c, std::uint32_t format)
{
    tykTableReader* t = c->table;
    tykStatus* st = c->status;
    std::uint32_t current = c->current;
    std::int64_t found = tykNextUnskipped(c, current, c->rangeEnd);
    if (found < 0)
        return tykNotApplied;
    std::uint32_t second = std::uint32_t(found);
    std::uint32_t pair[2] = {current, second};
    if (!tykFilterAccepts(c, pair, 2))
        return tykNotApplied;
    std::uint32_t format1 = u16(t, st, add(c->subtable, 4));
    std::uint32_t format2 = u16(t, st, add(c->subtable, 6));
    std::uint32_t size1 = valueSize(format1), size2 = valueSize(format2);
    std::uint32_t record;
    if (format == 1) {
        std::uint32_t set = subOffset(c, 10ull + 2ull * c->coverageIndex);
        std::uint32_t count = u16(t, st, set);
        std::uint32_t secondCode = tykCode(c, second);
        std::int64_t match = -1;
        // A plain search through the set; the status test ends it as soon as a read has failed,
        // instead of running through the rest of the count.
        for (std::uint32_t i = 0; i < count && *st == 0; i++) {
            std::uint32_t at = add(set, 2ull + std::uint64_t(2 + size1 + size2) * i);
            if (u16(t, st, at) == secondCode) {
                match = at;
                break;
            }
        }
        if (match < 0)
            return tykNotApplied;
        // Steps over the second glyph's code to the first value record.
        record = std::uint32_t(match) + 2;
    } else {
        std::uint32_t class1 = tykClassOfCached(c, tykCode(c, current), subOffset(c, 8));
        std::uint32_t class2 = tykClassOfCached(c, tykCode(c, second), subOffset(c, 10));
        std::uint32_t class1Count = u16(t, st, add(c->subtable, 12));
        std::uint32_t class2Count = u16(t, st, add(c->subtable, 14));
        // A class beyond the matrix would read another row's values.
        if (class1 >= class1Count || class2 >= class2Count)
            return tykNotApplied;
        // The matrix is stored row by row, one row for each first class. Class 2 with class 3 and
        // five second classes is cell 2 * 5 + 3 = 13; at two bytes a cell it lies at byte 16 + 26
        // = 42.
        record = add(c->subtable, 16ull + std::uint64_t(size1 + size2) * (std::uint64_t(class1) * class2Count + class2));
    }
    if (format1 != 0)
        applyValue(c, current, readValue(c, format1, record));
    if (format2 != 0)
        applyValue(c, second, readValue(c, format2, add(record, size1)));
    // Without a second value the second glyph is not used up, and the walk returns to it so that
    // it can begin the next pair. With one, the walk continues after it.
    return {1, format2 != 0 ? second + 1 : second, 0};
}

tykLookupResult tykCursiveAttachment(tykLookupContext* c)
{
    tykTableReader* t = c->table;
    tykStatus* st = c->status;
    std::uint32_t current = c->current;
    std::int64_t found = tykNextUnskipped(c, current, c->rangeEnd);
    if (found < 0)
        return tykNotApplied;
    std::uint32_t next = std::uint32_t(found);
    std::uint32_t pair[2] = {current, next};
    if (!tykFilterAccepts(c, pair, 2))
        return tykNotApplied;
    // The coverage index in the context belongs to the current glyph, so the next glyph needs its
    // own to find its entry anchor.
    std::uint32_t nextCoverage = tykCoverageIndex(t, st, tykCode(c, next), subOffset(c, 2));
    if (nextCoverage == tykNotCovered)
        return tykNotApplied;
    // Each coverage index has four bytes, the entry offset at 6 and the exit offset at 8. The
    // current glyph gives its exit and the next its entry; a zero offset means that the glyph has
    // no such anchor.
    std::uint32_t exitAnchor = u16(t, st, add(c->subtable, 8ull + 4ull * c->coverageIndex));
    std::uint32_t entryAnchor = u16(t, st, add(c->subtable, 6ull + 4ull * nextCoverage));
    if (exitAnchor == 0 || entryAnchor == 0)
        return tykNotApplied;
    std::int32_t x1, y1, x2, y2;
    if (readAnchor(c, add(c->subtable, exitAnchor), &x1, &y1) && readAnchor(c, add(c->subtable, entryAnchor), &x2, &y2))
        attachCursive(c, current, x1, y1, next, x2, y2, (c->lookupFlag & 1) != 0);
    // Never reported as applied: the lookup's later subtables still see the glyph.
    return tykNotApplied;
}

tykLookupResult tykMarkAttachment(tykLookupContext* c, std::uint32_t type)
{
    tykTableReader* t = c->table;
    tykStatus* st = c->status;
    tykGlyphBuffer* b = c->buffer;
    std::uint32_t current = c->current;
    std::int64_t found = -1;
    // Searches back from current; where an earlier search of this walk
    // covered the glyphs before some point, it stops there and takes its result.
    tykLookupContext::BaseSearch& last = c->baseSearch;
    bool markToMark = type == 6;
    // The saved result holds only for the same kind of base, lookup flag and context start, since
    // each of these changes which glyphs the search accepts. It must also come from a position not
    // after current.
    bool reuse = last.walk && last.valid && last.markToMark == markToMark && last.lookupFlag == c->lookupFlag &&
                 last.contextStart == c->contextStart && last.from <= current;
    std::uint32_t stop = reuse ? std::max(last.from, c->contextStart) : c->contextStart;
    for (std::uint32_t i = current; i > stop;) {
        i--;
        if (tykSkips(c, i))
            continue;
        // Outside mark-to-mark, other marks are passed over to reach the base. Without GDEF this
        // cannot be told, and the nearest glyph that is not skipped is taken.
        if (!markToMark && c->gdef && tykGlyphClassCached(c, tykCode(c, i)) == 3)
            continue;
        found = i;
        break;
    }
    // With a base at 4 and marks at 5, 6 and 7, the search from 7 looks only at 6 and then takes
    // the saved 4. A saved -1 is reused as well: there was no base before that point.
    if (found < 0 && reuse)
        found = last.found;
    // Saved before the checks below, so the search helps later marks even when this one is not
    // attached.
    if (last.walk) {
        last.valid = true;
        last.markToMark = markToMark;
        last.lookupFlag = c->lookupFlag;
        last.contextStart = c->contextStart;
        last.from = current;
        last.found = found;
    }
    if (found < 0)
        return tykNotApplied;
    std::uint32_t base = std::uint32_t(found);
    std::uint32_t h = tykCoverageIndex(t, st, tykCode(c, base), subOffset(c, 4));
    if (h == tykNotCovered)
        return tykNotApplied;
    std::uint32_t pair[2] = {base, current};
    if (!tykFilterAccepts(c, pair, 2))
        return tykNotApplied;
    // Marks sitting on different components of a ligature are not stacked on each other.
    if (type == 6 && tykGlyphComponentIndex(b, base) != tykGlyphComponentIndex(b, current))
        return tykNotApplied;
    std::uint32_t classCount = u16(t, st, add(c->subtable, 6));
    std::uint32_t markArray = subOffset(c, 8);
    std::uint32_t markRecord = add(markArray, 2ull + 4ull * c->coverageIndex);
    std::uint32_t markClass = u16(t, st, markRecord);
    std::uint32_t markAnchorOffset = u16(t, st, add(markRecord, 2));
    // A class beyond the count would read another base's anchors.
    if (markClass >= classCount || markAnchorOffset == 0)
        return tykNotApplied;
    std::uint32_t array = subOffset(c, 10);
    std::uint32_t anchorTable = 0, anchorOffset = 0;
    if (type == 5) {
        std::uint32_t attach = add(array, u16(t, st, add(array, 2ull + 2ull * h)));
        std::uint32_t components = u16(t, st, attach);
        if (components == 0)
            return tykNotApplied;
        // A component index the ligature does not have uses its last component.
        std::uint32_t j = std::min(tykGlyphComponentIndex(b, current), components - 1);
        // Anchor offsets count from the ligature's own attach table here, but from the whole array
        // in the other types, hence the separate anchorTable.
        anchorTable = attach;
        // One row of classCount offsets for each component: component 1, two classes and mark
        // class 1 give cell 3, at byte 2 + 2 * 3 = 8.
        anchorOffset = u16(t, st, add(attach, 2ull + 2ull * (std::uint64_t(j) * classCount + markClass)));
    } else {
        anchorTable = array;
        anchorOffset = u16(t, st, add(array, 2ull + 2ull * (std::uint64_t(h) * classCount + markClass)));
    }
    if (anchorOffset == 0)
        return tykNotApplied;  // no anchor for this class on that glyph
    std::int32_t x1, y1, x2, y2;
    // Both anchors are read before anything moves, so a bad one leaves the mark where it was.
    if (!readAnchor(c, add(anchorTable, anchorOffset), &x1, &y1) ||
        !readAnchor(c, add(markArray, markAnchorOffset), &x2, &y2))
        return tykNotApplied;
    attachMark(c, base, x1, y1, current, x2, y2);
    return {1, current + 1, 0};
}

} // namespace tyk
