// Device-font text of a classic text field on the GPU: the field's real
// device (CTEDevice over the DejaVu faces, from the program's own fontconfig
// file) in GPU mode renders each run once into its CPU canvas through a
// rasteriser pass of its own, and the run is drawn from that coverage as a
// text image at 4 units per pixel: every pixel is the canvas's coverage
// times the colour. Also: runs drawn again upload nothing, the colour
// transform tints the quad, a new font is looked up after the device
// resolves another format, and the cache goes with the renderer's resources
// and with the device.
#include "tests/render/gpu/RendererFixture.h"

#include "player/display/context/DisplayContext.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "render/gpu/context/DeviceTextImages.h"
#include "render/software/RasterGlobals.h"
#include "tests/support/display/TestDisplayPlayer.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "tests/support/text/PrivateFontConfig.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/text/classic/ClassicTextTest.h"
#include "text/classic/CTEDevice.h"
#include "text/classic/CTETextServices.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gpu_test {
namespace {

const auto* const kDejaVuEnvironment =
    ::testing::AddGlobalTestEnvironment(tyk::test::PrivateFontConfig::dejaVu("zinth-gpu-text-fonts-"));

constexpr int32_t kUnitsPerPixel = 4;
constexpr int32_t kCanvasWidth = 512;
constexpr int32_t kCanvasHeight = 96;

struct Rgba {
    int32_t c[4];
};

class DeviceTextImagesTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Krgc::GCHeapConfig config;
        config.heapLimit = Krgc::kNoHardLimit;
        config.heapSoftLimit = 0;
        ASSERT_TRUE(Krgc::GCHeap::initInstance(config));
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
        rasterPlayer = std::make_unique<raster_test::FakeRasterPlayer>();
        rasterPlayer->processors = 1;
        rasterPlayer->version = 10;
        globals = std::make_unique<RasterGlobals>(rasterPlayer.get());
        rasterPlayer->globals = globals.get();
        renderer->setUnitsPerPixel(kUnitsPerPixel);

