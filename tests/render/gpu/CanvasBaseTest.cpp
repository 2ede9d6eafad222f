// The canvas base: counted locks over a clamped area, the pixel descriptor,
// clearing a locked area, serials, the attachment, the compositing base, and
// the rasteriser's flush committing into a canvas that uploads on unlock.
#include "render/gpu/interface/Canvas.h"

#include "render/software/RasterPaint.h"
#include "tests/support/raster/RasterTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A CPU canvas over its own memory that counts what its subclass hooks see,
// as a GPU canvas would upload on a committing unlock.
class UploadingCanvas final : public Canvas {
public:
    // Fills the memory with 0xAB, so a byte that a test expects untouched can be told from one
    // cleared to 0. A 10 x 8 canvas of format 8 gets 10 * 4 * 8 = 320 bytes.
    UploadingCanvas(int32_t width, int32_t height, int32_t format, bool bottomUp = false, bool compositing = false)
        : Canvas(nullptr, width, height, format, 0),
          m_memory(static_cast<size_t>(width * (canvasBitsPerPixel(format) / 8) * height), 0xAB),
          m_bottomUp(bottomUp),
          m_compositing(compositing) {
        // Hands the base a raw pointer into m_memory. The vector must not be resized afterwards,
        // or the base would keep pointing at freed memory.
        setPixelMemory(m_memory.data(), width * (canvasBitsPerPixel(format) / 8));
    }
    bool isBottomUp() const override { return m_bottomUp; }
    bool lockPixels() override {
        ++lockPixelsCalls;
        return Canvas::lockPixels();
    }
    // Keeps the discard flag of each call in order and counts an upload when the flag is false, so
    // tests can check both how often the hook ran and with what.
    void unlockPixels(bool discard) override {
        unlockDiscards.push_back(discard);
        uploads += discard ? 0 : 1;
    }
    // Answers anew on each call, so setCompositing can switch a live canvas between CPU drawing
    // and compositing in the middle of a test.
    IGPUCompositing* compositingInterface() override { return m_compositing ? &compositing : nullptr; }
    void setCompositing(bool on) { m_compositing = on; }

    uint8_t byteAt(size_t offset) const { return m_memory[offset]; }

    struct Compositing final : IGPUCompositing {
        // Copies the rectangle, because the caller's pointer need not stay valid after the call.
        void changedRect(const SRECT* rect, uintptr_t, int32_t, int32_t, int32_t) override { changed.push_back(*rect); }
        std::vector<SRECT> changed;
    } compositing;
    int32_t lockPixelsCalls = 0;
    int32_t uploads = 0;
    std::vector<bool> unlockDiscards;

private:
    std::vector<uint8_t> m_memory;
    bool m_bottomUp;
    bool m_compositing;
};

// Never calls setPixelMemory, which leaves the base without storage: locking and describing must
// then fail.
class NoMemoryCanvas final : public Canvas {
public:
    NoMemoryCanvas() : Canvas(nullptr, 10, 10, 8, kCanvasOffscreenTarget) {}
};

// Reports its deletion through a counter owned by the test, which must outlive the canvas holding
// the attachment.
struct Attached final : CanvasAttachment {
    explicit Attached(int* deaths) : m_deaths(deaths) {}
    ~Attached() override { ++*m_deaths; }
    int* m_deaths;
};

