// The scenes of the frame tests, built exactly as the reference model
// (reference/raster_ref.py) builds them: shapes in quarter pixels scaled to
// edge units (quarters x f / 4), lines stored top-down with their winding
// direction, gradient colours with their inverse matrices set as the fill's
// creator sets them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "player/foundation/geometry/MATRIX.h"
#include "render/software/Gradient.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/SBitmapCore.h"

struct RBlendStack;
struct RRaster;

namespace raster_test {

struct QuarterPoint {
    int32_t x;
    int32_t y;
};

struct GradientStops {
    uint8_t count;
    std::vector<uint8_t> ratios;
    std::vector<uint32_t> colors;
};

// a, b, c, d (16.16), tx, ty of an inverse fill matrix.
MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty);
GradientDefinition gradientDefinition(const GradientStops& stops);

// Builds shapes into a context; it owns their edges and colours, which live
// until it goes (before the context).
class SceneBuilder {
public:
    SceneBuilder(RRaster& r, int32_t factor) : m_r(r), m_factor(factor) {}

    int32_t edgeUnits(int32_t quarters) const { return quarters * m_factor / 4; }

    // The closed polygon's edges (horizontal sides left out).
    std::vector<REdge*> polygon(const std::vector<QuarterPoint>& points, RColor* colour, uint8_t fillRule = 1);
    std::vector<REdge*> rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, RColor* colour);
    // A y-monotonic quadratic curve.
    REdge* curve(QuarterPoint from, QuarterPoint control, QuarterPoint to, RColor* colour);

    // A solid colour, set up (blendMode 1 below alpha 255).
    RColor* solid(uint16_t blue, uint16_t green, uint16_t red, uint16_t alpha);
    // A gradient colour made by setGradientFill, its inverse matrix stored
    // and set up; a radial one with a focal ratio (nine bits) is focal.
    RColor* gradient(const GradientStops& stops, const MATRIX& inverse, uint8_t spread, bool linear,
                     int32_t focal = 0);

    // Queues a one-colour shape.
    void add(const std::vector<REdge*>& edges, RColor* colour, RBlendStack* stack = nullptr);

    // A kind-5 bitmap of the words (rows of premultiplied 0xAARRGGBB),
    // owned by the builder.
    SBitmapCore* bitmap(int32_t width, int32_t height, const std::vector<uint32_t>& words);
    // A bitmap fill with its inverse matrix, set up in a context that
    // allows smoothing.
    RColor* bitmapFill(SBitmapCore* bitmap, const MATRIX& inverse, bool clipped, bool smooth);
    // Queues the outline of a thick stroke through the points (quarter
    // pixels) made by the stroke builder with the winding rule.
    void strokeLines(const std::vector<QuarterPoint>& points, int32_t widthPixels, uint16_t lineFlags,
                     uint16_t miterLimit, RColor* colour);

    // A regular octagon (approximately) around a centre, in quarter pixels.
    static std::vector<QuarterPoint> octagon(int32_t cx, int32_t cy, int32_t radius);

private:
    REdge* lineEdge(QuarterPoint a, QuarterPoint b, RColor* colour, uint8_t fillRule);
    REdge* keep(const REdge& edge) { return &m_edges.emplace_back(edge); }
    RColor* keep(RColor* colour)
    {
        m_colours.emplace_back(colour);
        return colour;
    }

    RRaster& m_r;
    int32_t m_factor;
    std::deque<REdge> m_edges;
    // Declared before the colours, which are destroyed first.
    std::vector<std::unique_ptr<SBitmapCore>> m_bitmaps;
    std::vector<std::unique_ptr<RColor>> m_colours;
};

// The bitmaps of the bitmap scenes (the reference's opaque_bitmap and
// translucent_bitmap): 7 x 5 opaque and 6 x 6 translucent.
std::vector<uint32_t> sceneOpaqueBitmap();
std::vector<uint32_t> sceneTranslucentBitmap();

// The star of the scenes, in quarter pixels.
const std::vector<QuarterPoint>& starPoints();

// The 64 x 48 scenes of the table, by name (the reference's SCENES).
const std::vector<std::string>& sceneNames();
// Queues the named scene (after the background).
void buildScene(SceneBuilder& builder, const std::string& name);
// A test name for a scene painted at a factor on a pixel format:
// "name_f2_7", with the scene's dashes made underscores.
std::string sceneCaseName(const std::string& scene, int32_t factor, int32_t format);

// The background of every scene (blue 0x99, green 0x66, red 0x33).
constexpr uint32_t kSceneBackground = 0xFF336699;
constexpr int32_t kSceneWidth = 64;
constexpr int32_t kSceneHeight = 48;

}  // namespace raster_test
