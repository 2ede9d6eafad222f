// Glyph density runs and their painters: the run's arrays, styles and
// secondary records, image releases under the render spin lock, row
// selection and its reset when the run is queued again, greyscale and LCD
// compositing (plain, gamma-corrected, LCD filter modes), glyph colours
// painted through the paint driver, and the glyph-image helpers.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/GlyphImageHelpers.h"
#include "render/software/GlyphRunPainters.h"
#include "render/software/RDensityInfo.h"
#include "render/software/RasterPaint.h"
#include "render/software/TargetFormats.h"
#include "render/software/TempAlloc.h"
#include "tests/support/raster/GlyphImages.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

// A renderer that renders missing images as one given image and records
// whether the render spin lock was held.
class FakeRenderer final : public DistanceFieldGlyphRenderer {
public:
    explicit FakeRenderer(FakeRasterPlayer& player) : m_player(player) {}
    void releaseGlyphImage(RGlyphImage* image) override
    {
        released.push_back(image);
        lockedWhenReleasing = lockedWhenReleasing && m_player.spinLock.isLocked();
    }
    void retainGlyphImage(RGlyphImage*) override {}
    void renderGlyphImage(RDensityInfo*, RGlyphRecord* glyph) override
    {
        ++renders;
        lockedWhenRendering = m_player.spinLock.isLocked();
        glyph->image = rendered;
        glyph->hasImage = rendered ? 1 : 0;
    }
    std::vector<RGlyphImage*> released;
    bool lockedWhenReleasing = true;
    bool lockedWhenRendering = false;
    int32_t renders = 0;
    RGlyphImage* rendered = nullptr;

private:
    FakeRasterPlayer& m_player;
};

// lane' = T2[T1[L] + ((coverage x (T1[c] - T1[L])) >> 8)] for an opaque
// colour channel c.
uint16_t gammaLane(uint16_t l, int32_t coverage, int32_t c)
{
    const auto& t1 = gammaToLinear();
    const auto& t2 = gammaFromLinear();
    return t2[t1[l] + ((coverage * (t1[c] - t1[l])) >> 8)];
}

class GlyphRunTest : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        attachCanvas(32, 16, kPixelFormatArgb32, 1);
    }
    void TearDown() override
    {
        m_colours.clear();
        RasterTest::TearDown();
    }

    // A glyph colour of a kind with its run made ready (owner and
    // renderer set).
    RColor* glyphColour(uint8_t kind)
    {
        auto& colour = m_colours.emplace_back(std::make_unique<RColor>(&r, false));
        colour->setColorType(kind);
        colour->blendMode = kColorNormalAlpha;
        RDensityInfo* run = runOf(colour.get());
        run->init();
        run->owner = &player;
        run->renderer = &renderer;
        return colour.get();
    }
    static RDensityInfo* runOf(RColor* colour) { return static_cast<RDensityInfo*>(colour->record); }

    // Pixels [x1, x2) of a row composited over a given pixel.
    std::vector<RPixel> composite(RColor* colour, int32_t row, int32_t x1, int32_t x2, RPixel under)
    {
        r.pixelRow = row;
        std::vector<RPixel> pixels(static_cast<size_t>(x2 - x1), under);
        colour->setUp();
        colour->compositeSpan(colour, x1, x2, pixels.data());
        return pixels;
    }

    FakeRenderer renderer{player};
    GlyphImages images;

private:
    std::vector<std::unique_ptr<RColor>> m_colours;
};

