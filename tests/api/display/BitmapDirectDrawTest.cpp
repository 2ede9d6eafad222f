// Bitmaps shown at one bitmap pixel a device pixel on whole pixels are
// copied straight onto the stage instead of rasterised. Each scene is drawn
// twice by the real software renderer, with direct copies allowed and with
// every bitmap rasterised; the two frames must be the same pixels, and the
// copies happen exactly where a copy shows the bitmap as the rasteriser
// would.
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapObject.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "tests/api/display/ScriptDrawingFixture.h"
#include "tests/support/raster/MemoryCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tolvane {
namespace bitmap_direct_draw_test {

using script_drawing::kStageSide;

constexpr int32_t kWide = 12;
constexpr int32_t kHigh = 9;
constexpr int32_t kRgb555 = 4;

// Every pixel different; with alpha, a ramp of coverages (0 and 255 among
// them) in straight colour.
uint32_t patternPixel(int32_t x, int32_t y, bool transparent)
{
    const uint32_t alpha = transparent ? static_cast<uint32_t>(std::min(255, x * 23 + (y % 3) * 5)) : 0xFF;
    return alpha << 24 | static_cast<uint32_t>(x * 20 + 7) << 16 | static_cast<uint32_t>(y * 27 + 3) << 8 |
           static_cast<uint32_t>((x + y) * 9);
}

class BitmapDirectDraw : public script_drawing::ScriptDrawingFixture {
protected:
    SpriteObject* sprite() { return construct<SpriteObject>(DisplayObject::kSpriteClassId); }

    BitmapDataObject* pattern(bool transparent)
    {
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId);
        BitmapDataObject* made = nullptr;
        runOk([&] {
            made = static_cast<BitmapDataObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
            made->ctor(kWide, kHigh, transparent, 0);
            for (int32_t y = 0; y < kHigh; ++y)
                for (int32_t x = 0; x < kWide; ++x)
                    made->setPixel32(x, y, patternPixel(x, y, transparent));
        });
        return keep(made);
    }
    BitmapObject* bitmapShowing(BitmapDataObject* data, const char* snapping)
    {
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapClassId);
        Atom argv[] = {cls->toAtom(), data->toAtom(), core->internConstantCString(snapping)->toAtom(),
                       kFalseAtom};
        BitmapObject* made = nullptr;
        runOk([&] { made = static_cast<BitmapObject*>(atomToObject(cls->construct(3, argv))); });
        return keep(made);
    }
    // The whole stage drawn again with direct copies allowed or not; the
    // copies the frame made.
    std::vector<uint32_t> frame(bool direct, uint32_t* copies, int32_t side)
    {
        DisplayRenderState* state = list->renderState;
        state->copyBitmapsDirectly = direct ? 1 : 0;
        *copies = 0;
        state->directBitmapCopies = copies;
        redrawAll();
        state->directBitmapCopies = nullptr;
        state->copyBitmapsDirectly = 1;
        // Read in the stage's own pixel size.
        auto* stage = static_cast<raster_test::MemoryCanvas*>(list->mainSurface->target);
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x)
                pixels.push_back(stage->pixelFormat() == kRgb555 ? stage->pixel16(x, y) : stage->pixel32(x, y));
        }
        return pixels;
    }
};

