// A cached sprite behind a scroll rectangle on an oversampled stage (four
// render units a pixel), scrolled a few pixels a frame beside its uncached
// twin: at whole pixels the kept pixels move and only the uncovered strip is
// drawn again; where the rectangle's edges cut pixels the image is drawn
// whole (its edge pixels carry part of the clip and cannot move). Either way
// both halves of the stage stay alike.
#include "tests/player/display/RenderTest.h"

#include "player/display/list/SubDisp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int32_t kHalf = 48;
constexpr int32_t kUnits = 4;
constexpr int32_t kHeight = 84;

class SurfaceScrollRender : public RenderTest {
protected:
    // A sprite at (x, y) pixels (twips for the fraction) of nine squares,
    // shown through a 24 x 16 pixel scroll rectangle; cached when asked.
    SObject* scrolled(SObject* parent, int32_t depth, int32_t xTwips, int32_t yTwips, bool cached)
    {
        SObject* holder = sprite(parent, depth);
        for (int i = 0; i < 9; ++i)
            rectangle(holder, i + 1, 3 + 11 * (i % 5), 2 + 9 * (i / 5), 7, 6,
                      0xFF000000u | (0x3050A0u + static_cast<uint32_t>(i) * 0x140C08u));
        MATRIX m = holder->matrix;
        m.tx = xTwips;
        m.ty = yTwips;
        holder->setMatrix(m);
        coreplayer::Surface* surface = holder->ensureCachedSurface();
        player->setSurfaceMode(surface, (cached ? coreplayer::Surface::kCacheAsBitmap : 0u) |
                                            coreplayer::Surface::kScrollRect);
        surface->requested.scrollWidth = 24 * 20;
        surface->requested.scrollHeight = 16 * 20;
        surface->applied = surface->requested;
        holder->setDirty(SObject::Changed);
        return holder;
    }
    // What the script setter does for a new position (the surface pass
    // takes it as applied).
    static void scrollTo(SObject* holder, int32_t xPixels)
    {
        coreplayer::Surface* surface = holder->ext().cachedSurface;
        surface->requested.scrollX = xPixels * 20;
        surface->settingsChanged = 1;
        holder->setDirty(SObject::Changed);
        holder->flags |= SObject::Changed;
    }
    // Pixels of the left half further than one step per channel from the
    // right half's.
    int64_t halvesApart()
    {
        int64_t apart = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kHalf; ++x) {
                const uint32_t a = target()->pixel32(x, y);
                const uint32_t b = target()->pixel32(x + kHalf, y);
                for (int shift = 0; shift < 32; shift += 8) {
                    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) {
                        ++apart;
                        break;
                    }
                }
            }
        }
        return apart;
    }
};

TEST_F(SurfaceScrollRender, AnImageIsScrolledInPlaceOnlyWhereItsEdgesAreWholePixels)
{
    struct Row {
        const char* name;
        int32_t xTwips;
        bool scrolledInPlace;
    };
    const Row rows[] = {
        {"at whole pixels", 6 * 20, true},
        {"a quarter pixel right", 6 * 20 + 5, false},
    };
    attach(2 * kHalf, kHeight, kUnits);
    SObject* parent = parentIn(10);
    int32_t depth = 0;
    int32_t y = 5;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SObject* cached = scrolled(parent, ++depth, row.xTwips, y * 20, true);
        SObject* twin = scrolled(parent, ++depth, row.xTwips + kHalf * 20, y * 20, false);
        y += 42;
        list->updateScreen();
        coreplayer::Surface* surface = cached->ext().cachedSurface;
        ASSERT_NE(surface->bitmap, nullptr) << "drawn through its image";
        EXPECT_EQ(halvesApart(), 0);
        for (int32_t at = 3; at <= 15; at += 3) {
            SCOPED_TRACE("scrolled to " + std::to_string(at));
            const uint32_t partial = surface->partialDrawCount;
            const int64_t redrawn = surface->redrawnPixels;
            scrollTo(cached, at);
            scrollTo(twin, at);
            list->updateScreen();
            if (row.scrolledInPlace) {
                EXPECT_EQ(surface->partialDrawCount, partial + 1);
                EXPECT_EQ(surface->redrawnPixels - redrawn, 3 * surface->bitmapHeight) << "a 3-pixel strip";
            } else {
                EXPECT_EQ(surface->partialDrawCount, partial) << "drawn whole";
            }
            ASSERT_EQ(halvesApart(), 0);
        }
    }
}

}  // namespace
