// The shader filter's pass: the bordered copy, the program over the
// destination area (four lanes, then the columns left over), the edges
// reading the transparent frame, and the formats it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "render/software/RenderWorkerPool.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/ShaderFilterPass.h"
#include "render/surfaces/shaders/ShaderIR.h"
#include "tests/render/surfaces/TestCanvases.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/shaders/IrProgram.h"
#include "tests/support/shaders/ReferencePrograms.h"
#include "vm/gc/SpinLock.h"

namespace {

using shader_test::IrProgram;
using surfaces_test::PlainCanvas;
using namespace shaders;

using shader_test::movedSampleOf;
using shader_test::movedSampleProgram;

// Canvases and program for one direct call of the pixel pass. All three canvases are format 8 and
// share one row direction; the bordered one is two pixels wider and taller, so source pixel (x, y)
// belongs at bordered (x + 1, y + 1).
struct Pass {
    PlainCanvas source;
    PlainCanvas bordered;
    PlainCanvas dest;
    std::vector<uint8_t> program;

    Pass(int w, int h, int dw, int dh, const IrProgram& ir, bool bottomUp = false)
        : source(w, h, 8, bottomUp), bordered(w + 2, h + 2, 8, bottomUp), dest(dw, dh, 8, bottomUp),
          program(ir.bytes())
    {
        // The seed comes from the size alone, so two passes of the same size get the same source
        // pixels: 5 x 4 seeds with 504 each time.
        std::mt19937 random(static_cast<uint32_t>(w * 100 + h));
        surfaces_test::fillRandom(source, random);
    }

    // Returns what shaderFilterPixels returned, or -1 if the bordered copy was refused, a value
    // the tests never expect. The rectangle is in coordinates before the extensions; left and top
    // are what shift it onto the destination canvas.
    int32_t run(const SRECT& dstRect, int left = 0, int top = 0)
    {
        if (!fillShaderFilterSource(&source, &bordered))
            return -1;
        // SRECT lists xmin, xmax, ymin, ymax, with the maxima exclusive. Both canvases are locked
        // whole even when dstRect is a band, since a moved program may sample rows and columns
        // outside the band.
        const SRECT all{0, bordered.width(), 0, bordered.height()};
        const SRECT whole{0, dest.width(), 0, dest.height()};
        bordered.lock(&all);
        dest.lock(&whole);
        const ShaderFilterRun filter{{program.data(), program.size()}, left, top};
        const int32_t result = shaderFilterPixels(filter, &bordered, &dest, dstRect);
        dest.unlock(false);
        bordered.unlock(false);
        return result;
    }

    uint32_t sourceAt(int x, int y)
    {
        // Anything outside the source counts as transparent, however far out. With width 7 and dx
        // 2 the last column asks for x = 8, which is bordered column 9, already past the one-pixel
        // frame, and 0 is still expected.
        if (x < 0 || y < 0 || x >= source.width() || y >= source.height())
            return 0;
        return source.get(x, y);
    }
};

TEST(ShaderFilterPassTest, TheBorderedCopyHasATransparentFrame)
{
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp);
        Pass pass(5, 4, 5, 4, movedSampleProgram(0, 0, false), bottomUp);
        ASSERT_TRUE(fillShaderFilterSource(&pass.source, &pass.bordered));
        // The bounds are the bordered size, 4 + 2 rows by 5 + 2 columns. Column 0 asks for source
        // x = -1 and must be 0; column 1 must be source column 0.
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(pass.bordered.get(x, y), pass.sourceAt(x - 1, y - 1)) << x << "," << y;
        }
    }
    // The 5 x 4 source needs a 7 x 6 copy. Here only the width is off by one, so a check of the
    // height alone would let it through.
    PlainCanvas wrong(6, 6, 8);
    Pass pass(5, 4, 5, 4, movedSampleProgram(0, 0, false));
    EXPECT_FALSE(fillShaderFilterSource(&pass.source, &wrong));
}

