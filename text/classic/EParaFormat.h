// The paragraph format of a classic text field: alignment, margins, indents,
// leading, bullet, tab stops and the per-line margins of lines that flow
// around inline images. Lengths are twips; tab stops are pixels.
#pragma once

#include <cstdint>

constexpr int kAlignLeft = 0;
constexpr int kAlignRight = 1;
constexpr int kAlignCenter = 2;
constexpr int kAlignJustify = 3;

class EParaFormat {
public:
    EParaFormat();
    EParaFormat(const EParaFormat& other);
    EParaFormat& operator=(const EParaFormat& other);
    ~EParaFormat();

    // Back to the initial values: left aligned, all lengths 0, one per-line
    // margin entry of 0, no tab stops.
    void init();
    void destroy();
    bool equals(const EParaFormat& other) const;
    bool tabStopsEqual(const EParaFormat& other) const;

    // Both per-line arrays become n zeroed entries when n differs.
    void setLineMarginCount(uint32_t n);
    // Grows both arrays, keeping values, to n + 10 entries (by 10 when n is
    // within 10 of the current count).
    void growLineMargins(uint32_t n);
    void setLineLeftMargin(int index, int value);
    void setLineRightMargin(int index, int value);
    // The margin of the line with index line in the field: the per-line entry
    // when it is set and larger, else the paragraph's.
    int lineLeftMargin(int line) const;
    int lineRightMargin(int line) const;

    void clearTabStops();
    void setTabStops(const int* stops, int count);
    // Decimal numbers separated by ","; other characters are skipped.
    void parseTabStops(const char* text);

    int* tabStops;
    int tabStopCount;
    int align;
    uint32_t lineMarginCount;
    uint16_t* lineLeftMargins;
    uint16_t* lineRightMargins;
    int leftMargin;
    int rightMargin;
    int indent;
    int leading;
    int blockIndent;
    bool bullet;
};
