// BM_CharacterFrame: 1,000 shape characters (DefineShape3 records: stars
// and polygons of 5 to 9 corners with solid fills, every third translucent)
// on a 960 x 640 frame at 20 twips a pixel, drawn every way in one run:
//  - Gpu/Cold: conversion of every character's records into a shape list
//    (styles, tessellation) and the frame issued, the lists deleted after;
//  - Gpu/Cached: the frame issued from the lists built once;
//    both with the GL function table in trace-only mode, so the renderer's
//    CPU time is counted and no driver time;
//  - Software: the software rasteriser painting the same outlines at
//    factor 4 on one processor;
//  - Cairo: cairo_fill of the same outlines into an ARGB32 image surface
//    (a peer linked into this benchmark only; skipped when missing).
// Items are characters.
#include <benchmark/benchmark.h>

#include "player/swf/ShapeParser.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/software/DrawTransform.h"
#include "render/software/RasterPaint.h"
#include "render/software/TargetFormats.h"
#include "tests/render/software/RasterSessions.h"
#include "tests/support/gpu/TestTextureCanvas.h"
#include "tests/support/gpu/TraceOnlyDisplayContext.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/ShapeStyles.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

#if ZINTH_BENCH_HAVE_CAIRO
#include <cairo.h>
#endif

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;
constexpr int32_t kCharacters = 1000;
constexpr int32_t kTwips = 20;

struct CharacterStartup {
    CharacterStartup() { Krgc::GCHeap::initInstance(Krgc::GCHeapConfig()); }
} s_characterStartup;

