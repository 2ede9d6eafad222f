// Blend modes of display objects on the GPU, against the software
// rasteriser: a built movie on the display test player whose timeline
// places, over four solid bands (white, a middle blue, a dark violet, an
// orange), one column per blend mode 1 to 14 (PlaceObject3):
//  - a shape in that mode, with a translucent and an opaque fill in each
//    band;
//  - a sprite in that mode, under a colour transform, holding two shapes
//    that do not overlap (an opaque and a translucent fill in each band);
// and beside them, in a column of its own:
//  - a layer sprite holding two overlapping translucent shapes;
//  - a screening script drawing of bitmap-filled triangles (raw triangles);
//  - a layer sprite holding a multiplying shape over the layer's empty area;
//  - a multiplying static text (DefineFont3 squares), drawn on the GPU as
//    glyph shapes after the tree (the display list draws no text there).
// Each frame is drawn by the display list into a memory canvas by the
// software rasteriser and on the headless GL context through the renderer,
// at 4 units per pixel.
//
// With framebuffer fetch the programs blend: each fill's inside (4 pixels
// in from its sides) is within 2 levels of the software frame, 3 for the
// sprites' children: the software rasteriser applies the sprite's colour
// transform to its layer's 8-bit premultiplied pixels (two roundings more
// than the renderer's transform of the exact colour), and overlay and hard
// light double a difference of the source. With the
// extension hidden GL blends by the renderer's table of blend states (darken
// and overlay as multiply, lighten and screen as add, hard light as normal,
// difference as s + d - 2sd, invert through (a, a, a)): each fill's inside
// is within 2 levels of that table evaluated on the fill's colours; the
// extras, in modes the table draws exactly, are compared with the software
// frame as before. Alpha and erase draw nothing outside a layer on both
// renderers: the stage keeps no layer of its own. The largest difference of
// each mode is recorded for both paths side by side.
#include "tests/player/display/RenderTest.h"