// The scene: an opaque shape under the bitmap, the bitmap, and a
// half-transparent shape over part of it, so that a copy out of the
// rasteriser's order shows.
TEST_F(BitmapDirectDraw, ACopiedBitmapIsTheRasterisedBitmapAndOnlyUnitScaleWholePixelsAreCopied)
{
    struct Case {
        const char* what;
        int32_t unit;  // render units a pixel
        int32_t format;
        bool transparent;
        double x, y;  // pixels
        const char* snapping;
        double scale;
        double alpha;
        const char* parentBlend;  // null: normal
        bool cachedParent;
        bool copied;
    };
    const Case cases[] = {
        {"opaque, whole pixels", 1, MemoryDisplayContext::kFormat, false, 3, 2, "auto", 1, 1, nullptr, false, true},
        {"with alpha, whole pixels", 1, MemoryDisplayContext::kFormat, true, 3, 2, "auto", 1, 1, nullptr, false, true},
        {"partly off the stage", 1, MemoryDisplayContext::kFormat, true, -5, 58, "auto", 1, 1, nullptr, false, true},
        {"two units off at 4 units a pixel, snapped", 4, MemoryDisplayContext::kFormat, true, 3.5, 2.25, "auto", 1,
         1, nullptr, false, true},
        {"two units off at 4 units a pixel, never snapped", 4, MemoryDisplayContext::kFormat, true, 3.5, 2.25,
         "never", 1, 1, nullptr, false, false},
        {"at 4 units a pixel on whole pixels", 4, MemoryDisplayContext::kFormat, false, 5, 1, "never", 1, 1, nullptr,
         false, true},
        {"scaled, snapped always", 4, MemoryDisplayContext::kFormat, true, 3, 2, "always", 1.5, 1, nullptr, false,
         false},
        {"half transparent", 1, MemoryDisplayContext::kFormat, true, 3, 2, "auto", 1, 0.5, nullptr, false, false},
        {"in a multiply layer", 1, MemoryDisplayContext::kFormat, true, 3, 2, "auto", 1, 1, "multiply", false,
         false},
        {"inside a cached sprite", 1, MemoryDisplayContext::kFormat, true, 3, 2, "auto", 1, 1, nullptr, true, true},
        {"on a 5-5-5 stage", 1, kRgb555, false, 3, 2, "auto", 1, 1, nullptr, false, false},
    };
    startDrawing();
    BitmapDataObject* opaque = pattern(false);
    BitmapDataObject* withAlpha = pattern(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartDrawing(kStageSide, c.format, c.unit);
        ContainerObject* holder = holderOnStage();
        SpriteObject* parent = sprite();
        auto* under = sprite();
        auto* over = sprite();
        fillRect(under, 0x20C040, 1, 1, 1, 10, 8);
        fillRect(over, 0xF0F0F0, 0.5, 8, 5, 9, 9);
        BitmapObject* shown = bitmapShowing(c.transparent ? withAlpha : opaque, c.snapping);
        runOk([&] {
            shown->set_x(c.x);
            shown->set_y(c.y);
            shown->set_scaleX(c.scale);
            shown->set_alpha(c.alpha);
            parent->addChild(under);
            parent->addChild(shown);
            parent->addChild(over);
            if (c.parentBlend)
                parent->set_blendMode(core->internConstantCString(c.parentBlend));
            if (c.cachedParent)
                parent->set_cacheAsBitmap(true);
            holder->addChild(parent);
        });
        // A cached sprite draws its image anew for each frame compared.
        const auto redrawImage = [&] {
            if (coreplayer::Surface* surface = parent->node()->ext().cachedSurface)
                surface->needsUpdate = 1;
        };
        uint32_t copies = 0;
        uint32_t rasterised = 0;
        uint32_t none = 0;
        drawScreen();
        redrawImage();
        const std::vector<uint32_t> direct = frame(true, &copies, kStageSide);
        redrawImage();
        const std::vector<uint32_t> reference = frame(false, &rasterised, kStageSide);
        runOk([&] { shown->set_visible(false); });
        redrawImage();
        const std::vector<uint32_t> without = frame(true, &none, kStageSide);
        EXPECT_EQ(rasterised, 0u);
        EXPECT_EQ(none, 0u);
        EXPECT_EQ(copies > 0, c.copied) << copies << " copies";
        EXPECT_EQ(pixelsDiffering(direct, reference, 0), 0);
        // The bitmap shows in the frame.
        EXPECT_GT(pixelsDiffering(reference, without, 0), kWide);
        runOk([&] { holder->removeChild(parent); });
    }
}

// A bitmap copied every frame keeps following its changes: new pixels
// written into its BitmapData and a move by whole pixels show on the next
// frame as the rasteriser shows them.
TEST_F(BitmapDirectDraw, ACopiedBitmapShowsItsChangedPixelsAndItsMoves)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    BitmapDataObject* data = pattern(true);
    BitmapObject* shown = bitmapShowing(data, "auto");
    runOk([&] {
        shown->set_x(10);
        shown->set_y(4);
        holder->addChild(shown);
    });
    drawScreen();
    const struct Step {
        const char* what;
        int32_t x, y;
        uint32_t colour;  // written at (2, 2) of the bitmap
    } steps[] = {{"a pixel changed", 10, 4, 0xFFFF0000u}, {"moved", 13, 9, 0xFFFF0000u}, {"both", 20, 1, 0x8000FF00u}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        runOk([&] {
            data->setPixel32(2, 2, s.colour);
            shown->set_x(s.x);
            shown->set_y(s.y);
        });
        uint32_t copies = 0;
        list->renderState->directBitmapCopies = &copies;
        drawScreen();
        list->renderState->directBitmapCopies = nullptr;
        EXPECT_GT(copies, 0u);
        const std::vector<uint32_t> updated = screen();
        uint32_t rasterised = 0;
        const std::vector<uint32_t> reference = frame(false, &rasterised, kStageSide);
        EXPECT_EQ(pixelsDiffering(updated, reference, 0), 0);
        // The written pixel, over the background.
        const uint32_t at = reference[static_cast<size_t>(s.y + 2) * kStageSide + s.x + 2];
        EXPECT_EQ(at >> 16 & 0xFF, s.colour == 0xFFFF0000u ? 0xFFu : (script_drawing::kBackground >> 16 & 0xFF) / 2)
            << std::hex << at;
    }
}

}  // namespace bitmap_direct_draw_test
}  // namespace tolvane
