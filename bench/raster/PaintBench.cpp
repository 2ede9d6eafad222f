// Whole 480 x 320 format-7 frames painted through the paint driver (queue a
// shape, rasterFinishPass), against the peers of each case in the same run:
//
// OpaqueRect  - one opaque solid rectangle over the frame (the fast path of
//               pixel-aligned vertical edges, factor 2); peers: memset of the
//               frame (the limit) and pixman_image_fill_rectangles.
// Triangle    - an opaque solid triangle over half the frame at factor 2;
//               peer: pixman_composite_triangles (OVER, a8 mask), whose
//               sampling grid differs (no target).
// Linear      - an opaque linear gradient over the frame; peer: a pixman
//               linear gradient image composited with SRC.
// Radial      - an opaque radial gradient over the frame; peer: a pixman
//               radial gradient image composited with SRC.
// Bitmap      - an opaque 480 x 320 32-bit bitmap filling the frame
//               unscaled (the point-sampled direct copy); peers: memcpy of
//               the bitmap's rows (the limit) and pixman SRC of the image
//               with the nearest filter.
// BitmapScaled - the same bitmap scaled 1.5 times with SWF 8 smoothing (the
//               smoothed direct copy); peer: pixman SRC of the image with
//               the same transform and PIXMAN_FILTER_BILINEAR (and the
//               nearest filter for comparison).
//
// Items are pixels of the frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "player/foundation/geometry/MATRIX.h"
#include "bench/raster/BenchFrame.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapFill.h"
#include "render/software/Gradient.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"
#include "render/software/TargetFormats.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/SpinLock.h"

#if ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {


using bench_frame::BenchCanvas;
using bench_frame::kHeight;
using bench_frame::kPixels;
using bench_frame::kWidth;

// Times one prebuilt shape painted again and again, with the set-up kept out of the timed loop.
// Each case of our own builds a PaintSetup, which joins a frame, a canvas, a raster context and a
// BenchPlayer, then gives it a colour and a polygon, and calls paint() once per iteration.
// BenchPlayer answers the services the raster code asks of its host, keeping the gradient ramps
// and thread allocators. The peer cases do comparable work on buffers of the same size, and their
// colours, stops and geometry mirror those given to PaintSetup, so a change on one side needs its
// match on the other.
bench_frame::Startup s_startup;

// The player's side: thread allocators and a ramp cache of one ramp per
// definition.
class BenchPlayer final : public RasterPlayerServices {
public:
    // Hands out this before ramps and spinLock are constructed, since globals is the first member;
    // nothing that uses those two may be called until this constructor has finished.
    BenchPlayer() : globals(this) {}
    int32_t currentVersion() const override { return 10; }
    bool isVersion8OrLater() const override { return true; }
    void requestQuit() override {}
    int32_t processorCount() const override { return 1; }
    RasterThreadAllocators rasterThreadAllocators(int32_t slot) override { return globals.threadAllocators(slot); }
    // The key is the address of the definition, not its contents, and mode counts only on the
    // first request. A definition must therefore be filled in before its first use and left
    // unchanged afterwards, or the ramp of the old stops is returned.
    const GradientRamp* acquireGradientRamp(const GradientDefinition& definition, uint8_t mode) override
    {
        auto& ramp = ramps[&definition];
        if (!ramp) {
            ramp = std::make_unique<GradientRamp>();
            gradientBuildRamp(ramp.get(), &definition, mode);
        }
        // The ramp lives in its own heap block, so the pointer stays valid when more ramps are
        // added, until the player is destroyed. That is why releaseGradientRamp has nothing to do.
        return ramp.get();
    }
    void releaseGradientRamp(const GradientRamp*) override {}
    bool pushSamplerEntry(const char*) override { return false; }
    void popSamplerEntry() override {}
    void takePendingSamples() override {}
    // Bitmaps are painted from pixels they already hold: no cache.
    bool isValidBitmapSize(int32_t, int32_t) const override { return true; }
    BitmapCache* bitmapCache() override { return nullptr; }
    JpegReader* movieJpegTables(ScriptPlayer*) override { return nullptr; }
    REdge* allocateEdge() override { return new REdge{}; }
    // Pairs with the new in allocateEdge. The edges made by PaintSetup::polygon are elements of a
    // vector and must never be passed here.
    void freeEdge(REdge* edge) override { delete edge; }
    Krgc::SpinLock& renderSpinLock() override { return spinLock; }
    // No text is drawn here.
    IGPUShape* findCachedGPUShape(SCharacter*, uint16_t) override { return nullptr; }
    bool cacheGPUShape(SCharacter*, IGPURenderInterface*, uint16_t, IGPUShape*) override { return false; }
    void fontGlyphPathPrepare(SCharacter*, uint16_t, const MATRIX*) override {}
    int32_t fontGlyphPathNext(SCharacter*, const MATRIX*, GlyphPathElement*) override { return kGlyphPathEnd; }
    // Clears the output as well as returning false, so a caller that looks at the pointer finds
    // null and not an unset value.
    bool fontGlyphRecordShape(SCharacter*, uint16_t, IGPUShapeBuilder*, IGPUShape** shape) override
    {
        *shape = nullptr;
        return false;
    }
    // No bitmap data is made here.
    RasterGlobals* rasterGlobals() override { return &globals; }
    Canvas* createBitmapCanvas(coreplayer::View*, int32_t, int32_t, int32_t, uint32_t) override { return nullptr; }
    Krgc::GC* bitmapCollector() override { return nullptr; }

