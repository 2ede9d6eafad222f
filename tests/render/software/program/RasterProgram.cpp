// A small program that uses the rasteriser as the display list will: a
// 480 x 320 32-bit target painted in two passes at the default factor 2.
// The first pass lays a background and queues solids, a linear gradient and
// a multiply blend group; the second composites a translucent star and a
// radial gradient over the first. Both frames are written as PNG files into
// the working folder and their hashes compared with the reference model's
// table; the exit status is 1 when one differs.
#include <cstdio>
#include <optional>
#include <string>

#include "render/software/RBlendStack.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/TargetFormats.h"
#include "tests/render/software/RasterScenes.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "tests/support/raster/FrameHashes.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"
#include "vm/gc/SystemAlloc.h"

using namespace raster_test;

namespace {

const FrameReference kReference{ZINTH_RASTER_EXPECTED_DIR "/frames.txt", ZINTH_RASTER_REFERENCE_SCRIPT,
                                ZINTH_PYTHON3};

// A multiply layer whose colour transform halves alpha.
RBlendStack* multiplyLayer()
{
    auto* stack = static_cast<RBlendStack*>(Krgc::systemAlloc(sizeof(RBlendStack), Krgc::kSystemAllocZero));
    auto* entry = static_cast<RBlendStackEntry*>(Krgc::systemAlloc(sizeof(RBlendStackEntry), Krgc::kSystemAllocZero));
    entry->transform = ColorTransform{kColorTransformHasMultipliers, 128, 0, 256, 0, 256, 0, 256, 0};
    stack->count = 1;
    stack->modes[0] = 3;
    stack->entries[0] = entry;
    return stack;
}

void freeLayer(RBlendStack* stack)
{
    for (int32_t i = 0; i < stack->count; ++i)
        Krgc::systemFreeIfSet(stack->entries[i]);
    Krgc::systemFree(stack);
}

bool checkFrame(MemoryCanvas& canvas, const std::string& name)
{
    const bool written = canvas.writePngFrame("raster-" + name + ".png");
    const std::optional<std::string> mismatch = frameMismatch(canvas, name, kReference);
    std::printf("%s: %s%s\n", name.c_str(), mismatch ? mismatch->c_str() : "matches the reference",
                written ? "" : " (the PNG frame could not be written)");
    return !mismatch && written;
}

bool paintTwoPasses(RRaster& r, MemoryCanvas& canvas)
{
    SceneBuilder b(r, 2);
    rasterFillBackground(&r, SRGB{0xFF1E2A38});
    RColor* panel = b.solid(0xE8, 0xE0, 0xD8, 255);
    b.add(b.rectangle(80, 80, 1840, 560, panel), panel);
    RColor* sky = b.gradient({3, {0, 100, 255}, {0xFF1040A0, 0xFFF0C020, 0x6020E0F0}},
                             fixedMatrix(0x800000, 0x100000, 0, 0x800000, -0x780000, 0), kSpreadPad, true);
    b.add(b.rectangle(97, 641, 1783, 1221, sky), sky);
    RColor* shade = b.solid(0x40, 0x10, 0x00, 0x80);
    b.add(b.polygon({{150, 700}, {1700, 620}, {900, 1240}}, shade), shade);
    RBlendStack* layer = multiplyLayer();
    RColor* first = b.solid(0x20, 0x60, 0xC0, 255);
    b.add(b.polygon(SceneBuilder::octagon(700, 800, 260), first), first, layer);
    RColor* second = b.solid(0xC0, 0x50, 0x10, 255);
    b.add(b.polygon(SceneBuilder::octagon(960, 880, 300), second), second, layer);
    rasterFinishPass(&r);
    freeLayer(layer);
    bool ok = checkFrame(canvas, "program-pass1");

    std::vector<QuarterPoint> star;
    for (const QuarterPoint& p : starPoints())
        star.push_back({p.x * 4 + 200, p.y * 4 + 300});
    RColor* starColour = b.solid(0x10, 0x70, 0xA8, 0xB0);
    b.add(b.polygon(star, starColour, 2), starColour);
    RColor* halo = b.gradient({2, {0, 255}, {0xE0FFFFFF, 0x00FF8000}},
                              fixedMatrix(0x1555555, 0, 0, 0x1555555, -32767875, -8738100), kSpreadPad, false);
    b.add(b.polygon(SceneBuilder::octagon(1500, 400, 240), halo), halo);
    rasterFinishPass(&r);
    ok = checkFrame(canvas, "program-pass2") && ok;
    return ok;
}

}  // namespace

int main()
{
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    config.heapSoftLimit = 0;
    if (!Krgc::GCHeap::initInstance(config))
        return 2;
    bool ok;
    {
        FakeRasterPlayer player;
        RasterGlobals globals(&player);
        player.globals = &globals;
        RRaster r{};
        rasterInit(&r, &globals);
        r.player = &player;
        MemoryCanvas canvas(480, 320, kPixelFormatArgb32);
        rasterAttachCanvas(&r, &canvas, nullptr, 2);
        rasterEnsureRowBuffers(&r);
        ok = paintTwoPasses(r, canvas);
        rasterDestroy(&r);
    }
    Krgc::GCHeap::destroyInstance();
    return ok ? 0 : 1;
}
