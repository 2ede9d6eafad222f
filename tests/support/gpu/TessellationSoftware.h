// The software rasteriser's side of the tessellation scenes: a path under a
// scene matrix queued as fill edges (FillEdgeBuilder) or as a stroke outline
// (SStroker) into a context painting at factor 4, where one edge unit is
// one renderer unit at 4 units per pixel. Header-only: its users link
// render_software and the raster test support.
#pragma once

#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "render/software/FillEdgeBuilder.h"
#include "render/software/RasterPaint.h"
#include "render/software/SStroker.h"
#include "tests/support/gpu/TessellationScenes.h"

#include <cmath>
#include <cstdint>

namespace gpu_test {

// The context factor the scenes are painted at; with 4 renderer units per
// pixel an edge unit is a renderer unit.
constexpr int32_t kSoftwareFactor = 4;

inline SPOINT sceneMapped(const SceneMatrix& m, int32_t x, int32_t y)
{
    return {static_cast<int32_t>(std::lround(m.a * x + m.c * y + m.tx)),
            static_cast<int32_t>(std::lround(m.b * x + m.d * y + m.ty))};
}

// Every segment of the path as a curve in edge units.
template <typename Sink>
void forEachSceneCurve(const Path& path, const SceneMatrix& m, Sink&& sink)
{
    SPOINT current {0, 0};
    for (const PathStep& s : path) {
        const SPOINT to = sceneMapped(m, s.x, s.y);
        QuadCurve curve;
        if (s.kind == PathStep::kLine) {
            quadCurveInitLine(&curve, &current, &to);
            sink(curve);
        } else if (s.kind == PathStep::kCurve) {
            const SPOINT control = sceneMapped(m, s.cx, s.cy);
            quadCurveInit(&curve, &current, &control, &to);
            sink(curve);
        }
        current = to;
    }
}

// The fill edges of the path in the colour, by its rule (even-odd toggles
// the colour, non-zero counts the winding); the player owns them.
inline REdge* softwareFillEdges(RasterPlayerServices* player, RRaster* r, const Path& path, const SceneMatrix& m,
                                RColor* colour, bool evenOdd)
{
    const FillEdgeTarget target {r, 0, 0};
    REdge* list = nullptr;
    FillEdgeBuilder builder;
    builder.init(player, &target, &list);
    builder.color0 = colour;
    builder.rule = evenOdd ? 1 : 2;
    forEachSceneCurve(path, m, [&](const QuadCurve& curve) { builder.addCurve(&curve); });
    return list;
}

// Queues the filled path in the colour.
inline void queueSoftwareFill(RasterPlayerServices* player, RRaster* r, const Path& path, const SceneMatrix& m,
                              RColor* colour, bool evenOdd)
{
    rasterAddShape(r, softwareFillEdges(player, r, path, m, colour, evenOdd), colour, nullptr, nullptr);
}

// The device width (edge units) of the scene's line under its matrix, by
// the display list's own scale-mode rule.
inline int32_t softwareStrokeWidth(const StrokeScene& scene)
{
    return ShapeDrawer::strokeWidthForScaleMode(static_cast<int32_t>(scene.width),
                                                static_cast<uint16_t>(scene.scaleMode), sceneMatrixOf(scene.matrix),
                                                kSoftwareFactor);
}

// Queues the stroke outline of the path (one subpath) in the colour.
inline void queueSoftwareStroke(RasterPlayerServices* player, RRaster* r, const StrokeScene& scene, RColor* colour)
{
    const FillEdgeTarget target {r, 0, 0};
    REdge* list = nullptr;
    const auto flags = static_cast<uint16_t>(scene.join << kStrokeJoinShift | scene.startCap << kStrokeStartCapShift |
                                             scene.endCap << kStrokeEndCapShift);
    SStroker stroker(player, &target, &list, flags, static_cast<uint16_t>(std::lround(scene.miterLimit * 256)));
    stroker.rule = 2;
    stroker.beginStroke(softwareStrokeWidth(scene), colour);
    forEachSceneCurve(scene.path, scene.matrix, [&](const QuadCurve& curve) { stroker.addCurve(&curve); });
    stroker.endStroke();
    rasterAddShape(r, list, colour, nullptr, nullptr);
}

}  // namespace gpu_test
