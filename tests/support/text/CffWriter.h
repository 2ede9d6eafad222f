#pragma once
// Writes CFF tables byte for byte: DICTs from operator lists (integers in any
// of their encodings, reals from their decimal text), INDEXes with a chosen
// offset size, and whole fonts (plain or CID-keyed with FDArray and FDSelect,
// global and local subroutines) laid out with every offset patched.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/text/SfntWriter.h"

namespace tyk::test {

struct CffOperand {
    enum Kind { Short, Int16, Int32, Real };
    Kind kind = Short;
    std::int32_t value = 0;
    std::string real;  // decimal text for Real: digits, '.', 'E', 'E-', leading '-'

    CffOperand(std::int32_t v) : value(v) {}
    CffOperand(Kind k, std::int32_t v) : kind(k), value(v) {}
    static CffOperand realText(std::string text)
    {
        CffOperand o(Real, 0);
        o.real = std::move(text);
        return o;
    }
};

// Escape operators are numbered 1200 + x.
struct CffDictEntry {
    std::vector<CffOperand> operands;
    std::uint32_t op;
};

constexpr std::uint32_t cffEscape(std::uint32_t x) { return 1200 + x; }

ByteVector cffOperand(const CffOperand& operand);
ByteVector cffDict(const std::vector<CffDictEntry>& entries);
// offSize 0: the smallest that holds the last offset.
ByteVector cffIndex(const std::vector<ByteVector>& items, std::uint32_t offSize = 0);

struct CffFontDict {
    std::vector<CffDictEntry> dict;  // besides Private, which the writer adds
    std::vector<CffDictEntry> priv;  // besides Subrs, which the writer adds
    std::vector<ByteVector> localSubrs;
};

struct CffFontSpec {
    std::uint32_t major = 1;
    std::vector<CffDictEntry> top;   // besides the offset operators the writer adds
    std::vector<CffDictEntry> priv;  // plain fonts
    std::vector<ByteVector> localSubrs;
    std::vector<ByteVector> globalSubrs;
    std::vector<ByteVector> charStrings;
    bool cid = false;  // adds ROS, FDArray and FDSelect
    std::vector<CffFontDict> fontDicts;
    ByteVector fdSelect;  // as built by cffFdSelect0 or cffFdSelect3; empty: none
    ByteVector charset;   // as built by cffCharset2; empty: the predefined one
    // Leaving out the operators that name the CharStrings and the Private DICT.
    bool charStringsOperator = true;
    bool privateOperator = true;
};

ByteVector cffTable(const CffFontSpec& spec);
// A format-2 charset naming glyphs 1 to glyphs - 1 by SIDs from 1 on.
ByteVector cffCharset2(std::uint32_t glyphs);
ByteVector cffFdSelect0(const std::vector<std::uint8_t>& fds);
// Ranges (first glyph, fd), then the sentinel.
ByteVector cffFdSelect3(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& ranges, std::uint32_t sentinel);

} // namespace tyk::test

namespace tyk::test {

// Type 2 charstrings from readable text: whitespace-separated tokens, each an
// integer (its shortest encoding), a decimal with a point (the five-byte
// 16.16 form), "i16:N" (the three-byte form 28), an operator name (rmoveto,
// hintmask, flex1, add, ...), "op:N" (byte N), "esc:N" (12 N) or "hex:..."
// (raw bytes, as the mask bytes after hintmask and cntrmask). Unknown tokens
// throw std::invalid_argument.
ByteVector type2(const std::string& text);

} // namespace tyk::test

namespace tyk::test {

// A plain font of test glyphs (a 1024-unit em, so that whole pixel sizes
// scale exactly in 16.16; blue zones -15..0 and 500..515; widths in the
// charstrings): boxes, an "o" of four curves with ghost stems at its top and
// bottom, a glyph of two horizontal stems 256 units thick (100..356 and
// 600..856) with hint replacement between its contours, the four flex forms,
// and a box drawn ten subroutine levels deep.
constexpr std::int32_t cffTestGlyphsEm = 1024;
enum CffTestGlyph : std::uint32_t {
    cffGlyphNotdef,
    cffGlyphBox,
    cffGlyphO,
    cffGlyphStems,
    cffGlyphFlex,
    cffGlyphDeep,
    cffTestGlyphCount,
};
CffFontSpec cffTestGlyphs();

} // namespace tyk::test

namespace tyk::test {

// A plain 1000-unit font of count generated glyphs of text-like complexity:
// two horizontal stems and a vertical one with a hint mask, an oval of
// eight curves, a bar drawn by a local subroutine, and a curved stroke of
// alternating curves; sizes vary from glyph to glyph. The bar and the stroke
// lie over the oval; with apart, the same three contours are drawn well
// apart (the bar above the oval, the stroke to its right), so that no two
// contours of a glyph overlap or come within a pixel of each other at 12
// pixels and more.
CffFontSpec cffGeneratedFont(std::uint32_t count, bool apart = false);

} // namespace tyk::test

namespace tyk::test {

// An OpenType font around a CFF table (head with unitsPerEm, hhea, maxp of
// glyphs, a one-entry cmap), for the font layer to open as a CFF font.
ByteVector cffOpenType(const ByteVector& cffTable, std::uint32_t glyphs, std::uint32_t unitsPerEm = 1000);

} // namespace tyk::test
