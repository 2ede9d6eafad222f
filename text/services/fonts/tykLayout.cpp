// The OpenType layout lookup engine: coverage and class tables, feature and
// lookup selection, the walk over a glyph range, the subtable dispatcher,
// contextual and chained contextual matching and nested lookups.

#include "text/services/fonts/tykLayout.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykLookupContext.h"
#include "text/services/sites/LayoutLookupSites.h"

namespace tyk {

using namespace reads;

namespace {

// Table tags select which lookup list is read. kDFLT and kDflt differ only in case: the first is
// the script tag findLangSys falls back to, the second is the language value that goes straight to
// a script's default LangSys.
constexpr std::uint32_t kGSUB = tykTag('G', 'S', 'U', 'B');
constexpr std::uint32_t kGPOS = tykTag('G', 'P', 'O', 'S');
constexpr std::uint32_t kDFLT = tykTag('D', 'F', 'L', 'T');
constexpr std::uint32_t kDflt = tykTag('d', 'f', 'l', 't');
constexpr std::uint32_t kVert = tykTag('v', 'e', 'r', 't');

// Work allowed per application: a fixed allowance plus a share per glyph of
// the range, counted in subtable and rule attempts.
constexpr std::uint64_t kBudgetBase = 1u << 20;
// For a range of 100 glyphs the budget is 1048576 + 8192 * 100 = 1867776 attempts. Once it is used
// up the walk stops and keeps the edits made so far.
constexpr std::uint64_t kBudgetPerGlyph = 8192;

// The range record (start, end, value) of a format 2 coverage or class table
// that holds glyph, found by binary search; 0 when none does.
std::uint32_t findRangeRecord(tykTableReader* reader, tykStatus* status, std::uint32_t table, std::uint32_t glyph)
{
    // Both coverage and class tables of format 2 keep their count at offset 2 and 6-byte records
    // from offset 4, so one search serves both. Signed 64-bit bounds let a count of 0 give hi =
    // -1, and the loop does not run. The search relies on records sorted by glyph.
    std::int64_t lo = 0, hi = std::int64_t(u16(reader, status, add(table, 2))) - 1;
    while (lo <= hi) {
        std::int64_t i = (lo + hi) / 2;
        std::uint32_t record = add(table, 4ull + 6ull * i);
        // The end of a range (offset 2) is inclusive, so only a glyph above it moves the search
        // right.
        if (glyph > u16(reader, status, record + 2))
            lo = i + 1;
        else if (glyph < u16(reader, status, record))
            hi = i - 1;
        else
            return record;
    }
    // 0 can stand for "no record" because records begin at least 4 bytes after the table.
    return 0;
}

} // namespace

// ---- tables shared by all lookups

std::uint32_t tykCoverageIndex(tykTableReader* reader, tykStatus* status, std::uint32_t glyph, std::uint32_t coverage)
{
    // The result is the glyph's ordinal in the coverage, which callers use to index parallel
    // arrays such as rule set offsets. tykNotCovered means the glyph is not listed.
    std::uint32_t format = u16(reader, status, coverage);
    // Format 1 is a sorted list of glyph ids, so the position found by the binary search is itself
    // the coverage index.
    if (format == 1) {
        std::int64_t lo = 0, hi = std::int64_t(u16(reader, status, add(coverage, 2))) - 1;
        while (lo <= hi) {
            std::int64_t i = (lo + hi) / 2;
            std::uint32_t g = u16(reader, status, add(coverage, 4ull + 2ull * i));
            if (glyph > g)
                lo = i + 1;
            else if (glyph < g)
                hi = i - 1;
            else
                return std::uint32_t(i);
        }
        return tykNotCovered;
    }
    if (format == 2) {
        std::uint32_t record = findRangeRecord(reader, status, coverage, glyph);
        if (record == 0)
            return tykNotCovered;
        // The record holds the index of its first glyph, and later glyphs count on from there. A
        // range starting at glyph 10 with index 5 gives glyph 12 the index 5 + 12 - 10 = 7. The
        // mask keeps the sum within 16 bits.
        return (u16(reader, status, record + 4) + glyph - u16(reader, status, record)) & 0xFFFF;
    }
    // An unknown format is an error in the status, whereas a glyph that is simply not listed
    // leaves the status alone. Both return tykNotCovered.
    tykSetStatus(status, sites::kCoverageFormat);
    return tykNotCovered;
}

std::uint32_t tykClassOf(tykTableReader* reader, tykStatus* status, std::uint32_t glyph, std::uint32_t classDef)
{
    // Class 0 is the answer for every glyph the table does not mention, so it also stands for "no
    // class given" and is returned after a format error.
    std::uint32_t format = u16(reader, status, classDef);
    if (format == 1) {
        std::uint32_t start = u16(reader, status, add(classDef, 2));
        std::uint32_t count = u16(reader, status, add(classDef, 4));
        // Testing glyph < start first keeps the unsigned subtraction from wrapping. With start 40
        // and count 3, glyph 42 reads its class at offset 6 + 2 * 2 = 10, and glyph 43 gets class
        // 0.
        if (glyph < start || glyph - start >= count)
            return 0;
        return u16(reader, status, add(classDef, 6ull + 2ull * (glyph - start)));
    }
    if (format == 2) {
        std::uint32_t record = findRangeRecord(reader, status, classDef, glyph);
        return record == 0 ? 0 : u16(reader, status, record + 4);
    }
    tykSetStatus(status, sites::kClassDefFormat);
    return 0;
}

std::uint32_t tykGlyphClass(tykTableReader* gdef, tykStatus* status, std::uint32_t glyph)
{
    // A font without GDEF, or whose GDEF has a zero class definition offset at byte 4, puts all
    // glyphs in class 0 without an error.
    if (!gdef)
        return 0;
    std::uint32_t classDef = u16(gdef, status, 4);
    return classDef ? tykClassOf(gdef, status, glyph, classDef) : 0;
}

int tykSkipGlyph(tykTableReader* gdef, tykStatus* status, std::uint32_t lookupFlag, std::uint32_t glyph)
{
    // This form reads the class through tykGlyphClass on demand and needs no lookup context, so it
    // uses none of the caches a walk keeps.
    return tykSkipGlyphBy(gdef, status, lookupFlag, glyph,
                          [&](std::uint32_t g) { return tykGlyphClass(gdef, status, g); });
}

std::uint32_t tykGlyphClassRead(tykLookupContext* c, std::uint32_t glyph)
{
    // The slot stores the class plus one, so that 0, the value the cache is cleared to, means "not
    // read yet". Class 3 is stored as 4; the limit of k < 255 keeps the sum within a byte.
    std::uint32_t k = tykGlyphClass(c->gdef, c->status, glyph);
    // Classes read with an error, or too large to hold, are read each time.
    if (c->glyphClasses && glyph <= 0xFFFF && k < 255 && *c->status == 0)
        c->glyphClasses[glyph] = std::uint8_t(k + 1);
    return k;
}

// ---- context helpers

tykPositions::tykPositions(tykLookupContext* context, std::uint32_t n) : data_(local_), memory_(nullptr)
{
    // Short sequences live in the object's own array, so an allocation happens only when n exceeds
    // kLocal.
    if (n <= kLocal)
        return;
    memory_ = context->memory;
    data_ = static_cast<std::uint32_t*>(tykAlloc(memory_, sizeof(std::uint32_t) * n));
    // A failed allocation leaves data_ null with the status set. Users must test ok() before they
    // index the positions.
    if (!data_)
        tykSetStatus(context->status, sites::kLayoutPositionsOutOfMemory);
}

tykPositions::~tykPositions()
{
    // Only a block taken from the context's memory goes back to it; the local array is part of the
    // object.
    if (data_ != local_)
        tykFree(memory_, data_);
}

std::int64_t tykNextUnskipped(tykLookupContext* c, std::uint32_t from, std::uint32_t end)
{
    // Clamping to the buffer's count keeps the scan inside the buffer even when the caller's end
    // lies beyond it. The search begins after from, so from itself is not returned.
    end = std::min(end, c->buffer->count);
    for (std::uint32_t i = from + 1; i < end; i++)
        if (!tykSkips(c, i))
            return i;
    return -1;
}

bool tykFilterAccepts(tykLookupContext* c, const std::uint32_t* positions, std::uint32_t count)
{
    // Without a filter every match stands. With one, the filter sees the matched positions and the
    // run of feature entries that asked for this lookup, and a zero answer rejects the match.
    if (!c->filter)
        return true;
    return c->filter(c->filterRecord, c->buffer, positions, count, c->featureEntries, c->runLength) != 0;
}

bool tykSpend(tykLookupContext* c)
{
    // budget is a pointer, so nested lookups running on a copied context draw on the same count as
    // the outer walk. This bounds the total work, not just the work of one level.
    if (*c->budget == 0)
        return false;
    --*c->budget;
    return true;
}

namespace {

// ---- contextual matching

// A sequence of values a rule matches glyphs against: glyph ids, classes of
// a class definition, or coverage tables (offsets relative to the subtable).
struct Sequence {
    enum Kind { Glyphs, Classes, Coverages } kind;
    std::uint32_t values;    // offset of the first value
    std::uint32_t classDef;  // for classes
};

// i selects the value in the rule, index the glyph in the buffer. The two advance separately
// because skipped glyphs take up buffer places but no rule values.
bool matches(tykLookupContext* c, const Sequence& s, std::uint32_t i, std::uint32_t index)
{
    std::uint32_t value = u16(c->table, c->status, add(s.values, 2ull * i));
    std::uint32_t code = tykCode(c, index);
    switch (s.kind) {
    case Sequence::Glyphs:
        return code == value;
    case Sequence::Classes:
        return tykClassOfCached(c, code, s.classDef) == value;
    case Sequence::Coverages:
        // Coverage offsets count from the start of the subtable, not from the value list, so
        // c->subtable must already point at the subtable being matched.
        return tykCoverageIndex(c->table, c->status, code, add(c->subtable, value)) != tykNotCovered;
    }
    return false;
}

// Input glyphs 1..g-1 after current, unskipped and before the range end.
// first is the value index of input glyph 1 (formats 1 and 2 list g - 1
// values, format 3 lists all g coverages).
bool matchInput(tykLookupContext* c, const Sequence& s, std::uint32_t g, std::uint32_t first, tykPositions& positions)
{
    // Position 0 is taken as matched: the caller has checked the current glyph by coverage or
    // class before it gets here. Needs g of at least 1.
    positions[0] = c->current;
    for (std::uint32_t k = 1; k < g; k++) {
        // Each search starts from the glyph matched last, so the positions ascend but may have
        // gaps where glyphs were skipped. They stop at the range end, not at the context end.
        std::int64_t next = tykNextUnskipped(c, positions[k - 1], c->rangeEnd);
        if (next < 0 || !matches(c, s, first + k - 1, std::uint32_t(next)))
            return false;
        positions[k] = std::uint32_t(next);
    }
    return true;
}

bool matchBacktrack(tykLookupContext* c, const Sequence& s, std::uint32_t b, bool reversed)
{
    // The walk goes left from the current glyph down to contextStart, which may lie before the
    // range being edited. Context glyphs are tested only and not recorded.
    std::uint32_t index = c->current;
    for (std::uint32_t k = 0; k < b; k++) {
        bool found = false;
        while (index > c->contextStart) {
            index--;
            if (!tykSkips(c, index)) {
                found = true;
                break;
            }
        }
        // Normally value 0 belongs to the nearest glyph on the left. With reversed set and b = 3,
        // the nearest glyph is tested against value 2, then 1, then 0.
        if (!found || !matches(c, s, reversed ? b - 1 - k : k, index))
            return false;
    }
    return true;
}

bool matchLookahead(tykLookupContext* c, const Sequence& s, std::uint32_t a, std::uint32_t last)
{
    // Starts after the last input glyph rather than after current, so the input must be matched
    // first. The scan may run past rangeEnd up to contextEnd.
    std::uint32_t index = last;
    for (std::uint32_t k = 0; k < a; k++) {
        std::int64_t next = tykNextUnskipped(c, index, c->contextEnd);
        if (next < 0 || !matches(c, s, k, std::uint32_t(next)))
            return false;
        index = std::uint32_t(next);
    }
    return true;
}

// The nested lookups of a matched rule (count records of 4 bytes at records).
tykLookupResult applyNested(tykLookupContext* c, tykPositions& positions, std::uint32_t g, std::uint32_t records,
                            std::uint32_t count)
{
    // Nested lookups overwrite the current glyph, flag, subtable and range, so they work on a
    // copy. Pointers in it, such as the budget, status and buffer, still refer to the shared
    // objects.
    tykLookupContext copy = *c;
    copy.rangeStart = positions[0];
    // The copy's range is the span of the matched input, so a nested lookup cannot take input
    // glyphs beyond it. Positions 4, 5 and 7 give the range 4 up to, but not including, 8.
    copy.rangeEnd = positions[g - 1] + 1;
    copy.depth = c->depth + 1;
    std::uint32_t next = copy.rangeEnd;
    std::int32_t total = 0;
    // Nesting deeper than the limit is matched but not applied: a rule that
    // names its own lookup would otherwise recurse without end.
    if (copy.depth > tykMaxNestingDepth)
        return {1, next, 0};
    // The limit for lookup indices comes from the LookupList itself and is read once for all the
    // records.
    std::uint32_t lookupCount = u16(c->table, c->status, c->lookupList);
    for (std::uint32_t r = 0; r < count; r++) {
        // Running out of budget ends the records but not the match: edits already made are still
        // reported through next and total.
        if (!tykSpend(c))
            break;
        std::uint32_t record = add(records, 4ull * r);
        std::uint32_t sequenceIndex = u16(c->table, c->status, record);
        std::uint32_t lookupIndex = u16(c->table, c->status, record + 2);
        // A record naming a glyph or lookup that is not there is ignored, as
        // is a position that earlier records moved out of the copy's range.
        if (sequenceIndex >= g || lookupIndex >= lookupCount)
            continue;
        std::uint32_t position = positions[sequenceIndex];
        if (position < copy.rangeStart || position >= copy.rangeEnd || position >= c->buffer->count)
            continue;
        std::uint32_t lookup = add(c->lookupList, u16(c->table, c->status, add(c->lookupList, 2ull + 2ull * lookupIndex)));
        // The nested lookup brings its own flag, so a glyph the outer rule matched may still be
        // skipped here. The flag has to be set before the skip test that follows.
        copy.lookupFlag = u16(c->table, c->status, add(lookup, 2));
        copy.current = position;
        if (tykSkips(&copy, position))
            continue;
        tykLookupResult result = tykApplyLookupAt(&copy, lookup);
        if (!result.applied)
            continue;
        total += result.delta;
        // An edit moves everything after it, so the resume point and both ends shift by the same
        // delta. With the range 4 to 8, a nested ligature with delta -1 makes next and rangeEnd 7
        // and total -1.
        next = std::uint32_t(std::int64_t(next) + result.delta);
        copy.rangeEnd = std::uint32_t(std::max<std::int64_t>(copy.rangeStart, std::int64_t(copy.rangeEnd) + result.delta));
        copy.contextEnd = std::uint32_t(std::max<std::int64_t>(0, std::int64_t(copy.contextEnd) + result.delta));
    }
    // A matched rule counts as applied even when it has no records or none of them changed
    // anything. The walk then resumes after the matched input, and no further rule is tried.
    return {1, next, total};
}

// Format 1 and 2 rule sets of context (chained = false) and chained context
// subtables: the first rule that matches applies its nested lookups.
tykLookupResult applyRuleSet(tykLookupContext* c, std::uint32_t ruleSet, bool chained, std::uint32_t format)
{
    tykTableReader* t = c->table;
    tykStatus* st = c->status;
    std::uint32_t sub = c->subtable;
    std::uint32_t rules = u16(t, st, ruleSet);
    Sequence backtrack{Sequence::Glyphs, 0, 0}, input{Sequence::Glyphs, 0, 0}, lookahead{Sequence::Glyphs, 0, 0};
    // Format 1 rules list glyph ids, format 2 rules list classes. A chained subtable has separate
    // class definitions for backtrack, input and lookahead, so one glyph may have a different
    // class in each role.
    if (format == 2) {
        backtrack.kind = input.kind = lookahead.kind = Sequence::Classes;
        if (chained) {
            backtrack.classDef = add(sub, u16(t, st, add(sub, 4)));
            input.classDef = add(sub, u16(t, st, add(sub, 6)));
            lookahead.classDef = add(sub, u16(t, st, add(sub, 8)));
        } else {
            input.classDef = add(sub, u16(t, st, add(sub, 4)));
        }
    }
    for (std::uint32_t r = 0; r < rules; r++) {
        // Every rule tried costs one unit, which bounds the time for sets with many rules that
        // fail to match.
        if (!tykSpend(c))
            return tykNotApplied;
        std::uint32_t rule = add(ruleSet, u16(t, st, add(ruleSet, 2ull + 2ull * r)));
        std::uint32_t at = rule;
        std::uint32_t b = 0;
        // A chained rule stores its parts one after another, each with a count in front, so at
        // must be advanced in step with every part. A plain rule has both counts first and can use
        // fixed offsets.
        if (chained) {
            b = u16(t, st, at);
            backtrack.values = at + 2;
            at = add(at, 2ull + 2ull * b);
        }
        std::uint32_t g = u16(t, st, at);
        // The input count includes the current glyph, so 0 describes no match. Going on would make
        // g - 1 wrap around and index the positions out of range.
        if (g == 0)
            continue;
        std::uint32_t lookupCount;
        std::uint32_t records;
        if (chained) {
            input.values = add(at, 2);
            // The count and its g - 1 values together take 2 + 2 * (g - 1) = 2 * g bytes. With g =
            // 3 the lookahead count is 6 bytes further on.
            at = add(at, 2ull * g);
            std::uint32_t a = u16(t, st, at);
            lookahead.values = add(at, 2);
            at = add(at, 2ull + 2ull * a);
            lookupCount = u16(t, st, at);
            records = add(at, 2);
            tykPositions positions(c, g);
            if (!positions.ok())
                return tykNotApplied;
            // The order matters: the lookahead starts from positions[g - 1], which is only filled
            // once the input has matched. The filter comes last, so it judges complete matches,
            // and a rejection lets the next rule try.
            if (!matchBacktrack(c, backtrack, b, false) || !matchInput(c, input, g, 0, positions) ||
                !matchLookahead(c, lookahead, a, positions[g - 1]) || !tykFilterAccepts(c, positions.data(), g))
                continue;
            return applyNested(c, positions, g, records, lookupCount);
        }
        lookupCount = u16(t, st, add(rule, 2));
        input.values = add(rule, 4);
        // The records follow the g - 1 input values. With g = 3 the values are at offsets 4 and 6
        // and the records start at 8.
        records = add(rule, 4ull + 2ull * (g - 1));
        tykPositions positions(c, g);
        if (!positions.ok())
            return tykNotApplied;
        if (!matchInput(c, input, g, 0, positions) || !tykFilterAccepts(c, positions.data(), g))
            continue;
        return applyNested(c, positions, g, records, lookupCount);
    }
    return tykNotApplied;
}

tykLookupResult applyContext(tykLookupContext* c, std::uint32_t format, bool chained)
{
    tykTableReader* t = c->table;
    tykStatus* st = c->status;
    std::uint32_t sub = c->subtable;
    // Format 1 picks the rule set by the coverage index that tykDispatch stored, and the offset
    // array starts at byte 6 in both the plain and the chained layout. A zero offset means no
    // rules for that glyph.
    if (format == 1) {
        std::uint32_t offset = u16(t, st, add(sub, 6ull + 2ull * c->coverageIndex));
        return offset ? applyRuleSet(c, add(sub, offset), chained, 1) : tykNotApplied;
    }
    if (format == 2) {
        // Format 2 picks the rule set by the class of the current glyph. The chained layout has
        // two more class definition offsets, so its input class, set count and set offsets sit at
        // 6, 10 and 12 instead of 4, 6 and 8.
        std::uint32_t classDef = add(sub, u16(t, st, add(sub, chained ? 6 : 4)));
        std::uint32_t k = tykClassOfCached(c, tykCode(c, c->current), classDef);
        std::uint32_t setCount = u16(t, st, add(sub, chained ? 10 : 6));
        // A class without a rule set is an ordinary miss, not an error.
        if (k >= setCount)
            return tykNotApplied;
        std::uint32_t offset = u16(t, st, add(sub, (chained ? 12ull : 8ull) + 2ull * k));
        return offset ? applyRuleSet(c, add(sub, offset), chained, 2) : tykNotApplied;
    }
    // Format 3: coverage tables per position.
    Sequence backtrack{Sequence::Coverages, 0, 0}, input{Sequence::Coverages, 0, 0},
        lookahead{Sequence::Coverages, 0, 0};
    std::uint32_t b = 0, a = 0, g, lookupCount, records;
    if (chained) {
        b = u16(t, st, add(sub, 2));
        backtrack.values = add(sub, 4);
        // Each count tells where the next part begins. With b = 2 the backtrack offsets are at 4
        // and 6, and the input count is at 8.
        std::uint32_t at = add(sub, 4ull + 2ull * b);
        g = u16(t, st, at);
        input.values = add(at, 2);
        at = add(at, 2ull + 2ull * g);
        a = u16(t, st, at);
        lookahead.values = add(at, 2);
        at = add(at, 2ull + 2ull * a);
        lookupCount = u16(t, st, at);
        records = add(at, 2);
    } else {
        g = u16(t, st, add(sub, 2));
        lookupCount = u16(t, st, add(sub, 4));
        input.values = add(sub, 6);
        records = add(sub, 6ull + 2ull * g);
    }
    // tykDispatch does no coverage test for format 3, so the current glyph is checked here against
    // the first input coverage. It is also the cheapest way to reject a glyph before the longer
    // searches.
    if (g == 0 || !matches(c, input, 0, c->current))
        return tykNotApplied;
    // Fonts of one tool store the backtrack coverages in reading order.
    bool reversed = chained && b > 1 && c->orderTest && c->orderTest(c->orderFont);
    if (chained && !matchBacktrack(c, backtrack, b, reversed))
        return tykNotApplied;
    // Matching resumes at value index 1 because coverage 0 was tested above. Formats 1 and 2 pass
    // 0 instead, as their lists leave out the current glyph.
    tykPositions positions(c, g);
    if (!positions.ok() || !matchInput(c, input, g, 1, positions) || !tykFilterAccepts(c, positions.data(), g))
        return tykNotApplied;
    if (chained && !matchLookahead(c, lookahead, a, positions[g - 1]))
        return tykNotApplied;
    return applyNested(c, positions, g, records, lookupCount);
}

bool isMarkType(bool gsub, std::uint32_t type) { return !gsub && type >= 4 && type <= 6; }

} // namespace

// ---- dispatch

tykLookupResult tykDispatch(tykLookupContext* c, std::uint32_t subtable, std::uint32_t type)
{
    // Each subtable tried costs one unit, whether or not it covers the glyph.
    if (!tykSpend(c))
        return tykNotApplied;
    tykTableReader* t = c->table;
    tykStatus* st = c->status;
    bool gsub = c->tableTag == kGSUB;
    std::uint32_t format = u16(t, st, subtable);
    // An extension subtable only names the real type and a 32-bit offset, counted from the
    // extension itself. Type, subtable and format are all replaced here, so the code below sees
    // the same values as for a direct subtable.
    if (type == (gsub ? 7u : 9u)) {
        if (format != 1) {
            tykSetStatus(st, sites::kExtensionFormat);
            return tykNotApplied;
        }
        type = u16(t, st, add(subtable, 2));
        subtable = add(subtable, u32(t, st, add(subtable, 4)));
        if (type == (gsub ? 7u : 9u)) {
            tykSetStatus(st, sites::kLookupType);  // an extension of an extension
            return tykNotApplied;
        }
        format = u16(t, st, subtable);
    }
    bool context = gsub ? (type == 5 || type == 6) : (type == 7 || type == 8);
    bool chained = gsub ? type == 6 : type == 8;
    bool supported;
    if (context)
        supported = format >= 1 && format <= 3;
    else if (gsub)
        supported = (type == 1 && (format == 1 || format == 2)) || (type >= 2 && type <= 4 && format == 1);
    else
        supported = ((type == 1 || type == 2) && (format == 1 || format == 2)) || (type >= 3 && type <= 6 && format == 1);
    // Rejecting unsupported pairs of type and format here lets the default branches of the
    // switches below stand for one known kind: ligatures in GSUB and mark types 4 to 6 in GPOS.
    if (!supported) {
        tykSetStatus(st, sites::kLookupType);
        return tykNotApplied;
    }
    // Tested after the extension is resolved, so mark subtables reached through one follow the
    // same rule.
    if (isMarkType(gsub, type) && tykGlyphClusterStart(c->buffer, c->current))
        return tykNotApplied;
    // The subtable handlers and matches() read the subtable and coverage index from the context,
    // so both must be stored before any of them runs.
    c->subtable = subtable;
    // Format 3 context subtables hold a glyph count at offset 2 where the other kinds hold a
    // coverage offset.
    if (!(context && format == 3)) {
        std::uint32_t coverage = add(subtable, u16(t, st, add(subtable, 2)));
        c->coverageIndex = tykCoverageIndexCached(c, tykCode(c, c->current), coverage);
        if (c->coverageIndex == tykNotCovered)
            return tykNotApplied;
    }
    if (context)
        return applyContext(c, format, chained);
    if (gsub) {
        switch (type) {
        case 1: return tykSingleSubstitution(c, format);
        case 2: return tykMultipleSubstitution(c);
        case 3: return tykAlternateSubstitution(c);
        default: return tykLigatureSubstitution(c);
        }
    }
    switch (type) {
    case 1: return tykSingleAdjustment(c, format);
    case 2: return tykPairAdjustment(c, format);
    case 3: return tykCursiveAttachment(c);
    default: return tykMarkAttachment(c, type);
    }
}

// Applies one lookup at c->current. Subtables are tried in table order and the first that applies
// ends the lookup, so later ones serve only glyphs the earlier ones left alone.
tykLookupResult tykApplyLookupAt(tykLookupContext* c, std::uint32_t lookup)
{
    tykTableReader* t = c->table;
    tykStatus* st = c->status;
    std::uint32_t type = u16(t, st, lookup);
    // Stored before dispatch because matching decides by this flag which glyphs to pass over. A
    // nested call comes with a copied context, so the outer lookup keeps its own flag.
    c->lookupFlag = u16(t, st, add(lookup, 2));
    std::uint32_t count = u16(t, st, add(lookup, 4));
    for (std::uint32_t i = 0; i < count; i++) {
        if (*c->budget == 0)
            break;
        std::uint32_t subtable = add(lookup, u16(t, st, add(lookup, 6ull + 2ull * i)));
        tykLookupResult result = tykDispatch(c, subtable, type);
        if (result.applied)
            return result;
    }
    return tykNotApplied;
}

// ---- features and the lookup set

namespace {

// One request for a lookup by one feature. Sorting by key orders by lookup index first and by
// arrival second; index 7 arriving third has the key 7 << 32 | 2. feature is an index into the
// caller's tags, not a tag.
struct LookupEntry {
    std::uint64_t key;  // lookup index << 32 | order of arrival
    std::uint32_t feature;
};


tykTableReader* tableFor(const tykFont* font, std::uint32_t tag)
{
    return tag == kGSUB ? font->gsub : tag == kGPOS ? font->gpos : nullptr;
}

// The LangSys the script and language choose, or 0.
std::uint32_t findLangSys(tykTableReader* t, tykStatus* st, std::uint32_t script, std::uint32_t language)
{
    // Resolves in two steps: the script's own table or else the first DFLT entry, then the
    // language's LangSys or else the script's default. 0 means none of these exists, which is not
    // an error.
    std::uint32_t scriptList = u16(t, st, 4);
    if (scriptList == 0)
        return 0;
    std::uint32_t count = u16(t, st, scriptList);
    std::int64_t chosen = -1, fallback = -1;
    // The status test stops the loop at the first read error, so a damaged count does not lead to
    // thousands of failing reads.
    for (std::uint32_t i = 0; i < count && *st == 0; i++) {
        std::uint32_t tag = u32(t, st, scriptList + 2 + 6 * i);
        if (tag == script) {
            chosen = i;
            break;
        }
        if (tag == kDFLT && fallback < 0)
            fallback = i;
    }
    if (chosen < 0)
        chosen = fallback;
    if (chosen < 0)
        return 0;
    // Script records are 6 bytes, a tag and then an offset, after a 2-byte count. The offset of
    // record i is therefore at 2 + 6 * i + 4.
    std::uint32_t scriptTable = add(scriptList, u16(t, st, std::uint32_t(scriptList + 6 + 6 * chosen)));
    if (language != kDflt) {
        std::uint32_t langCount = u16(t, st, add(scriptTable, 2));
        for (std::uint32_t i = 0; i < langCount && *st == 0; i++) {
            std::uint32_t record = add(scriptTable, 4ull + 6ull * i);
            if (u32(t, st, record) != language)
                continue;
            std::uint32_t offset = u16(t, st, record + 4);
            if (offset != 0)
                return add(scriptTable, offset);
            // A matching language with a zero offset ends the search and falls through to the
            // default LangSys.
            break;
        }
    }
    std::uint32_t defaultLangSys = u16(t, st, scriptTable);
    return defaultLangSys ? add(scriptTable, defaultLangSys) : 0;
}

// The Feature table that serves tag: the first of the LangSys's features with
// that tag; for "vert" with addVert, the FeatureList's first "vert" when the
// LangSys lists none. 0 when none does.
std::uint32_t findFeature(tykTableReader* t, tykStatus* st, std::uint32_t langSys, std::uint32_t tag, bool addVert)
{
    std::uint32_t featureList = u16(t, st, 6);
    if (featureList == 0)
        return 0;
    std::uint32_t featureCount = u16(t, st, featureList);
    bool sawVert = false;
    if (langSys != 0) {
        std::uint32_t n = u16(t, st, add(langSys, 4));
        for (std::uint32_t i = 0; i < n && *st == 0; i++) {
            // The LangSys stores indices into the FeatureList, not tags, so each must be resolved
            // to its record before the tag can be compared.
            std::uint32_t index = u16(t, st, add(langSys, 6ull + 2ull * i));
            if (index >= featureCount)
                continue;  // an empty item
            std::uint32_t record = featureList + 2 + 6 * index;
            std::uint32_t recordTag = u32(t, st, record);
            sawVert |= recordTag == kVert;
            if (recordTag == tag)
                return add(featureList, u16(t, st, record + 4));
        }
    }
    // Only "vert" may be looked for outside the LangSys, and then only with addVert. This also
    // works when langSys is 0, so a font whose scripts do not match can still supply its vertical
    // forms.
    if (tag != kVert || !addVert || sawVert)
        return 0;
    for (std::uint32_t i = 0; i < featureCount && *st == 0; i++) {
        std::uint32_t record = featureList + 2 + 6 * i;
        if (u32(t, st, record) == kVert)
            return add(featureList, u16(t, st, record + 4));
    }
    return 0;
}

// Gathers the lookups of all requested features and orders them by lookup index, since the order
// in the LookupList, not that of the tags, decides which lookup runs first. False means only that
// memory ran out; an empty set is a success.
bool buildLookupSet(tykFont* font, tykTableReader* t, tykStatus* st, tykMemory* memory, std::uint32_t tableTag,
                    std::uint32_t script, std::uint32_t language, const std::uint32_t* tags, std::uint32_t tagCount,
                    tykLookupSet* set)
{
    set->memory = memory;
    bool addVert = tykFontWantsVert(font, tableTag, tags, tagCount) != 0;
    std::uint32_t langSys = findLangSys(t, st, script, language);
    std::uint32_t lookupList = u16(t, st, 8);
    std::uint32_t lookupCount = lookupList ? u16(t, st, lookupList) : 0;
    // Count first, then fill.
    std::uint64_t total = 0;
    for (std::uint32_t j = 0; j < tagCount; j++)
        if (std::uint32_t feature = findFeature(t, st, langSys, tags[j], addVert))
            total += u16(t, st, add(feature, 2));
    // No lookups, or a read error while counting, leaves the set empty. Callers learn of the error
    // through the status.
    if (total == 0 || *st != 0)
        return true;
    auto* entries = static_cast<LookupEntry*>(tykAlloc(memory, sizeof(LookupEntry) * total));
    if (!entries) {
        tykSetStatus(st, sites::kLayoutSetOutOfMemory);
        return false;
    }
    std::uint32_t n = 0, contributors = 0;
    for (std::uint32_t j = 0; j < tagCount; j++) {
        std::uint32_t feature = findFeature(t, st, langSys, tags[j], addVert);
        if (!feature)
            continue;
        std::uint32_t count = u16(t, st, add(feature, 2));
        if (count == 0)
            continue;
        contributors++;
        std::uint32_t first = n;
        // The bound n < total keeps the fill within the block sized by the counting pass.
        for (std::uint32_t k = 0; k < count && n < total; k++) {
            std::uint32_t index = u16(t, st, add(feature, 4ull + 2ull * k));
            entries[n++] = LookupEntry{std::uint64_t(index) << 32, j};
        }
        // A feature's own indices ascend.
        std::sort(entries + first, entries + n, [](const LookupEntry& x, const LookupEntry& y) { return x.key < y.key; });
    }
    // With a single contributing feature the entries are already sorted, so the merge is needed
    // only for two or more.
    if (contributors > 1 && n > 1) {
        // Stable by lookup index: entries of one lookup keep the tags' order.
        for (std::uint32_t i = 0; i < n; i++)
            entries[i].key |= i;
        // std::sort is not stable. The arrival number placed in the low half of each key makes the
        // keys distinct and so fixes the order among equal lookup indices.
        std::sort(entries, entries + n, [](const LookupEntry& x, const LookupEntry& y) { return x.key < y.key; });
    }
    set->lookups = static_cast<std::uint32_t*>(tykAlloc(memory, sizeof(std::uint32_t) * n));
    set->indices = static_cast<std::uint32_t*>(tykAlloc(memory, sizeof(std::uint32_t) * n));
    set->features = static_cast<std::uint32_t*>(tykAlloc(memory, sizeof(std::uint32_t) * n));
    if (!set->lookups || !set->indices || !set->features) {
        tykFree(memory, entries);
        tykSetStatus(st, sites::kLayoutSetOutOfMemory);
        return false;
    }
    for (std::uint32_t i = 0; i < n; i++) {
        std::uint32_t index = std::uint32_t(entries[i].key >> 32);
        // When the table has no LookupList, lookupCount is 0 and every entry is dropped here. The
        // set's count can thus be less than n.
        if (index >= lookupCount)
            continue;  // a lookup the LookupList does not have
        set->lookups[set->count] = add(lookupList, u16(t, st, add(lookupList, 2ull + 2ull * index)));
        set->indices[set->count] = index;
        set->features[set->count] = entries[i].feature;
        set->count++;
    }
    tykFree(memory, entries);
    return true;
}

} // namespace

// Limits the search for an unlisted "vert" to GSUB in fonts that have glyphLocations, and only
// when the caller asked for the feature.
int tykFontWantsVert(tykFont* font, std::uint32_t tableTag, const std::uint32_t* featureTags, std::uint32_t count)
{
    if (!font || tableTag != kGSUB || !font->glyphLocations || !featureTags)
        return 0;
    for (std::uint32_t i = 0; i < count; i++)
        if (featureTags[i] == kVert)
            return 1;
    return 0;
}

// Answers whether the given features select at least one lookup, by building the same set that
// tykFontApplyLookups would walk. It does not test whether any glyph would match. A missing table
// gives 0 without an error.
int tykFontCollectLookups(tykFont* font, tykStatus* status, std::uint32_t tableTag, std::uint32_t script,
                          std::uint32_t language, const std::uint32_t* featureTags, std::uint32_t tagCount)
{
    if (*status != 0)
        return 0;
    if (!font || (tableTag != kGSUB && tableTag != kGPOS) || tagCount == 0 || !featureTags) {
        tykSetStatus(status, sites::kLayoutCollectArguments);
        return 0;
    }
    tykTableReader* t = tableFor(font, tableTag);
    if (!t)
        return 0;
    tykLookupSet set;
    if (!buildLookupSet(font, t, status, font->memory, tableTag, script, language, featureTags, tagCount, &set))
        return 0;
    return set.count > 0 ? 1 : 0;
}

// Returns the end of the range after the edits, which may have moved either way. An earlier error
// in the buffer, a missing table or an empty tag list returns rangeEnd unchanged; bad arguments
// return 0.
std::uint32_t tykFontApplyLookups(tykFont* font, std::uint32_t tableTag, std::uint32_t script,
                                  std::uint32_t language, const std::uint32_t* featureTags, std::uint32_t tagCount,
                                  tykGlyphBuffer* buffer, std::uint32_t contextStart, std::uint32_t contextEnd,
                                  std::uint32_t rangeStart, std::uint32_t rangeEnd,
                                  tykLookupFilterRecord* filterRecord)
{
    if (!buffer)
        return 0;
    tykStatus* st = &buffer->status;
    if (*st != 0)
        return rangeEnd;
    if (!font || (tableTag != kGSUB && tableTag != kGPOS) || (!featureTags && tagCount)) {
        tykSetStatus(st, sites::kLayoutBadArguments);
        return 0;
    }
    tykTableReader* t = tableFor(font, tableTag);
    if (!t || tagCount == 0)
        return rangeEnd;
    tykLookupSet set;
    if (!buildLookupSet(font, t, st, buffer->memory, tableTag, script, language, featureTags, tagCount, &set))
        return rangeEnd;
    // Both ends are cut to the buffer before the budget and the caches are sized by the range.
    rangeEnd = std::min(rangeEnd, buffer->count);
    contextEnd = std::min(contextEnd, buffer->count);
    std::uint64_t budget = kBudgetBase + kBudgetPerGlyph * std::uint64_t(rangeEnd > rangeStart ? rangeEnd - rangeStart : 0);
    // Value initialisation leaves the cache pointers null, so a cache that is not allocated below
    // is simply absent.
    tykLookupContext c{};
    c.buffer = buffer;
    c.filterRecord = filterRecord;
    c.filter = filterRecord ? filterRecord->filter : nullptr;
    c.tableTag = tableTag;
    c.table = t;
    c.status = st;
    c.gdef = font->gdef;
    // Only GSUB gets the order test. For GPOS orderTest stays null and backtrack coverages are
    // matched nearest glyph first.
    if (tableTag == kGSUB) {
        c.orderFont = font;
        c.orderTest = tykFontHasReversedBacktrack;
    }
    c.contextStart = contextStart;
    c.contextEnd = contextEnd;
    c.memory = buffer->memory;
    c.lookupList = u16(t, st, 8);
    c.budget = &budget;
    // A glyph class cache pays for itself on longer ranges; without memory
    // for it, classes are read from the table each time.
    constexpr std::size_t kClassCache = 0x10000;
    // The cache has one byte for each of the 65536 glyph ids. It must start at zero, which
    // tykGlyphClassRead reserves for "not read yet".
    if (font->gdef && rangeEnd >= rangeStart + 32) {
        c.glyphClasses = static_cast<std::uint8_t*>(tykAlloc(buffer->memory, kClassCache));
        if (c.glyphClasses)
            std::memset(c.glyphClasses, 0, kClassCache);
    }
    // The class and coverage caches, for runs long enough to repay clearing them.
    if (rangeEnd >= rangeStart + 128) {
        c.classCache = static_cast<tykClassCacheSlot*>(tykAlloc(buffer->memory, sizeof(tykClassCacheSlot) * tykClassCacheSlots));
        if (c.classCache)
            std::memset(c.classCache, 0, sizeof(tykClassCacheSlot) * tykClassCacheSlots);
        c.coverageCache = static_cast<tykCoverageCacheSlot*>(
            tykAlloc(buffer->memory, sizeof(tykCoverageCacheSlot) * tykCoverageCacheSlots));
        if (c.coverageCache)
            std::memset(c.coverageCache, 0, sizeof(tykCoverageCacheSlot) * tykCoverageCacheSlots);
    }
    // The context and its caches last for this one call. They are freed only after the walk,
    // because nested contexts share the same pointers.
    std::uint32_t end = tykApplyLookups(&c, &set, rangeStart, rangeEnd);
    tykFree(buffer->memory, c.coverageCache);
    tykFree(buffer->memory, c.classCache);
    tykFree(buffer->memory, c.glyphClasses);
    return end;
}

namespace {

// Glyphs that the first coverage of some subtable of a lookup lists, as a
// bitmap over glyph ids 0-65535: a glyph outside it cannot start a match,
// so the walk steps over it without dispatching. Only built for lookups
// whose every subtable is of a supported kind, checks its coverage before
// anything else, and reads without error (a scratch status), so skipping
// changes no result; false when the lookup does not qualify.
class CoverageFilter {
public:
    static constexpr std::uint32_t kMinRange = 32;  // shorter walks dispatch every glyph

