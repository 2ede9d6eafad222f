// Script shaping, positioning and the shaping driver over the fixture fonts:
// handler tables, joiner levels, feature lists, Arabic joining, Indic
// clusters with both script tags, Thai and Tibetan preparation, default
// positioning, cluster mapping with space substitution and composition.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/text/FontFixture.h"
#include "tests/support/text/ShapingFonts.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykPositioning.h"
#include "text/services/layout/tykShapeParagraph.h"
#include "text/services/layout/tykShaping.h"
#include "text/services/tykLocale.h"
#include "text/services/tykFixed.h"
#include "text/services/tykUnicode.h"

namespace tyk {
namespace {

using namespace test;

// Checks shaping by running short known texts over fixture fonts and comparing glyph codes,
// joining forms, advances and placements with expected values. Most tests share the fixture's one
// buffer: reset() empties it, fill() appends characters with their attributes and analyses them,
// then either shape() runs the whole driver or a single stage such as tykPrepareRun or
// tykMapCluster is called alone. What codes() returns depends on that choice: characters before
// mapping, glyph numbers after it. The ShapingTables tests need no buffer.
constexpr std::int32_t kEm = 1000 << 11;  // a size of 1000 units: scaled metrics equal design units << 11

// Owns one glyph buffer per test. Since fill() appends, a test that shapes several texts has to
// call reset() between them.
class Shaping : public FontFixture {
protected:
    tykGlyphBuffer* buffer = nullptr;

    void SetUp() override { buffer = tykGlyphBufferCreate(&memory, &status); }
    void TearDown() override
    {
        // The buffer was made from the fixture's memory, so it is given back before the base class
        // tears down.
        tykGlyphBufferDestroy(buffer);
        FontFixture::TearDown();
    }