TEST_F(GlyphRunTest, TheThirtyThirdGlyphGrowsTheRunTo64)
{
    RDensityInfo* run = runOf(glyphColour(kColorGreyGlyphs));
    EXPECT_EQ(run->glyphCapacity, 32);
    EXPECT_EQ(run->itemCapacity, 8);
    EXPECT_EQ(run->styleCapacity, 2);
    EXPECT_EQ(run->currentRow, kNoGlyphRow);
    for (int16_t i = 0; i < 33; ++i) {
        const RGlyphRecord glyph = glyphAt(i, static_cast<int16_t>(100 - i), nullptr, 0xFF000000u);
        run->appendGlyph(&glyph, static_cast<uint16_t>(i % 3));
    }
    EXPECT_EQ(run->glyphCount, 33);
    EXPECT_EQ(run->glyphCapacity, 64);
    for (int32_t i = 0; i < 33; ++i) {
        EXPECT_EQ(run->glyphAt(i)->left, i);
        EXPECT_EQ(run->glyphIndex[i].key, 100 - i);
        EXPECT_EQ(run->glyphAt(i)->styleIndex, i % 3);
    }
    EXPECT_EQ(run->glyphAt(40)->image, nullptr);
    run->reserveGlyphs(100);
    EXPECT_EQ(run->glyphCapacity, 133);
    EXPECT_EQ(run->glyphAt(32)->left, 32);
}

TEST_F(GlyphRunTest, EqualStylesShareAnIndex)
{
    RDensityInfo* run = runOf(glyphColour(kColorGreyGlyphs));
    const RGlyphRecord glyph = glyphAt(0, 0, nullptr, 0);
    RGlyphStyle style = kDefaultGlyphStyle;
    style.size = 12.0f;
    run->findOrAddStyle(&glyph, style);
    run->findOrAddStyle(&glyph, style);
    RGlyphStyle other = style;
    int marker = 0;
    other.pointer = &marker;
    run->findOrAddStyle(&glyph, other);
    RGlyphStyle third = style;
    third.values[4] = 1.0f;
    run->findOrAddStyle(&glyph, third);
    EXPECT_EQ(run->styleCount, 3);
    EXPECT_EQ(run->styleCapacity, 4);
    EXPECT_EQ(run->styles[3], kDefaultGlyphStyle);
    EXPECT_EQ(run->glyphAt(0)->styleIndex, 0);
    EXPECT_EQ(run->glyphAt(1)->styleIndex, 0);
    EXPECT_EQ(run->glyphAt(2)->styleIndex, 1);
    EXPECT_EQ(run->glyphAt(3)->styleIndex, 2);
}

TEST_F(GlyphRunTest, SecondaryRecordsGrowByDoubling)
{
    RDensityInfo* run = runOf(glyphColour(kColorGreyGlyphs));
    for (uint16_t i = 0; i < 9; ++i) {
        RGlyphShapeRecord record{};
        record.glyphIndex = i;
        run->appendSecondary(&record);
    }
    EXPECT_EQ(run->secondaryCapacity, 16);
    EXPECT_EQ(run->secondaries[8].glyphIndex, 8);
}

TEST_F(GlyphRunTest, ImagesAreReleasedUnderTheRenderSpinLock)
{
    RDensityInfo* run = runOf(glyphColour(kColorGreyGlyphs));
    // An empty run only resets its counts.
    run->itemCount = 3;
    run->releaseGlyphImages();
    EXPECT_TRUE(renderer.released.empty());
    EXPECT_EQ(run->itemCount, 0);
    RGlyphImage* a = images.grey(1, {{9}});
    RGlyphImage* b = images.grey(1, {{9}});
    const RGlyphRecord first = glyphAt(0, 0, a, 0);
    const RGlyphRecord second = glyphAt(0, 0, b, 0);
    run->appendGlyph(&first, 0);
    run->appendGlyph(&second, 0);
    RGlyphShapeRecord shape{};
    run->appendSecondary(&shape);
    run->releaseGlyphImages();
    EXPECT_EQ(renderer.released, (std::vector<RGlyphImage*>{a, b}));
    EXPECT_TRUE(renderer.lockedWhenReleasing);
    EXPECT_FALSE(player.spinLock.isLocked());
    EXPECT_EQ(run->glyphCount, 0);
    EXPECT_EQ(run->secondaryCount, 0);
    EXPECT_EQ(run->glyphs[0].image, nullptr);
    EXPECT_EQ(run->glyphs[0].hasImage, 0);
    // Without an owner nothing is released.
    run->appendGlyph(&first, 0);
    run->owner = nullptr;
    run->releaseGlyphImages();
    EXPECT_EQ(renderer.released.size(), 2u);
}