// A shader that returns its input moved by one pixel reads the frame at the
// edges; the inverting one matches the per-pixel formula; widths that are no
// multiple of 4 run their last columns in a short call into exactly sized
// rows.
TEST(ShaderFilterPassTest, ProgramsOverTheDestinationMatchTheFormula)
{
    struct Case {
        const char* name;
        int w, h;
        float dx, dy;
        bool invert;
        bool bottomUp;
    };
    // The widths cover both paths: 8 is two full groups of four lanes, 6 and 7 leave 2 and 3
    // columns over, and 3 and 1 never fill a group.
    const Case cases[] = {
        {"identity", 8, 5, 0, 0, false, false},
        {"moved left reads the left frame", 6, 3, -1, 0, false, false},
        {"moved right and down reads the far frame", 7, 4, 2, 1, false, false},
        {"inverted, width 6 is 4 lanes then 2", 6, 4, 0, 0, true, false},
        {"inverted, bottom-up, width 3", 3, 5, 0, 0, true, true},
        {"moved up, width 1", 1, 4, 0, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass(c.w, c.h, c.w, c.h, movedSampleProgram(c.dx, c.dy, c.invert), c.bottomUp);
        ASSERT_EQ(pass.run({0, c.w, 0, c.h}), 1);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                // The offsets are whole numbers, so the casts lose nothing. For dx = -1 the pixel
                // at x = 0 expects source x = -1, the transparent frame, and x = 1 expects source
                // x = 0.
                const uint32_t in = pass.sourceAt(x + static_cast<int>(c.dx), y + static_cast<int>(c.dy));
                ASSERT_EQ(pass.dest.get(x, y), movedSampleOf(in, c.invert)) << x << "," << y;
            }
        }
    }
}

TEST(ShaderFilterPassTest, ExtensionsMoveTheAreaAndItsCoordinates)
{
    // A filter adding 2 on the left and 1 on the top: the caller's rectangle
    // is moved back by them; the output at (x, y) samples source (x - 2, y - 1).
    Pass pass(4, 3, 8, 5, movedSampleProgram(0, 0, false));
    // A known fill makes a pixel that the pass skipped stand out from one it wrote.
    std::fill(pass.dest.bytes().begin(), pass.dest.bytes().end(), 0x44);
    // Adding left 2 and top 1 to x -2..6 and y -1..4 gives 0..8 and 0..5, exactly the 8 x 5
    // destination. Output (2, 1) then reads source (0, 0).
    ASSERT_EQ(pass.run({-2, 6, -1, 4}, 2, 1), 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pass.dest.get(x, y), movedSampleOf(pass.sourceAt(x - 2, y - 1), false)) << x << "," << y;
    }
    // Only the band's rows are written.
    Pass band(4, 3, 8, 5, movedSampleProgram(0, 0, false));
    std::fill(band.dest.bytes().begin(), band.dest.bytes().end(), 0x44);
    // Rows 1..2 moved down by the top extension of 1 leave just destination row 2, which reads
    // source row 1.
    ASSERT_EQ(band.run({-2, 6, 1, 2}, 2, 1), 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (y == 2)
                EXPECT_EQ(band.dest.get(x, y), movedSampleOf(band.sourceAt(x - 2, y - 1), false));
            else
                EXPECT_EQ(band.dest.get(x, y), 0x44444444u);
        }
    }
}

TEST(ShaderFilterPassTest, UnsuitablePassesAnswerWithoutDrawing)
{
    Pass pass(4, 4, 4, 4, movedSampleProgram(0, 0, false));
    std::fill(pass.dest.bytes().begin(), pass.dest.bytes().end(), 0x21);
    EXPECT_EQ(pass.run({10, 14, 0, 4}), 1);  // outside the canvas: nothing to do
    Pass empty(4, 4, 4, 4, movedSampleProgram(0, 0, false));
    std::fill(empty.dest.bytes().begin(), empty.dest.bytes().end(), 0x21);
    // A refused program: an interpreter without a program writes nothing.
    empty.program.assign(20, 0);
    // Twenty zero bytes still count as a program that is present, so the answer is 1 and only the
    // untouched 0x21 bytes show that nothing was drawn. A program that is absent altogether
    // answers 0 further down.
    EXPECT_EQ(empty.run({0, 4, 0, 4}), 1);
    for (uint8_t b : empty.dest.bytes())
        EXPECT_EQ(b, 0x21);

    // Built by hand because Pass makes every canvas in format 8, and this call needs a 16-bit
    // destination.
    PlainCanvas source(4, 4, 8);
    PlainCanvas bordered(6, 6, 8);
    PlainCanvas narrow(4, 4, 5);
    const std::vector<uint8_t> bytes = movedSampleProgram(0, 0, false).bytes();
    const SRECT all{0, 6, 0, 6};
    bordered.lock(&all);
    const SRECT four{0, 4, 0, 4};
    narrow.lock(&four);
    EXPECT_EQ(shaderFilterPixels({{bytes.data(), bytes.size()}, 0, 0}, &bordered, &narrow, four), 0);
    // The destination is a 32-bit canvas here, so the missing program is what has to cause the 0,
    // not the format.
    EXPECT_EQ(shaderFilterPixels({{nullptr, 0}, 0, 0}, &bordered, &bordered, four), 0);
    narrow.unlock(false);
    bordered.unlock(false);
}

