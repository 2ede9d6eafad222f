// A Bitmap whose BitmapData's pixels change, drawn by the real software
// renderer: the next screen update repaints only the changed pixels' area
// (canvas pre-filled with a sentinel shows what was painted), and what it
// paints equals a full redraw of the same state.
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapObject.h"
#include "tests/api/display/ScriptDrawingFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tolvane {
namespace bitmap_repaint_test {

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
