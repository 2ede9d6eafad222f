#pragma once
// The character layer: per-code-point properties from compiled-in Unicode
// 5.1.0 tables, UTF-16 decoding, canonical composition, case mapping, and the
// line-break and word-boundary finders. Everything here is immutable and safe
// to call from any thread.

#include <cstdint>

namespace tyk {

// General category values: group in bits 3-5, member in bits 0-2.
enum : std::uint32_t {
    tykCc = 9, tykCf = 10, tykCn = 11, tykCo = 12, tykCs = 13,
    tykLl = 17, tykLm = 18, tykLo = 19, tykLt = 20, tykLu = 21,
    tykMc = 25, tykMe = 26, tykMn = 27,
    tykNd = 33, tykNl = 34, tykNo = 35,
    tykPc = 41, tykPd = 42, tykPe = 43, tykPf = 44, tykPi = 45, tykPo = 46, tykPs = 47,
    tykSc = 49, tykSk = 50, tykSm = 51, tykSo = 52,
    tykZl = 57, tykZp = 58, tykZs = 59,
};

// Line-break classes.
enum : std::uint32_t {
    tykLbOP, tykLbCL, tykLbQU, tykLbGL, tykLbNS, tykLbEX, tykLbSY, tykLbIS, tykLbPR, tykLbPO, tykLbNU,
    tykLbAL, tykLbID, tykLbIN, tykLbHY, tykLbBA, tykLbBB, tykLbB2, tykLbZW, tykLbCM, tykLbWJ, tykLbH2,
    tykLbH3, tykLbJL, tykLbJV, tykLbJT, tykLbCB, tykLbBK, tykLbCR, tykLbLF, tykLbNL, tykLbSP, tykLbAI,
    tykLbSA, tykLbSG, tykLbXX,
};

// Word-break classes.
enum : std::uint32_t {
    tykWbExtendNumLet, tykWbFormat, tykWbKatakana, tykWbALetter, tykWbMidLetter, tykWbMidNum,
    tykWbNumeric, tykWbOther, tykWbCR, tykWbLF, tykWbExtend, tykWbMidNumLet, tykWbNewline,
};

// Grapheme cluster classes.
enum : std::uint32_t {
    tykGbOther, tykGbCR, tykGbLF, tykGbControl, tykGbExtend, tykGbL, tykGbV, tykGbT, tykGbLV, tykGbLVT,
    tykGbPrepend, tykGbSpacingMark, tykGbSpacingVirama, tykGbVirama, tykGbConsonant,
};

// Bidirectional classes, in alphabetical order.
enum : std::uint32_t {
    tykBidiAL, tykBidiAN, tykBidiB, tykBidiBN, tykBidiCS, tykBidiEN, tykBidiES, tykBidiET, tykBidiL,
    tykBidiLRE, tykBidiLRO, tykBidiNSM, tykBidiON, tykBidiPDF, tykBidiR, tykBidiRLE, tykBidiRLO,
    tykBidiS, tykBidiWS,
};

// Joining types.
enum : std::uint32_t {
    tykJoinNone, tykJoinCausing, tykJoinTransparent, tykJoinDual, tykJoinLeft, tykJoinRight,
};

// Script codes used by name elsewhere in the library.
enum : std::uint32_t {
    tykScriptArab = 1, tykScriptDeva = 14, tykScriptHang = 23, tykScriptHani = 24, tykScriptHebr = 26,
    tykScriptHira = 27, tykScriptKana = 30, tykScriptLatn = 35, tykScriptCommon = 126,
    tykScriptUnassigned = 127,
};

// Case-mapping conditions.
enum : std::uint32_t {
    tykCaseTurkic = 1,
    tykCaseSharpSCapital = 2,
    tykCaseIotaTitle = 4,
};

constexpr std::uint32_t tykEndOfText = 0xFFFFFFFFu;
constexpr std::uint32_t tykIllFormed = 0xFFFFFFFEu;

// The word of a range table (see text/services/ucd/) whose range holds cp;
// 0 when none. Each of the three windows (below 0x80, 0x80-0xFF, above) is
// searched on its own.
std::uint32_t tykUnicodeRangeLookup(const std::uint32_t* table, std::uint32_t w1, std::uint32_t w2,
                                    std::uint32_t n, std::uint32_t cp);

std::uint32_t tykGeneralCategory(std::uint32_t cp);
bool tykIsNonspacingMark(std::uint32_t cp);
std::uint32_t tykGraphemeBreakClass(std::uint32_t cp);
std::uint32_t tykScriptCode(std::uint32_t cp);
// The 7-bit script class of cp (bits 21 to 27 of its property word) under the
// name the glyph renderer asks for it by.
inline std::uint32_t tykCharScript(std::uint32_t cp) { return tykScriptCode(cp); }
// The grapheme class and the script of cp from one lookup of their shared table.
std::uint32_t tykGraphemeBreakClassAndScript(std::uint32_t cp, std::uint32_t* script);
std::uint32_t tykLineBreakClass(std::uint32_t cp);
std::uint32_t tykWordBreakClass(std::uint32_t cp);
std::uint32_t tykBidiClass(std::uint32_t cp);
std::uint32_t tykBidiMirror(std::uint32_t cp);
bool tykIsWide(std::uint32_t cp);
std::uint32_t tykJoiningType(std::uint32_t cp);
bool tykIsWhiteSpace(std::uint32_t cp);
bool tykIsDefaultIgnorable(std::uint32_t cp);
bool tykIsVariationSelector(std::uint32_t cp);
bool tykIsLeadingJamo(std::uint32_t cp);
bool tykIsVowelJamo(std::uint32_t cp);
bool tykIsTrailingJamo(std::uint32_t cp);

// The precomposed syllable of L V [T] or LV T, or -1.
std::int32_t tykComposeHangul(const std::uint32_t* codePoints, std::uint32_t count);
// The canonical composite of the sequence, or -1.
std::int32_t tykCompose(const std::uint32_t* codePoints, std::uint32_t count);

// Writes the mapping of cp (1-3 code points, 0 for none) to out[0..2] and
// returns how many were written. conditions selects the alternatives.
std::uint32_t tykToUpper(std::uint32_t cp, std::uint32_t conditions, std::uint32_t* out);
std::uint32_t tykToLower(std::uint32_t cp, std::uint32_t conditions, std::uint32_t* out);

// The code point at *index, advancing *index past it; tykEndOfText at end,
// tykIllFormed for an unpaired surrogate (a run of low surrogates is one).
std::uint32_t tykNextCodePoint(const std::uint16_t* units, std::uint32_t* index, std::uint32_t end);

// A client's source of classes by text index: line-break classes for the
// line-break finder, word classes for the word finder.
struct tykClassSource {
    std::uint32_t (*classAt)(tykClassSource* self, std::uint32_t index);
};

// The line-break class at index, with AI, SA, SG and XX taken as AL.
std::uint32_t tykLineBreakClassAt(tykClassSource* source, std::uint32_t index);
// A class as tykLineBreakClassAt gives it: AI, SA, SG, XX and anything past
// them taken as AL.
std::uint32_t tykLineBreakClassMapped(std::uint32_t lineBreakClass);

enum : std::uint32_t { tykBreakMandatory = 1, tykBreakOpportunity = 2 };

// The index of the next line break after start (end at the latest); *kind
// says whether it is mandatory (1) or an opportunity (2).
std::uint32_t tykFindLineBreak(std::uint32_t start, std::uint32_t end, tykClassSource* source,
                               std::uint32_t* kind);
// Every break of classes[0, count), classes already mapped
// (tykLineBreakClassMapped) one byte per text index, as tykFindLineBreak finds
// them one after another from 0: each break's index, with tykLineBreakMandatoryBit set for a
// mandatory one, into breaks (room for count), and how many there are.
constexpr std::uint32_t tykLineBreakMandatoryBit = 1u << 31;
std::uint32_t tykLineBreaksIn(const std::uint8_t* classes, std::uint32_t count, std::uint32_t* breaks);
// The index where the word starting at start ends.
std::uint32_t tykFindWordBoundary(std::uint32_t start, std::uint32_t end, tykClassSource* source);

} // namespace tyk