// ---- Canvas::zeroRect, which the frame is cleared with

TEST(ShaderFilterPassTest, ZeroRectClearsItsRectangleWhateverAnOuterLockHolds)
{
    struct Case {
        const char* name;
        int32_t format;
        bool bottomUp;
        SRECT rect;
        SRECT outerLock;  // empty: none
    };
    // The clipped case, x -3..2 and y 3..9 on a 5 x 4 canvas, leaves two pixels to clear: columns
    // 0 and 1 of row 3. The locked case holds columns and rows 0 and 1 while clearing an area that
    // shares no pixel with them.
    const Case cases[] = {
        {"32-bit", 8, false, {1, 4, 1, 3}, {0, 0, 0, 0}},
        {"32-bit bottom-up", 8, true, {0, 2, 2, 4}, {0, 0, 0, 0}},
        {"16-bit", 5, false, {2, 5, 0, 1}, {0, 0, 0, 0}},
        {"clipped to the canvas", 7, false, {-3, 2, 3, 9}, {0, 0, 0, 0}},
        {"inside a lock of another area", 8, false, {3, 5, 2, 4}, {0, 2, 0, 2}},
        {"empty", 8, false, {3, 3, 0, 4}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainCanvas canvas(5, 4, c.format, c.bottomUp);
        const bool outer = c.outerLock.xmax > c.outerLock.xmin;
        if (outer) {
            ASSERT_TRUE(canvas.lock(&c.outerLock));
        }
        // Runs while the outer lock is still held, so clearing must reach its own rectangle and
        // not depend on the area that lock covers.
        canvas.zeroRect(c.rect);
        if (outer)
            canvas.unlock(false);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                const bool inside = x >= c.rect.xmin && x < c.rect.xmax && y >= c.rect.ymin && y < c.rect.ymax;
                static const uint8_t kFill[4] = {0xAB, 0xAB, 0xAB, 0xAB};
                // Untouched canvas memory is expected to hold 0xAB in every byte. Reading those
                // bytes through the format gives the raw value that get returns for it, so the
                // same comparison serves 16-bit and 32-bit canvases.
                const uint32_t untouched = raster_test::formulas::readRaw(c.format, kFill);
                EXPECT_EQ(canvas.get(x, y), inside ? 0u : untouched) << x << "," << y;
            }
        }
    }
}

// ---- The filter record: apply through the bordered copy, in bands

std::unique_ptr<FilterCanvas> randomCanvas(int w, int h, uint32_t seed)
{
    auto canvas = FilterCanvas::create(w, h, FilterCanvas::kPremultipliedFormat);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t v = random();
            const uint32_t a = v >> 24;
            uint32_t pixel = a << 24;
            for (int shift : {16, 8, 0})
                pixel |= std::min((v >> shift) & 0xFF, a) << shift;
            // Capping each colour at alpha keeps the pixel premultiplied: 0x40FF2010 becomes
            // 0x40402010, where only the 0xFF exceeded the alpha of 0x40.
            canvas->row(y)[x] = pixel;
        }
    }
    return canvas;
}

// The filter takes a count on the new program and so owns it; nothing here deletes it. The script
// object stays null, because drawing needs only the program data.
ShaderFilter* programmed(ShaderFilter& filter, const IrProgram& ir)
{
    filter.setShader(nullptr, new ShaderFilterIrProgram(ir.bytes()));
    return &filter;
}

// The heap is a fixture member, so it is built before a test's body and destroyed after it. A
// worker pool local to the body therefore ends while the heap still exists.
class ShaderFilterBands : public ::testing::Test {
protected:
    // The workers' threads enter the runtime, which needs the page heap.
    PageHeapScope heap;
};