    // Appends text with font, size and locale, analysed at base level 0
    // (1 for right-to-left text).
    void fill(const std::u16string& text, tykFont* font, std::int32_t size = kEm, std::uint32_t base = 0,
              const char* locale = "")
    {
        // Font, size and locale go to the newly appended glyphs, while the analysis and the break
        // classes below cover the whole buffer.
        std::uint32_t from = buffer->count;
        tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
        for (std::uint32_t i = from; i < buffer->count; i++) {
            tykGlyphSetFont(buffer, i, font);
            tykGlyphSetFontSize(buffer, i, size);
            tykGlyphSetLocale(buffer, i, tykFindLocale(locale));
        }
        tykAnalyseParagraph(buffer, 0, buffer->count, base);
        // No line break inside, as line composition's break classes say for
        // these short texts.
        for (std::uint32_t i = 1; i < buffer->count; i++)
            tykGlyphSetBreakClass(buffer, i, 1);
        // A fatal assertion leaves this method alone: the calling test carries on after it.
        ASSERT_EQ(buffer->status, 0u);
    }
    // Shaping can shrink or grow the buffer, so the returned end is compared with the count after
    // the call, not with the length of the text.
    std::uint32_t shape(tykFallbackTable* fallback = nullptr, std::int32_t device = 0)
    {
        std::uint32_t end = tykShapeParagraph(buffer, 0, buffer->count, fallback, device);
        EXPECT_EQ(buffer->status, 0u);
        EXPECT_EQ(end, buffer->count);
        return end;
    }
    std::vector<std::uint32_t> codes() const
    {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < buffer->count; i++)
            out.push_back(tykGlyphCode(buffer, i));
        return out;
    }
    // Replaces the buffer, so pointers to the old one and attributes set on its glyphs are gone
    // afterwards.
    void reset()
    {
        tykGlyphBufferDestroy(buffer);
        buffer = tykGlyphBufferCreate(&memory, &status);
    }
};

TEST(ShapingTables, HandlersTagsAndOlderTags)
{
    struct Row {
        std::uint32_t script, handler;
        const char* tag;
    };
    // Scripts 34 and 60 share the Thai handler but keep their own tags. A tag has exactly four
    // characters, hence the trailing space in "lao ".
    const Row rows[] = {
        {1, tykHandlerArabic, "arab"}, {26, tykHandlerHebrew, "hebr"}, {14, tykHandlerIndic, "dev2"},
        {56, tykHandlerIndic, "tel2"}, {32, tykHandlerKhmer, "khmr"},  {34, tykHandlerThai, "lao "},
        {60, tykHandlerThai, "thai"},  {61, tykHandlerTibetan, "tibt"}, {35, tykHandlerDefault, "latn"},
        {28, tykHandlerDefault, "kana"}, {3, tykHandlerDefault, "DFLT"}, {65, tykHandlerDefault, "DFLT"},
        {77, tykHandlerDefault, "DFLT"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(tykScriptHandler(r.script), r.handler) << r.script;
        EXPECT_EQ(tykScriptTag(r.script), tykTag(r.tag[0], r.tag[1], r.tag[2], r.tag[3])) << r.script;
    }
    // The older tag can't be derived by swapping the digit: "tml2" becomes "taml". A tag without
    // an older form, like "latn", comes back unchanged.
    EXPECT_EQ(tykOlderIndicTag(tykTag('d', 'e', 'v', '2')), tykTag('d', 'e', 'v', 'a'));
    EXPECT_EQ(tykOlderIndicTag(tykTag('t', 'm', 'l', '2')), tykTag('t', 'a', 'm', 'l'));
    EXPECT_EQ(tykOlderIndicTag(tykTag('l', 'a', 't', 'n')), tykTag('l', 'a', 't', 'n'));
}

TEST(ShapingTables, FeatureListsLeaveOutWhatNobodyAskedFor)
{
    // Reads four characters of t, so it must be given a full tag.
    auto has = [](const tykFeatureList& l, const char* t) {
        for (std::uint32_t i = 0; i < l.count; i++)
            if (l.tags[i] == tykTag(t[0], t[1], t[2], t[3]))
                return true;
        return false;
    };
    tykFeatureList gsub{}, gpos{};
    tykDefaultFeatures(tykRunNoCase | tykRunNoDigitCase | tykRunNoDigitWidth | tykRunNoSlashedZero | tykRunNoKerning,
                       &gsub, &gpos);
    for (const char* t : {"lnum", "onum", "pnum", "tnum", "zero", "titl", "case", "c2sc"})
        EXPECT_FALSE(has(gsub, t)) << t;
    EXPECT_FALSE(has(gpos, "kern"));
    EXPECT_FALSE(has(gpos, "cpsp"));
    EXPECT_TRUE(has(gsub, "liga") && has(gsub, "ccmp") && has(gpos, "mark"));
    // The same two lists are used again, so the exact counts also show that a call starts its
    // lists afresh instead of adding to the earlier contents.
    tykDefaultFeatures(0, &gsub, &gpos);
    EXPECT_EQ(gsub.count, 16u);
    EXPECT_EQ(gpos.count, 4u);
    tykArabicFeatures(tykRunNoKerning, &gsub, &gpos);
    EXPECT_TRUE(has(gsub, "isol") && has(gsub, "mset") && !has(gsub, "case"));
    EXPECT_TRUE(has(gpos, "kern")) << "the Arabic list always asks for kern";
}

TEST_F(Shaping, JoinerLevelsPerHandler)
{
    tykFont* font = openFont(latinFontBytes());
    ASSERT_NE(font, nullptr);
    struct Row {
        const char16_t* text;
        std::uint32_t handler;
        std::uint32_t levelAfterJoiner;
    };
    const Row rows[] = {
        {u"f\u200Di", tykHandlerDefault, 4}, {u"f\u200Ci", tykHandlerDefault, 0},
        {u"f\u200Di", tykHandlerArabic, 0},  {u"f\u200Ci", tykHandlerArabic, 0},
        {u"f\u200Di", tykHandlerHebrew, 4},
    };
    for (const Row& r : rows) {
        // Preparation rewrites the buffer in place, so every row needs a new one.
        reset();
        fill(r.text, font);
        std::uint32_t end = tykPrepareRun(r.handler, buffer, 0, buffer->count);
        // The joiner joins the f (break class 1 before it), so the f stands
        // before the boundary that got the joiner's level.
        ASSERT_EQ(end, 2u) << r.handler;
        EXPECT_EQ(tykGlyphCode(buffer, 0), u'f');
        // With the joiner gone, three characters have become two and index 1 is the i. Its level
        // describes the boundary between f and i.
        EXPECT_EQ(tykGlyphLigatureLevel(buffer, 1), r.levelAfterJoiner) << r.handler;
    }
    // Shaped: ZWJ allows the ligature, ZWNJ forbids it.
    reset();
    fill(u"f\u200Di", font);
    shape();
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{latin::FI}));
    reset();
    fill(u"f\u200Ci", font);
    shape();
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{latin::F, latin::I}));
}

