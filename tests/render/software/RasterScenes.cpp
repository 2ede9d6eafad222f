/*
 * Builds the shapes of the named test scenes and queues them on a raster context, leaving the
 * painting to a later rasterFinishPass. buildScene picks a scene by name, makes a colour through
 * the builder, turns quarter-unit points into edges carrying that colour, and hands both to
 * rasterAddShape, by way of add() or, for strokes, strokeLines(). Bitmaps are held by the builder
 * and referenced by the fills, so the builder has to stay alive until the pass is finished. The
 * bitmap texels come from arithmetic formulas, so every run draws the same input.
 */
#include "tests/render/software/RasterScenes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "render/software/BitmapFill.h"
#include "render/software/FillEdgeBuilder.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/SStroker.h"

namespace raster_test {

namespace {

// The count is stored apart from the lists, and gradientDefinition() copies by the length of the
// ratios, so a new stop needs all three changed together.
const GradientStops kLinearStops{3, {0, 128, 255}, {0xFFE03020, 0xC820C040, 0xFF2040E0}};
const GradientStops kRadialStops{2, {0, 255}, {0xFFFFFFFF, 0xFF800010}};

}  // namespace

const std::vector<QuarterPoint>& starPoints()
{
    // The points visit every second tip of a five-pointed star, so the outline crosses itself and
    // winds twice round the centre. That makes the fill rule visible: even-odd leaves the middle
    // pentagon empty, non-zero fills it.
    static const std::vector<QuarterPoint> star = {{128, 16}, {175, 161}, {52, 71}, {204, 71}, {81, 161}};
    return star;
}

std::vector<QuarterPoint> SceneBuilder::octagon(int32_t cx, int32_t cy, int32_t radius)
{
    // tan(22.5 degrees) is about 29 / 70.
    const int32_t k = radius * 29 / 70;
    // The corners run clockwise on screen from the top left. With centre (128, 96) and radius 80,
    // k is 2320 / 70 = 33, so the top side goes from (95, 16) to (161, 16) and the right side from
    // (208, 63) to (208, 129).
    return {{cx - k, cy - radius}, {cx + k, cy - radius}, {cx + radius, cy - k}, {cx + radius, cy + k},
            {cx + k, cy + radius}, {cx - k, cy + radius}, {cx - radius, cy + k}, {cx - radius, cy - k}};
}

MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty)
{
    MATRIX m{};
    m._fixed = {a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    m.form = kMatrixFormFixed;
    return m;
}

GradientDefinition gradientDefinition(const GradientStops& stops)
{
    // Value-initialised, so the entries past the last stop stay zero.
    GradientDefinition definition{};
    definition.count = stops.count;
    for (size_t i = 0; i < stops.ratios.size(); ++i) {
        definition.ratios[i] = stops.ratios[i];
        definition.colors[i] = stops.colors[i];
    }
    return definition;
}

REdge* SceneBuilder::lineEdge(QuarterPoint a, QuarterPoint b, RColor* colour, uint8_t fillRule)
{
    // Edges are stored top to bottom. One drawn upwards has its ends swapped, and direction -1
    // keeps the heading that the swap would lose: (175, 161) to (52, 71) is stored from y 71 to y
    // 161 with -1.
    int8_t direction = 1;
    int32_t x0 = edgeUnits(a.x), y0 = edgeUnits(a.y), x1 = edgeUnits(b.x), y1 = edgeUnits(b.y);
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        direction = -1;
    }
    // The midpoint, which fills the control point slot of a straight edge, is summed in 32 bits
    // and narrowed afterwards. Each final coordinate must still fit in 16 signed bits.
    const auto c16 = [](int32_t v) { return static_cast<int16_t>(v); };
    return keep(REdge{nullptr, nullptr, colour, nullptr, c16(x0), c16(y0), c16((x0 + x1) >> 1),
                                c16((y0 + y1) >> 1), c16(x1), c16(y1), 1, fillRule, direction, 0});
}

std::vector<REdge*> SceneBuilder::polygon(const std::vector<QuarterPoint>& points, RColor* colour, uint8_t fillRule)
{
    std::vector<REdge*> edges;
    for (size_t i = 0; i < points.size(); ++i) {
        const QuarterPoint a = points[i];
        // The modulo joins the last point back to the first, so callers don't repeat the starting
        // point. An empty list never reaches it.
        const QuarterPoint b = points[(i + 1) % points.size()];
        // A horizontal side has no height and so crosses no row; it gets no edge.
        if (a.y != b.y)
            edges.push_back(lineEdge(a, b, colour, fillRule));
    }
    return edges;
}

