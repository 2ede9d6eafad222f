// The two-glyph test font of the static-text drawing tests: a DefineFont3
// whose glyphs lie on whole pixels at a text height of 20 pixels.
#pragma once

#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfTextTags.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace squares_font {

// One pixel at a 20-pixel text height in DefineFont3 units (20480 / 20).
constexpr int32_t kPixel = 1024;

// A closed path of straight edges through the points (em units), fill 1 on
// its right side.
inline std::vector<uint8_t> glyphPath(const std::vector<std::pair<int32_t, int32_t>>& points)
{
    swftest::ShapeRecordWriter w(3);
    w.indexBits(1, 0);
    swftest::StyleChange start;
    start.moveTo = points.front();
    start.fill1 = 1;
    w.styleChange(start);
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& from = points[i];
        const auto& to = points[(i + 1) % points.size()];
        w.straightEdge(to.first - from.first, to.second - from.second);
    }
    w.end();
    return w.bytes();
}

// 'A': a square 2..14 x -14..-2 pixels; 'B': an L of a 4-pixel stem and a
// 4-pixel foot, 2..12 x -14..-2. Both advance 20 pixels; ascent 16,
// descent 2 pixels.
inline swftest::SwfTag fontTag(uint16_t id)
{
    const int32_t p = kPixel;
    swftest::DefineFont2 f;
    f.version = 3;
    f.id = id;
    f.name = "Squares";
    swftest::FontGlyph a;
    a.shape = glyphPath({{2 * p, -14 * p}, {14 * p, -14 * p}, {14 * p, -2 * p}, {2 * p, -2 * p}});
    a.code = 'A';
    a.advance = static_cast<int16_t>(20 * p);
    swftest::FontGlyph b;
    b.shape = glyphPath(
        {{2 * p, -14 * p}, {6 * p, -14 * p}, {6 * p, -6 * p}, {12 * p, -6 * p}, {12 * p, -2 * p}, {2 * p, -2 * p}});
    b.code = 'B';
    b.advance = static_cast<int16_t>(20 * p);
    f.glyphs = {a, b};
    f.layout = swftest::FontLayout{static_cast<uint16_t>(16 * p), static_cast<uint16_t>(2 * p), 0, {}};
    return swftest::defineFont2(f);
}

}  // namespace squares_font