    RasterGlobals globals;
    Krgc::SpinLock spinLock;
    std::map<const GradientDefinition*, std::unique_ptr<GradientRamp>> ramps;
};

// A context bound to a frame at a factor, with one shape's edges and colour.
class PaintSetup {
public:
    // The canvas is given the address of the frame's pixels, so m_frame must not be resized
    // afterwards. The factor is the number of edge units per pixel: at 2, the 480 x 320 frame
    // spans 960 x 640 units.
    explicit PaintSetup(int32_t factor) : m_frame(kPixels), m_canvas(m_frame.data())
    {
        rasterInit(&m_r, &m_player.globals);
        m_r.player = &m_player;
        rasterAttachCanvas(&m_r, &m_canvas, nullptr, factor);
        rasterEnsureRowBuffers(&m_r);
        m_colour = new RColor(&m_r, false);
    }
    ~PaintSetup()
    {
        // Reverses the constructor's order: the colour was created with a pointer to the context,
        // so it goes while the context still exists.
        delete m_colour;
        rasterDestroy(&m_r);
    }
    // A copy would hold a canvas over the other object's frame and edges linked into the other
    // object's vector, and would delete the same colour twice.
    PaintSetup(const PaintSetup&) = delete;
    PaintSetup& operator=(const PaintSetup&) = delete;

