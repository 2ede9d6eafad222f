// Device-font text on the GPU: a frame of 100 runs of 24 characters of
// DejaVu Sans at 14 pixels, drawn by a classic text field's device.
//  - BM_DeviceTextFrame_Issue: the device in GPU mode draws every run from
//    its cached text image (measuring, key, lookup, one quad through the
//    text program), function table in trace-only mode: the CPU per frame;
//  - BM_DeviceTextFrame_Uncached: the same runs rendered by the device's
//    own rasteriser pass into its canvas every frame, each at the canvas's
//    origin as a miss renders it (what the misses cost);
//  - BM_DeviceTextFrame_FreeType: FreeType loading and rendering every
//    glyph of the runs each frame (FT_Load_Char with FT_LOAD_RENDER) and
//    keeping the coverage in an 8-bit canvas: device text drawn without
//    images.
#include <benchmark/benchmark.h>

#include "render/gpu/context/DeviceTextImages.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/software/RasterGlobals.h"
#include "tests/support/gpu/TraceOnlyDisplayContext.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "text/classic/CTEDevice.h"
#include "text/classic/CTETextServices.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditServices.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStageWidth = 1280;
constexpr int32_t kStageHeight = 720;
constexpr int32_t kRuns = 100;
constexpr int32_t kRunLength = 24;
constexpr int32_t kPixels = 14;
constexpr int32_t kFactor = 4;
constexpr int kVersion = 10;
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The frame's runs: 24-character pieces of a text, each run another.
std::vector<std::u16string> frameRuns() {
    const std::u16string text =
        u"The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs! "
        u"Sphinx of black quartz, judge my vow. How vexingly quick daft zebras jump 0123456789. ";
    std::vector<std::u16string> runs;
    for (int32_t i = 0; i < kRuns; ++i) {
        std::u16string run;
        for (int32_t c = 0; c < kRunLength; ++c) {
            run += text[static_cast<size_t>(i * 7 + c * 3) % text.size()];
        }
        runs.push_back(run);
    }
    return runs;
}

std::vector<EChar> cellsOf(const std::u16string& run) {
    std::vector<EChar> cells(run.size());
    for (size_t i = 0; i < run.size(); ++i) {
        cells[i].code = static_cast<uint16_t>(run[i]);
    }
    return cells;
}

class BenchFieldServices final : public RichEditServices {
public:
    int contentVersion(const RichEdit&) const override { return kVersion; }
    bool playerIsVersion8OrLater() const override { return true; }
    int fontLanguageCode(const RichEdit&) const override { return 1; }
    bool isDoubleByteSystem() const override { return false; }
    bool isDbcsLeadByte(uint8_t) const override { return false; }
};

// A device-font field of DejaVu Sans on a collector, with a rasteriser for
// its device and the runs of one frame.
class DeviceTextScene {
public:
    DeviceTextScene() {
        Krgc::GCHeapConfig config;
        config.heapLimit = Krgc::kNoHardLimit;
        config.heapSoftLimit = 0;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
        player.processors = 1;
        player.version = kVersion;
        globals = std::make_unique<RasterGlobals>(&player);
        player.globals = globals.get();
        device = new CTEDevice(&fonts);
        format.set("DejaVu Sans", -kPixels * 20, 0, 0xFF000000u, kVersion);
        field = new (gc) RichEdit(&services, device, &format, 0);
        for (const std::u16string& run : frameRuns()) {
            runs.push_back(cellsOf(run));
        }
    }
    ~DeviceTextScene() {
        delete field;
        releaseTextServices();
        globals->destroyWorkerPool();
        player.globals = nullptr;
        globals.reset();
        delete gc;
        Krgc::GCHeap::destroyInstance();
    }
    DeviceTextScene(const DeviceTextScene&) = delete;
    DeviceTextScene& operator=(const DeviceTextScene&) = delete;

    // Each run through draw(cells, count, x, y) inside a drawing section
    // with the format applied, as the field's drawing does; false when the
    // face does not resolve.
    template <class Draw>
    bool frame(Draw&& draw) {
        EDrawingSection section(device);
        format.applyToDevice(device, kVersion);
        if (!device->uiFont) {
            return false;
        }
        for (int32_t i = 0; i < kRuns; ++i) {
            draw(runs[static_cast<size_t>(i)], 10 + (i % 4) * 300, 16 + (i / 4) * 27);
        }
        return true;
    }

    Krgc::GC* gc = nullptr;
    raster_test::FakeRasterPlayer player;
    std::unique_ptr<RasterGlobals> globals;
    BenchFieldServices services;
    DeviceFontCache fonts;
    CTEDevice* device = nullptr;
    ECharFormat format;
    RichEdit* field = nullptr;
    std::vector<std::vector<EChar>> runs;
};

