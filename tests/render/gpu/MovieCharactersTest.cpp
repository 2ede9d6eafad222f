// Real use, against the software rasteriser: a built movie with a character
// of every kind the GPU converts (DefineShape1-4 with solid fills, linear,
// radial and focal gradients in every spread mode and in linear light,
// clipped, repeating and smoothed DefineBitsLossless fills of the three
// lossless formats, LINESTYLE2 caps, joins and a gradient-filled stroke, a
// new-styles record; a DefineMorphShape2 played at ratios 0, 0.5 and the
// end; a DefineFont3 text run) and two script drawings (a gradient fill with
// a stroke and a bitmap fill; a drawTriangles list with (u, v, t)), placed
// by the movie's timeline on the display test player. Each frame is drawn
// by the display list twice at 4 units per pixel: into a memory canvas by
// the software rasteriser, and on the headless GL context through the
// renderer's own shape builders and cache (SObject::drawShapeList). The
// static text is drawn by the display list in software; on the GPU its
// glyphs go through drawTextRunGpu, whose glyph shapes are converted from
// the font's records.
//
// Tolerances: a pixel whose 3 x 3 neighbourhood in the software frame spans
// at most 8 levels per channel is compared: ±1 for solid colours and
// unsmoothed bitmaps, ±3 for gradients (premultiplied ramp texels, the
// ramp shifted by half a texel), ±4 for smoothed bitmaps (8-bit against
// float weights). Every other pixel lies within 1 pixel of an outline and
// must take a value its neighbourhood takes (within the cell's tolerance).
// Per-channel sums of the frames agree within 0.5%. Morph ratio 0 and 1 give
// the plain start and end shapes exactly. Failing frames are written as PNG
// files into the test's temporary folder.
#include "tests/player/display/RenderTest.h"