TEST_F(ShaderFilterBands, ApplyMatchesTheFormulaWithTheFrameAtTheEdges)
{
    struct Case {
        const char* name;
        int w, h;  // source
        int left, top, right, bottom;
        float dx, dy;
        bool invert;
        bool workers;
    };
    const Case cases[] = {
        {"identity", 8, 5, 0, 0, 0, 0, 0, 0, false, false},
        {"moved left and up reads the frame", 7, 4, 0, 0, 0, 0, -1, -1, false, false},
        {"inverted, width 6", 6, 3, 0, 0, 0, 0, 0, 0, true, false},
        {"extensions grow the area", 4, 3, 2, 1, 1, 2, 0, 0, true, false},
        {"100 x 60 in bands on the workers", 100, 60, 0, 0, 0, 0, 1, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = randomCanvas(c.w, c.h, static_cast<uint32_t>(c.w * 7 + c.h));
        ShaderFilter filter;
        programmed(filter, movedSampleProgram(c.dx, c.dy, c.invert));
        filter.leftExtension = c.left;
        filter.topExtension = c.top;
        filter.rightExtension = c.right;
        filter.bottomExtension = c.bottom;
        const SRECT whole{0, c.w, 0, c.h};
        SRECT grown;
        // The grown area fixes the destination size. Source 4 x 3 with extensions 2, 1, 1, 2
        // (left, top, right, bottom) should span x -2..5 and y -1..5, giving 7 x 6.
        filter.growBounds(whole, whole, &grown, 1, FilterScale{});
        const int dw = grown.xmax - grown.xmin;
        const int dh = grown.ymax - grown.ymin;
        // Each call draws into a fresh destination, so the run on the workers cannot pass on
        // pixels left by the run without them.
        auto run = [&](RenderWorkerPool* pool) {
            auto dest = FilterCanvas::create(dw, dh, FilterCanvas::kPremultipliedFormat);
            FilterContext context;
            context.workers = pool;
            // The destination's origin is the grown area's corner.
            EXPECT_TRUE(filter.applyToSurface(source.get(), whole, dest.get(),
                                              SRECT{grown.xmin, grown.xmin + dw, grown.ymin, grown.ymin + dh}, whole,
                                              FilterScale{}, context));
            // Copies onward from row 0, which relies on the rows following one another in memory
            // without padding.
            return std::vector<uint32_t>(dest->row(0), dest->row(0) + dw * dh);
        };
        const std::vector<uint32_t> alone = run(nullptr);
        for (int y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x) {
                // Undoes the growth, then applies the program's own move. With left 2, output x =
                // 0 is source x = -2, transparent before any inversion, and x = 2 is source column
                // 0.
                const int sx = x - c.left + static_cast<int>(c.dx);
                const int sy = y - c.top + static_cast<int>(c.dy);
                const uint32_t in = sx < 0 || sy < 0 || sx >= c.w || sy >= c.h ? 0 : source->row(sy)[sx];
                ASSERT_EQ(alone[static_cast<size_t>(y * dw + x)], movedSampleOf(in, c.invert)) << x << "," << y;
            }
        }
        if (c.workers) {
            // Declared before the pool that is given its address, so it outlives the pool.
            Krgc::SpinLock lock;
            RenderWorkerPool pool(4, &lock);
            // Equality with the unshared result means that the seams between bands show neither
            // gaps nor shifted rows.
            EXPECT_EQ(run(&pool), alone);
            int32_t jobs = 0;
            // Slot 0 is left out, so the sum is above zero only if one of the other slots ran a
            // job. Matching pixels alone would not prove that.
            for (int32_t slot = 1; slot < pool.count(); ++slot)
                jobs += pool.worker(slot)->jobsRun();
            EXPECT_GT(jobs, 0) << "the rows were shared";
        }
    }
}

