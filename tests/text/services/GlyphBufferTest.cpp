// The glyph buffer: filling, copy-on-write attributes, editing, groups,
// replacements, counting and the cluster map, with every failure code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/text/GlyphBufferTest.h"
#include "text/services/layout/tykGlyphBuffer.h"
#include "text/services/sites/GlyphBufferSites.h"

namespace tyk {
namespace {

// Drives the glyph buffer through its public functions and checks glyph codes, boundary records,
// attributes and the status word after each kind of edit. A buffer of n glyphs has n + 1 boundary
// records, so most tests compare two things: the code string and the list of character indexes,
// end boundary included. Errors collect in the buffer's status, and while that is set later
// operations do nothing, so tests that provoke a failure clear it or switch to another buffer
// before going on. The last test replays random edits on two buffers, one with its gap held open
// and one without, and requires equal results.
class GlyphBuffer : public test::GlyphBufferTest {
protected:
    std::vector<std::uint32_t> indexes() const
    {
        std::vector<std::uint32_t> out;
        // Runs to count inclusively, because the last boundary lies behind the last glyph; an
        // empty buffer still yields one entry.
        for (std::uint32_t i = 0; i <= buffer->count; i++)
            out.push_back(tykGlyphCharacterIndex(buffer, i));
        return out;
    }
};

// One named scenario. The lambdas capture by reference and run later, so they work on the buffer
// as it stands after the loop's reset, not as it was when the table was built.
struct GlyphBufferEdge {
    const char* name;
    std::function<void()> run;
};

TEST_F(GlyphBuffer, EdgeCases)
{
    const GlyphBufferEdge cases[] = {
        {"setting an attribute to its current value never allocates",
         [&] {
             append(u"ab");
             std::size_t live = memory.live;
             std::size_t requests = memory.requests;
             // These four values are already the ones in the default attribute record, which fresh
             // glyphs share. Writing them must not give the glyph a record of its own.
             tykGlyphSetBaselines(buffer, 0, 0x0303);
             tykGlyphSetComponentCount(buffer, 0, 1);
             tykGlyphSetTrackingAfter(buffer, 0, 0);
             tykGlyphSetLeadingSpace(buffer, 1, 0);
             EXPECT_EQ(memory.live, live);
             // The request count is compared as well, since a record allocated and freed again
             // would leave the live count unchanged.
             EXPECT_EQ(memory.requests, requests);
             EXPECT_FALSE(tykGlyphOwnsAttr(buffer, 0));
             // The first real change makes the private copy: exactly one more live allocation.
             // Repeating the value afterwards adds nothing.
             tykGlyphSetTrackingAfter(buffer, 0, 5);
             EXPECT_TRUE(tykGlyphOwnsAttr(buffer, 0));
             EXPECT_EQ(memory.live, live + 1);
             tykGlyphSetTrackingAfter(buffer, 0, 5);
             EXPECT_EQ(memory.live, live + 1);
         }},
        {"expanding into three and joining again restores the count; the new boundaries",
         [&] {
             append(u"xyz", 10);
             const std::uint32_t three[] = {'S', 'T', 'U'};
             // Glyph 1 becomes three, so the count goes from 3 to 3 - 1 + 3 = 5 and two new
             // boundaries appear, at 2 and 3.
             tykGlyphBufferExpand(buffer, 1, three, 3);
             ASSERT_EQ(buffer->count, 5u);
             EXPECT_EQ(codes(), U"xSTUz");
             for (std::uint32_t i : {2u, 3u}) {
                 EXPECT_EQ(tykGlyphBreakClass(buffer, i), 1u);
                 // The new boundaries lie inside what was one character, so they carry index 0
                 // rather than a text position. The old boundaries on either side keep 11 and 12.
                 EXPECT_EQ(tykGlyphCharacterIndex(buffer, i), 0u);
                 EXPECT_EQ(tykGlyphLigatureLevel(buffer, i), 4u);
                 EXPECT_EQ(tykGlyphKerning(buffer, i), 1u);
                 EXPECT_EQ(buffer->aux[i].index & ~tykAuxIndexMask, 0u);
             }
             EXPECT_EQ(tykGlyphCharacterIndex(buffer, 1), 11u);
             EXPECT_EQ(tykGlyphCharacterIndex(buffer, 4), 12u);
             // Joining glyphs 1 to 3 drops exactly the two inner boundaries, which brings back 10,
             // 11, 12, 13.
             tykGlyphBufferLigateRange(buffer, 1, 4, 'y');
             EXPECT_EQ(buffer->count, 3u);
             EXPECT_EQ(codes(), U"xyz");
             EXPECT_EQ(indexes(), (std::vector<std::uint32_t>{10, 11, 12, 13}));
         }},
        {"deleting the first glyph keeps the first boundary record",
         [&] {
             append(u"abc", 4);
             tykGlyphSetKerning(buffer, 0, 1);
             // Deleting glyph 0 drops boundary 1 instead of boundary 0: from 4, 5, 6, 7 the 5
             // goes, and the kerning value set on the first boundary survives. For later glyphs it
             // is the glyph's own boundary that goes.
             tykGlyphBufferDelete(buffer, 0);
             EXPECT_EQ(codes(), U"bc");
             EXPECT_EQ(tykGlyphCharacterIndex(buffer, 0), 4u);
             EXPECT_EQ(tykGlyphKerning(buffer, 0), 1u);
             EXPECT_EQ(tykGlyphCharacterIndex(buffer, 1), 6u);
             EXPECT_EQ(tykGlyphCharacterIndex(buffer, 2), 7u);
         }},
        {"a cluster map with one entry answers -1",
         [&] {
             append(u"a");
             buffer->aux[0].index |= tykAuxClusterStart;
             // The end of the range is itself a boundary that is looked at, so the range 0 to 0
             // still covers boundary 0 and gives one entry.
             tykClusterMapBuild(buffer, 0, 0, 4);
             ASSERT_EQ(buffer->clusterMapCount, 1u);
             for (std::uint32_t kind : {0u, 1u})
                 for (std::uint32_t index : {0u, 1u, 5u}) {
                     // A lone entry has no neighbour on either side, whether the index asked for
                     // is the entry itself or lies beyond it.
                     EXPECT_EQ(tykClusterMapNext(buffer, index, kind), -1);
                     EXPECT_EQ(tykClusterMapPrevious(buffer, index, kind), -1);
                 }
         }},
    };
    for (const GlyphBufferEdge& edge : cases) {
        SCOPED_TRACE(edge.name);
        // Each case needs a fresh buffer, because a status or an owned record left by one would
        // change what the next one sees.
        reset();
        edge.run();
        EXPECT_EQ(buffer->status, 0u);
    }
}

TEST_F(GlyphBuffer, AppendTextFillsRecordsAndBoundaries)
{
    append(u"a\U0001F600b", 100);
    ASSERT_EQ(buffer->count, 3u);
    EXPECT_EQ(codes(), U"a\U0001F600b");
    // The middle character takes two UTF-16 units, so its glyph spans 101 to 103. Indexes count
    // units of text, not glyphs.
    EXPECT_EQ(indexes(), (std::vector<std::uint32_t>{100, 101, 103, 104}));
    for (std::uint32_t i = 0; i < 3; i++) {
        const tykGlyph& g = buffer->records[i];
        EXPECT_EQ(g.bits, 0u);
        EXPECT_EQ(g.fontSize, 2048);
        // Nine bits are set: the script field at its maximum of 127 and the trim class at its
        // maximum of 3, which the next two lines read back.
        EXPECT_EQ(g.bits2, 0x1FC03u);
        EXPECT_EQ(tykGlyphTrimClass(buffer, i), 3u);
        EXPECT_EQ(tykGlyphScript(buffer, i), 127u);
        // A pointer comparison: new glyphs refer to the one shared default record and hold no
        // copy.
        EXPECT_EQ(g.attr, tykGlyphAttrDefault());
        EXPECT_EQ(buffer->aux[i].index, tykAuxMayEndLine | (100 + (i == 0 ? 0 : i == 1 ? 1 : 3)));
        EXPECT_EQ(buffer->aux[i].flags, 0x82u);
    }
    EXPECT_EQ(buffer->aux[3].flags, 0x82u);
    // Unlike the boundaries before glyphs, the end boundary has no bits set above its index, not
    // even the one that allows a line end.
    EXPECT_EQ(buffer->aux[3].index & ~tykAuxIndexMask, 0u);
    // A second append continues after the first.
    append(u"c", 104);
    EXPECT_EQ(codes(), U"a\U0001F600bc");
    // The old end boundary at index 3 now stands before the new glyph, and the new end is 105.
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 3), 104u);
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 4), 105u);
    EXPECT_EQ(tykGlyphLigatureLevel(buffer, 3), 2u);
    EXPECT_EQ(tykGlyphKerning(buffer, 3), 2u);
}

