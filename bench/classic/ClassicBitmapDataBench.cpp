// The classic BitmapData natives (class 1100) on 2048 x 2048 transparent
// bitmaps, each against its peer in the same run:
//
// BM_FillRect/0        - fillRect of the whole bitmap with a half-alpha
//                        colour through the handler.
// BM_FillRect/1        - pixman_image_fill_rectangles (PIXMAN_OP_SRC) of the
//                        premultiplied colour over a 2048 x 2048 a8r8g8b8
//                        image.
// BM_CopyMergeAlpha/0  - copyPixels of a whole half-transparent bitmap onto
//                        another with merge alpha set.
// BM_CopyMergeAlpha/1  - pixman_image_composite32 (PIXMAN_OP_OVER) of the same
//                        premultiplied pixels.
// BM_ColorTransform/0  - colorTransform of the whole bitmap through the
//                        handler with a classic ColorTransform object.
// BM_ColorTransform/1  - the ActionScript 3 BitmapData's colorTransform with
//                        the same values.
// BM_Threshold/0       - threshold of the whole source into the bitmap ("<",
//                        alpha 0x80, copy source off) through the handler.
// BM_Threshold/1       - the ActionScript 3 BitmapData's threshold with the
//                        same arguments.
#include "bench/classic/ClassicCoreRuntime.h"
#include "bench/classic/ClassicNativeCall.h"

#include "api/classic/ClassicBitmapNatives.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapPixels.h"
#include "api/geom/GeometryClasses.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/security/SecurityContextTable.h"
#include "render/software/RasterGlobals.h"
#include "render/software/SBitmapCore.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <vector>