#include "player/display/shapes/ShapeDrawer.h"
#include "player/display/text/FontGlyphPaths.h"
#include "player/swf/CharacterDictionary.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "player/classic/model/SharedDataRef.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/SBitmapCore.h"
#include "tests/render/gpu/GpuListContext.h"
#include "tests/render/gpu/GpuStaticText.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/TestTextureCanvas.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfBitmapTags.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfTextTags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace movie_characters_test {
namespace {

using swftest::FillStyle;
using swftest::GradientStop;
using swftest::Matrix;
using swftest::Rgba;
using swftest::ShapeRecordWriter;
using swftest::ShapeStyles;
using swftest::StyleChange;

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;
constexpr int32_t kUnits = 4;
constexpr int32_t kTwips = 20;
// The stage is cut into cells of 240 x 160 pixels, one character each,
// drawn at twice its size: its own coordinates span 2400 x 1600 twips.
constexpr int32_t kCellWidth = 240;
constexpr int32_t kCellHeight = 160;
constexpr int32_t kColumns = kWidth / kCellWidth;
constexpr int32_t kRows = kHeight / kCellHeight;
constexpr int32_t kScale = 2;
constexpr int32_t kCellTwipsX = kCellWidth * kTwips / kScale;
constexpr int32_t kCellTwipsY = kCellHeight * kTwips / kScale;

// What a cell holds, and so how close the two frames must be in it.
enum class Fill { Background, Solid, Gradient, Bitmap, SmoothBitmap, FiveBitBitmap };

int toleranceOf(Fill fill)
{
    switch (fill) {
    case Fill::Gradient:
        return 3;
    case Fill::SmoothBitmap:
        return 4;
    case Fill::FiveBitBitmap:
        // The software rasteriser widens 5-bit channels by its own table
        // ((v << 3) | 7, with 95 and 223 repeated); GL widens exactly
        // (v x 255 / 31): they part by up to 8 levels.
        return 8;
    default:
        return 1;
    }
}

// Character ids.
enum : uint16_t {
    kSolidShape = 1,
    kLinearPad,
    kRadialReflect,
    kRadialRepeat,
    kLinearLight,
    kFocal,
    kBitmapClippedSmooth,
    kBitmapRepeatNearest,
    kBitmapRepeatSmooth,
    kBitmapClippedNearest,
    kStrokes,
    kStyledSegments,
    kMorph,
    kMorphStart,
    kMorphEnd,
    kFont,
    kText,
    kArgbBitmap = 100,
    kPaletteBitmap,
    kAlphaBitmap,
    kRgb15Bitmap,
};

// The cell (column, row) of each placed character, in depth order.
struct Placement {
    uint16_t id;
    int32_t column;
    int32_t row;
    Fill fill;
    const char* name;
};
constexpr uint16_t kMorphDepth = 13;
constexpr uint16_t kTextDepth = 14;
const Placement kPlacements[] = {
    {kSolidShape, 0, 0, Fill::Solid, "DefineShape1 solid fill and line"},
    {kLinearPad, 1, 0, Fill::Gradient, "DefineShape2 linear gradient, pad"},
    {kRadialReflect, 2, 0, Fill::Gradient, "DefineShape2 radial gradient, reflect"},
    {kRadialRepeat, 3, 0, Fill::Gradient, "DefineShape3 radial gradient, repeat, translucent, colour transform"},
    {kLinearLight, 0, 1, Fill::Gradient, "DefineShape3 skewed linear gradient in linear light, repeat"},
    {kFocal, 1, 1, Fill::Gradient, "DefineShape4 focal gradient"},
    {kBitmapClippedSmooth, 2, 1, Fill::SmoothBitmap, "clipped smoothed bitmap (lossless 32-bit)"},
    {kBitmapRepeatNearest, 3, 1, Fill::Bitmap, "repeating bitmap (lossless colour-mapped)"},
    {kBitmapRepeatSmooth, 0, 2, Fill::SmoothBitmap, "repeating smoothed bitmap (lossless 2, alpha)"},
    {kBitmapClippedNearest, 1, 2, Fill::FiveBitBitmap, "clipped bitmap (lossless 15-bit)"},
    {kStrokes, 2, 2, Fill::Solid, "LINESTYLE2 caps and joins"},
    {kStyledSegments, 3, 2, Fill::Gradient, "gradient-filled stroke and a new-styles record"},
    {kMorph, 0, 3, Fill::Solid, "DefineMorphShape2"},
    {kText, 1, 3, Fill::Solid, "DefineFont3 text"},
};
// The script drawings' cells.
constexpr int32_t kDrawingColumn = 2;
constexpr int32_t kTrianglesColumn = 3;
constexpr int32_t kScriptRow = 3;

Fill fillOfCell(int32_t column, int32_t row)
{
    for (const Placement& p : kPlacements)
        if (p.column == column && p.row == row)
            return p.fill;
    if (row == kScriptRow && column == kDrawingColumn)
        return Fill::Gradient;
    if (row == kScriptRow && column == kTrianglesColumn)
        return Fill::Bitmap;
    return Fill::Background;
}

Rgba rgba(uint32_t argb)
{
    return Rgba{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                static_cast<uint8_t>(argb >> 24)};
}

// A gradient matrix that maps the 32768-twip gradient square onto size
// twips around (cx, cy), turned by angle radians.
Matrix gradientBox(double size, double angle, int32_t cx, int32_t cy)
{
    const double s = size / 32768.0;
    Matrix m;
    m.scaleX = static_cast<int32_t>(std::lround(s * std::cos(angle) * 65536));
    m.scaleY = static_cast<int32_t>(std::lround(s * std::cos(angle) * 65536));
    m.rotateSkew0 = static_cast<int32_t>(std::lround(s * std::sin(angle) * 65536));
    m.rotateSkew1 = static_cast<int32_t>(std::lround(-s * std::sin(angle) * 65536));
    m.translateX = cx;
    m.translateY = cy;
    return m;
}

// A bitmap matrix: texelTwips twips a texel, the first texel at (x, y).
Matrix bitmapBox(int32_t texelTwips, int32_t x, int32_t y)
{
    Matrix m = Matrix::scaling(texelTwips, texelTwips);
    m.translateX = x;
    m.translateY = y;
    return m;
}

// The records of a closed polygon with its styles selected at its first
// corner.
void polygon(ShapeRecordWriter& w, const std::vector<std::pair<int32_t, int32_t>>& corners, StyleChange start)
{
    start.moveTo = corners[0];
    w.styleChange(start);
    for (size_t i = 1; i <= corners.size(); ++i) {
        const auto& from = corners[i - 1];
        const auto& to = corners[i % corners.size()];
        w.straightEdge(to.first - from.first, to.second - from.second);
    }
}

// The cell's inner rectangle as corners (local twips), inset by margin.
std::vector<std::pair<int32_t, int32_t>> box(int32_t margin)
{
    return {{margin, margin}, {kCellTwipsX - margin, margin}, {kCellTwipsX - margin, kCellTwipsY - margin},
            {margin, kCellTwipsY - margin}};
}

StyleChange fill0(uint32_t index)
{
    StyleChange c;
    c.fill0 = index;
    return c;
}

swftest::SwfTag shapeTag(int version, uint16_t id, std::vector<uint8_t> records)
{
    swftest::DefineShape shape;
    shape.version = version;
    shape.id = id;
    shape.bounds = {0, kCellTwipsX, 0, kCellTwipsY, {}};
    shape.edgeBounds = shape.bounds;
    shape.shape = std::move(records);
    return swftest::defineShape(shape);
}

// A shape of one fill style over the cell's inner rectangle.
swftest::SwfTag filledBox(int version, uint16_t id, const FillStyle& fill, int32_t margin = 200)
{
    ShapeStyles styles;
    styles.fills.push_back(fill);
    ShapeRecordWriter w(version);
    w.styles(styles);
    polygon(w, box(margin), fill0(1));
    w.end();
    return shapeTag(version, id, w.bytes());
}

swftest::SwfTag solidShape()
{
    ShapeStyles styles;
    styles.fills.push_back(FillStyle::solid(rgba(0xFFD03020)));
    swftest::LineStyle line;
    line.width = 80;
    line.color = rgba(0xFF203080);
    styles.lines.push_back(line);
    ShapeRecordWriter w(1);
    w.styles(styles);
    StyleChange start = fill0(1);
    start.line = 1;
    start.moveTo = std::pair{300, 300};
    w.styleChange(start);
    w.straightEdge(1500, 0);
    w.curvedEdge(500, 0, 0, 500);
    w.curvedEdge(0, 300, -600, 200);
    w.straightEdge(-1400, 0);
    w.straightEdge(0, -1000);
    w.end();
    return shapeTag(1, kSolidShape, w.bytes());
}

const std::vector<GradientStop> kThreeStops = {
    {0, rgba(0xFFFF2000)}, {128, rgba(0xFF20E040)}, {255, rgba(0xFF2020FF)}};

swftest::SwfTag strokesShape()
{
    // Three zigzags, one per cap and join pair, in a light fill.
    ShapeStyles styles;
    styles.fills.push_back(FillStyle::solid(rgba(0xFFF0E0A0)));
    const std::array<std::array<uint8_t, 3>, 3> looks = {{{swftest::kRoundCap, swftest::kRoundJoin, 0},
                                                          {swftest::kNoCap, swftest::kBevelJoin, 0},
                                                          {swftest::kSquareCap, swftest::kMiterJoin, 0}}};
    const uint32_t colours[3] = {0xFF802000, 0xFF008040, 0xFF2040A0};
    for (size_t i = 0; i < looks.size(); ++i) {
        swftest::LineStyle line;
        line.width = 160;
        line.color = rgba(colours[i]);
        line.flags.startCap = looks[i][0];
        line.flags.endCap = looks[i][0];
        line.flags.join = looks[i][1];
        line.flags.miterLimit = 0x0300;
        styles.lines.push_back(line);
    }
    ShapeRecordWriter w(4);
    w.styles(styles);
    polygon(w, box(100), fill0(1));
    for (uint32_t i = 0; i < 3; ++i) {
        StyleChange start;
        start.fill0 = 0;
        start.line = i + 1;
        start.moveTo = std::pair{400, 400 + static_cast<int32_t>(i) * 400};
        w.styleChange(start);
        w.straightEdge(500, 200);
        w.straightEdge(400, -300);
        w.straightEdge(500, 300);
    }
    w.end();
    return shapeTag(4, kStrokes, w.bytes());
}

swftest::SwfTag styledSegments()
{
    // Segment one: a solid box with a gradient-filled stroke.
    ShapeStyles first;
    first.fills.push_back(FillStyle::solid(rgba(0xFFE0F0FF)));
    swftest::LineStyle stroke;
    stroke.width = 120;
    stroke.flags.join = swftest::kMiterJoin;
    stroke.fill = FillStyle::linear(gradientBox(2400, 0, 1200, 800), kThreeStops);
    first.lines.push_back(stroke);
    // Segment two, after a new-styles record: a linear gradient box with a
    // plain stroke.
    ShapeStyles second;
    second.fills.push_back(FillStyle::linear(gradientBox(800, 1.2, 1200, 800),
                                             {{0, rgba(0xFF000000)}, {255, rgba(0xFFFFFFFF)}}));
    swftest::LineStyle plain;
    plain.width = 60;
    plain.color = rgba(0xFF400040);
    second.lines.push_back(plain);
    ShapeRecordWriter w(4);
    w.styles(first);
    // Hexagons: the software rasteriser leaves the inside of sharp joins of
    // wide strokes partly uncovered.
    StyleChange start = fill0(1);
    start.line = 1;
    polygon(w, {{300, 800}, {500, 250}, {900, 250}, {1100, 800}, {900, 1350}, {500, 1350}}, start);
    StyleChange next;
    next.newStyles = second;
    w.styleChange(next);
    StyleChange again = fill0(1);
    again.line = 1;
    polygon(w, {{1300, 800}, {1500, 250}, {1900, 250}, {2100, 800}, {1900, 1350}, {1500, 1350}}, again);
    w.end();
    return shapeTag(4, kStyledSegments, w.bytes());
}

// The morph's two outlines (local twips), and their plain shapes' styles.
const std::vector<std::pair<int32_t, int32_t>> kStartOutline = {{300, 300}, {1500, 300}, {1500, 1300}, {300, 1300}};
// Corners near right angles: the software rasteriser leaves the inside of
// sharp joins of wide strokes partly uncovered.
const std::vector<std::pair<int32_t, int32_t>> kEndOutline = {{600, 250}, {2000, 400}, {1850, 1400}, {400, 1200}};
constexpr uint32_t kMorphStartColour = 0xFFE04010;
constexpr uint32_t kMorphEndColour = 0xFF1040E0;
constexpr uint32_t kMorphLineStart = 0xFF202020;
constexpr uint32_t kMorphLineEnd = 0xFF30A030;

std::vector<uint8_t> morphEdges(const std::vector<std::pair<int32_t, int32_t>>& corners, bool styled)
{
    ShapeRecordWriter w;
    w.indexBits(styled ? 1 : 0, styled ? 1 : 0);
    StyleChange start;
    if (styled) {
        start.fill0 = 1;
        start.line = 1;
    }
    polygon(w, corners, start);
    w.end();
    return w.bytes();
}

swftest::LineStyle2Flags morphLineFlags()
{
    swftest::LineStyle2Flags flags;
    flags.join = swftest::kBevelJoin;
    flags.startCap = swftest::kSquareCap;
    flags.endCap = swftest::kSquareCap;
    return flags;
}

swftest::SwfTag morphShape()
{
    swftest::DefineMorphShape morph;
    morph.version = 2;
    morph.id = kMorph;
    morph.startBounds = morph.endBounds = {0, kCellTwipsX, 0, kCellTwipsY, {}};
    morph.startEdgeBounds = morph.endEdgeBounds = morph.startBounds;
    swftest::MorphFillStyle fill;
    fill.startColor = rgba(kMorphStartColour);
    fill.endColor = rgba(kMorphEndColour);
    morph.styles.fills.push_back(fill);
    swftest::MorphLineStyle line;
    line.startWidth = 40;
    line.endWidth = 100;
    line.startColor = rgba(kMorphLineStart);
    line.endColor = rgba(kMorphLineEnd);
    line.flags = morphLineFlags();
    morph.styles.lines.push_back(line);
    morph.startEdges = morphEdges(kStartOutline, true);
    morph.endEdges = morphEdges(kEndOutline, false);
    return swftest::defineMorphShape(morph);
}

// The plain DefineShape4 of one end of the morph.
swftest::SwfTag morphEndShape(uint16_t id, const std::vector<std::pair<int32_t, int32_t>>& corners, uint32_t colour,
                              uint16_t width, uint32_t lineColour)
{
    ShapeStyles styles;
    styles.fills.push_back(FillStyle::solid(rgba(colour)));
    swftest::LineStyle line;
    line.width = width;
    line.color = rgba(lineColour);
    line.flags = morphLineFlags();
    styles.lines.push_back(line);
    ShapeRecordWriter w(4);
    w.styles(styles);
    StyleChange start = fill0(1);
    start.line = 1;
    polygon(w, corners, start);
    w.end();
    return shapeTag(4, id, w.bytes());
}

// DefineFont3 glyphs in font units (20480 to the em, y up from the
// baseline negative): a ring (its hole wound the other way) and a curved
// triangle.
std::vector<uint8_t> glyphRing()
{
    ShapeRecordWriter w;
    w.indexBits(1, 0);
    polygon(w, {{2000, -15000}, {15000, -15000}, {15000, -1000}, {2000, -1000}}, fill0(1));
    polygon(w, {{6000, -11000}, {6000, -5000}, {11000, -5000}, {11000, -11000}}, fill0(1));
    w.end();
    return w.bytes();
}

std::vector<uint8_t> glyphSail()
{
    ShapeRecordWriter w;
    w.indexBits(1, 0);
    StyleChange start = fill0(1);
    start.moveTo = std::pair{1000, -1000};
    w.styleChange(start);
    w.straightEdge(14000, 0);
    w.curvedEdge(-2000, -9000, -6000, -6000);
    w.curvedEdge(-3000, 1000, -3000, 14000);
    w.end();
    return w.bytes();
}

std::vector<swftest::SwfTag> textTags()
{
    swftest::DefineFont2 font;
    font.version = 3;
    font.id = kFont;
    font.name = "Shapes";
    font.glyphs.push_back({glyphRing(), 'O', 16000, {}});
    font.glyphs.push_back({glyphSail(), 'A', 16000, {}});
    swftest::DefineText text;
    text.version = 2;
    text.id = kText;
    text.bounds = {0, kCellTwipsX, 0, kCellTwipsY, {}};
    swftest::TextRecord first;
    first.fontId = kFont;
    first.height = 1000;
    first.color = rgba(0xFF102060);
    first.xOffset = 150;
    first.yOffset = 900;
    first.glyphs = {{0, 700}, {1, 720}, {0, 700}};
    swftest::TextRecord second;
    second.color = rgba(0xC0A01010);
    second.xOffset = 300;
    second.yOffset = 1500;
    second.fontId = kFont;
    second.height = 560;
    second.glyphs = {{1, 420}, {0, 420}, {1, 420}, {0, 420}};
    text.records = {first, second};
    return {swftest::defineFont2(font), swftest::defineText(text)};
}

// 8 x 8 bitmaps, the stored bytes of texel (x, y) given by a function. The
// smoothed ones change by at most 24 levels from a texel to the next, so
// that magnified they stay smooth neighbourhoods.
template <typename Texel>
swftest::SwfTag losslessBitmap(int version, uint16_t id, uint8_t format, Texel texel,
                               std::vector<Rgba> colorTable = {})
{
    swftest::DefineBitsLossless b;
    b.version = version;
    b.id = id;
    b.format = format;
    b.width = b.height = 8;
    b.colorTable = std::move(colorTable);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::vector<uint8_t> bytes = texel(x, y);
            b.pixels.insert(b.pixels.end(), bytes.begin(), bytes.end());
        }
    return swftest::defineBitsLossless(b);
}

