// Blend-stack tables and the compositing of blend groups.
#include <vector>

#include <gtest/gtest.h>

#include "render/software/ColorTransformTable.h"
#include "render/software/RBlendStack.h"
#include "render/software/RColor.h"
#include "render/software/RasterPaint.h"
#include "render/software/SpanCompositing.h"
#include "render/software/StackCompositing.h"
#include "render/software/TargetFormats.h"
#include "render/software/TempAlloc.h"
#include "tests/support/raster/RasterTest.h"
#include "vm/gc/SystemAlloc.h"

namespace raster_test {
namespace {

// The fields are the flags, then a multiplier and an addend each for alpha, red, green and blue. A
// multiplier of 256 stands for one, so 128 halves alpha and leaves the colours alone.
constexpr ColorTransform kHalfAlpha{kColorTransformHasMultipliers, 128, 0, 256, 0, 256, 0, 256, 0};
constexpr ColorTransform kNoRed{kColorTransformHasMultipliers, 256, 0, 0, 0, 256, 0, 256, 0};

// A caller's blend stack (the display list's): entries of the given modes,
// each with a transform or none.
class CallerStack {
public:
    CallerStack(std::initializer_list<std::pair<uint8_t, const ColorTransform*>> layers)
    {
        for (const auto& [mode, transform] : layers) {
            m_stack.modes[m_stack.count] = mode;
            if (transform) {
                // Zeroed memory leaves the entry's table null until buildEntryTable makes one. The
                // entry comes from systemAlloc because the destructor gives it back with
                // systemFreeIfSet.
                auto* entry = static_cast<RBlendStackEntry*>(Krgc::systemAlloc(sizeof(RBlendStackEntry), Krgc::kSystemAllocZero));
                entry->transform = *transform;
                m_stack.entries[m_stack.count] = entry;
            }
            ++m_stack.count;
        }
    }
    ~CallerStack()
    {
        // Goes over the whole entries array, not just the first count slots, and skips the null
        // ones. The table is freed before the entry that holds the pointer to it.
        for (RBlendStackEntry* entry : m_stack.entries) {
            if (entry)
                colorTransformFreeTable(entry->table);
            Krgc::systemFreeIfSet(entry);
        }
    }
    // A copy would hold the same entry pointers, and the second destructor would free them again.
    CallerStack(const CallerStack&) = delete;
    CallerStack& operator=(const CallerStack&) = delete;

    RBlendStack* get() { return &m_stack; }

private:
    RBlendStack m_stack{};
};

class BlendTables : public RasterTest {};

TEST_F(BlendTables, AnEntryWithoutATransformGivesNoTable)
{
    attachCanvas(4, 1, kPixelFormatArgb32, 1);
    // The flags are 0 as well, so this counts as no transform, although its multipliers of 0 would
    // turn a pixel black if they were read.
    const ColorTransform none{};
    CallerStack stack({{1, nullptr}, {1, &none}});
    EXPECT_FALSE(stack.get()->buildEntryTable(&r, 0));
    EXPECT_FALSE(stack.get()->buildEntryTable(&r, 1));
    // Without the iterate bit nextTable looks at the current entry alone, which is why a null
    // iterator will do.
    stack.get()->current = 0;
    EXPECT_EQ(stack.get()->nextTable(&r, nullptr), nullptr);
}

TEST_F(BlendTables, AnAlphaMultiplierAloneScalesAlpha)
{
    attachCanvas(4, 1, kPixelFormatArgb32, 1);
    const ColorTransform negative{kColorTransformHasMultipliers, -128, 0, 256, 0, 256, 0, 256, 0};
    CallerStack stack({{3, &kHalfAlpha}, {3, &kNoRed}, {3, &negative}});
    ASSERT_TRUE(stack.get()->buildEntryTable(&r, 0));
    const ColorTransformTable* half = stack.get()->entries[0]->table;
    EXPECT_EQ(half->mode, kColorTableAlphaScale);
    EXPECT_EQ(half->aMul, 128);
    // Building again succeeds and keeps the existing table, so a pointer taken after the first
    // build stays good.
    EXPECT_TRUE(stack.get()->buildEntryTable(&r, 0));
    EXPECT_EQ(stack.get()->entries[0]->table, half);

    ASSERT_TRUE(stack.get()->buildEntryTable(&r, 1));
    const ColorTransformTable* noRed = stack.get()->entries[1]->table;
    EXPECT_EQ(noRed->mode, kColorTablePremultiplied);
    EXPECT_EQ(noRed->red[200], 0);
    EXPECT_EQ(noRed->green[200], 200);
    EXPECT_EQ(noRed->alpha[0], 0);

    // A negative alpha multiplier would scale the lanes below zero; it takes
    // the maps, which clamp, and a pixel becomes transparent.
    ASSERT_TRUE(stack.get()->buildEntryTable(&r, 2));
    const ColorTransformTable* negativeTable = stack.get()->entries[2]->table;
    EXPECT_EQ(negativeTable->mode, kColorTablePremultiplied);
    RPixel pixel{10, 20, 30, 40};
    colorTransformApplyToSpan(negativeTable, &pixel, 1);
    EXPECT_EQ(pixel, (RPixel{0, 0, 0, 0}));
}

TEST_F(BlendTables, NextTableIteratesFromTheCurrentEntry)
{
    attachCanvas(4, 1, kPixelFormatArgb32, 1);
    CallerStack stack({{1, &kHalfAlpha}, {1, nullptr}, {3, &kNoRed}});
    RBlendStack* s = stack.get();
    s->current = kBlendStackIterate;
    // The iterator carries the position between calls and is left one past the entry whose table
    // was returned. The first call returns entry 0 and leaves 1; the second passes over entry 1,
    // which has no transform, returns entry 2 and leaves 3; the third finds nothing.
    int32_t iterator = 0;
    const ColorTransformTable* first = s->nextTable(&r, &iterator);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mode, kColorTableAlphaScale);
    EXPECT_EQ(iterator, 1);
    const ColorTransformTable* second = s->nextTable(&r, &iterator);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mode, kColorTablePremultiplied);
    EXPECT_EQ(iterator, 3);
    EXPECT_EQ(s->nextTable(&r, &iterator), nullptr);