TEST_F(Shaping, LatinLigatureMarkKerningAndDigitCase)
{
    tykFont* font = openFont(latinFontBytes());
    // Nine characters give seven glyphs, because f, f and i merge into one. The indices below
    // count glyphs, so the accent is at 4 and not at 6.
    fill(u"office\u0301 0", font);
    shape();
    using namespace latin;
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{O, FFI, C, E, ACUTE, SPACE, ZERO})) << "lnum not requested";
    // o before the ligature keeps its kern only when the pair is o f: not here.
    EXPECT_EQ(tykGlyphAdvance(buffer, 0), 520 << 11);
    EXPECT_EQ(tykGlyphAdvance(buffer, 4), 0) << "a mark attached by GPOS";
    // This comes to -355 units: the accent is drawn to the left of its own position, back over the
    // e.
    EXPECT_EQ(tykGlyphXPlacement(buffer, 4), (235 - 120 - 470) << 11);
    EXPECT_EQ(tykGlyphYPlacement(buffer, 4), 480 << 11);
    reset();
    fill(u"of0", font);
    // Has to be set between fill() and shape(), because it decides which features are applied to
    // that glyph. Index 2 is the zero.
    tykGlyphSetDigitCase(buffer, 2, 1);
    shape();
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{O, F, ZERO_LINING}));
    EXPECT_EQ(tykGlyphAdvance(buffer, 0), (520 - 40) << 11) << "GPOS kern";
}

TEST_F(Shaping, ArabicJoiningForms)
{
    tykFont* font = openFont(arabicFontBytes());
    struct Row {
        const char16_t* text;
        std::vector<std::uint32_t> forms;
    };
    // The numbers are 0 for isolated or not joining, 1 initial, 2 medial, 3 final and 4
    // transparent. In the last row the two letters join across the mark, giving 1 and 3 with the 4
    // between them.
    const Row rows[] = {
        {u"\u0628\u064E ", {0, 4, 0}},           // isolated letter: a transparent mark, then a space
        {u"\u0628\u0628\u0627", {1, 2, 3}},      // initial, medial, final alef
        {u"\u0627\u0628", {0, 0}},               // alef does not join forwards
        {u"\u0628\u064E\u0628", {1, 4, 3}},      // the mark is skipped
    };
    for (const Row& r : rows) {
        reset();
        fill(r.text, font, kEm, 1);
        // Called directly on the characters, before any mapping, so the forms can be checked apart
        // from the glyphs they later select.
        tykArabicJoiningForms(buffer, 0, buffer->count);
        std::vector<std::uint32_t> forms;
        for (std::uint32_t i = 0; i < buffer->count; i++)
            forms.push_back(tykGlyphShapingForm(buffer, i));
        EXPECT_EQ(forms, r.forms);
    }
    reset();
    fill(u"\u0628\u0628\u0627", font, kEm, 1);
    shape();
    using namespace arabic;
    // The buffer stays in logical order: the initial form comes first although the text runs from
    // right to left.
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{BEH_INIT, BEH_MEDI, ALEF_FINA}));
    reset();
    fill(u"\u0628\u064E ", font, kEm, 1);
    shape();
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{BEH, FATHA, SPACE})) << "isolated: no form substituted";
}

TEST_F(Shaping, DevanagariOlderTagExchangesCodes)
{
    tykFont* newer = openFont(devanagariFontBytes(true));
    tykFont* older = openFont(devanagariFontBytes(false));
    using namespace devanagari;
    // KA VIRAMA RA: the RA takes a below-base form after the virama.
    fill(u"\u0915\u094D\u0930", newer);
    shape();
    // Three characters become two glyphs, as KA and the virama merge into the half form. The older
    // font below keeps all three and exchanges the last two.
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{KA_HALF, RA}));
    reset();
    fill(u"\u0915\u094D\u0930", older);
    shape();
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{KA, RA, VIRAMA})) << "the older order: virama after the form";
}

