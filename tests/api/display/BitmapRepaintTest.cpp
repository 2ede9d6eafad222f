// A Bitmap whose BitmapData's pixels change, drawn by the real software
// renderer: the next screen update repaints only the changed pixels' area
// (canvas pre-filled with a sentinel shows what was painted), and what it
// paints equals a full redraw of the same state.
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapObject.h"
#include "render/gpu/interface/Canvas.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/render/SurfaceImageDraw.h"
#include "render/software/BitmapKinds.h"
#include "render/software/PixelConverters.h"
#include "render/software/SBitmapCore.h"
#include "tests/api/display/ScriptDrawingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace tolvane {
namespace bitmap_repaint_test {

using script_drawing::kBackground;
using script_drawing::kOpaque;

constexpr uint32_t kSentinel = 0xFF5A5A5Au;
constexpr uint32_t kWhite = kOpaque | 0xFFFFFFu;

// The decoded image of a library bitmap (opaque), 40 x 30.
uint32_t libraryPixel(int32_t x, int32_t y)
{
    return 0xFF000000u | static_cast<uint32_t>(x * 6) << 16 | static_cast<uint32_t>(y * 8) << 8 | 0x40;
}

// A script's work on a 1024 x 1024 transparent bitmap: a library image
// copied in through an alpha bitmap, threshold, floodFill, pixelDissolve, a
// noise and a Perlin noise bitmap drawn in scaled and smoothed.
struct WorkedBitmap {
    std::unique_ptr<SBitmapCore> image;
    BitmapDataObject* library = nullptr;
    BitmapDataObject* work = nullptr;
};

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
    // The script's work on a large bitmap (see WorkedBitmap).
    WorkedBitmap workOnALargeBitmap()
    {
        WorkedBitmap out;
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId);
        auto sized = [&](int32_t w, int32_t h, bool transparent, uint32_t fill) {
            BitmapDataObject* made = nullptr;
            runOk([&] {
                made = static_cast<BitmapDataObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
                made->ctor(w, h, transparent, fill);
            });
            return keep(made);
        };
        // The library image, shared until read.
        out.image = std::make_unique<SBitmapCore>();
        if (!out.image->allocatePixels(kArgb32, 40, 30, nullptr, false, true)) {
            ADD_FAILURE() << "no pixels for the library image";
            return out;
        }
        for (int32_t y = 0; y < 30; ++y) {
            auto* row =
                reinterpret_cast<uint32_t*>(out.image->pixels + static_cast<ptrdiff_t>(y) * out.image->rowBytes);
            for (int32_t x = 0; x < 40; ++x)
                row[x] = libraryPixel(x, y);
        }
        new SBitmapCoreRef(out.image.get());  // the character's own use
        BitmapDataObject* library = keep(BitmapDataClass::createForBitmap(cls, out.image.get()));
        out.library = library;

