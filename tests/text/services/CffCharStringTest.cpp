// Type 2 charstrings run into the glyph path at one pixel per font unit:
// every drawing operator, the width rule, subroutine calls and returns with
// their limits, flex, masks, the stem limit and the token budget.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/text/CffGlyphRunner.h"
#include "tests/support/text/CffWriter.h"
#include "tests/support/text/FontFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

namespace tyk {
namespace cff_charstring_test {

using test::ByteVector;
using test::CffFontSpec;
using test::type2;
constexpr std::int32_t kOne = 0x10000;
// Width of a glyph whose charstring gives none. It differs from the nominal width so that a
// wrongly detected width operand shows up in the advance.
constexpr std::int32_t kDefaultWidth = 500;
// Added to the width operand when there is one: an operand of 50 gives an advance of 150 units.
constexpr std::int32_t kNominalWidth = 100;

// Contours as flat lists of whole font units: x, y of the move, then of each
// further point.
using Outline = std::vector<std::vector<std::int32_t>>;

// Curves contribute their two control points and their end point like any other points, so an
// outline doesn't tell a curve from three lines. The last pair of a contour is the closing line
// back to its start.
Outline outlineOf(const test::RecordingPathSink& sink)
{
    Outline out;
    for (const auto& contour : sink.contours()) {
        out.emplace_back();
        for (const tykPathPoint& p : contour.points) {
            // The division below truncates, so a fraction has to be caught here or it would go
            // unnoticed. The remainder of a negative whole value is 0 as well.
            EXPECT_EQ(p.x % kOne, 0) << "fractional x " << p.x;
            EXPECT_EQ(p.y % kOne, 0) << "fractional y " << p.y;
            out.back().push_back(p.x / kOne);
            out.back().push_back(p.y / kOne);
        }
    }
    return out;
}

class CffCharString : public test::FontFixture {
protected:
    // The fixture font that the runner is given alongside each table written by a test.
    tykFont* metrics = nullptr;