TEST_F(Shaping, DevanagariRephAndPreBaseVowelReorder)
{
    tykFont* font = openFont(devanagariFontBytes(true));
    using namespace devanagari;
    // RA VIRAMA KA I: reph goes after the base, the i-matra before it.
    fill(u"\u0930\u094D\u0915\u093F", font);
    shape();
    // Four characters give three glyphs: RA and its virama become the single reph, which moves
    // behind KA, while the vowel typed last moves to the front.
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{I_MATRA, KA, REPH}));
    // The two byte tables, their edges and the code points outside them.
    const std::pair<std::uint32_t, std::uint32_t> categories[] = {
        {0x0930, 0x71}, {0x17C9, 0x65}, {0x25CC, 1},    {0x0E01, 0},    {0x0000, 0},    {0x0020, 1},
        {0x00A0, 1},    {0x08FF, 0},    {0x0900, 0},    {0x0901, 0x26}, {0x0D30, 0xC1}, {0x0DCA, 0x02},
        {0x0DF3, 0x14}, {0x0DFF, 0},    {0x0E00, 0},    {0x177F, 0},    {0x1780, 0x41}, {0x179A, 0xC1},
        {0x17D3, 0x26}, {0x17D4, 0},    {0x17FF, 0},    {0x1800, 0},    {0x10915, 0},   {0xFFFFFFFF, 0},
    };
    // The rows just inside and outside each range catch lookups that are off by one, such as
    // 0x177F and 0x1780. 0x10915 shares its low 16 bits with U+0915 and must still give 0, so a
    // code may not be cut to 16 bits.
    for (auto [c, category] : categories)
        EXPECT_EQ(tykIndicCategory(c), category) << std::hex << c;
}

TEST_F(Shaping, SplitVowelsDecomposeInPreparation)
{
    struct Row {
        const char16_t* text;
        std::uint32_t handler;
        std::vector<std::uint32_t> codes;
    };
    // The rows with AM show how far the nikhahit travels. After two Thai tone marks it goes back
    // over both and lands next to the consonant. In the row with two AMs the second one follows an
    // AA, which is no tone mark, so its nikhahit stays where it is. A Thai tone mark before a Lao
    // AM, or the reverse, isn't crossed either.
    const Row rows[] = {
        {u"\u0B95\u0BCA", tykHandlerIndic, {0x0B95, 0x0BC6, 0x0BBE}},           // Tamil o
        {u"\u0C95\u0CCB", tykHandlerIndic, {0x0C95, 0x0CC6, 0x0CC2, 0x0CD5}},   // Kannada oo, three parts
        {u"\u0D9A\u0DDD", tykHandlerIndic, {0x0D9A, 0x0DD9, 0x0DCF, 0x0DCA}},   // Sinhala
        {u"\u1780\u17BE", tykHandlerKhmer, {0x1780, 0x17C1, 0x17BE}},           // Khmer oe
        {u"\u0F40\u0F77", tykHandlerTibetan, {0x0F40, 0x0FB2, 0x0F71, 0x0F80}}, // Tibetan, sorted
        // Thai and Lao AM: each splits into its own script's nikhahit and
        // AA, the nikhahit going back over that script's tone marks only.
        {u"\u0E01\u0E48\u0E49\u0E33", tykHandlerThai, {0x0E01, 0x0E4D, 0x0E48, 0x0E49, 0x0E32}},
        {u"\u0E81\u0EC8\u0EB3", tykHandlerThai, {0x0E81, 0x0ECD, 0x0EC8, 0x0EB2}},
        {u"\u0E81\u0ECB\u0EB3\u0EB3", tykHandlerThai, {0x0E81, 0x0ECD, 0x0ECB, 0x0EB2, 0x0ECD, 0x0EB2}},
        {u"\u0E81\u0E48\u0EB3", tykHandlerThai, {0x0E81, 0x0E48, 0x0ECD, 0x0EB2}},
        {u"\u0E01\u0EC8\u0E33", tykHandlerThai, {0x0E01, 0x0EC8, 0x0E4D, 0x0E32}},
    };
    for (const Row& r : rows) {
        reset();
        // No font is needed, because preparation works on characters and runs before any glyph
        // lookup.
        fill(r.text, nullptr);
        std::uint32_t end = tykPrepareRun(r.handler, buffer, 0, buffer->count);
        // The run grows as vowels split: the Kannada row goes in with 2 characters and ends at 4.
        // A caller has to go on with the returned end, not the old one.
        EXPECT_EQ(end, r.codes.size());
        EXPECT_EQ(codes(), r.codes);
    }
}