    // The low bits give the entry to start from: with the iterator at 0 the walk begins at entry
    // 1, which has no table, and so comes to entry 2.
    s->current = 1 | kBlendStackIterate;
    iterator = 0;
    EXPECT_EQ(s->nextTable(&r, &iterator), second);
    // Without the iterate bit: the current entry's table, iterator or not.
    s->current = 2;
    EXPECT_EQ(s->nextTable(&r, &iterator), second);
    s->current = 1;
    EXPECT_EQ(s->nextTable(&r, nullptr), nullptr);
}

TEST_F(BlendTables, ARenderWorkerBuildsItsTablesInItsArena)
{
    attachCanvas(4, 1, kPixelFormatArgb32, 1);
    TempAlloc arena;
    // A worker is a copy of the raster with a thread slot and an arena of its own; the table must
    // then come from that arena, as the block count below shows.
    RRaster worker = r;
    worker.threadSlot = 0;
    worker.tempAlloc = &arena;
    // The worker's copy of an entry: no table yet, freed with the arena.
    RBlendStackEntry entry{kNoRed, nullptr};
    RBlendStack copy{};
    copy.count = 1;
    copy.entries[0] = &entry;
    ASSERT_TRUE(copy.buildEntryTable(&worker, 0));
    EXPECT_EQ(arena.blockCount(), 1);
    EXPECT_EQ(entry.table->red[255], 0);
    // The table goes with the arena, so it is not freed by itself and must not be read after this.
    arena.reset();
}

// Checks groups painted by the rasteriser against the same colours combined by hand. paint must
// run before direct, because it makes the colours that direct reads.
class BlendGroups : public RasterTest {
protected:
    // Background, then one shape of two colours and one of a third colour
    // under the stack, over edge columns [x1, 2 * width).
    MemoryCanvas* paint(int32_t factor, RBlendStack* stack, int16_t x1 = 0)
    {
        // The canvas is 4 x 1 pixels, while edges are given in subpixels: factor 2 puts the right
        // edge at 8 and the bottom at 2.
        MemoryCanvas* canvas = attachCanvas(4, 1, kPixelFormatArgb32, factor);
        const int16_t right = static_cast<int16_t>(4 * factor);
        const int16_t bottom = static_cast<int16_t>(factor);
        background = solid(0x40, 0x80, 0xC0, 255);
        c1 = solid(0, 0, 200, 255);
        c2 = solid(0, 100, 0, 128);
        c3 = solid(90, 0, 0, 100);
        // Within the first shape c1 lies under c2, the same order in which direct composites them.
        // c2 and c3 are translucent, so the colours below them still show in the result.
        c1->order = 1;
        c2->order = 2;
        c1->next = c2;
        for (RColor* c : {background, c1, c2, c3})
            c->setUp();
        // The background is added without a stack, which keeps it out of the group and makes it
        // the backdrop that the group is blended onto.
        rasterAddShape(&r, chain({line(0, 0, 0, bottom, background), line(right, 0, right, bottom, background)}),
                       background, nullptr, nullptr);
        rasterAddShape(&r, chain({line(x1, 0, x1, bottom, c1), line(right, 0, right, bottom, c1),
                                  line(x1, 0, x1, bottom, c2), line(right, 0, right, bottom, c2)}),
                       c1, nullptr, stack);
        rasterAddShape(&r, chain({line(x1, 0, x1, bottom, c3), line(right, 0, right, bottom, c3)}), c3, nullptr, stack);
        rasterFinishPass(&r);
        return canvas;
    }

