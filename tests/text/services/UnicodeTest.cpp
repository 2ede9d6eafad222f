// The character layer: property lookups, breaking, composition, case,
// UTF-16 decoding and locales.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "text/services/tykLocale.h"
#include "text/services/tykUnicode.h"

namespace tyk {
namespace {

// Classes of a UTF-32 string, by index, for the two finders.
struct Classes : tykClassSource {
    // One class per code point, worked out in the constructor. The finders get classes and never
    // see the text itself.
    std::vector<std::uint32_t> values;
    Classes(const std::u32string& text, std::uint32_t (*of)(std::uint32_t))
    {
        // A lambda without captures converts to the plain function pointer classAt needs. The
        // object reaches it through self, and the cast is valid because the pointer is set on a
        // Classes.
        classAt = [](tykClassSource* self, std::uint32_t i) { return static_cast<Classes*>(self)->values[i]; };
        for (char32_t c : text)
            values.push_back(of(c));
    }
    std::uint32_t size() const { return std::uint32_t(values.size()); }
};

// Classes are built for the whole text and not from start onwards, so start and the result are
// both indexes into the whole text. Each call builds them again.
std::uint32_t lineBreak(const std::u32string& text, std::uint32_t start, std::uint32_t* kind)
{
    Classes classes(text, tykLineBreakClass);
    return tykFindLineBreak(start, classes.size(), &classes, kind);
}

// Returns the end of the segment that begins at start, as an index into the whole text.
std::uint32_t wordEnd(const std::u32string& text, std::uint32_t start = 0)
{
    Classes classes(text, tykWordBreakClass);
    return tykFindWordBoundary(start, classes.size(), &classes);
}

// The buffer has room for the longest mapping tested here, U+0390, which uppers to three code
// points. The returned count says how many entries of out were filled.
std::vector<std::uint32_t> upper(std::uint32_t cp, std::uint32_t conditions = 0)
{
    std::uint32_t out[3];
    std::uint32_t n = tykToUpper(cp, conditions, out);
    return std::vector<std::uint32_t>(out, out + n);
}

std::vector<std::uint32_t> lower(std::uint32_t cp, std::uint32_t conditions = 0)
{
    std::uint32_t out[3];
    std::uint32_t n = tykToLower(cp, conditions, out);
    return std::vector<std::uint32_t>(out, out + n);
}

// The vector is taken by value, so tykCompose gets a writable array of its own and the caller's
// test row stays as it was. An empty vector is passed with count 0.
std::int32_t compose(std::vector<std::uint32_t> cps) { return tykCompose(cps.data(), std::uint32_t(cps.size())); }

// Unpacks the tag from its highest byte down, so 0x5A485420 becomes "ZHT " with the trailing space
// kept. Expected strings must therefore be padded to four characters.
std::string tagText(std::uint32_t tag)
{
    return std::string{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

// One named group of checks; the name is what a failure message shows through SCOPED_TRACE.
struct UnicodeEdge {
    const char* name;
    std::function<void()> run;
};

// Runs of letters are passed over at once by the break finder; the breaks
// around and inside them stay where the pair rules put them. Each text is
// walked from break to break as a composer does.
TEST(Unicode, LineBreaksAroundRunsOfLetters)
{
    struct Row {
        const char32_t* text;
        std::vector<std::uint32_t> breaks;  // every break from 0 to the end
        std::vector<std::uint32_t> kinds;
    };
    // A break is the index of the first character after it. In "abcd efgh" the space is at 4 and
    // stays with the text before it, so the break is 5; the end of the text, 9, counts as a
    // mandatory break. An entry in kinds belongs to the entry of breaks at the same place.
    const Row rows[] = {
        {U"abcd efgh", {5, 9}, {tykBreakOpportunity, tykBreakMandatory}},
        {U"abcd  efgh ijk", {6, 11, 14}, {tykBreakOpportunity, tykBreakOpportunity, tykBreakMandatory}},
        {U"abcd\r\nefgh", {6, 10}, {tykBreakMandatory, tykBreakMandatory}},
        {U"abcd\nefgh\rij", {5, 10, 12}, {tykBreakMandatory, tykBreakMandatory, tykBreakMandatory}},
        {U"abcdef-ghij", {7, 11}, {tykBreakOpportunity, tykBreakMandatory}},
        {U"abc\u0301def ghi", {8, 11}, {tykBreakOpportunity, tykBreakMandatory}},
        {U"abcd\u200Befgh", {5, 9}, {tykBreakOpportunity, tykBreakMandatory}},
        {U"abcd\tefgh", {5, 9}, {tykBreakOpportunity, tykBreakMandatory}},
        {U"abcdefghijklmnopqrstuvwxyz", {26}, {tykBreakMandatory}},
        {U"a b c", {2, 4, 5}, {tykBreakOpportunity, tykBreakOpportunity, tykBreakMandatory}},
    };
    for (const Row& r : rows) {
        std::u32string text = r.text;
        SCOPED_TRACE(text.size());
        std::vector<std::uint32_t> breaks, kinds;
        for (std::uint32_t at = 0; at < text.size();) {
            std::uint32_t kind = 0;
            std::uint32_t next = lineBreak(text, at, &kind);
            // Fatal, because a finder that returned its own start would keep this loop running
            // forever.
            ASSERT_GT(next, at);
            breaks.push_back(next);
            kinds.push_back(kind);
            at = next;
        }
        EXPECT_EQ(breaks, r.breaks);
        EXPECT_EQ(kinds, r.kinds);
    }
}

TEST(Unicode, EdgeCases)
{
    const UnicodeEdge cases[] = {
        {"U+AC00 is H2 and LV; U+AC01 is H3 and LVT",
         [] {
             // The first syllable of each block of 28 has no trailing consonant, which makes it
             // LV; the 27 after it are LVT.
             EXPECT_EQ(tykLineBreakClass(0xAC00), tykLbH2);
             EXPECT_EQ(tykGraphemeBreakClass(0xAC00), tykGbLV);
             EXPECT_EQ(tykLineBreakClass(0xAC01), tykLbH3);
             EXPECT_EQ(tykGraphemeBreakClass(0xAC01), tykGbLVT);
         }},
        {"U+0100 Lu, U+0101 Ll, U+0139 Lu, U+013A Ll",
         [] {
             // Capitals sit on even code points in the first pair and on odd ones in the second,
             // so parity alone cannot tell upper from lower.
             EXPECT_EQ(tykGeneralCategory(0x0100), tykLu);
             EXPECT_EQ(tykGeneralCategory(0x0101), tykLl);
             EXPECT_EQ(tykGeneralCategory(0x0139), tykLu);
             EXPECT_EQ(tykGeneralCategory(0x013A), tykLl);
         }},
        {"AL SP AL breaks before the second letter as an opportunity",
         [] {
             std::uint32_t kind = 0;
             EXPECT_EQ(lineBreak(U"a b", 0, &kind), 2u);
             EXPECT_EQ(kind, tykBreakOpportunity);
         }},
        {"AL GL AL does not break",
         [] {
             std::uint32_t kind = 0;
             // No break is allowed on either side of the no-break space, so the finder runs on to
             // the end of the text at 3.
             EXPECT_EQ(lineBreak(U"a\u00A0b", 0, &kind), 3u);
             EXPECT_EQ(kind, tykBreakMandatory);
         }},
        {"CR LF returns the index after the LF, mandatory",
         [] {
             std::uint32_t kind = 0;
             // The pair is kept whole: a break between CR and LF would give 2.
             EXPECT_EQ(lineBreak(U"a\r\nb", 0, &kind), 3u);
             EXPECT_EQ(kind, tykBreakMandatory);
         }},
        {"ZW then ) breaks before the ); with a space between it does not",
         [] {
             std::uint32_t kind = 0;
             EXPECT_EQ(lineBreak(U"\u200B)", 0, &kind), 1u);
             EXPECT_EQ(kind, tykBreakOpportunity);
             EXPECT_EQ(lineBreak(U"\u200B )", 0, &kind), 3u);
             EXPECT_EQ(kind, tykBreakMandatory);
         }},
        {"can't is one word; 3.14 is one word; a. ends before the full stop",
         [] {
             // The apostrophe and the full stop join when there is a letter, or a digit, on both
             // sides. In "a." nothing follows the stop, so the word ends at 1.
             EXPECT_EQ(wordEnd(U"can't"), 5u);
             EXPECT_EQ(wordEnd(U"3.14"), 4u);
             EXPECT_EQ(wordEnd(U"a."), 1u);
         }},
        {"U+00DF uppers to SS, to U+1E9E with condition 2; I lowers to U+0131 with condition 1",
         [] {
             EXPECT_EQ(upper(0xDF), (std::vector<std::uint32_t>{'S', 'S'}));
             EXPECT_EQ(upper(0xDF, tykCaseSharpSCapital), (std::vector<std::uint32_t>{0x1E9E}));
             EXPECT_EQ(lower('I', tykCaseTurkic), (std::vector<std::uint32_t>{0x131}));
         }},
        {"zh_TW is ZHT; zh-Hant-TW is the zh-TW row; en-US and the empty name are the root",
         [] {
             EXPECT_EQ(tagText(tykLocaleLanguageTag(tykFindLocale("zh_TW"))), "ZHT ");
             // Comparing pointers shows that both names lead to the very same row, and not just to
             // rows with equal contents.
             EXPECT_EQ(tykFindLocale("zh-Hant-TW"), tykFindLocale("zh-TW"));
             EXPECT_EQ(tykFindLocale("en-US"), tykLocaleRoot());
             // An unlisted region leads to the root and not to the language row, although "en"
             // alone has a tag of its own.
             EXPECT_EQ(tagText(tykLocaleLanguageTag(tykFindLocale("en-US"))), "dflt");
             EXPECT_EQ(tykFindLocale(""), tykLocaleRoot());
         }},
        {"lone U+DC00 U+DC01 then a: one ill-formed result past both, then a",
         [] {
             const std::uint16_t units[] = {0xDC00, 0xDC01, 'a'};
             std::uint32_t i = 0;
             // Adjacent lone trailing surrogates are taken together in one result, so i moves by
             // two here.
             EXPECT_EQ(tykNextCodePoint(units, &i, 3), tykIllFormed);
             EXPECT_EQ(i, 2u);
             EXPECT_EQ(tykNextCodePoint(units, &i, 3), std::uint32_t('a'));
             EXPECT_EQ(tykNextCodePoint(units, &i, 3), tykEndOfText);
             // Reaching the end leaves i at the limit and does not move it further.
             EXPECT_EQ(i, 3u);
         }},
    };
    for (const UnicodeEdge& edge : cases) {
        SCOPED_TRACE(edge.name);
        edge.run();
    }
}

TEST(Unicode, RangeLookupSearchesThreeWindows)
{
    // A range that starts below 0x80 and runs on past 0xFF is found from every window.
    const std::uint32_t table[] = {0 | 1u << 21, 0x41 | 2u << 21, 0x50 | 3u << 21, 0x200 | 4u << 21, 0x110000};
    // The limits match the table: three entries start below 0x80, the same three start below
    // 0x100, and four come before the closing 0x110000. Each entry holds its first code point in
    // the low 21 bits and its value above them; an entry runs until the next one starts.
    const std::uint32_t w1 = 3, w2 = 3, n = 4;
    struct Case {
        std::uint32_t cp, value;
    };
    // The code points sit on both sides of each start, such as 0x40 and 0x41. The entry at 0x50
    // reaches to 0x1FF, so 0x100 must still find it although it starts below the last window.
    const Case cases[] = {{0, 1}, {0x40, 1}, {0x41, 2}, {0x4F, 2}, {0x50, 3}, {0x7F, 3}, {0x80, 3},
                          {0xFF, 3}, {0x100, 3}, {0x1FF, 3}, {0x200, 4}, {0x10FFFF, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(tykUnicodeRangeLookup(table, w1, w2, n, c.cp) >> 21, c.value) << std::hex << c.cp;
    // The result is compared unshifted: the whole word has to be 0 past the last code point.
    EXPECT_EQ(tykUnicodeRangeLookup(table, w1, w2, n, 0x110000), 0u);
    // An empty window finds nothing.
    EXPECT_EQ(tykUnicodeRangeLookup(table, 0, w2, n, 0x20), 0u);
}

TEST(Unicode, GeneralCategories)
{
    struct Case {
        std::uint32_t cp, category;
    };
    // One code point for each category comes first, followed by places where a compact table is
    // easy to get wrong: unassigned gaps and runs where upper and lower alternate.
    const Case cases[] = {
        {0x0000, tykCc}, {0x00AD, tykCf}, {0x0378, tykCn}, {0xE000, tykCo}, {0xD800, tykCs},
        {'a', tykLl}, {0x02B0, tykLm}, {0x4E00, tykLo}, {0x01C5, tykLt}, {'A', tykLu},
        {0x0903, tykMc}, {0x20DD, tykMe}, {0x0300, tykMn}, {'0', tykNd}, {0x2160, tykNl},
        {0x00B2, tykNo}, {'_', tykPc}, {'-', tykPd}, {')', tykPe}, {0x00BB, tykPf},
        {0x00AB, tykPi}, {'!', tykPo}, {'(', tykPs}, {'$', tykSc}, {'^', tykSk},
        {'+', tykSm}, {0x00A9, tykSo}, {0x2028, tykZl}, {0x2029, tykZp}, {' ', tykZs},
        // New in 5.1, and later additions that 5.1 leaves unassigned.
        {0x1E9E, tykLu}, {0x0370, tykLu}, {0x0371, tykLl}, {0x2C6D, tykLu}, {0xA640, tykLu}, {0xA641, tykLl},
        {0x0528, tykCn}, {0x9FCC, tykCn}, {0x1F600, tykCn}, {0x10FFFF, tykCn}, {0xAC00, tykLo},
        // Alternating pairs on both parities.
        {0x1E00, tykLu}, {0x1E01, tykLl}, {0x1E94, tykLu}, {0x1E95, tykLl}, {0x1E9F, tykLl}, {0x0187, tykLu}, {0x0188, tykLl},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tykGeneralCategory(c.cp), c.category) << std::hex << c.cp;
    // A spacing mark such as U+0903 is a mark but not a nonspacing one, so a test for marks in
    // general would fail here.
    EXPECT_TRUE(tykIsNonspacingMark(0x0300));
    EXPECT_FALSE(tykIsNonspacingMark(0x0903));
    // Every code point has one of the thirty values.
    const std::set<std::uint32_t> valid = {9, 10, 11, 12, 13, 17, 18, 19, 20, 21, 25, 26, 27, 33, 34,
                                           35, 41, 42, 43, 44, 45, 46, 47, 49, 50, 51, 52, 57, 58, 59};
    // A step of 7 samples 159,159 code points. Being odd, it lands on even and odd ones alike,
    // which matters for the alternating pairs.
    for (std::uint32_t cp = 0; cp < 0x110000; cp += 7)
        ASSERT_TRUE(valid.count(tykGeneralCategory(cp))) << std::hex << cp;
}

TEST(Unicode, ScriptsRunOnToTheNextListedRange)
{
    struct Case {
        std::uint32_t cp, script;
    };
    // U+D7A4, U+D800 and U+F8FF lie past the last Hangul syllable, yet they get the same 23 as
    // U+AC00. A script code is therefore no proof that the code point is assigned.
    const Case cases[] = {
        {'a', 35}, {0x0627, 1}, {0x05D0, 26}, {0x0915, 14}, {0x4E00, 24}, {0x3042, 27}, {0x30A2, 30},
        {0xAC00, 23}, {0xD7A4, 23}, {0xD800, 23}, {0xF8FF, 23}, {' ', 126}, {0x0300, 126}, {0xF0000, 126},
        {0x10FFFF, 126}, {0xA500, 77}, {0x1B05, 3}, {0x0370, 20}, {0x2C00, 18}, {0x1F004, 126},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tykScriptCode(c.cp), c.script) << std::hex << c.cp;
}

TEST(Unicode, LineWordAndGraphemeClasses)
{
    // The three classes are looked up separately and need not follow one another: U+200B is ZW for
    // lines, Format for words and Control for graphemes.
    struct Case {
        std::uint32_t cp, line, word, grapheme;
    };
    // The consonant and virama values go beyond the Grapheme_Cluster_Break property of the Unicode
    // Standard, in which U+094D is Extend and U+0915 is Other. Tables made from that property
    // alone would fail these rows.
    const Case cases[] = {
        {'a', tykLbAL, tykWbALetter, tykGbOther},
        {' ', tykLbSP, tykWbOther, tykGbOther},
        {0x00A0, tykLbGL, tykWbOther, tykGbOther},
        {'(', tykLbOP, tykWbOther, tykGbOther},
        {')', tykLbCL, tykWbOther, tykGbOther},
        {'0', tykLbNU, tykWbNumeric, tykGbOther},
        {'.', tykLbIS, tykWbMidNumLet, tykGbOther},
        {':', tykLbIS, tykWbMidLetter, tykGbOther},
        {',', tykLbIS, tykWbMidNum, tykGbOther},
        {'_', tykLbAL, tykWbExtendNumLet, tykGbOther},
        {0x200B, tykLbZW, tykWbFormat, tykGbControl},
        {0x0300, tykLbCM, tykWbExtend, tykGbExtend},
        {0x2060, tykLbWJ, tykWbFormat, tykGbControl},
        {0x1100, tykLbJL, tykWbALetter, tykGbL},
        {0x1161, tykLbJV, tykWbALetter, tykGbV},
        {0x11A8, tykLbJT, tykWbALetter, tykGbT},
        {'\n', tykLbLF, tykWbLF, tykGbLF},
        {'\r', tykLbCR, tykWbCR, tykGbCR},
        {0x0085, tykLbNL, tykWbNewline, tykGbControl},
        {0x2028, tykLbBK, tykWbNewline, tykGbControl},
        {0x4E00, tykLbID, tykWbOther, tykGbOther},
        {0x30A2, tykLbID, tykWbKatakana, tykGbOther},
        {0x0E01, tykLbSA, tykWbOther, tykGbOther},
        {0x0E40, tykLbSA, tykWbOther, tykGbPrepend},
        {0xD800, tykLbSG, tykWbOther, tykGbOther},
        {0x2014, tykLbB2, tykWbOther, tykGbOther},
        {0xFFFC, tykLbCB, tykWbOther, tykGbOther},
        {0x00A7, tykLbAI, tykWbOther, tykGbOther},
        {0x0903, tykLbCM, tykWbExtend, tykGbSpacingMark},
        {0x1B44, tykLbCM, tykWbExtend, tykGbSpacingVirama},
        {0x094D, tykLbCM, tykWbExtend, tykGbVirama},
        {0x10A3F, tykLbCM, tykWbExtend, tykGbVirama},
        {0x0915, tykLbAL, tykWbALetter, tykGbConsonant},
        {0x1B45, tykLbAL, tykWbALetter, tykGbConsonant},
        {0x00AD, tykLbBA, tykWbFormat, tykGbControl},
        {'\t', tykLbBA, tykWbOther, tykGbControl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.cp);
        EXPECT_EQ(tykLineBreakClass(c.cp), c.line);
        EXPECT_EQ(tykWordBreakClass(c.cp), c.word);
        EXPECT_EQ(tykGraphemeBreakClass(c.cp), c.grapheme);
    }
    // Every precomposed syllable derives its class from its position.
    for (std::uint32_t cp = 0xAC00; cp <= 0xD7A3; cp++) {
        // Each pair of leading consonant and vowel owns 28 code points, the first without a
        // trailing consonant. So U+AC00 and U+AC1C, 28 further on, are LV and those between them
        // are LVT.
        bool lv = (cp - 0xAC00) % 28 == 0;
        ASSERT_EQ(tykLineBreakClass(cp), lv ? tykLbH2 : tykLbH3);
        ASSERT_EQ(tykGraphemeBreakClass(cp), lv ? tykGbLV : tykGbLVT);
    }
    // One past the last syllable the class falls back to XX, unlike the script code, which runs
    // on.
    EXPECT_EQ(tykLineBreakClass(0xD7A4), tykLbXX);
}

TEST(Unicode, BidiClassesAndMirrors)
{
    struct Case {
        std::uint32_t cp, bidi;
    };
    // The two sets of Arabic digits differ: U+0660 is AN, while U+06F0 is EN like the ASCII
    // digits.
    const Case cases[] = {
        {'a', tykBidiL}, {0x05D0, tykBidiR}, {0x0627, tykBidiAL}, {'0', tykBidiEN}, {0x0660, tykBidiAN},
        {'+', tykBidiES}, {'$', tykBidiET}, {',', tykBidiCS}, {0x0300, tykBidiNSM}, {0x200B, tykBidiBN},
        {0x2029, tykBidiB}, {'\n', tykBidiB}, {'\t', tykBidiS}, {' ', tykBidiWS}, {'!', tykBidiON},
        {0x202A, tykBidiLRE}, {0x202B, tykBidiRLE}, {0x202C, tykBidiPDF}, {0x202D, tykBidiLRO},
        {0x202E, tykBidiRLO}, {0x06F0, tykBidiEN}, {0xFEFF, tykBidiBN}, {0x4E00, tykBidiL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tykBidiClass(c.cp), c.bidi) << std::hex << c.cp;

    struct Mirror {
        std::uint32_t cp, mirror;
    };
    // A code point without a mirror returns itself, so callers need no separate check. U+10000
    // shows that this also holds above the 16-bit range.
    const Mirror mirrors[] = {
        {'(', ')'}, {')', '('}, {'<', '>'}, {'>', '<'}, {'[', ']'}, {'{', '}'}, {0xAB, 0xBB}, {0xBB, 0xAB},
        {0x2208, 0x220B}, {0x220B, 0x2208}, {0x2215, 0x29F5}, {0x29F5, 0x2215}, {0x3008, 0x3009},
        {0xFF62, 0xFF63}, {'a', 'a'}, {0x2200, 0x2200}, {0x10000, 0x10000},
    };
    for (const Mirror& m : mirrors)
        EXPECT_EQ(tykBidiMirror(m.cp), m.mirror) << std::hex << m.cp;
    // Mirroring is an involution.
    for (std::uint32_t cp = 0; cp < 0x10000; cp++)
        ASSERT_EQ(tykBidiMirror(tykBidiMirror(cp)), cp) << std::hex << cp;
}

TEST(Unicode, WidthJoiningSpaceAndIgnorables)
{
    // Width does not depend on assignment: U+9FCC is wide although its general category is Cn.
    for (std::uint32_t cp : {0x1100u, 0x2E80u, 0x3000u, 0x4E00u, 0x9FCCu, 0xAC00u, 0xFF01u, 0x20000u, 0x2FFFDu,
                             0x3FFFDu, 0xFAFFu})
        EXPECT_TRUE(tykIsWide(cp)) << std::hex << cp;
    // Emoji that later versions widened were not wide in 5.1.
    for (std::uint32_t cp : {std::uint32_t('a'), 0x231Au, 0x2614u, 0x2648u, 0x26A1u, 0x2B50u, 0x1F004u,
                             0xFF61u, 0x1160u, 0x40000u})
        EXPECT_FALSE(tykIsWide(cp)) << std::hex << cp;

    struct Join {
        std::uint32_t cp, type;
    };
    // U+200D and U+200C are neighbours with opposite effects, one causing joining and the other
    // taking no part in it. Marks and U+00AD are transparent, so letters on either side of them
    // still join.
    const Join joins[] = {{0x0627, tykJoinRight}, {0x0628, tykJoinDual}, {0x200D, tykJoinCausing},
                          {0x0640, tykJoinCausing}, {0x0300, tykJoinTransparent}, {0x064B, tykJoinTransparent},
                          {0x00AD, tykJoinTransparent}, {0x20DD, tykJoinTransparent}, {'a', tykJoinNone},
                          {0x200C, tykJoinNone}, {0x0710, tykJoinRight}, {0x07CA, tykJoinDual}};
    for (const Join& j : joins)
        EXPECT_EQ(tykJoiningType(j.cp), j.type) << std::hex << j.cp;

    // U+180E is white space here but, as checked further down, not a variation selector, although
    // it directly follows U+180D, which is one.
    for (std::uint32_t cp : {0x09u, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x180Eu, 0x2000u, 0x200Au, 0x2028u,
                             0x2029u, 0x202Fu, 0x205Fu, 0x3000u})
        EXPECT_TRUE(tykIsWhiteSpace(cp)) << std::hex << cp;
    for (std::uint32_t cp : {0x08u, 0x0Eu, 0x200Bu, 0xFEFFu, std::uint32_t('a')})
        EXPECT_FALSE(tykIsWhiteSpace(cp)) << std::hex << cp;

    for (std::uint32_t cp : {0x180Bu, 0x180Du, 0xFE00u, 0xFE0Fu, 0xE0100u, 0xE01EFu}) {
        EXPECT_TRUE(tykIsVariationSelector(cp)) << std::hex << cp;
        EXPECT_TRUE(tykIsDefaultIgnorable(cp)) << std::hex << cp;
    }
    // Ignorable is the wider set: the selectors above are in it, but these code points are in it
    // without being selectors.
    for (std::uint32_t cp : {0x00ADu, 0x034Fu, 0x200Bu, 0x2060u, 0xFEFFu, 0xE0001u}) {
        EXPECT_TRUE(tykIsDefaultIgnorable(cp)) << std::hex << cp;
        EXPECT_FALSE(tykIsVariationSelector(cp)) << std::hex << cp;
    }
    EXPECT_FALSE(tykIsDefaultIgnorable('a'));
    EXPECT_FALSE(tykIsVariationSelector(0x180E));

    // Each jamo range is tested at both ends and one step outside. There are 19 leading consonants
    // and 21 vowels, the counts that Hangul composition multiplies by.
    EXPECT_TRUE(tykIsLeadingJamo(0x1100) && tykIsLeadingJamo(0x1112));
    EXPECT_FALSE(tykIsLeadingJamo(0x1113) || tykIsLeadingJamo(0x10FF));
    EXPECT_TRUE(tykIsVowelJamo(0x1161) && tykIsVowelJamo(0x1175));
    EXPECT_FALSE(tykIsVowelJamo(0x1160) || tykIsVowelJamo(0x1176));
    // U+11A7 is accepted although the first trailing consonant is U+11A8. It is the base that
    // Hangul arithmetic counts from, standing for no trailing consonant.
    EXPECT_TRUE(tykIsTrailingJamo(0x11A7) && tykIsTrailingJamo(0x11C2));
    EXPECT_FALSE(tykIsTrailingJamo(0x11A6) || tykIsTrailingJamo(0x11C3));
}

TEST(Unicode, Composition)
{
    // The result is signed so that -1 can mean that the sequence has no composed form.
    struct Case {
        std::vector<std::uint32_t> cps;
        std::int32_t composed;
    };
    // The whole sequence must compose to one code point. Marks after a base may come in either
    // order, and a sequence with anything left over, such as a fourth element after a complete
    // match, gives -1 and not a partial result.
    const Case cases[] = {
        {{0x00E4, 0x0304}, 0x01DF},        // one-level decomposition
        {{'a', 0x0308, 0x0304}, 0x01DF},   // full decomposition
        {{'A', 0x0302, 0x0323}, 0x1EAC},   // canonically equivalent orders
        {{'A', 0x0323, 0x0302}, 0x1EAC},
        {{0x00C2, 0x0323}, 0x1EAC},        // partly composed bases
        {{0x1EA0, 0x0302}, 0x1EAC},
        {{'a', 0x0308}, 0x00E4},           // a sequence ending at an inner node
        {{'e', 0x0301}, 0x00E9},
        {{'A', 0x030A}, 0x00C5},
        {{0x0928, 0x093C}, 0x0929},
        {{0x0915, 0x093C}, 0x0958},        // composition exclusions are in
        {{0x1100, 0x1161}, 0xAC00},        // Hangul falls back to arithmetic
        {{0x1100, 0x1161, 0x11A8}, 0xAC01},
        {{0xAC00, 0x11A8}, 0xAC01},
        {{0xAC01, 0x11A8}, -1},
        {{0x212B}, -1},                    // singletons are not in it
        {{'a'}, -1},
        {{}, -1},
        {{'a', 'b'}, -1},
        {{'a', 0x0308, 0x0304, 0x0301}, -1},  // runs past a leaf
        {{'a', 0x10308}, -1},
        {{0x1D157, 0x1D165}, -1},          // composites at or above 0x8000 are left out
    };
    for (const Case& c : cases) {
        // The first element is read only when there is one, since one row is empty.
        SCOPED_TRACE(::testing::Message() << std::hex << (c.cps.empty() ? 0 : c.cps[0]));
        EXPECT_EQ(compose(c.cps), c.composed);
    }
    std::uint32_t lvt[] = {0x1112, 0x1175, 0x11C2};
    // The highest syllable: indexes 18, 20 and 27 give (18 * 21 + 20) * 28 + 27 = 11171, which
    // added to 0xAC00 is 0xD7A3.
    EXPECT_EQ(tykComposeHangul(lvt, 3), 0xD7A3);
    // U+1160 is one below the first vowel, so the arithmetic must refuse it; otherwise it would
    // produce a code point before U+AC00.
    std::uint32_t bad[] = {0x1100, 0x1160};
    EXPECT_EQ(tykComposeHangul(bad, 2), -1);
}

TEST(Unicode, CaseMapping)
{
    using V = std::vector<std::uint32_t>;
    // Both directions are checked under the same conditions, so a row also shows when a condition
    // has no effect on one of them.
    struct Case {
        std::uint32_t cp, conditions;
        V up, down;
    };
    // Mappings work on one code point without its surroundings, so U+03A3 lowers to U+03C3 even
    // where a word would end in the final form. The conditions change single rows: U+0130 lowers
    // to i plus U+0307, but to a plain i with the Turkic one.
    const Case cases[] = {
        {'a', 0, {'A'}, {'a'}},
        {'A', 0, {'A'}, {'a'}},
        {'1', 0, {'1'}, {'1'}},
        {0xDF, 0, {'S', 'S'}, {0xDF}},
        {0xDF, tykCaseSharpSCapital, {0x1E9E}, {0xDF}},
        {0x1E9E, 0, {0x1E9E}, {0xDF}},
        {'I', 0, {'I'}, {'i'}},
        {'I', tykCaseTurkic, {'I'}, {0x131}},
        {'i', 0, {'I'}, {'i'}},
        {'i', tykCaseTurkic, {0x130}, {'i'}},
        {0x130, 0, {0x130}, {'i', 0x307}},
        {0x130, tykCaseTurkic, {0x130}, {'i'}},
        {0x131, 0, {'I'}, {0x131}},
        {0x0100, 0, {0x0100}, {0x0101}},
        {0x0101, 0, {0x0100}, {0x0101}},
        {0x0139, 0, {0x0139}, {0x013A}},
        {0x013A, 0, {0x0139}, {0x013A}},
        {0x01C5, 0, {0x01C4}, {0x01C6}},
        {0x01C4, 0, {0x01C4}, {0x01C6}},
        {0x00FF, 0, {0x0178}, {0x00FF}},
        {0x0149, 0, {0x02BC, 'N'}, {0x0149}},
        {0x0390, 0, {0x0399, 0x0308, 0x0301}, {0x0390}},
        {0xFB03, 0, {'F', 'F', 'I'}, {0xFB03}},
        {0x1F80, 0, {0x1F08, 0x0399}, {0x1F80}},
        {0x1F80, tykCaseIotaTitle, {0x1F88}, {0x1F80}},
        {0x1F88, 0, {0x1F08, 0x0399}, {0x1F80}},
        {0x1F88, tykCaseIotaTitle, {0x1F88}, {0x1F80}},
        {0x1FB3, tykCaseIotaTitle, {0x1FBC}, {0x1FB3}},
        {0x1FB2, tykCaseIotaTitle, {0x1FBA, 0x0345}, {0x1FB2}},
        {0x0345, 0, {0x0399}, {0x0345}},
        {0x0345, tykCaseIotaTitle, {0x0345}, {0x0345}},
        {0x03A3, 0, {0x03A3}, {0x03C3}},
        {0x0410, 0, {0x0410}, {0x0430}},
        {0x10400, 0, {0x10400}, {0x10428}},
        {0x10428, 0, {0x10400}, {0x10428}},
        {0x2C65, 0, {0x023A}, {0x2C65}},
        {0x4E00, 0, {0x4E00}, {0x4E00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.cp << " conditions " << c.conditions);
        EXPECT_EQ(upper(c.cp, c.conditions), c.up);
        EXPECT_EQ(lower(c.cp, c.conditions), c.down);
    }
    // Simple mappings of letters round-trip.
    for (std::uint32_t cp = 0; cp < 0x10000; cp++) {
        if (tykGeneralCategory(cp) != tykLu)
            continue;
        std::uint32_t down[3];
        // Letters that lower to several code points or to themselves have no simple mapping to
        // test. U+0130, which lowers to two, drops out here.
        if (tykToLower(cp, 0, down) != 1 || down[0] == cp)
            continue;
        std::uint32_t back[3];
        ASSERT_GE(tykToUpper(down[0], 0, back), 1u);
        // Some capitals share a small letter with another capital and cannot come back: U+212A
        // lowers to k, which uppers to the ordinary K, and U+2126 returns as U+03A9. Other
        // mismatches are reported without stopping, so one run lists them all.
        if (back[0] != cp && cp != 0x130 && cp != 0x3F4 && cp != 0x1E9E && cp != 0x2126 && cp != 0x212A &&
            cp != 0x212B)
            ADD_FAILURE() << std::hex << cp << " lowers to " << down[0] << " which uppers to " << back[0];
    }
}

TEST(Unicode, Utf16Decoding)
{
    // The units cover valid pairs, a leading surrogate before a letter, a lone trailing one and a
    // leading one at the very end, where no unit may be read beyond the limit.
    const std::uint16_t units[] = {'a', 0xD83D, 0xDE00, 0xD800, 'b', 0xDBFF, 0xDFFF, 0xDC00, 0xD800};
    const std::uint32_t end = sizeof units / sizeof units[0];
    std::uint32_t i = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (std::uint32_t cp; (cp = tykNextCodePoint(units, &i, end)) != tykEndOfText;)
        got.push_back({cp, i});
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> want = {
        {'a', 1}, {0x1F600, 3}, {tykIllFormed, 4}, {'b', 5}, {0x10FFFF, 7}, {tykIllFormed, 8}, {tykIllFormed, 9}};
    EXPECT_EQ(got, want);
}

TEST(Unicode, LineBreaks)
{
    // A row gives the text, the index to search from, and the expected break with its kind.
    struct Case {
        std::u32string text;
        std::uint32_t start, want, kind;
    };
    // Empty text returns 0 with a mandatory break, so a caller that walks from break to break must
    // test for the end first. Where nothing allows a break the result is the length of the text,
    // as in "1-2", which gives 3.
    const Case cases[] = {
        {U"", 0, 0, tykBreakMandatory},
        {U"ab", 0, 2, tykBreakMandatory},
        {U"a\nb", 0, 2, tykBreakMandatory},
        {U"\nb", 0, 1, tykBreakMandatory},
        {U"a\rb", 0, 2, tykBreakMandatory},
        {U"a\u2028b", 0, 2, tykBreakMandatory},
        {U"a  b", 0, 3, tykBreakOpportunity},
        {U" a", 0, 1, tykBreakOpportunity},     // a break after leading spaces
        {U"a-b", 0, 2, tykBreakOpportunity},    // break after a hyphen
        {U"1-2", 0, 3, tykBreakMandatory},      // HY before NU does not break
        {U"a(b", 0, 1, tykBreakOpportunity},    // AL OP
        {U"(a", 0, 2, tykBreakMandatory},       // nothing breaks after OP
        {U"a)b", 0, 2, tykBreakOpportunity},
        {U"$1", 0, 2, tykBreakMandatory},       // PR NU
        {U"\u4E00\u4E01", 0, 1, tykBreakOpportunity},
        {U"\u4E00\u3002", 0, 2, tykBreakMandatory},  // ID CL
        {U"a\u0301 b", 0, 3, tykBreakOpportunity},   // CM keeps the class before it
        {U"a \u0301b", 0, 2, tykBreakOpportunity},   // CM after spaces is itself
        {U"a\u2060b", 0, 3, tykBreakMandatory},
        {U"\u1100\u1161\u11A8", 0, 3, tykBreakMandatory},
        {U"\uAC00\u11A8", 0, 2, tykBreakMandatory},  // H2 JT
        {U"\uAC01\u1161", 0, 1, tykBreakOpportunity},  // H3 JV
        {U"a\u00A7b", 0, 3, tykBreakMandatory},  // AI as AL
        {U"a b", 1, 2, tykBreakOpportunity},
        {U"\u2014\u2014", 0, 2, tykBreakMandatory},  // B2 B2
    };
    for (const Case& c : cases) {
        // The length and first code point identify the row, since many of the texts cannot be
        // printed plainly.
        SCOPED_TRACE(::testing::Message() << "text of " << c.text.size() << " from " << c.start << ": "
                                          << std::hex << (c.text.empty() ? 0 : std::uint32_t(c.text[0])));
        std::uint32_t kind = 0;
        EXPECT_EQ(lineBreak(c.text, c.start, &kind), c.want);
        EXPECT_EQ(kind, c.kind);
    }
}

TEST(Unicode, WordBoundaries)
{
    // Here want is the end of the segment that begins at start; a segment may also be a space or a
    // single sign.
    struct Case {
        std::u32string text;
        std::uint32_t start, want;
    };
    // A colon joins only between letters: "a:b" ends at 3, but in "a::b" a second colon follows
    // the first, so the word ends at 1. In the same way "3.14." keeps its first stop and ends at
    // 4, before the last one. Two soft hyphens with no letter before them form a segment of their
    // own.
    const Case cases[] = {
        {U"", 0, 0},
        {U"hello world", 0, 5},
        {U"hello world", 5, 6},
        {U"hello world", 6, 11},
        {U"a:b", 0, 3},
        {U"a:", 0, 1},
        {U"a::b", 0, 1},
        {U"1,000", 0, 5},
        {U"1,", 0, 1},
        {U"a1b", 0, 3},
        {U"a_b", 0, 3},
        {U"\u30A2\u30A4", 0, 2},
        {U"\u30A2a", 0, 1},
        {U"\r\n", 0, 2},
        {U"\r\r", 0, 1},
        {U"a\u0301b", 0, 3},
        {U"a\u00ADb", 0, 3},
        {U"\u00AD\u00ADa", 0, 2},
        {U"..", 0, 1},
        {U"3.14.", 0, 4},
        {U"\u4E00\u4E01", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "text of " << c.text.size() << " from " << c.start);
        EXPECT_EQ(wordEnd(c.text, c.start), c.want);
    }
}

TEST(Unicode, Locales)
{
    // The count includes the root at index 0, so valid indexes are 0 to 143, and the count itself
    // as an index gives null.
    EXPECT_EQ(tykLocaleCount(), 144u);
    EXPECT_EQ(tykLocaleAt(0), tykLocaleRoot());
    EXPECT_EQ(tykLocaleAt(144), nullptr);
    // Rows are sorted by language then region.
    for (std::uint32_t i = 2; i < tykLocaleCount(); i++) {
        const tykLocale* a = tykLocaleAt(i - 1);
        const tykLocale* b = tykLocaleAt(i);
        // The reads are limited to 4 and 3 characters, so a field filled to its end without a
        // terminator is not overrun. The order is strict, so two rows with the same language and
        // region would fail.
        int order = std::string(a->language, strnlen(a->language, 4)).compare(std::string(b->language, strnlen(b->language, 4)));
        EXPECT_TRUE(order < 0 || (order == 0 && std::string(a->region, strnlen(a->region, 3)) <
                                                    std::string(b->region, strnlen(b->region, 3))))
            << i;
    }
    struct Case {
        const char* name;
        const char* tag;
        std::uint32_t turkic;
    };
    // Names are case-sensitive, and a script part is passed over, so "zh-Latn-TW" finds the same
    // tag as "zh-TW". An unlisted two-letter region leads to the root, which is why "tr-TR" loses
    // the Turkic casing that "tr" has. A one-letter or empty part after the language is ignored,
    // and "zh-T" gives the tag of "zh".
    const Case cases[] = {
        {"tr", "TRK ", 1}, {"az", "AZE ", 1}, {"tr-TR", "dflt", 0}, {"en", "ENG ", 0}, {"ar", "ARA ", 0},
        {"zh-CN", "ZHS ", 0}, {"zh_HK", "ZHS ", 0}, {"zh", "ZHS ", 0}, {"zh-Hans", "ZHS ", 0},
        {"zh-Hans-CN", "ZHS ", 0}, {"zh-Latn-TW", "ZHT ", 0}, {"haw", "HAW ", 0}, {"sms", "SKS ", 0},
        {"EN", "dflt", 0}, {"zh-tw", "dflt", 0}, {"english", "dflt", 0}, {"-TW", "dflt", 0},
        {"zh-TWN", "dflt", 0}, {"zh-T", "ZHS ", 0}, {"zh-TW-x", "ZHT ", 0}, {"zh--TW", "ZHS ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tykLocale* locale = tykFindLocale(c.name);
        EXPECT_EQ(tagText(tykLocaleLanguageTag(locale)), c.tag);
        EXPECT_EQ(tykLocaleTurkicCasing(locale), c.turkic);
    }
    // Masked, so that other flags in the row do not matter; for French the whole field has to be
    // 0.
    EXPECT_EQ(tykFindLocale("he")->flags & tykLocaleRightToLeft, tykLocaleRightToLeft);
    EXPECT_EQ(tykFindLocale("ur")->flags & tykLocaleRightToLeft, tykLocaleRightToLeft);
    EXPECT_EQ(tykFindLocale("fr")->flags, 0);
    EXPECT_EQ(tykFindLocale(nullptr), tykLocaleRoot());
    // Parents: region row to language row to root to nothing.
    const tykLocale* tw = tykFindLocale("zh-TW");
    // A walk up the parents from any of these rows ends in null, and null itself has null as its
    // parent, so a loop over parents needs no special case.
    EXPECT_EQ(tykLocaleParent(tw), tykFindLocale("zh"));
    EXPECT_EQ(tykLocaleParent(tykFindLocale("zh")), tykLocaleRoot());
    EXPECT_EQ(tykLocaleParent(tykLocaleRoot()), nullptr);
    EXPECT_EQ(tykLocaleParent(nullptr), nullptr);
    // The tag and casing lookups accept null and answer as they do for the root.
    EXPECT_EQ(tagText(tykLocaleLanguageTag(nullptr)), "dflt");
    EXPECT_EQ(tykLocaleTurkicCasing(nullptr), 0u);
    EXPECT_EQ(tykLocaleLookup("zh", 2, "MO", 2), tykFindLocale("zh_MO"));
    // The length decides how much is read: with 2, the X in "MOX" is ignored, so parts can be
    // passed from inside a longer string.
    EXPECT_EQ(tykLocaleLookup("zh", 2, "MOX", 2), tykFindLocale("zh_MO"));
}

} // namespace
} // namespace tyk
