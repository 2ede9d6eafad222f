// The OpenType lookup engine and the subtable actions over fonts written
// here: feature and lookup selection, skipping by lookup flag, contextual
// matching and nested lookups (with their bounds), the substitutions and
// the adjustments with attachment.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "tests/support/text/FontFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykLayout.h"
#include "text/services/fonts/tykLookupContext.h"
#include "text/services/layout/tykGlyphBuffer.h"

namespace tyk {
namespace {

using namespace test;
using Glyphs = std::vector<std::uint32_t>;

// Glyphs of the Latin test font.
enum : std::uint32_t {
    // The ids matter beyond naming glyphs: X, Y and Z are consecutive (16, 17, 18), so a single
    // substitution that adds 1 turns X into Y and Y into Z, and one that adds 2 turns X into Z.
    // Adding to Z gives 19, an id with no name here but still below GLYPHS, the glyph count of the
    // test font.
    F = 1, I = 2, L = 3, O = 4, C = 5, E = 6, FF = 7, FI = 8, FFI = 9, ACUTE = 10, DOT = 11, A = 12, CAPA = 13,
    CAPV = 14, FL = 15, X = 16, Y = 17, Z = 18, GLYPHS = 40,
};

constexpr std::uint32_t kGSUB = tykTag('G', 'S', 'U', 'B');
constexpr std::uint32_t kGPOS = tykTag('G', 'P', 'O', 'S');
constexpr std::uint32_t kLatn = tykTag('l', 'a', 't', 'n');
// The lower-case tag is passed as the language and selects a script's default language system. The
// script that stands in for a missing one has the upper-case tag DFLT, which the tests spell out
// where they need it.
constexpr std::uint32_t kDflt = tykTag('d', 'f', 'l', 't');

// Class 1 is a base glyph, 2 a ligature and 3 a mark, which is what lookup flags 2, 4 and 8 skip
// by. The two marks also get different attachment classes, so that flag 0x100 keeps ACUTE and
// 0x200 keeps DOT.
GdefSpec latinGdef()
{
    GdefSpec g;
    for (std::uint32_t glyph : {F, I, L, O, C, E, A, CAPA, CAPV, X, Y, Z})
        g.glyphClasses[glyph] = 1;
    for (std::uint32_t glyph : {FF, FI, FFI, FL})
        g.glyphClasses[glyph] = 2;
    g.glyphClasses[ACUTE] = 3;
    g.glyphClasses[DOT] = 3;
    g.markClasses[ACUTE] = 1;
    g.markClasses[DOT] = 2;
    g.carets = {{FFI, {{1, 300}, {3, 600}}}, {FF, {{1, 310}}}, {FI, {{1, 320}}}};
    return g;
}

// One script (latn) whose default language system lists every feature.
LayoutSpec withFeatures(std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> features,
                        std::vector<LayoutLookup> lookups, std::uint32_t script = kLatn)
{
    LayoutSpec s;
    std::vector<std::uint32_t> all;
    // A language system refers to features by their position in the list, so a test that replaces
    // scripts[0] afterwards must use these same positions.
    for (std::uint32_t i = 0; i < features.size(); i++)
        all.push_back(i);
    s.scripts = {{script, all, {}}};
    // The features are moved only after the loop has counted them; moved earlier, the list could
    // be empty and the script would name no feature.
    s.features = std::move(features);
    s.lookups = std::move(lookups);
    return s;
}

// The record has to stay the first member: apply() hands the engine the address of the record, and
// recordingFilter casts the pointer it receives back to the whole Recorded.
struct Recorded {
    tykLookupFilterRecord record;
    std::vector<std::vector<std::uint32_t>> entries;  // feature entries per call
    std::vector<std::vector<std::uint32_t>> positions;
    bool accept = true;
};

// Copies both arrays on every call, so a test can compare them after the pass has gone on editing
// the buffer. Returning 0 refuses the match and leaves its glyphs as they are.
int recordingFilter(void* record, tykGlyphBuffer*, const std::uint32_t* positions, std::uint32_t count,
                    const std::uint32_t* entries, std::uint32_t runLength)
{
    auto* r = static_cast<Recorded*>(record);
    r->entries.emplace_back(entries, entries + runLength);
    r->positions.emplace_back(positions, positions + count);
    return r->accept ? 1 : 0;
}

// Each test builds a font with font(), fills the buffer with glyphs(), runs one table's features
// with apply(), then reads codes or positions back. The buffer is replaced by every glyphs() call,
// so results must be read before the next one.
class Layout : public FontFixture {
protected:
    tykGlyphBuffer* buffer = nullptr;

    void TearDown() override
    {
        // The buffer was created from the fixture's memory, so it goes before the base class tears
        // down.
        tykGlyphBufferDestroy(buffer);
        FontFixture::TearDown();
    }

    // Builds a font of GLYPHS glyphs from the tables that are given; passing nullopt leaves a
    // table out. Latin GDEF classes are present by default, since skipping and ligature numbering
    // depend on them. Tables a test has made itself, such as a damaged GPOS, go in through extra,
    // with the matching spec left at nullopt so that the table is not added twice.
    tykFont* font(const std::optional<LayoutSpec>& gsub, const std::optional<LayoutSpec>& gpos = std::nullopt,
                  const std::optional<GdefSpec>& gdefSpec = latinGdef(), std::vector<Table> extra = {})
    {
        if (gsub)
            extra.push_back({tag("GSUB"), layout(*gsub)});
        if (gpos)
            extra.push_back({tag("GPOS"), layout(*gpos)});
        if (gdefSpec)
            extra.push_back({tag("GDEF"), gdef(*gdefSpec)});
        tykFont* f = openTables(basicFont(GLYPHS, {{'f', F}}, std::move(extra)));
        EXPECT_NE(f, nullptr) << std::hex << status;
        return f;
    }

    // A fresh buffer holding glyphs, with the font's advances (marks advance 0).
    void glyphs(const Glyphs& codes, tykFont* f = nullptr)
    {
        tykGlyphBufferDestroy(buffer);
        buffer = tykGlyphBufferCreate(&memory, &status);
        // Glyph ids travel as UTF-16 code units, so the buffer starts with one glyph per id whose
        // code is the id itself and no character mapping is involved. This holds for ids below the
        // surrogates at 0xD800; the largest used here is 2999.
        std::u16string text;
        for (std::uint32_t g : codes)
            text.push_back(char16_t(g));
        tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
        for (std::uint32_t i = 0; f && i < buffer->count; i++) {
            std::uint32_t g = tykGlyphCode(buffer, i);
            // The zero advance goes by the two ids 10 and 11, not by GDEF class. A test with a
            // larger font therefore has to keep its input away from those ids, or expect 0 there.
            tykGlyphSetAdvance(buffer, i, g == ACUTE || g == DOT ? 0 : tykFontAdvanceWidth(&status, f, g));
        }
    }

    Glyphs codes() const
    {
        Glyphs out;
        for (std::uint32_t i = 0; i < buffer->count; i++)
            out.push_back(tykGlyphCode(buffer, i));
        return out;
    }