void BM_DeviceTextFrame_Issue(benchmark::State& state) {
    DeviceTextScene scene;
    gpu_test::TraceOnlyDisplayContext display;
    Opengles2RenderInterface renderer(&display);
    renderer.initialize();
    renderer.setUnitsPerPixel(kFactor);
    DeviceTextImages* images = DeviceTextImages::attach(
        scene.device, std::make_unique<raster_test::MemoryCanvas>(kStageWidth, kStageHeight, 8), &scene.player,
        kFactor);
    images->setRenderer(&renderer);
    const auto drawRun = [&](const std::vector<EChar>& run, int32_t x, int32_t y) {
        scene.device->drawText(x, y, run.data(), static_cast<int>(run.size()), 0xFF203040u, kVersion);
    };
    // The first frame renders every run; later ones only draw.
    if (!scene.frame(drawRun) || !images->cache() || images->cache()->imageCount() != kRuns) {
        state.SkipWithError("the runs were not all cached");
        return;
    }
    display.gl()->clearTrace();
    display.gl()->setTracing(true);
    scene.frame(drawRun);
    const size_t uploads = display.gl()->countCalls("glTexImage2D") + display.gl()->countCalls("glTexSubImage2D");
    const size_t draws = display.gl()->countCalls("glDrawElements");
    display.gl()->setTracing(false);
    if (uploads != 0 || draws != static_cast<size_t>(kRuns)) {
        state.SkipWithError("a cached frame uploaded or did not draw every run");
        return;
    }
    for (auto _ : state) {
        scene.frame(drawRun);
    }
    state.SetItemsProcessed(state.iterations() * kRuns * kRunLength);
}
BENCHMARK(BM_DeviceTextFrame_Issue)->Unit(benchmark::kMicrosecond);

void BM_DeviceTextFrame_Uncached(benchmark::State& state) {
    DeviceTextScene scene;
    raster_test::MemoryCanvas canvas(kStageWidth, kStageHeight, 8);
    // As a miss renders it: the run's area at the canvas's origin, its
    // baseline at the ascent.
    const auto renderRun = [&](const std::vector<EChar>& run, int32_t, int32_t) {
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t middle = 0;
        scene.device->getDeviceMetrics(&ascent, &descent, &middle);
        scene.device->renderRunIntoCanvas(&scene.player, &canvas, kFactor, 0, ascent, run.data(),
                                          static_cast<int>(run.size()), 0xFFFFFFFFu, kVersion);
    };
    if (!scene.frame(renderRun)) {
        state.SkipWithError("DejaVu Sans does not resolve");
        return;
    }
    for (auto _ : state) {
        scene.frame(renderRun);
        benchmark::DoNotOptimize(canvas.pixel32(20, 10));
    }
    state.SetItemsProcessed(state.iterations() * kRuns * kRunLength);
}
BENCHMARK(BM_DeviceTextFrame_Uncached)->Unit(benchmark::kMicrosecond);

void BM_DeviceTextFrame_FreeType(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kDejaVuSans, 0, &face) != 0) {
        state.SkipWithError("DejaVu Sans cannot be opened");
        if (library) {
            FT_Done_FreeType(library);
        }
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    const std::vector<std::u16string> runs = frameRuns();
    std::vector<uint8_t> coverage(static_cast<size_t>(kStageWidth) * kStageHeight);
    for (auto _ : state) {
        for (int32_t i = 0; i < kRuns; ++i) {
            int32_t penX = 10 + (i % 4) * 300;
            const int32_t baseline = 16 + (i / 4) * 27;
            for (char16_t c : runs[static_cast<size_t>(i)]) {
                if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) {
                    continue;
                }
                const FT_GlyphSlot slot = face->glyph;
                const FT_Bitmap& bitmap = slot->bitmap;
                for (uint32_t row = 0; row < bitmap.rows; ++row) {
                    const int32_t y = baseline - slot->bitmap_top + static_cast<int32_t>(row);
                    if (y < 0 || y >= kStageHeight) {
                        continue;
                    }
                    for (uint32_t column = 0; column < bitmap.width; ++column) {
                        const int32_t x = penX + slot->bitmap_left + static_cast<int32_t>(column);
                        if (x < 0 || x >= kStageWidth) {
                            continue;
                        }
                        uint8_t& to = coverage[static_cast<size_t>(y) * kStageWidth + static_cast<size_t>(x)];
                        to = std::max(to, bitmap.buffer[row * static_cast<uint32_t>(bitmap.pitch) + column]);
                    }
                }
                penX += static_cast<int32_t>(slot->advance.x >> 6);
            }
        }
        benchmark::DoNotOptimize(coverage.data());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * kRuns * kRunLength);
}
BENCHMARK(BM_DeviceTextFrame_FreeType)->Unit(benchmark::kMicrosecond);

}  // namespace
