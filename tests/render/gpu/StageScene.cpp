/*
 * Builds a short SWF movie in memory and plays it through a script player, so that one frame can
 * be drawn both by the software rasteriser and by the GL compositing context. The helpers at the
 * top turn pixels, degrees and packed colours into SWF tag fields; stageMovieFile strings the tags
 * into a file, which the StageScene constructor installs. advance steps the timeline and has to
 * succeed once before a draw can show the movie. drawSoftware and drawGpu then point the one
 * shared display list at their own context and repaint it. softwareWords and presentedWords read
 * the results back in the same word layout, ready for comparison.
 */
#include "tests/render/gpu/StageScene.h"

#include "host/cg/Image.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/swf/ScriptThread.h"
#include "render/software/RasterPaint.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swfplayer/InstalledMovie.h"

#include <cmath>
#include <utility>

namespace gpu_test {

namespace {

using swftest::FillStyle;
using swftest::GradientStop;
using swftest::LineStyle;
using swftest::Matrix;
using swftest::Rgba;
using swftest::ShapeRecordWriter;
using swftest::ShapeStyles;
using swftest::StyleChange;
using swftest::SwfTag;

// SWF coordinates are in twips, twenty to a pixel; the helpers take pixels and multiply by this on
// the way into a tag.
constexpr int32_t kTwips = 20;

// Character ids in the movie's dictionary. Each must be unique, and a character has to be defined
// before a tag places it.
enum : uint16_t {
    kSky = 1,
    kGround,
    kSun,
    kStar,
    kMorph,
    kClipCircle,
    kStripes,
    kClipSquare,
    kInnerSprite,
    kOuterSprite,
    kSquare,
    kBlob,
    kMaskDisc,
};

// Depths on the main timeline.
enum : uint16_t {
    // Higher depths draw over lower ones, so the order here is the painting order. advance also
    // finds the masked star and its mask by kMaskedDepth and kMaskDepth.
    kSkyDepth = 1,
    kGroundDepth,
    kSunDepth,
    kMorphDepth,
    kOuterDepth,
    kStarDepth,
    kTintedDepth,
    kFadedDepth,
    kDiscDepth,
    kGlassDepth,
    kGhostDepth,
    kMaskedDepth,
    kMaskDepth,
};

// Splits a 0xAARRGGBB word into channels; the casts keep the low byte of each shift. 0xFF2050A0
// gives red 0x20, green 0x50, blue 0xA0, alpha 0xFF.
Rgba rgba(uint32_t argb)
{
    return Rgba{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                static_cast<uint8_t>(argb >> 24)};
}

// A gradient matrix mapping the gradient square (-16384 .. 16384) onto a
// box of pixels, turned by an angle.
Matrix gradientBox(int32_t x, int32_t y, int32_t w, int32_t h, double degrees)
{
    // The box turns about its centre and keeps its own w and h. At 90 degrees with w 960, both
    // scales round to 0 and rotateSkew0 is 38400, so the ramp runs down the stage over 960 pixels,
    // not over h.
    const double radians = degrees * 3.14159265358979323846 / 180;
    const double sx = w * kTwips / 32768.0;
    const double sy = h * kTwips / 32768.0;
    Matrix m;
    // Scales and skews are 16.16 fixed point, so 65536 stands for 1. A 260 pixel box is 5200 twips
    // over 32768 gradient units, which is stored as 10400.
    m.scaleX = static_cast<int32_t>(std::lround(std::cos(radians) * sx * 65536));
    m.scaleY = static_cast<int32_t>(std::lround(std::cos(radians) * sy * 65536));
    m.rotateSkew0 = static_cast<int32_t>(std::lround(std::sin(radians) * sx * 65536));
    m.rotateSkew1 = static_cast<int32_t>(std::lround(-std::sin(radians) * sy * 65536));
    m.translateX = (x + w / 2) * kTwips;
    m.translateY = (y + h / 2) * kTwips;
    return m;
}

Matrix at(int32_t x, int32_t y, double degrees = 0, double scale = 1)
{
    const double radians = degrees * 3.14159265358979323846 / 180;
    Matrix m;
    m.scaleX = static_cast<int32_t>(std::lround(std::cos(radians) * scale * 65536));
    m.scaleY = m.scaleX;
    m.rotateSkew0 = static_cast<int32_t>(std::lround(std::sin(radians) * scale * 65536));
    m.rotateSkew1 = -m.rotateSkew0;
    m.translateX = x * kTwips;
    m.translateY = y * kTwips;
    return m;
}

// A shape tag of one closed outline (corners in pixels, relative to the
// character's origin) with one fill and optionally one line.
SwfTag polygonShape(uint16_t id, const std::vector<std::pair<int32_t, int32_t>>& corners, const FillStyle& fill,
                    const LineStyle* line = nullptr)
{
    // corners must hold at least one point, since the first is read unconditionally to place the
    // pen and start the bounds.
    ShapeStyles styles;
    styles.fills.push_back(fill);
    if (line)
        styles.lines.push_back(*line);
    ShapeRecordWriter w(3);
    w.styles(styles);
    StyleChange start;
    start.moveTo = std::pair{corners[0].first * kTwips, corners[0].second * kTwips};
    // Style indices count from 1 in a shape record, and 0 means no style, so 1 picks the single
    // fill pushed above.
    start.fill0 = 1;
    if (line)
        start.line = 1;
    w.styleChange(start);
    int32_t minX = corners[0].first, maxX = minX, minY = corners[0].second, maxY = minY;
    // Edges are stored as deltas from the pen. Running i up to corners.size() with the modulo adds
    // the closing edge: for four corners, i = 4 goes from corner 3 back to corner 0.
    for (size_t i = 1; i <= corners.size(); ++i) {
        const auto& from = corners[i - 1];
        const auto& to = corners[i % corners.size()];
        w.straightEdge((to.first - from.first) * kTwips, (to.second - from.second) * kTwips);
        minX = std::min(minX, to.first);
        maxX = std::max(maxX, to.first);
        minY = std::min(minY, to.second);
        maxY = std::max(maxY, to.second);
    }
    w.end();
    // The bounds must contain the stroke too. Half the line width lies outside the outline, and
    // the full width leaves some room beyond that.
    const int32_t grow = line ? line->width : 0;
    swftest::DefineShape shape;
    shape.version = 3;
    shape.id = id;
    shape.bounds = {minX * kTwips - grow, maxX * kTwips + grow, minY * kTwips - grow, maxY * kTwips + grow, {}};
    shape.shape = w.bytes();
    return swftest::defineShape(shape);
}

// A disc of eight quadratic curves around the origin, radius in pixels.
SwfTag discShape(uint16_t id, int32_t radius, const FillStyle& fill)
{
    ShapeStyles styles;
    styles.fills.push_back(fill);
    ShapeRecordWriter w(3);
    w.styles(styles);
    const double r = radius * kTwips;
    // Each curve spans 45 degrees, and the tangents at its two ends meet at r / cos(22.5 degrees).
    // Using that point as the control keeps the joins smooth. Radius 130 gives r 2600 and a
    // control distance of about 2814 twips.
    const double control = r / std::cos(3.14159265358979323846 / 8);
    StyleChange start;
    int32_t penX = static_cast<int32_t>(std::lround(r));
    int32_t penY = 0;
    start.moveTo = std::pair{penX, penY};
    start.fill0 = 1;
    w.styleChange(start);
    for (int i = 0; i < 8; ++i) {
        const double mid = (i + 0.5) * 3.14159265358979323846 / 4;
        const double end = (i + 1) * 3.14159265358979323846 / 4;
        const auto cx = static_cast<int32_t>(std::lround(control * std::cos(mid)));
        const auto cy = static_cast<int32_t>(std::lround(control * std::sin(mid)));
        const auto ex = static_cast<int32_t>(std::lround(r * std::cos(end)));
        const auto ey = static_cast<int32_t>(std::lround(r * std::sin(end)));
        // The control point is relative to the pen and the end point relative to the control
        // point. Both deltas come from rounded absolute positions, so rounding does not build up
        // and the eighth curve ends exactly at the start.
        w.curvedEdge(cx - penX, cy - penY, ex - cx, ey - cy);
        penX = ex;
        penY = ey;
    }
    w.end();
    // The bounds reach out to the control points, slightly more than the disc needs; a quadratic
    // curve stays within the hull of its points.
    const int32_t reach = static_cast<int32_t>(std::ceil(control));
    swftest::DefineShape shape;
    shape.version = 3;
    shape.id = id;
    shape.bounds = {-reach, reach, -reach, reach, {}};
    shape.shape = w.bytes();
    return swftest::defineShape(shape);
}

// Edge records for one side of the morph. The start side names the fill; the end side carries
// geometry only. Both calls must yield the same edges in the same order, because the tween pairs
// them one by one.
std::vector<uint8_t> squareEdges(int32_t x, int32_t y, int32_t side, bool withStyle)
{
    ShapeRecordWriter w;
    // One bit is enough for fill index 1. With zero bits the end side has no room for a style
    // index at all.
    w.indexBits(withStyle ? 1 : 0, 0);
    StyleChange start;
    start.moveTo = std::pair{x * kTwips, y * kTwips};
    if (withStyle)
        start.fill0 = 1;
    w.styleChange(start);
    w.straightEdge(side * kTwips, 0);
    w.straightEdge(0, side * kTwips);
    w.straightEdge(-side * kTwips, 0);
    w.straightEdge(0, -side * kTwips);
    w.end();
    return w.bytes();
}

// Puts a new character at a depth; callers add a ratio, clip depth or colour transform to the
// result before writing the tag.
swftest::PlaceObject2 placing(uint16_t depth, uint16_t id, const Matrix& matrix)
{
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = matrix;
    return p;
}

// The move flag without a character id changes the object already at the depth. Whatever the tag
// leaves out stays as it was, so the colour transforms given in the first frame last through the
// movie.
swftest::PlaceObject2 moving(uint16_t depth, const Matrix& matrix)
{
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.move = true;
    p.matrix = matrix;
    return p;
}

// Where the moving things are at a frame.
Matrix starAt(int f) { return at(120 + 22 * f, 420 - 4 * f, 9.0 * f); }
// f counts from 0, and f = 0 is the first placement. By the last frame, f = 29, the outer sprite
// has gone from (560, 80) to (386, 167).
Matrix outerAt(int f) { return at(560 - 6 * f, 80 + 3 * f); }
Matrix squareAt(int f, int32_t y) { return at(80 + 9 * f, y, 3.0 * f); }
Matrix blobAt(int f, int32_t x) { return at(x, 300 + 5 * f, -4.0 * f); }

}  // namespace

// Neither pointer may be null; both are written after the last tag is added. Definitions come
// first, then the first frame's placements, then the moves frame by frame.
std::vector<uint8_t> stageMovieFile(size_t* firstTag, uint16_t* frameCount)
{
    swftest::SwfMovieBuilder b;
    b.version(10);
    // Must agree with kStageColour: the StageScene constructor sets the display list's background
    // from that constant, not from this tag.
    b.add(swftest::setBackgroundColor({0x33, 0x66, 0x99}));
    // The sky: a vertical linear gradient over the top of the stage.
    b.add(polygonShape(kSky, {{0, 0}, {kStageWidth, 0}, {kStageWidth, 420}, {0, 420}},
                       FillStyle::linear(gradientBox(0, 0, kStageWidth, 420, 90),
                                         {GradientStop{0, rgba(0xFF2050A0)}, GradientStop{255, rgba(0xFFC0E0FF)}})));
    // The slanted top edge lies 20 to 40 pixels above the sky's lower edge at 420, so the overlap
    // leaves no strip of stage colour between them.
    b.add(polygonShape(kGround, {{0, 400}, {kStageWidth, 380}, {kStageWidth, kStageHeight}, {0, kStageHeight}},
                       FillStyle::solid(rgba(0xFF4A8A3A))));
    // Every gradient changes by at most a level per ramp step (the
    // texel rule of the GPU ramps).
    b.add(discShape(kSun, 130,
                    FillStyle::radial(gradientBox(-130, -130, 260, 260, 0),
                                      {GradientStop{0, rgba(0xFFFFF080)}, GradientStop{255, rgba(0xFFF0A030)}})));
    LineStyle outline;
    outline.width = 4 * kTwips;
    outline.color = rgba(0xFF202020);
    std::vector<std::pair<int32_t, int32_t>> star;
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, clockwise from straight up, alternate between the outer
        // radius 70 and the inner 28. Point 0 is (0, -70) and point 1 is (16, -23).
        const double angle = i * 3.14159265358979323846 / 5;
        const double radius = i % 2 ? 28 : 70;
        star.emplace_back(static_cast<int32_t>(std::lround(radius * std::sin(angle))),
                          static_cast<int32_t>(std::lround(-radius * std::cos(angle))));
    }
    b.add(polygonShape(kStar, star, FillStyle::solid(rgba(0xFFE04040)), &outline));