std::vector<REdge*> SceneBuilder::rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, RColor* colour)
{
    // For y0 < y1 just the two vertical sides survive polygon(): the right one going down with
    // direction 1, the left one going up with -1.
    return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, colour);
}

REdge* SceneBuilder::curve(QuarterPoint from, QuarterPoint control, QuarterPoint to, RColor* colour)
{
    // Reversing a quadratic curve swaps its ends and leaves the control point alone, so the shape
    // is unchanged when the edge is turned top to bottom.
    int8_t direction = 1;
    if (to.y < from.y) {
        std::swap(from, to);
        direction = -1;
    }
    const auto e = [this](int32_t v) { return static_cast<int16_t>(edgeUnits(v)); };
    return keep(REdge{nullptr, nullptr, colour, nullptr, e(from.x), e(from.y), e(control.x), e(control.y),
                                e(to.x), e(to.y), 0, 1, direction, 0});
}

RColor* SceneBuilder::solid(uint16_t blue, uint16_t green, uint16_t red, uint16_t alpha)
{
    RColor* colour = keep(new RColor(&m_r, false));
    colour->setColorType(kColorSolid);
    // The channels are stored as given, so a translucent caller passes them already multiplied by
    // alpha: full red at alpha 128 is 128, not 255.
    colour->rgba = RPixel{blue, green, red, alpha};
    colour->blendMode = alpha == 255 ? kColorOpaque : kColorNormalAlpha;
    colour->setUp();
    return colour;
}

RColor* SceneBuilder::gradient(const GradientStops& stops, const MATRIX& inverse, uint8_t spread, bool linear,
                               int32_t focal)
{
    RColor* colour = keep(new RColor(&m_r, false));
    const GradientDefinition definition = gradientDefinition(stops);
    const MATRIX fill = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
    colour->setGradientFill(nullptr, linear, static_cast<uint8_t>(spread << kGradientSpreadShift), focal, &fill,
                            &definition);
    // The fill is set with an identity matrix, then the inverse in its record is replaced by the
    // caller's. The cast relies on setGradientFill having just created a gradient record, and the
    // replacement comes before setUp().
    static_cast<GradientRecord*>(colour->record)->inverse = inverse;
    colour->setUp();
    return colour;
}

void SceneBuilder::add(const std::vector<REdge*>& edges, RColor* colour, RBlendStack* stack)
{
    // Relinks the edges in vector order and ends the list with null. Any earlier next pointer is
    // overwritten, so an edge can belong to one queued shape at a time.
    for (size_t i = 0; i < edges.size(); ++i)
        edges[i]->next = i + 1 < edges.size() ? edges[i + 1] : nullptr;
    rasterAddShape(&m_r, edges.empty() ? nullptr : edges.front(), colour, nullptr, stack);
}

SBitmapCore* SceneBuilder::bitmap(int32_t width, int32_t height, const std::vector<uint32_t>& words)
{
    // Each bitmap is its own heap object, so the returned pointer stays good when further bitmaps
    // are added.
    auto& owned = m_bitmaps.emplace_back(std::make_unique<SBitmapCore>());
    SBitmapCore* b = owned.get();
    b->allocatePixels(kArgb32, width, height, nullptr, false, false);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The words are row by row without padding, width * height of them, while the target
            // rows are stepped by rowBytes, which may be wider.
            const uint32_t word = words[static_cast<size_t>(y) * width + x];
            std::memcpy(b->pixels + static_cast<intptr_t>(y) * b->rowBytes + 4 * x, &word, 4);
            // One texel below full alpha is enough to mark the whole bitmap.
            if ((word >> 24) != 0xFF)
                b->hasAlpha = 1;
        }
    }
    return b;
}

RColor* SceneBuilder::bitmapFill(SBitmapCore* b, const MATRIX& inverse, bool clipped, bool smooth)
{
    RColor* colour = keep(new RColor(&m_r, false));
    const MATRIX fill = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
    colour->setBitmapFill(nullptr, b, &fill, clipped, smooth);
    colour->bitmapFillRecord()->inverse = inverse;
    // This changes the shared context, not just this colour: the flag is set for point-sampled
    // fills too and stays set for later shapes.
    m_r.flags |= kRasterAllowSmoothing;
    colour->setUp();
    return colour;
}