TEST_F(Shaping, ThaiAmAfterToneMarkAndFallbackForms)
{
    tykFont* font = openFont(thaiFontBytes(true));
    using namespace thai;
    fill(u"\u0E01\u0E48\u0E33", font);
    shape();
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{KO_KAI, NIKHAHIT, MAI_EK, SARA_AA}));

    tykFont* plain = openFont(thaiFontBytes(false));
    struct Row {
        const char16_t* text;
        std::vector<std::uint32_t> glyphs;
    };
    // The tone mark's glyph depends on its neighbours: shifted after the tall consonant, lowered
    // after the plain one, and unchanged in the last row, where the vowel already stands between
    // them.
    const Row rows[] = {
        {u"\u0E1B\u0E48", {PO_PLA, MAI_EK_SHIFTED}},  // tall consonant: shifted tone mark
        {u"\u0E01\u0E48", {KO_KAI, MAI_EK_LOWERED}},  // no above vowel: lowered
        {u"\u0E1B\u0E34", {PO_PLA, SARA_I_SHIFTED}},  // tall consonant: left-shifted vowel
        {u"\u0E01\u0E34\u0E48", {KO_KAI, SARA_I, MAI_EK}},
    };
    for (const Row& r : rows) {
        reset();
        fill(r.text, plain);
        shape();
        EXPECT_EQ(codes(), r.glyphs);
    }
}

// The order the adjacent exchanges give, computed the slow way.
std::vector<std::uint32_t> exchangeOrder(std::vector<std::uint32_t> codes)
{
    // Marks sort by ascending class. Everything unlisted is 0, so a second letter would be carried
    // forward past the marks: the function is meant for one cluster at a time.
    auto cls = [](std::uint32_t c) -> int {
        if (c == 0x0F39) return 1;
        if (c >= 0x0F90 && c <= 0x0FBC) return 2;
        if (c == 0x0F71) return 3;
        if (c == 0x0F74) return 4;
        if (c == 0x0F84) return 5;
        if (c == 0x0F72 || (c >= 0x0F7A && c <= 0x0F7E) || c == 0x0F80) return 6;
        if (c == 0x0F82 || c == 0x0F83) return 7;
        if (c == 0x0F86 || c == 0x0F87) return 8;
        if (c == 0x0F18 || c == 0x0F35 || c == 0x0F37 || c == 0x0F7F || c == 0x0FC6) return 9;
        return 0;
    };
    // Repeats passes until none moves anything. Starting at 2 keeps the base at index 0 out of
    // every comparison, and the strict less-than leaves marks of equal class in their typed order.
    // For 0F40 0F72 0F71 0F90, with classes 0 6 3 2, the first pass gives 0 3 2 6 and the second 0
    // 2 3 6.
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t i = 2; i < codes.size(); i++)
            if (cls(codes[i]) < cls(codes[i - 1])) {
                std::swap(codes[i], codes[i - 1]);
                moved = true;
            }
    }
    return codes;
}

