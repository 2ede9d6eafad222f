// A Bitmap whose BitmapData's pixels change, drawn by the real software
// renderer: the next screen update repaints only the changed pixels' area
// (canvas pre-filled with a sentinel shows what was painted), and what it
// paints equals a full redraw of the same state.
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapObject.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"
#include "tests/api/display/ScriptDrawingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tolvane {
namespace bitmap_repaint_test {

using script_drawing::kBackground;
using script_drawing::kOpaque;

constexpr uint32_t kSentinel = 0xFF5A5A5Au;
constexpr uint32_t kWhite = kOpaque | 0xFFFFFFu;

class BitmapRepaint : public script_drawing::ScriptDrawingFixture {
protected:
    BitmapDataObject* bitmapData(int32_t w, int32_t h)
    {
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId);
        BitmapDataObject* made = nullptr;
        runOk([&] { made = static_cast<BitmapDataObject*>(toplevel->constructWithSignature(cls, "ii", w, h)); });
        return keep(made);
    }
    BitmapObject* bitmapShowing(BitmapDataObject* data)
    {
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapClassId);
        Atom argv[] = {cls->toAtom(), data->toAtom()};
        BitmapObject* made = nullptr;
        runOk([&] { made = static_cast<BitmapObject*>(atomToObject(cls->construct(1, argv))); });
        return keep(made);
    }
    raster_test::MemoryCanvas* canvas()
    {
        return static_cast<raster_test::MemoryCanvas*>(list->mainSurface->target);
    }
    // Every canvas pixel, row by row.
    std::vector<uint32_t> snapshot()
    {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < script_drawing::kStageSide; ++y)
            for (int32_t x = 0; x < script_drawing::kStageSide; ++x)
                out.push_back(pixel(x, y));
        return out;
    }
};

// A script's work on a 1024 x 1024 transparent bitmap: a library image
// copied in through an alpha bitmap, threshold, floodFill, pixelDissolve, a
// noise and a Perlin noise bitmap drawn in scaled and smoothed; the bitmap
// then shown on the stage at its own scale, where every stage pixel is the
// bitmap's pixel composited over the background by the source-over rule.
TEST_F(BitmapRepaint, ALargeBitmapWorkedByEveryOperationIsShownAsItsPixels)
{
    constexpr int32_t kShown = 96;
    startDrawing(kShown);
    ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId);
    auto sized = [&](int32_t w, int32_t h, bool transparent, uint32_t fill) {
        BitmapDataObject* made = nullptr;
        runOk([&] {
            made = static_cast<BitmapDataObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
            made->ctor(w, h, transparent, fill);
        });
        return keep(made);
    };
    // The decoded image of a library bitmap (opaque), shared until read.
    auto imagePixel = [](int32_t x, int32_t y) {
        return 0xFF000000u | static_cast<uint32_t>(x * 6) << 16 | static_cast<uint32_t>(y * 8) << 8 | 0x40;
    };
    auto image = std::make_unique<SBitmapCore>();
    ASSERT_TRUE(image->allocatePixels(kArgb32, 40, 30, nullptr, false, true));
    for (int32_t y = 0; y < 30; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes);
        for (int32_t x = 0; x < 40; ++x)
            row[x] = imagePixel(x, y);
    }
    new SBitmapCoreRef(image.get());  // the character's own use
    BitmapDataObject* library = keep(BitmapDataClass::createForBitmap(cls, image.get()));

    BitmapDataObject* work = sized(1024, 1024, true, 0);
    BitmapDataObject* alpha = sized(40, 30, true, 0);
    BitmapDataObject* noisy = sized(64, 64, false, 0);
    BitmapDataObject* perlin = sized(48, 48, true, 0);
    runOk([&] {
        for (int32_t x = 0; x < 40; ++x)
            alpha->fillRect(rectangle(x, 0, 1, 30), static_cast<uint32_t>(x * 6 + 10) << 24);
        work->copyPixels(library, rectangle(0, 0, 40, 30), point(4, 6), alpha, point(0, 0), false);
        // The upper-left quarter of the copy turns green where its red is low.
        work->threshold(work, rectangle(4, 6, 20, 15), point(4, 6), core->internConstantCString("<"), 0x00400000u, 0xFF00C000u,
                        0x00FF0000u, true);
        // The clear area around the copy becomes opaque blue.
        work->floodFill(600, 600, 0xFF2040A0u);
        work->pixelDissolve(library, rectangle(0, 0, 40, 30), point(50, 50), 9, 600, 0);
        noisy->noise(5, 20, 230, 7, false);
        perlin->perlinNoise(24, 24, 3, 11, true, true, 15, false, nullptr);
        auto* half = static_cast<MatrixObject*>(keep(toplevel->newMatrix(0.5, 0, 0, 0.5, 20 * 60, 20 * 4)));
        work->draw(noisy, half, nullptr, nullptr, nullptr, true);
        auto* grown = static_cast<MatrixObject*>(keep(toplevel->newMatrix(1.5, 0, 0, 1.5, 20 * 10, 20 * 56)));
        work->draw(perlin, grown, nullptr, nullptr, nullptr, true);
    });
    EXPECT_NE(library->bitmap(), image.get()) << "a native that reads its pixels gives it pixels of its own";
    EXPECT_EQ(library->view().at(39, 29), imagePixel(39, 29));

    ContainerObject* holder = holderOnStage();
    BitmapObject* shown = bitmapShowing(work);
    runOk([&] { holder->addChild(shown); });
    list->invalidateAll();
    drawScreen();

    int32_t seen[5] = {};  // clear, partly covered, opaque, not the fill, the threshold's green
    for (int32_t y = 0; y < kShown; ++y) {
        for (int32_t x = 0; x < kShown; ++x) {
            const uint32_t s = work->view().at(x, y);
            const uint32_t a = s >> 24;
            uint32_t expected = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t d = kBackground >> shift & 0xFF;
                expected |= std::min<uint32_t>(255, (s >> shift & 0xFF) + ((d * (256 - a)) >> 8)) << shift;
            }
            if (a == 0)
                expected = kBackground;
            ASSERT_EQ(pixel(x, y), expected) << "at (" << x << ", " << y << ") for bitmap pixel 0x" << std::hex << s;
            ++seen[a == 0 ? 0 : a == 255 ? 2 : 1];
            seen[3] += s != 0xFF2040A0u;
            seen[4] += s == 0xFF00C000u;
        }
    }
    // Every kind of pixel is on the stage: the fill around the work, the
    // copies and drawings in it, the threshold's colour.
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[2] - seen[3], kShown) << "the flood fill";
    EXPECT_GT(seen[3], kShown * 4);
    EXPECT_GT(seen[4], 0);
    runOk([&] {
        holder->removeChild(shown);
        library->dispose();
    });
}