TEST_F(GlyphRunTest, FreeingARunReleasesItsImagesAndArrays)
{
    RColor* colour = glyphColour(kColorLcdGlyphs);
    RDensityInfo* run = runOf(colour);
    RGlyphImage* image = images.grey(1, {{1}});
    const RGlyphRecord glyph = glyphAt(0, 0, image, 0);
    run->appendGlyph(&glyph, 0);
    run->freeRun();
    EXPECT_EQ(renderer.released, (std::vector<RGlyphImage*>{image}));
    EXPECT_EQ(run->glyphs, nullptr);
    EXPECT_EQ(run->glyphCapacity, 0);
    EXPECT_EQ(run->items, nullptr);
    // A colour dropping its run frees it too (checked by the leak checker).
    glyphColour(kColorGreyGlyphs);
}

TEST(TextColourClass, BrightnessClasses)
{
    EXPECT_EQ(textColourClass(0xFFFFFF), 7);
    EXPECT_EQ(textColourClass(0x000000), 1);
    EXPECT_EQ(textColourClass(0x0000FE), 1);  // 254
    EXPECT_EQ(textColourClass(0x0000FF), 2);  // 255
    EXPECT_EQ(textColourClass(0x550000), 2);  // 255 (3 x 85): not below 255
    EXPECT_EQ(textColourClass(0x00FF00), 5);  // 1530
    EXPECT_EQ(textColourClass(0x7F7F7F), 3);  // 10 x 127 = 1270
    EXPECT_EQ(textColourClass(0xFFFF00), 7);  // 2295
}

TEST_F(GlyphRunTest, OpaqueBlueOnWhiteGivesTheFlooredLanes)
{
    RColor* colour = glyphColour(kColorGreyGlyphs);
    RDensityInfo* run = runOf(colour);
    const RGlyphRecord glyph = glyphAt(4, 2, images.grey(1, {{255}}), 0xFF0000FFu);
    run->appendGlyph(&glyph, 0);
    const auto out = composite(colour, 2, 4, 5, RPixel{255, 255, 255, 255});
    EXPECT_EQ(out[0], (RPixel{255, 1, 1, 255}));
}

TEST_F(GlyphRunTest, GammaGreyCompositingOnOpaqueAndTranslucentPixels)
{
    RColor* colour = glyphColour(kColorGreyGlyphs);
    RDensityInfo* run = runOf(colour);
    RGlyphRecord glyph = glyphAt(0, 0, images.grey(2, {{128, 0}}), 0xFF000000u);
    glyph.gamma = 1;
    glyph.colourClass = 1;
    run->appendGlyph(&glyph, 0);
    // Opaque destination: in linear space, black over white at half
    // coverage; zero coverage leaves the pixel.
    const auto opaque = composite(colour, 0, 0, 2, RPixel{255, 255, 255, 255});
    const uint16_t lane = gammaLane(255, 128, 0);
    EXPECT_EQ(opaque[0], (RPixel{lane, lane, lane, 255}));
    EXPECT_EQ(opaque[1], (RPixel{255, 255, 255, 255}));
    // A translucent destination takes the plain formula with the class's
    // coverage table.
    const auto translucent = composite(colour, 0, 0, 1, RPixel{100, 100, 100, 200});
    const int32_t c = coverageTable(1)[128];
    EXPECT_EQ(c, 82);
    const uint16_t expected = static_cast<uint16_t>(100 + ((c * (0 - ((255 * 100) >> 8))) >> 8));
    EXPECT_EQ(translucent[0].b, expected);
    EXPECT_EQ(translucent[0].a, 200 + ((c * (255 - ((255 * 200) >> 8))) >> 8));
}