        device = new CTEDevice(&fontCache);
        ECharFormat format;
        format.set("DejaVu Sans", -20 * 20, 0, 0xFF000000u, kVersion);
        field = new (gc) RichEdit(&services, device, &format, 0);
        images = DeviceTextImages::attach(
            device, std::make_unique<raster_test::MemoryCanvas>(kCanvasWidth, kCanvasHeight, 8), rasterPlayer.get(),
            kUnitsPerPixel);
        images->setRenderer(renderer.get());
    }
    void TearDown() override {
        if (gc) {
            // The field deletes its device, which tears its text images down.
            delete field;
            releaseTextServices();
            globals->destroyWorkerPool();
            rasterPlayer->globals = nullptr;
            globals.reset();
            rasterPlayer.reset();
            delete gc;
            Krgc::GCHeap::destroyInstance();
        }
        RendererTest::TearDown();
    }

    static std::vector<EChar> cells(const std::u16string& text) {
        std::vector<EChar> out(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            out[i].code = static_cast<uint16_t>(text[i]);
        }
        return out;
    }

    // Draws a run in a format with the device, as the field's drawing does
    // (inside a drawing section, the format applied first).
    void drawRun(const std::u16string& text, int32_t pixels, uint32_t flags, int32_t x, int32_t y, uint32_t colour) {
        ECharFormat format;
        format.set("DejaVu Sans", -pixels * 20, flags, colour, kVersion);
        EDrawingSection section(device);
        format.applyToDevice(device, kVersion);
        ASSERT_TRUE(device->uiFont) << "DejaVu Sans resolves";
        const std::vector<EChar> run = cells(text);
        device->drawText(x, y, run.data(), static_cast<int>(run.size()), colour, kVersion);
    }

    // A cleared offscreen target of the renderer with a run drawn on it;
    // answers its RGBA texels.
    std::vector<uint8_t> drawnOnTarget(const std::u16string& text, int32_t pixels, uint32_t flags, int32_t x,
                                       int32_t y, uint32_t colour, int32_t width, int32_t height) {
        TestTextureCanvas*& target = targets[{width, height}];
        if (!target) {
            target = offscreen(width, height);
        }
        EXPECT_TRUE(renderer->beginRender(target, 0, 0, width, height));
        renderer->clear(0, true, false, false);
        drawRun(text, pixels, flags, x, y, colour);
        renderer->endRender();
        return target->readTexels();
    }

    // The device canvas's pixel (premultiplied 0xAARRGGBB).
    uint32_t canvasPixel(int32_t x, int32_t y) const {
        return static_cast<raster_test::MemoryCanvas*>(images->canvas())->pixel32(x, y);
    }

    // What a pixel of coverage cover becomes in colour (ARGB, alpha as the
    // colour's), premultiplied over a transparent target.
    static Rgba expected(uint32_t colour, int32_t cover) {
        const double a = (colour >> 24) / 255.0 * cover / 255.0;
        const auto channel = [&](int shift) { return static_cast<int32_t>(std::lround((colour >> shift & 0xFF) * a)); };
        return Rgba{{channel(16), channel(8), channel(0), static_cast<int32_t>(std::lround(255 * a))}};
    }

    // Compares a drawn target with the run's image in the device canvas:
    // the image (its top left at (left, top) on the target) is the canvas's
    // block at its origin. Answers the inked pixels.
    int32_t compareWithCanvas(const std::vector<uint8_t>& texels, int32_t width, int32_t height, const TextImage& image,
                              int32_t left, int32_t top, uint32_t colour) {
        int32_t inked = 0;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const int32_t ix = x - left;
                const int32_t iy = y - top;
                int32_t cover = 0;
                if (ix >= 0 && iy >= 0 && ix < image.width() && iy < image.height()) {
                    const uint32_t p = canvasPixel(ix, iy);
                    cover = static_cast<int32_t>(p >> 24);
                    // White glyphs: every channel is the coverage.
                    EXPECT_EQ(p, cover * 0x01010101u) << ix << "," << iy;
                }
                inked += cover > 0;
                const Rgba want = expected(colour, cover);
                const uint8_t* got = &texels[static_cast<size_t>(y * width + x) * 4];
                for (int c = 0; c < 4; ++c) {
                    if (std::abs(got[c] - want.c[c]) > 1) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << int(got[c])
                                      << " for coverage " << cover << ", want " << want.c[c];
                        return inked;
                    }
                }
            }
        }
        return inked;
    }

    static constexpr int kVersion = 10;
    Krgc::GC* gc = nullptr;
    std::unique_ptr<raster_test::FakeRasterPlayer> rasterPlayer;
    std::unique_ptr<RasterGlobals> globals;
    classic_text_test::FakeFieldServices services;
    DeviceFontCache fontCache;
    CTEDevice* device = nullptr;
    RichEdit* field = nullptr;
    DeviceTextImages* images = nullptr;
    // Targets by size, made once: making one uploads its texture.
    std::map<std::pair<int32_t, int32_t>, TestTextureCanvas*> targets;
};