    // The channel values 0x40, 0x80 and 0xC0 are also those of 0xFFC08040, the colour of the
    // pixman rectangle and triangle. The fields are filled in before setUp().
    RColor* solid()
    {
        m_colour->setColorType(kColorSolid);
        m_colour->rgba = RPixel{0x40, 0x80, 0xC0, 255};
        m_colour->setUp();
        return m_colour;
    }
    RColor* gradient(bool linear, const MATRIX& inverse)
    {
        // Ratios run from 0 to 255, so 128 lies at 128 / 255, about 0.502, the same position as
        // the middle stop of pixmanStops(). The alpha of all three colours is 0xFF, which keeps
        // the gradient opaque.
        m_definition.count = 3;
        m_definition.ratios[0] = 0;
        m_definition.ratios[1] = 128;
        m_definition.ratios[2] = 255;
        m_definition.colors[0] = 0xFFE03020;
        m_definition.colors[1] = 0xFF20C040;
        m_definition.colors[2] = 0xFF2040E0;
        const MATRIX fill{};
        m_colour->setGradientFill(nullptr, linear, 0, 0, &fill, &m_definition);
        // Replaces the record's inverse after setGradientFill has made the record and before
        // setUp() runs, so the mapping comes from the argument and not from the default matrix
        // passed above.
        static_cast<GradientRecord*>(m_colour->record)->inverse = inverse;
        m_colour->setUp();
        return m_colour;
    }
    // A bitmap fill of an opaque bitmap with the inverse matrix, smoothed
    // when the matrix asks for it.
    RColor* bitmap(SBitmapCore* b, const MATRIX& inverse)
    {
        // Only permits smoothing; the scaled case expects it and the unscaled case does not,
        // though both pass through here. bitmapCase checks the outcome.
        m_r.flags |= kRasterAllowSmoothing;
        const MATRIX fill{};
        m_colour->setBitmapFill(nullptr, b, &fill, false, true);
        // As in gradient(), the inverse has to be in the record before setUp().
        m_colour->bitmapFillRecord()->inverse = inverse;
        m_colour->setUp();
        return m_colour;
    }
    // A polygon in edge units (horizontal sides left out).
    void polygon(std::initializer_list<std::pair<int16_t, int16_t>> points)
    {
        std::vector<std::pair<int16_t, int16_t>> p(points);
        for (size_t i = 0; i < p.size(); ++i) {
            auto a = p[i];
            auto b = p[(i + 1) % p.size()];
            // A full-frame rectangle thus leaves two edges: x = 960 from 0 to 640, and x = 0 from
            // 0 to 640.
            if (a.second == b.second)
                continue;
            // Makes each edge run from its smaller y to its larger one. The left side of the
            // rectangle arrives as (0, 640) to (0, 0) and is stored the other way round.
            if (b.second < a.second)
                std::swap(a, b);
            // The start point is stored twice, followed by the end point. Coordinates are 16-bit,
            // so at factor 2 the frame's 960 and 640 fit easily.
            m_edges.push_back(REdge{nullptr, nullptr, m_colour, nullptr, a.first, a.second, a.first, a.second,
                                    b.first, b.second, 1, 1, 1, 0});
        }
        // Links only once every edge is in place, because push_back may move the elements and
        // leave earlier pointers dangling. The last edge keeps its null next, which ends the list;
        // writing i + 1 < size() also copes with an empty vector.
        for (size_t i = 0; i + 1 < m_edges.size(); ++i)
            m_edges[i].next = &m_edges[i + 1];
    }
    // Queues the same edges and colour on each call, without repeating setUp(). The frame is not
    // cleared in between, so each pass paints over the pixels of the one before.
    void paint()
    {
        rasterAddShape(&m_r, m_edges.data(), m_colour, nullptr, nullptr);
        rasterFinishPass(&m_r);
    }

private:
    // Declared first so that it is destroyed last: the context holds pointers to the player and to
    // its globals. Likewise m_frame comes before the canvas that wraps it.
    BenchPlayer m_player;
    std::vector<uint32_t> m_frame;
    BenchCanvas m_canvas;
    RRaster m_r{};
    RColor* m_colour;
    // A member and not a local of gradient(), because the fill and the player's ramp map refer to
    // it by address for as long as the setup lives.
    GradientDefinition m_definition{};
    std::vector<REdge> m_edges;
};

// For the bitmap cases the coefficients are 16.16 fixed point: 0x10000 is one source pixel per
// target pixel.
MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty)
{
    MATRIX m{};
    m._fixed = {a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    return m;
}

// u = (x - 240) x 2^22 / 240, slightly slanted.
const MATRIX kLinearInverse = fixedMatrix(0x444444, 0, 0x44444, 0x444444, -4194240 - 436906, 0);
// Radius 200 pixels around the centre of the frame.
const MATRIX kRadialInverse = fixedMatrix(0x51EB85, 0, 0, 0x51EB85, -5033164, -3355443);

// Call it after the timed loop, when iterations() is final. The triangle cases also count the
// whole frame, though they cover about half of it.
void finish(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// The source of the bitmap cases: a frame-sized opaque pattern.
std::vector<uint32_t> bitmapPixels()
{
    // Each channel wraps at 256. Pixel (100, 50) gets red 350 - 256 = 94, green 100 ^ 50 = 86 and
    // blue 250, giving 0xFF5E56FA.
    std::vector<uint32_t> words(kPixels);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x)
            words[static_cast<size_t>(y) * kWidth + x] =
                0xFF000000u | static_cast<uint32_t>((x * 3 + y) & 0xFF) << 16 |
                static_cast<uint32_t>((x ^ y) & 0xFF) << 8 | static_cast<uint32_t>((y * 5) & 0xFF);
    }
    return words;
}