TEST_F(GlyphRunTest, AnLcdPixelWithZeroCoverageStillPassesThroughTheGammaTables)
{
    RColor* colour = glyphColour(kColorLcdGlyphs);
    RDensityInfo* run = runOf(colour);
    RGlyphRecord glyph = glyphAt(0, 0, images.lcd({{0, 0, 0}}), 0xFF000000u);
    glyph.gamma = 1;
    run->appendGlyph(&glyph, 0);
    const auto out = composite(colour, 0, 0, 1, RPixel{10, 20, 30, 255});
    const auto& t1 = gammaToLinear();
    const auto& t2 = gammaFromLinear();
    EXPECT_EQ(out[0], (RPixel{t2[t1[10]], t2[t1[20]], t2[t1[30]], 255}));
    EXPECT_NE(out[0].b, 10);
}

TEST_F(GlyphRunTest, LcdCompositingOfThePlainForm)
{
    RColor* colour = glyphColour(kColorLcdGlyphs);
    RDensityInfo* run = runOf(colour);
    // Red coverage 255 only: a red fringe, alpha unchanged; a pixel of
    // zero coverage (run byte 0) changes nothing in the plain form.
    const RGlyphRecord glyph = glyphAt(0, 0, images.lcd({{255, 0, 0}, {0, 0, 0}, {0, 0, 255}}, {0, 0, 0}), 0xFF000000u);
    run->appendGlyph(&glyph, 0);
    const auto out = composite(colour, 0, 0, 3, RPixel{200, 200, 200, 200});
    EXPECT_EQ(out[0], (RPixel{200, 200, static_cast<uint16_t>(200 + ((255 * (0 - ((255 * 200) >> 8))) >> 8)), 200}));
    EXPECT_EQ(out[1], (RPixel{200, 200, 200, 200}));
    EXPECT_EQ(out[2].b, 200 + ((255 * (0 - ((255 * 200) >> 8))) >> 8));
}

// A three-pixel LCD glyph, black on white with gamma, composited under
// filter modes 1 and 2 onto a span one pixel longer. Coverages (red,
// green, blue): p0 (0, 0, 200), p1 (100, 150, 50), p2 (60, 0, 90).
TEST_F(GlyphRunTest, LcdFilterModesShiftTheSubPixels)
{
    const std::vector<std::array<uint8_t, 3>> pixels = {{0, 0, 200}, {100, 150, 50}, {60, 0, 90}};
    const auto run = [&](uint8_t mode) {
        RColor* colour = glyphColour(kColorLcdGlyphs);
        RGlyphRecord glyph = glyphAt(0, 0, images.lcd(pixels), 0xFF000000u);
        glyph.gamma = 1;
        glyph.lcdFilter = mode;
        runOf(colour)->appendGlyph(&glyph, 0);
        return composite(colour, 0, 0, 4, RPixel{255, 255, 255, 255});
    };
    // The coverage each lane (blue, green, red) gets, pixel by pixel.
    const auto lanes = [](int32_t blue, int32_t green, int32_t red) {
        return RPixel{gammaLane(255, blue, 0), gammaLane(255, green, 0), gammaLane(255, red, 0), 255};
    };
    // Mode 1: red from the left neighbour's blue, green from red, blue from
    // green; the pixel after the image takes red from the last blue.
    const auto one = run(1);
    EXPECT_EQ(one[0], lanes(0, 0, 0));
    EXPECT_EQ(one[1], lanes(150, 100, 200));
    EXPECT_EQ(one[2], lanes(0, 60, 50));
    EXPECT_EQ(one[3], lanes(0, 0, 90));
    EXPECT_EQ(one[3].b, 255);
    // Mode 2: red from the left neighbour's green, green from its blue,
    // blue from red; after the image red and green from the last pixel.
    const auto two = run(2);
    EXPECT_EQ(two[0], lanes(0, 0, 0));
    EXPECT_EQ(two[1], lanes(100, 200, 0));
    EXPECT_EQ(two[2], lanes(60, 50, 150));
    EXPECT_EQ(two[3], lanes(0, 90, 0));
}

