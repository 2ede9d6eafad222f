/*
 * Holds the values of one paragraph format and owns three heap arrays: the tab stops and a pair of
 * per-line margin arrays that share one count. Copies are deep, so each object frees only its own
 * arrays. The margin setters grow the pair on demand, and the margin getters combine a line's
 * entry with the paragraph's margin, reading an entry of 0 as not set. The arrays are freed before
 * they are replaced, so their pointers must be null or owned at all times.
 */
#include "text/classic/EParaFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The pointers must be null before init() runs, because init() begins with destroy(), which
// deletes them.
EParaFormat::EParaFormat()
    : tabStops(nullptr), tabStopCount(0), align(kAlignLeft), lineMarginCount(0), lineLeftMargins(nullptr),
      lineRightMargins(nullptr), leftMargin(0), rightMargin(0), indent(0), leading(0), blockIndent(0), bullet(false) {
    init();
}

// Delegating to the default constructor gives the assignment valid pointers to free.
EParaFormat::EParaFormat(const EParaFormat& other) : EParaFormat() {
    *this = other;
}

EParaFormat& EParaFormat::operator=(const EParaFormat& other) {
    // Without this test destroy() would free the arrays that are about to be copied.
    if (this == &other) {
        return *this;
    }
    destroy();
    align = other.align;
    leftMargin = other.leftMargin;
    rightMargin = other.rightMargin;
    indent = other.indent;
    leading = other.leading;
    blockIndent = other.blockIndent;
    bullet = other.bullet;
    setTabStops(other.tabStops, other.tabStopCount);
    lineMarginCount = other.lineMarginCount;
    // With a count of 0 both pointers stay null, as destroy() left them.
    if (lineMarginCount > 0) {
        lineLeftMargins = new uint16_t[lineMarginCount];
        lineRightMargins = new uint16_t[lineMarginCount];
        std::memcpy(lineLeftMargins, other.lineLeftMargins, lineMarginCount * sizeof(uint16_t));
        std::memcpy(lineRightMargins, other.lineRightMargins, lineMarginCount * sizeof(uint16_t));
    }
    return *this;
}

EParaFormat::~EParaFormat() {
    destroy();
}

void EParaFormat::init() {
    destroy();
    align = kAlignLeft;
    leftMargin = rightMargin = indent = leading = blockIndent = 0;
    bullet = false;
    setLineMarginCount(1);
}

void EParaFormat::destroy() {
    delete[] lineLeftMargins;
    delete[] lineRightMargins;
    lineLeftMargins = nullptr;
    lineRightMargins = nullptr;
    lineMarginCount = 0;
    clearTabStops();
}

bool EParaFormat::tabStopsEqual(const EParaFormat& other) const {
    // The counts are compared first, so std::equal never reads past the other array; two empty
    // lists compare as equal.
    return tabStopCount == other.tabStopCount &&
           std::equal(tabStops, tabStops + tabStopCount, other.tabStops);
}

bool EParaFormat::equals(const EParaFormat& other) const {
    // The array length is part of the comparison: a format grown to 11 entries differs from one
    // with a single entry, even if all entries are 0.
    if (lineMarginCount != other.lineMarginCount ||
        !std::equal(lineLeftMargins, lineLeftMargins + lineMarginCount, other.lineLeftMargins) ||
        !std::equal(lineRightMargins, lineRightMargins + lineMarginCount, other.lineRightMargins)) {
        return false;
    }
    return leftMargin == other.leftMargin && rightMargin == other.rightMargin && align == other.align &&
           indent == other.indent && blockIndent == other.blockIndent && bullet == other.bullet &&
           tabStopsEqual(other) && leading == other.leading;
}

void EParaFormat::setLineMarginCount(uint32_t n) {
    // An unchanged count keeps the stored margins; they are not reset to 0.
    if (n == lineMarginCount && lineLeftMargins) {
        return;
    }
    delete[] lineLeftMargins;
    delete[] lineRightMargins;
    lineLeftMargins = n ? new uint16_t[n]() : nullptr;
    lineRightMargins = n ? new uint16_t[n]() : nullptr;
    lineMarginCount = n;
}

void EParaFormat::growLineMargins(uint32_t n) {
    // Either way index n fits afterwards. From 1 entry, n = 1 gives 1 + 10 = 11 entries, and from
    // 11 entries, n = 30 gives 40. The added entries are 0, so they read as not set.
    uint32_t grown = n < lineMarginCount + 10 ? lineMarginCount + 10 : n + 10;
    auto* left = new uint16_t[grown]();
    auto* right = new uint16_t[grown]();
    if (lineMarginCount) {
        std::memcpy(left, lineLeftMargins, lineMarginCount * sizeof(uint16_t));
        std::memcpy(right, lineRightMargins, lineMarginCount * sizeof(uint16_t));
    }
    delete[] lineLeftMargins;
    delete[] lineRightMargins;
    lineLeftMargins = left;
    lineRightMargins = right;
    lineMarginCount = grown;
}

void EParaFormat::setLineLeftMargin(int index, int value) {
    // A negative index must be refused before the cast, which would turn it into a huge unsigned
    // one.
    if (index < 0) {
        return;
    }
    if (static_cast<uint32_t>(index) >= lineMarginCount) {
        growLineMargins(static_cast<uint32_t>(index));
    }
    // Entries have 16 bits, so only values from 0 to 65535 read back unchanged.
    lineLeftMargins[index] = static_cast<uint16_t>(value);
}

void EParaFormat::setLineRightMargin(int index, int value) {
    if (index < 0) {
        return;
    }
    if (static_cast<uint32_t>(index) >= lineMarginCount) {
        growLineMargins(static_cast<uint32_t>(index));
    }
    lineRightMargins[index] = static_cast<uint16_t>(value);
}

int EParaFormat::lineLeftMargin(int line) const {
    // With a leftMargin of 500, an entry of 300 gives 500 and one of 700 gives 700; a line beyond
    // the array gets 500.
    if (line >= 0 && static_cast<uint32_t>(line) < lineMarginCount && lineLeftMargins[line] != 0) {
        return std::max<int>(lineLeftMargins[line], leftMargin);
    }
    return leftMargin;
}

int EParaFormat::lineRightMargin(int line) const {
    if (line >= 0 && static_cast<uint32_t>(line) < lineMarginCount && lineRightMargins[line] != 0) {
        return std::max<int>(lineRightMargins[line], rightMargin);
    }
    return rightMargin;
}

void EParaFormat::clearTabStops() {
    delete[] tabStops;
    tabStops = nullptr;
    tabStopCount = 0;
}

void EParaFormat::setTabStops(const int* stops, int count) {
    // The old array is freed before the copy, so stops must not point into this object's own
    // tabStops.
    clearTabStops();
    if (!stops || count <= 0) {
        return;
    }
    tabStops = new int[count];
    std::copy(stops, stops + count, tabStops);
    tabStopCount = count;
}

// A skipped character doesn't end a number: "10, 2x0,,30" gives 10, 20 and 30, and the empty field
// between the two commas adds nothing.
void EParaFormat::parseTabStops(const char* text) {
    std::vector<int> stops;
    bool inNumber = false;
    long value = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            value = std::min(value * 10 + (*p - '0'), 0x7FFFFFFFL);
            inNumber = true;
        } else if (*p == ',') {
            if (inNumber) {
                stops.push_back(static_cast<int>(value));
            }
            inNumber = false;
            value = 0;
        }
    }
    // The last number has no comma after it and is stored here.
    if (inNumber) {
        stops.push_back(static_cast<int>(value));
    }
    setTabStops(stops.data(), static_cast<int>(stops.size()));
}