struct BenchBitmap {
    BenchBitmap()
    {
        bitmap.allocatePixels(kArgb32, kWidth, kHeight, nullptr, false, true);
        const std::vector<uint32_t> words = bitmapPixels();
        // Copied as one block, which relies on the bitmap's rows following each other without
        // padding, 480 x 4 = 1920 bytes apart.
        std::memcpy(bitmap.pixels, words.data(), words.size() * sizeof(uint32_t));
    }
    SBitmapCore bitmap;
};

// 1.5 times larger: 2 / 3 of a source pixel per target pixel.
constexpr int32_t kTwoThirds = 0xAAAB;

void bitmapCase(benchmark::State& state, const MATRIX& inverse, bool expectSmooth)
{
    // Declared before setup so that it is destroyed after it: the fill refers to this bitmap by
    // pointer.
    BenchBitmap source;
    PaintSetup setup(2);
    RColor* colour = setup.bitmap(&source.bitmap, inverse);
    const BitmapFillRecord* fill = colour->bitmapFillRecord();
    // Stops the case from reporting a time for another paint path: the fill must be a direct copy,
    // and smoothed exactly when the case expects it.
    if (((fill->sampling & kSamplingSmooth) != 0) != expectSmooth || !fill->directCopy) {
        state.SkipWithError("the fill was not set up as this case expects");
        return;
    }
    setup.polygon({{0, 0}, {2 * kWidth, 0}, {2 * kWidth, 2 * kHeight}, {0, 2 * kHeight}});
    for (auto _ : state)
        setup.paint();
    finish(state);
}

void BM_Bitmap_Ours(benchmark::State& state)
{
    bitmapCase(state, fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0), false);
}
BENCHMARK(BM_Bitmap_Ours);

