// Random text of every handled script, with controls, joiners, variation
// selectors and marks, shaped with fallback over the fixture fonts and over
// mutated copies of them: no crash, bounded time, and every character ends
// up as a glyph. A fixed seed; ZINTH_TYK_SHAPE_FUZZ_ITERATIONS runs longer.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/text/FontFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/text/ShapingFonts.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykFallback.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykShapeParagraph.h"
#include "text/services/tykLocale.h"

namespace tyk {
namespace {

using namespace test;

// Shapes pseudo-random and deliberately extreme text, then checks the resulting status, that no
// character is left unmapped, and the thread CPU time spent. Both tests go through run(), which
// builds a fallback table and a glyph buffer, sets each glyph's attributes, analyses, shapes and
// destroys both again. The random test draws text, font order and mutations from one generator, so
// an iteration depends on all the draws before it and can't be replayed alone. The second test
// feeds fixed patterns whose size would expose work that grows faster than the text.
std::uint64_t iterations()
{
    // A value that doesn't start with a number parses as 0, and the random test then does no
    // iterations.
    if (const char* text = std::getenv("ZINTH_TYK_SHAPE_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 200;
}

// Code point pools: Latin, Arabic, Hebrew, Devanagari, Bengali, Khmer, Thai,
// Lao, Tibetan, Han and kana, then controls, joiners, selectors and marks.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> kPools = {
    {0x20, 0x7E},     {0x600, 0x6FF},   {0x5D0, 0x5EA},   {0x900, 0x97F},   {0x980, 0x9FF},  {0x1780, 0x17FF},
    {0xE01, 0xE5B},   {0xE81, 0xEDD},   {0xF00, 0xFCF},   {0x4E00, 0x4E20}, {0x3040, 0x30FF}, {0x0, 0x1F},
    {0x200B, 0x200F}, {0xFE00, 0xFE0F}, {0x300, 0x36F},   {0x2000, 0x200A}, {0x2028, 0x202E}, {0xC80, 0xCFF},
    {0xD00, 0xD7F},   {0xD80, 0xDFF},
};

// The length counts UTF-16 units. Every pool lies below U+10000 and outside the surrogates, so
// each unit is one whole character.
std::u16string randomText(std::mt19937& rng, std::size_t length)
{
    std::u16string text;
    std::uniform_int_distribution<std::size_t> pool(0, kPools.size() - 1);
    std::size_t current = pool(rng);
    while (text.size() < length) {
        // Staying in a pool with a chance of 7 in 8 gives runs of about eight characters, long
        // enough to form clusters, while still mixing scripts within one text.
        if (rng() % 8 == 0)
            current = pool(rng);
        // Both ends of a pool are included, hence the + 1: {0x5D0, 0x5EA} spans 27 code points.
        auto [lo, hi] = kPools[current];
        text.push_back(char16_t(lo + rng() % (hi - lo + 1)));
    }
    return text;
}

// Takes its bytes by value, so the original font stays intact for later iterations.
ByteVector mutate(ByteVector bytes, std::mt19937& rng)
{
    std::size_t flips = 1 + rng() % 16;
    // The XOR operand is 1 to 255, never 0, so each flip changes its byte, though a later flip may
    // hit the same place. The test for empty keeps the modulo from dividing by zero.
    for (std::size_t i = 0; i < flips && !bytes.empty(); i++)
        bytes[rng() % bytes.size()] ^= std::uint8_t(1 + rng() % 255);
    return bytes;
}

// Carries the font list to the load callback through the base class pointer. The fonts are
// borrowed: nothing here closes them.
struct FontOwner : tykFallbackOwner {
    std::vector<tykFont*> fonts;
};

// The data pointer is really an index into the owner's fonts, put there by run(), and must not be
// dereferenced. An index past the end yields null.
tykFont* loadByIndex(tykFallbackOwner* base, tykMemory*, tykStatus*, void* data)
{
    auto* owner = static_cast<FontOwner*>(base);
    std::size_t index = reinterpret_cast<std::uintptr_t>(data);
    return index < owner->fonts.size() ? owner->fonts[index] : nullptr;
}

class ShapingFuzz : public FontFixture {
protected:
    // Shapes text over fonts[0] with the others as fallback; returns the glyph buffer's status.
    tykStatus run(const std::u16string& text, const std::vector<tykFont*>& fonts, bool checkGlyphs)
    {
        // The table keeps calling back into this owner while shaping, so it has to live until the
        // table is destroyed below.
        FontOwner owner;
        owner.load = loadByIndex;
        owner.fonts = fonts;
        tykFallbackTable* table = tykFallbackTableCreate(&memory, &status, &owner);
        // Starts at 1 because fonts[0] is set on the glyphs directly. Each other font is entered
        // for every range class, so any of them can be tried for any character.
        for (std::uintptr_t i = 1; i < fonts.size(); i++)
            for (std::uint32_t rangeClass = 0; rangeClass < tykFallbackRangeClasses; rangeClass++)
                tykFallbackAddByRange(table, rangeClass, tykLocaleRoot(), reinterpret_cast<void*>(i));
        tykGlyphBuffer* b = tykGlyphBufferCreate(&memory, &status);
        tykGlyphBufferAppendText(b, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
        for (std::uint32_t i = 0; i < b->count; i++) {
            tykGlyphSetFont(b, i, fonts[0]);
            tykGlyphSetLocale(b, i, tykLocaleRoot());
            tykGlyphSetFontSize(b, i, 12 << 11);
            // Every third glyph gets break class 2 and the others 1, so shaping meets both kinds
            // of boundary inside its clusters.
            tykGlyphSetBreakClass(b, i, 1 + (i % 3 == 0));
        }
        // The text length picks the variant: odd lengths use base level 1, and lengths divisible
        // by 3 pass 0x24000 as the last argument below. Length 9 does both, length 8 neither.
        tykAnalyseParagraph(b, 0, b->count, text.size() % 2);
        std::uint32_t end = tykShapeParagraph(b, 0, b->count, table, (text.size() % 3) ? 0 : 0x24000);
        // Read before the buffer is destroyed, since the status lives in it.
        tykStatus result = b->status;
        if (checkGlyphs && result == 0) {
            EXPECT_EQ(end, b->count);
            EXPECT_EQ(b->count == 0, text.empty());
            for (std::uint32_t i = 0; i < b->count; i++) {
                EXPECT_NE(tykGlyphKind(b, i), tykGlyphCharacter)
                    << "an unmapped character " << std::hex << tykGlyphCode(b, i) << " at " << std::dec << i
                    << " script " << tykGlyphScript(b, i) << " after " << std::hex
                    << (i ? tykGlyphCode(b, i - 1) : 0) << " kind " << (i ? tykGlyphKind(b, i - 1) : 0);
                // Stops at the first unmapped character, so one bad text doesn't flood the log.
                // With the dump variable set, the text's code units and the font pointers are
                // printed first.
                if (tykGlyphKind(b, i) == tykGlyphCharacter) {
                    if (std::getenv("ZINTH_TYK_SHAPE_DUMP")) {
                        for (char16_t c : text)
                            std::fprintf(stderr, "%04X ", unsigned(c));
                        std::fprintf(stderr, "\nfonts");
                        for (tykFont* f : fonts)
                            std::fprintf(stderr, " %p", static_cast<void*>(f));
                        std::fprintf(stderr, "\n");
                    }
                    break;
                }
            }
        }
        tykGlyphBufferDestroy(b);
        tykFallbackTableDestroy(table, nullptr);
        return result;
    }
};

TEST_F(ShapingFuzz, RandomTextOverFixtureAndMutatedFonts)
{
    std::mt19937 rng(86);
    const std::vector<ByteVector> originals = {latinFontBytes(),          arabicFontBytes(),   devanagariFontBytes(true),
                                               devanagariFontBytes(false), thaiFontBytes(true), thaiFontBytes(false),
                                               cjkFontBytes()};
    std::vector<tykFont*> fonts;
    for (const ByteVector& bytes : originals)
        fonts.push_back(openFont(bytes));
    for (tykFont* f : fonts)
        ASSERT_NE(f, nullptr);
    for (std::uint64_t n = 0; n < iterations(); n++) {
        std::u16string text = randomText(rng, 1 + rng() % 200);
        std::vector<tykFont*> order = fonts;
        // The shuffle changes which font comes first and is set on the glyphs, as well as the
        // order in which the rest are registered as fallbacks.
        std::shuffle(order.begin(), order.end(), rng);
        double start = testsupport::threadCpuSeconds();
        EXPECT_EQ(run(text, order, true), 0u) << n;
        // Mutated copies: any status, but no fault and no leak.
        std::vector<tykFont*> mutated;
        // The fixture's status is shared between calls, so it is cleared before each opening and
        // again before shaping. A copy that can't be opened gives null and is left out.
        for (int k = 0; k < 2; k++) {
            status = 0;
            tykFont* f = openFont(mutate(originals[rng() % originals.size()], rng));
            if (f)
                mutated.push_back(f);
        }
        status = 0;
        // run() reads fonts[0], so it must not get an empty list. The intact font goes last and
        // thus serves as a fallback behind the mutated ones.
        if (!mutated.empty()) {
            mutated.push_back(fonts[rng() % fonts.size()]);
            run(text, mutated, false);
        }
        // The list also holds one of the original fonts, which later iterations still need, so
        // that one is skipped when closing.
        for (tykFont* f : mutated)
            if (std::find(fonts.begin(), fonts.end(), f) == fonts.end())
                close(f);
        // The limit covers the whole iteration: both runs plus opening and closing the mutated
        // fonts.
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown) << n;
    }
}

// Hostile sizes: long paragraphs and clusters of tens of thousands
// of marks and joiners shape in bounded time.
TEST_F(ShapingFuzz, LongTextAndHugeClustersStayBounded)
{
    std::vector<tykFont*> fonts = {openFont(latinFontBytes()), openFont(devanagariFontBytes(true)),
                                   openFont(arabicFontBytes()), openFont(thaiFontBytes(false)), openFont(cjkFontBytes())};
    std::mt19937 rng(1);
    struct Case {
        const char* name;
        std::u16string text;
    };
    std::vector<Case> cases;
    // A megabyte of letters of several scripts, then a megabyte of mixed
    // text with every pool.
    std::u16string letters;
    const std::u16string words[] = {u"office ", u"\u0628\u0628\u0627 ", u"\u0915\u093F\u0937 ", u"\u4E00\u4E8C ",
                                    u"\u0E01\u0E32 "};
    // 1 << 19 units of two bytes make 1 MiB. The last word may overshoot that by up to 6 units.
    while (letters.size() < (1u << 19))
        letters += words[rng() % 5];
    cases.push_back({"letters 1 MiB", letters});
    cases.push_back({"mixed 1 MiB", randomText(rng, 1 << 19)});
    cases.push_back({"latin joiners", u"f" + std::u16string(20000, u'\u200D') + u"i"});
    cases.push_back({"devanagari joiners", u"\u0915" + std::u16string(20000, u'\u200D')});
    cases.push_back({"devanagari signs", u"\u0915" + std::u16string(50000, u'\u0941')});
    // 25000 pairs of consonant and virama, where every consonant asks to join the next one.
    std::u16string chain;
    for (int i = 0; i < 25000; i++)
        chain += u"\u0915\u094D";
    cases.push_back({"devanagari conjunct chain", chain});
    cases.push_back({"arabic marks", u"\u0628" + std::u16string(50000, u'\u064E')});
    cases.push_back({"thai tone marks", u"\u0E1B" + std::u16string(50000, u'\u0E48')});
    cases.push_back({"tibetan marks", u"\u0F40" + std::u16string(50000, u'\u0F72')});
    // Names one case to run alone, such as "thai tone marks". The match is exact, and a name that
    // fits no case runs nothing.
    const char* only = std::getenv("ZINTH_TYK_SHAPE_CASE");
    for (const Case& c : cases) {
        if (only && std::string(only) != c.name)
            continue;
        double start = testsupport::threadCpuSeconds();
        EXPECT_EQ(run(c.text, fonts, true), 0u) << c.name;
        double seconds = testsupport::threadCpuSeconds() - start;
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(seconds, 12.0) << c.name;  // about ten times the slowest measured
#endif
        std::printf("%-28s %8.3f s\n", c.name, seconds);
    }
}

} // namespace
} // namespace tyk