TEST_F(GlyphRunTest, LcdFilterModeOneReachesIntoAnEmptyPixel)
{
    RColor* colour = glyphColour(kColorLcdGlyphs);
    // p0 drawn with blue 80, p1 empty (its run byte 0 would composite it
    // anyway; here 5, so it is processed only for the light of p0).
    RGlyphRecord glyph = glyphAt(0, 0, images.lcd({{0, 0, 80}, {0, 0, 0}, {0, 0, 0}}, {0, 5, 4}), 0xFF000000u);
    glyph.gamma = 1;
    glyph.lcdFilter = 1;
    runOf(colour)->appendGlyph(&glyph, 0);
    const auto out = composite(colour, 0, 0, 3, RPixel{255, 255, 255, 255});
    EXPECT_EQ(out[1].r, gammaLane(255, 80, 0));
    EXPECT_EQ(out[2], (RPixel{255, 255, 255, 255}));
}

TEST_F(GlyphRunTest, SpansFindTheGlyphsOfTheirRow)
{
    RColor* colour = glyphColour(kColorGreyGlyphs);
    RDensityInfo* run = runOf(colour);
    RGlyphImage* block = images.grey(3, {{255, 255, 255}, {255, 255, 255}});
    // Glyphs at rows 0..1 (x 10) and 4..5 (x 2 and x 20), appended out of
    // order: the index is sorted when the colour is queued.
    const RGlyphRecord late = glyphAt(20, 4, block, 0xFFFF0000u);
    const RGlyphRecord early = glyphAt(10, 0, block, 0xFF00FF00u);
    const RGlyphRecord left = glyphAt(2, 4, block, 0xFF0000FFu);
    run->appendGlyph(&late, 0);
    run->appendGlyph(&early, 0);
    run->appendGlyph(&left, 0);
    rasterAddShape(&r, nullptr, colour, nullptr, nullptr);
    EXPECT_EQ(run->resetFlag, 1);
    EXPECT_EQ(run->glyphAt(0)->top, 0);
    // A span left of every glyph composites nothing before the first one.
    auto out = composite(colour, 1, 0, 16, RPixel{0, 0, 0, 0});
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(out[x], (RPixel{0, 0, 0, 0})) << x;
    // Full coverage over transparent: the shifts floor 255 x 255 to 254.
    EXPECT_EQ(out[10], (RPixel{0, 254, 0, 254}));
    EXPECT_EQ(out[13], (RPixel{0, 0, 0, 0}));
    EXPECT_EQ(run->currentRow, 1);
    // Row 4: the two glyphs there, in x order.
    out = composite(colour, 4, 0, 24, RPixel{0, 0, 0, 0});
    EXPECT_EQ(out[2].b, 254);
    EXPECT_EQ(out[21].r, 254);
    EXPECT_EQ(out[10], (RPixel{0, 0, 0, 0}));
    EXPECT_EQ(run->itemCount, 2);
    // A row above the current one starts the selection over.
    out = composite(colour, 0, 0, 16, RPixel{0, 0, 0, 0});
    EXPECT_EQ(run->glyphCursor, 0);
    EXPECT_EQ(out[11].g, 254);
}

TEST_F(GlyphRunTest, MissingImagesAreRenderedUnderTheSpinLock)
{
    RColor* colour = glyphColour(kColorGreyGlyphs);
    RDensityInfo* run = runOf(colour);
    renderer.rendered = images.grey(1, {{255}});
    const RGlyphRecord glyph = glyphAt(3, 0, nullptr, 0xFFFFFFFFu);
    run->appendGlyph(&glyph, 0);
    const auto out = composite(colour, 0, 0, 8, RPixel{0, 0, 0, 0});
    EXPECT_EQ(renderer.renders, 1);
    EXPECT_TRUE(renderer.lockedWhenRendering);
    EXPECT_EQ(out[3], (RPixel{254, 254, 254, 254}));
}

