// One size for a cached image: the image the live frame draws is the pixel
// cover of its nodes' device bounds (what the rasteriser is told each node
// covers, which holds every pixel it touches), and the update's sizes for
// the same node at the same place are the same pixels, at one, two and four
// render units a pixel and at places between whole pixels (twips).
#include "tests/player/display/RenderTest.h"

#include "player/display/list/SubDisp.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "render/software/DrawTransform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class SurfaceImageSize : public RenderTest {};

TEST_F(SurfaceImageSize, TheFramesImageAndTheUpdatesSizesAreTheNodesPixelCover)
{
    struct Row {
        int32_t units;
        // The sprite's place in twips; its two rectangles in pixels.
        int32_t xTwips, yTwips;
    };
    const Row rows[] = {
        {1, 200, 100}, {1, 210, 110}, {1, 205, 115}, {2, 200, 100}, {2, 210, 110},
        {2, 215, 105}, {4, 200, 100}, {4, 205, 215}, {4, 217, 103},
    };
    constexpr int32_t kSide = 64;
    int32_t units = 0;
    SObject* parent = nullptr;
    int32_t depth = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.units << " units a pixel, at " << row.xTwips << ", " << row.yTwips
                                        << " twips");
        if (row.units != units) {
            units = row.units;
            attach(kSide, kSide, units);
            if (!parent)
                parent = parentIn(10);
        }
        SObject* holder = sprite(parent, ++depth);
        SObject* first = rectangle(holder, 1, 0, 0, 9, 4, kRed);
        SObject* second = rectangle(holder, 2, 3, 2, 11, 7, kGreen);
        MATRIX m = holder->matrix;
        m.tx = row.xTwips;
        m.ty = row.yTwips;
        holder->setMatrix(m);
        coreplayer::Surface* surface = holder->ensureCachedSurface();
        player->setSurfaceMode(surface, coreplayer::Surface::kCacheAsBitmap);
        list->invalidateAll();
        list->updateScreen();
        ASSERT_NE(surface->bitmap, nullptr) << "drawn through its image";
        // The pixels the frame touched: nothing is drawn in the far corner.
        const uint32_t background = target()->pixel32(kSide - 1, kSide - 1);
        int32_t x0 = kSide, x1 = -1, y0 = kSide, y1 = -1;
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                if (target()->pixel32(x, y) != background) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        }
        ASSERT_GE(x1, x0) << "the sprite shows";
        SRECT devices;
        rectUnion(&first->deviceBounds, &second->deviceBounds, &devices);
        const auto down = [units](int32_t v) { return v >= 0 ? v / units : -((-v + units - 1) / units); };
        const auto up = [units](int32_t v) { return v >= 0 ? (v + units - 1) / units : -((-v) / units); };
        const SRECT cover{down(devices.xmin), up(devices.xmax), down(devices.ymin), up(devices.ymax)};
        EXPECT_LE(cover.xmin, x0);
        EXPECT_LE(cover.ymin, y0);
        EXPECT_GT(cover.xmax, x1);
        EXPECT_GT(cover.ymax, y1);
        const SPOINT at = surface->originPixels();
        EXPECT_EQ(at.x, cover.xmin);
        EXPECT_EQ(at.y, cover.ymin);
        EXPECT_EQ(at.x + surface->bitmapWidth, cover.xmax);
        EXPECT_EQ(at.y + surface->bitmapHeight, cover.ymax);

        // The update's bounds and sizes for the node at the same place.
        DrawTransform parentTransform{};
        holder->buildDrawTransform(holder, &parentTransform, false, false, false);
        DrawTransform t{};
        matrixConcat(&holder->matrix, &parentTransform.matrix, &t.matrix);
        coreplayer::Surface::computeBounds(holder, parentTransform.matrix);
        surface->prepare(holder, &t, true);
        EXPECT_EQ(surface->bitmapRect.xmin, cover.xmin * units);
        EXPECT_EQ(surface->bitmapRect.ymin, cover.ymin * units);
        EXPECT_EQ(surface->bitmapRect.xmax, cover.xmax * units);
        EXPECT_EQ(surface->bitmapRect.ymax, cover.ymax * units);
        holder->flags &= ~SObject::Visible;
        holder->setDirty(SObject::Changed);
    }
}

}  // namespace