// Rectangles are written xmin, xmax, ymin, ymax, with the maxima exclusive. On the 10 x 8 canvas
// {-5, 50, -1, 40} clamps to {0, 10, 0, 8}, while {0, 10, 8, 12} begins at the height and so has
// no row left.
TEST(CanvasBase, LocksAreClampedCountedAndKeepTheOutermostArea) {
    struct Case {
        const char* what;
        SRECT area;
        bool locked;
        SRECT recorded;
    };
    const Case cases[] = {
        {"inside", {2, 6, 1, 3}, true, {2, 6, 1, 3}},
        {"overhanging every side", {-5, 50, -1, 40}, true, {0, 10, 0, 8}},
        {"wholly left", {-9, -1, 0, 8}, false, {}},
        {"wholly below", {0, 10, 8, 12}, false, {}},
        {"empty", {4, 4, 0, 8}, false, {}},
    };
    for (const Case& c : cases) {
        // A new canvas for each case starts the lock count at 0, so a refused lock that still
        // counted would show.
        UploadingCanvas canvas(10, 8, 8);
        EXPECT_EQ(c.locked, canvas.lock(&c.area)) << c.what;
        EXPECT_EQ(c.locked ? 1 : 0, canvas.lockCount()) << c.what;
        if (c.locked) {
            EXPECT_EQ(c.recorded, canvas.lockedArea()) << c.what;
            canvas.unlock(true);
        }
        EXPECT_EQ(0, canvas.lockCount()) << c.what;
    }

    UploadingCanvas canvas(10, 8, 8);
    const SRECT outer{1, 5, 1, 5};
    // Lies wholly outside the outer area, so a nested lock that replaced, joined or intersected
    // the recorded area would change the result.
    const SRECT inner{6, 9, 6, 7};
    ASSERT_TRUE(canvas.lock(&outer));
    ASSERT_TRUE(canvas.lock(&inner));
    EXPECT_EQ(2, canvas.lockCount());
    EXPECT_EQ(outer, canvas.lockedArea());
    EXPECT_EQ(1, canvas.lockPixelsCalls);
    // The two unlocks pass different flags on purpose: the subclass must see the flag of the last
    // one, false, and upload once.
    canvas.unlock(true);
    EXPECT_TRUE(canvas.unlockDiscards.empty()) << "the inner unlock reached the subclass";
    canvas.unlock(false);
    EXPECT_EQ(std::vector<bool>{false}, canvas.unlockDiscards);
    EXPECT_EQ(1, canvas.uploads);
    // An unlock without a lock changes nothing.
    canvas.unlock(false);
    EXPECT_EQ(0, canvas.lockCount());
    EXPECT_EQ(1, canvas.uploads);
}

TEST(CanvasBase, PixelsExistOnlyWhileLocked) {
    UploadingCanvas canvas(4, 4, 8);
    EXPECT_EQ(nullptr, canvas.pixels());
    ASSERT_TRUE(canvas.lock(nullptr));
    EXPECT_NE(nullptr, canvas.pixels());
    canvas.unlock(true);
    EXPECT_EQ(nullptr, canvas.pixels());

    // A failed lock must leave the count at 0, as the caller has nothing to unlock.
    NoMemoryCanvas none;
    EXPECT_FALSE(none.lock(nullptr));
    EXPECT_EQ(0, none.lockCount());
    EXPECT_FALSE(none.hasStorage());
    PixelDescriptor descriptor;
    EXPECT_FALSE(none.describePixels(&descriptor));
}

TEST(CanvasBase, DescribedPixelsFollowTheRowOrderAndFormat) {
    struct Case {
        int32_t format;
        bool bottomUp;
        int32_t descriptorFormat;
    };
    const Case cases[] = {{8, false, 5}, {8, true, 5}, {7, false, 5}, {4, false, 4}, {5, true, 4}};
    for (const Case& c : cases) {
        UploadingCanvas canvas(6, 5, c.format, c.bottomUp);
        ASSERT_TRUE(canvas.lock(nullptr));
        // The address is noted under a lock but compared after the unlock. That works because the
        // canvas's own vector keeps the memory in place; the pointer is not read through.
        uint8_t* first = canvas.pixels();
        canvas.unlock(true);
        const int32_t rowBytes = canvas.rowBytes();
        PixelDescriptor descriptor;
        ASSERT_TRUE(canvas.describePixels(&descriptor));
        EXPECT_EQ(c.descriptorFormat, descriptor.format) << c.format;
        // A bottom-up canvas is described from its last row in memory with a negative step. With 6
        // x 5 pixels of 32 bits a row has 24 bytes, so the base is first + 96 and the step -24,
        // and row 4 lands on first again.
        EXPECT_EQ(c.bottomUp ? first + rowBytes * 4 : first, descriptor.base) << c.format;
        EXPECT_EQ(c.bottomUp ? -rowBytes : rowBytes, descriptor.rowStep) << c.format;
        // Described without discarding, and unlocked again.
        EXPECT_EQ(std::vector<bool>({true, false}), canvas.unlockDiscards);
        EXPECT_EQ(0, canvas.lockCount());
        EXPECT_EQ(rowBytes * 5, canvas.byteSize());
    }
}

