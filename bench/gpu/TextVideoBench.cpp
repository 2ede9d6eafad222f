// Text and video on the GPU.
//  - BM_TextFrame_Issue: one frame of 10,000 cached distance-field glyphs
//    (64 distinct 10 x 9 images) through drawTextRunGpu and the renderer's
//    glyph image cache, function table in trace-only mode: the renderer's
//    CPU per frame (lookups, quads, the batch drawn through the text
//    program);
//  - BM_TextFrame_Software: the same run painted by the software glyph-run
//    painters into a 1280 x 720 canvas through the paint driver, 1 worker.
//  - BM_VideoFrame_Issue: a 1280 x 720 YUV 4:2:0 frame through the video
//    frame texture (uploadRows, bind, one quad through the video program),
//    trace-only: the renderer's CPU;
//  - BM_VideoFrame_Llvmpipe: the same into Mesa's llvmpipe on the
//    surfaceless context, glFinish included;
//  - BM_VideoFrame_Swscale: sws_scale of the frame from YUV 4:2:0 to RGBA,
//    the CPU conversion a peer does (a peer linked into this benchmark
//    only; skipped when missing).
#include <benchmark/benchmark.h>

#include "render/gpu/context/OpenGLES2YUVTexture.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/software/DrawTransform.h"
#include "render/software/RDensityInfo.h"
#include "render/software/PixelFormats.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/TextRunGpu.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/TraceOnlyDisplayContext.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "tests/support/raster/GlyphImages.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#if ZINTH_BENCH_HAVE_SWSCALE
extern "C" {
#include <libswscale/swscale.h>
}
#endif

#include <memory>
#include <vector>

namespace {

constexpr int32_t kFrameWidth = 1280;
constexpr int32_t kFrameHeight = 720;
// 125 x 80 makes the 10,000 glyphs. At 10 x 9 pixels each they cover 1250 x 720, so all of them
// lie within the 1280 x 720 frame.
constexpr int32_t kGlyphColumns = 125;
constexpr int32_t kGlyphRows = 80;
constexpr int32_t kDistinctGlyphs = 64;

// 64 images of 10 x 9 coverage and the 10,000 glyph records of the frame.
struct GlyphFrame {
    // The pool and the glyph records hold plain pointers to images made through this member, so a
    // GlyphFrame must outlive every run filled from it.
    raster_test::GlyphImages images;
    std::vector<RGlyphImage*> pool;
    std::vector<RGlyphRecord> glyphs;

