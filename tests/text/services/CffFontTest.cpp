// CFF font data: the operand stack and its conversions, real operands, the
// DICT operator table, INDEX items (with offsets checked against each other),
// open and its errors, font-dict selection through FDSelect, and hostile
// tables (megabyte INDEXes, mutated bytes) within a fixed time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/text/CffWriter.h"
#include "tests/support/text/FontFixture.h"
#include "tests/support/text/TestMemory.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/cff/tykCff.h"
#include "text/services/fonts/tykFont.h"

namespace tyk {
namespace {

using namespace test;

// The status the cases below expect when a Private DICT, a CharStrings offset or the end of an
// INDEX points past the last byte of the table.
constexpr std::uint32_t kPositionBeyondTable = 0x2e12d06;
// One in 16.16 fixed point, so 1.5 is 0x18000. Fractions keep 30 bits after the point instead,
// which makes their one 0x40000000.
constexpr std::int32_t kFixedOne = 0x10000;

// A CFF table in memory, opened (or not) through a reader over its bytes.
struct CffBytes {
    // Declared first, so it is destroyed last: the reader and the font both allocate from it, and
    // the destructor checks its live count once they are gone.
    TestMemory memory;
    tykStatus status = 0;
    // The reader is handed a pointer into this vector, so it must not be resized or reassigned
    // after construction.
    ByteVector bytes;
    tykTableReader* table = nullptr;
    tykCffFont* font = nullptr;

    explicit CffBytes(ByteVector b) : bytes(std::move(b))
    {
        // The reader reports into a local status, so the member status starts at zero and shows
        // just what opening and the later calls report.
        tykStatus readerStatus = 0;
        table = tykTableReaderOverBytes(&memory, &readerStatus, bytes.data(), std::int32_t(bytes.size()));
    }
    // Keeps the result in the member even when it is null, so the destructor closes whatever was
    // opened. The CFF reader is a local that ends with this call; a font carries a reader member
    // of its own for later use.
    tykCffFont* open()
    {
        tykCffReader reader;
        tykCffReaderInit(&reader, table, &status, 0);
        font = tykCffOpen(&memory, &status, &reader);
        return font;
    }
    // Closes the font before releasing the table it was opened over, then checks for leaks. The
    // font is null here when open failed or was not called, so closing must accept null. Every
    // failing open in this file is thereby also a test that the partly built record was freed.
    ~CffBytes()
    {
        tykCffClose(font);
        table->release(table);
        EXPECT_EQ(memory.live, 0u);
    }
};

// A plain font with three glyphs (empty charstrings: this layer does not run them).
CffFontSpec plainSpec()
{
    CffFontSpec spec;
    // Charstring byte 14 is endchar and byte 11, used for the subroutines below, is return, so
    // each item is the shortest valid program.
    spec.charStrings = {{14}, {14}, {14}};
    // BlueValues must stay at index 0, because PlainFontValues replaces priv[0] by position. The
    // operands are deltas: -20, 20, 480, 20, 700, 15 stand for the pairs -20..0, 480..500 and
    // 1200..1215. Operators 11 and 10 are StdVW and StdHW, 20 and 21 the default and nominal
    // widths.
    spec.priv = {{{-20, 20, 480, 20, 700, 15}, 6},
                 {{CffOperand::realText("75.0")}, 11},
                 {{30}, 10},
                 {{500}, 20},
                 {{600}, 21}};
    spec.localSubrs = {{11}, {11}, {11}};
    return spec;
}

// A font record over loose bytes, for the pieces that need no open table.
struct LooseFont {
    TestMemory memory;
    tykStatus status = 0;
    ByteVector bytes;
    tykTableReader* table;
    // Held by value and never opened, so the destructor releases the table alone and does not call
    // tykCffClose.
    tykCffFont font;