std::vector<uint8_t> argbTexel(int x, int y)
{
    return {0xFF, static_cast<uint8_t>(40 + 24 * x), static_cast<uint8_t>(40 + 24 * y),
            static_cast<uint8_t>(220 - 12 * (x + y))};
}

std::vector<uint8_t> paletteTexel(int x, int y)
{
    return {static_cast<uint8_t>(((x / 2) + (y / 2)) % 2 + ((x + y) > 8 ? 2 : 0))};
}

// Premultiplied ARGB with an alpha ramp. The bitmap repeats, and its last
// column and row equal its first: the GPU's programs wrap repeating
// coordinates with fract over an edge-clamped texture, so that smoothing
// does not blend across the seam as the software rasteriser's does.
std::vector<uint8_t> alphaTexel(int x, int y)
{
    constexpr int kFold[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    const int a = 255 - 30 * kFold[x];
    const auto pre = [&](int c) { return static_cast<uint8_t>(c * a / 255); };
    return {static_cast<uint8_t>(a), pre(200 - 24 * kFold[y]), pre(60 + 24 * kFold[y]), pre(120 + 24 * kFold[x])};
}

// Big-endian x555 words.
std::vector<uint8_t> rgb15Texel(int x, int y)
{
    const auto word = static_cast<uint16_t>((x * 4) << 10 | (31 - y * 4) << 5 | ((x + y) * 2));
    return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
}

// Twice the size, at the cell's corner.
Matrix cellMatrix(int32_t column, int32_t row)
{
    Matrix m = Matrix::scaling(kScale, kScale);
    m.translateX = column * kCellWidth * kTwips;
    m.translateY = row * kCellHeight * kTwips;
    return m;
}

MATRIX cellMATRIX(int32_t column, int32_t row)
{
    MATRIX m{};
    m.form = kMatrixFormFixed;
    m._fixed = MatrixFixedCoefficients{kScale << 16, 0, 0, kScale << 16};
    m.tx = column * kCellWidth * kTwips;
    m.ty = row * kCellHeight * kTwips;
    return m;
}

swftest::PlaceObject2 placing(uint16_t depth, uint16_t id, int32_t column, int32_t row)
{
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = cellMatrix(column, row);
    return p;
}

// The movie's frames: 1 everything, the morph at ratio 0; 2 at 0.5; 3 at
// the last ratio; 4 the morph replaced by its plain start shape; 5 by its
// plain end shape.
swftest::SwfMovieBuilder movie()
{
    swftest::SwfMovieBuilder b;
    b.version(10);
    b.frameRect({0, kWidth * kTwips, 0, kHeight * kTwips, {}});
    b.add(swftest::setBackgroundColor({0xF4, 0xF0, 0xE8}));
    b.add(losslessBitmap(1, kArgbBitmap, swftest::kRgb32, &argbTexel));
    b.add(losslessBitmap(1, kPaletteBitmap, swftest::kColorMapped8, &paletteTexel,
                         {rgba(0xFFFFFFFF), rgba(0xFF000000), rgba(0xFFE02020), rgba(0xFF2060E0)}));
    b.add(losslessBitmap(2, kAlphaBitmap, swftest::kRgb32, &alphaTexel));
    b.add(losslessBitmap(1, kRgb15Bitmap, swftest::kRgb15, &rgb15Texel));
    b.add(solidShape());
    b.add(filledBox(2, kLinearPad, FillStyle::linear(gradientBox(1600, 0, 1200, 800), kThreeStops)));
    FillStyle reflect = FillStyle::radial(gradientBox(700, 0, 1200, 800), kThreeStops);
    reflect.spreadMode = 1;
    b.add(filledBox(2, kRadialReflect, reflect));
    FillStyle repeat = FillStyle::radial(gradientBox(900, 0, 900, 700),
                                         {{0, rgba(0xFFFFFF00)}, {160, rgba(0x80FF0080)}, {255, rgba(0x200000FF)}});
    repeat.spreadMode = 2;
    b.add(filledBox(3, kRadialRepeat, repeat));
    FillStyle light = FillStyle::linear(gradientBox(1000, 0.5, 1200, 800),
                                        {{0, rgba(0xFFFF0000)}, {255, rgba(0xFF0000FF)}});
    light.interpolationMode = 1;
    light.spreadMode = 2;
    b.add(filledBox(3, kLinearLight, light));
    // Wide enough that the ramp moves by about three texels a pixel: the
    // software rasteriser and GL sample a pixel half a pixel apart.
    b.add(filledBox(4, kFocal,
                    FillStyle::focal(gradientBox(3200, 0.3, 1000, 800), {{0, rgba(0xFFFF4000)}, {255, rgba(0xFF2040FF)}},
                                     0.5)));
    b.add(filledBox(3, kBitmapClippedSmooth,
                    FillStyle::bitmap(swftest::kClippedBitmap, kArgbBitmap, bitmapBox(8 * kTwips, 400, 160)), 100));
    b.add(filledBox(3, kBitmapRepeatNearest,
                    FillStyle::bitmap(swftest::kRepeatingBitmapNoSmoothing, kPaletteBitmap,
                                      bitmapBox(6 * kTwips, 100, 100))));
    b.add(filledBox(3, kBitmapRepeatSmooth,
                    FillStyle::bitmap(swftest::kRepeatingBitmap, kAlphaBitmap, bitmapBox(6 * kTwips, 300, 200))));
    b.add(filledBox(3, kBitmapClippedNearest,
                    FillStyle::bitmap(swftest::kClippedBitmapNoSmoothing, kRgb15Bitmap,
                                      bitmapBox(8 * kTwips, 600, 160)),
                    100));
    b.add(strokesShape());
    b.add(styledSegments());
    b.add(morphShape());
    b.add(morphEndShape(kMorphStart, kStartOutline, kMorphStartColour, 40, kMorphLineStart));
    b.add(morphEndShape(kMorphEnd, kEndOutline, kMorphEndColour, 100, kMorphLineEnd));
    for (const swftest::SwfTag& tag : textTags())
        b.add(tag);

    uint16_t depth = 1;
    for (const Placement& p : kPlacements) {
        swftest::PlaceObject2 place = placing(depth, p.id, p.column, p.row);
        if (p.id == kMorph)
            place.ratio = 0;
        if (p.id == kRadialRepeat) {
            swftest::ColorTransform tint;
            tint.redMult = 200;
            tint.greenMult = 256;
            tint.blueMult = 300;
            tint.alphaMult = 230;
            tint.redAdd = 30;
            tint.blueAdd = -20;
            place.colorTransform = tint;
        }
        b.add(swftest::placeObject2(place));
        ++depth;
    }
    b.add(swftest::showFrame());
    for (uint16_t ratio : {uint16_t{0x8000}, uint16_t{0xFFFF}}) {
        swftest::PlaceObject2 step;
        step.depth = kMorphDepth;
        step.move = true;
        step.ratio = ratio;
        b.add(swftest::placeObject2(step)).add(swftest::showFrame());
    }
    for (uint16_t plain : {uint16_t{kMorphStart}, uint16_t{kMorphEnd}}) {
        swftest::PlaceObject2 swap = placing(kMorphDepth, plain, 0, 3);
        swap.move = true;
        b.add(swftest::placeObject2(swap)).add(swftest::showFrame());
    }
    b.add(swftest::end());
    return b;
}

using Frame = std::vector<uint8_t>;  // RGBA rows, top first

class MovieCharactersTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        if (!gpu.start(kUnits))
            GTEST_SKIP() << gpu.skipReason();
        // Glyphs of SWF fonts are converted from their records, as the core
        // player answers.
        player->raster().glyphRecordShape = &FontGlyphPaths::recordShape;
    }
    void TearDown() override
    {
        if (gpu.renderer) {
            list->setDisplayContext(nullptr);
            gpuContext.reset();
            if (drawing) {
                drawing->setDynamicShape(nullptr);
                delete drawer;
            }
            if (triangles) {
                triangles->setDynamicShape(nullptr);
                delete trianglesDrawer;
            }
            // Glyph shapes, bitmaps' textures and the cached lists go while
            // the renderer lives.
            player->raster().cachedShapes.clear();
            releaseCharacterBitmaps();
            gpu.stop();
        }
        RenderTest::TearDown();
    }

    void install()
    {
        movieOf = installRootMovie(movie());
        attach(kWidth, kHeight, kUnits);
        software = contexts.back().get();
        gpuContext = std::make_unique<gpu_test::GpuListContext>(&view, renderer(), canvas(), kWidth, kHeight);
        // High quality: smoothed bitmaps are smoothed in software too.
        r.flags |= kRasterAllowSmoothing;
        gpuContext->afterTree = [this] { drawTextOnGpu(); };
        ASSERT_EQ(movieOf->seekFrame(0, false), 0);
        makeCharacterBitmaps();
        addScriptDrawings();
    }

    // The test player answers bitmap characters with stand-in words: they
    // get real bitmaps over their tags here, as the core player makes them.
    void makeCharacterBitmaps()
    {
        SharedDataRef* block = movieOf->script();
        ASSERT_NE(block, nullptr);
        for (uint16_t id : {kArgbBitmap, kPaletteBitmap, kAlphaBitmap, kRgb15Bitmap}) {
            SCharacter* c = CharacterDictionary::find(movieOf, id);
            ASSERT_NE(c, nullptr);
            ASSERT_EQ(c->m_type, SCharacter::kBitmap);
            const auto* tag = static_cast<const uint8_t*>(c->m_data);
            auto* bitmap = new SBitmapCore(block, static_cast<int32_t>(tag - block->data), c->m_dataLength, gc);
            bitmap->addUser();
            bitmap->decode(&player->raster(), movieOf, false);
            bitmaps.push_back({c, c->u.bitmap.bitmap});
            c->u.bitmap.bitmap = bitmap;
        }
    }
    void releaseCharacterBitmaps()
    {
        for (const auto& [c, standIn] : bitmaps) {
            SBitmapCore* bitmap = c->u.bitmap.bitmap;
            bitmap->discardTexture(renderer(), false);
            bitmap->releaseUser();
            c->u.bitmap.bitmap = standIn;
        }
        bitmaps.clear();
    }

    // The drawings a script would make, under the movie's root.
    void addScriptDrawings()
    {
        SObject* root = movieOf->rootNode();
        ASSERT_NE(root, nullptr);
        drawing = place(root, newCharacter(movieOf, SCharacter::kShape, 200), 100);
        ASSERT_NE(drawing, nullptr);
        drawing->setMatrix(cellMATRIX(kDrawingColumn, kScriptRow));
        drawer = new ShapeDrawer(drawing);
        drawing->setDynamicShape(drawer);
        const uint32_t colours[3] = {0xFFE000, 0x00C0FF, 0x6000A0};
        float alphas[3] = {100, 80, 100};
        const int32_t ratios[3] = {0, 140, 255};
        MATRIX gradient;
        matrixSet(&gradient, 900.0 / 32768, 300.0 / 32768, -300.0 / 32768, 900.0 / 32768, 700, 700);
        // Reflect (mode bits 0x04) in linear light (0x01), radial.
        drawer->beginGradientFill(0, 3, colours, alphas, ratios, gradient, false, (0x05u << 9), false);
        drawer->lineStyle(6, 0x402000, 100, false, 0x20, 3 * 256);
        drawer->moveTo(200, 200);
        drawer->lineTo(1300, 200);
        drawer->curveTo(1500, 800, 1300, 1400);
        drawer->lineTo(200, 1400);
        drawer->lineTo(200, 200);
        drawer->endFill();
        SBitmapCore* bitmap = movieBitmap(kArgbBitmap);
        MATRIX texels;
        matrixSet(&texels, 6 * kTwips, 0, 0, 6 * kTwips, 1500, 300);
        drawer->lineStyle(2, 0x000000, 100, false, 0, 0);
        drawer->beginBitmapFill(new BitmapUserLink(bitmap, drawing, nullptr), texels, false, false, false);
        drawer->moveTo(1500, 300);
        drawer->lineTo(2200, 300);
        drawer->lineTo(2200, 1300);
        drawer->lineTo(1500, 1300);
        drawer->lineTo(1500, 300);
        drawer->endFill();

        triangles = place(root, newCharacter(movieOf, SCharacter::kShape, 201), 101);
        ASSERT_NE(triangles, nullptr);
        triangles->setMatrix(cellMATRIX(kTrianglesColumn, kScriptRow));
        trianglesDrawer = new ShapeDrawer(triangles);
        triangles->setDynamicShape(trianglesDrawer);
        // With a line style in force the triangles are drawn as paths, each
        // with a bitmap style of its own mapping its corners' (u, v). The
        // line is invisible: the software frame shows no stroke along the
        // sides inside the quad, the renderer strokes every side.
        trianglesDrawer->lineStyle(1, 0x202020, 0, false, 0, 0);
        trianglesDrawer->beginBitmapFill(new BitmapUserLink(movieBitmap(kPaletteBitmap), triangles, nullptr), texels,
                                         false, false, false);
        // A quad (pixels) with (u, v, t) at its corners. The software
        // rasteriser maps each triangle by its (u, v) and leaves t out (as
        // its drawing replay says); the renderer divides by t. With one t
        // for every corner both give the same picture.
        const double vertices[] = {10, 70, 110, 70, 90, 10, 30, 10};
        const int32_t indices[] = {0, 1, 2, 0, 2, 3};
        const double uvt[] = {0, 1, 0.5, 1, 1, 0.5, 1, 0, 0.5, 0, 0, 0.5};
        trianglesDrawer->drawTriangles(vertices, 8, indices, 6, uvt, 12, 0);
        trianglesDrawer->endFill();
    }

    SBitmapCore* movieBitmap(uint16_t id)
    {
        SCharacter* c = CharacterDictionary::find(movieOf, id);
        EXPECT_NE(c, nullptr);
        return c ? c->u.bitmap.bitmap : nullptr;
    }

    // The static text's glyphs as a run of glyph shapes.
    void drawTextOnGpu()
    {
        SObject* text = nullptr;
        for (SObject* n = movieOf->rootNode()->firstChild; n; n = n->nextSibling)
            if (n->depth == kTextDepth)
                text = n;
        if (!text)
            return;
        const DrawTransform t = transformOf(text);
        glyphsDrawn += gpu_test::drawStaticTextAsGlyphShapes(text, t.matrix, &player->raster(), renderer());
    }

    Frame softwareFrame()
    {
        gpu_test::drawWholeFrame(list, software);
        return target()->rgba8();
    }
    Frame gpuFrame() { return gpu_test::gpuFrameOf(list, gpuContext.get(), canvas(), software); }
    // One list of the renderer's cache drawn alone on the stage colour.
    template <typename Draw>
    Frame aloneOnGpu(Draw draw)
    {
        EXPECT_TRUE(renderer()->beginRender(canvas(), 0, 0, kWidth, kHeight));
        renderer()->clear(gpuContext->background, true, false, false);
        draw();
        renderer()->endRender();
        return canvas()->readTexels();
    }

    SObject* nodeAt(uint16_t depth)
    {
        for (SObject* n = movieOf->rootNode()->firstChild; n; n = n->nextSibling)
            if (n->depth == depth)
                return n;
        return nullptr;
    }

    void writeFrames(const std::string& name, const Frame& a, const Frame& b)
    {
        ADD_FAILURE() << "frames written to "
                      << gpu_test::writeFramePair("gpu-movie-characters", name, a, b, kWidth, kHeight);
    }

    // The comparison of a frame pair under the rules of the file comment.
    void compare(const std::string& name, const Frame& sw, const Frame& gpu)
    {
        ASSERT_EQ(sw.size(), gpu.size());
        std::vector<size_t> compared(kColumns * kRows, 0);
        // Per cell: failing pixels and the largest difference.
        std::vector<std::array<int, 2>> worst(kColumns * kRows, std::array<int, 2>{0, 0});
        size_t failures = 0;
        double sums[2][3] = {};
        auto at = [&](const Frame& f, int32_t x, int32_t y, int c) {
            return static_cast<int>(f[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4 + c]);
        };
        // The lowest and highest value of a channel of the software frame
        // around a pixel, r pixels each way.
        auto range = [&](int32_t x, int32_t y, int c, int r) {
            int lo = 255;
            int hi = 0;
            for (int32_t dy = std::max(y - r, 0); dy <= std::min(y + r, kHeight - 1); ++dy)
                for (int32_t dx = std::max(x - r, 0); dx <= std::min(x + r, kWidth - 1); ++dx) {
                    lo = std::min(lo, at(sw, dx, dy, c));
                    hi = std::max(hi, at(sw, dx, dy, c));
                }
            return std::pair{lo, hi};
        };
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                for (int c = 0; c < 3; ++c) {
                    sums[0][c] += at(sw, x, y, c);
                    sums[1][c] += at(gpu, x, y, c);
                }
                bool smooth = true;
                for (int c = 0; c < 3 && smooth; ++c) {
                    const auto [lo, hi] = range(x, y, c, 1);
                    smooth = hi - lo <= 8;
                }
                // Other pixels lie within a pixel of an outline, where the
                // two frames cover differently.
                if (!smooth)
                    continue;
                const int32_t cell = (y / kCellHeight) * kColumns + x / kCellWidth;
                const int tolerance = toleranceOf(fillOfCell(x / kCellWidth, y / kCellHeight));
                ++compared[static_cast<size_t>(cell)];
                auto& w = worst[static_cast<size_t>(cell)];
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d = std::max(d, std::abs(at(sw, x, y, c) - at(gpu, x, y, c)));
                w[1] = std::max(w[1], d);
                if (d <= tolerance)
                    continue;
                ++w[0];
                if (failures++ < 8) {
                    ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") in cell " << cell << ": software "
                                  << at(sw, x, y, 0) << "," << at(sw, x, y, 1) << "," << at(sw, x, y, 2) << " GPU "
                                  << at(gpu, x, y, 0) << "," << at(gpu, x, y, 1) << "," << at(gpu, x, y, 2);
                }
            }
        }
        EXPECT_EQ(failures, 0u) << name;
        for (int32_t cell = 0; cell < kColumns * kRows; ++cell) {
            const auto& w = worst[static_cast<size_t>(cell)];
            if (w[0])
                ADD_FAILURE() << name << ": cell " << cell << " has " << w[0]
                              << " failing pixels; the largest difference " << w[1];
        }
        for (int32_t cell = 0; cell < kColumns * kRows; ++cell) {
            // Every cell's content is compared over most of its area.
            EXPECT_GT(compared[static_cast<size_t>(cell)], static_cast<size_t>(kCellWidth * kCellHeight / 4))
                << name << ": cell " << cell;
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(sums[1][c], sums[0][c], sums[0][c] * 0.005) << name << ": channel " << c;
        if (failures)
            writeFrames(name, sw, gpu);
    }

    gpu_test::HeadlessRenderer gpu{kWidth, kHeight};
    Opengles2RenderInterface* renderer() { return gpu.renderer.get(); }
    gpu_test::TestTextureCanvas* canvas() { return gpu.canvas.get(); }
    std::unique_ptr<gpu_test::GpuListContext> gpuContext;
    MemoryDisplayContext* software = nullptr;
    ScriptPlayer* movieOf = nullptr;
    SObject* drawing = nullptr;
    ShapeDrawer* drawer = nullptr;
    SObject* triangles = nullptr;
    ShapeDrawer* trianglesDrawer = nullptr;
    int32_t glyphsDrawn = 0;
    std::vector<std::pair<SCharacter*, SBitmapCore*>> bitmaps;
};