    GlyphFrame() {
        for (int32_t g = 0; g < kDistinctGlyphs; ++g) {
            std::vector<std::vector<uint8_t>> rows(9, std::vector<uint8_t>(10));
            for (int32_t y = 0; y < 9; ++y) {
                for (int32_t x = 0; x < 10; ++x) {
                    // Multiplying by the odd number 37 gives each of the 64 images a different
                    // first pixel modulo 256, so no two are alike. Image 1 at x = 2, y = 3 holds
                    // 37 + 46 + 33 = 116.
                    rows[y][x] = static_cast<uint8_t>((g * 37 + x * 23 + y * 11) % 256);
                }
            }
            pool.push_back(images.grey(10, rows));
        }
        for (int32_t row = 0; row < kGlyphRows; ++row) {
            for (int32_t column = 0; column < kGlyphColumns; ++column) {
                // The images are used in turn across the whole frame. As 125 is not a multiple of
                // 64, row 1 starts with image 61 and neighbouring rows are out of step.
                RGlyphImage* image = pool[static_cast<size_t>((row * kGlyphColumns + column) % kDistinctGlyphs)];
                glyphs.push_back(raster_test::glyphAt(static_cast<int16_t>(column * 10), static_cast<int16_t>(row * 9),
                                                      image, 0xFF102030u));
            }
        }
    }
    void fill(RDensityInfo* run) const {
        for (const RGlyphRecord& glyph : glyphs) {
            run->appendGlyph(&glyph, 0);
        }
    }
};

void BM_TextFrame_Issue(benchmark::State& state) {
    const GlyphFrame frame;
    gpu_test::TraceOnlyDisplayContext display;
    Opengles2RenderInterface renderer(&display);
    renderer.initialize();
    renderer.setMaxTextureSize(4096);
    RDensityInfo run;
    run.init();
    frame.fill(&run);
    // The images go into the cache once; the frame must reach the text
    // program's draw calls.
    display.gl()->clearTrace();
    display.gl()->setTracing(true);
    drawTextRunGpu(&run, &renderer);
    // A frame that issued no draw call would still give a time, and a very good one, so the
    // benchmark gives up instead. Tracing goes off again before the loop, which keeps the
    // recording of calls out of the measurement.
    const size_t draws = display.gl()->countCalls("glDrawElements");
    display.gl()->setTracing(false);
    if (draws == 0) {
        state.SkipWithError("the text batch drew nothing");
        run.freeRun();
        return;
    }
    state.counters["draws"] = static_cast<double>(draws);
    for (auto _ : state) {
        drawTextRunGpu(&run, &renderer);
    }
    run.freeRun();
    // Items are glyphs here, so the rate reads as glyphs per second.
    state.SetItemsProcessed(state.iterations() * kGlyphColumns * kGlyphRows);
}
BENCHMARK(BM_TextFrame_Issue)->Unit(benchmark::kMicrosecond);

void BM_TextFrame_Software(benchmark::State& state) {
    const GlyphFrame frame;
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    config.heapSoftLimit = 0;
    // The heap lives for this one benchmark. Everything that may use it is declared in the block
    // below, so that it is gone by the time destroyInstance runs at the end.
    Krgc::GCHeap::initInstance(config);
    {
        raster_test::FakeRasterPlayer player;
        // One processor: the painting runs on the measured thread.
        player.processors = 1;
        // The player and the globals point at each other, so the second link can be set only after
        // both exist. Both are in place before rasterInit takes the globals.
        RasterGlobals globals{&player};
        player.globals = &globals;
        RRaster r{};
        rasterInit(&r, &globals);
        r.player = &player;
        raster_test::MemoryCanvas canvas(kFrameWidth, kFrameHeight, kPixelFormatArgb32);
        rasterAttachCanvas(&r, &canvas, nullptr, 1);
        rasterEnsureRowBuffers(&r);
        auto colour = std::make_unique<RColor>(&r, false);
        colour->setColorType(kColorGreyGlyphs);
        colour->blendMode = kColorNormalAlpha;
        // The record is read as a glyph run, which goes with the kColorGreyGlyphs type set above.
        // Under another colour type this cast would not be valid.
        auto* run = static_cast<RDensityInfo*>(colour->record);
        run->init();
        run->owner = &player;
        frame.fill(run);
        // Two vertical edges, at x = 0 and x = 1280, both from y = 0 to y = 720. The glyph colour
        // fills the span between them, so the painters are asked for every pixel of every row and
        // the run decides what shows.
        REdge edges[2] = {
            REdge{nullptr, nullptr, colour.get(), nullptr, 0, 0, 0, 0, 0, kFrameHeight, 1, 1, 1, 0},
            REdge{nullptr, nullptr, colour.get(), nullptr, kFrameWidth, 0, kFrameWidth, 0, kFrameWidth, kFrameHeight,
                  1, 1, 1, 0}};
        for (auto _ : state) {
            // The same two edges are handed over on every pass, so the list is linked afresh
            // instead of relying on the links to survive the pass before.
            edges[0].next = &edges[1];
            edges[1].next = nullptr;
            colour->setUp();
            rasterFillBackground(&r, SRGB{0xFFFFFFFF});
            rasterAddShape(&r, &edges[0], colour.get(), nullptr, nullptr);
            rasterFinishPass(&r);
            benchmark::DoNotOptimize(canvas.pixel32(5, 5));
        }
        // The images belong to the frame, not to the run.
        run->glyphCount = 0;
        // Teardown runs against the order of creation: the colour was made on the raster and goes
        // first, then the raster, then the worker pool of the globals it was initialised with.
        colour.reset();
        rasterDestroy(&r);
        globals.destroyWorkerPool();
    }
    Krgc::GCHeap::destroyInstance();
    state.SetItemsProcessed(state.iterations() * kGlyphColumns * kGlyphRows);
}
BENCHMARK(BM_TextFrame_Software)->Unit(benchmark::kMicrosecond);

// A 1280 x 720 frame of a smooth picture in YUV 4:2:0.
struct VideoPlanes {
    // Luma has one byte per pixel, 921,600 in all. Each chroma plane is halved in both directions
    // to 640 x 360, or 230,400 bytes.
    std::vector<uint8_t> y = std::vector<uint8_t>(kFrameWidth * kFrameHeight);
    std::vector<uint8_t> u = std::vector<uint8_t>(kFrameWidth / 2 * kFrameHeight / 2);
    std::vector<uint8_t> v = std::vector<uint8_t>(kFrameWidth / 2 * kFrameHeight / 2);
    VideoPlanes() {
        for (int32_t row = 0; row < kFrameHeight; ++row) {
            for (int32_t x = 0; x < kFrameWidth; ++x) {
                // Luma runs from 16 to 235 and the chroma below from 16 to 239, within the nominal
                // video ranges, so the colour conversion gets ordinary values.
                y[static_cast<size_t>(row * kFrameWidth + x)] = static_cast<uint8_t>(16 + (x + row) % 220);
            }
        }
        for (int32_t row = 0; row < kFrameHeight / 2; ++row) {
            for (int32_t x = 0; x < kFrameWidth / 2; ++x) {
                u[static_cast<size_t>(row * kFrameWidth / 2 + x)] = static_cast<uint8_t>(16 + x % 224);
                v[static_cast<size_t>(row * kFrameWidth / 2 + x)] = static_cast<uint8_t>(16 + row % 224);
            }
        }
    }
};

// The frame loop shared by both GPU benchmarks. The display must be ready, and bound if it is a
// real one, before the call. With finish set, each pass waits for the drawing itself; without it,
// only the issuing of the calls is timed.
void runVideoFrames(benchmark::State& state, GpuDisplayContext& display, bool finish) {
    const VideoPlanes planes;
    Opengles2RenderInterface renderer(&display);
    renderer.initialize();
    renderer.setUnitsPerPixel(20);
    OpenGLES2YUVTexture texture(&display, kFrameWidth, kFrameHeight, kCanvasVideoTexture);
    if (!texture.allocatePlanes()) {
        state.SkipWithError("the frame texture could not be made");
        return;
    }
    // There is no fourth plane: the null here goes with the stride of 0 that ends the uploadRows
    // call.
    const uint8_t* frame[4] = {planes.y.data(), planes.u.data(), planes.v.data(), nullptr};
    DrawTransform transform;
    // 65536 is 1.0 in 16.16 fixed point, so this is the identity and the form flag must say fixed.
    transform.matrix._fixed = {65536, 0, 0, 65536};
    transform.matrix.form = kMatrixFormFixed;
    transform.colorTransform = kIdentityColorTransform;
    GPUBitmapFillStyle style;
    style.bitmap = &texture;
    style.smooth = 1;
    // One texel covers 20 units, and the renderer was set to 20 units per pixel, so the picture is
    // drawn one to one. The quad is therefore 25,600 x 14,400 units.
    style.setMatrix(20, 0, 0, 20, 0, 0);
    const float positions[8] = {0, 0, kFrameWidth * 20.0f, 0, kFrameWidth * 20.0f, kFrameHeight * 20.0f,
                                0, kFrameHeight * 20.0f};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    for (auto _ : state) {
        // All rows are sent again on every pass, as playback would do for each new picture, so the
        // upload is part of the time. The strides are 1280 for luma and 640 for each chroma plane.
        texture.uploadRows(frame, 0, kFrameHeight, kFrameWidth, kFrameWidth / 2, 0);
        texture.bindTexture(&renderer, 0, 0);
        renderer.prepareFill(&transform, nullptr, &style, false, 0, 0, 0, nullptr, false);
        renderer.drawIndexedTriangles(positions, nullptr, indices, 6);
        if (finish) {
            display.gl()->glFinish();
        }
    }
    // Items are pixels, 921,600 per frame, in the swscale benchmark too, so the rates can be set
    // side by side.
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_VideoFrame_Issue(benchmark::State& state) {
    gpu_test::TraceOnlyDisplayContext display;
    runVideoFrames(state, display, false);
}
BENCHMARK(BM_VideoFrame_Issue)->Unit(benchmark::kMicrosecond);

void BM_VideoFrame_Llvmpipe(benchmark::State& state) {
    gpu_test::TestGpuDisplayContext display(kFrameWidth, kFrameHeight);
    if (!display.ready()) {
        state.SkipWithError(display.skipReason().c_str());
        return;
    }
    display.bind();
    runVideoFrames(state, display, true);
}
// Wall time, because llvmpipe rasterises on threads of its own, whose work the calling thread's
// CPU time would leave out.
BENCHMARK(BM_VideoFrame_Llvmpipe)->Unit(benchmark::kMicrosecond)->UseRealTime();

#if ZINTH_BENCH_HAVE_SWSCALE
void BM_VideoFrame_Swscale(benchmark::State& state) {
    const VideoPlanes planes;
    // The source and the destination have the same size, so nothing is rescaled apart from the
    // chroma, and point sampling keeps the filter work low. What remains is mainly the colour
    // conversion.
    SwsContext* context = sws_getContext(kFrameWidth, kFrameHeight, AV_PIX_FMT_YUV420P, kFrameWidth, kFrameHeight,
                                         AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
    std::vector<uint8_t> rgba(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
    const uint8_t* source[3] = {planes.y.data(), planes.u.data(), planes.v.data()};
    const int sourceStrides[3] = {kFrameWidth, kFrameWidth / 2, kFrameWidth / 2};
    uint8_t* destination[1] = {rgba.data()};
    const int destinationStrides[1] = {kFrameWidth * 4};
    for (auto _ : state) {
        sws_scale(context, source, sourceStrides, 0, kFrameHeight, destination, destinationStrides);
        benchmark::DoNotOptimize(rgba.data());
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}
BENCHMARK(BM_VideoFrame_Swscale)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