TEST_F(GlyphRunTest, RefillingAQueuedRunRebuildsTheRowItSelectedLast)
{
    RColor* colour = glyphColour(kColorGreyGlyphs);
    RDensityInfo* run = runOf(colour);
    RGlyphImage* dot = images.grey(1, {{255}});
    for (int16_t x = 0; x < 2; ++x) {
        const RGlyphRecord glyph = glyphAt(x, 10, dot, 0xFF0000FFu);
        run->appendGlyph(&glyph, 0);
    }
    rasterAddShape(&r, nullptr, colour, nullptr, nullptr);
    auto out = composite(colour, 10, 0, 8, RPixel{0, 0, 0, 0});
    EXPECT_EQ(out[1].b, 254);
    // The next filling outgrows the records (the old arrays are freed) and
    // the run is queued again; row 10 is painted again.
    for (int16_t x = 0; x < 40; ++x) {
        const RGlyphRecord glyph = glyphAt(static_cast<int16_t>(x + 4), 10, dot, 0xFF00FF00u);
        run->appendGlyph(&glyph, 0);
    }
    ASSERT_GT(run->glyphCapacity, 32);
    rasterAddShape(&r, nullptr, colour, nullptr, nullptr);
    EXPECT_EQ(run->currentRow, kNoGlyphRow);
    out = composite(colour, 10, 0, 8, RPixel{0, 0, 0, 0});
    EXPECT_EQ(out[1], (RPixel{0, 0, 0, 0}));
    EXPECT_EQ(out[5].g, 254);
}

TEST_F(GlyphRunTest, AWorkerCloneHasItsOwnRowSelection)
{
    RColor* colour = glyphColour(kColorGreyGlyphs);
    RDensityInfo* run = runOf(colour);
    RGlyphImage* tall = images.grey(1, std::vector<std::vector<uint8_t>>(12, {255}));
    for (int16_t x = 0; x < 12; ++x) {
        const RGlyphRecord glyph = glyphAt(x, 0, tall, 0xFF0000FFu);
        run->appendGlyph(&glyph, 0);
    }
    TempAlloc arena;
    RRaster worker{};
    worker.tempAlloc = &arena;
    worker.threadSlot = 0;
    auto* clone = ::new (arena.alloc(sizeof(RDensityInfoClone))) RDensityInfoClone(&worker, run);
    EXPECT_EQ(clone->glyphs, run->glyphs);
    EXPECT_EQ(clone->owner, run->owner);
    EXPECT_EQ(clone->currentRow, kNoGlyphRow);
    EXPECT_EQ(clone->itemCapacity, 8);
    run->selectRow(3);
    clone->selectRow(11);
    EXPECT_EQ(run->currentRow, 3);
    EXPECT_EQ(clone->currentRow, 11);
    EXPECT_EQ(clone->itemCount, 12);  // grown in the arena
    EXPECT_GE(clone->itemCapacity, 13);
    EXPECT_EQ(run->itemCount, 12);
}

