// A small program that uses the rasteriser as the display list will: a
// 480 x 320 32-bit target painted in four passes at the default factor 2.
// The first pass lays a background and queues solids, a linear gradient and
// a multiply blend group; the second composites a translucent star and a
// radial gradient over the first; the third tiles and clips the pixels of
// a PNG file (decoded by the PNG reader) and strokes two paths with bevel
// and miter joins; the fourth strokes a curved path with round joins and
// caps and draws a greyscale glyph run from hand-made coverage images. The
// frames are written as PNG files into the working folder and their hashes
// compared with the table: the first three with the reference model's, the
// fourth with a fixture rendered once and inspected by eye. The exit status
// is 1 when one differs.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cg/PngWriter.h"
#include "render/software/FillEdgeBuilder.h"
#include "render/software/PNGReader.h"
#include "render/software/RBlendStack.h"
#include "render/software/RDensityInfo.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/SBitmapCore.h"
#include "render/software/SStroker.h"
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

// The 12 x 9 RGB image of the third pass (the reference's program_image).
std::vector<uint8_t> programPng()
{
    host::PngImage image;
    image.width = 12;
    image.height = 9;
    image.colorType = host::PngColorType::Rgb;
    image.filters = {0, 1, 2, 3, 4};
    for (uint32_t y = 0; y < 9; ++y) {
        for (uint32_t x = 0; x < 12; ++x) {
            image.samples.push_back(static_cast<uint16_t>((x * 20 + y * 7) & 0xFF));
            image.samples.push_back(static_cast<uint16_t>((x * 3 + y * 25 + 60) & 0xFF));
            image.samples.push_back(static_cast<uint16_t>(((x * 11) ^ (y * 13)) & 0xFF));
        }
    }
    return host::writePng(image);
}

// The glyph images of the fourth pass: coverage bytes drawn by hand, rows
// top-down (stored bottom-up in the image).
struct HandGlyph {
    std::vector<std::string> rows;
    std::vector<uint8_t> bytes;
    RGlyphImage image{};
};

std::vector<std::unique_ptr<HandGlyph>> handGlyphs()
{
    // '#' full coverage, '+' half, '.' a quarter.
    const std::vector<std::vector<std::string>> shapes = {
        {"..##..", ".#++#.", "##..##", "##..##", "######", "##..##", "##..##", "##..##"},
        {"#####.", "##..#+", "##..#+", "#####.", "##..#+", "##..##", "##..#+", "#####."},
        {".####.", "##..#+", "##....", "##....", "##....", "##....", "##..#+", ".####."},
    };
    std::vector<std::unique_ptr<HandGlyph>> glyphs;
    for (const auto& rows : shapes) {
        auto glyph = std::make_unique<HandGlyph>();
        glyph->rows = rows;
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            for (const char c : *row)
                glyph->bytes.push_back(c == '#' ? 255 : c == '+' ? 128 : c == '.' ? 64 : 0);
        }
        glyph->image = RGlyphImage{static_cast<uint16_t>(rows[0].size()), static_cast<uint16_t>(rows.size()),
                                   kGlyphImageGrey, glyph->bytes.data()};
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

constexpr uint16_t strokeFlags(uint8_t join, uint8_t caps) {
    return static_cast<uint16_t>(join << kStrokeJoinShift | caps << kStrokeStartCapShift | caps << kStrokeEndCapShift);
}

bool paintPasses(RRaster& r, MemoryCanvas& canvas, FakeRasterPlayer& player)
{
    // The bitmap outlives the builder, whose colours fill with it.
    SBitmapCore image;
    const std::vector<uint8_t> png = programPng();
    PNGReader reader(png.data(), static_cast<int32_t>(png.size()), &image, &player);
    if (!reader.readHeader() || !reader.decode(false)) {
        std::printf("the PNG file could not be decoded\n");
        return false;
    }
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

    RColor* tiled = b.bitmapFill(&image, fixedMatrix(0x8000, 0x1000, -0x1000, 0x8000, 0, 0), false, true);
    b.add(b.rectangle(80, 680, 900, 1200, tiled), tiled);
    RColor* clipped = b.bitmapFill(&image, fixedMatrix(0x4000, 0, 0, 0x4000, -5079040, -3276800), true, false);
    b.add(b.polygon(SceneBuilder::octagon(1340, 900, 260), clipped), clipped);
    b.strokeLines({{120, 400}, {500, 300}, {760, 520}, {1100, 380}}, 6, strokeFlags(kJoinBevel, kCapSquare), 512,
                  b.solid(0x10, 0xC0, 0xF0, 255));
    b.strokeLines({{1200, 120}, {1800, 200}, {1500, 560}, {1250, 450}}, 6, strokeFlags(kJoinMiter, kCapNone), 512,
                  b.solid(0x60, 0x20, 0x40, 0xA0));
    rasterFinishPass(&r);
    ok = checkFrame(canvas, "program-pass3") && ok;

    // A curved path with round joins and caps.
    RColor* ink = b.solid(0x70, 0x30, 0x10, 255);
    const FillEdgeTarget target{&r, 0, 0};
    REdge* strokeEdges = nullptr;
    SStroker stroker(&player, &target, &strokeEdges, strokeFlags(kJoinRound, kCapRound), 256);
    stroker.rule = 2;
    stroker.beginStroke(16, ink);
    // In edge units (factor 2): two straight segments and two curves.
    const auto line = [](SPOINT a, SPOINT b) {
        QuadCurve curve;
        quadCurveInitLine(&curve, &a, &b);
        return curve;
    };
    const QuadCurve path[] = {line({100, 560}, {190, 480}), QuadCurve{{190, 480}, {280, 380}, {380, 500}, 0},
                              line({380, 500}, {470, 545}), QuadCurve{{470, 545}, {570, 545}, {570, 450}, 0}};
    for (const QuadCurve& segment : path)
        stroker.addCurve(&segment);
    stroker.endStroke();
    rasterAddShape(&r, strokeEdges, ink, nullptr, nullptr);

    // Three greyscale glyphs in one run, over a translucent plate.
    const auto glyphs = handGlyphs();
    auto text = std::make_unique<RColor>(&r, false);
    text->setColorType(kColorGreyGlyphs);
    text->blendMode = kColorNormalAlpha;
    auto* run = static_cast<RDensityInfo*>(text->record);
    run->init();
    run->owner = &player;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        RGlyphRecord record{};
        record.left = static_cast<int16_t>(400 + 8 * i);
        record.top = 60;
        record.right = static_cast<int16_t>(record.left + glyphs[i]->image.width);
        record.bottom = static_cast<int16_t>(record.top + glyphs[i]->image.height);
        record.colour = i == 1 ? 0xFFF0E0D0u : 0xFF102040u;
        record.image = &glyphs[i]->image;
        record.hasImage = 1;
        run->appendGlyph(&record, 0);
    }
    text->setUp();
    RColor* plate = b.solid(0x80, 0x80, 0x80, 0x80);
    b.add(b.rectangle(1580, 220, 1720, 300, plate), plate);
    b.add(b.rectangle(1592, 232, 1700, 280, text.get()), text.get());
    rasterFinishPass(&r);
    ok = checkFrame(canvas, "program-pass4") && ok;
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
        ok = paintPasses(r, canvas, player);
        rasterDestroy(&r);
    }
    Krgc::GCHeap::destroyInstance();
    return ok ? 0 : 1;
}
