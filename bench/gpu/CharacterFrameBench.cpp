// BM_CharacterFrame: 1,000 shape characters of the real-use kinds
// (DefineShape4 records of stars and polygons of 5 to 9 corners, in turn a
// solid fill (every third translucent), a linear, a radial and a focal
// gradient, a smoothed bitmap fill, and a solid fill with a LINESTYLE2
// stroke of 3 pixels with round caps and miter joins) on a 960 x 640 frame
// at 20 twips a pixel, drawn every way in one run:
//  - Gpu/Cold: conversion of every character's records into a shape list
//    (styles, tessellation, strokes), the bitmap uploaded and the frame
//    issued, the lists deleted after;
//  - Gpu/Cached: the frame issued from the lists built once;
//    both with the GL function table in trace-only mode, so the renderer's
//    CPU time is counted and no driver time;
//  - Software: the software rasteriser painting the same outlines with the
//    same fills and strokes at factor 4 on one processor;
//  - Cairo: cairo_fill (and cairo_stroke) of the same outlines into an
//    ARGB32 image surface with the same colours, gradients and bitmap (a
//    peer linked into this benchmark only; skipped when missing).
// Items are characters.
#include <benchmark/benchmark.h>

#include "bench/gpu/BenchFills.h"
#include "player/swf/ShapeParser.h"
#include "player/swf/ShapeParserHost.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/software/DrawTransform.h"
#include "render/software/RasterPaint.h"
#include "render/software/SBitmapCore.h"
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

using gpu_bench::PlacedMatrix;

// Positions are in twips unless a name says pixels, so the frame spans 19,200 by 12,800 of them.
constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;
constexpr int32_t kCharacters = 1000;
constexpr int32_t kTwips = gpu_bench::kTwipsPerPixel;
constexpr int32_t kImageSide = 32;
constexpr uint16_t kBitmapId = 1;
constexpr int32_t kStrokePixels = 3;

// The constructor of this static object creates the collector's heap while the program loads,
// before any benchmark body can allocate from it.
struct CharacterStartup {
    CharacterStartup() { Krgc::GCHeap::initInstance(Krgc::GCHeapConfig()); }
} s_characterStartup;