    swftest::DefineMorphShape morph;
    morph.id = kMorph;
    // These bounds repeat the squares passed to squareEdges below, in twips: 700 + 120 = 820 and
    // 440 + 120 = 560 for the start, 760 + 160 = 920 and 470 + 160 = 630 for the end. Change them
    // together. The coordinates are stage positions, so the morph is placed without an offset.
    morph.startBounds = {700 * kTwips, 820 * kTwips, 440 * kTwips, 560 * kTwips, {}};
    morph.endBounds = {760 * kTwips, 920 * kTwips, 470 * kTwips, 630 * kTwips, {}};
    swftest::MorphFillStyle morphFill;
    morphFill.startColor = rgba(0xFFF0D020);
    morphFill.endColor = rgba(0xFF8020C0);
    morph.styles.fills.push_back(morphFill);
    morph.startEdges = squareEdges(700, 440, 120, true);
    morph.endEdges = squareEdges(760, 470, 160, false);
    b.add(swftest::defineMorphShape(morph));

    // The outer sprite: a circle clip layer over a plate and the inner
    // sprite, whose own square clip layer cuts its stripes.
    b.add(discShape(kClipCircle, 120, FillStyle::solid(rgba(0xFF000000))));
    std::vector<std::pair<int32_t, int32_t>> stripes;
    b.add(polygonShape(kStripes, {{-150, -20}, {150, -60}, {150, 20}, {-150, 60}},
                       FillStyle::linear(gradientBox(-150, -60, 300, 120, 0),
                                         {GradientStop{0, rgba(0xFFFF4080)}, GradientStop{128, rgba(0xFF40FF80)},
                                          GradientStop{255, rgba(0xFF4080FF)}})));
    b.add(polygonShape(kClipSquare, {{-70, -90}, {70, -90}, {70, 90}, {-70, 90}},
                       FillStyle::solid(rgba(0xFF000000))));
    swftest::DefineSprite inner;
    inner.id = kInnerSprite;
    {
        swftest::PlaceObject2 clip = placing(1, kClipSquare, at(0, 0, 20));
        // A clip layer covers the depths above its own up to clipDepth, here just the stripes at
        // depth 2. Only the clip's shape counts; its black fill is not painted.
        clip.clipDepth = 2;
        inner.tags.push_back(swftest::placeObject2(clip));
        inner.tags.push_back(swftest::placeObject2(placing(2, kStripes, at(0, 0))));
        inner.tags.push_back(swftest::showFrame());
    }
    b.add(swftest::defineSprite(inner));
    b.add(polygonShape(kSquare, {{-40, -40}, {40, -40}, {40, 40}, {-40, 40}}, FillStyle::solid(rgba(0xFF3060F0))));
    swftest::DefineSprite outer;
    outer.id = kOuterSprite;
    {
        swftest::PlaceObject2 clip = placing(1, kClipCircle, at(0, 0));
        // Reaches depths 2 and 3, so the stripes inside the inner sprite are cut by both the
        // circle and the turned square.
        clip.clipDepth = 3;
        outer.tags.push_back(swftest::placeObject2(clip));
        outer.tags.push_back(swftest::placeObject2(placing(2, kSquare, at(-60, -50, 0, 1.5))));
        outer.tags.push_back(swftest::placeObject2(placing(3, kInnerSprite, at(30, 20))));
        // Outside the clip layer's reach: drawn whole.
        outer.tags.push_back(swftest::placeObject2(placing(4, kSquare, at(150, 100, 45, 0.5))));
        outer.tags.push_back(swftest::showFrame());
    }
    b.add(swftest::defineSprite(outer));
    b.add(discShape(kBlob, 60, FillStyle::solid(rgba(0xFFC08040))));
    b.add(discShape(kMaskDisc, 45, FillStyle::solid(rgba(0xFFFFFFFF))));