    void SetUp() override
    {
        std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
        metrics = openFont(ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ASSERT_NE(metrics, nullptr);
    }

    // Builds a font whose glyph numbers are the positions in the first list. DICT operators 20 and
    // 21 are the default and the nominal width, which the expected advances rely on.
    static CffFontSpec spec(std::vector<ByteVector> glyphs, std::vector<ByteVector> subrs = {},
                            std::vector<ByteVector> globals = {})
    {
        CffFontSpec s;
        s.charStrings = std::move(glyphs);
        s.localSubrs = std::move(subrs);
        s.globalSubrs = std::move(globals);
        s.priv = {{{kDefaultWidth}, 20}, {{kNominalWidth}, 21}};
        return s;
    }
};

// Width and outline count only when the status is 0; in rows that expect an error they are fillers
// that nothing compares.
struct CharStringRow {
    const char* name;
    const char* program;
    tykStatus status;
    std::int32_t width;  // font units
    Outline outline;
};

// A width is an operand too many before the first operator that clears the stack. In "50 100 0
// rmoveto" the move needs two, so 50 is the width and the advance 150. Stem operators take pairs,
// so an odd count of five makes the first operand, 7, a width. Once a move has settled the
// question, a later odd operand is no width, and the advance stays at 500.
TEST_F(CffCharString, OperatorsWidthsAndErrors)
{
    // flex1 gives its last operand to the axis on which the first five steps went further and
    // returns the other to the start. Five steps of (10, 1) reach (50, 5), so 7 goes to x and the
    // curve ends at (57, 0). Five of (10, 10) tie at (50, 50); y then takes the 20 and x returns,
    // which gives (0, 70). In vhcurveto the fifth operand bends the end of the last curve: its
    // final point is 5 higher, at (60, 45).
    const std::vector<CharStringRow> rows = {
        {"endchar alone", "endchar", 0, kDefaultWidth, {}},
        {"rmoveto without width", "100 0 rmoveto 50 hlineto endchar", 0, kDefaultWidth, {{100, 0, 150, 0, 100, 0}}},
        {"rmoveto with width", "50 100 0 rmoveto 50 hlineto endchar", 0, kNominalWidth + 50,
         {{100, 0, 150, 0, 100, 0}}},
        {"hmoveto with width", "-30 10 hmoveto 20 vlineto endchar", 0, kNominalWidth - 30, {{10, 0, 10, 20, 10, 0}}},
        {"vmoveto", "10 vmoveto 20 30 rlineto endchar", 0, kDefaultWidth, {{0, 10, 20, 40, 0, 10}}},
        {"hstem with five operands", "7 10 20 30 40 hstem 0 0 rmoveto 5 hlineto endchar", 0, kNominalWidth + 7,
         {{0, 0, 5, 0, 0, 0}}},
        {"hstem after moveto keeps the width", "0 0 rmoveto 7 10 20 30 40 hstem 5 hlineto endchar", 0,
         kDefaultWidth, {{0, 0, 5, 0, 0, 0}}},
        {"endchar width", "60 endchar", 0, kNominalWidth + 60, {}},
        {"endchar accented form", "60 1 2 3 4 endchar", 0x5282c0f, kNominalWidth + 60, {}},
        {"hlineto alternates", "0 0 rmoveto 10 20 30 40 hlineto endchar", 0, kDefaultWidth,
         {{0, 0, 10, 0, 10, 20, 40, 20, 40, 60, 0, 0}}},
        {"vlineto alternates", "0 0 rmoveto 10 20 30 vlineto endchar", 0, kDefaultWidth,
         {{0, 0, 0, 10, 20, 10, 20, 40, 0, 0}}},
        {"rrcurveto ignores a partial group", "0 0 rmoveto 1 2 3 4 5 6 7 8 rrcurveto endchar", 0, kDefaultWidth,
         {{0, 0, 1, 2, 4, 6, 9, 12, 0, 0}}},
        {"rcurveline", "0 0 rmoveto 1 2 3 4 5 6 10 0 rcurveline endchar", 0, kDefaultWidth,
         {{0, 0, 1, 2, 4, 6, 9, 12, 19, 12, 0, 0}}},
        {"rlinecurve", "0 0 rmoveto 10 0 1 2 3 4 5 6 rlinecurve endchar", 0, kDefaultWidth,
         {{0, 0, 10, 0, 11, 2, 14, 6, 19, 12, 0, 0}}},
        {"vvcurveto with dx1", "0 0 rmoveto 5 10 20 30 40 vvcurveto endchar", 0, kDefaultWidth,
         {{0, 0, 5, 10, 25, 40, 25, 80, 0, 0}}},
        {"hhcurveto with dy1", "0 0 rmoveto 5 10 20 30 40 hhcurveto endchar", 0, kDefaultWidth,
         {{0, 0, 10, 5, 30, 35, 70, 35, 0, 0}}},
        {"vhcurveto with a fifth operand", "0 0 rmoveto 10 20 30 40 5 vhcurveto endchar", 0, kDefaultWidth,
         {{0, 0, 0, 10, 20, 40, 60, 45, 0, 0}}},
        {"hvcurveto alternating twice", "0 0 rmoveto 10 20 30 40 1 2 3 4 hvcurveto endchar", 0, kDefaultWidth,
         {{0, 0, 10, 0, 30, 30, 30, 70, 30, 71, 32, 74, 36, 74, 0, 0}}},
        {"operator 28", "i16:-200 i16:300 rmoveto 50 hlineto endchar", 0, kDefaultWidth,
         {{-200, 300, -150, 300, -200, 300}}},
        {"five-byte fixed", "2.0 3.0 rmoveto 1.0 hlineto endchar", 0, kDefaultWidth, {{2, 3, 3, 3, 2, 3}}},
        {"flex", "0 0 rmoveto 1 2 3 4 5 6 7 8 9 10 11 12 50 flex endchar", 0, kDefaultWidth,
         {{0, 0, 1, 2, 4, 6, 9, 12, 16, 20, 25, 30, 36, 42, 0, 0}}},
        {"hflex", "0 0 rmoveto 10 20 5 30 40 50 60 hflex endchar", 0, kDefaultWidth,
         {{0, 0, 10, 0, 30, 5, 60, 5, 100, 5, 150, 0, 210, 0, 0, 0}}},
        {"hflex1", "0 0 rmoveto 10 1 20 2 30 40 50 3 60 hflex1 endchar", 0, kDefaultWidth,
         {{0, 0, 10, 1, 30, 3, 60, 3, 100, 3, 150, 6, 210, 0, 0, 0}}},
        {"flex1 along x", "0 0 rmoveto 10 1 10 1 10 1 10 1 10 1 7 flex1 endchar", 0, kDefaultWidth,
         {{0, 0, 10, 1, 20, 2, 30, 3, 40, 4, 50, 5, 57, 0, 0, 0}}},
        {"flex1 on a tie goes along y", "0 0 rmoveto 10 10 10 10 10 10 10 10 10 10 20 flex1 endchar", 0,
         kDefaultWidth, {{0, 0, 10, 10, 20, 20, 30, 30, 40, 40, 50, 50, 0, 70, 0, 0}}},
        {"12 10 and arithmetic draw nothing", "1 2 esc:10 3 4 mul 9 sqrt 5 6 7 8 12 esc:24 endchar", 0,
         kDefaultWidth, {}},
        {"reserved bytes discard", "1 2 op:0 3 op:2 op:9 op:13 op:15 op:16 op:17 endchar", 0, kDefaultWidth, {}},
        {"return at level 0", "return", 0x31e2c0f, kDefaultWidth, {}},
        {"short of operands", "0 0 rmoveto 10 rrcurveto 5 rlineto endchar", 0, kDefaultWidth, {}},
        {"rcurveline short of its line", "0 0 rmoveto 1 2 3 4 5 6 rcurveline endchar", 0xa33302, kDefaultWidth,
         {}},
        {"move alone draws nothing", "10 10 rmoveto endchar", 0, kDefaultWidth, {}},
        {"two contours", "0 0 rmoveto 10 hlineto 10 vlineto 20 20 rmoveto 5 hlineto endchar", 0, kDefaultWidth,
         {{0, 0, 10, 0, 10, 10, 0, 0}, {30, 30, 35, 30, 30, 30}}},
        {"running off the end is endchar", "0 0 rmoveto 10 hlineto", 0, kDefaultWidth, {{0, 0, 10, 0, 0, 0}}},
        {"reading past the end", "0 0 rmoveto op:28 op:1", 0x633207, kDefaultWidth, {}},
    };
    std::vector<ByteVector> glyphs;
    for (const CharStringRow& row : rows)
        glyphs.push_back(type2(row.program));
    // All programs share one font, so glyph g is row g, and a run that disturbed the font's state
    // would show in the rows after it.
    test::CffGlyphRunner runner(&memory, cffTable(spec(glyphs)), metrics);
    ASSERT_EQ(runner.openStatus(), 0u);
    for (std::uint32_t g = 0; g < rows.size(); ++g) {
        const CharStringRow& row = rows[g];
        SCOPED_TRACE(row.name);
        // The flags are 0 because hinting would move points off whole units, and outlineOf expects
        // whole units.
        test::CffGlyphResult r = runner.run(g, test::CffGlyphRunner::pixels(1000), 0);
        EXPECT_EQ(r.status, row.status) << std::hex << r.status;
        // After an error the sink may hold part of a glyph, so only the status is compared.
        if (row.status == 0) {
            EXPECT_EQ(outlineOf(r.sink), row.outline);
            EXPECT_EQ(r.advance.x, row.width * kOne);
            EXPECT_EQ(r.advance.y, 0);
            EXPECT_EQ(r.sink.brokenLinks(), 0u);
        }
    }
}

TEST_F(CffCharString, SubroutineCallsReturnsAndLimits)
{
    // Local subroutine k (k < 10) calls k + 1; subroutine 10 draws. Bias 107.
    std::vector<ByteVector> subrs;
    // The operand is the target less the bias: subroutine 0 pushes -106 to call subroutine 1.
    for (int k = 0; k < 10; ++k)
        subrs.push_back(type2(std::to_string(k + 1 - 107) + " callsubr return"));
    subrs.push_back(type2("100 0 rmoveto 50 hlineto return"));
    // Running out of bytes in a subroutine acts as a return: the caller goes on and draws its own
    // line from the point the subroutine moved to.
    subrs.push_back(type2("100 0 rmoveto"));  // 11: no return
    // Global subroutine 0 (bias 107) draws a vertical line.
    std::vector<ByteVector> globals = {type2("30 vlineto return")};
    struct Row {
        const char* name;
        const char* program;
        tykStatus status;
        Outline outline;
    };
    // Starting at subroutine 1 (-106) nests ten calls, down to subroutine 10, which is the limit;
    // starting at 0 (-107) needs an eleventh. There are twelve local subroutines, so -95, which is
    // index 12, is the first beyond the end, and -108 is index -1. With a single global
    // subroutine, -106 is already too large.
    const std::vector<Row> rows = {
        {"ten nested calls", "-106 callsubr endchar", 0, {{100, 0, 150, 0, 100, 0}}},
        {"an eleventh call", "-107 callsubr endchar", 0x2fd2c0f, {}},
        {"no return", "-96 callsubr 50 hlineto endchar", 0, {{100, 0, 150, 0, 100, 0}}},
        {"global call", "0 0 rmoveto -107 callgsubr endchar", 0, {{0, 0, 0, 30, 0, 0}}},
        {"negative biased index", "-108 callsubr endchar", 0x2062d07, {}},
        {"too large biased index", "-95 callsubr endchar", 0x2062d07, {}},
        {"global index too large", "-106 callgsubr endchar", 0x2062d07, {}},
        {"fixed subroutine number", "1.5 callsubr endchar", 0x623302, {}},
        {"empty stack", "callsubr endchar", 0x623302, {}},
    };
    std::vector<ByteVector> glyphs;
    for (const Row& row : rows)
        glyphs.push_back(type2(row.program));
    test::CffGlyphRunner runner(&memory, cffTable(spec(glyphs, subrs, globals)), metrics);
    ASSERT_EQ(runner.openStatus(), 0u);
    // Taken after opening, so that memory held by the open font doesn't count and any difference
    // after a run is a leak of that run.
    const std::size_t liveBefore = memory.live;
    for (std::uint32_t g = 0; g < rows.size(); ++g) {
        SCOPED_TRACE(rows[g].name);
        test::CffGlyphResult r = runner.run(g, test::CffGlyphRunner::pixels(1000), 0);
        EXPECT_EQ(r.status, rows[g].status) << std::hex << r.status;
        if (rows[g].status == 0) {
            EXPECT_EQ(outlineOf(r.sink), rows[g].outline);
        }
        // Every level's bytes are unlocked and every record freed.
        EXPECT_EQ(runner.cff()->reader.table->lockCount, 0u);
        // Checked for failing rows too: an error deep in nested calls must unwind every level on
        // its way out.
        EXPECT_EQ(memory.live, liveBefore);
    }
}

TEST_F(CffCharString, MasksAndTheStemLimit)
{
    // 24 stems per operator (48 operands); four operators make 96 stems.
    std::string stems24;
    // 48 operands fill the Type 2 stack, so one operator can't declare more stems than this.
    for (int k = 0; k < 24; ++k)
        stems24 += "10 5 ";
    const std::string stems96 = stems24 + "hstemhm " + stems24 + "hstemhm " + stems24 + "hstemhm " + stems24 + "vstemhm ";
    struct Row {
        const char* name;
        std::string program;
        tykStatus status;
    };
    // A mask has one bit for each stem, rounded up to bytes: 96 stems take 12. Operands waiting
    // before a mask operator are vertical stems without an operator of their own, so "10 5
    // hintmask" after 96 stems makes the 97th, and "5 10 cntrmask" after one horizontal stem makes
    // the second, with one mask byte. In the last row two stems call for a byte that the program
    // doesn't have.
    const std::vector<Row> rows = {
        {"96 stems and a full mask", stems96 + "hintmask hex:FFFFFFFFFFFFFFFFFFFFFFFF 0 0 rmoveto 5 hlineto endchar", 0},
        {"a 97th stem", stems96 + "10 5 hstem 0 0 rmoveto endchar", 0x632c0f},
        {"a 97th implicit stem before hintmask", stems96 + "10 5 hintmask hex:FFFFFFFFFFFFFFFFFFFFFFFFFF endchar",
         0x632c0f},
        {"cntrmask with implicit vstems", "0 10 hstemhm 5 10 cntrmask hex:C0 0 0 rmoveto 5 vlineto endchar", 0},
        {"hintmask bytes past the end", "0 10 20 10 hstemhm hintmask", 0x633207},
    };
    std::vector<ByteVector> glyphs;
    for (const Row& row : rows)
        glyphs.push_back(type2(row.program));
    test::CffGlyphRunner runner(&memory, cffTable(spec(glyphs)), metrics);
    ASSERT_EQ(runner.openStatus(), 0u);
    // Unhinted runs build no hint edges, but their masks are checked alike:
    // the same rows fail with the same codes.
    for (const std::uint32_t flags : {std::uint32_t(tykCffRequestHinting), 0u}) {
        for (std::uint32_t g = 0; g < rows.size(); ++g) {
            SCOPED_TRACE(std::string(rows[g].name) + (flags ? ", hinted" : ", unhinted"));
            // Only the status is compared, so the size matters little here; the outlines of masked
            // glyphs have a test of their own.
            test::CffGlyphResult r = runner.run(g, test::CffGlyphRunner::pixels(12), flags);
            EXPECT_EQ(r.status, rows[g].status) << std::hex << r.status;
        }
    }
}

TEST_F(CffCharString, UnhintedOutlinesIgnoreStemsAndMasks)
{
    // The same contours with stems, with masks switched mid-contour and with
    // counter masks, against the bare contours: unhinted, every point is the
    // same; hinted, the stems move points, so the comparison has teeth.
    const std::string bare = "0 100 rmoveto 200 hlineto 57 vlineto -200 hlineto 20 20 rmoveto 50 50 50 -50 rrcurveto endchar";
    struct Row {
        const char* name;
        std::string program;
    };
    // "100 57 30 40" declares stems from 100 to 157 and from 187 to 227, each pair counted from
    // the previous edge. Mask 80 turns on the first, 40 the second and C0 both. The drawing
    // operators must stay the same as in the bare program, or the comparison means nothing.
    const std::vector<Row> rows = {
        {"stems", "100 57 hstem 0 100 rmoveto 200 hlineto 57 vlineto -200 hlineto 20 20 rmoveto 50 50 50 -50 rrcurveto "
                  "endchar"},
        {"masks", "100 57 30 40 hstemhm hintmask hex:80 0 100 rmoveto 200 hlineto hintmask hex:40 57 vlineto -200 hlineto "
                  "hintmask hex:C0 20 20 rmoveto 50 50 50 -50 rrcurveto endchar"},
        {"counter masks", "100 57 30 40 hstemhm cntrmask hex:C0 0 100 rmoveto 200 hlineto 57 vlineto -200 hlineto "
                          "20 20 rmoveto 50 50 50 -50 rrcurveto endchar"},
    };
    // Glyph 0 is the bare program, so row r is glyph r + 1.
    std::vector<ByteVector> glyphs{type2(bare)};
    for (const Row& row : rows)
        glyphs.push_back(type2(row.program));
    test::CffGlyphRunner runner(&memory, cffTable(spec(glyphs)), metrics);
    ASSERT_EQ(runner.openStatus(), 0u);
    const auto pointsOf = [&](std::uint32_t glyph, std::uint32_t flags) {
        test::CffGlyphResult r = runner.run(glyph, test::CffGlyphRunner::pixels(12), flags);
        EXPECT_EQ(r.status, 0u) << std::hex << r.status;
        return r.sink.points();
    };
    // The sizes have to be compared first: this form of std::equal reads as many points from b as
    // a has, and would run past the end of a shorter b.
    const auto same = [](const std::vector<tykPathPoint>& a, const std::vector<tykPathPoint>& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](tykPathPoint p, tykPathPoint q) { return p.x == q.x && p.y == q.y; });
    };
    const std::vector<tykPathPoint> plain = pointsOf(0, 0), plainHinted = pointsOf(0, tykCffRequestHinting);
    // Two empty outlines would compare equal, and the test would pass without having drawn
    // anything.
    ASSERT_FALSE(plain.empty());
    for (std::uint32_t g = 1; g <= rows.size(); ++g) {
        SCOPED_TRACE(rows[g - 1].name);
        EXPECT_TRUE(same(pointsOf(g, 0), plain));
        // The hinted check is made for the plain stems row alone. It compares with the hinted bare
        // glyph rather than the unhinted one, so that the difference comes from the stems and not
        // from hinting as such.
        if (g == 1) {
            EXPECT_FALSE(same(pointsOf(g, tykCffRequestHinting), plainHinted));
        }
    }
}

TEST_F(CffCharString, RepeatedStemsStayBounded)
{
    // A megabyte of hstem operators would make hundreds of thousands of
    // stems; the run stops at the 97th with little memory.
    std::string program;
    for (int k = 0; k < 100000; ++k)
        program += "0 5 hstem ";
    // Each operator declares a single stem, so the limit has to hold across operators and not just
    // within one.
    test::CffGlyphRunner runner(&memory, cffTable(spec({type2(program)})), metrics);
    ASSERT_EQ(runner.openStatus(), 0u);
    // Counted from after opening, so that only the requests of the run are measured.
    const std::size_t requests = memory.requests;
    test::CffGlyphResult r = runner.run(0, test::CffGlyphRunner::pixels(1000), 0);
    EXPECT_EQ(r.status, 0x632c0fu) << std::hex << r.status;
    // Fewer requests than the 96 stems accepted, so stem storage can't be growing by one
    // allocation for each stem.
    EXPECT_LT(memory.requests - requests, 40u);
}

TEST_F(CffCharString, TokenBudgetEndsLoopingWork)
{
    // Each of nine levels calls the next twice; the leaf pushes and drops
    // 25,000 times: 512 leaves of 50,000 tokens, past the 20 million budget.
    std::vector<ByteVector> subrs;
    // Subroutines 0 to 8 double the work at each level and subroutine 9 is the leaf, which gives 2
    // to the 9th or 512 leaf runs. That is ten nested calls, just within the nesting limit, so it
    // is the budget that ends the run and not the depth.
    for (int k = 0; k < 9; ++k)
        subrs.push_back(type2(std::to_string(k + 1 - 107) + " callsubr " + std::to_string(k + 1 - 107) +
                              " callsubr return"));
    std::string leaf;
    // Two tokens a time, with never more than one operand on the stack. All leaves together would
    // come to 25.6 million tokens.
    for (int k = 0; k < 25000; ++k)
        leaf += "1 drop ";
    subrs.push_back(type2(leaf + "return"));
    // The glyph draws only after the call returns.
    test::CffGlyphRunner runner(&memory, cffTable(spec({type2("-107 callsubr 0 0 rmoveto 5 hlineto endchar")}, subrs)),
                                metrics);
    ASSERT_EQ(runner.openStatus(), 0u);
    const double start = testsupport::threadCpuSeconds();
    test::CffGlyphResult r = runner.run(0, test::CffGlyphRunner::pixels(1000), 0);
    EXPECT_EQ(r.status, 0x2442c0fu) << std::hex << r.status;
    // The budget runs out inside the call, so the move and the line after it are never reached.
    EXPECT_TRUE(r.sink.elements.empty());
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(runner.cff()->reader.table->lockCount, 0u);
}

TEST_F(CffCharString, AdvanceFollowsTheOuterTransform)
{
    // The operand 250 is a width, added to the nominal 100: the advance is 350 units, though the
    // glyph has no outline.
    test::CffGlyphRunner runner(&memory, cffTable(spec({type2("250 endchar")})), metrics);
    ASSERT_EQ(runner.openStatus(), 0u);
    struct Row {
        tykCffMatrix matrix;
        tykPathPoint advance;
    };
    // At 20 pixels per em of 1000 units, 350 units are 7 pixels. The quarter turn carries the
    // advance from x to y, and the mirrored matrix makes it negative: the advance is transformed
    // as a vector and not just scaled.
    const std::vector<Row> rows = {
        {test::CffGlyphRunner::pixels(1000), {350 * kOne, 0}},
        {test::CffGlyphRunner::pixels(20), {7 * kOne, 0}},
        {{0, 20 * kOne, -20 * kOne, 0, 0, 0}, {0, 7 * kOne}},  // rotated a quarter turn
        {{-20 * kOne, 0, 0, 20 * kOne, 0, 0}, {-7 * kOne, 0}},  // mirrored
    };
    for (const Row& row : rows) {
        test::CffGlyphResult r = runner.run(0, row.matrix, 0);
        EXPECT_EQ(r.status, 0u);
        // Within the rounding of a 16.16 scale (1/65536 of 20 pixels per
        // unit, times 350 units).
        EXPECT_NEAR(r.advance.x, row.advance.x, 700);
        EXPECT_NEAR(r.advance.y, row.advance.y, 700);
    }
}

} // namespace cff_charstring_test
} // namespace tyk