    // allowance: work (subtables, coverage records, glyphs of ranges) that
    // filters of this application may still take; once spent, lookups are
    // walked without a filter, so hostile coverages cost bounded time.
    bool build(tykTableReader* t, bool gsub, std::uint32_t lookup, std::uint64_t* allowance)
    {
        // When a request does not fit, the allowance drops to 0, so later filters of this
        // application fail at once instead of starting work they cannot finish.
        auto spend = [allowance](std::uint64_t work) {
            if (*allowance < work) {
                *allowance = 0;
                return false;
            }
            *allowance -= work;
            return true;
        };
        // Clearing the bitmap is itself work: 1024 words of 64 bits make the 65536 glyph ids.
        if (!spend(1024))
            return false;
        // Errors met here must not reach the buffer. They only disqualify the lookup, and the
        // ordinary walk reports them if it reaches the same bytes.
        tykStatus st = 0;
        std::uint32_t type = u16(t, &st, lookup);
        std::uint32_t count = u16(t, &st, add(lookup, 4));
        bits_.assign(1024, 0);
        for (std::uint32_t i = 0; i < count && st == 0; i++) {
            if (!spend(1))
                return false;
            std::uint32_t subtable = add(lookup, u16(t, &st, add(lookup, 6ull + 2ull * i)));
            std::uint32_t kind = type;
            std::uint32_t format = u16(t, &st, subtable);
            if (kind == (gsub ? 7u : 9u)) {
                if (format != 1)
                    return false;
                kind = u16(t, &st, add(subtable, 2));
                subtable = add(subtable, u32(t, &st, add(subtable, 4)));
                // Dispatch reports an error for this case, so the lookup must be walked without a
                // filter or that report would be lost.
                if (kind == (gsub ? 7u : 9u))
                    return false;
                format = u16(t, &st, subtable);
            }
            bool context = gsub ? (kind == 5 || kind == 6) : (kind == 7 || kind == 8);
            bool supported;
            if (context)
                supported = format == 1 || format == 2;  // format 3 matches its own coverages
            else if (gsub)
                supported = (kind == 1 && (format == 1 || format == 2)) || (kind >= 2 && kind <= 4 && format == 1);
            else
                supported = ((kind == 1 || kind == 2) && (format == 1 || format == 2)) ||
                            (kind >= 3 && kind <= 6 && format == 1);
            if (!supported || st != 0)
                return false;
            std::uint32_t coverage = add(subtable, u16(t, &st, add(subtable, 2)));
            std::uint32_t covFormat = u16(t, &st, coverage);
            std::uint32_t n = u16(t, &st, add(coverage, 2));
            // A coverage of unknown format also disqualifies the lookup, as dispatch would set an
            // error for it. n is charged before the loop so that large counts are paid for in
            // advance.
            if ((covFormat != 1 && covFormat != 2) || !spend(n))
                return false;
            for (std::uint32_t k = 0; k < n && st == 0; k++) {
                if (covFormat == 1) {
                    set(u16(t, &st, add(coverage, 4ull + 2ull * k)));
                } else {
                    std::uint32_t record = add(coverage, 4ull + 6ull * k);
                    std::uint32_t start = u16(t, &st, record), end = u16(t, &st, record + 2);
                    // A range is charged by its glyphs: 100 to 149 costs 50. A reversed range
                    // costs nothing and the loop below sets no bits for it.
                    if (end >= start && !spend(end - start + 1))
                        return false;
                    for (std::uint32_t g = start; g <= end; g++)
                        set(g);
                }
            }
        }
        return st == 0;
    }