void SceneBuilder::strokeLines(const std::vector<QuarterPoint>& points, int32_t widthPixels, uint16_t lineFlags,
                               uint16_t miterLimit, RColor* colour)
{
    const FillEdgeTarget target{&m_r, 0, 0};
    REdge* list = nullptr;
    SStroker stroker(m_r.player, &target, &list, lineFlags, miterLimit);
    stroker.rule = 2;
    // The points are converted to edge units, so the width is scaled to match: 4 pixels at factor
    // 2 become 8 units.
    stroker.beginStroke(widthPixels * m_factor, colour);
    // Writing i + 1 < size() avoids the unsigned wrap of size() - 1 on an empty list; fewer than
    // two points add no line.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const SPOINT a{edgeUnits(points[i].x), edgeUnits(points[i].y)};
        const SPOINT b{edgeUnits(points[i + 1].x), edgeUnits(points[i + 1].y)};
        QuadCurve line;
        quadCurveInitLine(&line, &a, &b);
        stroker.addCurve(&line);
    }
    // The stroker writes its edges through the pointer to list, so the list is read only after the
    // stroke has ended. It comes out already linked, which is why add() isn't used.
    stroker.endStroke();
    rasterAddShape(&m_r, list, colour, nullptr, nullptr);
}

std::vector<uint32_t> sceneOpaqueBitmap()
{
    std::vector<uint32_t> words;
    for (uint32_t y = 0; y < 5; ++y) {
        // Each channel steps differently along x and y and wraps at 256. Texel (1, 0) has red 37,
        // green 111 and blue 103, giving 0xFF256F67.
        for (uint32_t x = 0; x < 7; ++x)
            words.push_back(0xFF000000u | ((x * 37 + y * 11) & 0xFF) << 16 | ((x * 71 + y * 29 + 40) & 0xFF) << 8 |
                            ((x * 13 + y * 53 + 90) & 0xFF));
    }
    return words;
}

std::vector<uint32_t> sceneTranslucentBitmap()
{
    std::vector<uint32_t> words;
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 6; ++x) {
            // Alpha stays within 80 to 255, and the modulo by alpha + 1 keeps each channel at or
            // below it, as premultiplied colour requires. Texel (1, 0) has alpha 109, red 41,
            // green 11 and blue 35: 0x6D290B23.
            const uint32_t alpha = 80 + (x * 29 + y * 17) % 176;
            const uint32_t red = (x * 41 + y * 7) % (alpha + 1);
            const uint32_t green = (x * 11 + y * 61) % (alpha + 1);
            const uint32_t blue = (x * 5 + y * 19 + 30) % (alpha + 1);
            words.push_back(alpha << 24 | red << 16 | green << 8 | blue);
        }
    }
    return words;
}

std::string sceneCaseName(const std::string& scene, int32_t factor, int32_t format)
{
    std::string name = scene;
    // GoogleTest parameter names allow letters, digits and underscores, so the hyphens go:
    // star-evenodd at factor 2 in format 7 becomes star_evenodd_f2_7.
    std::replace(name.begin(), name.end(), '-', '_');
    return name + "_f" + std::to_string(factor) + "_" + std::to_string(format);
}

const std::vector<std::string>& sceneNames()
{
    // Every name here becomes a test case at each factor and format, and also part of the key its
    // reference hashes are looked up by. A new name needs its own branch in buildScene(), or it is
    // drawn as a gradient.
    static const std::vector<std::string> names = {
        "rect",          "triangle",           "star-evenodd",      "star-nonzero",       "blob",
        "translucent",   "linear-pad",         "linear-reflect",    "linear-repeat",      "radial-pad",
        "radial-reflect", "radial-repeat",     "bitmap-repeat-point", "bitmap-repeat-smooth", "bitmap-clip-point",
        "bitmap-clip-smooth", "stroke-bevel",  "stroke-miter",
    };
    return names;
}

namespace {

constexpr uint16_t strokeFlags(uint8_t join, uint8_t startCap, uint8_t endCap) {
    return static_cast<uint16_t>(join << kStrokeJoinShift | startCap << kStrokeStartCapShift |
                                 endCap << kStrokeEndCapShift);
}

}  // namespace