TEST_F(Shaping, TibetanMarksSortLikeExchangesAndLongClustersStayFast)
{
    const std::vector<std::u16string> clusters = {
        u"\u0F40\u0F72\u0F71\u0F90", u"\u0F40\u0F7F\u0F39\u0F74\u0F71", u"\u0F40\u0F73\u0F90",
        u"\u0F40\u0F83\u0F82\u0F72\u0F7A\u0F86\u0F39",
    };
    for (const std::u16string& text : clusters) {
        reset();
        fill(text, nullptr);
        // Decomposition first, then the order.
        std::vector<std::uint32_t> input;
        // exchangeOrder() merely sorts, so U+0F73 is split here by hand into the two marks that
        // the preparation makes of it.
        for (char16_t c : text) {
            if (c == 0x0F73) {
                input.push_back(0x0F71);
                input.push_back(0x0F72);
            } else {
                input.push_back(c);
            }
        }
        std::uint32_t end = tykTibetanPrepare(buffer, 0, buffer->count);
        EXPECT_EQ(end, input.size());
        EXPECT_EQ(codes(), exchangeOrder(input));
    }
    reset();
    std::u16string longCluster = u"\u0F40";
    // The three marks repeat in descending class, 6, 2, 1, so nearly every stretch is out of
    // order. Sorting this by adjacent exchanges would take tens of millions of swaps, which the
    // time limit is there to catch.
    for (int i = 0; i < 20000; i++)
        longCluster += (i % 3 == 0) ? u'\u0F72' : (i % 3 == 1) ? u'\u0F90' : u'\u0F39';
    fill(longCluster, nullptr);
    // Filling and analysing are left out of the measured time.
    double start = testsupport::threadCpuSeconds();
    tykTibetanPrepare(buffer, 0, buffer->count);
    double seconds = testsupport::threadCpuSeconds() - start;
    EXPECT_LT(seconds, 1.0 * testsupport::kSanitizerSlowdown);
    // After sorting, the lowest class follows the base directly and the highest ends the cluster,
    // so checking both ends is enough here.
    EXPECT_EQ(tykGlyphCode(buffer, 1), 0x0F39u);
    EXPECT_EQ(tykGlyphCode(buffer, buffer->count - 1), 0x0F72u);
}

TEST_F(Shaping, DefaultPositionsHalfWidthZeroAdvanceAndDevice)
{
    tykFont* font = openFont(cjkFontBytes());
    struct Row {
        std::uint32_t trim;
        std::int32_t advance, before, after, x;
    };
    // Classes 0 to 2 halve the advance by taking 500 units from the front, 250 from each side, or
    // 500 from the back; class 3 leaves the full width. In each row before plus after equals the
    // advance, and the placement equals before, so the ink moves along with the trimmed edge.
    const Row rows[] = {
        {0, 500, -500, 1000, -500}, {1, 500, -250, 750, -250}, {2, 500, 0, 500, 0}, {3, 1000, 0, 1000, 0},
    };
    for (const Row& r : rows) {
        reset();
        fill(u"\u300C", font);
        tykGlyphSetTrimClass(buffer, 0, r.trim);
        shape();
        EXPECT_EQ(tykGlyphAdvance(buffer, 0), r.advance << 11) << r.trim;
        EXPECT_EQ(tykGlyphExtentBefore(buffer, 0), r.before << 11) << r.trim;
        EXPECT_EQ(tykGlyphExtentAfter(buffer, 0), r.after << 11) << r.trim;
        EXPECT_EQ(tykGlyphXPlacement(buffer, 0), r.x << 11) << r.trim;
    }
    reset();
    fill(u"\u4E00", font);
    tykGlyphSetZeroAdvance(buffer, 0, 1);
    tykDefaultPositions(buffer, 0, 1, font, 0);
    EXPECT_EQ(tykGlyphAdvance(buffer, 0), 0);
    EXPECT_EQ(tykGlyphExtentAfter(buffer, 0), 0);
    EXPECT_EQ(tykGlyphExtentBefore(buffer, 0), 0);

    // A device font (client word 1) with a 12-pixel device width of 7.
    using namespace latin;
    // Every glyph but O gets width 6, so reading the wrong entry can't pass by chance.
    std::vector<std::uint8_t> widths(GLYPHS, 6);
    widths[O] = 7;
    ByteVector bytes = sfnt([&] {
        std::vector<Table> t = basicFont(GLYPHS, {{'o', O}}, {{tag("hdmx"), hdmx({{12, widths}})}});
        return t;
    }());
    tykFontSource* source = tykMemorySourceCreate(&memory, &status, bytes.data(), std::uint32_t(bytes.size()), 1, nullptr);
    tykFont* device = tykFontCreate(&memory, &status, source, 0, nullptr);
    ASSERT_NE(device, nullptr);
    reset();
    // 12.4 pixels isn't a whole size, yet it has to find the entry for 12.
    fill(u"o", device, std::int32_t(12.4 * 2048));
    // No mapping has run, so the glyph number is put in by hand in place of the character.
    tykGlyphSetCode(buffer, 0, O);
    tykDefaultPositions(buffer, 0, 1, device, tykDeviceMetrics72);
    // Adding 6, half the divisor, rounds to the nearest: 7006 / 12 gives 583 for 583.33.
    EXPECT_EQ(tykGlyphAdvance(buffer, 0), (7 * 1000 + 6) / 12) << "the 12-pixel width in design units";
    // Without the device flag the same glyph falls back to the advance of the font's own metrics.
    tykDefaultPositions(buffer, 0, 1, device, 0);
    EXPECT_EQ(tykGlyphAdvance(buffer, 0), 100 * (O + 1));
    // Font and source were created here and not through openFont(), so the test destroys them
    // itself, the font before the source it reads from.
    tykFontDestroy(device);
    source->destroy(source);
}

