// Glyph services over the display tests' player: the renderer slot, a
// counting player lock, each movie's CSM tables, the movies' versions, and
// the facts of real font characters. And the tests' DefineFont3 font of
// the ten digits, whose contours the tests also measure themselves.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "player/display/node/SObject.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/glyphs/CSMTables.h"
#include "text/glyphs/GlyphPlayerServices.h"
#include "text/glyphs/Pellior.h"
#include "text/glyphs/draw/GlyphRun.h"
#include "vm/gc/CoreCriticalSectionBase.h"

namespace field_glyph_test {

// Glyph coordinates in em units of 1024; DefineFont3 stores 20 times them.
constexpr int32_t kStore = 20;
constexpr uint16_t kFontId = 1;
constexpr int32_t kAdvance = 600;  // 7 pixels at 12 (140.6 twips, taken whole)
constexpr int kDigits = 10;

// A glyph's one contour in em units (y down from the baseline): a start
// and segments to absolute points, curves with their control points.
struct Segment {
    bool curve;
    double cx, cy, x, y;
};
struct GlyphPath {
    double x, y;
    std::vector<Segment> segments;
};

// '0' a curved oval, '7' a triangle, the others bars growing wider.
inline GlyphPath digitPath(int digit)
{
    const double right = 330 + 15 * digit;
    if (digit == 0)
        return {80, -350, {{true, 80, -700, 205, -700}, {true, 330, -700, 330, -350},
                           {true, 330, 0, 205, 0}, {true, 80, 0, 80, -350}}};
    if (digit == 7)
        return {80, -700, {{false, 0, 0, right, -700}, {false, 0, 0, 80, 0}, {false, 0, 0, 80, -700}}};
    return {80, -700, {{false, 0, 0, right, -700}, {false, 0, 0, right, 0}, {false, 0, 0, 80, 0},
                       {false, 0, 0, 80, -700}}};
}

inline std::vector<uint8_t> digitShape(int digit)
{
    const GlyphPath path = digitPath(digit);
    auto units = [](double v) { return static_cast<int32_t>(std::lround(v * kStore)); };
    swftest::ShapeRecordWriter w(3);
    w.indexBits(1, 0);
    swftest::StyleChange start;
    start.fill1 = 1;
    start.moveTo = {units(path.x), units(path.y)};
    w.styleChange(start);
    double x = path.x, y = path.y;
    for (const Segment& s : path.segments) {
        if (s.curve)
            w.curvedEdge(units(s.cx - x), units(s.cy - y), units(s.x - s.cx), units(s.y - s.cy));
        else
            w.straightEdge(units(s.x - x), units(s.y - y));
        x = s.x;
        y = s.y;
    }
    w.end();
    return w.bytes();
}

inline swftest::SwfTag digitsFont()
{
    swftest::DefineFont2 f;
    f.version = 3;
    f.id = kFontId;
    f.name = "Digits";
    for (int k = 0; k < kDigits; ++k) {
        swftest::FontGlyph g;
        g.shape = digitShape(k);
        g.code = static_cast<uint16_t>('0' + k);
        g.advance = static_cast<int16_t>(kAdvance * kStore);
        f.glyphs.push_back(g);
    }
    f.layout = swftest::FontLayout{static_cast<uint16_t>(900 * kStore), static_cast<uint16_t>(200 * kStore), 0, {}};
    return swftest::defineFont2(f);
}


// A canvas's pixels, row by row.
using Pixels = std::vector<std::vector<uint32_t>>;
inline Pixels canvasPixels(raster_test::MemoryCanvas* canvas)
{
    Pixels rows(canvas->height(), std::vector<uint32_t>(canvas->width()));
    for (int32_t y = 0; y < canvas->height(); ++y)
        for (int32_t x = 0; x < canvas->width(); ++x)
            rows[y][x] = canvas->pixel32(x, y);
    return rows;
}

// Darkness of a grey pixel on white paper: 0 for paper, 255 for ink.
inline int32_t inkOf(uint32_t pixel)
{
    return 255 - static_cast<int32_t>((pixel >> 8) & 0xFF);
}

inline int64_t totalInk(const Pixels& p)
{
    int64_t n = 0;
    for (const auto& row : p)
        for (uint32_t v : row)
            n += inkOf(v);
    return n;
}

struct Box {
    int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
    void add(int32_t x, int32_t y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// The box of the pixels other than white paper in the columns [x0, x1).
inline Box inkBox(const Pixels& p, int32_t x0, int32_t x1)
{
    Box b;
    for (int32_t y = 0; y < int32_t(p.size()); ++y)
        for (int32_t x = std::max(x0, 0); x < std::min<int32_t>(x1, int32_t(p[y].size())); ++x)
            if (p[y][x] != 0xFFFFFFFFu)
                b.add(x, y);
    return b;
}

// A player lock that counts its holds; a real mutex, as the rasteriser's
// workers render glyph images under it.
class ThreadCountingLock final : public CoreCriticalSectionBase {
public:
    int32_t takes = 0;
    int32_t held = 0;

protected:
    void platformLock() override
    {
        m_mutex.lock();
        ++takes;
        ++held;
    }
    void platformUnlock() override
    {
        --held;
        m_mutex.unlock();
    }

private:
    std::recursive_mutex m_mutex;
};

class PlayerGlyphServices final : public GlyphPlayerServices {
public:
    ~PlayerGlyphServices() noexcept
    {
        delete slot;
        slot = nullptr;
    }

    pellior::Pellior*& pelliorSlot() override { return slot; }
    CoreCriticalSectionBase& playerLock() override { return lock; }
    pellior::CSMTables* movieCSMTables(ScriptPlayer* movie) override
    {
        if (!movie)
            return nullptr;
        auto& tables = m_tables[movie];
        if (!tables)
            tables = std::make_unique<pellior::CSMTables>();
        return tables.get();
    }
    int32_t movieTextAntiAliasOverride(ScriptPlayer*) override { return pellior::Pellior::kNotSet; }
    int32_t movieTextMaxLevel(ScriptPlayer*) override { return maxLevel; }
    void setMovieTextMaxLevel(ScriptPlayer*, int32_t level) override { maxLevel = level; }
    int32_t movieVersion(ScriptPlayer* movie) override
    {
        return movie && movie->m_version > 0 ? movie->m_version : 10;
    }
    void markMovieRootDirty(ScriptPlayer*) override {}
    ScriptPlayer* nodeCharacterMovie(SObject* node) override
    {
        return node && node->character ? node->character->m_player : nullptr;
    }
    CSMFontFacts fontFacts(SCharacter* font) override
    {
        return CSMFontFacts{font->m_tagCode, static_cast<uint8_t>(font->u.font.flags & 3), font->u.font.csmTableHint};
    }

    // Static text reaches the renderer's drawing side (null: vector only).
    pellior::StaticGlyphRuns* staticGlyphRuns() override { return runs; }

    pellior::Pellior* slot = nullptr;
    pellior::StaticGlyphRuns* runs = pellior::staticTextGlyphRuns();
    ThreadCountingLock lock;
    int32_t maxLevel = 4;

private:
    std::map<ScriptPlayer*, std::unique_ptr<pellior::CSMTables>> m_tables;
};

}  // namespace field_glyph_test