// A linear congruential generator that relies on unsigned wrap-around. The low eight bits are
// dropped because they repeat with short periods, leaving values of 24 bits. With a fixed seed the
// same characters come out in every run.
uint32_t nextValue(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

// characters() picks the kind as the index modulo kKinds, so kKinds must stay last to be the
// count, and reordering the names changes which character gets which fill.
enum Kind { kSolid, kLinear, kRadial, kFocal, kBitmap, kStroked, kKinds };

// One description feeds all the renderers: the GPU path parses body, while the software and Cairo
// paths read corners, fill and the colour. A change to the scene has to reach both forms.
struct Character {
    Kind kind;
    std::vector<std::pair<int32_t, int32_t>> corners;  // twips
    int32_t cx, cy, radius;                            // twips
    uint8_t red, green, blue, alpha;
    PlacedMatrix fill;          // the gradient square or the bitmap's texels
    std::vector<uint8_t> body;  // the DefineShape4 records
};

// The words are 0xAARRGGBB and fully opaque; cairoFill() relies on that, as it passes on only red,
// green and blue.
const uint32_t kStops[3] = {0xFFE04020u, 0xFF20C060u, 0xFF2040E0u};
const uint8_t kRatios[3] = {0, 128, 255};

swftest::Rgba rgbaOf(uint32_t argb)
{
    return {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
            static_cast<uint8_t>(argb >> 24)};
}

// The linear part becomes 16.16 fixed point and the translation stays in whole twips. For a
// gradient of radius 600 twips with no turn, a is 1200 / 32768, which is written as 2400.
swftest::Matrix swfMatrix(const PlacedMatrix& m)
{
    swftest::Matrix out;
    out.scaleX = static_cast<int32_t>(std::lround(m.a * 65536));
    out.rotateSkew0 = static_cast<int32_t>(std::lround(m.b * 65536));
    out.rotateSkew1 = static_cast<int32_t>(std::lround(m.c * 65536));
    out.scaleY = static_cast<int32_t>(std::lround(m.d * 65536));
    out.translateX = static_cast<int32_t>(m.tx);
    out.translateY = static_cast<int32_t>(m.ty);
    return out;
}

// Stroked characters fall to the default case with the solid ones, since their interior is a plain
// colour and only the line style differs. The focal position of 0.5 has counterparts in the
// software and Cairo fills that must change with it.
swftest::FillStyle fillOf(const Character& c)
{
    std::vector<swftest::GradientStop> stops;
    for (int i = 0; i < 3; ++i)
        stops.push_back({kRatios[i], rgbaOf(kStops[i])});
    switch (c.kind) {
    case kLinear:
        return swftest::FillStyle::linear(swfMatrix(c.fill), stops);
    case kRadial:
        return swftest::FillStyle::radial(swfMatrix(c.fill), stops);
    case kFocal:
        return swftest::FillStyle::focal(swfMatrix(c.fill), stops, 0.5);
    case kBitmap:
        return swftest::FillStyle::bitmap(swftest::kClippedBitmap, kBitmapId, swfMatrix(c.fill));
    default:
        return swftest::FillStyle::solid({c.red, c.green, c.blue, c.alpha});
    }
}

// The list is built once, on first use, outside the timed loops. The order of the nextValue()
// calls is part of the scene: adding or moving one changes every value drawn after it.
const std::vector<Character>& characters()
{
    static const std::vector<Character> made = [] {
        std::vector<Character> list;
        uint32_t seed = 143;
        for (int32_t i = 0; i < kCharacters; ++i) {
            Character c;
            c.kind = static_cast<Kind>(i % kKinds);
            // The radius is 15 to 64 pixels, or 300 to 1,280 twips. The centre is then drawn from
            // what is left of the frame after a radius on each side, so no outline crosses the
            // edge; strokes may reach beyond it.
            const int32_t radius = (15 + static_cast<int32_t>(nextValue(&seed) % 50)) * kTwips;
            c.radius = radius;
            c.cx = radius + static_cast<int32_t>(nextValue(&seed) % (kWidth * kTwips - 2 * radius));
            c.cy = radius + static_cast<int32_t>(nextValue(&seed) % (kHeight * kTwips - 2 * radius));
            const int32_t n = 5 + static_cast<int32_t>(nextValue(&seed) % 5);
            // As there are six kinds, the parity of the index is also that of the kind: solid,
            // radial and bitmap characters are stars, while linear, focal and stroked ones are
            // polygons.
            const bool star = i % 2 == 0;
            const int32_t points = star ? 2 * n : n;
            for (int32_t k = 0; k < points; ++k) {
                const double a = 2 * 3.14159265358979 * k / points;
                // Odd corners of a star are pulled in to 0.45 of the radius, so a star with n of 5
                // has 10 corners alternating between outer and inner.
                const double r = star && k % 2 ? radius * 0.45 : radius;
                c.corners.emplace_back(c.cx + static_cast<int32_t>(std::lround(r * std::cos(a))),
                                       c.cy + static_cast<int32_t>(std::lround(r * std::sin(a))));
            }
            const uint32_t colour = nextValue(&seed);
            c.red = static_cast<uint8_t>(colour);
            c.green = static_cast<uint8_t>(colour >> 8);
            c.blue = static_cast<uint8_t>(colour >> 16);
            c.alpha = c.kind == kSolid && i % 3 == 2 ? static_cast<uint8_t>(64 + colour % 128) : 255;
            const double turn = (colour % 628) / 100.0;
            if (c.kind == kBitmap) {
                // The image is stretched over the square around the character. With a radius of
                // 600 twips that is 60 pixels for 32 texels, or 1.875 pixels a texel.
                const double texel = 2.0 * radius / kTwips / kImageSide;
                c.fill = gpu_bench::bitmapPlacement(texel, c.cx - radius, c.cy - radius);
            } else {
                c.fill = gpu_bench::gradientPlacement(2.0 * radius, turn, c.cx, c.cy);
            }
            swftest::ShapeStyles styles;
            styles.fills.push_back(fillOf(c));
            if (c.kind == kStroked) {
                swftest::LineStyle line;
                line.width = kStrokePixels * kTwips;
                // The stroke takes the fill's channels rotated, so that it differs from the
                // interior. The software and Cairo strokes repeat this rotation and must be kept
                // in step.
                line.color = {c.blue, c.red, c.green, 255};
                line.flags.join = swftest::kMiterJoin;
                styles.lines.push_back(line);
            }
            swftest::ShapeRecordWriter w(4);
            w.styles(styles);
            swftest::StyleChange start;
            start.moveTo = c.corners[0];
            // Style indices in shape records count from 1, with 0 meaning no style, so this
            // selects the first entry of the fill list.
            start.fill0 = 1;
            if (c.kind == kStroked)
                start.line = 1;
            w.styleChange(start);
            // The last step wraps to corner 0, so the edges add up to zero and the outline is
            // closed. Edges are relative moves, which is why each needs the corner before it.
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

const std::vector<uint32_t>& image()
{
    static const std::vector<uint32_t> words = gpu_bench::benchImage(kImageSide);
    return words;
}

// 65536 is 1.0 in 16.16. The form has to be set along with the numbers, since it marks them as
// fixed point; the translation stays zero from the value initialisation.
MATRIX identityMatrix()
{
    MATRIX m{};
    m._fixed = {65536, 0, 0, 65536};
    m.form = kMatrixFormFixed;
    return m;
}

// What the conversion asks of the display list: the bitmap behind the
// bitmap fills' id.
class BitmapHost final : public ShapeParserHost {
public:
    // The host borrows the bitmap, whose owner must outlive it.
    explicit BitmapHost(SBitmapCore* bitmap) : m_bitmap(bitmap) {}
    void buildFillSource(ShapeParser&, RColor*, bool) override {}
    void recycleRenderObjects(RColor*) override {}
    int32_t renderStateScaleFactor() override { return 1; }
    // An id other than kBitmapId yields null, so fillOf() has to write exactly this id into its
    // bitmap fills.
    SBitmapCore* findBitmap(ScriptPlayer*, uint16_t id) override { return id == kBitmapId ? m_bitmap : nullptr; }
    RasterPlayerServices* rasterPlayer() override { return nullptr; }
    void requestQuit() override {}
    bool quitRequested() override { return false; }

private:
    SBitmapCore* m_bitmap;
};

// A kind-5 bitmap of the image.
std::unique_ptr<SBitmapCore> imageBitmap()
{
    auto bitmap = std::make_unique<SBitmapCore>();
    bitmap->allocatePixels(kArgb32, kImageSide, kImageSide, nullptr, false, true);
    // Rows are copied one at a time because the bitmap's stride is its own choice and need not
    // equal the 128 bytes of a source row.
    for (int32_t y = 0; y < kImageSide; ++y)
        std::memcpy(bitmap->pixels + static_cast<intptr_t>(y) * bitmap->rowBytes,
                    image().data() + static_cast<size_t>(y) * kImageSide, kImageSide * sizeof(uint32_t));
    return bitmap;
}

// The renderer in trace-only mode with its canvas, and the characters' lists.
struct GpuCharacterFrame {
    GpuCharacterFrame() : renderer(&display), canvas(*display.gl(), kWidth, kHeight), bitmap(imageBitmap()), host(bitmap.get())
    {
        renderer.initialize();
        // The shapes are in twips, so this scale takes them to pixels and the transform can remain
        // the identity.
        renderer.setUnitsPerPixel(kTwips);
        transform.matrix = identityMatrix();
        transform.colorTransform = kIdentityColorTransform;
    }
    // The lists and the texture are given up here, in the body, while the renderer is still alive;
    // the members are destroyed only afterwards.
    ~GpuCharacterFrame()
    {
        release();
        bitmap->discardTexture(&renderer, false);
    }

    // Lists are appended, so a second build() without a release() between would draw every
    // character twice.
    void build()
    {
        for (const Character& c : characters()) {
            ShapeParser parser(nullptr, &host, const_cast<uint8_t*>(c.body.data()), 0,
                               static_cast<int32_t>(c.body.size()), transform.matrix);
            // These two settings tell the parser how the records were written: colours with alpha
            // and LINESTYLE2 lines, as version 4 of the writer produces. With other values it
            // would misread the bytes that follow.
            parser.m_colorsHaveAlpha = true;
            parser.m_lineStyleFormat = 2;
            lists.push_back(renderer.shapeBuilder()->buildShapeList(&parser, true, false));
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
        // A cold frame uploads the bitmap again.
        bitmap->discardTexture(&renderer, false);
    }

    // The order of these members matters, as they are initialised in this order: the renderer and
    // canvas use display, and host takes its pointer from bitmap. Moving host above bitmap would
    // hand it a pointer that does not exist yet.
    gpu_test::TraceOnlyDisplayContext display;
    Opengles2RenderInterface renderer;
    gpu_test::TestTextureCanvas canvas;
    std::unique_ptr<SBitmapCore> bitmap;
    BitmapHost host;
    DrawTransform transform;
    std::vector<GPUShapeList*> lists;
};

void BM_CharacterFrame_GpuCold(benchmark::State& state)
{
    GpuCharacterFrame frame;
    for (auto _ : state) {
        frame.build();
        frame.draw();
        // Deleting the lists and dropping the texture is not counted, yet must happen in every
        // iteration, or the next one would no longer start cold.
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
    // draw() skips null lists silently, so without this check a failed conversion would show up as
    // a faster frame.
    for (GPUShapeList* list : frame.lists) {
        if (!list) {
            state.SkipWithError("a character could not be converted");
            return;
        }
    }
    // One untimed frame uploads the bitmap and does any other first-time work, leaving the loop to
    // measure only repeated drawing.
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
    SBitmapCore* bitmap = s.builder->bitmap(kImageSide, kImageSide, image());
    GradientStops stops{3, {kRatios[0], kRatios[1], kRatios[2]}, {kStops[0], kStops[1], kStops[2]}};
    struct Shape {
        std::vector<REdge*> edges;
        RColor* colour;
        std::vector<QuarterPoint> outline;
        RColor* stroke = nullptr;
    };
    // Colours, edges and outlines are prepared once, before timing, so the loop covers adding
    // them, stroking and painting but not their construction.
    std::vector<Shape> shapes;
    for (const Character& c : characters()) {
        RColor* colour = nullptr;
        switch (c.kind) {
        case kLinear:
        case kRadial:
        case kFocal:
            colour = s.builder->gradient(stops, gpu_bench::softwareInverse(c.fill, true), 0, c.kind == kLinear,
                                         c.kind == kFocal ? 128 : 0);
            break;
        case kBitmap:
            colour = s.builder->bitmapFill(bitmap, gpu_bench::softwareInverse(c.fill, false), true, true);
            break;
        default: {
            // The solid colour is taken premultiplied, in the order blue, green, red, alpha.
            // Adding 1 to alpha keeps full opacity exact: with 255, a channel of 200 gives 200 *
            // 256 >> 8 = 200.
            auto premultiply = [&](uint8_t v) { return static_cast<uint16_t>((v * (c.alpha + 1)) >> 8); };
            colour = s.builder->solid(premultiply(c.blue), premultiply(c.green), premultiply(c.red), c.alpha);
            break;
        }
        }
        std::vector<QuarterPoint> points;
        // Quarter pixels: twips / 5.
        for (const auto& p : c.corners)
            points.push_back({p.first / 5, p.second / 5});
        Shape shape{s.builder->polygon(points, colour), colour, points};
        if (c.kind == kStroked) {
            // Repeating the first point gives the closing edge a segment of its own; polygon() was
            // handed the points without it.
            shape.outline.push_back(points.front());
            shape.stroke = s.builder->solid(c.green, c.red, c.blue, 255);
        }
        shapes.push_back(std::move(shape));
    }
    for (auto _ : state) {
        rasterFillBackground(&s.r, SRGB{0xFFFFFFFFu});
        for (const Shape& shape : shapes) {
            s.builder->add(shape.edges, shape.colour);
            // Miter joins (0x20) at a limit of 3.
            if (shape.stroke)
                s.builder->strokeLines(shape.outline, kStrokePixels, 0x20, 3 * 256, shape.stroke);
        }
        rasterFinishPass(&s.r);
        benchmark::DoNotOptimize(s.canvas.pixels());
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_CharacterFrame_Software)->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_CAIRO
// The caller owns the returned pattern and must destroy it. Cairo's pattern matrix runs from user
// space to the pattern, the reverse of the placement, so the placement is scaled from twips to
// pixels and then inverted.
cairo_pattern_t* cairoFill(const Character& c, cairo_surface_t* image)
{
    const PlacedMatrix& m = c.fill;
    if (c.kind == kBitmap) {
        cairo_pattern_t* p = cairo_pattern_create_for_surface(image);
        cairo_matrix_t texels;
        // User space (pixels) to the image's texels.
        cairo_matrix_init(&texels, m.a / kTwips, m.b / kTwips, m.c / kTwips, m.d / kTwips, m.tx / kTwips,
                          m.ty / kTwips);
        cairo_matrix_invert(&texels);
        cairo_pattern_set_matrix(p, &texels);
        cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        return p;
    }
    if (c.kind == kSolid || c.kind == kStroked)
        return cairo_pattern_create_rgba(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
    // The gradient square (-16384 to 16384) through the placement.
    cairo_pattern_t* p = c.kind == kLinear ? cairo_pattern_create_linear(-16384, 0, 16384, 0)
                         : c.kind == kRadial ? cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384)
                                             : cairo_pattern_create_radial(8192, 0, 0, 0, 0, 16384);
    for (int i = 0; i < 3; ++i)
        cairo_pattern_add_color_stop_rgb(p, kRatios[i] / 255.0, ((kStops[i] >> 16) & 0xFF) / 255.0,
                                         ((kStops[i] >> 8) & 0xFF) / 255.0, (kStops[i] & 0xFF) / 255.0);
    cairo_matrix_t square;
    cairo_matrix_init(&square, m.a / kTwips, m.b / kTwips, m.c / kTwips, m.d / kTwips, m.tx / kTwips, m.ty / kTwips);
    cairo_matrix_invert(&square);
    cairo_pattern_set_matrix(p, &square);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    return p;
}

void BM_CharacterFrame_Cairo(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    // Cairo uses this memory in place and wants it writable, so it gets a copy of the shared
    // image. The copy has to live until imageSurface is destroyed.
    std::vector<uint32_t> pixels = image();
    cairo_surface_t* imageSurface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32,
                                            kImageSide, kImageSide, kImageSide * 4);
    cairo_t* cr = cairo_create(surface);
    std::vector<cairo_pattern_t*> fills;
    for (const Character& c : characters())
        fills.push_back(cairoFill(c, imageSurface));
    for (auto _ : state) {
        // SOURCE replaces whatever the previous iteration left with white; OVER then blends the
        // characters in list order.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (size_t i = 0; i < characters().size(); ++i) {
            const Character& c = characters()[i];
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
            cairo_set_source(cr, fills[i]);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            if (c.kind != kStroked) {
                cairo_fill(cr);
                continue;
            }
            // The path is kept for the stroke, because a plain cairo_fill() would clear it.
            // Filling first leaves the stroke on top of the interior.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, c.blue / 255.0, c.red / 255.0, c.green / 255.0);
            cairo_set_line_width(cr, kStrokePixels);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            // The same limit of 3 as the software stroke uses, so that sharp corners are cut at
            // the same point.
            cairo_set_miter_limit(cr, 3);
            cairo_stroke(cr);
        }
        // Cairo requires a flush before the pixels are read directly, as drawing may still be
        // pending.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    for (cairo_pattern_t* p : fills)
        cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(imageSurface);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_CharacterFrame_Cairo)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