// The acceptance row: DejaVu Sans runs at several sizes and styles, drawn
// from their images, equal the device canvas's coverage times the colour.
TEST_F(DeviceTextImagesTest, ARunDrawnFromItsImageIsTheCanvasCoverageTimesTheColour) {
    struct Case {
        const char16_t* text;
        int32_t pixels;
        uint32_t flags;
        uint32_t colour;
    };
    const Case cases[] = {
        {u"Typography, kerning & hinting", 12, 0, 0xFF3080C0u},
        {u"Hamburgefonstiv 0123456789", 20, 0, 0xFF000000u},
        {u"Wave AVA {[()]} @ jjj", 32, kCharFormatBold, 0xFFE01020u},
        {u"\u00c9t\u00e9 \u00e0 na\u00efve \u0141\u00f3d\u017a", 24, kCharFormatItalic, 0xFF10A040u},
        {u"gy", 60, kCharFormatBold | kCharFormatItalic, 0xFFFFFFFFu},
    };
    constexpr int32_t kW = 480;
    constexpr int32_t kH = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pixels) + " px, flags " + std::to_string(c.flags));
        const int32_t x = 7;
        const int32_t y = 70;
        const std::vector<uint8_t> texels = drawnOnTarget(c.text, c.pixels, c.flags, x, y, c.colour, kW, kH);
        ASSERT_NE(images->cache(), nullptr);
        const TextImage* image = images->cache()->mruHead();
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->clipped);
        EXPECT_EQ(image->originX, 0);
        // Ascent and descent of the resolved font make the image's height.
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t middle = 0;
        device->getDeviceMetrics(&ascent, &descent, &middle);
        EXPECT_EQ(image->originY, ascent);
        EXPECT_EQ(image->height(), ascent + descent);
        EXPECT_GT(ascent, c.pixels / 2);
        const int32_t inked = compareWithCanvas(texels, kW, kH, *image, x, y - ascent, c.colour);
        // The glyphs are there: many pixels, some of them whole.
        EXPECT_GT(inked, c.pixels * 4);
        int32_t whole = 0;
        for (int32_t iy = 0; iy < image->height(); ++iy) {
            for (int32_t ix = 0; ix < image->width(); ++ix) {
                whole += (canvasPixel(ix, iy) >> 24) == 255;
            }
        }
        EXPECT_GT(whole, 0);
    }
}

// The canvas holds the glyphs of the run where the font's boxes put them:
// an 'l' stem of DejaVu Sans and nothing right of the run's advance but the
// area's slack.
TEST_F(DeviceTextImagesTest, TheCanvasHoldsTheRunsGlyphsAtTheirPen) {
    constexpr int32_t kW = 120;
    constexpr int32_t kH = 60;
    drawnOnTarget(u"l", 40, 0, 0, 45, 0xFF000000u, kW, kH);
    const TextImage* image = images->cache()->mruHead();
    ASSERT_NE(image, nullptr);
    // DejaVu Sans 'l': a stem of about 0.11 em from about 0.09 em, from the
    // baseline to 0.76 em up.
    int32_t stemRows = 0;
    for (int32_t row = image->originY - 28; row < image->originY - 2; ++row) {
        int32_t solid = 0;
        for (int32_t column = 0; column < image->width(); ++column) {
            solid += (canvasPixel(column, row) >> 24) == 255;
        }
        stemRows += solid >= 3 && solid <= 5;
    }
    EXPECT_EQ(stemRows, 26);
    int32_t ink = 0;
    for (int32_t row = 0; row < image->height(); ++row) {
        for (int32_t column = 10; column < image->width(); ++column) {
            ink += canvasPixel(column, row) >> 24;
        }
    }
    EXPECT_EQ(ink, 0) << "nothing right of the stem";
}