    // Frame 1.
    b.add(swftest::placeObject2(placing(kSkyDepth, kSky, at(0, 0))));
    b.add(swftest::placeObject2(placing(kGroundDepth, kGround, at(0, 0))));
    b.add(swftest::placeObject2(placing(kSunDepth, kSun, at(800, 160))));
    // The ratio selects the point of the tween: 0 is the start shape and colour, 65535 the end.
    swftest::PlaceObject2 tween = placing(kMorphDepth, kMorph, at(0, 0));
    tween.ratio = 0;
    b.add(swftest::placeObject2(tween));
    b.add(swftest::placeObject2(placing(kOuterDepth, kOuterSprite, outerAt(0))));
    b.add(swftest::placeObject2(placing(kStarDepth, kStar, starAt(0))));
    swftest::PlaceObject2 tinted = placing(kTintedDepth, kSquare, squareAt(0, 520));
    // Multipliers are in 256ths and apply before the additions. The square's 0x3060F0 becomes red
    // 48 / 2 + 90 = 114, green 75 - 20 = 55, and blue stays 240.
    tinted.colorTransform = swftest::ColorTransform{128, 200, 256, 256, 90, -20, 0, 0, {}, {}, {}};
    b.add(swftest::placeObject2(tinted));
    swftest::PlaceObject2 faded = placing(kFadedDepth, kSquare, squareAt(0, 590));
    // An alpha multiplier of 150 leaves an opaque square about 58 percent opaque. The centres are
    // 70 pixels apart and the sides are 80 long, so it blends over the tinted square's edge as
    // well as the ground.
    faded.colorTransform = swftest::ColorTransform{256, 256, 256, 150, 0, 40, 0, 0, {}, {}, {}};
    b.add(swftest::placeObject2(faded));
    // Overlapping discs, the later ones translucent through their colour
    // transforms (blend modes have a movie of their own,
    // BlendModeMovieTest).
    b.add(swftest::placeObject2(placing(kDiscDepth, kBlob, blobAt(0, 300))));
    swftest::PlaceObject2 glass = placing(kGlassDepth, kBlob, blobAt(0, 380));
    glass.colorTransform = swftest::ColorTransform{256, 256, 256, 128, 0, 0, 60, 0, {}, {}, {}};
    b.add(swftest::placeObject2(glass));
    swftest::PlaceObject2 ghost = placing(kGhostDepth, kBlob, blobAt(0, 460));
    ghost.colorTransform = swftest::ColorTransform{64, 256, 256, 200, 100, 0, 0, -40, {}, {}, {}};
    b.add(swftest::placeObject2(ghost));
    // Nothing in the file links this star to the disc that follows; until advance calls setMask,
    // the disc is an ordinary white shape. The star is not moved again, and the mask slides across
    // it.
    b.add(swftest::placeObject2(placing(kMaskedDepth, kStar, at(420, 520, 0, 1.4))));
    b.add(swftest::placeObject2(placing(kMaskDepth, kMaskDisc, at(400, 510))));
    b.add(swftest::showFrame());
    // The first frame is already written, so the 29 passes here bring the total to kStageFrames.
    // Sky, ground and sun need no tags, since placed objects stay until they are changed or
    // removed.
    for (int f = 1; f < kStageFrames; ++f) {
        swftest::PlaceObject2 step = moving(kMorphDepth, at(0, 0));
        // Multiplying before dividing keeps the precision and lands exactly on 65535 at f = 29; f
        // = 1 gives 2259. The largest product, 1900515, fits an int.
        step.ratio = static_cast<uint16_t>(65535 * f / (kStageFrames - 1));
        b.add(swftest::placeObject2(step));
        b.add(swftest::placeObject2(moving(kOuterDepth, outerAt(f))));
        b.add(swftest::placeObject2(moving(kStarDepth, starAt(f))));
        b.add(swftest::placeObject2(moving(kTintedDepth, squareAt(f, 520))));
        b.add(swftest::placeObject2(moving(kFadedDepth, squareAt(f, 590))));
        b.add(swftest::placeObject2(moving(kDiscDepth, blobAt(f, 300))));
        b.add(swftest::placeObject2(moving(kGlassDepth, blobAt(f, 380))));
        b.add(swftest::placeObject2(moving(kGhostDepth, blobAt(f, 460))));
        b.add(swftest::placeObject2(moving(kMaskDepth, at(400 + 3 * f, 510 - 2 * f))));
        b.add(swftest::showFrame());
    }
    b.add(swftest::end());
    *firstTag = b.tagOffsets().front();
    *frameCount = b.countedFrames();
    return b.bytes();
}

