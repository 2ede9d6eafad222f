// Distance-field text runs on the GPU against the software glyph-run
// painters: a run of 1,000 glyphs from 8 to 96 pixels (small cell classes,
// the 64-pixel class and large glyphs drawn alone) painted both ways over
// the same background; the pixels agree, and a repeated frame uploads
// nothing into the shared glyph texture.
#include "tests/render/gpu/FilterFixture.h"

#include "render/gpu/shapes/GlesGlyphImageCache.h"
#include "render/software/RDensityInfo.h"
#include "render/software/TextRunGpu.h"
#include "tests/render/gpu/SoftwarePass.h"
#include "tests/support/raster/GlyphImages.h"
#include "tests/support/raster/MemoryCanvas.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace gpu_test {
namespace {

constexpr int32_t kCanvasWidth = 1024;
constexpr uint32_t kBackground = 0xFFF0E8D0u;

// A soft disc of coverage, as distance-field glyphs come out: full inside,
// a ramp of a few pixels at the edge, a notch that differs per variant.
RGlyphImage* softGlyph(raster_test::GlyphImages& images, int32_t width, int32_t height, int32_t variant) {
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width)));
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    const double radius = std::min(width, height) / 2.0;
    const double ramp = std::max(1.5, radius / 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double dx = (x + 0.5 - cx) / (width / 2.0) * radius;
            const double dy = (y + 0.5 - cy) / (height / 2.0) * radius;
            double d = radius - std::sqrt(dx * dx + dy * dy);
            if (x % 4 == variant % 4) {
                d -= ramp / 2;
            }
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] =
                static_cast<uint8_t>(std::clamp(d / ramp * 255.0, 0.0, 255.0));
        }
    }
    return images.grey(width, rows);
}

struct Layout {
    std::vector<RGlyphRecord> glyphs;
    int32_t height = 0;
    int32_t large = 0;
    int32_t sixtyFour = 0;
};

// 1,000 glyphs packed in shelves across the canvas, none overlapping: every
// 100th and every 100th + 50 is a large glyph (96 x 90, 72 x 66), every
// 25th + 7 a 64 x 60 glyph, the rest small ones from 8 to 48 pixels; four
// variants of each size, colours cycling through opaque and translucent.
Layout layOut(raster_test::GlyphImages& images) {
    struct Size {
        int32_t width, height;
    };
    const Size small[] = {{8, 8}, {11, 9}, {14, 14}, {17, 12}, {21, 21}, {26, 20}, {33, 30}, {40, 36}, {48, 44}};
    const Size large[] = {{96, 90}, {72, 66}};
    const Size sixtyFour{64, 60};
    // Premultiplied colour words, as the painters take them.
    const uint32_t colours[] = {0xFF000000u, 0xFF2050C0u, 0xFFC03010u, 0x80104080u, 0xFF00A040u, 0xC0C0C0C0u};
    std::vector<std::vector<RGlyphImage*>> pool;
    std::vector<Size> sizes(std::begin(small), std::end(small));
    sizes.insert(sizes.end(), std::begin(large), std::end(large));
    sizes.push_back(sixtyFour);
    for (const Size& s : sizes) {
        pool.emplace_back();
        for (int32_t v = 0; v < 4; ++v) {
            pool.back().push_back(softGlyph(images, s.width, s.height, v));
        }
    }
    Layout layout;
    int32_t x = 0;
    int32_t y = 0;
    int32_t shelf = 0;
    for (int32_t i = 0; i < 1000; ++i) {
        size_t kind = static_cast<size_t>(i % 9);
        if (i % 100 == 0) {
            kind = 9;
        } else if (i % 100 == 50) {
            kind = 10;
        } else if (i % 25 == 7) {
            kind = 11;
        }
        RGlyphImage* image = pool[kind][static_cast<size_t>((i / 9) % 4)];
        if (x + image->width > kCanvasWidth) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        layout.glyphs.push_back(raster_test::glyphAt(static_cast<int16_t>(x), static_cast<int16_t>(y), image,
                                                     colours[static_cast<size_t>(i) % std::size(colours)]));
        layout.large += kind == 9 || kind == 10;
        layout.sixtyFour += image->width > 32 && image->width <= 64;
        x += image->width + 1;
        shelf = std::max(shelf, static_cast<int32_t>(image->height) + 1);
    }
    layout.height = y + shelf;
    return layout;
}

// The run painted by the software glyph-run painters into a memory canvas
// over the background, at one sample per pixel.
std::unique_ptr<raster_test::MemoryCanvas> paintRunInSoftware(const Layout& layout) {
    std::unique_ptr<RColor> colour;
    return paintInSoftware(
        kCanvasWidth, layout.height, kBackground,
        [&](RRaster* r) {
            colour = std::make_unique<RColor>(r, false);
            colour->setColorType(kColorGreyGlyphs);
            colour->blendMode = kColorNormalAlpha;
            auto* run = static_cast<RDensityInfo*>(colour->record);
            run->init();
            run->owner = r->player;
            for (const RGlyphRecord& glyph : layout.glyphs) {
                run->appendGlyph(&glyph, 0);
            }
            return colour.get();
        },
        [&] {
            // The images belong to the test, not to the run.
            static_cast<RDensityInfo*>(colour->record)->glyphCount = 0;
            colour.reset();
        });
}