TEST_F(GlyphBuffer, AppendingNothingStillGivesTheEndBoundary)
{
    append(u"", 7);
    EXPECT_EQ(buffer->status, 0u);
    EXPECT_EQ(buffer->count, 0u);
    // Even with no glyphs the boundary array must exist, as the end boundary at 7 has to be stored
    // somewhere.
    ASSERT_NE(buffer->aux, nullptr);
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 0), 7u);
    append(u"a", 7);
    EXPECT_EQ(codes(), U"a");
}

TEST_F(GlyphBuffer, AppendTextFailures)
{
    // A decoder failure stops with kind 3 and appends nothing.
    auto failing = [](const void*, std::uint32_t* position, std::uint32_t) -> std::int32_t {
        // Starting at position 0, the first call returns 'x' and the second returns -1. One
        // character has thus been decoded before the failure, and the count of 0 below shows that
        // it was not kept.
        return (*position)++ == 1 ? -1 : 'x';
    };
    tykGlyphBufferAppendText(buffer, nullptr, 0, 3, failing, 0);
    EXPECT_EQ(buffer->status, sites::kGlyphBufferDecoder);
    EXPECT_EQ(buffer->count, 0u);

    // An end index beyond 28 bits is refused instead of wrapping.
    buffer->status = 0;
    // Two units from maximum - 2 end exactly on the maximum, the last index that is accepted. One
    // more unit starting there would end past it.
    append(u"ab", tykMaxCharacterIndex - 2);
    EXPECT_EQ(buffer->status, 0u);
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 2), tykMaxCharacterIndex);
    append(u"c", tykMaxCharacterIndex);
    EXPECT_EQ(tykStatusKind(buffer->status), tykKindInvalidArgument);
    EXPECT_EQ(buffer->count, 2u);
    // The refused append must not have moved the end boundary either.
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 2), tykMaxCharacterIndex);

    // A set status makes every operation do nothing.
    append(u"d");
    // This append starts at index 0 and would fit, so only the status left by the refused one can
    // have stopped it.
    EXPECT_EQ(buffer->count, 2u);
}