// The flags are ignored. The canvas is a raw allocation that this class neither keeps nor deletes.
Canvas* StagePlayerServices::createCpuCanvas(int32_t width, int32_t height, int32_t format, uint32_t) const
{
    return new raster_test::MemoryCanvas(width, height, format);
}

// The steps are ordered: collector root, raster, display list, contexts, then the movie. Addresses
// of m_raster, m_state, m_view and services are handed out here, so the scene has to stay at one
// address. No frame is reached yet, and frame remains -1.
StageScene::StageScene(Krgc::GC* gc, host::GLContext* context, int32_t processors)
    : m_player(std::make_unique<TestDisplayPlayer>(gc))
{
    list = m_player->mainDisplayList();
    // Registered before the movie is allocated, while m_kept is still all null, so that storing
    // the pointer there is enough to keep the movie alive.
    m_root = std::make_unique<Krgc::GCRoot>(gc, m_kept, sizeof m_kept);
    // Set before the globals are built on this raster, which then gets a pointer back to them.
    m_player->raster().processors = processors;
    m_globals = std::make_unique<RasterGlobals>(&m_player->raster());
    m_player->raster().globals = m_globals.get();
    rasterInit(&m_raster, m_globals.get());
    m_raster.player = &m_player->raster();
    m_state.raster = &m_raster;
    m_state.pixelScale = kStageFactor;
    list->renderState = &m_state;
    MATRIX stage;
    // Takes twips to subsamples rather than pixels: 4 / 20 = 0.2, so a 20 twip pixel spans 4 units
    // on each axis.
    matrixSetScaleFloat(static_cast<float>(kStageFactor) / kTwips, static_cast<float>(kStageFactor) / kTwips, &stage);
    list->stageMatrix = stage;
    list->backgroundColor = kStageColour;

    software = std::make_unique<MemoryDisplayContext>(&m_view, kStageWidth, kStageHeight);
    // The services are filled in before the GL context that receives their address is built. The
    // drawable exists even without a GL context, so presentedWords can always dereference it.
    services.context = context;
    services.drawable = host::GLDrawable::create({static_cast<float>(kStageWidth), static_cast<float>(kStageHeight)});
    if (context) {
        gpu = std::make_unique<OpenGLES2CompositingDisplayContext>(&m_view, &services, list, kStageWidth,
                                                                    kStageHeight, kStageWidth, kStageHeight);
        if (!gpu->restoreResources())
            gpu.reset();
    }

    size_t firstTag = 0;
    uint16_t frames = 0;
    // The bytes go into a member, not a local, so they live as long as the scene.
    m_file = stageMovieFile(&firstTag, &frames);
    movie = new (gc) ScriptPlayer(m_player.get());
    // Stored before any further call that might allocate and start a collection.
    m_kept[0] = movie;
    ScriptThread::attachToPlayer(movie, m_player.get());
    m_player->setRootMovie(movie);
    ScriptThread::setDisplayList(movie, list->asView(), false);
    swftest::installMovieData(movie, m_file, firstTag, frames);
    // Read only once the movie's data has been installed.
    m_player->rootVersion = movie->m_version;
}