TEST_F(DeviceTextImagesTest, RunsDrawnAgainUploadNothingAndNewRunsAreRenderedOnce) {
    drawnOnTarget(u"Cached run", 18, 0, 4, 30, 0xFF204060u, 200, 40);
    drawnOnTarget(u"Other run", 18, 0, 4, 30, 0xFF204060u, 200, 40);
    ASSERT_EQ(images->cache()->imageCount(), 2);
    gl().clearTrace();
    for (int frame = 0; frame < 3; ++frame) {
        drawnOnTarget(u"Cached run", 18, 0, 4 + frame, 30, 0xFF806040u, 200, 40);
        drawnOnTarget(u"Other run", 18, 0, 4, 30 + frame, 0xFF204060u, 200, 40);
    }
    EXPECT_EQ(gl().countCalls("glTexImage2D") + gl().countCalls("glTexSubImage2D"), 0u);
    EXPECT_EQ(images->cache()->imageCount(), 2);
    // The same text in another size is another font: rendered anew.
    drawnOnTarget(u"Cached run", 24, 0, 4, 30, 0xFF204060u, 200, 40);
    EXPECT_EQ(images->cache()->imageCount(), 3);
    EXPECT_GT(gl().countCalls("glTexImage2D") + gl().countCalls("glTexSubImage2D"), 0u);
    int32_t entries = 0;
    for (TextImageFontEntry* e = images->cache()->fonts(); e; e = e->next) {
        ++entries;
        EXPECT_STREQ(e->name, "DejaVu Sans");
    }
    EXPECT_EQ(entries, 2);
    // Back to the first size: its entry and image are found again.
    gl().clearTrace();
    drawnOnTarget(u"Cached run", 18, 0, 4, 30, 0xFF204060u, 200, 40);
    EXPECT_EQ(images->cache()->imageCount(), 3);
    EXPECT_EQ(gl().countCalls("glTexImage2D") + gl().countCalls("glTexSubImage2D"), 0u);
    // A format computing its metrics for the first time makes the device
    // look its font up again; one with its metrics does not. (A new font's
    // entry becomes the current one; a found entry does not.)
    drawnOnTarget(u"Cached run", 30, 0, 4, 30, 0xFF204060u, 200, 40);
    ASSERT_NE(images->cache()->currentFont(), nullptr);
    ECharFormat format;
    format.set("DejaVu Sans", -30 * 20, 0, 0xFF000000u, kVersion);
    {
        EDrawingSection section(device);
        format.ensureMetrics(device, kVersion);
    }
    EXPECT_EQ(images->cache()->currentFont(), nullptr);
    drawnOnTarget(u"Cached run", 36, 0, 4, 30, 0xFF204060u, 200, 40);
    TextImageFontEntry* entry = images->cache()->currentFont();
    ASSERT_NE(entry, nullptr);
    {
        EDrawingSection section(device);
        format.ensureMetrics(device, kVersion);
    }
    EXPECT_EQ(images->cache()->currentFont(), entry);
    EXPECT_EQ(images->cache()->imageCount(), 5);
}

// The text context's colour transform tints the quad (half alpha here);
// the image keeps the plain coverage.
TEST_F(DeviceTextImagesTest, TheColourTransformTintsTheDrawnRun) {
    // Alpha times 128 / 256 (the alpha pair comes first).
    const ColorTransform half{kColorTransformHasMultipliers, 128, 0, 256, 0, 256, 0, 256, 0};
    images->setColorTransform(&half);
    constexpr int32_t kW = 200;
    constexpr int32_t kH = 40;
    const uint32_t colour = 0xFF2080E0u;
    const std::vector<uint8_t> texels = drawnOnTarget(u"Half alpha", 20, 0, 3, 30, colour, kW, kH);
    const TextImage* image = images->cache()->mruHead();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(images->textColorTransform(), nullptr);
    EXPECT_EQ(*images->textColorTransform(), half) << "restored after rendering";
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t middle = 0;
    device->getDeviceMetrics(&ascent, &descent, &middle);
    EXPECT_GT(compareWithCanvas(texels, kW, kH, *image, 3, 30 - ascent, 0x7F000000u | (colour & 0xFFFFFFu)), 50);
}

TEST_F(DeviceTextImagesTest, TheCacheGoesWithTheRendererResourcesAndWithTheDevice) {
    drawnOnTarget(u"abc", 16, 0, 0, 20, 0xFF000000u, 64, 32);
    ASSERT_NE(images->cache(), nullptr);
    EXPECT_EQ(renderer->textImages(), images->cache());
    renderer->releaseResources();
    EXPECT_EQ(images->cache(), nullptr);
    EXPECT_EQ(renderer->textImages(), nullptr);
    // The renderer is forgotten with it: runs draw nothing until the
    // drawing sets one again, and the next run then makes a new cache.
    drawnOnTarget(u"abc", 16, 0, 0, 20, 0xFF000000u, 64, 32);
    EXPECT_EQ(images->cache(), nullptr);
    EXPECT_EQ(renderer->textImages(), nullptr);
    images->setRenderer(renderer.get());
    drawnOnTarget(u"abc", 16, 0, 0, 20, 0xFF000000u, 64, 32);
    ASSERT_NE(images->cache(), nullptr);
    EXPECT_EQ(images->cache()->imageCount(), 1);
    // The device leaves GPU mode: its cache leaves the renderer's list.
    device->setGpuTextRuns(nullptr);
    images = nullptr;
    EXPECT_EQ(renderer->textImages(), nullptr);
    for (IGPUTextureInterface* texture : renderer->resources()) {
        EXPECT_EQ(dynamic_cast<TextImage*>(texture), nullptr);
    }
}

