// The benchmarks' scene: a sprite of vector children on a memory canvas of
// the display tests' fixture (200 solid rectangles spread over the canvas,
// the last one red and moving 3 pixels a frame), cached or not, under a
// mask or not.
#pragma once

#include "player/display/list/SubDisp.h"
#include "tests/player/display/RenderTest.h"

#include <cstdint>

class SpriteScene final : public RenderTest {
public:
    static constexpr int kChildren = 200;

    SpriteScene(int32_t width, int32_t height, bool cached, bool masked = false)
    {
        SetUp();
        attach(width, height);
        SObject* parent = parentIn(10);
        holder = sprite(parent, 1);
        for (int i = 0; i < kChildren - 1; ++i) {
            const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u) >> 8;
            if (i == 0)
                firstColour = colour;
            rectangle(holder, i + 1, (i * 37) % (width - 60), (i * 53) % (height - 40), 24, 18, colour);
        }
        moving = rectangle(holder, kChildren, 10, 10, 20, 20, kRed);
        if (masked) {
            // A mask over all but a margin of 8 pixels.
            SObject* mask = rectangle(parent, 2, 8, 8, width - 16, height - 16, kBlue);
            holder->setMask(mask);
        }
        if (cached) {
            surface = holder->ensureCachedSurface();
            player->setSurfaceMode(surface, coreplayer::Surface::kCacheAsBitmap);
        }
        list->updateScreen();
    }
    ~SpriteScene() override { TearDown(); }
    void TestBody() override {}

    // The child, or the whole sprite, 3 pixels back and forth.
    void moveChild()
    {
        step = -step;
        moveBy(moving, step, 0);
    }
    void moveSprite()
    {
        step = -step;
        moveBy(holder, step, 0);
    }
    DisplayList* displayList() { return list; }
    // Whether the mask masks: the first child's corner outside the mask's
    // margin shows none of the child, and inside it no mask colour shows.
    bool masks()
    {
        raster_test::MemoryCanvas* canvas = target();
        return canvas && canvas->pixel32(2, 2) != firstColour && canvas->pixel32(9, 9) == firstColour;
    }
    SObject* sprite() { return holder; }
    coreplayer::Surface* surface = nullptr;

private:
    using RenderTest::sprite;
    SObject* holder = nullptr;
    SObject* moving = nullptr;
    int32_t step = -3;
    uint32_t firstColour = 0;
};
