// The fixture of the render tests: the drawing fixture with a memory display
// context on the main list (the list's render driver attaches the
// rasteriser to its canvas), a stage matrix of one render unit per pixel,
// and makers of solid rectangles and sprites.
#pragma once

#include "player/display/list/SubDisp.h"
#include "player/swf/TagCodes.h"
#include "tests/player/display/DrawTest.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swfplayer/InstalledMovie.h"

#include <optional>

class RenderTest : public DrawTest {
protected:
    static constexpr uint32_t kBlue = 0xFF0000FF;
    static constexpr uint32_t kGreen = 0xFF00FF00;
    static constexpr uint32_t kSentinel = 0xFF123456;

    void TearDown() override
    {
        list->setDisplayContext(nullptr);
        DrawTest::TearDown();
    }

    // A context of width x height pixels on the main list, n render units
    // per pixel, with a stage matrix of n/20 per twip.
    void attach(int32_t width, int32_t height, int32_t n = 1)
    {
        contexts.push_back(std::make_unique<MemoryDisplayContext>(&view, width, height));
        state.pixelScale = n;
        list->stageMatrix = stageScale();
        list->setDisplayContext(contexts.back().get());
    }
    // A built movie installed whole as the player's root movie, shown by
    // the main list (the fixture keeps it).
    ScriptPlayer* installRootMovie(const swftest::SwfMovieBuilder& builder)
    {
        const std::vector<uint8_t> file = builder.bytes();
        auto* m = new (gc) ScriptPlayer(player.get());
        keep(m);
        ScriptThread::attachToPlayer(m, player.get());
        player->setRootMovie(m);
        ScriptThread::setDisplayList(m, list->asView(), false);
        swftest::installMovieData(m, file, builder.tagOffsets().front(), builder.countedFrames());
        player->rootVersion = m->m_version;
        return m;
    }
    // A button of the (script) movie at depth 1 of parent, moved right by
    // shiftPixels, bound to a stand-in SimpleButton object with the display
    // flags; *object receives the stand-in.
    SObject* scriptButton(SObject* parent, int32_t shiftPixels, uint32_t displayFlags, FakeDisplayObject** object)
    {
        SObject* button = place(parent, character(parent, SCharacter::kButton, 30), 1);
        if (!button)
            return nullptr;
        MATRIX shifted = button->matrix;
        shifted.tx += shiftPixels * 20;
        button->setMatrix(shifted);
        FakeDisplayObject* made = player->newDisplayObject(426);
        made->displayFlags = displayFlags;
        keep(made);
        button->setScriptObject(made->opaque());
        made->node = button;
        *object = made;
        return button;
    }
    raster_test::MemoryCanvas* target()
    {
        return static_cast<raster_test::MemoryCanvas*>(list->mainSurface->target);
    }

    static swftest::Rgba rgba(uint32_t argb)
    {
        return swftest::Rgba{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                             static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    }
    // A filled rectangle of pixels (x, y, w, h) in a colour, with an
    // optional outline of a width in pixels.
    SObject* rectangle(SObject* parent, int32_t depth, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb,
                       std::optional<std::pair<int32_t, uint32_t>> outline = {})
    {
        swftest::ShapeStyles styles;
        styles.fills.push_back(swftest::FillStyle::solid(rgba(argb)));
        if (outline) {
            swftest::LineStyle line;
            line.width = static_cast<uint16_t>(outline->first * 20);
            line.color = rgba(outline->second);
            styles.lines.push_back(line);
        }
        SCharacter* c = characterOver(parent->thread.value()->m_movie, SCharacter::kShape, swftag::kDefineShape3,
                                      rectangleRecords(x, y, w, h, &styles, outline.has_value(), true));
        const int32_t grow = outline ? outline->first * 10 : 0;
        c->m_bounds = SRECT{x * 20 - grow, (x + w) * 20 + grow, y * 20 - grow, (y + h) * 20 + grow};
        c->m_edgeBounds = SRECT{x * 20, (x + w) * 20, y * 20, (y + h) * 20};
        return place(parent, c, depth);
    }
public:
    // SHAPE records of a rectangle path of pixels (x, y, w, h) with its fill
    // on side 0 (and the first line when lined); styles first when given,
    // else the index widths of a morph's edge stream (withFill: one fill
    // bit).
    static std::vector<uint8_t> rectangleRecords(int32_t x, int32_t y, int32_t w, int32_t h,
                                                 const swftest::ShapeStyles* styles, bool lined, bool withFill)
    {
        swftest::ShapeRecordWriter wr(3);
        if (styles)
            wr.styles(*styles);
        else
            wr.indexBits(withFill ? 1 : 0, 0);
        swftest::StyleChange start;
        start.moveTo = std::pair{x * 20, y * 20};
        if (withFill)
            start.fill0 = 1;
        if (lined)
            start.line = 1;
        wr.styleChange(start);
        wr.straightEdge(w * 20, 0);
        wr.straightEdge(0, h * 20);
        wr.straightEdge(-w * 20, 0);
        wr.straightEdge(0, -h * 20);
        wr.end();
        return wr.bytes();
    }

protected:
    SObject* sprite(SObject* parent, int32_t depth)
    {
        return place(parent, character(parent, SCharacter::kSprite, static_cast<uint16_t>(depth + 200)), depth);
    }
    // The node's surface given a copy of the filter list, as the filters
    // property sets it (the test player's own copy of a list is a
    // stand-in): the filters flag set, the filters due.
    void setFilterList(SObject* node, const SurfaceFilterList* filters)
    {
        coreplayer::Surface* surface = node->ensureCachedSurface();
        surface->setFilters(filters);
        player->setSurfaceMode(surface, surface->requested.flags | coreplayer::Surface::kFilters);
        surface->settingsChanged = 1;
        surface->state |= coreplayer::Surface::kRefilter;
        node->setDirty(SObject::Changed);
    }
    // Moves a node by whole pixels and marks it changed.
    static void moveBy(SObject* node, int32_t dx, int32_t dy)
    {
        MATRIX m = node->matrix;
        m.tx += dx * 20;
        m.ty += dy * 20;
        node->setMatrix(m);
        node->setDirty(SObject::Changed);
    }
    // The canvas as rows of one letter per pixel from a legend.
    static std::string legendPicture(raster_test::MemoryCanvas* c, const std::vector<std::pair<uint32_t, char>>& legend)
    {
        std::string out;
        for (int32_t y = 0; y < c->height(); ++y) {
            for (int32_t x = 0; x < c->width(); ++x) {
                char letter = '?';
                for (const auto& [colour, l] : legend) {
                    if (c->pixel32(x, y) == colour)
                        letter = l;
                }
                out += letter;
            }
            out += '\n';
        }
        return out;
    }

    TestContextView view;
    std::vector<std::unique_ptr<MemoryDisplayContext>> contexts;
};