TEST_F(GlyphRunTest, GlyphColoursPaintThroughTheDriver)
{
    for (const int32_t factor : {1, 2}) {
        MemoryCanvas* canvas = attachCanvas(16, 8, kPixelFormatArgb32, factor);
        RColor* colour = glyphColour(kColorGreyGlyphs);
        const RGlyphRecord glyph = glyphAt(3, 2, images.grey(2, {{255, 128}}), 0xFF0000FFu);
        runOf(colour)->appendGlyph(&glyph, 0);
        colour->setUp();
        rasterFillBackground(&r, SRGB{0xFFFFFFFF});
        const int16_t f = static_cast<int16_t>(factor);
        REdge* edges = chain({line(0, 0, 0, static_cast<int16_t>(8 * f), colour),
                              line(static_cast<int16_t>(16 * f), 0, static_cast<int16_t>(16 * f),
                                   static_cast<int16_t>(8 * f), colour)});
        rasterAddShape(&r, edges, colour, nullptr, nullptr);
        rasterFinishPass(&r);
        EXPECT_EQ(canvas->pixel32(3, 2), 0xFF0101FFu) << factor;
        EXPECT_EQ(canvas->pixel32(2, 2), 0xFFFFFFFFu) << factor;
        EXPECT_EQ(canvas->pixel32(3, 3), 0xFFFFFFFFu) << factor;
        const uint32_t half = canvas->pixel32(4, 2);
        EXPECT_EQ(half & 0xFF, 0xFFu) << factor;
        EXPECT_LT((half >> 8) & 0xFF, 0xFFu) << factor;
    }
}

TEST(GlyphImageHelpers, LcdEmptyRunsCountTheEmptyPixelsToTheNext)
{
    // [empty, empty, drawn, empty, empty] as copied: drawn pixels carry 255.
    const uint8_t rendered[15] = {0, 0, 0, 0, 0, 0, 9, 8, 7, 0, 0, 0, 0, 0, 0};
    uint32_t words[5];
    glyphImageCopy(nullptr, RenderedGlyphBitmap{5, 1, 15, rendered}, true, 0, reinterpret_cast<uint8_t*>(words));
    EXPECT_EQ(words[2], 0xFF090807u);
    EXPECT_EQ(words[0], 0u);
    RGlyphImage image{5, 1, kGlyphImageLcd, reinterpret_cast<uint8_t*>(words)};
    lcdImageMarkEmptyRuns(nullptr, &image);
    const uint32_t runs[5] = {words[0] >> 24, words[1] >> 24, words[2] >> 24, words[3] >> 24, words[4] >> 24};
    EXPECT_EQ(std::vector<uint32_t>(runs, runs + 5), (std::vector<uint32_t>{1, 0, 0, 255, 255}));
    EXPECT_EQ(words[2], 0x00090807u);
    // Greyscale images go through the class's coverage table.
    const uint8_t grey[4] = {0, 128, 255, 64};
    uint8_t out[4];
    glyphImageCopy(nullptr, RenderedGlyphBitmap{2, 2, 2, grey}, false, 7, out);
    EXPECT_EQ(out[1], coverageTable(7)[128]);
    EXPECT_EQ(out[1], 162);
    glyphImageCopy(nullptr, RenderedGlyphBitmap{2, 2, 2, grey}, false, 0, out);
    EXPECT_EQ(out[3], 64);
}

TEST(GlyphImageHelpers, CoverageTablesPassThroughTheirSamples)
{
    for (int32_t k = 1; k <= 7; ++k) {
        const auto& table = coverageTable(k);
        EXPECT_EQ(table[0], 0);
        EXPECT_EQ(table[255], 255);
        for (int i = 1; i < 256; ++i)
            EXPECT_GE(table[i], table[i - 1]) << k << " " << i;
    }
    EXPECT_EQ(coverageTable(1)[64], 38);
    EXPECT_EQ(coverageTable(4)[240], 241);
    EXPECT_EQ(coverageTable(7)[1], 7);
}