// Scaling to size over a run whose glyphs switch between two fonts (1000
// and 2048 units) and two sizes, values repeating: each advance and extent
// is value x size / em, rounded to the nearest (no value here falls halfway).
TEST_F(Shaping, ScalingToSizeAcrossFontsAndSizes)
{
    HeadSpec em2048;
    em2048.unitsPerEm = 2048;
    tykFont* thousand = openTables(basicFont(4, {{'a', 1}}));
    tykFont* large = openTables(basicFont(4, {{'a', 1}}, {{tag("head"), head(em2048)}}));
    ASSERT_NE(thousand, nullptr);
    ASSERT_NE(large, nullptr);
    // These are 25395 and 75779, neither a multiple of 1000 or 2048, so most products need real
    // rounding.
    const std::int32_t sizes[] = {std::int32_t(12.4 * 2048), 37 * 2048 + 3};
    const std::int32_t values[] = {501, -30, 1234, 0, 777, 501, 1234, -30};
    struct Glyph {
        tykFont* font;
        std::int32_t em, size, advance, after;
    };
    std::vector<Glyph> glyphs;
    // The font changes every 3 glyphs, the size every 7, and the values repeat every 8. The whole
    // pattern repeats after 168 glyphs, so 200 cover each combination. A glyph's advance and
    // extent always differ, so mixing up the two fields would show.
    for (int i = 0; i < 200; i++)
        glyphs.push_back({i / 3 % 2 ? large : thousand, i / 3 % 2 ? 2048 : 1000, sizes[i / 7 % 2], values[i % 8],
                          values[(i * 5 + 1) % 8]});
    // The font and size given here are placeholders that the loop overwrites. The characters are
    // never mapped, as scaling reads just the metrics and the font.
    fill(std::u16string(glyphs.size(), u'a'), thousand);
    for (std::uint32_t i = 0; i < glyphs.size(); i++) {
        tykGlyphSetFont(buffer, i, glyphs[i].font);
        tykGlyphSetFontSize(buffer, i, glyphs[i].size);
        tykGlyphSetAdvance(buffer, i, glyphs[i].advance);
        tykGlyphSetExtentAfter(buffer, i, glyphs[i].after);
    }
    tykScaleToSize(buffer, 0, buffer->count);
    ASSERT_EQ(buffer->status, 0u);
    // For example 501 at size 25395 and 1000 units is 12722.895, so 12723. The check against 0.5
    // makes sure that no row depends on which way a half is rounded.
    auto scaled = [](std::int32_t value, std::int32_t size, std::int32_t em) {
        double exact = double(value) * size / em;
        EXPECT_NE(std::abs(exact - std::trunc(exact)), 0.5);
        return std::int32_t(std::llround(exact));
    };
    // Mismatches are counted, so a broken scaler reports one failure instead of up to 400.
    std::size_t wrong = 0;
    for (std::uint32_t i = 0; i < glyphs.size(); i++) {
        const Glyph& g = glyphs[i];
        wrong += tykGlyphAdvance(buffer, i) != scaled(g.advance, g.size, g.em);
        wrong += tykGlyphExtentAfter(buffer, i) != scaled(g.after, g.size, g.em);
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(Shaping, RotationArithmeticAndAutoRotation)
{
    struct Box {
        std::uint32_t rotation;
        std::int32_t start, end, over, under;
    };
    // The four inputs are all different, so each output shows where it came from. Rotation 1 turns
    // (1, 2, 3, 4) into (-3, -4, 2, 1): start and end are the negated over and under, while over
    // and under are the old end and start.
    const Box boxes[] = {{0, 1, 2, 3, 4}, {1, -3, -4, 2, 1}, {2, -2, -1, -4, -3}, {3, 4, 3, -1, -2}};
    for (const Box& b : boxes) {
        std::int32_t s = 1, e = 2, o = 3, u = 4;
        tykRotateBox(b.rotation, &s, &e, &o, &u);
        EXPECT_EQ((std::vector<std::int32_t>{s, e, o, u}), (std::vector<std::int32_t>{b.start, b.end, b.over, b.under}));
    }
    // Rotations count quarter turns and wrap at four: 3 + 2 = 5 leaves 1.
    EXPECT_EQ(tykCombineRotation(3, 2), 1u);
    EXPECT_EQ(tykRotationIsQuarter(3), 1u);
    fill(u"\u4E00a", nullptr);
    // 4 lies outside the turns 0 to 3 and asks for automatic rotation, which the call below
    // replaces with a real turn for each character.
    tykGlyphSetRotation(buffer, 0, 4);
    tykGlyphSetRotation(buffer, 1, 4);
    tykResolveAutoRotation(buffer, 0, buffer->count, 1, 0);
    EXPECT_EQ(tykGlyphRotation(buffer, 0), 1u) << "the ideograph stands upright in a block turned three quarters";
    EXPECT_EQ(tykGlyphRotation(buffer, 1), 0u) << "the Latin letter lies on its side";
}

TEST_F(Shaping, MappingSpacesCompositionAndPartialClusters)
{
    tykFont* latinFont = openFont(latinFontBytes());
    // U+2003 and U+200B in a font without them.
    fill(u"\u2003\u00A0", latinFont, 12 << 11);
    shape();
    // Must be fatal, since the loop and the advances below index both glyphs.
    ASSERT_EQ(buffer->count, 2u);
    for (std::uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(tykGlyphCode(buffer, i), latin::SPACE) << i;
        EXPECT_EQ(tykGlyphKind(buffer, i), tykGlyphFixedSpace) << i;
    }
    EXPECT_EQ(tykGlyphAdvance(buffer, 0), 12 << 11) << "one em";
    // 250 units at 12 pixels and 1000 units per em make 3 pixels, or 3 << 11.
    EXPECT_EQ(tykGlyphAdvance(buffer, 1), tykFixedMulDiv(250 << 11, 12 << 11, 1000 << 11)) << "as U+0020";
    // Mapped as it stands, U+200B takes the space glyph with advance 0.
    reset();
    fill(u"\u200B", latinFont, 12 << 11);
    // Calls the mapping step by itself, so the result is seen before the rest of the driver can
    // change it.
    EXPECT_EQ(tykMapCluster(buffer, 0, 1, latinFont), 1u);
    EXPECT_EQ(tykGlyphKind(buffer, 0), tykGlyphFixedSpace);
    EXPECT_EQ(tykGlyphCode(buffer, 0), latin::SPACE);
    EXPECT_EQ(tykGlyphAdvance(buffer, 0), 0);

    // e + U+0301 in a font that has U+00E9 but not the combining accent.
    tykFont* composed = openTables(basicFont(4, {{'e', 1}, {0xE9, 2}}));
    reset();
    fill(u"e\u0301", composed);
    shape();
    // The cluster comes out as one glyph, number 2: the composed character is used because the
    // accent alone has no glyph in this font.
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{2}));

    // A font that maps only the e refuses the cluster and leaves it alone.
    tykFont* partial = openTables(basicFont(4, {{'e', 1}}));
    reset();
    fill(u"e\u0302", partial);
    // The result 0 means refused. Codes and kind have to stay as they were, so that another font
    // can still be tried on the same characters.
    EXPECT_EQ(tykMapCluster(buffer, 0, 2, partial), 0u);
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{u'e', 0x302}));
    EXPECT_EQ(tykGlyphKind(buffer, 0), tykGlyphCharacter);
    // Without any fallback the cluster still gets glyphs of its own font.
    shape();
    // The e gets its glyph 1 and the accent glyph 0, the missing-glyph shape, so no character is
    // left unmapped even when no font covers it.
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{1, 0}));
}

} // namespace
} // namespace tyk