namespace {

using namespace tolvane;
using ClassicObject = ::ScriptObject;

// Side of the square bitmaps: 2048 x 2048 is 4,194,304 pixels, or 16 MiB at four bytes each. The
// classic and ActionScript 3 bitmaps are built once and keep their pixels from case to case, while
// the pixman images are made afresh on each call of a benchmark function.
constexpr int32_t kSide = 2048;

// The ActionScript 3 side's objects; the classic ones are members of Runtime. Of the two bitmaps,
// 0 is the one written to and 1 is the source that threshold reads.
struct Held {
    PlayerToplevel* toplevel = nullptr;
    BitmapDataObject* bitmaps[2] = {};
    tolvane::ScriptObject* rect = nullptr;
    tolvane::ScriptObject* point = nullptr;
    tolvane::ScriptObject* transform = nullptr;
};

// The pixels both sides start from: varying colour, alpha 0x40 to 0xBF.
uint32_t patternPixel(int32_t x, int32_t y)
{
    // The result is not premultiplied, so callers convert it before storing. At x = 3, y = 5 the
    // alpha is 0x40 + 8 = 0x48 and the pixel is 0x48030506. No pixel is fully clear or fully
    // opaque, so a blend has real arithmetic to do on each one.
    return (static_cast<uint32_t>(0x40 + ((x + y) & 0x7F)) << 24) | (static_cast<uint32_t>(x & 0xFF) << 16) |
        (static_cast<uint32_t>(y & 0xFF) << 8) | static_cast<uint32_t>((x ^ y) & 0xFF);
}

void paint(SBitmapCore* bitmap)
{
    for (int32_t y = 0; y < kSide; ++y) {
        // rowStep is added to a 32-bit pixel pointer, so it counts pixels and not bytes. Rows are
        // found through it because it need not equal the width.
        uint32_t* row = bitmap->bitmapPixels + static_cast<ptrdiff_t>(y) * bitmap->rowStep;
        for (int32_t x = 0; x < kSide; ++x)
            row[x] = bitmap_pixels::premultiply(patternPixel(x, y));
    }
}

// Builds matching inputs for both script sides: two painted bitmaps, a full-size rectangle, a
// point at the origin and a colour transform. The constructor does all of this before a timed loop
// starts, so the benchmarks only call the operation they measure.
struct Runtime : ClassicCoreRuntime<Held> {
    static Runtime& instance()
    {
        // Made on first use and never deleted, so all cases share it. Writes to bitmap 0 therefore
        // carry over: a classic copy run after the classic fill blends onto the filled pixels, not
        // onto the starting pattern.
        static Runtime* shared = new Runtime;
        return *shared;
    }
    Runtime() : ClassicCoreRuntime("http://bench.test/bitmaps.swf")
    {
        // The rasteriser's tables as the player builds them with its first
        // frame (the vector forms of the row converters among them): no
        // frame is drawn here.
        if (RasterGlobals* raster = classic->rasterGlobals(); raster && !raster->globalTablesBuilt)
            rasterBuildGlobalTables(raster);
        // The classic objects live as globals: the classic collector traces
        // from the global object, not from counted atoms outside its heap.
        global = classic->getGlobalObject(true);
        for (int k = 0; k < 2; ++k) {
            bitmaps[k] = ScriptAtom::ofPointer(classic->newScriptObject(0), ScriptAtom::kObject);
            global->setVariableByCString(k ? "source" : "dest", bitmaps[k].atom(), 0);
            ScriptAtom args[] = {ScriptAtom::integer(kSide), ScriptAtom::integer(kSide), ScriptAtom::boolean(true)};
            // Index 0 with the construct flag runs the BitmapData constructor on the plain object:
            // width, height, transparent. It must come before paint, because classicCore reads the
            // native data that this call attaches.
            call(0, bitmaps[k].atom(), args, 3, true);
            paint(classicCore(k));
        }
        object(&rect, {{"x", 0}, {"y", 0}, {"width", kSide}, {"height", kSide}});
        object(&point, {{"x", 0}, {"y", 0}});
        global->setVariableByCString("rect", rect.atom(), 0);
        global->setVariableByCString("point", point.atom(), 0);
        transform = ScriptAtom::ofPointer(classic->newScriptObject(0), ScriptAtom::kObject);
        ScriptAtom eight[8];
        // Multipliers for red, green, blue and alpha, then their offsets in the same order. A red
        // of 100 becomes 100 * 0.5 + 10 = 60, and a green of 15 becomes 15 - 20, which is clamped
        // to 0. The ActionScript 3 transform below is built from the same array, so the two sides
        // cannot drift apart.
        const double values[8] = {0.5, 1, 0.75, 1, 10, -20, 30, 0};
        for (int k = 0; k < 8; ++k)
            eight[k].setDouble(values[k], classic.get());
        callClassicNative(classic.get(), colorTransformNative, 0, transform.atom(), eight, 8, true);
        global->setVariableByCString("transform", transform.atom(), 0);
        for (int k = 0; k < 2; ++k) {
            held.bitmaps[k] = static_cast<BitmapDataObject*>(atomToScriptObject(
                construct(PlayerToplevel::kBitmapDataClassId, {core->intToAtom(kSide), core->intToAtom(kSide)})));
            // Only the size is passed to the constructor, which leaves the bitmap transparent by
            // default; painting then replaces its initial fill with the pattern the classic
            // bitmaps start from.
            paint(held.bitmaps[k]->ownPixels());
        }
        held.rect = static_cast<tolvane::ScriptObject*>(atomToScriptObject(
            construct(PlayerToplevel::kRectangleClassId,
                      {core->intToAtom(0), core->intToAtom(0), core->intToAtom(kSide), core->intToAtom(kSide)})));
        held.point =
            static_cast<tolvane::ScriptObject*>(atomToScriptObject(construct(PlayerToplevel::kPointClassId, {})));
        std::vector<Atom> transformArgs;
        for (double v : values)
            transformArgs.push_back(core->doubleToAtom(v));
        held.transform = static_cast<tolvane::ScriptObject*>(
            atomToScriptObject(construct(PlayerToplevel::kColorTransformClassId, transformArgs)));
    }
    // The index picks the operation within the one BitmapData handler: here 0 constructs, 3 is
    // fillRect, 4 copyPixels, 7 threshold and 15 colorTransform. A wrong index would still compile
    // and would time another operation.
    ScriptAtom call(uintptr_t index, ScriptAtom self, ScriptAtom* argv, uint32_t argc, bool construct = false)
    {
        return callClassicNative(classic.get(), classicbitmaps::bitmapDataNative, index, self, argv, argc, construct);
    }
    // The cast is unchecked, so it holds only for an object on which the BitmapData constructor
    // has already run.
    SBitmapCore* classicCore(int k) const
    {
        return reinterpret_cast<SBitmapCore*>(bitmaps[k].atom().objectValue()->info()->nativeData);
    }
    // Makes a plain object with numeric fields. It is stored in the caller's counted atom before
    // the fields are set, so it is already held while those calls run.
    void object(RCScriptAtom* out, std::initializer_list<std::pair<const char*, double>> fields)
    {
        RCScriptAtom& made = *out;
        made = ScriptAtom::ofPointer(classic->newScriptObject(0), ScriptAtom::kObject);
        for (const auto& [name, value] : fields) {
            ScriptAtom v;
            v.setDouble(value, classic.get());
            made.atom().objectValue()->setVariableByCString(name, v, 0);
        }
    }
    ScriptAtom number(double v)
    {
        ScriptAtom a;
        a.setDouble(v, classic.get());
        return a;
    }