TEST_F(MovieCharactersTest, EveryCharacterKindDrawsOnTheGpuAsTheSoftwareRasteriserDrawsIt)
{
    install();
    const char* const frames[] = {"frame 1 (morph at 0)", "frame 2 (morph at 0.5)", "frame 3 (morph at the end)"};
    std::vector<Frame> gpuFrames;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frames[frame]);
        if (frame > 0)
            movieOf->advanceFrame(1, false);
        ASSERT_EQ(movieOf->m_currentFrame, frame);
        const Frame sw = softwareFrame();
        const Frame gpu = gpuFrame();
        compare("frame-" + std::to_string(frame + 1), sw, gpu);
        gpuFrames.push_back(gpu);
    }
    EXPECT_EQ(glyphsDrawn, 3 * 7);
    EXPECT_FALSE(player->quitRequested());

    // Every character was converted once and is cached in the renderer's
    // cache, and the morph slot holds a morph shape list.
    SObject* morphNode = nodeAt(kMorphDepth);
    ASSERT_NE(morphNode, nullptr);
    auto* morphList = static_cast<GPUMorphShapeList*>(morphNode->character->u.morph.cache[0]);
    ASSERT_NE(morphList, nullptr);
    EXPECT_EQ(morphList->cache, renderer()->gpuCache());
    const DrawTransform morphTransform = transformOf(morphNode);

    // The plain start shape in the morph's place gives frame 1 exactly.
    movieOf->advanceFrame(1, false);
    ASSERT_EQ(movieOf->m_currentFrame, 3);
    const Frame start = gpuFrame();
    EXPECT_TRUE(start == gpuFrames[0]) << "the morph at ratio 0 is its start shape";
    compare("frame-4", softwareFrame(), start);

    // The morph list at ratio 1 is the plain end shape's list, alone on
    // the stage (the timeline's last ratio, 65535, stops just short of 1).
    movieOf->advanceFrame(1, false);
    ASSERT_EQ(movieOf->m_currentFrame, 4);
    const Frame end = gpuFrame();
    compare("frame-5", softwareFrame(), end);
    SObject* endNode = nodeAt(kMorphDepth);
    ASSERT_NE(endNode, nullptr);
    auto* endList = static_cast<GPUShapeList*>(endNode->character->u.shape.cache[0]);
    ASSERT_NE(endList, nullptr);
    const DrawTransform endTransform = transformOf(endNode);
    const Frame morphAtOne =
        aloneOnGpu([&] { morphList->draw(renderer(), &morphTransform, nullptr, 1.0f); });
    const Frame plainEnd = aloneOnGpu([&] { endList->draw(renderer(), &endTransform, nullptr); });
    EXPECT_TRUE(morphAtOne == plainEnd) << "the morph at ratio 1 is its end shape";
    size_t painted = 0;
    for (size_t i = 0; i < plainEnd.size(); i += 4)
        painted += plainEnd[i] != 0xF4 || plainEnd[i + 1] != 0xF0 || plainEnd[i + 2] != 0xE8 ? 1 : 0;
    EXPECT_GT(painted, 5000u);
    if (morphAtOne != plainEnd)
        writeFrames("morph-at-one", plainEnd, morphAtOne);
}

}  // namespace
}  // namespace movie_characters_test