    explicit LooseFont(ByteVector b) : bytes(std::move(b))
    {
        table = tykTableReaderOverBytes(&memory, &status, bytes.data(), std::int32_t(bytes.size()));
        // Clearing comes first because it would wipe everything set after it: the memory and
        // status pointers, the reader, and the Private defaults that are not zero.
        std::memset(&font, 0, sizeof font);
        font.memory = &memory;
        font.status = &status;
        tykCffReaderInit(&font.reader, table, &status, 0);
        tykCffPrivateDefaults(&font);
    }
    ~LooseFont() { table->release(table); }
};

// ---- operand stack

TEST(CffOperandStack, PopConversionsAndErrors)
{
    TestMemory memory;
    tykStatus status = 0;
    tykOperandStack* s = tykOperandStackCreate(&memory, &status);
    ASSERT_NE(s, nullptr);
    struct Case {
        std::int32_t value, type;
        char pop;  // 'X' fixed, 'R' fraction, 'I' integer
        // Worked for the fraction rows: 0x40000000 + 0x4000 is 0x40004000, and shifted right by 14
        // that is 0x10001, one unit above kFixedOne. The shift rounds down for negatives: -0x4001
        // + 0x4000 is -1, which stays -1, while -0x4000 gives 0.
        std::int32_t expected;
        tykStatus error;
    } cases[] = {
        // Fractions become fixed with 0x4000 added before the shift by 14,
        // not 0x2000: a bias of one unit that the hinting relies on.
        {0x40000000, tykOperandFraction, 'X', kFixedOne + 1, 0},
        {0, tykOperandFraction, 'X', 1, 0},
        {-0x4000, tykOperandFraction, 'X', 0, 0},
        {-0x4001, tykOperandFraction, 'X', -1, 0},
        {-0x40000000, tykOperandFraction, 'X', -kFixedOne + 1, 0},
        {-3, tykOperandInteger, 'X', -3 * kFixedOne, 0},
        {kFixedOne, tykOperandFixed, 'R', 0x40000000, 0},
        {1, tykOperandInteger, 'R', 0x40000000, 0},
        {0x1234, tykOperandFraction, 'R', 0x1234, 0},
        {77, tykOperandInteger, 'I', 77, 0},
        {kFixedOne, tykOperandFixed, 'I', 0, 0x623302},
        {3, tykOperandFraction, 'I', 0, 0x623302},
    };
    for (const Case& c : cases) {
        // Status is shared by all cases, so an error left by the last one would be taken for this
        // one's.
        status = 0;
        tykOperandStackClear(s);
        if (c.type == tykOperandFixed)
            tykOperandStackPushFixed(s, c.value);
        else if (c.type == tykOperandFraction)
            tykOperandStackPushFraction(s, c.value);
        else
            tykOperandStackPushInteger(s, c.value);
        std::int32_t got = c.pop == 'X' ? tykOperandStackPopFixed(s)
                           : c.pop == 'R' ? tykOperandStackPopFraction(s)
                                          : tykOperandStackPopInteger(s);
        EXPECT_EQ(got, c.expected) << c.value << " " << c.type << " " << c.pop;
        EXPECT_EQ(status, c.error) << c.value << " " << c.type << " " << c.pop;
        // Holds for the failing pops as well: a fixed or fraction operand popped as an integer
        // yields 0 and an error, but the entry is still removed.
        EXPECT_EQ(tykOperandStackCount(s), 0);
    }

    // Empty pops, overflow of each kind, gets and drops beyond the count.
    struct Fault {
        // The lambdas capture nothing, so they convert to plain function pointers. Those that
        // return a value check for 0 themselves, and the loop checks the status.
        void (*act)(tykOperandStack*);
        tykStatus error;
    } faults[] = {
        {[](tykOperandStack* st) { EXPECT_EQ(tykOperandStackPopFixed(st), 0); }, 0x6f3302},
        {[](tykOperandStack* st) { EXPECT_EQ(tykOperandStackPopFraction(st), 0); }, 0x833302},
        {[](tykOperandStack* st) { EXPECT_EQ(tykOperandStackPopInteger(st), 0); }, 0x623302},
        {[](tykOperandStack* st) { EXPECT_EQ(tykOperandStackGet(st, 0), 0); }, 0xa33302},
        {[](tykOperandStack* st) { tykOperandStackDrop(st, 1); }, 0xc33302},
    };
    for (const Fault& f : faults) {
        status = 0;
        tykOperandStackClear(s);
        f.act(s);
        EXPECT_EQ(status, f.error);
    }
    // Each push has an error code of its own, so the status tells which kind of operand did not
    // fit.
    struct Overflow {
        void (*push)(tykOperandStack*, std::int32_t);
        tykStatus error;
    } overflows[] = {{tykOperandStackPushInteger, 0x3d3302},
                     {tykOperandStackPushFraction, 0x553302},
                     {tykOperandStackPushFixed, 0x493302}};
    for (const Overflow& o : overflows) {
        status = 0;
        tykOperandStackClear(s);
        // Pushes 0 to 47, filling the stack exactly. That must raise no error; the next push is
        // the first one refused, and it leaves the count unchanged.
        for (std::int32_t i = 0; i < tykOperandStackCapacity; ++i)
            o.push(s, i);
        EXPECT_EQ(status, 0u);
        o.push(s, 999);
        EXPECT_EQ(status, o.error);
        EXPECT_EQ(tykOperandStackCount(s), tykOperandStackCapacity);
        // Clears the overflow error so that the check after the drop speaks for the drop alone.
        status = 0;
        EXPECT_EQ(s->entries[tykOperandStackCapacity - 1].value, 47);  // the dropped value is not on top
        tykOperandStackDrop(s, 40);
        EXPECT_EQ(tykOperandStackCount(s), 8);
        EXPECT_EQ(status, 0u);
    }
    tykOperandStackDestroy(s);
    EXPECT_EQ(memory.live, 0u);
}

// ---- real operands

TEST(CffReal, ValuesAndForms)
{
    struct Case {
        // The size of a number picks its type. 0.001 becomes a fraction, 0.001 x 2^30 = 1073741.8,
        // rounded to 1073742. 1.5 fits 16.16 and becomes fixed. 40000 is above 32767, the largest
        // whole part 16.16 can hold, so it becomes an integer and any decimals are rounded away,
        // as in 21474836.49.
        const char* text;
        std::int32_t value, type;
    } cases[] = {
        {"1.5", 0x18000, tykOperandFixed},
        {"0.001", 1073742, tykOperandFraction},
        {"40000", 40000, tykOperandInteger},
        {"-0.5", -0x8000, tykOperandFixed},
        {"1E-19", 0, tykOperandFixed},
        {"2.5E2", 250 * kFixedOne, tykOperandFixed},
        {"75.0", 75 * kFixedOne, tykOperandFixed},
        {"-40000", -40000, tykOperandInteger},
        // 0.039625 x 2^32 with both divisions truncated, then to 30 bits.
        {"0.039625", 42547020, tykOperandFraction},
        {"0E999999", 0, tykOperandFixed},  // a zero stays zero at once
        // Digits past the bound are dropped: the first rounds up, and those
        // before the point scale the value.
        {"2147483649E-5", 1407374885, tykOperandFixed},  // 21474.8365
        {"21474836.49", 21474837, tykOperandInteger},
    };
    for (const Case& c : cases) {
        LooseFont f(cffOperand(CffOperand::realText(c.text)));
        tykOperandStack* s = tykOperandStackCreate(&f.memory, &f.status);
        // Position 0 holds the lead byte 30 that announces a real. The parser expects to start
        // after it, at the first nibble pair, and is given the end of the operand as its bound.
        tykCffReaderSeek(&f.font.reader, 1);
        EXPECT_TRUE(tykCffParseReal(&f.font, s, f.bytes.size())) << c.text;
        ASSERT_EQ(tykOperandStackCount(s), 1) << c.text;
        EXPECT_EQ(s->entries[0].value, c.value) << c.text;
        EXPECT_EQ(s->entries[0].type, c.type) << c.text;
        EXPECT_EQ(f.status, 0u) << c.text;
        tykOperandStackDestroy(s);
    }
    // 2147483.64 kept as digits 214748364 with two places, then 5 dropped
    // after the point: rounds the digits up to 214748365.
    {
        LooseFont f(cffOperand(CffOperand::realText("2147483.645")));
        tykOperandStack* s = tykOperandStackCreate(&f.memory, &f.status);
        tykCffReaderSeek(&f.font.reader, 1);
        EXPECT_TRUE(tykCffParseReal(&f.font, s, f.bytes.size()));
        EXPECT_EQ(s->entries[0].type, tykOperandInteger);
        EXPECT_EQ(s->entries[0].value, 2147484);  // 2147483.65 rounded
        tykOperandStackDestroy(s);
    }
}

TEST(CffReal, MalformedNumbersStopTheDict)
{
    struct Case {
        // Nibbles 0 to 9 are digits, A the point, B the exponent, E the minus sign and F the end.
        // So 1A 2A 3F reads 1.2.3, and 12 34 56 78 9B 3F reads 123456789E3, about 1.2 x 10^11,
        // which no 32-bit value can hold.
        ByteVector nibbles;  // after the 30 byte
        const char* what;
    } cases[] = {
        {{0x1A, 0x2A, 0x3F}, "second point"},
        {{0x1B, 0x2B, 0x3F}, "second exponent"},
        {{0x1B, 0x2A, 0x3F}, "point after exponent"},
        {{0x1E, 0x2F}, "minus after the first nibble"},
        {{0x1D, 0x2F}, "nibble D"},
        {{0x12, 0x34}, "no end nibble before the DICT ends"},
        {{0x1B, 0x21, 0x47, 0x48, 0x36, 0x47, 0xFF}, "exponent past its bound"},
        {{0x12, 0x34, 0x56, 0x78, 0x9B, 0x3F}, "value overflows when scaled"},
    };
    for (const Case& c : cases) {
        ByteVector bytes = {30};
        bytes.insert(bytes.end(), c.nibbles.begin(), c.nibbles.end());
        LooseFont f(bytes);
        tykOperandStack* s = tykOperandStackCreate(&f.memory, &f.status);
        tykCffReaderSeek(&f.font.reader, 1);
        // A refused number returns false, sets the same status whatever the cause, and leaves
        // nothing on the stack, so a caller cannot pick up a half-read value.
        EXPECT_FALSE(tykCffParseReal(&f.font, s, bytes.size())) << c.what;
        EXPECT_EQ(f.status, 0x2cf2d07u) << c.what;
        EXPECT_EQ(tykOperandStackCount(s), 0) << c.what;
        tykOperandStackDestroy(s);
    }
}

// ---- DICTs and open

TEST(CffOpen, PlainFontValues)
{
    CffFontSpec spec = plainSpec();
    // BlueValues with 16 operands keep the first 14 as 7 absolute pairs.
    spec.priv[0] = {{-20, 20, 480, 20, 600, 10, 700, 15, 100, 5, 200, 6, 300, 7, 400, 8}, 6};
    // 1217 stands for the two-byte operator 12 17, LanguageGroup, which is read back below as
    // -200. A negative value shows that the two operand bytes are sign-extended.
    spec.priv.push_back({{CffOperand(CffOperand::Int16, -200)}, 1217});
    // Operator 13 is UniqueID, 12 6 CharstringType, where 2 is accepted and 1 is refused in the
    // error cases, and 5 is FontBBox, whose four numbers are absolute and not deltas.
    spec.top = {{{CffOperand(CffOperand::Int16, -200)}, 13}, {{2}, cffEscape(6)}, {{-100, -250, 1100, 900}, 5}};
    ByteVector table = cffTable(spec);
    // Operator 28 with 0xFF 0x38 is how -200 is written.
    ByteVector minus200 = cffOperand(CffOperand(CffOperand::Int16, -200));
    EXPECT_EQ(minus200, (ByteVector{28, 0xFF, 0x38}));

    CffBytes cff(table);
    tykCffFont* font = cff.open();
    ASSERT_NE(font, nullptr) << std::hex << cff.status;
    EXPECT_EQ(tykCffGlyphCount(font), 3u);
    EXPECT_EQ(font->uniqueId, -200);
    EXPECT_EQ(font->bboxXMin, -100 * kFixedOne);
    EXPECT_EQ(font->bboxYMax, 900 * kFixedOne);
    // The spec sets no FontMatrix, so this is the default scale of 0.001, held as a fraction:
    // 1073742 is 0.001 x 2^30 rounded.
    tykCffFontMatrixValues m = tykCffFontMatrix(font);
    EXPECT_EQ(m.a, 1073742);
    EXPECT_EQ(m.d, 1073742);
    // The bitwise OR is zero only when all four values are zero.
    EXPECT_EQ(m.b | m.c | m.e | m.f, 0);
    // Running sums of the deltas: -20, then -20 + 20 = 0, then 480, 500, 500 + 600 = 1100 and so
    // on to 2443. The last two operands, 400 and 8, are left out; they would have added 2843 and
    // 2851.
    const std::int32_t blues[] = {-20, 0, 480, 500, 1100, 1110, 1810, 1825, 1925, 1930, 2130, 2136, 2436, 2443};
    ASSERT_EQ(font->priv.blueValues.count, 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(font->priv.blueValues.values[i], blues[i] * kFixedOne) << i;
    EXPECT_EQ(tykCffStdVW(font), 75 * kFixedOne);
    EXPECT_EQ(font->priv.stdHW, 30 * kFixedOne);
    EXPECT_TRUE(tykCffHighContrast(font));  // 2 x 30 < 75
    EXPECT_EQ(font->priv.defaultWidthX, 500 * kFixedOne);
    EXPECT_EQ(font->priv.nominalWidthX, 600 * kFixedOne);
    EXPECT_EQ(font->priv.languageGroup, -200);
    // This and the next two are defaults, as the spec does not set them. BlueScale is 0.039625 in
    // 16.16: 0.039625 x 65536 = 2596.9, rounded to 2597.
    EXPECT_EQ(font->priv.blueScale, 2597);
    EXPECT_EQ(font->priv.blueShift, 7 * kFixedOne);
    EXPECT_EQ(font->priv.blueFuzz, kFixedOne);
    EXPECT_EQ(font->priv.localSubrs.count, 3u);
    tykCffItem glyph = tykCffIndexItem(font, &font->charStrings, 2);
    EXPECT_EQ(glyph.length, 1u);
    // An item's position counts from the start of the table, not from the start of the INDEX data,
    // so it can index the raw bytes directly.
    EXPECT_EQ(cff.bytes[glyph.position], 14);
    EXPECT_FALSE(tykCffSelectFontDict(font, 0));  // plain fonts have one Private DICT
    EXPECT_EQ(cff.status, 0u);
}

TEST(CffOpen, TopDictPrivateOperatorsStayUnlessPrivateSetsThem)
{
    CffFontSpec spec = plainSpec();
    // These operators write the same priv fields that the Private DICT fills later. Reading the
    // Private DICT replaces what it names and does not reset the rest, so 40 and 90 are
    // overwritten while 5 survives. Selecting a font dict in a CID font does reset them.
    spec.top = {{{40}, 10}, {{90}, 11}, {{5}, cffEscape(17)}};  // StdHW, StdVW, LanguageGroup
    CffBytes cff(cffTable(spec));
    tykCffFont* font = cff.open();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->priv.stdHW, 30 * kFixedOne);  // the Private DICT's
    EXPECT_EQ(tykCffStdVW(font), 75 * kFixedOne);
    EXPECT_EQ(font->priv.languageGroup, 5);  // the Top DICT's, left alone
    EXPECT_TRUE(tykCffHighContrast(font));
}

TEST(CffOpen, ErrorsFreeTheRecord)
{
    struct Case {
        const char* what;
        // Each change is applied to a fresh plainSpec, so a case holds one fault and the exact
        // status shows which check caught it.
        void (*change)(CffFontSpec&);
        tykStatus error;
    } cases[] = {
        {"major version 2", [](CffFontSpec& s) { s.major = 2; }, 0xcc2d07},
        {"no CharStrings", [](CffFontSpec& s) { s.charStringsOperator = false; }, 0xe02d07},
        {"no Private DICT", [](CffFontSpec& s) { s.privateOperator = false; }, 0x1da2d07},
        {"reserved operator 22", [](CffFontSpec& s) { s.top.push_back({{1}, 22}); }, 0x41e2d07},
        {"CharstringType 1", [](CffFontSpec& s) { s.top.push_back({{1}, cffEscape(6)}); }, 0x33a2d07},
        {"12 16 not -1", [](CffFontSpec& s) { s.top.push_back({{0}, cffEscape(16)}); }, 0x3ad2d07},
        {"SyntheticBase", [](CffFontSpec& s) { s.top.push_back({{1}, cffEscape(20)}); }, 0x3a62d07},
        {"12 39", [](CffFontSpec& s) { s.top.push_back({{}, cffEscape(39)}); }, 0x3a62d07},
        {"12 24", [](CffFontSpec& s) { s.top.push_back({{}, cffEscape(24)}); }, 0x3b62d07},
        {"CIDFontType 1", [](CffFontSpec& s) { s.top.push_back({{1}, cffEscape(33)}); }, 0x38b2d07},
        {"12 25", [](CffFontSpec& s) { s.top.push_back({{}, cffEscape(25)}); }, 0x3d02d07},
        {"12 42", [](CffFontSpec& s) { s.top.push_back({{}, cffEscape(42)}); }, 0x3d02d07},
        {"integer operand given as real", [](CffFontSpec& s) { s.top.push_back({{CffOperand::realText("1.5")}, 13}); },
         0x623302},
        {"CID font without font dicts", [](CffFontSpec& s) { s.cid = true; }, 0xf92d07},
        {"Private past the table",
         [](CffFontSpec& s) {
             // Turns off the Private operator the writer would add, so the one pushed by hand is
             // the one that counts. Its operands are size, then offset.
             s.privateOperator = false;
             // The sum of size and offset is 0xFFFFFFE0, which overflows a signed 32-bit integer,
             // so a signed bounds test could let it through as negative.
             s.top.push_back({{CffOperand(CffOperand::Int32, 0x7FFFFFF0), CffOperand(CffOperand::Int32, 0x7FFFFFF0)}, 18});
         },
         kPositionBeyondTable},
        {"Private size past the table",
         [](CffFontSpec& s) {
             s.privateOperator = false;
             // Here the offset, 4, lies inside the table and the size alone runs past it. Their
             // sum, 0x80000003, again exceeds the signed range.
             s.top.push_back({{CffOperand(CffOperand::Int32, 0x7FFFFFFF), 4}, 18});
         },
         kPositionBeyondTable},
        {"negative CharStrings offset",
         [](CffFontSpec& s) {
             s.charStringsOperator = false;
             // Taken as unsigned, -5 is 0xFFFFFFFB, so a negative offset ends in the same error as
             // one that is too large.
             s.top.push_back({{CffOperand(CffOperand::Int32, -5)}, 17});
         },
         kPositionBeyondTable},
    };
    for (const Case& c : cases) {
        CffFontSpec spec = plainSpec();
        c.change(spec);
        CffBytes cff(cffTable(spec));
        EXPECT_EQ(cff.open(), nullptr) << c.what;
        EXPECT_EQ(cff.status, c.error) << c.what << std::hex << " got " << cff.status;
    }
    // The name INDEX must hold exactly one name.
    {
        ByteVector table = cffTable(plainSpec());
        table[5] = 0;  // low byte of the Name INDEX count (the header is 4 bytes)
        CffBytes cff(table);
        EXPECT_EQ(cff.open(), nullptr);
        EXPECT_EQ(cff.status, 0xd52d07u);
    }
    // Allocation failures: the record, then the DICT's operand stack.
    for (std::size_t n : {1u, 2u}) {
        CffBytes cff(cffTable(plainSpec()));
        // Armed after the constructor, so the table reader already exists and the count starts
        // with what tykCffOpen allocates. The two status codes tell which allocation failed.
        cff.memory.failAfter(n);
        EXPECT_EQ(cff.open(), nullptr);
        EXPECT_EQ(cff.status, n == 1 ? 0xac2d01u : 0x2f02d01u);
    }
}

// ---- INDEX

TEST(CffIndex, ItemsAndCheckedOffsets)
{
    // count 3, offSize 1, offsets 1, 0, 5 and 200 (past the end), 4 data bytes.
    ByteVector bad = {0, 3, 1, 1, 0, 5, 200, 'a', 'b', 'c', 'd'};
    // The layout is count in bytes 0 and 1, offSize in byte 2, then count + 1 = 4 offsets in bytes
    // 3 to 6, which puts the data at 7. Offsets count from 1, so 200 means position 7 + 199 = 206
    // in a table of 11 bytes. The returned end is held to the table size instead.
    LooseFont f(bad);
    tykCffIndex index;
    std::uint32_t end = tykCffReadIndex(&f.font, 0, &index);
    EXPECT_EQ(index.count, 3u);
    EXPECT_EQ(index.dataBase, 7u);
    EXPECT_EQ(f.status, kPositionBeyondTable);  // the INDEX's end lies past the table
    EXPECT_EQ(end, bad.size());
    // Each item fails for a different reason: 0 runs backwards from 1 to 0, 1 starts at offset 0,
    // below the lowest valid offset of 1, 2 ends at 200, past the table, and 3 is not below the
    // count. All give an empty item at position 0.
    for (std::uint32_t item : {0u, 1u, 2u, 3u}) {
        f.status = 0;
        tykCffItem got = tykCffIndexItem(&f.font, &index, item);
        EXPECT_EQ(f.status, 0x2062d07u) << item;
        EXPECT_EQ(got.position, 0u) << item;
        EXPECT_EQ(got.length, 0u) << item;
    }

    // A sound INDEX with two-byte offsets; an empty one is two bytes long.
    ByteVector good = cffIndex({{'x'}, {}, {'y', 'z'}}, 2);
    good.push_back(0);
    good.push_back(0);
    LooseFont g(good);
    std::uint32_t next = tykCffReadIndex(&g.font, 0, &index);
    // The INDEX takes 2 + 1 + 4 x 2 = 11 bytes of header and offsets plus 3 of data, so the next
    // one starts at 14, where the two zero bytes are.
    EXPECT_EQ(next, good.size() - 2);
    EXPECT_EQ(tykCffReadIndex(&g.font, next, &index), good.size());
    EXPECT_EQ(index.count, 0u);
    // Reads the first INDEX again, because the empty one has overwritten the record.
    tykCffReadIndex(&g.font, 0, &index);
    // Data starts at 11. The empty middle item still has a position, 12, which is also where the
    // last item starts.
    const std::pair<std::uint32_t, std::uint32_t> items[] = {{11, 1}, {12, 0}, {12, 2}};
    for (std::uint32_t k = 0; k < 3; ++k) {
        tykCffItem item = tykCffIndexItem(&g.font, &index, k);
        EXPECT_EQ(item.position, items[k].first);
        EXPECT_EQ(item.length, items[k].second);
    }
    EXPECT_EQ(g.status, 0u);

    // offSize 5 is refused and read as 1.
    LooseFont h({0, 1, 5, 1, 2, 'q'});
    tykCffReadIndex(&h.font, 0, &index);
    EXPECT_EQ(h.status, 0x1f02d07u);
    EXPECT_EQ(index.offSize, 1u);
}

TEST(CffIndex, SubroutineBias)
{
    // The bias is added to a subroutine number in a charstring to get its index; with up to 1239
    // subroutines, -107 names the first. The counts sit on both sides of each step, 1240 and
    // 33900, so an off-by-one comparison would show.
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {0, 107}, {1239, 107}, {1240, 1131}, {33899, 1131}, {33900, 32768}, {65535, 32768}};
    for (const auto& [count, bias] : cases)
        EXPECT_EQ(tykCffSubroutineBias(count), bias) << count;
}

// ---- CID-keyed fonts

CffFontSpec cidSpec(ByteVector fdSelect, std::uint32_t glyphs = 4)
{
    CffFontSpec spec;
    spec.cid = true;
    // The default of four glyphs matches the FDSelect data that the callers pass; a different
    // count needs data that covers it.
    spec.charStrings.assign(glyphs, ByteVector{14});
    spec.top = {{{50}, 11}, {{7}, cffEscape(17)}};  // discarded at font-dict selection
    // The two dicts are made to differ so that a value carried over from one to the other shows:
    // this one has StdVW, BlueValues and a subroutine but no matrix, the second a matrix and a
    // LanguageGroup but none of those.
    CffFontDict first;
    first.priv = {{{0, 20, 500, 20}, 6}, {{88}, 11}};
    first.localSubrs = {{11}};
    CffFontDict second;
    second.dict = {{{CffOperand::realText("0.002"), 0, 0, CffOperand::realText("0.002"), 0, 0}, cffEscape(7)}};
    second.priv = {{{1}, cffEscape(17)}};
    spec.fontDicts = {first, second};
    spec.fdSelect = std::move(fdSelect);
    return spec;
}

TEST(CffCid, FontDictSelection)
{
    // Each pair is first glyph and font dict: glyphs 0 and 1 use dict 0, glyphs 2 and 3 use dict
    // 1, and the sentinel 4 closes the last range.
    CffBytes cff(cffTable(cidSpec(cffFdSelect3({{0, 0}, {2, 1}}, 4))));
    tykCffFont* font = cff.open();
    ASSERT_NE(font, nullptr) << std::hex << cff.status;
    // Minus one means that no font dict is selected yet. Opening a CID font does not choose one,
    // so a glyph must be selected before its Private values are read.
    EXPECT_EQ(font->currentFontDict, -1);
    EXPECT_EQ(font->fdArray.count, 2u);

    // True reports that the current dict changed, so a caller knows when values taken from the
    // previous one are stale.
    EXPECT_TRUE(tykCffSelectFontDict(font, 0));
    EXPECT_EQ(font->currentFontDict, 0);
    EXPECT_EQ(tykCffStdVW(font), 88 * kFixedOne);
    EXPECT_EQ(font->priv.languageGroup, 0);  // the Top DICT's was reset
    EXPECT_EQ(font->priv.blueValues.count, 4);
    EXPECT_EQ(font->priv.blueValues.values[3], 540 * kFixedOne);
    EXPECT_EQ(font->priv.localSubrs.count, 1u);
    EXPECT_EQ(tykCffFontMatrix(font).a, 1073742);  // no FontMatrix: the top one
    EXPECT_FALSE(tykCffSelectFontDict(font, 1));  // same dict

    EXPECT_TRUE(tykCffSelectFontDict(font, 3));  // the sentinel equals the glyph count
    EXPECT_EQ(font->currentFontDict, 1);
    // Minus one is what StdVW reads as when the dict does not set it; the 88 of the first dict
    // must not linger.
    EXPECT_EQ(tykCffStdVW(font), -1);
    EXPECT_EQ(font->priv.languageGroup, 1);
    EXPECT_EQ(font->priv.localSubrs.count, 0u);
    EXPECT_EQ(tykCffFontMatrix(font).a, 2147484);  // replaced, not multiplied
    EXPECT_EQ(tykCffFontMatrix(font).d, 2147484);

    EXPECT_TRUE(tykCffSelectFontDict(font, 1));
    EXPECT_EQ(tykCffFontMatrix(font).a, 1073742);  // restored from the saved one
    EXPECT_EQ(cff.status, 0u);

    // A glyph at or beyond the sentinel is not covered; the selection fails
    // and is retried for the next glyph.
    EXPECT_FALSE(tykCffSelectFontDict(font, 4));
    EXPECT_EQ(cff.status, 0x1602d07u);
    EXPECT_EQ(font->currentFontDict, -1);
}

TEST(CffCid, FdSelectFormats)
{
    struct Case {
        const char* what;
        ByteVector fdSelect;
        // The lookup returns 0 on failure too, which is also a valid dict number, so the status
        // must be read with it. A font with no FDSelect gives 0 without an error.
        std::uint32_t glyph, fd;
        tykStatus error;
    } cases[] = {
        {"format 0", cffFdSelect0({0, 1, 1, 0}), 2, 1, 0},
        {"format 0 first", cffFdSelect0({1, 0, 0, 0}), 0, 1, 0},
        {"format 3 first range", cffFdSelect3({{0, 1}, {3, 0}}, 4), 2, 1, 0},
        {"format 3 last range", cffFdSelect3({{0, 1}, {3, 0}}, 4), 3, 0, 0},
        {"format 3 sentinel short of the count", cffFdSelect3({{0, 1}}, 2), 3, 0, 0x1602d07},
        {"format 3 no ranges", cffFdSelect3({}, 4), 0, 0, 0x1602d07},
        {"format 2", ByteVector{2, 0, 0}, 0, 0, 0x1672d07},
        {"no FDSelect", ByteVector{}, 3, 0, 0},
    };
    for (const Case& c : cases) {
        CffBytes cff(cffTable(cidSpec(c.fdSelect)));
        tykCffFont* font = cff.open();
        // Even an unknown format or a table without ranges opens: FDSelect faults come out at
        // lookup, not at open.
        ASSERT_NE(font, nullptr) << c.what;
        EXPECT_EQ(tykCffFdSelectLookup(font, c.glyph), c.fd) << c.what;
        EXPECT_EQ(cff.status, c.error) << c.what;
    }
}

// ---- the fixture font's CFF table through the font layer

std::uint32_t maxpGlyphs(const ByteVector& font)
{
    // Reads big-endian values with at(), which throws on a position past the end. An sfnt file has
    // its table count at 4 and 16-byte records from 12 on, each with its table's offset at byte 8;
    // maxp keeps the glyph count at byte 4.
    auto u16 = [&](std::size_t at) { return std::uint32_t(font.at(at)) << 8 | font.at(at + 1); };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    for (std::uint32_t i = 0; i < u16(4); ++i)
        if (u32(12 + 16 * i) == tag("maxp"))
            return u16(u32(12 + 16 * i + 8) + 4);
    // With no maxp table the count is 0, and the comparison in the test then fails for any CFF
    // font that has glyphs.
    return 0;
}

// Adds nothing to the base, which supplies memory, status and openFont; it just gives these tests
// a suite name of their own.
class CffFixtureFont : public FontFixture {};

TEST_F(CffFixtureFont, OpensThroughFontLayer)
{
    std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A missing file
    // gives an empty vector, which the next check reports.
    ByteVector bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    tykFont* font = openFont(bytes);
    ASSERT_NE(font, nullptr);
    tykTableReader* table = tykFontCFF(font);
    ASSERT_NE(table, nullptr);
    tykCffReader reader;
    tykCffReaderInit(&reader, table, &status, 0);
    tykCffFont* cff = tykCffOpen(&memory, &status, &reader);
    ASSERT_NE(cff, nullptr) << std::hex << status;
    // The count comes from two independent places, the CharStrings INDEX and the raw maxp table.
    EXPECT_EQ(tykCffGlyphCount(cff), maxpGlyphs(bytes));
    for (std::uint32_t g = 0; g < tykCffGlyphCount(cff); ++g) {
        tykCffItem item = tykCffIndexItem(cff, &cff->charStrings, g);
        EXPECT_GT(item.length, 0u) << g;
    }
    EXPECT_EQ(status, 0u);
    tykCffClose(cff);
}

// ---- hostile tables

std::uint64_t fuzzIterations()
{
    if (const char* text = std::getenv("ZINTH_TYK_CFF_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 400;
}

TEST(CffHostile, MegabyteTablesOpenInBoundedTime)
{
    // 65,535 glyphs and full subroutine INDEXes (about 1 MB), and a Top DICT
    // holding one real of a million digits.
    CffFontSpec big = plainSpec();
    // 65535 is the largest count the two-byte field of an INDEX can hold.
    big.charStrings.assign(65535, ByteVector(6, 14));
    big.globalSubrs.assign(65535, ByteVector(4, 11));
    big.localSubrs.assign(65535, ByteVector(4, 11));
    CffFontSpec longReal = plainSpec();
    // Packed two digits to a byte, the real takes about 500,000 bytes. It must still open, since
    // digits past the parser's bound are dropped and not refused.
    longReal.top.push_back({{CffOperand::realText("1." + std::string(1000000, '7'))}, cffEscape(2)});
    for (const CffFontSpec* spec : {&big, &longReal}) {
        ByteVector table = cffTable(*spec);
        // Guards the test itself: were the writer to produce small tables, the time limit below
        // would prove nothing.
        EXPECT_GT(table.size(), 400000u);
        // Taken after the table is built, so the writer's work is not counted.
        double start = testsupport::threadCpuSeconds();
        CffBytes cff(table);
        tykCffFont* font = cff.open();
        ASSERT_NE(font, nullptr) << std::hex << cff.status;
        std::uint64_t total = 0;
        for (std::uint32_t g = 0; g < tykCffGlyphCount(font); ++g)
            total += tykCffIndexItem(font, &font->charStrings, g).length;
        // All charstrings in a spec have the same length here, so glyphs times the first length is
        // the full total: 65535 x 6 = 393210 for the big font.
        EXPECT_EQ(total, spec->charStrings.size() * spec->charStrings[0].size());
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
    }
}

TEST(CffHostile, MutatedTables)
{
    std::vector<ByteVector> seeds = {cffTable(plainSpec()), cffTable(cidSpec(cffFdSelect3({{0, 0}, {2, 1}}, 4))),
                                     cffTable(cidSpec(cffFdSelect0({0, 1, 0, 1})))};
    // A fixed seed makes the run repeatable, so the iteration number printed on a failure is
    // enough to find the table again.
    std::mt19937 random(88);
    double start = testsupport::threadCpuSeconds();
    std::uint64_t opened = 0;
    for (std::uint64_t i = 0; i < fuzzIterations(); ++i) {
        ByteVector bytes = seeds[i % seeds.size()];
        std::uint32_t edits = 1 + random() % 8;
        for (std::uint32_t e = 0; e < edits; ++e) {
            std::size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = std::uint8_t(random()); break;
            case 1: bytes[at] ^= std::uint8_t(1u << (random() % 8)); break;
            // Extreme bytes turn counts, offsets and sizes into the largest or smallest values
            // they can take.
            case 2: bytes[at] = std::uint8_t(random() % 2 ? 0xFF : 0); break;
            // Keeps at least one byte, so the modulo by the size in a later edit never divides by
            // zero.
            default: bytes.resize(at + 1); break;  // truncation
            }
        }
        double one = testsupport::threadCpuSeconds();
        CffBytes cff(bytes);
        if (tykCffFont* font = cff.open()) {
            ++opened;
            for (std::uint32_t g = 0; g < tykCffGlyphCount(font); ++g) {
                // Clears what an earlier glyph reported, so each glyph starts without an error.
                // Results are ignored here: what is tested is that the calls return, in time, and
                // that the destructor finds no leak.
                cff.status = 0;
                tykCffSelectFontDict(font, g);
                tykCffIndexItem(font, &font->charStrings, g);
            }
        }
        EXPECT_LT(testsupport::threadCpuSeconds() - one, 2.0 * testsupport::kSanitizerSlowdown) << i;
    }
    EXPECT_GT(opened, 0u);  // some mutations still open: the paths past open ran
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 60.0 * testsupport::kSanitizerSlowdown);
}

} // namespace
} // namespace tyk