// A megabyte of text on one run: only what the canvas can hold is rendered
// (glyphs beyond it are not read), within a time bound, and the image shows
// what the run's first words show.
TEST_F(DeviceTextImagesTest, AMegabyteRunRendersOnlyWhatTheCanvasHolds) {
    std::u16string text;
    while (text.size() < (size_t{1} << 20)) {
        text += u"HIL ";
    }
    constexpr int32_t kW = 240;
    constexpr int32_t kH = 40;
    const double started = testsupport::threadCpuSeconds();
    const std::vector<uint8_t> whole = drawnOnTarget(text, 20, 0, 2, 30, 0xFF000000u, kW, kH);
    EXPECT_LT(testsupport::threadCpuSeconds() - started, 2.0 * testsupport::kSanitizerSlowdown);
    const TextImage* image = images->cache()->mruHead();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->clipped) << "cut to the canvas";
    EXPECT_EQ(image->width(), kCanvasWidth);
    // The first 100 characters reach past the canvas too.
    const std::vector<uint8_t> first = drawnOnTarget(text.substr(0, 100), 20, 0, 2, 30, 0xFF000000u, kW, kH);
    EXPECT_EQ(images->cache()->imageCount(), 2);
    EXPECT_EQ(first, whole);
    int32_t inked = 0;
    for (size_t i = 3; i < whole.size(); i += 4) {
        inked += whole[i] != 0;
    }
    EXPECT_GT(inked, 500);
}

// A run cut by the clip (left, top, right, bottom and all round in turn)
// holds only the part inside, rendered with the glyphs where the whole run
// has them: inside the clip the drawn pixels are the whole run's, outside
// nothing is drawn.
TEST_F(DeviceTextImagesTest, AClippedRunShowsWhatTheWholeRunShowsInsideTheClip) {
    constexpr int32_t kW = 320;
    constexpr int32_t kH = 60;
    const std::u16string text = u"Clipped glyphs: WAVY jig";
    const uint32_t colour = 0xFF604020u;
    const std::vector<uint8_t> whole = drawnOnTarget(text, 24, 0, 10, 40, colour, kW, kH);
    const SRECT clips[] = {{70, kW, 0, kH}, {0, kW, 30, kH}, {0, 150, 0, kH}, {0, kW, 0, 36}, {95, 200, 22, 44}};
    for (const SRECT& clip : clips) {
        SCOPED_TRACE(std::to_string(clip.xmin) + ".." + std::to_string(clip.xmax) + " x " +
                     std::to_string(clip.ymin) + ".." + std::to_string(clip.ymax));
        // A fresh cache: an unclipped image of the run would serve the cut
        // run whole (the stencil clip of the field's drawing cuts it then).
        images->setRenderer(nullptr);
        images->setRenderer(renderer.get());
        images->setClip(&clip);
        const std::vector<uint8_t> cut = drawnOnTarget(text, 24, 0, 10, 40, colour, kW, kH);
        images->setClip(nullptr);
        ASSERT_EQ(images->cache()->imageCount(), 1);
        EXPECT_TRUE(images->cache()->mruHead()->clipped);
        int32_t inside = 0;
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                const bool in = x >= clip.xmin && x < clip.xmax && y >= clip.ymin && y < clip.ymax;
                // Curves that begin above a cut at the top start at its row
                // from their first anchor (the rasteriser's set-up), a
                // little away from where stepping row by row puts them: a
                // few rows below such a cut differ by up to a fifth of a
                // pixel's coverage (a glyph a row off would differ by all).
                const bool belowTopCut = clip.ymin > 0 && y < clip.ymin + 8;
                const int32_t tolerance = belowTopCut ? 48 : 1;
                for (int c = 0; c < 4; ++c) {
                    const size_t at = static_cast<size_t>(y * kW + x) * 4 + static_cast<size_t>(c);
                    const int32_t want = in ? whole[at] : 0;
                    ASSERT_NEAR(cut[at], want, tolerance) << x << "," << y << " channel " << c;
                }
                inside += in && whole[static_cast<size_t>(y * kW + x) * 4 + 3] != 0;
            }
        }
        EXPECT_GT(inside, 50);
        // Drawn whole again, the run is rendered anew: the cut image does
        // not serve it.
        EXPECT_EQ(drawnOnTarget(text, 24, 0, 10, 40, colour, kW, kH), whole);
        EXPECT_FALSE(images->cache()->mruHead()->clipped);
    }
}