void buildScene(SceneBuilder& b, const std::string& name)
{
    if (name == "rect") {
        RColor* c = b.solid(0x20, 0x80, 0xE0, 255);
        b.add(b.rectangle(40, 32, 160, 120, c), c);
    } else if (name == "triangle") {
        RColor* c = b.solid(0x30, 0xB0, 0x20, 255);
        b.add(b.polygon({{21, 18}, {235, 81}, {82, 176}}, c), c);
    } else if (name == "star-evenodd" || name == "star-nonzero") {
        RColor* c = b.solid(0xD0, 0x40, 0x30, 255);
        // Fill rule 1 is even-odd and 2 is non-zero; the two scenes differ in nothing else.
        b.add(b.polygon(starPoints(), c, name == "star-evenodd" ? 1 : 2), c);
    } else if (name == "blob") {
        RColor* c = b.solid(0x90, 0x20, 0x70, 255);
        b.add({b.curve({128, 12}, {232, 12}, {236, 96}, c), b.curve({236, 96}, {240, 180}, {128, 180}, c),
               b.curve({128, 180}, {20, 180}, {24, 96}, c), b.curve({24, 96}, {28, 12}, {128, 12}, c)},
              c);
    } else if (name == "translucent") {
        RColor* red = b.solid(0, 0, 128, 128);
        b.add(b.rectangle(25, 22, 154, 123, red), red);
        RColor* green = b.solid(0, 100, 0, 160);
        b.add(b.rectangle(83, 57, 210, 162, green), green);
        RColor* blue = b.solid(96, 40, 0, 96);
        b.add(b.rectangle(50, 82, 177, 179, blue), blue);
    } else if (name == "bitmap-repeat-point") {
        RColor* c = b.bitmapFill(b.bitmap(7, 5, sceneOpaqueBitmap()),
                                 fixedMatrix(0xA000, 0x3000, -0x3000, 0xA000, 0x20000, -0x18000), false, false);
        b.add(b.rectangle(17, 13, 241, 179, c), c);
    } else if (name == "bitmap-repeat-smooth") {
        RColor* c = b.bitmapFill(b.bitmap(7, 5, sceneOpaqueBitmap()), fixedMatrix(0xC000, 0, 0, 0xB000, 0x8000, 0x4000),
                                 false, true);
        b.add(b.rectangle(17, 13, 241, 179, c), c);
    } else if (name == "bitmap-clip-point") {
        RColor* c = b.bitmapFill(b.bitmap(7, 5, sceneOpaqueBitmap()),
                                 fixedMatrix(0x4000, 0, 0, 0x4000, -0x28000, -0x18000), true, false);
        b.add(b.rectangle(9, 9, 247, 183, c), c);
    } else if (name == "bitmap-clip-smooth") {
        RColor* c = b.bitmapFill(b.bitmap(6, 6, sceneTranslucentBitmap()),
                                 fixedMatrix(0x3000, 0x1000, -0x1000, 0x3000, -0x10000, -0x8000), true, true);
        b.add(b.polygon(SceneBuilder::octagon(128, 96, 80), c), c);
    } else if (name == "stroke-bevel") {
        b.strokeLines({{24, 40}, {120, 24}, {200, 100}, {60, 160}}, 4, strokeFlags(kJoinBevel, kCapNone, kCapNone), 768,
                      b.solid(0x30, 0x80, 0x20, 255));
    } else if (name == "stroke-miter") {
        // The first point is repeated at the end because strokeLines() doesn't close a path by
        // itself.
        b.strokeLines({{30, 30}, {220, 50}, {150, 170}, {40, 120}, {30, 30}}, 4,
                      strokeFlags(kJoinMiter, kCapNone, kCapNone), 768, b.solid(0x20, 0x50, 0xD0, 255));
        b.strokeLines({{20, 184}, {128, 110}, {236, 184}}, 5, strokeFlags(kJoinMiter, kCapSquare, kCapSquare), 256,
                      b.solid(0x40, 0x10, 0x80, 0xC0));
    } else {
        // All remaining names land here and are split at the first hyphen: linear-reflect gives a
        // linear gradient with reflect spread. A name that doesn't start with linear is drawn
        // radial, and a spread other than pad or reflect counts as repeat.
        const bool linear = name.starts_with("linear");
        const std::string spreadName = name.substr(name.find('-') + 1);
        const uint8_t spread = spreadName == "pad" ? kSpreadPad : spreadName == "reflect" ? kSpreadReflect : kSpreadRepeat;
        RColor* c = linear ? b.gradient(kLinearStops, fixedMatrix(0x4000000, 0, 0x1000000, 0x4000000, -0x980000, -0x600000),
                                        spread, true)
                           : b.gradient(kRadialStops, fixedMatrix(0x3333333, 0, 0, 0x4000000, -6710886, -6291456),
                                        spread, false);
        b.add(b.rectangle(17, 13, 241, 179, c), c);
    }
}

}  // namespace raster_test