void BM_Bitmap_Memcpy(benchmark::State& state)
{
    const std::vector<uint32_t> source = bitmapPixels();
    std::vector<uint32_t> frame(kPixels);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(frame.data() + static_cast<size_t>(y) * kWidth, source.data() + static_cast<size_t>(y) * kWidth,
                        kWidth * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    finish(state);
}
BENCHMARK(BM_Bitmap_Memcpy);

void BM_BitmapScaled_Ours(benchmark::State& state)
{
    // 0xAAAB is 43691, and 43691 / 65536 is just over 2 / 3: three target pixels advance 131073 /
    // 65536, or two source pixels.
    bitmapCase(state, fixedMatrix(kTwoThirds, 0, 0, kTwoThirds, 0, 0), true);
}
BENCHMARK(BM_BitmapScaled_Ours);

void BM_OpaqueRect_Ours(benchmark::State& state)
{
    PaintSetup setup(2);
    setup.solid();
    setup.polygon({{0, 0}, {2 * kWidth, 0}, {2 * kWidth, 2 * kHeight}, {0, 2 * kHeight}});
    for (auto _ : state)
        setup.paint();
    finish(state);
}
BENCHMARK(BM_OpaqueRect_Ours);

void BM_OpaqueRect_Memset(benchmark::State& state)
{
    std::vector<uint32_t> frame(kPixels);
    for (auto _ : state) {
        std::memset(frame.data(), 0x5A, frame.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    finish(state);
}
BENCHMARK(BM_OpaqueRect_Memset);

void BM_Triangle_Ours(benchmark::State& state)
{
    PaintSetup setup(2);
    setup.solid();
    // The odd coordinates fall on half pixels at factor 2: (11, 7) is (5.5, 3.5), (955, 631) is
    // (477.5, 315.5) and (9, 637) is (4.5, 318.5), the corners BM_Triangle_Pixman uses.
    setup.polygon({{11, 7}, {2 * kWidth - 5, 2 * kHeight - 9}, {9, 2 * kHeight - 3}});
    for (auto _ : state)
        setup.paint();
    finish(state);
}
BENCHMARK(BM_Triangle_Ours);

void BM_Linear_Ours(benchmark::State& state)
{
    PaintSetup setup(2);
    // The matrix's coefficients are 256 times the step of u per pixel: 0x444444 / 256 is about
    // 17476, or 2^22 / 240. The translation's 4194240 is 240 x 17476, and the further 436906 moves
    // the zero of the top row 25 pixels to the right.
    setup.gradient(true, kLinearInverse);
    setup.polygon({{0, 0}, {2 * kWidth, 0}, {2 * kWidth, 2 * kHeight}, {0, 2 * kHeight}});
    for (auto _ : state)
        setup.paint();
    finish(state);
}
BENCHMARK(BM_Linear_Ours);

void BM_Radial_Ours(benchmark::State& state)
{
    PaintSetup setup(2);
    // On the same scale, 0x51EB85 / 256 is about 20971.5, or 2^22 / 200. The translations are 240
    // and 160 times that, so the centre maps to zero and a point 200 pixels away to 2^22.
    setup.gradient(false, kRadialInverse);
    setup.polygon({{0, 0}, {2 * kWidth, 0}, {2 * kWidth, 2 * kHeight}, {0, 2 * kHeight}});
    for (auto _ : state)
        setup.paint();
    finish(state);
}
BENCHMARK(BM_Radial_Ours);

#if ZINTH_BENCH_HAVE_PIXMAN

// Owns one reference to an image that draws straight into pixels, so pixels must be declared first
// and keep its size. Use it in place: a copy would share the image and unref it a second time.
struct PixmanFrame {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kPixels);
    pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
    ~PixmanFrame() { pixman_image_unref(image); }
};

pixman_color_t pixmanColour(uint32_t argb)
{
    // Multiplying by 0x101 repeats the byte, widening 8 bits to 16 with both ends exact: 0xC0
    // becomes 0xC0C0 and 0xFF becomes 0xFFFF.
    const auto channel = [&](int shift) { return static_cast<uint16_t>(((argb >> shift) & 0xFF) * 0x101); };
    return pixman_color_t{channel(16), channel(8), channel(0), channel(24)};
}

std::vector<pixman_gradient_stop_t> pixmanStops()
{
    return {{pixman_double_to_fixed(0.0), pixmanColour(0xFFE03020)},
            {pixman_double_to_fixed(128.0 / 255.0), pixmanColour(0xFF20C040)},
            {pixman_double_to_fixed(1.0), pixmanColour(0xFF2040E0)}};
}

void BM_OpaqueRect_Pixman(benchmark::State& state)
{
    PixmanFrame frame;
    const pixman_color_t colour = pixmanColour(0xFFC08040);
    const pixman_rectangle16_t rect{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, frame.image, &colour, 1, &rect);
        benchmark::ClobberMemory();
    }
    finish(state);
}
BENCHMARK(BM_OpaqueRect_Pixman);

void BM_Triangle_Pixman(benchmark::State& state)
{
    PixmanFrame frame;
    const pixman_color_t colour = pixmanColour(0xFFC08040);
    pixman_image_t* source = pixman_image_create_solid_fill(&colour);
    const auto point = [](double x, double y) {
        return pixman_point_fixed_t{pixman_double_to_fixed(x), pixman_double_to_fixed(y)};
    };
    // In whole pixels, so these are half the edge units of BM_Triangle_Ours; change the two
    // together.
    const pixman_triangle_t triangle{point(5.5, 3.5), point(kWidth - 2.5, kHeight - 4.5), point(4.5, kHeight - 1.5)};
    for (auto _ : state) {
        pixman_composite_triangles(PIXMAN_OP_OVER, source, frame.image, PIXMAN_a8, 0, 0, 0, 0, 1, &triangle);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    finish(state);
}
BENCHMARK(BM_Triangle_Pixman);

void BM_Linear_Pixman(benchmark::State& state)
{
    PixmanFrame frame;
    const std::vector<pixman_gradient_stop_t> stops = pixmanStops();
    const pixman_point_fixed_t p1{pixman_int_to_fixed(0), pixman_int_to_fixed(0)};
    // The end point lies 480 across and 32 down, a slant of 1 / 15, close to the 1 / 16 between
    // the coefficients 0x44444 and 0x444444 of kLinearInverse.
    const pixman_point_fixed_t p2{pixman_int_to_fixed(kWidth), pixman_int_to_fixed(kHeight / 10)};
    pixman_image_t* gradient = pixman_image_create_linear_gradient(&p1, &p2, stops.data(), static_cast<int>(stops.size()));
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, frame.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(gradient);
    finish(state);
}
BENCHMARK(BM_Linear_Pixman);

void BM_Radial_Pixman(benchmark::State& state)
{
    PixmanFrame frame;
    const std::vector<pixman_gradient_stop_t> stops = pixmanStops();
    const pixman_point_fixed_t centre{pixman_int_to_fixed(kWidth / 2), pixman_int_to_fixed(kHeight / 2)};
    // Both circles share the centre, with radii 0 and 200, which gives a plain radial gradient of
    // the radius kRadialInverse is built for.
    pixman_image_t* gradient = pixman_image_create_radial_gradient(&centre, &centre, 0, pixman_int_to_fixed(200),
                                                                   stops.data(), static_cast<int>(stops.size()));
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, frame.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(gradient);
    finish(state);
}
BENCHMARK(BM_Radial_Pixman);

// SRC of the pattern image through a scale (1: unscaled) with a filter.
void pixmanBitmap(benchmark::State& state, double scale, pixman_filter_t filter)
{
    PixmanFrame frame;
    std::vector<uint32_t> pixels = bitmapPixels();
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
    pixman_transform_t transform;
    // A pixman transform maps target to source, hence the reciprocal: at scale 1.5 the 480 target
    // columns read about 320 source columns.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(1.0 / scale), pixman_double_to_fixed(1.0 / scale));
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, filter, nullptr, 0);
    // Bilinear samples at the frame's border reach past the image: the first target pixel's centre
    // is at 0.33 in the source, left of the first source centre at 0.5. Repeating supplies opaque
    // pixels there, where no repeat would blend in transparent ones.
    pixman_image_set_repeat(source, PIXMAN_REPEAT_NORMAL);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, frame.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    // The image only borrows the pixels vector, which is still alive here and is freed on return.
    pixman_image_unref(source);
    finish(state);
}

void BM_Bitmap_PixmanNearest(benchmark::State& state)
{
    pixmanBitmap(state, 1.0, PIXMAN_FILTER_NEAREST);
}
BENCHMARK(BM_Bitmap_PixmanNearest);

void BM_BitmapScaled_PixmanBilinear(benchmark::State& state)
{
    pixmanBitmap(state, 1.5, PIXMAN_FILTER_BILINEAR);
}
BENCHMARK(BM_BitmapScaled_PixmanBilinear);

void BM_BitmapScaled_PixmanNearest(benchmark::State& state)
{
    pixmanBitmap(state, 1.5, PIXMAN_FILTER_NEAREST);
}
BENCHMARK(BM_BitmapScaled_PixmanNearest);

#else

// Stands in for all the pixman cases, so that the report says why they are absent.
void BM_PixmanMissing(benchmark::State& state)
{
    state.SkipWithError("pixman-1 is not installed: the pixman peers are skipped");
    // After SkipWithError the loop ends without running its body.
    for (auto _ : state) {
    }
}
BENCHMARK(BM_PixmanMissing);

#endif

}  // namespace