// The order is explicit because the default one, the reverse of declaration, would drop the
// collector root first and destroy m_view and the player before the contexts that use them.
StageScene::~StageScene()
{
    // The list must let go of its context before either context is destroyed.
    list->setDisplayContext(nullptr);
    gpu.reset();
    software.reset();
    list->refreshTree();
    // The list holds a raw pointer to m_state, which in turn points at the raster destroyed next.
    list->renderState = nullptr;
    rasterDestroy(&m_raster);
    m_globals->destroyWorkerPool();
    m_player.reset();
    // Released after the player, so the movie stays rooted while the player is torn down.
    m_root.reset();
}

// problem must not be null, as it is written on failure. If the first call fails before the count
// moves, frame stays -1 and the next call starts over from the seek.
bool StageScene::advance(std::string* problem)
{
    if (frame < 0) {
        if (movie->seekFrame(0, false) != 0) {
            *problem = "the first frame cannot be reached";
            return false;
        }
        // The star at its depth takes the disc as its script mask.
        SObject* root = movie->rootNode();
        // Without a root node the loop does not run, both pointers stay null and the check below
        // reports the failure.
        for (SObject* n = root ? static_cast<SObject*>(root->firstChild) : nullptr; n; n = n->nextSibling) {
            if (n->depth == kMaskedDepth)
                masked = n;
            if (n->depth == kMaskDepth)
                mask = n;
        }
        if (!masked || !mask || !masked->setMask(mask)) {
            *problem = "no script mask";
            return false;
        }
    } else {
        movie->advanceFrame(1, false);
    }
    // Counted before the check, so frame has moved on even when the check fails. It only counts up
    // and does not follow a movie that wraps to its start.
    ++frame;
    if (movie->m_currentFrame != frame) {
        *problem = "the movie is at frame " + std::to_string(movie->m_currentFrame);
        return false;
    }
    return true;
}