class GlyphRunPixelsTest : public FilterRendererTest {
protected:
    // The run drawn by drawTextRunGpu into a target of the canvas's size at
    // one unit per pixel, over the background; GL rows (row 0 is y 0).
    Pixels drawOnGpu(RDensityInfo* run, int32_t height) {
        renderer->setUnitsPerPixel(1);
        TestTextureCanvas* target = offscreen(kCanvasWidth, height);
        EXPECT_TRUE(renderer->beginRender(target, 0, 0, kCanvasWidth, height));
        renderer->clear(kBackground, true, false, false);
        drawTextRunGpu(run, renderer.get());
        return finish(target);
    }
};

TEST_F(GlyphRunPixelsTest, AThousandGlyphRunMatchesTheSoftwarePaintersAndRepeatsWithoutUploads) {
    raster_test::GlyphImages images;
    const Layout layout = layOut(images);
    ASSERT_GT(layout.large, 0);
    ASSERT_GT(layout.sixtyFour, 0);
    const std::unique_ptr<raster_test::MemoryCanvas> expected = paintRunInSoftware(layout);

    RDensityInfo run;
    run.init();
    for (const RGlyphRecord& glyph : layout.glyphs) {
        run.appendGlyph(&glyph, 0);
    }
    const Pixels first = drawOnGpu(&run, layout.height);
    auto* cache = static_cast<GlesGlyphImageCache*>(renderer->glyphCache(&run));
    ASSERT_NE(cache, nullptr);

    // Every pixel, glyph or background, within 2 per channel of the
    // software canvas (both blend the same 8-bit coverage).
    int32_t worst = 0;
    int32_t inked = 0;
    for (int32_t y = 0; y < layout.height; ++y) {
        for (int32_t x = 0; x < kCanvasWidth; ++x) {
            const uint32_t want = expected->pixel32(x, y);
            const uint32_t got = at(first, kCanvasWidth, x, y);  // RGBA
            const int32_t channels[4][2] = {{static_cast<int32_t>(want >> 16 & 0xFF), static_cast<int32_t>(got >> 24)},
                                            {static_cast<int32_t>(want >> 8 & 0xFF), static_cast<int32_t>(got >> 16 & 0xFF)},
                                            {static_cast<int32_t>(want & 0xFF), static_cast<int32_t>(got >> 8 & 0xFF)},
                                            {static_cast<int32_t>(want >> 24), static_cast<int32_t>(got & 0xFF)}};
            int32_t d = 0;
            for (const auto& c : channels) {
                d = std::max(d, std::abs(c[0] - c[1]));
            }
            inked += want != kBackground;
            if (d > worst) {
                worst = d;
                if (d > 2) {
                    ADD_FAILURE() << "at " << x << "," << y << std::hex << " software " << want << " gpu " << got;
                }
            }
        }
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(inked, kCanvasWidth * layout.height / 4) << "the glyphs cover the canvas";

    // The second frame finds every cached glyph: the only uploads are the
    // large glyphs', which are drawn one at a time from their own texture.
    gl().clearTrace();
    const Pixels second = drawOnGpu(&run, layout.height);
    EXPECT_EQ(gl().countCalls("glTexSubImage2D"), static_cast<size_t>(layout.large));
    EXPECT_EQ(maxDifference(first, second), 0);
    run.glyphCount = 0;
    run.freeRun();
}

// Without large glyphs the repeated frame uploads nothing at all.
TEST_F(GlyphRunPixelsTest, ARepeatedFrameOfCachedGlyphsUploadsNothing) {
    raster_test::GlyphImages images;
    Layout layout = layOut(images);
    std::erase_if(layout.glyphs, [](const RGlyphRecord& g) { return g.image->width > 64 || g.image->height > 64; });
    RDensityInfo run;
    run.init();
    for (const RGlyphRecord& glyph : layout.glyphs) {
        run.appendGlyph(&glyph, 0);
    }
    drawOnGpu(&run, layout.height);
    const size_t firstUploads = gl().countCalls("glTexSubImage2D");
    EXPECT_GT(firstUploads, 0u);
    gl().clearTrace();
    drawOnGpu(&run, layout.height);
    EXPECT_EQ(gl().countCalls("glTexSubImage2D"), 0u);
    EXPECT_GT(gl().countCalls("glDrawElements"), 0u) << "and the batch is drawn";
    run.glyphCount = 0;
    run.freeRun();
}

}  // namespace
}  // namespace gpu_test