    RCScriptAtom bitmaps[2];
    RCScriptAtom rect, point, transform;
    ClassicObject* global = nullptr;
};

// Two pixman images over buffers holding the same pixels.
struct PixmanImages {
    PixmanImages()
    {
        for (int k = 0; k < 2; ++k) {
            pixels[k].resize(static_cast<size_t>(kSide) * kSide);
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x)
                    pixels[k][static_cast<size_t>(y) * kSide + x] = bitmap_pixels::premultiply(patternPixel(x, y));
            // pixman uses the vector's memory and does not copy it, so the vector is sized first
            // and must not be resized while the image lives. The stride is in bytes: 2048 * 4 =
            // 8192. The format expects premultiplied colour, hence the conversion above.
            images[k] = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, pixels[k].data(), kSide * 4);
        }
    }
    // The images are released here, before the member vectors they point into are destroyed.
    ~PixmanImages()
    {
        for (pixman_image_t* image : images)
            pixman_image_unref(image);
    }
    std::vector<uint32_t> pixels[2];
    pixman_image_t* images[2] = {};
};

// Alpha 0x80, red 0xFF, green 0x40, blue 0x20, not premultiplied. The handler takes it in this
// form; the pixman case premultiplies it first.
constexpr uint32_t kFill = 0x80FF4020u;