TEST(GlyphImageHelpers, GlyphKeyHashAndKeys)
{
    uint32_t hash = 0;
    glyphKeyHash(reinterpret_cast<const uint8_t*>("abc"), 3, &hash);
    EXPECT_EQ(hash, 0x1D272C17u);
    uint32_t other = 0;
    glyphKeyHash(reinterpret_cast<const uint8_t*>("abcd"), 4, &other);
    EXPECT_NE(other, hash);

    GlyphCacheKey key{};
    const float parameters[5] = {1.0f, 0.5f, -0.25f, 0.0f, 2.0f};
    int font = 0;
    glyphKeyTransformed(&key, 0x123456u, 0x7F, &font, 42, 1.5f, 0.25f, parameters, 0x12345, 3);
    EXPECT_EQ(key.words[0], 0x1234567Fu);
    EXPECT_EQ(key.words[2], 42u);
    // q = 0.25 in the low half, p = 1.5 (0x18000) shifted into the high
    // half of a 32-bit word.
    EXPECT_EQ(key.words[3], 0x80004000u);
    EXPECT_EQ(key.words[6], static_cast<uint32_t>(-0x4000));
    EXPECT_EQ(key.words[9], 0x32345u);
    EXPECT_EQ(key.words[10], 1u);
    MATRIX m{};
    m._fixed = {0x10000, 2, 3, 0x20000};
    m.tx = 0x12;
    m.ty = -1;
    glyphKeyMatrix(&key, 5, true, &font, 7, m, 99, 4, 6);
    EXPECT_EQ(key.words[0], 0x10105u);
    EXPECT_EQ(key.words[3], 0x12FFFFu);
    EXPECT_EQ(key.words[7], 0x20000u);
    EXPECT_EQ(key.words[8], 99u);
    EXPECT_EQ(key.words[9], 0x60004u);
    ShortGlyphKey small{};
    glyphKeyShort(&small, &font, 9, 12.5f);
    EXPECT_EQ(small.valid, 1);
    EXPECT_EQ(small.size, 12 * 65536 + 32768);
}

TEST(GlyphImageHelpers, CsmCutoffsBetweenTwoSizes)
{
    const auto row = [](float size, uint32_t colorType, float inside, float outside) {
        return pellior::CSMRow{{}, size, colorType, inside, outside, 1.0f, 0, 0};
    };
    const pellior::CSMRow table[] = {
        row(10.0f, 0, 0.1f, 0.5f), row(20.0f, 0, 0.3f, 1.0f), row(10.0f, 0, 0.2f, 0.6f),
        row(20.0f, 0, 0.9f, 0.9f), row(15.0f, 1, 0.0f, 0.0f),
    };
    const pellior::CSMRow* rows[] = {&table[0], &table[1], &table[2], &table[3], &table[4]};
    const pellior::CSMRow* lower = nullptr;
    const pellior::CSMRow* upper = nullptr;
    csmFindBracket(rows, 5, 15.0f, 0, &lower, &upper);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(lower, &table[2]);  // a later equal size replaces an earlier one
    EXPECT_EQ(upper, &table[1]);  // the first of equal sizes stays
    pellior::CSMRow out{};
    const pellior::CSMRow ten = row(10.0f, 0, 0.1f, 0.5f);
    const pellior::CSMRow twenty = row(20.0f, 0, 0.3f, 1.0f);
    pellior::CSMSettings settings(nullptr, 0);
    csmInterpolate(settings, 15.0f, &out, &ten, &twenty);
    EXPECT_FLOAT_EQ(out.adjustedOutside, 0.75f);
    EXPECT_FLOAT_EQ(out.adjustedInside, 0.2f);
    // Sharpness and thickness are clamped, then scale with the size.
    settings.sharpness = 1000.0f;
    settings.thickness = 100.0f;
    csmInterpolate(settings, 15.0f, &out, &ten, nullptr);
    EXPECT_FLOAT_EQ(out.adjustedOutside, 0.5f + 15.0f * (0.5f * 0.04f - 0.01f));
    settings.sharpness = -100.0f;
    settings.thickness = 0.0f;
    settings.fixedOffsets = true;
    csmInterpolate(settings, 10.0f, &out, nullptr, &twenty);
    EXPECT_FLOAT_EQ(out.adjustedInside, 10.0f * (-0.5f * -0.01f));
}

}  // namespace
}  // namespace raster_test