TEST(CanvasBase, ClearingALockedAreaZeroesOnlyThatArea) {
    struct Case {
        const char* what;
        int32_t format;
        bool bottomUp;
        bool whole;
        SRECT area;
    };
    const Case cases[] = {
        {"32-bit inside", 8, false, false, {1, 3, 1, 2}},
        {"32-bit bottom up", 8, true, false, {1, 3, 0, 1}},
        {"16-bit clamped", 4, false, false, {-2, 2, 3, 9}},
        {"whole canvas", 7, false, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        UploadingCanvas canvas(4, 4, c.format, c.bottomUp);
        canvas.clearLockedArea(c.whole ? nullptr : &c.area);
        // Works out the expected area apart from the canvas code. The 16-bit case {-2, 2, 3, 9}
        // becomes {0, 2, 3, 4}: two pixels of the last row, bytes 24 to 27.
        const SRECT zeroed = c.whole ? SRECT{0, 4, 0, 4}
                                     : SRECT{std::max(0, c.area.xmin), std::min(4, c.area.xmax),
                                             std::max(0, c.area.ymin), std::min(4, c.area.ymax)};
        const int32_t bytes = canvasBitsPerPixel(c.format) / 8;
        for (int32_t y = 0; y < 4; ++y) {
            // Areas count rows from the top of the picture, while a bottom-up canvas stores the
            // top row last. In the bottom-up case y 0 is memory row 3, so x 1 and 2 are bytes 52
            // to 59.
            const int32_t memoryRow = c.bottomUp ? 3 - y : y;
            for (int32_t x = 0; x < 4; ++x) {
                const bool inside = x >= zeroed.xmin && x < zeroed.xmax && y >= zeroed.ymin && y < zeroed.ymax;
                for (int32_t b = 0; b < bytes; ++b) {
                    const size_t offset = static_cast<size_t>((memoryRow * 4 + x) * bytes + b);
                    ASSERT_EQ(inside ? 0 : 0xAB, canvas.byteAt(offset)) << c.what << " x " << x << " y " << y;
                }
            }
        }
        EXPECT_EQ(0, canvas.lockCount()) << c.what;
        // Clearing takes one lock and releases it without discarding, so a GPU canvas would upload
        // the zeroed pixels.
        EXPECT_EQ(std::vector<bool>{false}, canvas.unlockDiscards) << c.what;
    }
}

TEST(CanvasBase, FillingARectangleWritesTheValue) {
    UploadingCanvas canvas(3, 2, 8);
    const SRECT rect{1, 3, 1, 2};
    canvas.clearRect(&rect, 0xFF102030u);
    ASSERT_TRUE(canvas.lock(nullptr));
    // The rectangle covers x 1 and 2 of row 1. Pixel 0 of that row must keep the 0xAB filling,
    // which shows that the left edge is respected.
    const auto* row1 = reinterpret_cast<const uint32_t*>(canvas.pixels() + canvas.rowBytes());
    EXPECT_EQ(0xFF102030u, row1[1]);
    EXPECT_EQ(0xFF102030u, row1[2]);
    EXPECT_EQ(0xABABABABu, row1[0]);
    canvas.unlock(true);
}

TEST(CanvasBase, SerialsCountUpAndTheAttachmentDiesWithTheCanvas) {
    int deaths = 0;
    {
        UploadingCanvas first(1, 1, 8);
        UploadingCanvas second(1, 1, 8);
        NoMemoryCanvas third;
        // Compares neighbours instead of fixed numbers, since canvases made by earlier tests also
        // use up serials. No other canvas may be created between these three.
        EXPECT_EQ(first.serial() + 1, second.serial());
        EXPECT_EQ(second.serial() + 1, third.serial());
        EXPECT_EQ(kCanvasOffscreenTarget, third.flags());
        // The canvas takes ownership of the attachment. Setting the second deletes the first,
        // giving 1 death, and the end of the block deletes the second, giving 2.
        first.setAttachment(new Attached(&deaths));
        first.setAttachment(new Attached(&deaths));
        EXPECT_EQ(1, deaths) << "a replaced attachment is deleted";
    }
    EXPECT_EQ(2, deaths);
}

TEST(CanvasBase, TheBaseAnswersAsACanvasWithoutGpuParts) {
    UploadingCanvas canvas(2, 2, 8);
    EXPECT_TRUE(canvas.hasStorage());
    EXPECT_EQ(nullptr, canvas.textureInterface());
    EXPECT_EQ(nullptr, canvas.compositingInterface());
    EXPECT_EQ(nullptr, canvas.videoBuffer());
    EXPECT_EQ(nullptr, canvas.videoCropper());
    EXPECT_FALSE(canvas.isBottomUp());

    // A separate object is needed to test the interface's defaults, because this canvas was built
    // without compositing and returns null for it.
    UploadingCanvas::Compositing compositing;
    EXPECT_TRUE(compositing.isDirty());
    EXPECT_TRUE(compositing.acceptsMode(1));
    EXPECT_FALSE(compositing.acceptsMode(0));
    EXPECT_FALSE(compositing.acceptsMode(2));
    EXPECT_FALSE(compositing.capability7());
    compositing.setTarget(&canvas);
    EXPECT_EQ(&canvas, compositing.compositingTarget());
    compositing.clearDirty();
    EXPECT_FALSE(compositing.isDirty());
}

class CanvasFlush : public raster_test::RasterTest {};

TEST_F(CanvasFlush, AFlushedGpuCanvasUploadsAndAnUnchangedOneDoesNot) {
    UploadingCanvas canvas(8, 6, 8, false, true);
    // The canvas starts with compositing on, so the first flush takes the compositing path with an
    // empty queue.
    rasterAttachCanvas(&r, &canvas, nullptr, 2);
    rasterEnsureRowBuffers(&r);
    // Nothing queued: the flush neither locks nor uploads.
    rasterFlushToCompositingTarget(&r);
    EXPECT_EQ(0, canvas.lockPixelsCalls);
    EXPECT_EQ(0, canvas.uploads);

    // Shapes are queued while the canvas draws on the CPU; it composites
    // on the GPU when the flush comes (as the paint driver's tests do).
    canvas.setCompositing(false);
    RColor* blue = solid(255, 0, 0, 255);
    blue->setUp();
    // Two vertical lines, at x 3 and x 9 from y 1 to 7, bound the filled area from the left and
    // the right.
    rasterAddShape(&r, chain({line(3, 1, 3, 7, blue), line(9, 1, 9, 7, blue)}), blue, nullptr, nullptr);
    canvas.setCompositing(true);
    rasterFlushToCompositingTarget(&r);
    EXPECT_EQ(1, canvas.lockPixelsCalls);
    EXPECT_EQ(1, canvas.uploads);
    EXPECT_EQ(std::vector<bool>{false}, canvas.unlockDiscards);
    ASSERT_EQ(1u, canvas.compositing.changed.size());
    // The reported area is in canvas pixels, half the shape's coordinates with the minima rounded
    // down and the maxima up: x 3 to 9 gives 1 to 5, y 1 to 7 gives 0 to 4.
    EXPECT_EQ((SRECT{1, 5, 0, 4}), canvas.compositing.changed[0]);
    EXPECT_EQ(0, canvas.lockCount());
}

}  // namespace