void BM_FillRect(benchmark::State& state)
{
    Runtime& r = Runtime::instance();
    if (state.range(0) == 0) {
        // The colour travels as a double because 0x80FF4020 is 2,164,211,744, above the largest
        // signed 32-bit integer.
        ScriptAtom args[] = {r.rect.atom(), r.number(static_cast<double>(kFill))};
        for (auto _ : state)
            benchmark::DoNotOptimize(r.call(3, r.bitmaps[0].atom(), args, 2));
    } else {
        PixmanImages p;
        const uint32_t stored = bitmap_pixels::premultiply(kFill);
        // pixman takes 16-bit channels in the order red, green, blue, alpha. Multiplying by 0x101
        // repeats the byte, so 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF, and the top byte is
        // the original value again.
        const pixman_color_t colour {static_cast<uint16_t>(((stored >> 16) & 0xFF) * 0x101),
                                     static_cast<uint16_t>(((stored >> 8) & 0xFF) * 0x101),
                                     static_cast<uint16_t>((stored & 0xFF) * 0x101),
                                     static_cast<uint16_t>((stored >> 24) * 0x101)};
        const pixman_rectangle16_t whole {0, 0, static_cast<uint16_t>(kSide), static_cast<uint16_t>(kSide)};
        for (auto _ : state) {
            pixman_image_fill_rectangles(PIXMAN_OP_SRC, p.images[0], &colour, 1, &whole);
            benchmark::DoNotOptimize(p.pixels[0].data());
        }
    }
    // Items are pixels, so the reported rate is pixels per second. The product starts from the
    // 64-bit iteration count and does not overflow at 32 bits.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_CopyMergeAlpha(benchmark::State& state)
{
    Runtime& r = Runtime::instance();
    if (state.range(0) == 0) {
        // Source, source rectangle and destination point come first. The two undefined values
        // stand in the places of the alpha bitmap and its point, so that merge alpha lands in the
        // sixth place.
        ScriptAtom args[] = {r.bitmaps[1].atom(),     r.rect.atom(),           r.point.atom(),
                             ScriptAtom::undefined(), ScriptAtom::undefined(), ScriptAtom::boolean(true)};
        for (auto _ : state)
            benchmark::DoNotOptimize(r.call(4, r.bitmaps[0].atom(), args, 6));
    } else {
        PixmanImages p;
        for (auto _ : state) {
            // The null image means no mask, and the six zeros are the source, mask and destination
            // offsets. Each pass blends onto the last result: alpha 0x40 over 0x40 gives about 64
            // + 64 * 191 / 255 = 112, and later passes move closer to opaque.
            pixman_image_composite32(PIXMAN_OP_OVER, p.images[1], nullptr, p.images[0], 0, 0, 0, 0, 0, 0, kSide, kSide);
            benchmark::DoNotOptimize(p.pixels[0].data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_ColorTransform(benchmark::State& state)
{
    Runtime& r = Runtime::instance();
    if (state.range(0) == 0) {
        ScriptAtom args[] = {r.rect.atom(), r.transform.atom()};
        for (auto _ : state)
            benchmark::DoNotOptimize(r.call(15, r.bitmaps[0].atom(), args, 2));
    } else {
        auto* rect = static_cast<RectangleObject*>(r.held.rect);
        auto* transform = static_cast<ColorTransformObject*>(r.held.transform);
        for (auto _ : state) {
            // The transform works in place, so each iteration starts from the previous one's
            // output, as in the classic case. The amount of work stays one full bitmap per
            // iteration.
            r.held.bitmaps[0]->colorTransform(rect, transform);
            benchmark::DoNotOptimize(r.held.bitmaps[0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_Threshold(benchmark::State& state)
{
    Runtime& r = Runtime::instance();
    if (state.range(0) == 0) {
        ScriptAtom op;
        op.setCString(r.classic.get(), "<", 8);
        // Not read again: it holds the operator string for the whole loop, while the argument
        // array is built from the plain atom.
        RCScriptAtom keptOp;
        keptOp = op;
        // The order is source, rectangle, point, operator, threshold, colour, mask, copy source.
        // The mask leaves only alpha to compare: 0x48 is below 0x80, so that pixel becomes
        // 0xFF00FF00, while 0x90 fails and leaves the destination as it was. Half of the pattern's
        // pixels pass.
        ScriptAtom args[] = {r.bitmaps[1].atom(),
                             r.rect.atom(),
                             r.point.atom(),
                             op,
                             r.number(static_cast<double>(0x80000000u)),
                             r.number(static_cast<double>(0xFF00FF00u)),
                             r.number(static_cast<double>(0xFF000000u)),
                             ScriptAtom::boolean(false)};
        for (auto _ : state)
            benchmark::DoNotOptimize(r.call(7, r.bitmaps[0].atom(), args, 8));
    } else {
        auto* rect = static_cast<RectangleObject*>(r.held.rect);
        auto* point = static_cast<PointObject*>(r.held.point);
        String* op = r.core->internConstantCString("<");
        for (auto _ : state)
            benchmark::DoNotOptimize(r.held.bitmaps[0]->threshold(r.held.bitmaps[1], rect, point, op, 0x80000000u,
                                                                  0xFF00FF00u, 0xFF000000u, false));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

}  // namespace

// The argument reaches the function as state.range(0): 0 runs the classic handler and 1 its peer.
BENCHMARK(BM_FillRect)->ArgName("peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyMergeAlpha)->ArgName("peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorTransform)->ArgName("peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Threshold)->ArgName("peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