TEST_F(BitmapRepaint, OnlyTheChangedPixelsAreaIsPaintedAgain)
{
    startDrawing();
    struct Row {
        const char* name;
        double x, y, scale;
        std::function<void(BitmapDataObject*)> change;
        // The stage pixels (x0 inclusive, x1 exclusive) the change shows in.
        SRECT changedOnStage;
    };
    const std::vector<Row> rows = {
        {"one pixel set", 10, 10, 1,
         [&](BitmapDataObject* d) { d->setPixel32(3, 4, 0xFFFF0000u); }, {13, 14, 14, 15}},
        {"a rectangle filled", 10, 10, 1,
         [&](BitmapDataObject* d) { d->fillRect(rectangle(12, 2, 4, 3), 0xFF00FF00u); }, {22, 26, 12, 15}},
        {"one pixel of a bitmap shown twice as large", 4, 6, 2,
         [&](BitmapDataObject* d) { d->setPixel32(9, 1, 0xFF0000FFu); }, {22, 24, 8, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ContainerObject* holder = holderOnStage();
        BitmapDataObject* data = bitmapData(20, 20);
        BitmapObject* bitmap = bitmapShowing(data);
        runOk([&] {
            bitmap->set_x(row.x);
            bitmap->set_y(row.y);
            bitmap->set_scaleX(row.scale);
            bitmap->set_scaleY(row.scale);
            holder->addChild(bitmap);
        });
        list->invalidateAll();
        drawScreen();
        ASSERT_EQ(pixel(static_cast<int32_t>(row.x) + 1, static_cast<int32_t>(row.y) + 1), kWhite);

        canvas()->fill(kSentinel);
        runOk([&] { row.change(data); });
        EXPECT_EQ(bitmap->node()->flags & SObject::Changed, 0u) << "the node itself did not change";
        drawScreen();
        const SRECT& c = row.changedOnStage;
        int32_t painted = 0;
        for (int32_t y = 0; y < script_drawing::kStageSide; ++y) {
            for (int32_t x = 0; x < script_drawing::kStageSide; ++x) {
                const bool changed = x >= c.xmin && x < c.xmax && y >= c.ymin && y < c.ymax;
                // The repainted area is the changed one, grown by at most
                // the two-pixel margin of a dirty rectangle.
                const bool nearChange = x >= c.xmin - 3 && x < c.xmax + 3 && y >= c.ymin - 3 && y < c.ymax + 3;
                if (changed)
                    EXPECT_NE(pixel(x, y), kSentinel) << "changed pixel not painted at (" << x << ", " << y << ")";
                else if (!nearChange) {
                    EXPECT_EQ(pixel(x, y), kSentinel) << "painted far from the change at (" << x << ", " << y << ")";
                }
                painted += pixel(x, y) != kSentinel;
            }
        }
        EXPECT_LE(painted, (c.xmax - c.xmin + 6) * (c.ymax - c.ymin + 6));

        // What was painted is what a full redraw shows.
        const std::vector<uint32_t> partial = snapshot();
        list->invalidateAll();
        drawScreen();
        const std::vector<uint32_t> full = snapshot();
        for (size_t i = 0; i < full.size(); ++i) {
            if (partial[i] != kSentinel) {
                EXPECT_EQ(partial[i], full[i]) << "at index " << i;
            }
        }
        EXPECT_NE(pixel(c.xmin, c.ymin), kWhite) << "the change is shown";
        runOk([&] { holder->removeChild(bitmap); });
        list->invalidateAll();
        drawScreen();
    }
}

TEST_F(BitmapRepaint, ChangesWhileLockedArePaintedOnUnlock)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    BitmapDataObject* data = bitmapData(20, 20);
    BitmapObject* bitmap = bitmapShowing(data);
    runOk([&] {
        bitmap->set_x(10);
        bitmap->set_y(10);
        holder->addChild(bitmap);
    });
    list->invalidateAll();
    drawScreen();
    canvas()->fill(kSentinel);
    runOk([&] {
        data->lock();
        data->setPixel32(1, 1, 0xFFFF0000u);
        data->setPixel32(18, 18, 0xFFFF0000u);
    });
    drawScreen();
    EXPECT_EQ(pixel(11, 11), kSentinel) << "nothing is painted while locked";
    runOk([&] { data->unlock(rectangle(0, 0, 20, 20)); });
    drawScreen();
    EXPECT_EQ(pixel(11, 11), kOpaque | 0xFF0000u);
    EXPECT_EQ(pixel(28, 28), kOpaque | 0xFF0000u);
    EXPECT_EQ(pixel(20, 20), kWhite);
    EXPECT_EQ(pixel(40, 40), kSentinel);
}

}  // namespace bitmap_repaint_test
}  // namespace tolvane