    // False only for glyphs that no subtable covers.
    bool mayApply(std::uint32_t glyph) const
    {
        // Word glyph / 64, bit glyph % 64: glyph 130 is bit 2 of word 2. Codes above 0xFFFF have
        // no bit, so they are passed on to dispatch.
        return glyph > 0xFFFF || (bits_[glyph >> 6] >> (glyph & 63) & 1) != 0;
    }

private:
    // Setting a bit twice changes nothing, so subtables may list the same glyph.
    void set(std::uint32_t glyph) { bits_[glyph >> 6] |= std::uint64_t(1) << (glyph & 63); }
    std::vector<std::uint64_t> bits_;
};

} // namespace

// Lookups form the outer loop and glyphs the inner one, so each lookup sees the whole result of
// those before it. Every applied edit moves the range end and the context end, and the final range
// end is returned.
std::uint32_t tykApplyLookups(tykLookupContext* c, const tykLookupSet* set, std::uint32_t rangeStart,
                              std::uint32_t rangeEnd)
{
    if (!c || !set || !c->buffer || !c->table || !c->budget || (c->tableTag != kGSUB && c->tableTag != kGPOS)) {
        if (c && c->status)
            tykSetStatus(c->status, sites::kLayoutBadArguments);
        return 0;
    }
    tykGlyphBuffer* buffer = c->buffer;
    tykStatus* st = c->status;
    std::uint64_t& budget = *c->budget;
    // Each lookup walks the range from the front to the back, so the
    // buffer's edits keep their gap where the walk is and stay linear.
    tykGlyphBufferHoldGap(buffer);
    CoverageFilter filter;
    // One allowance serves all lookups of the call. A range of 100 glyphs gives 1048576 + 64 * 100
    // = 1054976 units of filter work.
    std::uint64_t filterAllowance =
        (std::uint64_t(1) << 20) + 64 * std::uint64_t(rangeEnd > rangeStart ? rangeEnd - rangeStart : 0);
    for (std::uint32_t e = 0; e < set->count && budget > 0;) {
        // A run of entries of one lookup applies it once, with every
        // requesting feature handed to the filter.
        std::uint32_t runEnd = e + 1;
        // Equal indices must be adjacent for this, which the sort in buildLookupSet provides.
        // Indices 3, 3, 5 make one run of two and one run of one, so lookup 3 is walked once and
        // not twice.
        while (runEnd < set->count && set->indices[runEnd] == set->indices[e])
            runEnd++;
        std::uint32_t lookup = set->lookups[e];
        c->featureEntries = set->features + e;
        c->runLength = runEnd - e;
        c->rangeStart = rangeStart;
        std::uint32_t flag = u16(c->table, st, add(lookup, 2));
        std::uint32_t current = rangeStart;
        // The search state belongs to one lookup's walk and is cleared so that nothing carries
        // over to the next.
        c->baseSearch = {};
        c->baseSearch.walk = c->tableTag == kGPOS;
        // Taking the smaller of the two first makes an empty or reversed range count as length 0
        // instead of wrapping to a huge unsigned number.
        bool filtered = rangeEnd - std::min(rangeStart, rangeEnd) >= CoverageFilter::kMinRange &&
                        filter.build(c->table, c->tableTag == kGSUB, lookup, &filterAllowance);
        // A glyph no subtable covers costs what trying each subtable costs.
        std::uint64_t attempts = u16(c->table, st, add(lookup, 4));
        // The budget stays in a local between dispatches (they spend from
        // the shared one): the steps over uncovered glyphs then carry no
        // dependency through memory.
        std::uint64_t left = budget;
        c->lookupFlag = flag;
        while (current < rangeEnd && left > 0) {
            std::uint32_t code = tykGlyphCode(buffer, current);
            // A glyph the flag excludes cannot start a match, so it is passed over before any
            // subtable is read and without cost to the budget.
            if (flag != 0 && tykSkipGlyphCached(c, flag, code)) {
                current++;
                continue;
            }
            if (filtered && !filter.mayApply(code)) {
                // The smaller value is subtracted, so left stops at 0 and does not wrap.
                left -= std::min(left, attempts);
                current++;
                continue;
            }
            // The fields are set again for each glyph because earlier edits may have moved
            // rangeEnd, and nested lookups take their starting depth from here.
            c->lookupFlag = flag;
            c->current = current;
            c->rangeEnd = rangeEnd;
            c->depth = 0;
            // The local count must be written back before the call and read again after it, or the
            // attempts spent in dispatch would be lost.
            budget = left;
            tykLookupResult result = tykApplyLookupAt(c, lookup);
            left = budget;
            if (!result.applied) {
                current++;
                continue;
            }
            std::int64_t end = std::int64_t(rangeEnd) + result.delta;
            // A ligature of three glyphs has delta -2 and draws the end in by two; an insertion
            // pushes it out. Clamping to the buffer's current count keeps later steps from reading
            // beyond it.
            rangeEnd = std::uint32_t(std::clamp<std::int64_t>(end, 0, buffer->count));
            std::int64_t cend = std::int64_t(c->contextEnd) + result.delta;
            // The lookahead limit moves with the text after the edit, or the glyphs visible as
            // context would change from one edit to the next.
            c->contextEnd = std::uint32_t(std::clamp<std::int64_t>(cend, 0, buffer->count));
            // The walk always moves on, whatever nested edits did to next.
            current = result.next > current ? result.next : current + 1;
        }
        budget = left;
        e = runEnd;
    }
    // Ends the hold taken before the loop. The loop has no early return, so the two calls stay
    // paired.
    tykGlyphBufferReleaseGap(buffer);
    return rangeEnd;
}

// Looks for the exact script tag and does not fall back to DFLT, unlike findLangSys. A missing
// table or an empty script list gives 0 without an error.
int tykFontHasScript(tykStatus* status, tykFont* font, int isGSUB, std::uint32_t script)
{
    tykTableReader* t = isGSUB ? font->gsub : font->gpos;
    if (!t)
        return 0;
    std::uint32_t scriptList = u16(t, status, 4);
    if (scriptList == 0)
        return 0;
    std::uint32_t count = u16(t, status, scriptList);
    for (std::uint32_t i = 0; i < count && *status == 0; i++)
        if (u32(t, status, scriptList + 2 + 6 * i) == script)
            return 1;
    return 0;
}

// Returns the number of carets, 0 when the glyph has none listed, or -1 on a read or format error.
std::int32_t tykFontLigatureCarets(tykStatus* status, tykFont* font, std::uint32_t glyph, std::int32_t* values,
                                   std::uint32_t capacity)
{
    tykTableReader* g = font->gdef;
    if (!g)
        return 0;
    std::uint32_t list = u16(g, status, 8);
    if (list == 0)
        return 0;
    if (u16(g, status, list + 2) == 0)
        return 0;
    // The coverage index of the glyph selects its entry in the offset array, which starts at byte
    // 4 of the list.
    std::uint32_t coverage = tykCoverageIndex(g, status, glyph, add(list, u16(g, status, list)));
    if (coverage == tykNotCovered)
        return *status != 0 ? -1 : 0;
    std::uint32_t ligGlyph = add(list, u16(g, status, add(list, 4ull + 2ull * coverage)));
    std::uint32_t caretCount = u16(g, status, ligGlyph);
    // With too little room nothing is written and the needed count is returned. A caller can pass
    // a capacity of 0 to learn the size; a result above capacity means values was not filled.
    if (capacity < caretCount)
        return *status != 0 ? -1 : std::int32_t(caretCount);
    for (std::uint32_t i = 0; i < caretCount; i++) {
        std::uint32_t caret = add(ligGlyph, u16(g, status, add(ligGlyph, 2ull + 2ull * i)));
        std::uint32_t format = u16(g, status, caret);
        // Formats 1 and 3 both hold a coordinate at offset 2, and only that coordinate is read.
        // Another format stores 0 and sets the status, so the whole call returns -1.
        if (format == 1 || format == 3) {
            values[i] = s16(g, status, add(caret, 2));
        } else {
            tykSetStatus(status, sites::kCaretFormat);
            values[i] = 0;
        }
    }
    return *status != 0 ? -1 : std::int32_t(caretCount);
}

} // namespace tyk