// A display context whose renderer is the test's (none when told so).
class RendererContext final : public DisplayContext {
public:
    explicit RendererContext(IGPURenderInterface* renderer) : DisplayContext(nullptr), answer(renderer) {}
    Canvas* renderTarget() override { return nullptr; }
    int32_t contextKind() const override { return 2; }
    bool resize(const Size&, const Size&) override { return true; }
    void invalidateRect(int32_t, int32_t, int32_t, int32_t) override {}
    void present(int32_t) override {}
    Canvas* createCanvas(int32_t, int32_t, int32_t, uint32_t) override { return nullptr; }
    IGPURenderInterface* renderInterface() override { return answer; }
    IGPURenderInterface* answer;
};

// Without a renderer of its own the device draws with the renderer of the
// display list its node is on, makes its cache with it on first use, and
// again after the renderer released its resources; a list without a GL
// renderer draws nothing.
TEST_F(DeviceTextImagesTest, WithoutARendererSetTheDisplayListsRendererDraws) {
    images->setRenderer(nullptr);
    drawnOnTarget(u"abc", 16, 0, 0, 20, 0xFF000000u, 64, 32);
    EXPECT_EQ(images->cache(), nullptr) << "no renderer, no node";
    {
        TestDisplayPlayer displays(gc);
        DisplayList* list = displays.mainDisplayList();
        SObject* root = list->getRootNode();
        auto* node = new (gc) SObject();
        node->parent = root;
        root->addChild(node);
        node->setRenderRecord(root->renderRecord);
        device->node = node;
        RendererContext context(nullptr);
        DisplayContext* previous = list->displayContext;
        list->displayContext = &context;

        drawnOnTarget(u"abc", 16, 0, 0, 20, 0xFF000000u, 64, 32);
        EXPECT_EQ(images->cache(), nullptr) << "the list's context has no GL renderer";

        context.answer = renderer.get();
        const uint32_t colour = 0xFF2060A0u;
        const std::vector<uint8_t> drawn = drawnOnTarget(u"Listed", 20, 0, 2, 24, colour, 96, 32);
        ASSERT_NE(images->cache(), nullptr);
        EXPECT_EQ(images->cache()->renderer(), renderer.get());
        EXPECT_EQ(renderer->textImages(), images->cache());
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t middle = 0;
        device->getDeviceMetrics(&ascent, &descent, &middle);
        EXPECT_GT(compareWithCanvas(drawn, 96, 32, *images->cache()->mruHead(), 2, 24 - ascent, colour), 50);

        renderer->releaseResources();
        EXPECT_EQ(images->cache(), nullptr);
        drawnOnTarget(u"Listed", 20, 0, 2, 24, colour, 96, 32);
        ASSERT_NE(images->cache(), nullptr) << "made again with the list's renderer";
        EXPECT_EQ(images->cache()->imageCount(), 1);

        list->displayContext = previous;
        device->node = nullptr;
    }
}

}  // namespace
}  // namespace gpu_test