#include "host/gl/GLFunctions.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/display/text/FontGlyphPaths.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/SBitmapCore.h"
#include "render/software/SpanCompositing.h"
#include "tests/render/gpu/GpuListContext.h"
#include "tests/render/gpu/GpuStaticText.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfTextTags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace blend_mode_movie_test {
namespace {

using swftest::FillStyle;
using swftest::ShapeRecordWriter;
using swftest::ShapeStyles;
using swftest::StyleChange;

using Frame = std::vector<uint8_t>;

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;
constexpr int32_t kUnits = 4;
constexpr int32_t kTwips = 20;
constexpr int32_t kBandHeight = 160;
constexpr int32_t kBands = 4;
constexpr int32_t kModes = 14;
constexpr int32_t kColumnWidth = 60;
constexpr int32_t kFirstColumn = 12;
constexpr int32_t kExtrasX = kFirstColumn + kModes * kColumnWidth + 16;
// Fills are compared this far in from their sides.
constexpr int32_t kInset = 4;
constexpr int kTolerance = 2;
constexpr int kTintedLayerTolerance = 3;

constexpr uint32_t kStage = 0xFF204060;
constexpr uint32_t kBandColours[kBands] = {0xFFFFFFFF, 0xFF336699, 0xFF1A0D40, 0xFFE0A040};
// The mode shape's fills, and the sprite's children's.
constexpr uint32_t kTranslucent = 0x80FF8000;
constexpr uint32_t kOpaque = 0xFF2060C0;
constexpr uint32_t kChildOpaque = 0xFF40C080;
constexpr uint32_t kChildTranslucent = 0x90C02060;
// The sprites' colour transform.
const swftest::ColorTransform kSpriteTint{200, 256, 300, 230, 20, 0, -10, 0, {}, {}, {}};

struct Rect {
    int32_t x, y, w, h;
};

// Character ids and depths.
enum : uint16_t {
    kBand = 1,  // 1 to 4
    kModeShape = 10,
    kChildOpaqueShape,
    kChildTranslucentShape,
    kModeSprite,
    kFont,
    kText,
    kOverlapLeft,
    kOverlapRight,
    kOverlapSprite,
    kEmptyLayerChild,
    kEmptyLayerSprite,
};
constexpr uint16_t kModeShapeDepth = 10;
constexpr uint16_t kModeSpriteDepth = 30;
constexpr uint16_t kExtrasDepth = 50;
constexpr uint8_t kTextMode = kBlendMultiply;
constexpr uint8_t kTrianglesMode = kBlendScreen;

// A fill of a column: its rectangle relative to the column's corner in
// the band, and its colour (the sprite's children also take kSpriteTint).
struct ColumnFill {
    Rect at;
    uint32_t colour;
    bool tinted;
};
const ColumnFill kColumnFills[] = {
    {{4, 8, 24, 64}, kTranslucent, false},
    {{32, 8, 24, 64}, kOpaque, false},
    {{4, 88, 24, 64}, kChildOpaque, true},
    {{32, 88, 24, 64}, kChildTranslucent, true},
};

// The two texels of the triangles' bitmap.
constexpr uint32_t kTexels[2] = {0xFFD04020, 0xFF30A0E0};

// The extras' places (pixels on the stage).
// Each over a band that tells its mode from normal (the layers' from
// a multiply on the stage).
constexpr Rect kOverlapLeftBox{kExtrasX, 20, 48, 80};
constexpr Rect kOverlapRightBox{kExtrasX + 24, 60, 48, 80};
constexpr Rect kTrianglesBox{kExtrasX + 4, kBandHeight + 20, 64, 96};
constexpr Rect kEmptyLayerBox{kExtrasX + 8, 2 * kBandHeight + 30, 56, 90};
constexpr Rect kTextBox{kExtrasX + 6, 3 * kBandHeight + 20, 60, 60};

swftest::Rgba rgba(uint32_t argb)
{
    return swftest::Rgba{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                         static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
}

swftest::Matrix translation(int32_t x, int32_t y)
{
    swftest::Matrix m;
    m.translateX = x * kTwips;
    m.translateY = y * kTwips;
    return m;
}

// A DefineShape3 of rectangles (pixels), each filled by one of the fills.
swftest::SwfTag rectangles(uint16_t id, const std::vector<uint32_t>& fills,
                           const std::vector<std::pair<Rect, uint32_t>>& rects)
{
    ShapeStyles styles;
    for (uint32_t colour : fills)
        styles.fills.push_back(FillStyle::solid(rgba(colour)));
    ShapeRecordWriter w(3);
    w.styles(styles);
    swftest::Rect bounds{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, {}};
    for (const auto& [r, fill] : rects) {
        StyleChange start;
        start.fill0 = fill;
        start.moveTo = std::pair{r.x * kTwips, r.y * kTwips};
        w.styleChange(start);
        w.straightEdge(r.w * kTwips, 0);
        w.straightEdge(0, r.h * kTwips);
        w.straightEdge(-r.w * kTwips, 0);
        w.straightEdge(0, -r.h * kTwips);
        bounds.xmin = std::min(bounds.xmin, r.x * kTwips);
        bounds.xmax = std::max(bounds.xmax, (r.x + r.w) * kTwips);
        bounds.ymin = std::min(bounds.ymin, r.y * kTwips);
        bounds.ymax = std::max(bounds.ymax, (r.y + r.h) * kTwips);
    }
    w.end();
    swftest::DefineShape shape;
    shape.version = 3;
    shape.id = id;
    shape.bounds = bounds;
    shape.edgeBounds = bounds;
    shape.shape = w.bytes();
    return swftest::defineShape(shape);
}

// The fills of kColumnFills (first and count) in every band, as one shape.
swftest::SwfTag columnShape(uint16_t id, size_t first, size_t count)
{
    std::vector<uint32_t> fills;
    std::vector<std::pair<Rect, uint32_t>> rects;
    for (size_t i = first; i < first + count; ++i) {
        fills.push_back(kColumnFills[i].colour);
        for (int32_t band = 0; band < kBands; ++band) {
            Rect r = kColumnFills[i].at;
            r.y += band * kBandHeight;
            rects.push_back({r, static_cast<uint32_t>(fills.size())});
        }
    }
    return rectangles(id, fills, rects);
}

swftest::PlaceObject3 placing(uint16_t depth, uint16_t id, int32_t x, int32_t y, uint8_t mode)
{
    swftest::PlaceObject3 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = translation(x, y);
    p.blendMode = mode;
    return p;
}

// A sprite of the given children (character, blend mode), one frame.
swftest::SwfTag sprite(uint16_t id, const std::vector<std::pair<uint16_t, uint8_t>>& children)
{
    swftest::DefineSprite s;
    s.id = id;
    uint16_t depth = 1;
    for (const auto& [child, mode] : children)
        s.tags.push_back(swftest::placeObject3(placing(depth++, child, 0, 0, mode)));
    s.tags.push_back(swftest::showFrame());
    return swftest::defineSprite(s);
}

// A DefineFont3 of one glyph, a square of the em (font units, y up from
// the baseline negative), and a text of three of them 16 pixels high in a
// translucent colour, its baseline 20 pixels down the box.
constexpr int32_t kEm = 20480;

std::vector<swftest::SwfTag> textTags()
{
    ShapeRecordWriter glyph;
    glyph.indexBits(1, 0);
    StyleChange start;
    start.fill0 = 1;
    start.moveTo = std::pair{0, -kEm};
    glyph.styleChange(start);
    glyph.straightEdge(kEm, 0);
    glyph.straightEdge(0, kEm);
    glyph.straightEdge(-kEm, 0);
    glyph.straightEdge(0, -kEm);
    glyph.end();
    swftest::DefineFont2 font;
    font.version = 3;
    font.id = kFont;
    font.name = "Squares";
    font.glyphs.push_back({glyph.bytes(), 'O', static_cast<int16_t>(kEm), {}});
    swftest::DefineText text;
    text.version = 2;
    text.id = kText;
    text.bounds = {0, kTextBox.w * kTwips, 0, kTextBox.h * kTwips, {}};
    swftest::TextRecord line;
    line.fontId = kFont;
    line.height = 16 * kTwips;
    line.color = rgba(0xC0C02080);
    line.xOffset = 0;
    line.yOffset = 20 * kTwips;
    // 16-pixel squares 22 pixels apart.
    line.glyphs = {{0, 22 * kTwips}, {0, 22 * kTwips}, {0, 22 * kTwips}};
    text.records = {line};
    return {swftest::defineFont2(font), swftest::defineText(text)};
}

swftest::SwfMovieBuilder movie()
{
    swftest::SwfMovieBuilder b;
    b.version(10);
    b.frameRect({0, kWidth * kTwips, 0, kHeight * kTwips, {}});
    b.add(swftest::setBackgroundColor({0x20, 0x40, 0x60}));
    for (int32_t band = 0; band < kBands; ++band)
        b.add(rectangles(static_cast<uint16_t>(kBand + band), {kBandColours[band]},
                         {{{0, band * kBandHeight, kWidth - 8, kBandHeight}, 1}}));
    b.add(columnShape(kModeShape, 0, 2));
    b.add(columnShape(kChildOpaqueShape, 2, 1));
    b.add(columnShape(kChildTranslucentShape, 3, 1));
    b.add(sprite(kModeSprite, {{kChildOpaqueShape, kBlendNormal}, {kChildTranslucentShape, kBlendNormal}}));
    for (const swftest::SwfTag& tag : textTags())
        b.add(tag);
    b.add(rectangles(kOverlapLeft, {0x80FF2020}, {{kOverlapLeftBox, 1}}));
    b.add(rectangles(kOverlapRight, {0x9020C040}, {{kOverlapRightBox, 1}}));
    b.add(sprite(kOverlapSprite, {{kOverlapLeft, kBlendNormal}, {kOverlapRight, kBlendNormal}}));
    b.add(rectangles(kEmptyLayerChild, {0xA04080FF}, {{kEmptyLayerBox, 1}}));
    b.add(sprite(kEmptyLayerSprite, {{kEmptyLayerChild, kBlendMultiply}}));

    for (int32_t band = 0; band < kBands; ++band) {
        swftest::PlaceObject2 p;
        p.depth = static_cast<uint16_t>(band + 1);
        p.characterId = static_cast<uint16_t>(kBand + band);
        b.add(swftest::placeObject2(p));
    }
    for (int32_t m = 1; m <= kModes; ++m) {
        const int32_t x = kFirstColumn + (m - 1) * kColumnWidth;
        const auto mode = static_cast<uint8_t>(m);
        b.add(swftest::placeObject3(placing(static_cast<uint16_t>(kModeShapeDepth + m), kModeShape, x, 0, mode)));
        swftest::PlaceObject3 tinted = placing(static_cast<uint16_t>(kModeSpriteDepth + m), kModeSprite, x, 0, mode);
        tinted.colorTransform = kSpriteTint;
        b.add(swftest::placeObject3(tinted));
    }
    b.add(swftest::placeObject3(placing(kExtrasDepth, kText, kTextBox.x, kTextBox.y, kTextMode)));
    b.add(swftest::placeObject3(placing(kExtrasDepth + 2, kOverlapSprite, 0, 0, kBlendLayer)));
    b.add(swftest::placeObject3(placing(kExtrasDepth + 3, kEmptyLayerSprite, 0, 0, kBlendLayer)));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b;
}

// Premultiplied colours in 0..1.
using Colour = std::array<double, 4>;

Colour premultiplied(uint32_t argb)
{
    const double a = (argb >> 24) / 255.0;
    return {((argb >> 16) & 0xFF) / 255.0 * a, ((argb >> 8) & 0xFF) / 255.0 * a, (argb & 0xFF) / 255.0 * a, a};
}

// A colour under the sprites' colour transform, channel by channel on the
// straight colour (as the renderer transforms a solid colour).
uint32_t tinted(uint32_t argb)
{
    const auto channel = [](uint32_t c, int16_t mul, int16_t add) {
        return static_cast<uint32_t>(std::clamp(add + ((static_cast<int32_t>(c) * mul) >> 8), 0, 255));
    };
    const swftest::ColorTransform& t = kSpriteTint;
    return channel(argb >> 24, t.alphaMult, t.alphaAdd) << 24 |
           channel((argb >> 16) & 0xFF, t.redMult, t.redAdd) << 16 |
           channel((argb >> 8) & 0xFF, t.greenMult, t.greenAdd) << 8 | channel(argb & 0xFF, t.blueMult, t.blueAdd);
}

// GL blending by the renderer's table of blend states: the factors and
// equations of each mode's state, evaluated on premultiplied colours.
enum Factor { kZero, kOne, kSourceAlpha, kOneMinusSourceAlpha, kDestinationColour, kOneMinusDestinationColour,
              kOneMinusSourceColour };
struct BlendRow {
    bool reverseSubtractRgb;
    Factor sourceRgb, destinationRgb, sourceAlpha, destinationAlpha;
};

BlendRow tableRow(int32_t mode)
{
    switch (Opengles2RenderInterface::blendStateIdOf(mode)) {
    case 2:
        return {false, kDestinationColour, kOneMinusSourceAlpha, kOne, kOneMinusSourceAlpha};
    case 3:
        return {false, kOne, kOne, kOne, kOne};
    case 4:
        return {true, kOne, kOne, kOne, kOne};
    case 5:
        return {false, kOneMinusDestinationColour, kOneMinusSourceColour, kOne, kOneMinusSourceAlpha};
    case 6:
        return {false, kOneMinusDestinationColour, kOneMinusSourceAlpha, kOne, kOneMinusSourceAlpha};
    case 7:
        return {false, kZero, kOneMinusSourceAlpha, kZero, kOneMinusSourceAlpha};
    case 8:
        return {false, kZero, kSourceAlpha, kZero, kSourceAlpha};
    default:
        return {false, kOne, kOneMinusSourceAlpha, kOne, kOneMinusSourceAlpha};
    }
}

double factor(Factor f, const Colour& s, const Colour& d, int c)
{
    switch (f) {
    case kZero:
        return 0;
    case kOne:
        return 1;
    case kSourceAlpha:
        return s[3];
    case kOneMinusSourceAlpha:
        return 1 - s[3];
    case kDestinationColour:
        return d[c];
    case kOneMinusDestinationColour:
        return 1 - d[c];
    case kOneMinusSourceColour:
        return 1 - s[c];
    }
    return 0;
}

Colour tableBlend(int32_t mode, Colour s, const Colour& d)
{
    // The invert program hands GL its alpha as the colour.
    if (mode == kBlendInvert)
        s[0] = s[1] = s[2] = s[3];
    const BlendRow row = tableRow(mode);
    Colour out{};
    for (int c = 0; c < 4; ++c) {
        const bool alpha = c == 3;
        const double sf = factor(alpha ? row.sourceAlpha : row.sourceRgb, s, d, c);
        const double df = factor(alpha ? row.destinationAlpha : row.destinationRgb, s, d, c);
        const double v = !alpha && row.reverseSubtractRgb ? d[c] * df - s[c] * sf : s[c] * sf + d[c] * df;
        out[c] = std::clamp(v, 0.0, 1.0);
    }
    return out;
}

// A fill's inside (stage pixels), what it is, and the colour the table
// gives it (none: compared with the software frame on both paths).
struct Region {
    Rect inside;
    int32_t mode;
    std::string what;
    bool hasTableColour;
    Colour tableColour;
    bool tintedLayer = false;
};

std::vector<Region> regions()
{
    std::vector<Region> out;
    for (int32_t m = 1; m <= kModes; ++m) {
        for (int32_t band = 0; band < kBands; ++band) {
            for (const ColumnFill& f : kColumnFills) {
                const Rect r{kFirstColumn + (m - 1) * kColumnWidth + f.at.x + kInset,
                             band * kBandHeight + f.at.y + kInset, f.at.w - 2 * kInset, f.at.h - 2 * kInset};
                const Colour d = premultiplied(kBandColours[band]);
                const Colour s = premultiplied(f.tinted ? tinted(f.colour) : f.colour);
                // Alpha and erase leave the stage as it is.
                const bool leftOut = m == kBlendAlpha || m == kBlendErase;
                out.push_back({r, m,
                               std::string(f.tinted ? "sprite child " : "shape fill ") + "band " +
                                   std::to_string(band),
                               true, leftOut ? d : tableBlend(m, s, d), f.tinted});
            }
        }
    }
    const auto inset = [](const Rect& r) { return Rect{r.x + kInset, r.y + kInset, r.w - 2 * kInset, r.h - 2 * kInset}; };
    // Three of the four squares of the text (the first starts at the
    // box's left edge, its top 16 pixels above the baseline).
    for (int32_t i = 0; i < 3; ++i)
        out.push_back({inset({kTextBox.x + i * 22, kTextBox.y + 4, 16, 16}), kTextMode, "text square", false, {}});
    // The triangles' two texel columns.
    for (int32_t i = 0; i < 2; ++i) {
        const Rect column{kTrianglesBox.x + i * kTrianglesBox.w / 2, kTrianglesBox.y, kTrianglesBox.w / 2,
                          kTrianglesBox.h};
        out.push_back({inset(column), kTrianglesMode, "triangles, texel " + std::to_string(i), true,
                       tableBlend(kTrianglesMode, premultiplied(kTexels[i]), premultiplied(kBandColours[1]))});
    }
    // The layer's overlapping children: each alone and both.
    out.push_back({inset({kOverlapLeftBox.x, kOverlapLeftBox.y, 24, 40}), kBlendLayer, "layer, left child", false, {}});
    out.push_back({inset({kOverlapRightBox.x, kOverlapRightBox.y, 24, 40}), kBlendLayer,
                   "layer, both children", false, {}});
    out.push_back({inset({kOverlapRightBox.x + 24, kOverlapRightBox.y + 40, 24, 40}), kBlendLayer,
                   "layer, right child", false, {}});
    out.push_back({inset(kEmptyLayerBox), kBlendLayer, "multiply inside an empty layer", false, {}});
    return out;
}

class BlendModeMovieTest : public RenderTest, public ::testing::WithParamInterface<bool> {
protected:
    bool fetch() const { return GetParam(); }

    void SetUp() override
    {
        RenderTest::SetUp();
        if (!gpu.display.ready())
            GTEST_SKIP() << gpu.skipReason();
        if (!fetch())
            gpu.display.functions().faults().hiddenExtension = host::GLFunctions::kFramebufferFetchNV;
        ASSERT_TRUE(gpu.start(kUnits));
        ASSERT_EQ(renderer()->hasFramebufferFetch(), fetch());
        player->raster().glyphRecordShape = &FontGlyphPaths::recordShape;
        movieOf = installRootMovie(movie());
        attach(kWidth, kHeight, kUnits);
        software = contexts.back().get();
        gpuContext = std::make_unique<gpu_test::GpuListContext>(&view, renderer(), gpu.canvas.get(), kWidth, kHeight);
        gpuContext->afterTree = [this] { drawTextOnGpu(); };
        ASSERT_EQ(movieOf->seekFrame(0, false), 0);
        addTriangles();
    }
    void TearDown() override
    {
        if (gpu.renderer) {
            list->setDisplayContext(nullptr);
            gpuContext.reset();
            if (triangles) {
                triangles->setDynamicShape(nullptr);
                delete drawer;
            }
            player->raster().cachedShapes.clear();
            if (bitmap)
                bitmap->discardTexture(renderer(), false);
            gpu.stop();
        }
        bitmap.reset();
        RenderTest::TearDown();
    }

    Opengles2RenderInterface* renderer() { return gpu.renderer.get(); }

    // A script drawing of two triangles over a 2 x 1 bitmap of two opaque
    // texels, magnified without smoothing.
    void addTriangles()
    {
        bitmap = std::make_unique<SBitmapCore>();
        ASSERT_TRUE(bitmap->allocatePixels(kArgb32, 2, 1, nullptr, false, true));
        auto* texels = reinterpret_cast<uint32_t*>(bitmap->pixels);
        texels[0] = kTexels[0];
        texels[1] = kTexels[1];
        bitmap->hasAlpha = 0;
        triangles = place(movieOf->rootNode(), newCharacter(movieOf, SCharacter::kShape, 200), kExtrasDepth + 1);
        ASSERT_NE(triangles, nullptr);
        MATRIX at{};
        at.form = kMatrixFormFixed;
        at._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
        at.tx = kTrianglesBox.x * kTwips;
        at.ty = kTrianglesBox.y * kTwips;
        triangles->setMatrix(at);
        triangles->setBlendMode(kTrianglesMode);
        drawer = new ShapeDrawer(triangles);
        triangles->setDynamicShape(drawer);
        MATRIX none{};
        none.form = kMatrixFormFixed;
        none._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
        drawer->beginBitmapFill(new BitmapUserLink(bitmap.get(), triangles, nullptr), none, true, false, false);
        const double w = kTrianglesBox.w, h = kTrianglesBox.h;
        const double vertices[] = {0, 0, w, 0, w, h, 0, h};
        const int32_t indices[] = {0, 1, 2, 0, 2, 3};
        const double uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
        drawer->drawTriangles(vertices, 8, indices, 6, uv, 8, 0);
        drawer->endFill();
    }

    // The text node's glyphs as a run of glyph shapes, in the node's mode.
    void drawTextOnGpu()
    {
        SObject* text = nullptr;
        for (SObject* n = movieOf->rootNode()->firstChild; n; n = n->nextSibling)
            if (n->depth == kExtrasDepth)
                text = n;
        if (!text)
            return;
        const DrawTransform t = transformOf(text);
        renderer()->setTextBlendMode(text->ext().blendMode);
        glyphsDrawn += gpu_test::drawStaticTextAsGlyphShapes(text, t.matrix, &player->raster(), renderer());
        renderer()->setTextBlendMode(1);
    }

    Frame softwareFrame()
    {
        gpu_test::drawWholeFrame(list, software);
        return target()->rgba8();
    }
    Frame gpuFrame() { return gpu_test::gpuFrameOf(list, gpuContext.get(), gpu.canvas.get(), software); }

    gpu_test::HeadlessRenderer gpu{kWidth, kHeight};
    std::unique_ptr<gpu_test::GpuListContext> gpuContext;
    MemoryDisplayContext* software = nullptr;
    ScriptPlayer* movieOf = nullptr;
    std::unique_ptr<SBitmapCore> bitmap;
    SObject* triangles = nullptr;
    ShapeDrawer* drawer = nullptr;
    int32_t glyphsDrawn = 0;
};

int channelAt(const Frame& f, int32_t x, int32_t y, int c)
{
    return f[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)];
}

TEST_P(BlendModeMovieTest, EveryBlendModeOfTheDisplayListDrawsOnTheGpuAsTheSoftwareRasteriserOrTheTableDrawsIt)
{
    const Frame sw = softwareFrame();
    const Frame gpu = gpuFrame();
    ASSERT_EQ(sw.size(), gpu.size());
    EXPECT_EQ(glyphsDrawn, 3);

    // Per mode: the largest difference from the expectation, and (extension
    // hidden) from the software frame, for the record.
    std::array<int, kModes + 1> worst{};
    std::array<int, kModes + 1> worstAgainstSoftware{};
    size_t failures = 0;
    for (const Region& region : regions()) {
        const bool byTable = !fetch() && region.hasTableColour;
        int regionWorst = 0;
        for (int32_t y = region.inside.y; y < region.inside.y + region.inside.h; ++y) {
            for (int32_t x = region.inside.x; x < region.inside.x + region.inside.w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const int have = channelAt(gpu, x, y, c);
                    const int softwareValue = channelAt(sw, x, y, c);
                    const int want = byTable ? static_cast<int>(std::lround(region.tableColour[c] * 255)) : softwareValue;
                    regionWorst = std::max(regionWorst, std::abs(have - want));
                    worstAgainstSoftware[static_cast<size_t>(region.mode)] =
                        std::max(worstAgainstSoftware[static_cast<size_t>(region.mode)], std::abs(have - softwareValue));
                }
            }
        }
        worst[static_cast<size_t>(region.mode)] = std::max(worst[static_cast<size_t>(region.mode)], regionWorst);
        const int32_t cx = region.inside.x + region.inside.w / 2;
        const int32_t cy = region.inside.y + region.inside.h / 2;
        const int tolerance = !byTable && region.tintedLayer ? kTintedLayerTolerance : kTolerance;
        EXPECT_LE(regionWorst, tolerance)
            << "mode " << region.mode << ", " << region.what << " at (" << cx << ", " << cy << "): GPU "
            << channelAt(gpu, cx, cy, 0) << "," << channelAt(gpu, cx, cy, 1) << "," << channelAt(gpu, cx, cy, 2)
            << (byTable ? " table " : " software ")
            << (byTable ? std::lround(region.tableColour[0] * 255) : channelAt(sw, cx, cy, 0)) << ","
            << (byTable ? std::lround(region.tableColour[1] * 255) : channelAt(sw, cx, cy, 1)) << ","
            << (byTable ? std::lround(region.tableColour[2] * 255) : channelAt(sw, cx, cy, 2));
        failures += regionWorst > tolerance ? 1 : 0;
    }
    for (int32_t m = 1; m <= kModes; ++m) {
        const std::string path = fetch() ? "fetch" : "blending";
        RecordProperty(path + "_mode_" + std::to_string(m), worst[static_cast<size_t>(m)]);
        if (!fetch())
            RecordProperty("blending_vs_software_mode_" + std::to_string(m),
                           worstAgainstSoftware[static_cast<size_t>(m)]);
    }
    if (failures)
        ADD_FAILURE() << "frames written to "
                      << gpu_test::writeFramePair("gpu-blend-modes", fetch() ? "fetch" : "blending", sw, gpu, kWidth,
                                                  kHeight);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, BlendModeMovieTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("FramebufferFetch") : std::string("GlBlending");
                         });

}  // namespace
}  // namespace blend_mode_movie_test