    // The group composited into a cleared pixel, the layer's table applied,
    // then blended by the layer's mode over the background.
    RPixel direct(uint8_t mode, const ColorTransform* transform)
    {
        // The group starts transparent and is finished before the transform is applied. The
        // layer's table thus scales the combined alpha once, instead of scaling each colour before
        // it is composited.
        RPixel group{0, 0, 0, 0};
        for (RColor* c : {c1, c2, c3})
            group = overPixel(c->rgba, group);
        if (transform) {
            CallerStack stack({{mode, transform}});
            stack.get()->buildEntryTable(&r, 0);
            colorTransformApplyToSpan(stack.get()->entries[0]->table, &group, 1);
        }
        // blendPixel changes its second argument in place, so it works on a copy and the
        // background colour stays usable for later comparisons.
        RPixel result = background->rgba;
        blendPixel(&group, &result, mode, nullptr);
        return result;
    }

    // Packs a pixel as 0xAARRGGBB to compare with pixel32. Alpha is widened to unsigned first,
    // since 255 << 24 does not fit in a signed int.
    static uint32_t word(const RPixel& p) { return static_cast<uint32_t>(p.a) << 24 | p.r << 16 | p.g << 8 | p.b; }

    RColor* background = nullptr;
    RColor* c1 = nullptr;
    RColor* c2 = nullptr;
    RColor* c3 = nullptr;
};

TEST_F(BlendGroups, AMultiplyGroupEqualsTheGroupMultipliedIn)
{
    CallerStack layer({{kBlendMultiply, &kHalfAlpha}});
    MemoryCanvas* canvas = paint(1, layer.get());
    // The first shape pushed a normal entry that the second shape shares.
    EXPECT_EQ(layer.get()->count, 2);
    // The same pointer at index 1 shows that both shapes landed in one pushed layer, so they are
    // multiplied in together and not one after the other.
    EXPECT_EQ(c3->blendStack->layers[1], c1->blendStack->layers[1]);
    const uint32_t expected = word(direct(kBlendMultiply, &kHalfAlpha));
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(canvas->pixel32(x, 0), expected) << x;
    // Guards the loop above: had the group no effect, a canvas showing the bare background would
    // match as well.
    EXPECT_NE(expected, word(background->rgba));
}

TEST_F(BlendGroups, APartialPixelComposesTheGroupPerPixel)
{
    CallerStack layer({{kBlendMultiply, &kHalfAlpha}});
    // Factor 2 from edge column 1: pixel 0 holds the background on one
    // column and the group over it on the other.
    MemoryCanvas* canvas = paint(2, layer.get(), 1);
    const RPixel full = direct(kBlendMultiply, &kHalfAlpha);
    const RPixel bg = background->rgba;
    // At factor 2 a pixel has four samples, two columns by two rows, here two of each colour. The
    // shift divides by 4 and drops the fraction: 100 and 51 give 302 >> 2 = 75.
    const auto mean = [](uint16_t a, uint16_t b) { return static_cast<uint16_t>((2 * a + 2 * b) >> 2); };
    // Both halves stand on the opaque background, so alpha is simply 255.
    const RPixel half{mean(bg.b, full.b), mean(bg.g, full.g), mean(bg.r, full.r), 255};
    EXPECT_EQ(canvas->pixel32(0, 0), word(half));
    EXPECT_EQ(canvas->pixel32(1, 0), word(full));

    // blendGroupPixel itself, over the background pixel.
    RColor* stack[] = {c3, c2, c1};
    RPixel pixel = bg;
    EXPECT_EQ(blendGroupPixel(&r, stack, 3, 3, 0x00000003u, &pixel, -1), 0);
    EXPECT_EQ(pixel, full);
}

TEST_F(BlendGroups, AlphaAndEraseLayersWaitForTheAlphaLayersFlag)
{
    for (uint8_t mode : {kBlendAlpha, kBlendErase}) {
        CallerStack layer({{mode, nullptr}});
        MemoryCanvas* canvas = paint(1, layer.get());
        // While alphaLayers is 0 the group leaves no trace and the background stays as it was.
        EXPECT_EQ(canvas->pixel32(2, 0), word(background->rgba)) << int(mode);

        // A fresh stack is needed because painting pushes an entry onto the one it is given.
        CallerStack again({{mode, nullptr}});
        r.alphaLayers = 1;
        canvas = paint(1, again.get());
        EXPECT_EQ(canvas->pixel32(2, 0), word(direct(mode, nullptr))) << int(mode);
        // The next mode's first half expects the flag to be clear again.
        r.alphaLayers = 0;
    }
}

}  // namespace
}  // namespace raster_test