        BitmapDataObject* work = sized(1024, 1024, true, 0);
        out.work = work;
        BitmapDataObject* alpha = sized(40, 30, true, 0);
        BitmapDataObject* noisy = sized(64, 64, false, 0);
        BitmapDataObject* perlin = sized(48, 48, true, 0);
        runOk([&] {
            for (int32_t x = 0; x < 40; ++x)
                alpha->fillRect(rectangle(x, 0, 1, 30), static_cast<uint32_t>(x * 6 + 10) << 24);
            work->copyPixels(library, rectangle(0, 0, 40, 30), point(4, 6), alpha, point(0, 0), false);
            // The upper-left quarter of the copy turns green where its red is low.
            work->threshold(work, rectangle(4, 6, 20, 15), point(4, 6), core->internConstantCString("<"),
                            0x00400000u, 0xFF00C000u, 0x00FF0000u, true);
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
        return out;
    }
};

// The worked bitmap shown on the stage at its own scale, where every stage
// pixel is the bitmap's pixel composited over the background by the
// source-over rule.
TEST_F(BitmapRepaint, ALargeBitmapWorkedByEveryOperationIsShownAsItsPixels)
{
    constexpr int32_t kShown = 96;
    startDrawing(kShown);
    WorkedBitmap worked = workOnALargeBitmap();
    ASSERT_NE(worked.work, nullptr);
    BitmapDataObject* library = worked.library;
    BitmapDataObject* work = worked.work;
    EXPECT_NE(library->bitmap(), worked.image.get()) << "a native that reads its pixels gives it pixels of its own";
    EXPECT_EQ(library->view().at(39, 29), libraryPixel(39, 29));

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

// The same work shown by a cached sprite with an opaque background. On a
// 5-5-5 stage the sprite's image is itself 5-5-5 and copied onto the stage
// as it is; the frame equals the 32-bit stage's frame of the same scene
// taken to 5-5-5 by the ordered dither, every channel within one 5-bit
// step. A moved sprite shows the same image pixels one pixel over.
TEST_F(BitmapRepaint, ACachedSpriteOnA16BitStageShowsThe32BitFrameDithered)
{
    constexpr int32_t kShown = 96;
    constexpr int32_t kRgb555 = 4;
    startDrawing(kShown);
    WorkedBitmap worked = workOnALargeBitmap();
    ASSERT_NE(worked.work, nullptr);
    ContainerObject* holder = holderOnStage();
    auto* cached = construct<SpriteObject>(DisplayObject::kSpriteClassId);
    BitmapObject* shown = bitmapShowing(worked.work);
    runOk([&] {
        cached->set_x(3);
        cached->set_y(2);
        cached->set_opaqueBackground(core->intToAtom(0x336699));
        cached->set_cacheAsBitmap(true);
        cached->addChild(shown);
        holder->addChild(cached);
    });
    coreplayer::Surface* surface = cached->node()->ext().cachedSurface;
    ASSERT_NE(surface, nullptr);
    list->invalidateAll();
    drawScreen();
    ASSERT_NE(surface->bitmap, nullptr);
    EXPECT_EQ(surface->bitmap->pixelFormat(), SurfacePixelCanvas::kPremultipliedFormat);
    // The 32-bit frame, each row dithered to 5-5-5 at its stage pixels.
    std::vector<uint16_t> converted(static_cast<size_t>(kShown) * kShown);
    for (int32_t y = 0; y < kShown; ++y) {
        std::vector<uint32_t> row;
        for (int32_t x = 0; x < kShown; ++x)
            row.push_back(pixel(x, y));
        convertRowDithered555(y, 0, kShown, row.data(), converted.data() + static_cast<size_t>(y) * kShown);
    }

    restartDrawing(kShown, kRgb555);
    const uint32_t drawsBefore = surface->drawCount;
    list->invalidateAll();
    drawScreen();
    ASSERT_NE(surface->bitmap, nullptr);
    EXPECT_EQ(surface->bitmap->pixelFormat(), kRgb555) << "the image is made again in the stage's format";
    EXPECT_EQ(surface->drawCount, drawsBefore + 1);
    EXPECT_GT(surface->compositedPixels, 0);
    auto* stage = canvas();
    ASSERT_EQ(stage->pixelFormat(), kRgb555);
    auto channel = [](uint16_t p, int shift) { return static_cast<int>(p >> shift & 0x1F); };
    std::vector<uint16_t> frame;
    int32_t distinct = 0;
    for (int32_t y = 0; y < kShown; ++y) {
        for (int32_t x = 0; x < kShown; ++x) {
            const uint16_t got = stage->pixel16(x, y);
            const uint16_t want = converted[static_cast<size_t>(y) * kShown + x];
            for (int shift : {10, 5, 0})
                ASSERT_LE(std::abs(channel(got, shift) - channel(want, shift)), 1)
                    << "at (" << x << ", " << y << "): 0x" << std::hex << got << " against 0x" << want;
            distinct += !frame.empty() && got != frame.back();
            frame.push_back(got);
        }
    }
    EXPECT_GT(distinct, kShown * 4) << "the frame shows the work, not one colour";

    // Moved by a whole pixel: the image is reused, its pixels copied one
    // pixel to the right.
    runOk([&] { cached->set_x(4); });
    drawScreen();
    EXPECT_EQ(surface->drawCount, drawsBefore + 1) << "a move keeps the image";
    auto before = [&](int32_t x, int32_t y) { return frame[static_cast<size_t>(y) * kShown + x - 1]; };
    for (int32_t y = 2; y < kShown; ++y)
        for (int32_t x = 4; x < kShown; ++x)
            ASSERT_EQ(stage->pixel16(x, y), before(x, y)) << "at (" << x << ", " << y << ")";

    // A pixel set under the image: only its part is drawn again, into the
    // kept 16-bit image, over the opaque colour; the rest of the frame keeps
    // its pixels.
    const uint32_t partsBefore = surface->partialDrawCount;
    runOk([&] { worked.work->setPixel32(20, 40, 0xFFFF0000u); });
    drawScreen();
    EXPECT_EQ(surface->drawCount, drawsBefore + 2);
    EXPECT_EQ(surface->partialDrawCount, partsBefore + 1);
    EXPECT_EQ(stage->pixel16(24, 42), 0x7C00) << "opaque red";
    for (int32_t y = 2; y < kShown; ++y) {
        for (int32_t x = 4; x < kShown; ++x) {
            if (x == 24 && y == 42)
                continue;
            const uint16_t got = stage->pixel16(x, y);
            if (std::abs(x - 24) > 4 || std::abs(y - 42) > 4) {
                ASSERT_EQ(got, before(x, y)) << "at (" << x << ", " << y << ")";
                continue;
            }
            for (int shift : {10, 5, 0})
                ASSERT_LE(std::abs(channel(got, shift) - channel(before(x, y), shift)), 1)
                    << "redrawn at (" << x << ", " << y << ")";
        }
    }
    runOk([&] {
        holder->removeChild(cached);
        worked.library->dispose();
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