TEST(ShaderFilterRecordTest, ApplyWithoutAProgramOrOn16BitCanvasesDrawsNothingAndFails)
{
    auto source = randomCanvas(4, 4, 3);
    const SRECT whole{0, 4, 0, 4};
    struct Case {
        const char* name;
        bool program;
        bool emptyProgram;
        int32_t destFormat;
        bool refuseLocks;
    };
    // Each row breaks one condition for drawing. The second has data attached but with no bytes in
    // it, which must fail just as having no data does.
    const Case cases[] = {
        {"no shader data", false, false, 8, false},
        {"shader data without IR", true, true, 8, false},
        {"a 16-bit destination", true, false, 5, false},
        {"a destination refusing its lock", true, false, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderFilter filter;
        if (c.program && c.emptyProgram)
            filter.setShader(nullptr, new ShaderFilterIrProgram({}));
        else if (c.program)
            programmed(filter, movedSampleProgram(0, 0, true));
        // The 16-bit case uses a PlainCanvas and compares its memory byte for byte, as the check
        // below reads rows as 32-bit pixels.
        if (c.destFormat == 5) {
            PlainCanvas dest(4, 4, 5);
            const std::vector<uint8_t> before = dest.memory();
            EXPECT_FALSE(filter.applyToSurface(source.get(), whole, &dest, whole, whole, FilterScale{}, {}));
            EXPECT_EQ(dest.memory(), before);
            continue;
        }
        auto dest = FilterCanvas::create(4, 4, c.destFormat);
        std::fill(dest->row(0), dest->row(0) + 16, 0x12345678u);
        dest->refuseLocks(c.refuseLocks);
        EXPECT_FALSE(filter.applyToSurface(source.get(), whole, dest.get(), whole, whole, FilterScale{}, {}));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(dest->row(0)[i], 0x12345678u);
        // A failed apply must leave no lock behind, whether the lock was refused or the program
        // was missing.
        EXPECT_EQ(dest->lockCount(), 0);
    }
}

// Counts the live programs.
class CountedIr final : public ShaderFilterProgram {
public:
    explicit CountedIr(int* alive) : m_alive(alive) { ++*m_alive; }
    ~CountedIr() override { --*m_alive; }

private:
    int* m_alive;
};

TEST(ShaderFilterRecordTest, AssignTakesTheParametersAndLetsItsOwnDataGo)
{
    // Declared ahead of the filters, which are destroyed first and may still lower it as they
    // release their programs.
    int alive = 0;
    // Made-up addresses that the test only compares. No object lies behind them, so nothing called
    // here may dereference them.
    auto* shaderA = reinterpret_cast<tolvane::ScriptObject*>(uintptr_t{0x1000});
    auto* shaderB = reinterpret_cast<tolvane::ScriptObject*>(uintptr_t{0x2000});
    ShaderFilter from(3u);
    from.setShader(shaderA, new CountedIr(&alive));
    from.leftExtension = 1;
    from.rightExtension = 2;
    from.topExtension = 3;
    from.bottomExtension = 4;
    ShaderFilter to(9u);
    to.setShader(shaderB, new CountedIr(&alive));
    ASSERT_EQ(alive, 2);

    // Copies the script object and the extensions but not the program data: the receiver drops its
    // own and ends up with none. Its interpreter context also stays its own, 9 rather than 3.
    to.assign(from);
    EXPECT_EQ(alive, 1) << "the assigned record's own data went with its only count";
    EXPECT_EQ(to.shaderData, nullptr);
    EXPECT_EQ(to.shader, shaderA);
    // Four different values, so two extensions swapped in the copy would be noticed.
    EXPECT_EQ((std::vector<int32_t>{to.leftExtension, to.rightExtension, to.topExtension, to.bottomExtension}),
              (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(to.interpreterContext, 9u);
    ASSERT_NE(from.shaderData, nullptr);
    EXPECT_EQ(from.shaderData->refCount(), 1) << "the source's data is neither taken nor counted";

    // Shared data: the assigned record's count goes, the other stays.
    ShaderFilter sharer;
    // Handing over data that another filter already holds adds a count, 1 to 2, so each filter can
    // release it independently.
    sharer.setShader(shaderB, from.shaderData);
    EXPECT_EQ(from.shaderData->refCount(), 2);
    // The record assigned from has no data by now, yet the receiver still gives up its count, 2 to
    // 1. The program stays alive through the first filter.
    sharer.assign(to);
    EXPECT_EQ(from.shaderData->refCount(), 1);
    EXPECT_EQ(alive, 1);

    // To itself: nothing changes.
    from.assign(from);
    EXPECT_NE(from.shaderData, nullptr);
    EXPECT_EQ(from.shaderData->refCount(), 1);
    EXPECT_EQ(from.leftExtension, 1);
}

}  // namespace