namespace tyk {
namespace {

// One DICT parsed over loose bytes: the operand that runs past the DICT's
// length, delta arrays of each limit, and operators that discard operands.
TEST(CffDict, RawDicts)
{
    struct Case {
        const char* what;
        ByteVector bytes;
        tykStatus error;
        // Reads one field back after the parse. Where a case needs two facts they are packed into
        // one number: OtherBlues gives 10 x 1000 + 45, ten values kept and the tenth being 0 + 1 +
        // ... + 9. Bytes 32 to 246 encode an operand as the byte less 139, so 150 before operator
        // 13 is UniqueID 11.
        std::int32_t (*field)(const tykCffFont&);
        std::int32_t expected;
    } cases[] = {
        {"operand 28 past the end", {28, 0x01}, 0x4282d07, [](const tykCffFont& f) { return f.version; }, 0},
        {"operand 29 past the end", {139, 0, 29, 0, 0}, 0x4282d07, [](const tykCffFont& f) { return f.version; }, 0},
        {"escape past the end", {139, 12}, 0x4282d07, [](const tykCffFont& f) { return f.notice2; }, 0},
        {"OtherBlues keeps 10", {139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 7}, 0,
         [](const tykCffFont& f) { return f.priv.otherBlues.count * 1000 + (f.priv.otherBlues.values[9] >> 16); },
         10 * 1000 + 45},
        {"StemSnapH keeps 12", {139, 139, 139, 139, 139, 139, 139, 139, 139, 139, 139, 139, 140, 140, 12, 12}, 0,
         [](const tykCffFont& f) { return f.priv.stemSnapH.count; }, 12},
        {"XUID, charset and 12 15 discard", {139, 140, 14, 140, 15, 141, 12, 15, 150, 13}, 0,
         [](const tykCffFont& f) { return f.uniqueId; }, 11},
        {"reserved 255", {255, 0, 0, 0, 0}, 0x41e2d07, [](const tykCffFont& f) { return f.version; }, 0},
        {"integers all widths", {247, 0, 251, 0, 28, 0x7F, 0xFF, 29, 0x80, 0, 0, 0, 5}, 0,
         [](const tykCffFont& f) { return f.bboxXMin >> 16; }, 108},
        {"operator on an empty stack", {13}, 0x623302, [](const tykCffFont& f) { return f.uniqueId; }, 0},
    };
    for (const Case& c : cases) {
        // Padding after the DICT keeps an overrunning read inside the table.
        ByteVector padded = c.bytes;
        // Without the padding, a read past the DICT would also leave the table, and the reader's
        // own error could hide a missing check on the DICT's length.
        padded.resize(padded.size() + 8, 0);
        LooseFont f(padded);
        // Taken after the table reader is built, so equality after the parse covers what the parse
        // allocated, on the error paths too.
        std::size_t live = f.memory.live;
        // The length passed is that of the case's own bytes, without the padding.
        tykCffParseDict(&f.font, 0, std::uint32_t(c.bytes.size()));
        EXPECT_EQ(f.status, c.error) << c.what << std::hex << " got " << f.status;
        EXPECT_EQ(c.field(f.font), c.expected) << c.what;
        EXPECT_EQ(f.memory.live, live) << c.what;  // the operand stack is freed
    }
}

} // namespace
} // namespace tyk