    // Runs the features over the whole buffer and returns the index where the processed range ends
    // after the edits. For "office" the range starts as 6 glyphs, three of them become one, and
    // the result is 4.
    std::uint32_t apply(tykFont* f, std::uint32_t table, std::vector<std::uint32_t> tags, Recorded* filter = nullptr,
                        std::uint32_t script = kLatn, std::uint32_t language = kDflt)
    {
        // The callback is set on each use, so a test only has to declare a Recorded. Its lists are
        // not cleared here: using one object for two passes appends the second pass to the first.
        if (filter)
            filter->record.filter = recordingFilter;
        return tykFontApplyLookups(f, table, script, language, tags.data(), std::uint32_t(tags.size()), buffer, 0,
                                   buffer->count, 0, buffer->count, filter ? &filter->record : nullptr);
    }
};

LayoutLookup ligatures(std::uint32_t flag = 0)
{
    return {4, flag, {ligatureSubstitution({{{F, F, I}, FFI}, {{F, F}, FF}, {{F, I}, FI}, {{F, L}, FL}})}};
}

// ---- real use: "office" and a word with two marks

TEST_F(Layout, OfficeAndTwoMarksThroughLigaKernMarkMkmk)
{
    LayoutSpec gsub = withFeatures({{tag("liga"), {0}}}, {ligatures()});
    // Value format 4 stores only the x advance, and a second format of 0 means the right-hand
    // glyph of a pair has no value. In the mark lookups each mark names a class, 0 or 1, and
    // attaches to the anchor at that place in the base's list: ACUTE to the one above, DOT to the
    // one below.
    LayoutSpec gpos = withFeatures(
        {{tag("kern"), {0}}, {tag("mark"), {1}}, {tag("mkmk"), {2}}},
        {{2, 0, {pairAdjustment1({{O, FFI, {0, 0, -30, 0}, {}}, {FFI, C, {0, 0, -20, 0}, {}}}, 4, 0)}},
         {4, 0, {markAttachment({{ACUTE, 0, 150, 500}, {DOT, 1, 150, -50}}, 2,
                                {{E, {{{250, 600}}, {{250, -10}}}}, {A, {{{280, 520}}, {{260, 0}}}}})}},
         {6, 0, {markAttachment({{ACUTE, 0, 150, 500}}, 1, {{ACUTE, {{{150, 800}}}}})}}});
    tykFont* f = font(gsub, gpos);
    ASSERT_NE(f, nullptr);
    // "office"
    glyphs({O, F, F, I, C, E}, f);
    std::uint32_t end = apply(f, kGSUB, {tag("liga")});
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(codes(), (Glyphs{O, FFI, C, E}));
    EXPECT_EQ(tykGlyphComponentCount(buffer, 1), 3u);
    // The return value is the number of carets the font has, not the number written. With a
    // capacity of 0 the call still answers 2, so a caller can ask first and allocate afterwards. A
    // glyph without carets answers 0.
    std::int32_t carets[4] = {};
    EXPECT_EQ(tykFontLigatureCarets(&status, f, FFI, carets, 4), 2);
    EXPECT_EQ(carets[0], 300);
    EXPECT_EQ(carets[1], 600);
    EXPECT_EQ(tykFontLigatureCarets(&status, f, FFI, carets, 0), 2);
    EXPECT_EQ(tykFontLigatureCarets(&status, f, O, carets, 4), 0);
    // The ligature is given its own advance from the font before positioning, because the kerning
    // expectation below starts from 1000 and takes off 20.
    tykGlyphSetAdvance(buffer, 1, tykFontAdvanceWidth(&status, f, FFI));
    apply(f, kGPOS, {tag("kern"), tag("mark"), tag("mkmk")});
    // The fixture font's advances grow by 100 per glyph id from 100 at id 0: O (4) is 500, E (6)
    // is 700, FFI (9) is 1000 and X (16) is 1700. The expectations in the positioning tests are
    // built on these numbers.
    EXPECT_EQ(tykGlyphAdvance(buffer, 0), 500 - 30);
    EXPECT_EQ(tykGlyphAdvance(buffer, 1), 1000 - 20);
    EXPECT_EQ(buffer->status, 0u);

    // "ae" followed by two acutes: mark to base on e, mark to mark on the first acute.
    glyphs({A, E, ACUTE, ACUTE}, f);
    apply(f, kGPOS, {tag("kern"), tag("mark"), tag("mkmk")});
    // The mark is drawn with the pen already past E, so E's advance of 700 is taken back: 250 -
    // 150 - 700 = -600. Vertically the anchors alone decide: 600 - 500 = 100.
    EXPECT_EQ(tykGlyphXPlacement(buffer, 2), 250 - 150 - 700);
    EXPECT_EQ(tykGlyphYPlacement(buffer, 2), 600 - 500);
    // The second acute sits on the first, so it inherits that mark's placement: 150 - 150 - 600 =
    // -600 across and 800 - 500 + 100 = 400 up. The first acute's advance is 0, so nothing more is
    // taken back. The mark-to-mark lookup has the higher index and runs when the first mark is
    // already in place.
    EXPECT_EQ(tykGlyphXPlacement(buffer, 3), 150 - 150 + (250 - 150 - 700));
    EXPECT_EQ(tykGlyphYPlacement(buffer, 3), 800 - 500 + 100);
    EXPECT_EQ(tykGlyphAttached(buffer, 2), 1u);
    EXPECT_EQ(tykGlyphAttached(buffer, 3), 1u);
    EXPECT_EQ(tykGlyphAttached(buffer, 1), 0u);
    EXPECT_EQ(buffer->status, 0u);
}

// ---- selection of features and lookups

TEST_F(Layout, ScriptFallbackAndAddedVert)
{
    auto plusOne = [] { return LayoutLookup{1, 0, {singleSubstitution1({X}, 1)}}; };
    struct Case {
        const char* name;
        LayoutSpec spec;
        std::vector<std::uint32_t> tags;
        bool outlines;
        std::uint32_t expected;
    };
    LayoutSpec dflt = withFeatures({{tag("liga"), {0}}}, {plusOne()}, tykTag('D', 'F', 'L', 'T'));
    LayoutSpec cyrl = withFeatures({{tag("liga"), {0}}}, {plusOne()}, tykTag('c', 'y', 'r', 'l'));
    // The script is neither latn nor DFLT, and its language system lists only feature 0, which has
    // no lookups. The vert feature can therefore take effect only by being added apart from the
    // script, which the cases expect for a font with outlines alone.
    LayoutSpec vertOnly = withFeatures({{tag("liga"), {}}, {tag("vert"), {0}}}, {plusOne()}, tykTag('c', 'y', 'r', 'l'));
    vertOnly.scripts[0].defaultFeatures = std::vector<std::uint32_t>{0};
    // Two features share the tag liga and differ in effect: the default language system lists the
    // one that adds 1 (X to Y), TRK lists the one that adds 2 (X to Z). The resulting glyph tells
    // which language system was used.
    LayoutSpec languages = withFeatures({{tag("liga"), {0}}, {tag("liga"), {1}}},
                                        {plusOne(), {1, 0, {singleSubstitution1({X}, 2)}}});
    languages.scripts[0].defaultFeatures = std::vector<std::uint32_t>{0};
    languages.scripts[0].languages = {{tag("TRK "), {1}}};
    const Case cases[] = {
        {"DFLT stands in for a missing script", dflt, {tag("liga")}, false, Y},
        {"neither script nor DFLT", cyrl, {tag("liga")}, false, X},
        {"vert added for a glyf font", vertOnly, {tag("vert")}, true, Y},
        {"vert not added without outlines", vertOnly, {tag("vert")}, false, X},
        {"default language system", languages, {tag("liga")}, false, Y},
    };
    Writer loca;
    // One two-byte offset per glyph and one more for the end, 41 in all. Every offset is zero, so
    // each glyph has an empty outline; the tables only need to be present.
    loca.zeros(2 * (GLYPHS + 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Table> extra;
        if (c.outlines)
            extra = {{tag("loca"), loca.bytes}, {tag("glyf"), ByteVector(4, 0)}};
        tykFont* f = font(c.spec, std::nullopt, latinGdef(), extra);
        glyphs({X});
        apply(f, kGSUB, c.tags);
        EXPECT_EQ(codes(), Glyphs{c.expected});
        // Collecting reports whether any lookup was found, so it has to agree with the shaping
        // result: a case that leaves X unchanged found none.
        EXPECT_EQ(tykFontCollectLookups(f, &status, kGSUB, kLatn, kDflt, c.tags.data(), 1), c.expected != X);
        EXPECT_EQ(tykFontWantsVert(f, kGSUB, c.tags.data(), 1), c.outlines && c.tags[0] == tag("vert"));
        close(f);
    }
    // A language system of its own.
    tykFont* f = font(languages);
    glyphs({X});
    apply(f, kGSUB, {tag("liga")}, nullptr, kLatn, tag("TRK "));
    EXPECT_EQ(codes(), Glyphs{Z});
    // The font has a GSUB table and no GPOS. The script is found when asked with 1 and not with 0,
    // and DFLT is not reported as present merely because it could stand in for another script.
    EXPECT_TRUE(tykFontHasScript(&status, f, 1, kLatn));
    EXPECT_FALSE(tykFontHasScript(&status, f, 1, tykTag('D', 'F', 'L', 'T')));
    EXPECT_FALSE(tykFontHasScript(&status, f, 0, kLatn));
    std::uint32_t liga = tag("liga");
    // A tag that names neither layout table is an argument error, unlike a missing script, which
    // simply finds nothing.
    EXPECT_EQ(tykFontCollectLookups(f, &status, tag("kern"), kLatn, kDflt, &liga, 1), 0);
    EXPECT_EQ(tykStatusKind(status), tykKindInvalidArgument);
}

TEST_F(Layout, OneLookupForTwoFeaturesAppliesOnce)
{
    // The lookup covers both X and Y and adds 1, so a second application would be visible: X would
    // go on to Z. Ending at Y, with a single filter call that carries the entries of both
    // features, shows that they were merged into one run.
    tykFont* f = font(withFeatures({{tag("liga"), {0}}, {tag("dlig"), {0}}}, {{1, 0, {singleSubstitution1({X, Y}, 1)}}}));
    glyphs({X, C});
    Recorded filter;
    apply(f, kGSUB, {tag("dlig"), tag("liga")}, &filter);
    EXPECT_EQ(codes(), (Glyphs{Y, C}));
    ASSERT_EQ(filter.entries.size(), 1u);
    EXPECT_EQ(filter.entries[0], (std::vector<std::uint32_t>{0, 1}));
    // A filter that refuses leaves the glyphs.
    glyphs({X});
    filter.accept = false;
    apply(f, kGSUB, {tag("liga")}, &filter);
    EXPECT_EQ(codes(), Glyphs{X});
}

TEST_F(Layout, LookupsApplyInLookupOrderWhateverTheFeatureOrder)
{
    // Lookup 0: X -> Y; lookup 1: Y -> Z. The features name them in reverse.
    tykFont* f = font(withFeatures({{tag("ccmp"), {1}}, {tag("liga"), {0}}},
                                   {{1, 0, {singleSubstitution1({X}, 1)}}, {1, 0, {singleSubstitution1({Y}, 1)}}}));
    // In feature order, lookup 1 would run first, find no Y, and lookup 0 would then leave Y. Only
    // ascending lookup order gives X to Y to Z.
    glyphs({X});
    apply(f, kGSUB, {tag("ccmp"), tag("liga")});
    EXPECT_EQ(codes(), Glyphs{Z});
}

TEST_F(Layout, DescendingFeatureOf65535LookupsSortsQuickly)
{
    // The feature lists 65534 ... 0; only lookups 0-2 exist. Lookup 0 turns
    // X into Y, lookup 2 turns Y into Z: applied ascending, X ends as Z.
    LayoutSpec spec = withFeatures({{tag("liga"), {}}}, {{1, 0, {singleSubstitution1({X}, 1)}},
                                                         {1, 0, {singleSubstitution1({A}, 1)}},
                                                         {1, 0, {singleSubstitution1({Y}, 1)}}});
    // The condition tests before it decrements, so the body sees 65534 down to 0 and the unsigned
    // counter never enters it wrapped around. Descending order is the exact reverse of what the
    // engine has to apply.
    for (std::uint32_t i = 65535; i-- > 0;)
        spec.features[0].second.push_back(i);
    // Lay the lookups out before the 128 KB feature so every Offset16 fits.
    auto scripts = node();
    ByteVector whole = layout(spec);
    (void)scripts;
    tykFont* f = font(spec);
    ASSERT_NE(f, nullptr);
    glyphs({X});
    // Time is measured as CPU time of this thread, so other work on the machine does not count
    // against the limit; the factor leaves room for sanitizer builds.
    double start = testsupport::threadCpuSeconds();
    apply(f, kGSUB, {tag("liga")});
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 0.5 * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(codes(), Glyphs{Z});
    // The feature's list alone takes 65535 * 2 = 131070 bytes, so a larger table shows that the
    // full list was really written.
    EXPECT_GT(whole.size(), 131070u);
}

// ---- skipping and ligatures

TEST_F(Layout, LigatureOverASkippedMark)
{
    tykFont* f = font(withFeatures({{tag("liga"), {0}}}, {ligatures(8)}));
    glyphs({F, ACUTE, I, O});
    Recorded filter;
    apply(f, kGSUB, {tag("liga")}, &filter);
    EXPECT_EQ(codes(), (Glyphs{FI, ACUTE, O}));
    ASSERT_EQ(filter.positions.size(), 1u);
    EXPECT_EQ(filter.positions[0], (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(tykGlyphComponentCount(buffer, 0), 2u);
    // The walk resumes at positions[n - 1] + 2 - n: the glyph after the
    // ligature's last component, now at index 2, starts the next ligature.
    glyphs({F, ACUTE, I, F, I});
    Recorded again;
    EXPECT_EQ(apply(f, kGSUB, {tag("liga")}, &again), 3u);
    EXPECT_EQ(codes(), (Glyphs{FI, ACUTE, FI}));
    EXPECT_EQ(again.positions, (std::vector<std::vector<std::uint32_t>>{{0, 2}, {2, 3}}));
    // Without IgnoreMarks the mark blocks the ligature.
    tykFont* strict = font(withFeatures({{tag("liga"), {0}}}, {ligatures(0)}));
    glyphs({F, ACUTE, I});
    apply(strict, kGSUB, {tag("liga")});
    EXPECT_EQ(codes(), (Glyphs{F, ACUTE, I}));
}

TEST_F(Layout, MarksLearnTheirLigatureComponent)
{
    // f m f m i m -> ffi m m m with component indexes 0, 1, 2; then mark to
    // ligature puts each mark on its component.
    LayoutSpec gsub = withFeatures({{tag("liga"), {0}}}, {ligatures(8)});
    // One anchor list per component, with x at 100, 400 and 700, so the placement of a mark shows
    // which component it was given.
    Anchors c0{{{100, 700}}}, c1{{{400, 700}}}, c2{{{700, 700}}};
    LayoutSpec gpos = withFeatures({{tag("mark"), {0}}},
                                   {{5, 0, {markToLigature({{ACUTE, 0, 50, 500}}, 1, {{FFI, {c0, c1, c2}}, {FI, {c0, c1}}})}}});
    tykFont* f = font(gsub, gpos);
    glyphs({F, ACUTE, F, ACUTE, I, ACUTE}, f);
    std::uint32_t end = apply(f, kGSUB, {tag("liga")});
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(codes(), (Glyphs{FFI, ACUTE, ACUTE, ACUTE}));
    EXPECT_EQ(tykGlyphComponentIndex(buffer, 1), 0u);
    EXPECT_EQ(tykGlyphComponentIndex(buffer, 2), 1u);
    EXPECT_EQ(tykGlyphComponentIndex(buffer, 3), 2u);
    EXPECT_EQ(tykGlyphComponentCount(buffer, 0), 3u);
    tykGlyphSetAdvance(buffer, 0, 1000);
    apply(f, kGPOS, {tag("mark")});
    // The pen stands after the 1000-unit ligature, and the marks before this one have no advance,
    // so each expectation takes back 1000 once: 100 - 50 - 1000 = -950 for the first.
    EXPECT_EQ(tykGlyphXPlacement(buffer, 1), 100 - 50 - 1000);
    EXPECT_EQ(tykGlyphXPlacement(buffer, 2), 400 - 50 - 1000);
    EXPECT_EQ(tykGlyphXPlacement(buffer, 3), 700 - 50 - 1000);
    EXPECT_EQ(tykGlyphYPlacement(buffer, 3), 200);
    // A component index the ligature does not have takes its last component.
    glyphs({FI, ACUTE});
    // FI has two components, so index 5 falls back to the second anchor, at 400. This buffer was
    // filled without a font, so there is no ligature advance to take back and the result is 350.
    tykGlyphSetComponentIndex(buffer, 1, 5);
    apply(f, kGPOS, {tag("mark")});
    EXPECT_EQ(tykGlyphXPlacement(buffer, 1), 400 - 50);
    EXPECT_EQ(buffer->status, 0u);
}

TEST_F(Layout, LigatureNumberingWithoutALigatureClass)
{
    // FL is not classed as a ligature here: its marks get index 0 and its
    // component count is 1.
    GdefSpec g = latinGdef();
    g.glyphClasses.erase(FL);
    tykFont* f = font(withFeatures({{tag("liga"), {0}}}, {ligatures(8)}), std::nullopt, g);
    glyphs({F, ACUTE, L, ACUTE});
    // The index starts at 4 so that the 0 expected later proves it was written by the ligature
    // step and not merely left at its initial value.
    tykGlyphSetComponentIndex(buffer, 3, 4);
    apply(f, kGSUB, {tag("liga")});
    EXPECT_EQ(codes(), (Glyphs{FL, ACUTE, ACUTE}));
    EXPECT_EQ(tykGlyphComponentIndex(buffer, 2), 0u);
    EXPECT_EQ(tykGlyphComponentCount(buffer, 0), 1u);
}

TEST_F(Layout, LongLigatureUsesAllocatedPositions)
{
    // Of 72 glyphs, 70 become one ligature; the 2 left over are too few for another, which leaves
    // 3.
    std::vector<std::uint32_t> components(70, X);
    tykFont* f = font(withFeatures({{tag("liga"), {0}}}, {{4, 0, {ligatureSubstitution({{components, Z}})}}}));
    glyphs(Glyphs(72, X));
    EXPECT_EQ(apply(f, kGSUB, {tag("liga")}), 3u);
    EXPECT_EQ(codes(), (Glyphs{Z, X, X}));
    // The positions array cannot be had: kind 1, glyphs unchanged.
    glyphs(Glyphs(72, X));
    // Failures are switched on only after the buffer and font exist, so that they hit the lookup
    // pass and nothing before it. The error is reported in the buffer's status, and the count of
    // 72 shows that no partial ligature was made.
    memory.failAfter(2);  // the lookup set's arrays come first
    apply(f, kGSUB, {tag("liga")});
    memory.neverFail();
    EXPECT_EQ(tykStatusKind(buffer->status), tykKindOutOfMemory);
    EXPECT_EQ(buffer->count, 72u);
}

// ---- substitution formats

TEST_F(Layout, SubstitutionFormats)
{
    // The field end is the value apply() returns, and failure is the status kind, 0 for success.
    // In the cases that fail, the output equals the input: a bad subtable must not leave half an
    // edit behind.
    struct Case {
        const char* name;
        LayoutLookup lookup;
        Glyphs input, output;
        std::uint32_t end;
        std::uint32_t failure;
    };
    // In the multiple case each X grows into three glyphs, 3 + 1 + 3 = 7, and the walk goes on
    // after the inserted glyphs. The alternate case takes the first alternate, Z for X, and treats
    // an empty set, as for Y, as no substitution and not as an error.
    const Case cases[] = {
        {"single 1", {1, 0, {singleSubstitution1({X, Y}, 2)}}, {X, C, Y}, {Z, C, 19}, 3, 0},
        {"single 2", {1, 0, {singleSubstitution2({{X, A}, {Y, E}})}}, {X, Y, Z}, {A, E, Z}, 3, 0},
        {"multiple", {2, 0, {multipleSubstitution({{X, {A, E, C}}})}}, {X, Y, X}, {A, E, C, Y, A, E, C}, 7, 0},
        {"multiple with an empty sequence", {2, 0, {multipleSubstitution({{X, {}}})}}, {X}, {X}, 1,
         tykKindMalformedFont},
        {"alternate", {3, 0, {alternateSubstitution({{X, {Z, Y}}, {Y, {}}})}}, {X, Y}, {Z, Y}, 2, 0},
        {"extension to single", {7, 0, {extension(1, singleSubstitution1({X}, 1))}}, {X}, {Y}, 1, 0},
        {"extension of an extension", {7, 0, {extension(7, singleSubstitution1({X}, 1))}}, {X}, {X}, 1,
         tykKindUnsupportedFormat},
        {"reverse chaining is not supported", {8, 0, {singleSubstitution1({X}, 1)}}, {X}, {X}, 1,
         tykKindUnsupportedFormat},
        {"coverage format 2", {1, 0, {[] {
              // Written by hand as format 1 with a delta of 1, because the point is the coverage:
              // the true asks for ranges, and X, Y and Z form a single one. Z becomes 19, which
              // the font still has.
              auto n = node();
              n->u16(1).off16(coverage({X, Y, Z}, true)).s16(1);
              return n;
          }()}}, {Z, X}, {19, Y}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tykFont* f = font(withFeatures({{tag("liga"), {0}}}, {c.lookup}));
        glyphs(c.input);
        std::uint32_t end = apply(f, kGSUB, {tag("liga")});
        EXPECT_EQ(codes(), c.output);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(tykStatusKind(buffer->status), c.failure);
        close(f);
    }
}

// ---- context and chained context

TEST_F(Layout, ContextFormatsWithNestedLookups)
{
    // Lookup 1: X -> Y; lookup 2: multiple Z -> A E; lookup 3: ligature X C -> FL.
    LayoutLookup toY{1, 0, {singleSubstitution1({X}, 1)}};
    // The helpers end up as lookups 1, 2 and 3 behind the rule under test at 0. The feature names
    // lookup 0 only, so the others run only where a nested record calls them; an X outside a match
    // has to stay X.
    LayoutLookup expand{2, 0, {multipleSubstitution({{Z, {A, E}}})}};
    LayoutLookup join{4, 0, {ligatureSubstitution({{{X, C}, FL}})}};
    std::map<std::uint32_t, std::uint32_t> classes{{X, 1}, {C, 2}, {Z, 3}, {O, 4}};
    struct Case {
        const char* name;
        NodeRef subtable;
        std::uint32_t type;
        Glyphs input, output;
        std::uint32_t end;
    };
    // Each nested record is a sequence index followed by a lookup index. In the context 3 case,
    // record {0, 2} turns Z into A E and pushes the rest one place on. Record {1, 1} then finds no
    // X at its position, and the real X, which follows the matched Z C, must not be changed by
    // mistake: A E C X.
    const Case cases[] = {
        {"context 1", contextGlyphs({{{}, {X, C}, {}, {{0, 1}}}}), 5, {X, C, X}, {Y, C, X}, 3},
        {"context 2", [&] {
             // Class sets are indexed by the class of the first glyph. Class 0 has none, a null
             // offset, and class 1, that of X, has the single rule. The rule counts 2 glyphs but
             // stores only the class of the second, since the first is already known from the set.
             auto n = node();
             auto rule = node();
             rule->u16(2).u16(1).u16(2).u16(0).u16(1);  // classes 1 2 -> lookup 1 at 0
             auto set = node();
             set->u16(1).off16(rule);
             n->u16(2).off16(coverage({X})).off16(classDef(classes)).u16(2).off16(nullptr).off16(set);
             return n;
         }(), 5, {X, C, X, O}, {Y, C, X, O}, 4},
        {"context 3, nested multiple moves what follows", contextCoverages({{Z}, {C}}, {{0, 2}, {1, 1}}), 5,
         {Z, C, X}, {A, E, C, X}, 4},
        {"chain 1", chainGlyphs({{{O}, {X}, {C}, {{0, 1}}}}), 6, {O, X, C, X, C}, {O, Y, C, X, C}, 5},
        {"chain 2", chainClasses(classes, classes, classes, 4, {{{4}, {1}, {2}, {{0, 1}}}}), 6, {X, C, O, X, C},
         {X, C, O, Y, C}, 5},
        {"chain 3, nested ligature", chainCoverages({{O}}, {{X}, {C}}, {{O}}, {{0, 3}}), 6, {O, X, C, O},
         {O, FL, O}, 3},
        {"chain 3 in an extension", extension(6, chainCoverages({}, {{X}}, {{C}}, {{0, 1}})), 7, {X, C, X},
         {Y, C, X}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tykFont* f = font(withFeatures({{tag("calt"), {0}}}, {{c.type, 0, {c.subtable}}, toY, expand, join}));
        glyphs(c.input);
        std::uint32_t end = apply(f, kGSUB, {tag("calt")});
        EXPECT_EQ(codes(), c.output);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(buffer->status, 0u);
        close(f);
    }
}

TEST_F(Layout, ReversedBacktrackOfToolBuiltFonts)
{
    const char* version = "OTF 1.006;PS 001.003;Core 1.0.29";
    ByteVector toolName = name({{1, 0, 0, 5, ByteVector(version, version + std::strlen(version))}});
    // The two backtrack coverages name different glyphs, A then E, so the order in which they are
    // read decides the match. Normally the first is the glyph next to X and E A X matches. With
    // the version string in the name table, the list is read in text order and A E X matches
    // instead.
    LayoutSpec spec = withFeatures({{tag("calt"), {0}}},
                                   {{6, 0, {chainCoverages({{A}, {E}}, {{X}}, {}, {{0, 1}})}},
                                    {1, 0, {singleSubstitution1({X}, 1)}}});
    tykFont* tool = font(spec, std::nullopt, latinGdef(), {{tag("name"), toolName}});
    tykFont* other = font(spec);
    struct Case {
        tykFont* font;
        Glyphs input;
        std::uint32_t result;
    };
    // Normally coverage 0 is the nearest glyph (E A X: A nearest? no: E A X has A nearest).
    const Case cases[] = {
        {other, {E, A, X}, Y},
        {other, {A, E, X}, X},
        {tool, {A, E, X}, Y},
        {tool, {E, A, X}, X},
    };
    for (const Case& c : cases) {
        glyphs(c.input);
        apply(c.font, kGSUB, {tag("calt")});
        EXPECT_EQ(codes()[2], c.result);
    }
    // GPOS never asks.
    EXPECT_EQ(tool->toolBuilt, 1);
}

TEST_F(Layout, NestedLookupsAreBounded)
{
    // Lookup 0 is a chained rule on X whose nested record names lookup 0
    // again: it must end, and quickly.
    LayoutSpec selfNested = withFeatures({{tag("calt"), {0}}}, {{6, 0, {chainCoverages({}, {{X}}, {}, {{0, 0}, {0, 1}})}},
                                                                {1, 0, {singleSubstitution1({X}, 1)}}});
    // A record whose sequence index is past the rule, and one whose position
    // an earlier ligature removed: both ignored.
    LayoutSpec outOfRange = withFeatures(
        {{tag("calt"), {0}}},
        {{5, 0, {contextCoverages({{X}, {C}, {O}}, {{0, 2}, {7, 1}, {2, 1}, {0, 9}})}},
         {1, 0, {singleSubstitution1({O, X}, 1)}},
         {4, 0, {ligatureSubstitution({{{X, C, O}, FFI}})}}});
    // Nested deletions that would pull next back to current.
    LayoutSpec shrinking = withFeatures({{tag("calt"), {0}}},
                                        {{5, 0, {contextCoverages({{X}, {X}, {X}}, {{0, 1}, {0, 1}})}},
                                         {4, 0, {ligatureSubstitution({{{X, X}, X}})}}});
    struct Case {
        const char* name;
        LayoutSpec spec;
        Glyphs input, output;
    };
    // In the out-of-range case, record {0, 2} joins X C O into FFI, which leaves the later records
    // without their glyphs, and {0, 9} names a lookup that does not exist. In the last case each
    // match of three X is joined twice, X X X to X X to X, so six glyphs end as two; the walk has
    // to move past each result or it would never finish.
    const Case cases[] = {
        // The deepest level applied turns X into Y; the levels above then no longer see an X.
        {"self-nesting", selfNested, {X, X}, {Y, Y}},
        {"out-of-range records", outOfRange, {X, C, O, E}, {FFI, E}},
        {"nested deletions", shrinking, {X, X, X, X, X, X}, {X, X}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tykFont* f = font(c.spec);
        glyphs(c.input);
        double start = testsupport::threadCpuSeconds();
        apply(f, kGSUB, {tag("calt")});
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
        EXPECT_EQ(codes(), c.output);
        close(f);
    }
}

// ---- adjustments

TEST_F(Layout, SingleAndPairAdjustments)
{
    // A value record holds x placement, y placement, x advance and y advance, and the format has
    // one bit for each: 1, 2, 4 and 8. Format 4 writes the advance alone, 1 the x placement alone
    // and 0xF all four.
    LayoutSpec spec = withFeatures(
        {{tag("kern"), {0}}, {tag("dist"), {1}}, {tag("cpsp"), {2}}, {tag("palt"), {3}}},
        {{2, 0, {pairAdjustment1({{CAPA, CAPV, {0, 0, -80, 0}, {}}, {CAPV, CAPA, {0, 0, -70, 0}, {}}}, 4, 0)}},
         {2, 0, {pairAdjustment1({{CAPA, CAPV, {0, 0, -80, 0}, {5, 0, 0, 0}}, {CAPV, CAPA, {0, 0, -70, 0}, {}}}, 4, 1)}},
         {1, 0, {singleAdjustment1({X}, 0xF, {1, 2, 3, 4}), singleAdjustment2({{Y, {0, 0, 9, 0}}, {Z, {0, 0, 7, 0}}}, 4)}},
         {2, 0, {pairAdjustment2({CAPA, CAPV}, {{CAPA, 1}, {CAPV, 2}}, {{CAPA, 1}, {CAPV, 2}, {X, 3}}, 3, 3,
                                 {{}, {}, {}, {}, {}, {{0, 0, -11, 0}, {}}, {{0, 0, -33, 0}, {}},
                                  {{0, 0, -22, 0}, {}}, {}},
                                 4, 0)}}});
    // The class matrix is stored by rows of three: (A, V) is 1 * 3 + 2 = entry 5, -11, and (V, A)
    // is 2 * 3 + 1 = entry 7, -22. Class 3 in row 1 would compute entry 6, the first of row 2,
    // which is why the class has to be compared with class2Count before indexing.
    tykFont* f = font(std::nullopt, spec);
    struct Case {
        const char* name;
        std::uint32_t feature;
        Glyphs input;
        std::vector<std::int32_t> advanceDeltas;
    };
    const Case cases[] = {
        {"ValueFormat2 0: the second glyph starts the next pair", tag("kern"), {CAPA, CAPV, CAPA}, {-80, -70, 0}},
        {"ValueFormat2 set: the pair is consumed", tag("dist"), {CAPA, CAPV, CAPA}, {-80, 0, 0}},
        {"single formats 1 and 2", tag("cpsp"), {X, Y, Z, O}, {3, 9, 7, 0}},
        // (A, X): X's class 3 is beyond class2Count and would read row 2's -33.
        {"pair format 2, and a class beyond class2Count", tag("palt"), {CAPA, CAPV, CAPV, CAPA, X},
         {-11, 0, -22, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glyphs(c.input, f);
        apply(f, kGPOS, {c.feature});
        for (std::uint32_t i = 0; i < c.input.size(); i++)
            EXPECT_EQ(tykGlyphAdvance(buffer, i) - tykFontAdvanceWidth(&status, f, c.input[i]), c.advanceDeltas[i]) << i;
        EXPECT_EQ(buffer->status, 0u);
    }
    // The single adjustment {1, 2, 3, 4} fills all four fields; the loop above compared only the
    // advance, so the other three are read here.
    glyphs({X}, f);
    apply(f, kGPOS, {tag("cpsp")});
    EXPECT_EQ(tykGlyphXPlacement(buffer, 0), 1);
    EXPECT_EQ(tykGlyphYPlacement(buffer, 0), 2);
    EXPECT_EQ(tykGlyphYAdvance(buffer, 0), 4);
    EXPECT_EQ(tykGlyphDefaultPositionPending(buffer, 0), 0u);
    glyphs({CAPA, CAPV, CAPA}, f);
    apply(f, kGPOS, {tag("dist")});
    // This is the second value of the pair, whose presence also makes the engine step over that
    // glyph.
    EXPECT_EQ(tykGlyphXPlacement(buffer, 1), 5);
}

// Pair adjustment by classes over a run long enough for the engine's class
// and coverage caches, with far more (table, glyph) pairs than they hold:
// every pair gets the matrix entry of its glyphs' classes, and a short run
// (read without the caches) gives its pairs the same.
TEST_F(Layout, ClassPairsOverALongRunAgreeWithTheMatrix)
{
    constexpr std::uint32_t kGlyphs = 3000, kClass1 = 5, kClass2 = 4;
    // The two class functions use different steps, 8 and 6, so that a glyph's class on the left
    // says little about its class on the right. The deltas of the 20 class pairs are all different
    // and none is 0, running from -1 to -44, so a wrong or missing entry always shows. Glyph 40 on
    // the left has class 0, on the right class 2.
    auto class1 = [](std::uint32_t g) { return g / 8 % kClass1; };
    auto class2 = [](std::uint32_t g) { return g / 6 % kClass2; };
    auto delta = [](std::uint32_t a, std::uint32_t b) { return -std::int32_t(a * 10 + b + 1); };
    std::map<std::uint32_t, std::uint32_t> classes1, classes2;
    std::vector<std::uint32_t> covered;
    for (std::uint32_t g = 1; g < kGlyphs; g++) {
        covered.push_back(g);
        // Class 0 is left out of both maps, since a glyph that a class definition does not list
        // has class 0.
        if (class1(g) != 0)
            classes1[g] = class1(g);
        if (class2(g) != 0)
            classes2[g] = class2(g);
    }
    // Rows follow the first class and the second varies fastest, the order in which the subtable
    // stores its records.
    std::vector<std::pair<ValueRecord, ValueRecord>> matrix;
    for (std::uint32_t a = 0; a < kClass1; a++)
        for (std::uint32_t b = 0; b < kClass2; b++)
            matrix.push_back({{0, 0, delta(a, b), 0}, {}});
    LayoutSpec spec = withFeatures(
        {{tag("kern"), {0}}}, {{2, 0, {pairAdjustment2(covered, classes1, classes2, kClass1, kClass2, matrix, 4, 0)}}});
    // The font is built directly because font() always makes GLYPHS glyphs, and this test needs
    // 3000.
    tykFont* f = openTables(basicFont(kGlyphs, {}, {{tag("GPOS"), layout(spec)}}));
    ASSERT_NE(f, nullptr) << std::hex << status;
    // Pseudo-random glyphs past the fixture's mark glyphs (which it gives
    // advance 0).
    Glyphs input;
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; i++) {
        // The generator has a fixed seed and wraps as unsigned arithmetic, so every run sees the
        // same glyphs. The low bits of such a sequence repeat quickly, so the shift drops them
        // before the value is reduced to the range 40 to 2999.
        x = x * 1103515245u + 12345u;
        input.push_back(GLYPHS + (x >> 8) % (kGlyphs - GLYPHS));
    }
    for (std::size_t length : {input.size(), std::size_t(8)}) {
        SCOPED_TRACE(length);
        Glyphs run(input.begin(), input.begin() + std::ptrdiff_t(length));
        glyphs(run, f);
        apply(f, kGPOS, {tag("kern")});
        ASSERT_EQ(buffer->status, 0u);
        std::size_t wrong = 0;
        for (std::uint32_t i = 0; i < run.size(); i++) {
            // With no value for the second glyph, every glyph but the last starts a pair of its
            // own and gets one delta; the last has no partner and keeps its font advance.
            std::int32_t want = i + 1 < run.size() ? delta(class1(run[i]), class2(run[i + 1])) : 0;
            // Mismatches are counted and checked once, so a broken cache gives one failure and not
            // thousands.
            wrong += tykGlyphAdvance(buffer, i) - tykFontAdvanceWidth(&status, f, run[i]) != want;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(Layout, MarkToBaseSkipsMarksByClassNotFlag)
{
    // The lookup flag is 0, so the flag does not hide the acute that stands between the base and
    // DOT. The search for a base has to pass over it by its glyph class.
    LayoutSpec spec = withFeatures({{tag("mark"), {0}}},
                                   {{4, 0, {markAttachment({{ACUTE, 0, 150, 500}, {DOT, 1, 150, -50}}, 2,
                                                           {{E, {{{250, 600}}, {{250, -10}}}}})}}});
    tykFont* f = font(std::nullopt, spec);
    glyphs({E, ACUTE, DOT}, f);
    apply(f, kGPOS, {tag("mark")});
    EXPECT_EQ(tykGlyphXPlacement(buffer, 1), 250 - 150 - 700);
    EXPECT_EQ(tykGlyphXPlacement(buffer, 2), 250 - 150 - 700);  // on e, not on the acute
    EXPECT_EQ(tykGlyphYPlacement(buffer, 2), -10 + 50);
    // A right-to-left base: the marks' advances are added instead.
    glyphs({E, ACUTE}, f);
    // At an odd level E's 700 is not taken back. The mark's own advance is added instead: 250 -
    // 150 + 40 = 140.
    tykGlyphSetLevel(buffer, 0, 1);
    tykGlyphSetAdvance(buffer, 1, 40);
    apply(f, kGPOS, {tag("mark")});
    EXPECT_EQ(tykGlyphXPlacement(buffer, 1), 250 - 150 + 40);
    // A mark that starts a cluster is not attached.
    glyphs({E, ACUTE}, f);
    tykGlyphSetClusterStart(buffer, 1, 1);
    apply(f, kGPOS, {tag("mark")});
    EXPECT_EQ(tykGlyphXPlacement(buffer, 1), 0);
    EXPECT_EQ(buffer->status, 0u);
}

TEST_F(Layout, CursiveAttachmentAtBothLevelsThenTheNextSubtable)
{
    // Each glyph has an entry anchor followed by an exit anchor. The lookup holds the same
    // subtable twice, to check both that attaching does not end the attempt and that doing it
    // again changes nothing.
    auto joining = [] { return cursiveAttachment({{X, {{10, 20}}, {{500, 40}}}, {Y, {{30, 60}}, {{600, 70}}}}); };
    LayoutSpec spec = withFeatures({{tag("curs"), {0}}}, {{3, 0, {joining(), joining()}}});
    tykFont* f = font(std::nullopt, spec);
    struct Case {
        std::uint32_t level;
        std::int32_t exit[4];   // x placement, y placement, advance, y advance of X
        std::int32_t entry[4];  // the same of Y
    };
    // X: advance 1700, exit (500, 40); Y: advance 1800, entry (30, 60). The
    // second subtable attaches again, to the same values.
    const Case cases[] = {
        {0, {0, 0, 500, 40}, {-30, -60, 1800 - 30, -60}},
        {1, {-500, -40, 1700 - 500, -40}, {0, 0, 30, 60}},
    };
    // At level 0, X's advance is cut to its exit x, 500, and Y is shifted by its entry, so its
    // advance is 1800 - 30 = 1770; taking 30 off again in the second subtable would give 1740. At
    // level 1 the roles swap: X is shifted by its exit, which leaves 1700 - 500 = 1200, and Y's
    // advance becomes its entry x, 30.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        glyphs({X, Y}, f);
        tykGlyphSetLevel(buffer, 0, c.level);
        tykGlyphSetLevel(buffer, 1, c.level);
        Recorded filter;
        apply(f, kGPOS, {tag("curs")}, &filter);
        const std::int32_t got[2][4] = {
            {tykGlyphXPlacement(buffer, 0), tykGlyphYPlacement(buffer, 0), tykGlyphAdvance(buffer, 0),
             tykGlyphYAdvance(buffer, 0)},
            {tykGlyphXPlacement(buffer, 1), tykGlyphYPlacement(buffer, 1), tykGlyphAdvance(buffer, 1),
             tykGlyphYAdvance(buffer, 1)}};
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(got[0][k], c.exit[k]) << "exit " << k;
            EXPECT_EQ(got[1][k], c.entry[k]) << "entry " << k;
        }
        // Both subtables saw the pair: the first did not end the attempt.
        EXPECT_EQ(filter.positions, (std::vector<std::vector<std::uint32_t>>{{0, 1}, {0, 1}}));
        EXPECT_EQ(tykGlyphAttached(buffer, 1), 1u);
        // Left to right the entry glyph's default position is settled, right to left the exit glyph's.
        EXPECT_EQ(tykGlyphDefaultPositionPending(buffer, 1), 0u);
        EXPECT_EQ(buffer->status, 0u);
    }
    LayoutSpec rtl = withFeatures({{tag("curs"), {0}}}, {{3, 1, {joining()}}});
    tykFont* r = font(std::nullopt, rtl);
    glyphs({X, Y}, r);
    // Both glyphs are marked as pending first, so that the one that is settled stands out. With
    // lookup flag 1 it is X, the exit glyph, even though the text runs at level 0.
    tykGlyphSetDefaultPositionPending(buffer, 0, 1);
    tykGlyphSetDefaultPositionPending(buffer, 1, 1);
    apply(r, kGPOS, {tag("curs")});
    EXPECT_EQ(tykGlyphDefaultPositionPending(buffer, 0), 0u);
    EXPECT_EQ(tykGlyphDefaultPositionPending(buffer, 1), 1u);
}

TEST_F(Layout, BadAnchorsAndCoverageFormats)
{
    auto badAnchor = markAttachment({{ACUTE, 0, 150, 500}}, 1, {{E, {{{250, 600}}}}});
    LayoutSpec spec = withFeatures({{tag("mark"), {0}}}, {{4, 0, {badAnchor}}});
    ByteVector bytes = layout(spec);
    // Find the base anchor (format 1, 250, 600) and make its format 4.
    const std::uint8_t wanted[] = {0, 1, 0, 0xFA, 2, 0x58};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(wanted), std::end(wanted));
    ASSERT_NE(at, bytes.end());
    // The format is a big-endian 16-bit number, so changing its second byte turns 1 into 4;
    // OpenType defines anchor formats 1 to 3 only. The bytes are altered after layout because the
    // sizes and offsets must stay valid, which leaves the format as the only error.
    at[1] = 4;
    tykFont* f = font(std::nullopt, std::nullopt, latinGdef(), {{tag("GPOS"), bytes}});
    glyphs({E, ACUTE}, f);
    apply(f, kGPOS, {tag("mark")});
    EXPECT_EQ(tykStatusKind(buffer->status), tykKindMalformedFont);
    EXPECT_EQ(tykGlyphXPlacement(buffer, 1), 0);

    tykStatus s = 0;
    // The four bytes start with format 3, which neither a coverage table nor a class definition
    // has. Both readers report it through the status and still return a harmless value: not
    // covered, or class 0. The status is cleared between the calls so that each has to set it by
    // itself.
    tykTableReader* r = tykTableReaderOverBytes(&memory, &s, reinterpret_cast<const std::uint8_t*>("\0\3\0\0"), 4);
    EXPECT_EQ(tykCoverageIndex(r, &s, 1, 0), tykNotCovered);
    EXPECT_EQ(tykStatusKind(s), tykKindUnsupportedFormat);
    s = 0;
    EXPECT_EQ(tykClassOf(r, &s, 1, 0), 0u);
    EXPECT_EQ(tykStatusKind(s), tykKindUnsupportedFormat);
    r->release(r);
    // Class definition format 1.
    ByteVector cd = classDef({{5, 2}, {7, 3}}, true)->flatten();
    s = 0;
    r = tykTableReaderOverBytes(&memory, &s, cd.data(), std::int32_t(cd.size()));
    EXPECT_EQ(tykClassOf(r, &s, 5, 0), 2u);
    // Format 1 is an array that starts at glyph 5. Glyph 6 lies inside it without a class and 8
    // lies just past its end; both must give 0 and leave the status clear.
    EXPECT_EQ(tykClassOf(r, &s, 6, 0), 0u);
    EXPECT_EQ(tykClassOf(r, &s, 7, 0), 3u);
    EXPECT_EQ(tykClassOf(r, &s, 8, 0), 0u);
    EXPECT_EQ(s, 0u);
    r->release(r);
}

TEST_F(Layout, SkipGlyphByFlagsAndMarkAttachmentType)
{
    tykFont* f = font(std::nullopt);
    struct Case {
        std::uint32_t flag, glyph;
        int skip;
    };
    // The high byte of a flag names the one mark attachment class to keep, and it affects marks
    // only: 0x200 skips no base. In 0x108 the bit that ignores all marks wins, so ACUTE is skipped
    // although its class is the one named.
    const Case cases[] = {
        {2, E, 1},     {2, FFI, 0},   {4, FFI, 1},      {8, ACUTE, 1},     {8, E, 0},
        {0x100, ACUTE, 0}, {0x100, DOT, 1}, {0x200, DOT, 0}, {0x200, E, 0}, {0x108, ACUTE, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tykSkipGlyph(f->gdef, &status, c.flag, c.glyph), c.skip) << c.flag << " " << c.glyph;
    // Without a GDEF no glyph has a class, so nothing is skipped, and this is not an error.
    EXPECT_EQ(tykSkipGlyph(nullptr, &status, 8, ACUTE), 0);
    EXPECT_EQ(status, 0u);
}

TEST_F(Layout, ArgumentsAreChecked)
{
    tykFont* f = font(withFeatures({{tag("liga"), {0}}}, {ligatures()}));
    glyphs({F, I});
    std::uint32_t liga = tag("liga");
    EXPECT_EQ(tykFontApplyLookups(f, tag("kern"), kLatn, kDflt, &liga, 1, buffer, 0, 2, 0, 2, nullptr), 0u);
    EXPECT_EQ(tykStatusKind(buffer->status), tykKindInvalidArgument);
    EXPECT_EQ(codes(), (Glyphs{F, I}));
    // A buffer whose status is already set is left alone.
    EXPECT_EQ(tykFontApplyLookups(f, kGSUB, kLatn, kDflt, &liga, 1, buffer, 0, 2, 0, 2, nullptr), 2u);
    EXPECT_EQ(codes(), (Glyphs{F, I}));
    // The set applier wants a context, a set and a layout table tag.
    tykStatus s = 0;
    tykLookupSet set;
    std::uint64_t budget = 100;
    // The context is complete except for its table tag, so the first failure can only come from
    // the tag. The status is reset before the tag is corrected, and the next failure can then only
    // come from the missing set. With no context there is nowhere to write a status, and 0 is the
    // whole answer.
    tykLookupContext c{};
    c.buffer = buffer;
    c.status = &s;
    c.table = f->gsub;
    c.budget = &budget;
    c.tableTag = tag("kern");
    EXPECT_EQ(tykApplyLookups(&c, &set, 0, 2), 0u);
    EXPECT_EQ(tykStatusKind(s), tykKindInvalidArgument);
    EXPECT_EQ(tykApplyLookups(nullptr, &set, 0, 2), 0u);
    s = 0;
    c.tableTag = kGSUB;
    EXPECT_EQ(tykApplyLookups(&c, nullptr, 0, 2), 0u);
    EXPECT_EQ(tykStatusKind(s), tykKindInvalidArgument);
}

} // namespace
} // namespace tyk

namespace tyk {
namespace {

// ---- linear cost on hostile sizes

// A megabyte of ligating words (every word also expands one glyph into two
// and back), and one cluster of 50,000 marks on a base: each edit and each
// mark costs about the same whatever the length of the paragraph or the
// cluster. Bounds are generous thread CPU time (measured well under 0.5 s).
TEST_F(Layout, MegabyteOfEditsAndLongMarkClusterStayLinear)
{
    // The lookups run one after the other over the whole text. The first shortens every word from
    // 7 glyphs to 5, the second makes it 6 by splitting O, and the third brings it back to 5. The
    // buffer thus both shrinks and grows at about 150,000 places, which would be very slow if each
    // edit moved everything behind it.
    LayoutSpec gsub = withFeatures({{tag("liga"), {0, 1, 2}}},
                                   {ligatures(), {2, 0, {multipleSubstitution({{O, {Y, Z}}})}},
                                    {4, 0, {ligatureSubstitution({{{Y, Z}, O}})}}});
    LayoutSpec gpos = withFeatures(
        {{tag("mark"), {0}}},
        {{4, 0, {markAttachment({{ACUTE, 0, 150, 500}, {DOT, 1, 150, -50}}, 2,
                                {{E, {{{250, 600}}, {{250, -10}}}}})}}});
    tykFont* f = font(gsub, gpos);
    ASSERT_NE(f, nullptr);

    const Glyphs word = {O, F, F, I, C, E, X};  // "office" and a separator
    // Rounded up so that the text passes 2^20 glyphs: 1048576 / 7 is 149796, and one more word
    // gives 1048579.
    const std::uint32_t words = (1u << 20) / std::uint32_t(word.size()) + 1;
    Glyphs text;
    for (std::uint32_t w = 0; w < words; w++)
        text.insert(text.end(), word.begin(), word.end());
    glyphs(text);
    double start = testsupport::threadCpuSeconds();
    std::uint32_t end = apply(f, kGSUB, {tag("liga")});
    double spent = testsupport::threadCpuSeconds() - start;
    EXPECT_LT(spent, 5.0 * testsupport::kSanitizerSlowdown);
    // The time is also written to the test report in milliseconds, so that a slow drift can be
    // seen long before the limit fails.
    RecordProperty("edits_cpu_ms", int(spent * 1000));
    // Every word went through the same edits: office -> o ffi c e.
    ASSERT_EQ(end, 5u * words);
    ASSERT_EQ(buffer->count, 5u * words);
    const Glyphs shaped = {O, FFI, C, E, X};
    for (std::uint32_t i = 0; i < buffer->count; i++)
        ASSERT_EQ(tykGlyphCode(buffer, i), shaped[i % 5]) << i;
    for (std::uint32_t i = 1; i < buffer->count; i += 5)
        ASSERT_EQ(tykGlyphComponentCount(buffer, i), 3u) << i;
    // The boundaries kept their character indexes: each ligature is followed
    // by the glyph of character 4 of its word.
    for (std::uint32_t w = 0; w < words; w += 997)
        ASSERT_EQ(tykGlyphCharacterIndex(buffer, 5 * w + 2), 7 * w + 4) << w;
    EXPECT_EQ(buffer->status, 0u);

    // One base and 50,000 marks alternating between the two classes.
    constexpr std::uint32_t kMarks = 50000;
    // All marks hang on the single E at the start. A search that walked back over the earlier
    // marks for each one would take about 50,000 * 25,000 steps, more than a billion, so the time
    // limit catches it.
    Glyphs cluster = {E};
    for (std::uint32_t m = 0; m < kMarks; m++)
        cluster.push_back(m % 2 ? DOT : ACUTE);
    glyphs(cluster, f);
    start = testsupport::threadCpuSeconds();
    apply(f, kGPOS, {tag("mark")});
    spent = testsupport::threadCpuSeconds() - start;
    EXPECT_LT(spent, 5.0 * testsupport::kSanitizerSlowdown);
    RecordProperty("marks_cpu_ms", int(spent * 1000));
    for (std::uint32_t i = 1; i <= kMarks; i++) {
        bool acute = tykGlyphCode(buffer, i) == ACUTE;
        // Both kinds attach to E and not to the mark before them, so the height depends on the
        // kind alone, however far the mark is from the base: 100 for an acute and 40 for a dot.
        ASSERT_EQ(tykGlyphYPlacement(buffer, i), acute ? 600 - 500 : -10 + 50) << i;
        ASSERT_EQ(tykGlyphAttached(buffer, i), 1u) << i;
    }
    EXPECT_EQ(buffer->status, 0u);
}

} // namespace
} // namespace tyk