void StageScene::drawSoftware()
{
    // The list is shared by both contexts, so the context is switched first and then everything is
    // invalidated. Otherwise the update could repaint only what changed since the other context
    // drew.
    list->setDisplayContext(software.get());
    list->invalidateAll();
    list->updateScreen();
}

// gpu can be null after construction, so callers must check it before asking for a present.
void StageScene::drawGpu(bool present)
{
    list->setDisplayContext(gpu.get());
    list->invalidateAll();
    list->updateScreen();
    if (present)
        gpu->present(0);
}

std::vector<uint32_t> StageScene::softwareWords() const
{
    // The cast is unchecked and relies on the software context rendering into a MemoryCanvas. The
    // words are whatever the last drawSoftware left there.
    auto* canvas = static_cast<raster_test::MemoryCanvas*>(software->renderTarget());
    std::vector<uint32_t> words(static_cast<size_t>(kStageWidth) * kStageHeight);
    for (int32_t y = 0; y < kStageHeight; ++y) {
        for (int32_t x = 0; x < kStageWidth; ++x)
            words[static_cast<size_t>(y) * kStageWidth + static_cast<size_t>(x)] = canvas->pixel32(x, y);
    }
    return words;
}

std::vector<uint32_t> StageScene::presentedWords() const
{
    std::vector<uint32_t> words;
    // Holding the shared pointer keeps this image alive while it is read, even if the drawable is
    // given a newer one.
    const std::shared_ptr<const host::Image> image = services.drawable->presentedImage();
    if (!image || image->width() != uint32_t{kStageWidth} || image->height() != uint32_t{kStageHeight})
        return words;
    // Sized only after the checks, so an empty result means no image or one of another size.
    // Callers should test for that before comparing words.
    words.resize(static_cast<size_t>(kStageWidth) * kStageHeight);
    for (int32_t y = 0; y < kStageHeight; ++y) {
        for (int32_t x = 0; x < kStageWidth; ++x)
            words[static_cast<size_t>(y) * kStageWidth + static_cast<size_t>(x)] =
                image->pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }
    return words;
}

}  // namespace gpu_test