TEST_F(GlyphBuffer, AllocationFailuresReportTheirCodes)
{
    // Prepare runs with allocation working and fail runs with the next request refused, so prepare
    // must already have done every allocation that comes before the one under test.
    struct Case {
        const char* name;
        std::uint32_t code;
        std::function<void(tykGlyphBuffer*)> prepare;
        std::function<void(tykGlyphBuffer*)> fail;
    };
    const std::uint32_t two[] = {'S', 'S'};
    const Case cases[] = {
        {"reserve records", sites::kGlyphBufferReserveRecords, [](tykGlyphBuffer*) {},
         [](tykGlyphBuffer* b) { tykGlyphBufferReserve(b, 10); }},
        {"attribute record", sites::kGlyphAttrOwn, [&](tykGlyphBuffer* b) { append(u"a", 0, b); },
         [](tykGlyphBuffer* b) { tykGlyphSetXPlacement(b, 0, 3); }},
        {"graphic box", sites::kGlyphGraphicBox, [&](tykGlyphBuffer* b) { append(u"a", 0, b); },
         [](tykGlyphBuffer* b) { tykGlyphSetGraphicBox(b, 0, 0, 1, 2, 3); }},
        {"group record", sites::kGlyphGroupRecord, [&](tykGlyphBuffer* b) { append(u"a", 0, b); },
         [](tykGlyphBuffer* b) {
             // The glyph still shares the default attributes here, yet the code expected is that
             // of the group record: it is requested before the glyph's own attribute record. The
             // graphic box case relies on the same order.
             const std::int32_t record[8] = {};
             tykGlyphSetGroupRecord(b, 0, record);
         }},
        {"component list", sites::kGlyphComponentList,
         [&](tykGlyphBuffer* b) {
             append(u"ab", 0, b);
             // Without a cluster start on the inner boundary the join would store no component
             // list, and nothing would be allocated.
             b->aux[1].index |= tykAuxClusterStart;
             tykGlyphSetXPlacement(b, 0, 1);  // owns its record: only the list is allocated
         },
         [](tykGlyphBuffer* b) { tykGlyphBufferLigateRange(b, 0, 2, 'x'); }},
        {"cluster map", sites::kClusterMapBuild, [&](tykGlyphBuffer* b) { append(u"a", 0, b); },
         [](tykGlyphBuffer* b) { tykClusterMapBuild(b, 0, 1, 2); }},
        {"expand copies", sites::kGlyphAttrOwn,
         [&](tykGlyphBuffer* b) {
             append(u"abc", 0, b);
             // Only a glyph with its own record has something to copy when it is expanded.
             tykGlyphSetXPlacement(b, 1, 1);
             // Room for the fourth glyph is made beforehand; otherwise growing the arrays would be
             // the first request, and the code would be that of the reserve.
             tykGlyphBufferReserve(b, 8);
         },
         [&](tykGlyphBuffer* b) { tykGlyphBufferExpand(b, 1, two, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tykStatus s = 0;
        // Every case gets its own buffer, so the status it ends with cannot block the next case.
        tykGlyphBuffer* b = tykGlyphBufferCreate(&memory, &s);
        c.prepare(b);
        ASSERT_EQ(b->status, 0u);
        std::uint32_t count = b->count;
        std::u32string before = codes(b);
        // Counts from this call: 1 refuses the very next request and 2 lets one through first.
        memory.failAfter(1);
        c.fail(b);
        memory.neverFail();
        EXPECT_EQ(b->status, c.code);
        // A failed operation must leave the glyphs as they were, so the count and codes are
        // compared with those taken just before it.
        EXPECT_EQ(b->count, count);
        EXPECT_EQ(codes(b), before);
        tykGlyphBufferDestroy(b);
    }
    // Creation reports in the caller's status word.
    tykStatus s = 0;
    memory.failAfter(1);
    EXPECT_EQ(tykGlyphBufferCreate(&memory, &s), nullptr);
    EXPECT_EQ(s, sites::kGlyphBufferCreate);
    // The boundary array has its own code.
    memory.neverFail();
    s = 0;
    tykGlyphBuffer* b = tykGlyphBufferCreate(&memory, &s);
    // The first request, for the records, succeeds and the second, for the boundaries, fails.
    memory.failAfter(2);
    tykGlyphBufferReserve(b, 4);
    EXPECT_EQ(b->status, sites::kGlyphBufferReserveAux);
    // Capacity may grow only once both arrays exist. Raising it after the first would let later
    // edits write boundaries that have no storage.
    EXPECT_EQ(b->capacity, 0u);
    memory.neverFail();
    tykGlyphBufferDestroy(b);
}

TEST_F(GlyphBuffer, ReserveOfAHugeCountFailsAndLeavesTheBuffer)
{
    append(u"ab");
    tykGlyph* records = buffer->records;
    std::uint32_t capacity = buffer->capacity;
    tykGlyphBufferReserve(buffer, 0xFFFFFFFFu);
    // Only the kind of the status is compared here, not the exact site that reported it.
    EXPECT_EQ(tykStatusKind(buffer->status), tykKindOutOfMemory);
    EXPECT_EQ(buffer->records, records);
    EXPECT_EQ(buffer->capacity, capacity);
    EXPECT_EQ(buffer->count, 2u);
    // The glyphs can still be read while the status is set; it is the editing that stops.
    EXPECT_EQ(codes(), U"ab");
}

TEST_F(GlyphBuffer, AccessorsKeepTheirFieldsApart)
{
    append(u"a");
    // A getter and setter pair with the largest value its field can hold. Every maximum is a run
    // of one bits, so writing it and then 0 flips each bit of the field both ways.
    struct Field {
        const char* name;
        std::uint32_t (*get)(const tykGlyphBuffer*, std::uint32_t);
        void (*set)(tykGlyphBuffer*, std::uint32_t, std::uint32_t);
        std::uint32_t max;
    };
    const Field fields[] = {
        {"kind", tykGlyphKind, tykGlyphSetKind, 7},
        {"level", tykGlyphLevel, tykGlyphSetLevel, 127},
        {"line level", tykGlyphLineLevel, tykGlyphSetLineLevel, 127},
        {"rotation", tykGlyphRotation, tykGlyphSetRotation, 7},
        {"justification", tykGlyphJustificationClass, tykGlyphSetJustificationClass, 255},
        {"zero advance", tykGlyphZeroAdvance, tykGlyphSetZeroAdvance, 1},
        {"invisible", tykGlyphInvisible, tykGlyphSetInvisible, 1},
        {"fallback", tykGlyphFallbackFont, tykGlyphSetFallbackFont, 1},
        {"trim", tykGlyphTrimClass, tykGlyphSetTrimClass, 3},
        {"case mark", tykGlyphCaseMark, tykGlyphSetCaseMark, 3},
        {"digit case", tykGlyphDigitCase, tykGlyphSetDigitCase, 3},
        {"digit width", tykGlyphDigitWidth, tykGlyphSetDigitWidth, 3},
        {"slashed zero", tykGlyphSlashedZero, tykGlyphSetSlashedZero, 1},
        {"position pending", tykGlyphDefaultPositionPending, tykGlyphSetDefaultPositionPending, 1},
        {"script", tykGlyphScript, tykGlyphSetScript, 127},
        {"shaping form", tykGlyphShapingForm, tykGlyphSetShapingForm, 255},
        {"character index", tykGlyphCharacterIndex, tykGlyphSetCharacterIndex, tykMaxCharacterIndex},
        {"cluster start", tykGlyphClusterStart, tykGlyphSetClusterStart, 1},
        {"word boundary", tykGlyphWordBoundary, tykGlyphSetWordBoundary, 1},
        {"may end line", tykGlyphMayEndLine, tykGlyphSetMayEndLine, 1},
        {"ligature level", tykGlyphLigatureLevel, tykGlyphSetLigatureLevel, 7},
        {"break class", tykGlyphBreakClass, tykGlyphSetBreakClass, 3},
        {"line end", tykGlyphLineEnd, tykGlyphSetLineEnd, 1},
        {"kerning", tykGlyphKerning, tykGlyphSetKerning, 3},
        {"attached", tykGlyphAttached, tykGlyphSetAttached, 1},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        // A snapshot of all the fields, including the one under test. It is compared after the old
        // value is back, so a setter that spills into a neighbour, or does not restore its own
        // field, shows up under the name of the field that changed.
        std::vector<std::uint32_t> others;
        for (const Field& g : fields)
            others.push_back(g.get(buffer, 0));
        std::uint32_t old = f.get(buffer, 0);
        f.set(buffer, 0, f.max);
        EXPECT_EQ(f.get(buffer, 0), f.max);
        f.set(buffer, 0, 0);
        EXPECT_EQ(f.get(buffer, 0), 0u);
        f.set(buffer, 0, old);
        for (std::size_t k = 0; k < others.size(); k++)
            EXPECT_EQ(fields[k].get(buffer, 0), others[k]) << fields[k].name;
    }
    // Attribute fields.
    tykGlyphSetBaselineShift(buffer, 0, -5);
    // Index and count are set in turn to show that neither disturbs the other: after index 3 the
    // count is still its default 1, and after count 4 the index is still 3.
    tykGlyphSetComponentIndex(buffer, 0, 3);
    EXPECT_EQ(tykGlyphComponentCount(buffer, 0), 1u);
    EXPECT_EQ(tykGlyphComponentIndex(buffer, 0), 3u);
    tykGlyphSetComponentCount(buffer, 0, 4);
    EXPECT_EQ(tykGlyphComponentIndex(buffer, 0), 3u);
    EXPECT_EQ(tykGlyphComponentCount(buffer, 0), 4u);
    EXPECT_EQ(tykGlyphBaselineShift(buffer, 0), -5);
    EXPECT_EQ(tykGlyphBaselines(buffer, 0), 0x0303u);
    // The default stays untouched.
    EXPECT_EQ(tykGlyphAttrDefault()->components, 0x10000u);
    EXPECT_EQ(tykGlyphAttrDefault()->baselineShift, 0);
}

TEST_F(GlyphBuffer, MoveOneAndTwoGlyphs)
{
    // Moves the glyphs from first up to end so that they stand before target, where target is a
    // boundary counted before anything moves. Moving glyph 1 to target 4 in "abcdef" therefore
    // puts b before e, at position 3. The character indexes may end up repeated or out of order:
    // moving d and e before b gives 0, 1, 4, 3, 2, 5, 6, where 4 is the boundary between d and e
    // and 2 is the one between b and c.
    struct Case {
        const char* name;
        std::uint32_t first, end, target;
        std::u32string glyphs;
        std::vector<std::uint32_t> boundaries;
    };
    // Boundaries of "abcdef" are 0..6; the letters say where the glyphs went.
    // The records at the target and target + m keep their contents, the
    // ones between move with the glyphs, and a pair's inner record lands
    // between its two glyphs.
    const Case cases[] = {
        {"one glyph back", 3, 4, 1, U"adbcef", {0, 1, 2, 2, 4, 5, 6}},
        {"one glyph to its left neighbour's place", 3, 4, 2, U"abdcef", {0, 1, 2, 3, 4, 5, 6}},
        {"a pair back", 3, 5, 1, U"adebcf", {0, 1, 4, 3, 2, 5, 6}},
        {"one glyph forward", 1, 2, 4, U"acdbef", {0, 1, 3, 3, 4, 5, 6}},
        {"a pair forward", 1, 3, 5, U"adebcf", {0, 1, 4, 3, 2, 5, 6}},
        {"target inside does nothing", 1, 3, 2, U"abcdef", {0, 1, 2, 3, 4, 5, 6}},
        {"target at the end of the pair does nothing", 1, 3, 3, U"abcdef", {0, 1, 2, 3, 4, 5, 6}},
        {"to the paragraph end", 0, 1, 6, U"bcdefa", {0, 2, 3, 4, 5, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        append(u"abcdef");
        tykGlyphBufferMove(buffer, c.first, c.end, c.target);
        EXPECT_EQ(codes(), c.glyphs);
        EXPECT_EQ(indexes(), c.boundaries);
    }
}

TEST_F(GlyphBuffer, LigateBuildsComponentLists)
{
    append(u"f i x");
    // Glyphs f, space, i: the inner boundaries before ' ' and 'i' are cluster starts.
    for (std::uint32_t i = 0; i <= buffer->count; i++)
        buffer->aux[i].index |= tykAuxClusterStart;
    tykGlyphSetInvisible(buffer, 1, 1);
    // Position 1, the space, is left out on purpose: a ligature may be formed across glyphs that
    // do not take part in it.
    const std::uint32_t positions[] = {0, 2};
    tykGlyphBufferLigate(buffer, positions, 2, 0xFB01);
    EXPECT_EQ(codes(), U"\uFB01  x");
    const std::uint32_t* list = tykGlyphComponentList(buffer, 0);
    ASSERT_NE(list, nullptr);
    // The first word counts the inner boundaries n, then n + 1 visibility words alternate with the
    // n boundaries. That makes 2n + 2 words: six here, and eight once the list has grown to three
    // boundaries.
    ASSERT_EQ(list[0], 2u);
    // f (visible), boundary before ' ', ' ' (invisible), boundary before i, i.
    EXPECT_EQ(list[1], 1u);
    EXPECT_EQ(list[2] & tykAuxIndexMask, 1u);
    EXPECT_EQ(list[3], 0u);
    EXPECT_EQ(list[4] & tykAuxIndexMask, 2u);
    EXPECT_EQ(list[5], 1u);
    // The unlisted space moved behind the ligature; i's boundary went with i.
    EXPECT_EQ(indexes(), (std::vector<std::uint32_t>{0, 1, 3, 4, 5}));

    // Joining the ligature again splices its list into the new one.
    tykGlyphBufferLigateRange(buffer, 0, 2, 0xE000);
    // The pointer has to be fetched again, because the join has put a longer list in place.
    list = tykGlyphComponentList(buffer, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list[0], 3u);
    EXPECT_EQ(list[1], 1u);
    EXPECT_EQ(list[3], 0u);
    EXPECT_EQ(list[5], 1u);  // the old final flags, then the space's boundary
    EXPECT_EQ(list[6] & tykAuxIndexMask, 1u);
    EXPECT_EQ(list[7], 0u);  // the space is invisible
    // Zero advance is the AND of the joined glyphs.
    EXPECT_EQ(tykGlyphZeroAdvance(buffer, 0), 0u);

    // A join without inner boundaries stores nothing.
    reset();
    append(u"ab");
    // With the flag on both glyphs the result keeps it. The joins above had no such flag and gave
    // 0.
    tykGlyphSetZeroAdvance(buffer, 0, 1);
    tykGlyphSetZeroAdvance(buffer, 1, 1);
    tykGlyphBufferLigateRange(buffer, 0, 2, 'c');
    // The inner boundary was not marked as a cluster start after the append, so there is no list
    // to keep and the glyph goes on sharing the default attributes.
    EXPECT_EQ(tykGlyphComponentList(buffer, 0), nullptr);
    EXPECT_FALSE(tykGlyphOwnsAttr(buffer, 0));
    EXPECT_EQ(tykGlyphZeroAdvance(buffer, 0), 1u);
    const std::uint32_t one[] = {0};
    // A single position has nothing to join, so this is a plain substitution of the glyph code.
    tykGlyphBufferLigate(buffer, one, 1, 'd');
    EXPECT_EQ(codes(), U"d");
}

TEST_F(GlyphBuffer, ExpandCopiesOwnAttributeRecords)
{
    append(u"ab");
    tykGlyphSetXPlacement(buffer, 0, 7);
    const std::uint32_t codes3[] = {'F', 'F', 'I'};
    tykGlyphBufferExpand(buffer, 0, codes3, 3);
    EXPECT_EQ(codes(), U"FFIb");
    for (std::uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(tykGlyphXPlacement(buffer, i), 7);
    // Equal values but separate records: a shared one would let a later change to one glyph show
    // up on the others, and would have more than one owner.
    EXPECT_NE(buffer->records[0].attr, buffer->records[1].attr);
    EXPECT_NE(buffer->records[1].attr, buffer->records[2].attr);
    EXPECT_EQ(tykGlyphCharacterIndex(buffer, 3), 1u);
    const std::uint32_t single[] = {'G'};
    // Expanding to one glyph replaces the code in place and leaves the count at 4.
    tykGlyphBufferExpand(buffer, 3, single, 1);
    EXPECT_EQ(codes(), U"FFIG");
    // A graphic is not expanded: its copies would share its box.
    tykGlyphSetKind(buffer, 3, tykGlyphGraphic);
    tykGlyphSetGraphicBox(buffer, 3, 0, 1, 2, 3);
    tykGlyphBufferExpand(buffer, 3, codes3, 3);
    EXPECT_EQ(tykStatusKind(buffer->status), tykKindInvalidArgument);
    EXPECT_EQ(buffer->count, 4u);
    buffer->status = 0;
}

TEST_F(GlyphBuffer, GroupsNestAndCount)
{
    append(u"abcde");
    tykGlyphSetXPlacement(buffer, 1, 9);
    // Glyphs 1 to 3 move into a nested buffer and one group glyph takes their place, so 5 becomes
    // 5 - 3 + 1 = 3.
    tykGlyphBufferMakeGroup(buffer, 1, 4);
    ASSERT_EQ(buffer->count, 3u);
    EXPECT_EQ(tykGlyphKind(buffer, 1), tykGlyphGroup);
    tykGlyphBuffer* nested = tykGlyphGroupContent(buffer, 1);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(codes(nested), U"bcd");
    EXPECT_EQ(tykGlyphCharacterIndex(nested, 0), 1u);
    // The nested buffer has its own end boundary, equal to the one that follows the group outside.
    // The inner boundaries 2 and 3 are found only inside.
    EXPECT_EQ(tykGlyphCharacterIndex(nested, 3), 4u);
    EXPECT_EQ(tykGlyphGroupRecordOf(buffer, 1), nullptr);
    EXPECT_EQ(tykGlyphXPlacement(buffer, 1), 9);  // its own copy of the first member's record
    EXPECT_NE(buffer->records[1].attr, nested->records[0].attr);
    EXPECT_EQ(indexes(), (std::vector<std::uint32_t>{0, 1, 4, 5}));
    // Counting goes into the group: a, then b, c, d inside, then e.
    EXPECT_EQ(tykGlyphCount(buffer, 0, buffer->count), 5u);
    const std::int32_t record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    tykGlyphSetGroupRecord(buffer, 1, record);
    EXPECT_EQ(tykGlyphGroupRecordOf(buffer, 1)->words[7], 8);
    // Groups in groups.
    tykGlyphBufferMakeGroup(buffer, 0, 2);
    EXPECT_EQ(buffer->count, 2u);
    EXPECT_EQ(tykGlyphCount(buffer, 0, buffer->count), 5u);
    // A graphic's box.
    tykGlyphSetKind(buffer, 1, tykGlyphGraphic);
    tykGlyphSetGraphicBox(buffer, 1, 1, 2, 3, 4);
    // A second call on the same glyph replaces the first box, so the last value of this call is
    // the one read back.
    tykGlyphSetGraphicBox(buffer, 1, 5, 6, 7, 8);
    EXPECT_EQ(tykGlyphGraphicBox(buffer, 1)->under, 8);
}

TEST_F(GlyphBuffer, WidthSumSkipsJustificationClassTwo)
{
    append(u"abc");
    for (std::uint32_t i = 0; i < 3; i++) {
        tykGlyphSetAdvance(buffer, i, 100 * std::int32_t(i + 1));
        tykGlyphSetTrailingSpace(buffer, i, 1);
    }
    tykGlyphSetLeadingSpace(buffer, 0, 10);
    tykGlyphSetJustificationClass(buffer, 1, 2);
    // Glyph 1 is left out completely, its trailing space included: 10 + 100 + 1 for the first
    // glyph and 300 + 1 for the third make 412.
    EXPECT_EQ(tykGlyphWidthSum(buffer, 0, 3), 10 + 100 + 1 + 300 + 1);
    EXPECT_EQ(tykGlyphWidthSum(buffer, 2, 3), 301);
    // Two such advances exceed 32 bits. The sum must stop at the largest value instead of wrapping
    // to a negative width.
    tykGlyphSetAdvance(buffer, 0, INT32_MAX);
    tykGlyphSetAdvance(buffer, 2, INT32_MAX);
    EXPECT_EQ(tykGlyphWidthSum(buffer, 0, 3), INT32_MAX);
}

TEST_F(GlyphBuffer, ReplaceAndRestore)
{
    append(u"abcd");
    tykGlyphSetXPlacement(buffer, 1, 4);
    tykGlyphSetKerning(buffer, 2, 1);
    tykStatus s = 0;
    tykGlyphBuffer* alternative = tykGlyphBufferCreate(&memory, &s);
    append(u"XYZ", 50, alternative);
    tykGlyphSetYPlacement(alternative, 1, 6);
    tykGlyphSetKind(alternative, 2, tykGlyphGraphic);
    tykGlyphSetGraphicBox(alternative, 2, 1, 2, 3, 4);
    // The result is the change in glyph count: three in for two out gives 1.
    EXPECT_EQ(tykGlyphBufferReplace(buffer, 1, 3, alternative, 0, 3), 1);
    EXPECT_EQ(codes(), U"aXYZd");
    // The outer boundaries 1 and 3 stay those of the buffer, and only the inner ones, 51 and 52,
    // come from the alternative. Its own edges at 50 and 53 are dropped.
    EXPECT_EQ(indexes(), (std::vector<std::uint32_t>{0, 1, 51, 52, 3, 4}));
    const tykGlyphAttr* attr = buffer->records[1].attr;
    // The first inserted glyph carries what is needed to undo the step: the glyphs taken out and
    // the number put in their place.
    ASSERT_NE(attr->replaced, nullptr);
    EXPECT_EQ(attr->alternativeCount, 3u);
    EXPECT_EQ(codes(attr->replaced), U"bc");
    EXPECT_EQ(tykGlyphYPlacement(buffer, 2), 6);
    EXPECT_EQ(tykGlyphGraphicBox(buffer, 3)->over, 3);
    // The alternative no longer owns what it gave away.
    tykGlyphBufferDestroy(alternative);

    // A second level over the first.
    alternative = tykGlyphBufferCreate(&memory, &s);
    append(u"Q", 70, alternative);
    // Q replaces X and Y, two glyphs of the first alternative, and Z stays. One in for two out
    // gives -1.
    EXPECT_EQ(tykGlyphBufferReplace(buffer, 1, 3, alternative, 0, 1), -1);
    tykGlyphBufferDestroy(alternative);
    EXPECT_EQ(codes(), U"aQZd");

    // Takes back only the newer replacement: X and Y return in place of Q, and the first
    // replacement is still in force.
    EXPECT_EQ(tykGlyphBufferRestore(buffer, 1, false), 1);
    EXPECT_EQ(codes(), U"aXYZd");
    EXPECT_EQ(tykGlyphBufferRestore(buffer, 1, true), -1);
    EXPECT_EQ(codes(), U"abcd");
    EXPECT_EQ(indexes(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    // The attribute set on b and the kerning on the boundary between b and c were put away with
    // the glyphs, so they return as well.
    EXPECT_EQ(tykGlyphXPlacement(buffer, 1), 4);
    EXPECT_EQ(tykGlyphKerning(buffer, 2), 1u);
    // Nothing is left to undo at this glyph, so the count does not change.
    EXPECT_EQ(tykGlyphBufferRestore(buffer, 1, true), 0);
}

TEST_F(GlyphBuffer, RemoveBetweenAndDelete)
{
    append(u"abcdef");
    // Both ends stay: glyphs 2 and 3 go while b at 1 and e at 4 remain. Boundaries 2 and 3 go with
    // them, and e keeps index 4.
    tykGlyphBufferRemoveBetween(buffer, 1, 4);
    EXPECT_EQ(codes(), U"abef");
    EXPECT_EQ(indexes(), (std::vector<std::uint32_t>{0, 1, 4, 5, 6}));
    // Gives the glyph a record of its own, so that the deletion has one to deal with.
    tykGlyphSetXPlacement(buffer, 3, 2);
    tykGlyphBufferDelete(buffer, 3);
    EXPECT_EQ(codes(), U"abe");
    EXPECT_EQ(indexes(), (std::vector<std::uint32_t>{0, 1, 4, 6}));
    tykGlyphBufferDelete(buffer, 1);
    EXPECT_EQ(indexes(), (std::vector<std::uint32_t>{0, 4, 6}));
    tykGlyphBufferDelete(buffer, 7);  // out of range: nothing
    EXPECT_EQ(buffer->count, 2u);
}

TEST_F(GlyphBuffer, ClusterMapSearches)
{
    append(u"abcdefgh", 10);
    // Cluster starts at 10, 12, 13, 16, end 18; word boundaries at 10, 13, 18.
    for (std::uint32_t i : {0u, 2u, 3u, 6u, 8u})
        buffer->aux[i].index |= tykAuxClusterStart;
    for (std::uint32_t i : {0u, 3u, 8u})
        buffer->aux[i].index |= tykAuxWordBoundary;
    // The last argument to the range is a boundary, so the end at 18 is entered too and the five
    // marked boundaries give five entries.
    tykClusterMapBuild(buffer, 0, buffer->count, 5);
    ASSERT_EQ(buffer->clusterMapCount, 5u);
    // Kind 0 searches all the cluster starts and kind 1 only those that are also word boundaries.
    // From 12, the next entry is 13 for both, but the next after 13 is 16 for kind 0 and 18 for
    // kind 1.
    struct Case {
        std::uint32_t index, kind;
        std::int32_t next, previous;
    };
    // An index between two entries finds the one on each side: 11 gives 12 and 10. An index before
    // the first or after the last entry, such as 9 or 19, gives -1 both ways.
    const Case cases[] = {
        {10, 0, 12, -1}, {11, 0, 12, 10}, {12, 0, 13, 10}, {15, 0, 16, 13}, {17, 0, 18, 16},
        {18, 0, -1, 16}, {9, 0, -1, -1},  {19, 0, -1, -1}, {10, 1, 13, -1}, {12, 1, 13, 10},
        {13, 1, 18, 10}, {17, 1, 18, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << " kind " << c.kind);
        EXPECT_EQ(tykClusterMapNext(buffer, c.index, c.kind), c.next);
        EXPECT_EQ(tykClusterMapPrevious(buffer, c.index, c.kind), c.previous);
    }
    // Groups are replaced by the boundaries of their content.
    tykGlyphBufferMakeGroup(buffer, 2, 5);
    tykClusterMapBuild(buffer, 0, buffer->count, 16);
    std::vector<std::uint32_t> map;
    // Entries keep flag bits above the index, which are masked off before comparing.
    for (std::uint32_t k = 0; k < buffer->clusterMapCount; k++)
        map.push_back(buffer->clusterMap[k] & tykAuxIndexMask);
    EXPECT_EQ(map, (std::vector<std::uint32_t>{10, 12, 13, 16, 18}));
}

} // namespace
} // namespace tyk

namespace tyk {
namespace {

// Edits made while the buffer holds its gap (as the lookup walk and
// paragraph shaping do) give the same glyphs, boundaries and attributes as
// the same edits on a buffer that closes its gap after each one: checked
// through the accessors while the gap is open and byte for byte after it
// closes. Random edit sequences mostly move forwards, with some backwards.
TEST_F(GlyphBuffer, HeldGapGivesTheSameBufferAsImmediateEdits)
{
    // Counts the views taken while the gap was open with glyphs behind it. Without this the test
    // could pass although no view ever had to step over a gap.
    std::uint32_t viewsOverAGap = 0;
    for (std::uint32_t seed = 1; seed <= 40; seed++) {
        std::uint32_t state = seed;
        auto next = [&](std::uint32_t n) {
            state = state * 1103515245u + 12345u;
            // The low bits of this generator repeat after a short period, so they are shifted out.
            // The sequence depends on the seed alone, so the seed and step printed on a failure
            // are enough to repeat it.
            return (state >> 8) % n;
        };
        reset();
        tykGlyphBuffer* plain = tykGlyphBufferCreate(&memory, &status);
        std::u16string text;
        for (std::uint32_t i = 0; i < 300; i++)
            text.push_back(char16_t(u'a' + next(26)));
        append(text);
        append(text, 0, plain);
        // Marks every third boundary as a cluster start, in both buffers, so that some joins store
        // a component list and others do not.
        for (std::uint32_t i = 0; i < buffer->count; i += 3) {
            tykGlyphSetClusterStart(buffer, i, 1);
            tykGlyphSetClusterStart(plain, i, 1);
        }
        // Held only after the filling, so from here on the edits leave the gap open wherever they
        // worked.
        tykGlyphBufferHoldGap(buffer);
        std::uint32_t at = 0;
        for (std::uint32_t step = 0; step < 200 && buffer->count > 4; step++) {
            // One step in four jumps to a random glyph, forwards or backwards; the others advance
            // by 0 to 2, stopping at the last glyph. With 10 glyphs, 2 on from 8 gives 9.
            at = next(4) == 0 ? next(buffer->count) : std::min(at + next(3), buffer->count - 1);
            std::uint32_t room = buffer->count - at;
            std::uint32_t code = 0x100 + step;
            // Each step has its own codes: 256 to 455, 1256 to 1455 and 2256 to 2455, none of them
            // a letter of the text. A glyph in the wrong place therefore cannot pass for another.
            std::uint32_t codes[3] = {code, code + 1000, code + 2000};
            switch (next(6)) {
            case 0:
                tykGlyphBufferDelete(buffer, at);
                tykGlyphBufferDelete(plain, at);
                break;
            case 1: {
                std::uint32_t n = 1 + next(3);
                tykGlyphBufferExpand(buffer, at, codes, n);
                tykGlyphBufferExpand(plain, at, codes, n);
                break;
            }
            case 2: {
                // Cut to what is left of the buffer; room is at least 1, so at least one glyph is
                // always covered.
                std::uint32_t end = at + std::min(room, 1 + next(3));
                tykGlyphBufferLigateRange(buffer, at, end, code);
                tykGlyphBufferLigateRange(plain, at, end, code);
                break;
            }
            case 3:
                if (room >= 4) {
                    // Leaves out the glyph at at + 1, which has to move behind the ligature; that
                    // is why four glyphs are needed.
                    std::uint32_t positions[3] = {at, at + 2, at + 3};
                    tykGlyphBufferLigate(buffer, positions, 3, code);
                    tykGlyphBufferLigate(plain, positions, 3, code);
                }
                break;
            case 4: {
                // Target and end are drawn once, before either call, so both buffers get the same
                // move. The target can be any boundary, the end included, or one inside the range,
                // which moves nothing.
                std::uint32_t target = next(buffer->count + 1);
                std::uint32_t end = at + 1 + next(2);
                tykGlyphBufferMove(buffer, at, end, target);
                tykGlyphBufferMove(plain, at, end, target);
                break;
            }
            default:
                tykGlyphSetXPlacement(buffer, at, std::int32_t(step));
                tykGlyphSetXPlacement(plain, at, std::int32_t(step));
                tykGlyphSetComponentIndex(buffer, at, step & 7);
                tykGlyphSetComponentIndex(plain, at, step & 7);
                break;
            }
            // Must hold before the loops below, which use one count to index both buffers.
            ASSERT_EQ(buffer->count, plain->count) << seed << " " << step;
            ASSERT_EQ(plain->gapSize, 0u);
            // A view taken after the edit finds every glyph where the buffer's
            // own accessors do, on either side of the gap.
            const tykGlyphView view(buffer);
            viewsOverAGap += view.gapSize != 0 && view.gapStart < buffer->count;
            for (std::uint32_t i = 0; i <= buffer->count; i++) {
                // While the gap is open, glyph i may be stored further along, so the slot has to
                // be looked up. The plain buffer has no gap and can be indexed directly.
                ASSERT_EQ(buffer->aux[tykGlyphSlot(buffer, i)].index, plain->aux[i].index) << seed << " " << step;
                ASSERT_EQ(buffer->aux[tykGlyphSlot(buffer, i)].flags, plain->aux[i].flags) << seed << " " << step;
                ASSERT_EQ(tykGlyphCharacterIndex(view.boundary(i)), tykGlyphCharacterIndex(plain, i));
                ASSERT_EQ(tykGlyphClusterStart(view.boundary(i)), tykGlyphClusterStart(plain, i));
                // The end boundary has been compared; there is no glyph at this position.
                if (i == buffer->count)
                    break;
                ASSERT_EQ(tykGlyphCode(buffer, i), tykGlyphCode(plain, i)) << seed << " " << step << " " << i;
                ASSERT_EQ(tykGlyphCode(view[i]), tykGlyphCode(plain, i)) << seed << " " << step << " " << i;
                ASSERT_EQ(tykGlyphXPlacement(buffer, i), tykGlyphXPlacement(plain, i));
                ASSERT_EQ(tykGlyphComponentIndex(buffer, i), tykGlyphComponentIndex(plain, i));
                ASSERT_EQ(tykGlyphComponentCount(buffer, i), tykGlyphComponentCount(plain, i));
            }
        }
        // Bits written through a view over the open gap land on the glyphs
        // the buffer's accessors read.
        {
            const tykGlyphView view(buffer);
            for (std::uint32_t i = 0; i < buffer->count; i++) {
                // Kept below 100, within the field's limit of 127; with seed 1, glyph 20 gets 141
                // % 100 = 41.
                tykGlyphSetLineLevel(view[i], (i * 7 + seed) % 100);
                tykGlyphSetLineLevel(plain, i, (i * 7 + seed) % 100);
                tykGlyphSetLineEnd(view.boundary(i), i % 3 == 0);
                // The plain buffer needs the same line ends, as the byte comparison of the
                // boundaries below would differ without them.
                tykGlyphSetLineEnd(plain, i, i % 3 == 0);
            }
            for (std::uint32_t i = 0; i < buffer->count; i++) {
                // Compared with the formula itself, so a mistake common to both buffers would not
                // go unseen.
                ASSERT_EQ(tykGlyphLineLevel(buffer, i), (i * 7 + seed) % 100) << seed << " " << i;
                ASSERT_EQ(tykGlyphLineEnd(buffer, i), i % 3 == 0 ? 1u : 0u) << seed << " " << i;
                ASSERT_EQ(tykGlyphCode(buffer, i), tykGlyphCode(plain, i)) << seed << " " << i;
            }
        }
        // Makes the arrays contiguous again, which the comparison of raw memory depends on.
        tykGlyphBufferReleaseGap(buffer);
        EXPECT_EQ(buffer->gapSize, 0u);
        ASSERT_EQ(codes(buffer), codes(plain));
        // One more record than there are glyphs, for the end boundary.
        EXPECT_EQ(0, std::memcmp(buffer->aux, plain->aux, (plain->count + 1) * sizeof(tykGlyphAux))) << seed;
        EXPECT_EQ(buffer->status, 0u);
        tykGlyphBufferDestroy(plain);
    }
    EXPECT_GT(viewsOverAGap, 100u);
}

} // namespace
} // namespace tyk
