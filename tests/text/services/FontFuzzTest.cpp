// Hostile font bytes through the font layer and the lookup engine: fonts
// written here, the built-in font, a collection and an installed DejaVu
// face, mutated (bytes, counts and offsets, truncation, table records),
// through font creation, every font query over all code points and the first
// 300 glyphs, and the lookups of every feature of the font over a random
// 64-glyph buffer. Also deep and cyclic nested lookups and megabyte tables.
// Nothing may crash, leak or read outside its buffers (run under ASan), and
// every input finishes within a fixed time. The iteration count is bounded
// with a fixed seed; ZINTH_TYK_FONT_FUZZ_ITERATIONS runs longer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/text/FontFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykLayout.h"
#include "text/services/layout/tykGlyphBuffer.h"

namespace tyk {
namespace {

using namespace test;

// Read anew on each call, and the mutation loops call it in their conditions. Text that is not a
// number parses as 0, which leaves FontFuzz's first test with its unmutated seeds alone, while the
// megabyte face still gets its minimum of four mutations.
std::uint64_t iterations()
{
    if (const char* text = std::getenv("ZINTH_TYK_FONT_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 300;
}

// Per input, whatever the bytes: generous against the slowest measured
// (about 0.3 s under ASan for a DejaVu face).
const double kPerInput = 5.0 * testsupport::kSanitizerSlowdown;

// Builds a 20-glyph font whose layout tables refer to one another's glyphs, so a lookup that
// matches often leads on to another table. Features, scripts and nested records name lookups and
// features by position: a new entry anywhere but at the end of a list shifts the numbers after it.
ByteVector richFont()
{
    GdefSpec g;
    // Glyphs 1 to 9 are bases, 10 to 14 ligatures and 15 to 19 marks. The lookups below keep to
    // this split: ligatures come out as 10 to 12, and marks 15 and 16 are the ones attached.
    for (std::uint32_t glyph = 1; glyph < 20; glyph++)
        g.glyphClasses[glyph] = glyph < 10 ? 1 : glyph < 15 ? 2 : 3;
    g.markClasses = {{15, 1}, {16, 2}};
    g.carets = {{10, {{1, 300}, {3, 600}}}};
    std::map<std::uint32_t, std::uint32_t> classes{{1, 1}, {2, 2}, {3, 1}, {15, 3}};
    LayoutSpec gsub;
    gsub.scripts = {{tag("latn"), std::vector<std::uint32_t>{0, 1, 2}, {{tag("TRK "), {1}}}},
                    {tag("DFLT"), std::vector<std::uint32_t>{2}, {}}};
    gsub.features = {{tag("liga"), {0, 1}}, {tag("calt"), {2, 3}}, {tag("ccmp"), {4, 5}}};
    // Each entry is lookup type, flag, subtables; flag 8 skips marks. Glyphs 1 1 2 become ligature
    // 10, the one with carets above and with three sets of component anchors in GPOS. The chained
    // and contextual lookups (types 6 and 5) call lookups 1 and 4 through their nested records,
    // and type 7 wraps an alternate substitution.
    gsub.lookups = {
        {4, 8, {ligatureSubstitution({{{1, 1, 2}, 10}, {{1, 2}, 11}, {{1, 3}, 12}})}},
        {1, 0, {singleSubstitution1({4, 5}, 1), singleSubstitution2({{6, 7}, {7, 8}})}},
        {6, 0, {chainCoverages({{1}, {2}}, {{3}, {4}}, {{5}}, {{0, 1}, {1, 4}}), chainGlyphs({{{1}, {2, 3}, {4}, {{1, 0}}}}),
                chainClasses(classes, classes, classes, 4, {{{1}, {2, 1}, {3}, {{0, 1}}}})}},
        {5, 0, {contextCoverages({{2}, {3}}, {{0, 4}}), contextGlyphs({{{}, {3, 3}, {}, {{1, 1}}}})}},
        {2, 0, {multipleSubstitution({{5, {5, 6, 7}}})}},
        {7, 0, {extension(3, alternateSubstitution({{8, {9, 1}}}))}},
    };
    LayoutSpec gpos;
    gpos.scripts = {{tag("latn"), std::vector<std::uint32_t>{0, 1, 2, 3}, {}}};
    gpos.features = {{tag("kern"), {0, 1}}, {tag("mark"), {2, 3}}, {tag("mkmk"), {4}}, {tag("curs"), {5, 6}}};
    gpos.lookups = {
        {2, 0, {pairAdjustment1({{1, 2, {0, 0, -50, 0}, {3, 0, 0, 0}}, {2, 1, {0, 0, -20, 0}, {}}}, 4, 1)}},
        {2, 8, {pairAdjustment2({1, 2, 3}, classes, classes, 4, 4, {{{1, 2, 3, 4}, {5, 6, 7, 8}}}, 0xF, 0xF)}},
        {4, 0, {markAttachment({{15, 0, 50, 500}, {16, 1, 50, -50}}, 2, {{1, {{{250, 600}}, {{250, -10}}}}})}},
        {5, 0, {markToLigature({{15, 0, 50, 500}}, 1, {{10, {{{{100, 700}}}, {{{400, 700}}}, {{{700, 700}}}}}})}},
        {6, 0, {markAttachment({{15, 0, 50, 500}}, 1, {{15, {{{50, 800}}}}})}},
        {3, 1, {cursiveAttachment({{1, {{10, 20}}, {{500, 40}}}, {2, {{30, 60}}, {{600, 70}}}})}},
        {8, 0, {chainCoverages({{1}}, {{2}}, {{3}}, {{0, 0}, {0, 2}}), singleAdjustment1({2}, 0xF, {1, 2, 3, 4})}},
    };
    Writer glyf, loca;
    // Short loca offsets count 16-bit words, and 20 glyphs need 21 of them. Glyph 0 is empty (0 to
    // 0), glyph 1 runs from 0 to 5, and the last entry is 95 words, or 190 bytes: exactly the 19
    // records of 10 bytes written next.
    for (std::uint32_t i = 0; i < 21; i++)
        loca.u16(i < 2 ? 0 : 5 * (i - 1));
    // Just a glyph header: one contour and the box from (0, -10) to (400, 700), with no outline
    // points after it.
    for (std::uint32_t i = 0; i < 19; i++)
        glyf.s16(1).s16(0).s16(-10).s16(400).s16(700);
    // The 26 letters share 19 glyphs: 'a' to 's' take 1 to 19 and 't' starts again at 1, so glyph
    // 0 stays unmapped.
    CharMap map;
    for (std::uint32_t cp = 'a'; cp <= 'z'; cp++)
        map[cp] = 1 + (cp - 'a') % 19;
    // The string has 32 characters, and the name record below takes 33 bytes to include the
    // closing zero. Change that number together with the text.
    const char* version = "OTF 1.006;PS 001.003;Core 1.0.29";
    BaseAxis h{{tag("ideo"), tag("romn")}, {{tag("DFLT"), {-120, 0}}}};
    return sfnt(basicFont(20, map,
                          {{tag("cmap"), cmap({{3, 1, cmapFormat4(map)}, {3, 10, cmapFormat12(map)},
                                               {0, 5, cmapFormat14({{0xFE00, {{'a', 3}}, {{'b', 7}}}})}})},
                           {tag("GSUB"), layout(gsub)},
                           {tag("GPOS"), layout(gpos)},
                           {tag("GDEF"), gdef(g)},
                           {tag("OS/2"), os2()},
                           {tag("kern"), kernFormat0({{1, 2, -5}, {2, 3, 7}})},
                           {tag("BASE"), base(h, h)},
                           {tag("VORG"), vorg(880, {{1, 900}})},
                           {tag("vhea"), hhea(500, -500, 0, 20)},
                           {tag("vmtx"), hmtx(std::vector<std::pair<std::uint32_t, std::int32_t>>(20, {1000, 50}))},
                           {tag("hdmx"), hdmx({{12, std::vector<std::uint8_t>(20, 6)}})},
                           {tag("glyf"), glyf.bytes},
                           {tag("loca"), loca.bytes},
                           {tag("name"), name({{1, 0, 0, 5, ByteVector(version, version + 33)}})}}));
}

// The second font carries the cmap formats the first lacks (0, 2, 6, 8 and 10) and a format 2 kern
// table; the collection holds two faces, so runInput goes through its face loop more than once.
std::vector<ByteVector> seeds()
{
    std::vector<ByteVector> out;
    out.push_back(richFont());
    CharMap m{{0x41, 1}, {0xE9, 2}, {0x4E00, 3}, {0x1F600, 4}};
    out.push_back(sfnt(basicFont(5, {}, {{tag("cmap"), cmap({{3, 10, cmapFormat8(m)}, {3, 1, cmapFormat2(m)},
                                                             {0, 3, cmapFormat6(0x41, {1, 0, 2})},
                                                             {0, 4, cmapFormat10(0x1F600, {4})},
                                                             {3, 0, cmapFormat0(m)}})},
                                         {tag("kern"), kernFormat2(1, {1, 0}, 1, {1, 0}, 2, 2, {0, 1, 2, 3}, true)}})));
    std::uint32_t length = 0;
    const std::uint8_t* builtin = tykBuiltinFontBytes(&length);
    out.emplace_back(builtin, builtin + length);
    out.push_back(collection({basicFont(3, {{'A', 1}}), basicFont(4, {{'B', 2}})}));
    return out;
}

// A missing file yields an empty vector rather than an error, and the caller skips its test on
// that.
ByteVector dejaVu()
{
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), {});
}

// The feature (or script) tags of a layout table's list at header offset at.
std::vector<std::uint32_t> listTags(tykTableReader* t, std::uint32_t at)
{
    // A font without the table has a null reader and gives an empty list; exercise() then supplies
    // a tag of its own.
    std::vector<std::uint32_t> tags;
    if (!t)
        return tags;
    tykStatus s = 0;
    std::uint32_t list = t->readU16(t, &s, at);
    std::uint32_t count = t->readU16(t, &s, list);
    // Records are six bytes, a tag and an offset, after the two-byte count: with the list at 30,
    // tags are read at 32, 38, 44. The count may be damaged, so the loop stops after 64 records or
    // at the first failed read. Repeated tags are kept once.
    for (std::uint32_t i = 0; i < count && i < 64 && s == 0; i++) {
        std::uint32_t tag = t->readU32(t, &s, list + 2 + 6 * i);
        if (s == 0 && std::find(tags.begin(), tags.end(), tag) == tags.end())
            tags.push_back(tag);
    }
    return tags;
}

// Asks the font everything and mostly just sums the answers: a damaged font has no right answer,
// so what counts is that each call returns and stays within its buffers. The status is cleared
// between steps so that one failure does not carry over into later queries.
void exercise(TestMemory& memory, tykFont* font, std::mt19937& random, bool allCodePoints)
{
    std::uint64_t sink = 0;
    tykStatus s = 0;
    // The sparse walk steps 1 to 64 code points at a time, about 34,000 lookups instead of 1.1
    // million.
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; cp += allCodePoints ? 1 : 1 + random() % 64) {
        sink += tykFontGlyphForChar(&s, font, cp);
        s = 0;
    }
    sink += tykFontVariantGlyph(&s, font, 'a', 0xFE00);
    // Goes well past the glyph count of the small seeds (20 in the richest), so out-of-range ids
    // are asked for as well.
    for (std::uint32_t g = 0; g < 300; g++) {
        s = 0;
        sink += std::uint32_t(tykFontAdvanceWidth(&s, font, g) + tykFontAdvanceHeight(&s, font, g));
        sink += std::uint32_t(tykFontVerticalOrigin(&s, font, g) + tykFontAdvanceAtSize(&s, font, g, 12 + g % 20));
        std::int32_t v, w, carets[4];
        tykFontKernValue(&s, font, std::int32_t(g), std::int32_t(random() % 300), &v, &w);
        // The capacity g % 5 runs from 0 to 4: it covers a caller with no room at all and never
        // exceeds the four elements of carets.
        sink += std::uint32_t(v + tykFontLigatureCarets(&s, font, g, carets, g % 5));
    }
    s = 0;
    sink += tykFontHasReversedBacktrack(font);
    for (std::uint32_t i = 0; i < 7; i++)
        sink += std::uint32_t(tykFontBaseline(&s, font, i, int(i % 2)));
    const std::uint32_t tables[2] = {tykTag('G', 'S', 'U', 'B'), tykTag('G', 'P', 'O', 'S')};
    for (std::uint32_t table : tables) {
        tykTableReader* t = table == tables[0] ? font->gsub : font->gpos;
        std::vector<std::uint32_t> features = listTags(t, 6);
        std::vector<std::uint32_t> scripts = listTags(t, 4);
        // Added even when the table is missing or lists it already, so the lookup code runs at
        // least once for both GSUB and GPOS.
        scripts.push_back(tykTag('D', 'F', 'L', 'T'));
        if (features.empty())
            features.push_back(tykTag('l', 'i', 'g', 'a'));
        for (std::uint32_t script : scripts) {
            tykStatus bs = 0;
            tykGlyphBuffer* buffer = tykGlyphBufferCreate(&memory, &bs);
            std::u16string text;
            // Values below 300 are never surrogates, so each of the 64 units decodes to one
            // character.
            for (int i = 0; i < 64; i++)
                text.push_back(char16_t(random() % 300));
            tykGlyphBufferAppendText(buffer, text.data(), 0, 64, tykDecodeUtf16, 0);
            for (std::uint32_t i = 0; i < buffer->count; i++) {
                tykGlyphSetLevel(buffer, i, random() % 3);
                tykGlyphSetAdvance(buffer, i, std::int32_t(random() % 1000));
            }
            std::uint32_t start = random() % 8;
            std::uint32_t end = tykFontApplyLookups(font, table, script, tykTag('d', 'f', 'l', 't'), features.data(),
                                                    std::uint32_t(features.size()), buffer, 0, buffer->count, start,
                                                    buffer->count, nullptr);
            // The count is read again after the call, since substitutions can lengthen or shorten
            // the buffer.
            EXPECT_LE(end, buffer->count);
            sink += end + tykFontCollectLookups(font, &s, table, script, tykTag('d', 'f', 'l', 't'), features.data(),
                                                std::uint32_t(features.size()));
            s = 0;
            tykGlyphBufferDestroy(buffer);
        }
    }
    (void)sink;
}

// Works on its own copy, so the seed stays intact for later rounds. Every choice comes from the
// shared generator: one more or one fewer call to random() changes all the inputs that follow.
ByteVector mutate(ByteVector bytes, std::mt19937& random)
{
    if (bytes.empty())
        return bytes;
    int edits = 1 + int(random() % 8);
    // A truncation can leave nothing, and the next position would then be a remainder by zero;
    // hence the second condition.
    for (int e = 0; e < edits && !bytes.empty(); e++) {
        std::size_t at = random() % bytes.size();
        switch (random() % 6) {
        case 0:  // a random byte
            bytes[at] = std::uint8_t(random());
            break;
        case 1:  // a count or offset at its extremes
        case 2: {
            static const std::uint16_t values[] = {0, 1, 2, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
            std::uint16_t v = values[random() % 7];
            // Rounded down to an even offset, where the 16-bit fields of a font mostly lie, and
            // written high byte first: 13 becomes 12.
            at &= ~std::size_t(1);
            if (at + 1 < bytes.size()) {
                bytes[at] = std::uint8_t(v >> 8);
                bytes[at + 1] = std::uint8_t(v);
            }
            break;
        }
        case 3:  // truncation
            // Taken one time in four, as a cut discards everything behind it and would otherwise
            // leave many inputs too short to get far.
            if (random() % 4 == 0)
                bytes.resize(at);
            break;
        case 4: {  // a table record's offset or length
            // Bytes 4 and 5 hold the table count. Records start at 12 and take 16 bytes, with the
            // offset at 8 and the length at 12 inside each: the length of record 2 is at 12 + 32 +
            // 12 = 56. The count may itself be damaged, so the field is checked against the size
            // before writing.
            std::size_t tables = bytes.size() > 6 ? (std::size_t(bytes[4]) << 8 | bytes[5]) : 0;
            if (tables == 0)
                break;
            std::size_t field = 12 + 16 * (random() % tables) + 8 + 4 * (random() % 2);
            if (field + 4 <= bytes.size())
                for (int k = 0; k < 4; k++)
                    bytes[field + k] = std::uint8_t(random() % 3 == 0 ? 0xFF : random());
            break;
        }
        default:  // a small change of a 16-bit value
            // Adds -2 to 2 to one byte without a carry, so 0xFF plus 1 wraps to 0.
            if (at + 1 < bytes.size())
                bytes[at + 1] = std::uint8_t(bytes[at + 1] + (random() % 5) - 2);
            break;
        }
    }
    return bytes;
}

// One input from source to teardown. Being refused, as a source or as a face, is a valid outcome;
// the leak and time checks at the end apply either way. The memory must have nothing live on
// entry, or the leak check blames this input.
void runInput(TestMemory& memory, const ByteVector& bytes, std::mt19937& random, bool allCodePoints)
{
    double start = testsupport::threadCpuSeconds();
    tykStatus s = 0;
    std::uint32_t count = 0;
    tykFontSource* source = tykMemorySourceCreate(&memory, &s, bytes.data(), std::uint32_t(bytes.size()), 0, &count);
    if (source) {
        // At most three faces, however many a damaged collection header claims.
        for (std::uint32_t key = 0; key < count && key < 3; key++) {
            tykStatus fs = 0;
            tykFont* font = tykFontCreateUnstyled(&memory, &fs, source, key);
            if (!font)
                continue;
            exercise(memory, font, random, allCodePoints);
            // Purging first runs that path on a font whose tables have been used. The font goes
            // before the source it was created from.
            tykFontPurgeTables(font);
            tykFontDestroy(font);
        }
        source->destroy(source);
    }
    EXPECT_EQ(memory.live, 0u);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, kPerInput);
}

TEST(FontFuzz, MutatedFontsThroughEveryQuery)
{
    TestMemory memory;
    std::mt19937 random(85);
    std::vector<ByteVector> all = seeds();
    // The undamaged seeds go first, each over all code points.
    for (const ByteVector& seed : all)
        runInput(memory, seed, random, true);
    for (std::uint64_t n = 0; n < iterations(); n++) {
        // Seeds take turns. With four of them, n % 4 == 0 is always the first one's turn, so among
        // mutated inputs the rich font gets the full walk; a different number of seeds changes
        // that.
        const ByteVector& seed = all[n % all.size()];
        runInput(memory, mutate(seed, random), random, n % 4 == 0);
    }
}

TEST(FontFuzz, MutatedMegabyteFace)
{
    ByteVector face = dejaVu();
    if (face.empty())
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TestMemory memory;
    std::mt19937 random(851);
    runInput(memory, face, random, true);
    for (std::uint64_t n = 0; n < std::max<std::uint64_t>(4, iterations() / 8); n++)
        runInput(memory, mutate(face, random), random, false);
}

// A GSUB written byte by byte in which everything points at one chained
// lookup: many lookups, subtables and nested records, each nested record
// naming a lookup of the same kind (cycles at every depth).
ByteVector cyclicGsub(std::uint32_t lookups, std::uint32_t subtables, std::uint32_t records)
{
    Writer w;
    // The offsets are fixed by the sizes written below: 10 bytes of header, 8 of ScriptList, 4 of
    // Script and 8 of LangSys put the FeatureList at 30. Changing one of these parts moves all
    // that follow.
    w.u16(1).u16(0).u16(10).u16(30).u16(0);  // LookupList patched below
    w.u16(1).u32(tag("DFLT")).u16(8);         // ScriptList at 10
    w.u16(4).u16(0);                           // Script at 18
    w.u16(0).u16(0xFFFF).u16(1).u16(0);        // LangSys at 22
    w.u16(1).u32(tag("calt")).u16(8);          // FeatureList at 30
    w.u16(0).u16(lookups);                     // Feature at 38
    for (std::uint32_t i = 0; i < lookups; i++)
        w.u16(i);
    std::size_t lookupList = w.size();
    w.patch16(8, std::uint32_t(lookupList));
    w.u16(lookups);
    // Every entry holds the same offset, so all the lookups are one table, and likewise all its
    // subtables below. That keeps 2000 of each within 16-bit offsets.
    std::uint32_t lookupAt = 2 + 2 * lookups;
    for (std::uint32_t i = 0; i < lookups; i++)
        w.u16(lookupAt);
    w.u16(6).u16(0).u16(subtables);
    std::uint32_t subtableAt = 6 + 2 * subtables;
    for (std::uint32_t i = 0; i < subtables; i++)
        w.u16(subtableAt);
    // Chained format 3: no backtrack, one input coverage, no lookahead.
    std::size_t sub = w.size();
    w.u16(3).u16(0).u16(1).u16(0).u16(0).u16(records);
    w.patch16(sub + 6, std::uint32_t(8 + 4 + 4 * records - 4 + 2));
    // Each record applies a lookup at the position just matched; with a single lookup, every
    // record names the lookup it belongs to.
    for (std::uint32_t r = 0; r < records; r++)
        w.u16(0).u16(r % lookups);
    std::size_t coverageAt = w.size();
    w.patch16(sub + 6, std::uint32_t(coverageAt - sub));
    w.u16(2).u16(1).u16(0).u16(0xFFFF).u16(0);  // every glyph
    return w.bytes;
}

TEST(FontFuzz, DeepAndCyclicNestedLookupsEndInTime)
{
    struct Case {
        std::uint32_t lookups, subtables, records;
    };
    // Expanded in full, the last case would mean 2000 lookups at 64 positions with 2000 records
    // each, 256 million nested calls at the first level alone. It can end in time only if the
    // engine limits nested work.
    const Case cases[] = {{1, 1, 1}, {1, 1, 64}, {64, 64, 64}, {2000, 2000, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        TestMemory memory;
        ByteVector bytes = sfnt(basicFont(3, {{'A', 1}}, {{tag("GSUB"), cyclicGsub(c.lookups, c.subtables, c.records)}}));
        tykStatus s = 0;
        tykFontSource* source = tykMemorySourceCreate(&memory, &s, bytes.data(), std::uint32_t(bytes.size()), 0, nullptr);
        tykFont* font = tykFontCreateUnstyled(&memory, &s, source, 0);
        ASSERT_NE(font, nullptr) << std::hex << s;
        tykGlyphBuffer* buffer = tykGlyphBufferCreate(&memory, &s);
        std::u16string text(64, u'\x01');
        tykGlyphBufferAppendText(buffer, text.data(), 0, 64, tykDecodeUtf16, 0);
        std::uint32_t calt = tag("calt");
        double start = testsupport::threadCpuSeconds();
        // The font lists only the DFLT script, so latn reaches these lookups by falling back to
        // it.
        std::uint32_t end = tykFontApplyLookups(font, tag("GSUB"), tag("latn"), tag("dflt"), &calt, 1, buffer, 0, 64,
                                                0, 64, nullptr);
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 3.0 * testsupport::kSanitizerSlowdown);
        // The lookups only call one another and none substitutes a glyph, so the length stays 64.
        // Cutting the nesting short must not show up as an error in the buffer either.
        EXPECT_EQ(end, 64u);
        EXPECT_EQ(buffer->status, 0u);
        tykGlyphBufferDestroy(buffer);
        tykFontDestroy(font);
        source->destroy(source);
        EXPECT_EQ(memory.live, 0u);
    }
}

TEST(FontFuzz, MegabyteTablesStayQuick)
{
    // A format 12 cmap of 90,000 groups and a kern table of 100,000 pairs
    // whose count field says 65,535.
    CharMap map;
    // Only even code points are mapped, so no two join into one group. At 12 bytes each, the
    // 90,000 groups alone pass the megabyte asserted below.
    for (std::uint32_t cp = 0; cp < 180000; cp += 2)
        map[cp] = (cp / 2) % 65536;
    std::vector<KernPair> pairs;
    // Pairs come out sorted by left glyph, then right, the order a format 0 table requires: i =
    // 301 gives left 1, right 1, value -49.
    for (std::uint32_t i = 0; i < 100000; i++)
        pairs.push_back({i / 300, i % 300, std::int32_t(i % 100) - 50});
    ByteVector bytes = sfnt(basicFont(300, {}, {{tag("cmap"), cmap({{3, 10, cmapFormat12(map)}})},
                                                {tag("kern"), kernFormat0(pairs, true)}}));
    ASSERT_GT(bytes.size(), 1000000u);
    TestMemory memory;
    std::mt19937 random(852);
    double start = testsupport::threadCpuSeconds();
    runInput(memory, bytes, random, true);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, kPerInput);
}

} // namespace
} // namespace tyk