uint32_t nextValue(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

struct Character {
    std::vector<std::pair<int32_t, int32_t>> corners;  // twips
    uint8_t red, green, blue, alpha;
    std::vector<uint8_t> body;  // the DefineShape3 records
};

const std::vector<Character>& characters()
{
    static const std::vector<Character> made = [] {
        std::vector<Character> list;
        uint32_t seed = 143;
        for (int32_t i = 0; i < kCharacters; ++i) {
            Character c;
            const int32_t radius = (15 + static_cast<int32_t>(nextValue(&seed) % 50)) * kTwips;
            const int32_t cx = radius + static_cast<int32_t>(nextValue(&seed) % (kWidth * kTwips - 2 * radius));
            const int32_t cy = radius + static_cast<int32_t>(nextValue(&seed) % (kHeight * kTwips - 2 * radius));
            const int32_t n = 5 + static_cast<int32_t>(nextValue(&seed) % 5);
            const bool star = i % 2 == 0;
            const int32_t points = star ? 2 * n : n;
            for (int32_t k = 0; k < points; ++k) {
                const double a = 2 * 3.14159265358979 * k / points;
                const double r = star && k % 2 ? radius * 0.45 : radius;
                c.corners.emplace_back(cx + static_cast<int32_t>(std::lround(r * std::cos(a))),
                                       cy + static_cast<int32_t>(std::lround(r * std::sin(a))));
            }
            const uint32_t colour = nextValue(&seed);
            c.red = static_cast<uint8_t>(colour);
            c.green = static_cast<uint8_t>(colour >> 8);
            c.blue = static_cast<uint8_t>(colour >> 16);
            c.alpha = i % 3 == 2 ? static_cast<uint8_t>(64 + colour % 128) : 255;
            swftest::ShapeStyles styles;
            styles.fills.push_back(swftest::FillStyle::solid({c.red, c.green, c.blue, c.alpha}));
            swftest::ShapeRecordWriter w(3);
            w.styles(styles);
            swftest::StyleChange start;
            start.moveTo = c.corners[0];
            start.fill0 = 1;
            w.styleChange(start);
            for (size_t k = 1; k <= c.corners.size(); ++k) {
                const auto& from = c.corners[k - 1];
                const auto& to = c.corners[k % c.corners.size()];
                w.straightEdge(to.first - from.first, to.second - from.second);
            }
            w.end();
            c.body = w.bytes();
            list.push_back(std::move(c));
        }
        return list;
    }();
    return made;
}

MATRIX identityMatrix()
{
    MATRIX m{};
    m._fixed = {65536, 0, 0, 65536};
    m.form = kMatrixFormFixed;
    return m;
}

// The renderer in trace-only mode with its canvas, and the characters' lists.
struct GpuCharacterFrame {
    GpuCharacterFrame() : renderer(&display), canvas(*display.gl(), kWidth, kHeight)
    {
        renderer.initialize();
        renderer.setUnitsPerPixel(kTwips);
        transform.matrix = identityMatrix();
        transform.colorTransform = kIdentityColorTransform;
    }
    ~GpuCharacterFrame() { release(); }

    void build()
    {
        for (const Character& c : characters()) {
            ShapeParser parser(nullptr, nullptr, const_cast<uint8_t*>(c.body.data()), 0,
                               static_cast<int32_t>(c.body.size()), transform.matrix);
            parser.m_colorsHaveAlpha = true;
            lists.push_back(renderer.shapeBuilder()->buildShapeList(&parser, false, false));
        }
    }
    void draw()
    {
        renderer.beginRender(&canvas, 0, 0, kWidth, kHeight);
        renderer.clear(0xFFFFFFFFu, true, false, false);
        for (GPUShapeList* list : lists)
            if (list)
                list->draw(&renderer, &transform, nullptr);
        renderer.endRender();
    }
    void release()
    {
        for (GPUShapeList* list : lists)
            delete list;
        lists.clear();
    }

    gpu_test::TraceOnlyDisplayContext display;
    Opengles2RenderInterface renderer;
    gpu_test::TestTextureCanvas canvas;
    DrawTransform transform;
    std::vector<GPUShapeList*> lists;
};

void BM_CharacterFrame_GpuCold(benchmark::State& state)
{
    GpuCharacterFrame frame;
    for (auto _ : state) {
        frame.build();
        frame.draw();
        state.PauseTiming();
        frame.release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_CharacterFrame_GpuCold)->Unit(benchmark::kMicrosecond);

void BM_CharacterFrame_GpuCached(benchmark::State& state)
{
    GpuCharacterFrame frame;
    frame.build();
    frame.draw();
    for (auto _ : state)
        frame.draw();
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_CharacterFrame_GpuCached)->Unit(benchmark::kMicrosecond);

void BM_CharacterFrame_Software(benchmark::State& state)
{
    using namespace raster_test;
    PaintingPlayer player(1);
    PaintingSession s(player, kWidth, kHeight, kPixelFormatArgb32, 4);
    struct Shape {
        std::vector<REdge*> edges;
        RColor* colour;
    };
    std::vector<Shape> shapes;
    for (const Character& c : characters()) {
        auto premultiply = [&](uint8_t v) { return static_cast<uint16_t>((v * (c.alpha + 1)) >> 8); };
        RColor* colour = s.builder->solid(premultiply(c.blue), premultiply(c.green), premultiply(c.red), c.alpha);
        std::vector<QuarterPoint> points;
        // Quarter pixels: twips / 5.
        for (const auto& p : c.corners)
            points.push_back({p.first / 5, p.second / 5});
        shapes.push_back({s.builder->polygon(points, colour), colour});
    }
    for (auto _ : state) {
        rasterFillBackground(&s.r, SRGB{0xFFFFFFFFu});
        for (const Shape& shape : shapes)
            s.builder->add(shape.edges, shape.colour);
        rasterFinishPass(&s.r);
        benchmark::DoNotOptimize(s.canvas.pixels());
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_CharacterFrame_Software)->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_CAIRO
void BM_CharacterFrame_Cairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (const Character& c : characters()) {
            cairo_new_path(cr);
            for (size_t k = 0; k < c.corners.size(); ++k) {
                const double x = c.corners[k].first / static_cast<double>(kTwips);
                const double y = c.corners[k].second / static_cast<double>(kTwips);
                if (k == 0)
                    cairo_move_to(cr, x, y);
                else
                    cairo_line_to(cr, x, y);
            }
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_CharacterFrame_Cairo)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
