// A DefineFont3 test font whose every printable ASCII character is a filled
// block on whole pixels at a 20-pixel text height: 10 pixels wide (the space
// is empty), advancing 12 pixels; ascent 16 and descent 4 pixels. Text in it
// lays out in twips and draws ink exactly where its characters stand.
#pragma once

#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfTextTags.h"

#include <cstdint>

namespace block_font {

// One pixel at a 20-pixel text height in DefineFont3 units (20480 / 20).
constexpr int32_t kPixel = 1024;
constexpr int32_t kAdvancePixels = 12;
constexpr const char* kName = "Blocks";

inline std::vector<uint8_t> blockShape()
{
    const int32_t p = kPixel;
    swftest::ShapeRecordWriter w(3);
    w.indexBits(1, 0);
    swftest::StyleChange start;
    start.moveTo = {1 * p, -15 * p};
    start.fill1 = 1;
    w.styleChange(start);
    w.straightEdge(10 * p, 0);
    w.straightEdge(0, 14 * p);
    w.straightEdge(-10 * p, 0);
    w.straightEdge(0, -14 * p);
    w.end();
    return w.bytes();
}

inline std::vector<uint8_t> emptyShape()
{
    swftest::ShapeRecordWriter w(3);
    w.indexBits(1, 0);
    w.end();
    return w.bytes();
}

inline swftest::SwfTag fontTag(uint16_t id, const char* name = kName)
{
    swftest::DefineFont2 f;
    f.version = 3;
    f.id = id;
    f.name = name;
    for (uint16_t code = 32; code < 127; ++code) {
        swftest::FontGlyph g;
        g.shape = code == ' ' ? emptyShape() : blockShape();
        g.code = code;
        g.advance = static_cast<int16_t>(kAdvancePixels * kPixel);
        f.glyphs.push_back(g);
    }
    f.layout = swftest::FontLayout{static_cast<uint16_t>(16 * kPixel), static_cast<uint16_t>(4 * kPixel), 0, {}};
    return swftest::defineFont2(f);
}

}  // namespace block_font
