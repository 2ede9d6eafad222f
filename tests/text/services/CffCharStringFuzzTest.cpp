// Hostile charstrings: mutated writer and fixture CFF tables (bytes, INDEX
// counts and offsets, DICT operands, charstring bytes) opened and every glyph
// run with random matrices and flags; a megabyte font of 65,535 glyphs with
// full subroutine INDEXes; recursion past the nesting limit and megabyte
// charstrings, each within a fixed time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>

#include "tests/support/text/CffGlyphRunner.h"
#include "tests/support/text/CffWriter.h"
#include "tests/support/text/FontFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/tykFont.h"

namespace tyk {
namespace cff_charstring_fuzz_test {

// The limit is read afresh at each test of the loop condition in the mutation test. Text that
// strtoull can't read as a number gives 0; the loop then does no work and the test fails on its
// own check that at least one table opened.
std::uint64_t charStringFuzzIterations()
{
    if (const char* text = std::getenv("ZINTH_TYK_CFF_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 1000;
}

// Where the parts of a clean table lie, so that mutations can aim at them.
struct TableParts {
    // Byte positions from the start of the CFF table. Zero means not found, and the mutation loop
    // then falls back to the whole table or to its first bytes.
    std::uint32_t charStringsIndex = 0, charStringsData = 0, charStringsEnd = 0;
    std::uint32_t topDict = 0, topDictLength = 0;
    std::uint32_t subrsIndex = 0;
};

class CffCharStringFuzz : public test::FontFixture {
protected:
    tykFont* fixture = nullptr;
    // A copy of the fixture's CFF table, used as the third seed. It has to be a copy, because the
    // pointer it is made from belongs to a lock that SetUp releases.
    test::ByteVector fixtureCff;

    void SetUp() override
    {
        std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
        fixture = openFont(test::ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ASSERT_NE(fixture, nullptr);
        tykTableReader* table = tykFontCFF(fixture);
        ASSERT_NE(table, nullptr);
        tykTableRange range;
        tykStatus lockStatus = 0;
        table->lock(table, &lockStatus, &range);
        ASSERT_EQ(lockStatus, 0u);
        fixtureCff.assign(range.pointer, range.pointer + range.length);
        table->unlock(table, &range);
    }

    // Opens the clean table once and takes the positions from the parsed font, without running a
    // glyph. A table that doesn't open leaves all positions zero.
    TableParts partsOf(const test::ByteVector& bytes)
    {
        test::CffGlyphRunner runner(&memory, bytes, fixture);
        TableParts parts;
        if (tykCffFont* f = runner.cff()) {
            parts.charStringsIndex = f->charStringsPosition;
            parts.charStringsData = f->charStrings.dataBase;
            // The end is that of the table, not of the CharStrings INDEX, so edits aimed at
            // charstring bytes also reach whatever the table stores behind them.
            parts.charStringsEnd = std::uint32_t(bytes.size());
            tykCffItem top = tykCffIndexItem(f, &f->topDictIndex, 0);
            parts.topDict = top.position;
            parts.topDictLength = top.length;
            // This is the position of the offset array, three bytes into the INDEX: a two-byte
            // count and a one-byte offset size come first. The mutation loop subtracts those 3
            // again.
            parts.subrsIndex = f->priv.localSubrs.offsetArray;
        }
        return parts;
    }
};

// Half of the matrices are upright with a whole scale of 4 to 123, a quarter of those with y
// flipped; the other half are arbitrary and may skew, mirror or collapse the glyph.
tykCffMatrix randomMatrix(std::mt19937& random)
{
    // The limit must stay below 32768 for the cast to 16.16 to hold: 24000 gives 1,572,864,000,
    // which still fits 32 bits.
    auto fixed = [&](double limit) {
        return std::int32_t(std::uniform_int_distribution<std::int64_t>(-std::int64_t(limit * 65536),
                                                                         std::int64_t(limit * 65536))(random));
    };
    if (random() % 2) {
        const std::int32_t s = std::int32_t((4 + random() % 120) << 16);
        return {s, 0, 0, random() % 4 ? s : -s, fixed(24000), fixed(24000)};
    }
    return {fixed(2000), fixed(2000), fixed(2000), fixed(2000), fixed(24000), fixed(24000)};
}

TEST_F(CffCharStringFuzz, MutatedTablesRunEveryGlyph)
{
    test::CffFontSpec cid;
    cid.cid = true;
    cid.charStrings = test::cffTestGlyphs().charStrings;
    cid.globalSubrs = test::cffTestGlyphs().globalSubrs;
    cid.fontDicts = {{{}, {{{-15, 15, 500, 15}, 6}}, test::cffTestGlyphs().localSubrs},
                     {{}, {{{-20, 20, 480, 20}, 6}, {{1}, 1217}}, test::cffTestGlyphs().localSubrs}};
    // Glyphs 0 to 2 use the first font DICT and glyphs from 3 on the second, so both Private DICTs
    // are in use.
    cid.fdSelect = test::cffFdSelect3({{0, 0}, {3, 1}}, test::cffTestGlyphCount);
    const std::vector<test::ByteVector> seeds = {cffTable(test::cffTestGlyphs()), cffTable(cid), fixtureCff};
    std::vector<TableParts> parts;
    for (const auto& seed : seeds)
        parts.push_back(partsOf(seed));

    // The fixed seed lets a failing iteration number be found again by running the same build once
    // more.
    std::mt19937 random(8811);
    test::RecordingPathSink sink;
    // CPU time of the thread, so that a busy machine doesn't fail the limits.
    const double start = testsupport::threadCpuSeconds();
    std::uint64_t opened = 0, ran = 0, drew = 0;
    for (std::uint64_t i = 0; i < charStringFuzzIterations(); ++i) {
        // Seeds take turns: iteration 0 edits the plain table, 1 the CID one, 2 the fixture's.
        // parts has the same order as seeds.
        const std::size_t which = i % seeds.size();
        test::ByteVector bytes = seeds[which];
        const TableParts& p = parts[which];
        const std::uint32_t edits = 1 + random() % 6;
        for (std::uint32_t e = 0; e < edits; ++e) {
            // Picks a position in a part, or anywhere in the table when the part is empty. The
            // final modulo keeps the index in bounds for a part near the end, wrapping it to the
            // front.
            auto within = [&](std::uint32_t from, std::uint32_t length) {
                return length == 0 ? random() % bytes.size() : (from + random() % length) % bytes.size();
            };
            switch (random() % 6) {
            case 0:  // any byte
                bytes[random() % bytes.size()] = std::uint8_t(random());
                break;
            case 1:  // charstring bytes
            case 2:
                bytes[within(p.charStringsData, p.charStringsEnd - p.charStringsData)] = std::uint8_t(random());
                break;
            case 3:  // the CharStrings INDEX count and offsets
                // One time in three the byte becomes 0xFF, which pushes the count and the offsets
                // towards their largest values more often than plain random bytes would.
                bytes[within(p.charStringsIndex, 16)] = std::uint8_t(random() % 3 == 0 ? 0xFF : random());
                break;
            case 4:  // Top DICT operands
                bytes[within(p.topDict, p.topDictLength)] = std::uint8_t(random());
                break;
            default:  // the local Subrs INDEX
                // Flipping one bit keeps the INDEX close to valid, so more tables get past opening
                // than with replaced bytes.
                bytes[within(p.subrsIndex == 0 ? 0 : p.subrsIndex - 3, 16)] ^= std::uint8_t(1u << (random() % 8));
                break;
            }
        }
        test::CffGlyphRunner runner(&memory, bytes, fixture);
        // Refusing a damaged table is a correct outcome, so it counts neither as opened nor as a
        // failure.
        if (!runner.cff())
            continue;
        ++opened;
        // A damaged count can claim up to 65,535 glyphs; the cap keeps one such table from using
        // up the time of the whole test.
        const std::uint32_t glyphs = std::min<std::uint32_t>(runner.glyphCount(), 64);
        for (std::uint32_t g = 0; g < glyphs; ++g) {
            const double one = testsupport::threadCpuSeconds();
            tykPathPoint advance;
            // The flags run through all four values of the two lowest bits. The status isn't
            // checked, since a damaged glyph may fail in many ways; what must hold is the time and
            // the lock count.
            const tykStatus status = runner.runInto(&sink, g, randomMatrix(random), random() % 4, &advance);
            ++ran;
            drew += status == 0 && !sink.elements.empty();
            EXPECT_LT(testsupport::threadCpuSeconds() - one,
                      3.0 * testsupport::kSanitizerSlowdown) << i << " glyph " << g;
            // Holds after failed runs too: each way out of a run has to release the table bytes it
            // locked.
            EXPECT_EQ(runner.cff()->reader.table->lockCount, 0u);
        }
    }
    EXPECT_GT(opened, 0u);
    EXPECT_GT(drew, 0u);  // the drawing paths ran, not only the failures
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 120.0 * testsupport::kSanitizerSlowdown);
    std::cout << "opened " << opened << ", glyphs run " << ran << ", drawn " << drew << "\n";
}

TEST_F(CffCharStringFuzz, MegabyteFontRunsEveryGlyph)
{
    // 65,535 glyphs, each calling one of 65,535 local and global subroutines
    // (bias 32768): about a megabyte of charstrings.
    test::CffFontSpec spec;
    spec.priv = {{{-15, 15, 500, 15}, 6}};
    for (std::int32_t k = 0; k < 65535; ++k) {
        spec.localSubrs.push_back(test::type2(std::to_string(k % 200 + 1) + " hlineto return"));
        spec.globalSubrs.push_back(test::type2(std::to_string(k % 300 + 1) + " vlineto return"));
        // With the bias, glyph k calls local subroutine k and global subroutine 65534 - k. Glyph 0
        // pushes -32768 and 32766, the last glyph the reverse, so both ends of the 16-bit operand
        // and of both INDEXes are reached.
        spec.charStrings.push_back(test::type2("0 0 rmoveto i16:" + std::to_string(k - 32768) + " callsubr i16:" +
                                               std::to_string(32766 - k) + " callgsubr endchar"));
    }
    const test::ByteVector table = cffTable(spec);
    EXPECT_GT(table.size(), 1000000u);
    const double start = testsupport::threadCpuSeconds();
    test::CffGlyphRunner runner(&memory, table, fixture);
    ASSERT_EQ(runner.openStatus(), 0u);
    ASSERT_EQ(runner.glyphCount(), 65535u);
    test::RecordingPathSink sink;
    std::uint64_t elements = 0;
    for (std::uint32_t g = 0; g < 65535; ++g) {
        tykPathPoint advance;
        // An assertion rather than an expectation, so that a fault common to all glyphs is
        // reported once and not 65,535 times.
        ASSERT_EQ(runner.runInto(&sink, g, test::CffGlyphRunner::pixels(12), tykCffRequestHinting, &advance), 0u)
            << g;
        // The sink is reused, so the total below comes out only if each run leaves nothing but its
        // own glyph in it.
        elements += sink.elements.size();
    }
    EXPECT_EQ(elements, 65535u * 4);  // move, two lines, the closing line
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(CffCharStringFuzz, DeepRecursionAndMegabyteCharStrings)
{
    struct Row {
        const char* name;
        std::vector<test::ByteVector> subrs;
        test::ByteVector glyph;
        tykStatus status;
    };
    std::string lines;
    // Three bytes each, 1,050,000 in all. The x position ends at 1,050,000 units, far beyond what
    // 16.16 can hold, and the run must still finish with status 0.
    for (int k = 0; k < 350000; ++k)
        lines += "3 -2 rlineto ";
    std::string pushes;
    // Each push is dropped at once, so the stack stays at one operand and only the length of the
    // program is under test.
    for (int k = 0; k < 250000; ++k)
        pushes += "1000 drop ";
    // With a bias of 107, operand -107 is subroutine 0 and -106 is subroutine 1. Both recursions
    // must end in the status of the nesting limit.
    const std::vector<Row> rows = {
        {"self-recursive subroutine", {test::type2("-107 callsubr")}, test::type2("-107 callsubr endchar"), 0x2fd2c0f},
        {"mutual recursion", {test::type2("-106 callsubr"), test::type2("-107 callsubr")},
         test::type2("-107 callsubr endchar"), 0x2fd2c0f},
        {"a megabyte of lines", {}, test::type2("0 0 rmoveto " + lines + "endchar"), 0},
        {"a megabyte of pushes", {}, test::type2(pushes + "endchar"), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::CffFontSpec spec;
        spec.localSubrs = row.subrs;
        spec.charStrings = {row.glyph};
        test::CffGlyphRunner runner(&memory, cffTable(spec), fixture);
        ASSERT_EQ(runner.openStatus(), 0u);
        // Taken after opening, so the limit covers the run alone.
        const double start = testsupport::threadCpuSeconds();
        test::CffGlyphResult r = runner.run(0, test::CffGlyphRunner::pixels(12), tykCffRequestHinting);
        EXPECT_EQ(r.status, row.status) << std::hex << r.status;
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
        EXPECT_EQ(runner.cff()->reader.table->lockCount, 0u);
    }
}

} // namespace cff_charstring_fuzz_test
} // namespace tyk
