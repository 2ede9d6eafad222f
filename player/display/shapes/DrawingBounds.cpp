/*
 * Computes the rectangles that recorded paths and triangle lists cover, once for the bare geometry
 * and once widened by the stroke. The float coordinates of the path store are rounded to integer
 * points first, and the widening comes from one extent worked out per call from width and miter
 * limit. Results are united into the caller's rectangles, so several ranges can be gathered into
 * one pair.
 */
#include "player/display/shapes/DrawingBounds.h"

#include "player/display/shapes/DrawingPathStore.h"
#include "player/foundation/geometry/PathCommands.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/foundation/numeric/SaturatingConversion.h"

#include <algorithm>

namespace drawing {

namespace {

SPOINT roundedPoint(const float* xy)
{
    return SPOINT{saturatingRoundToInt32(xy[0]), saturatingRoundToInt32(xy[1])};
}

// Unites a segment's rectangle into the edges as it is and, grown by the
// extent, into the strokes.
void addSegment(const SRECT& segment, int32_t extent, SRECT* edges, SRECT* strokes)
{
    rectUnion(edges, &segment, edges);
    SRECT grown = segment;
    rectInflate(extent, &grown);
    rectUnion(strokes, &grown, strokes);
}

}  // namespace

int32_t lineStyleMiterLimit(uint16_t strokeFlags, int32_t miterLimit)
{
    if ((strokeFlags & 0x20) == 0)
        return 0;
    return std::clamp(miterLimit, 256, 65535);
}

// With width 20 and miter limit 768, half is 10 and miter is 20 * 1024 / 512 = 40, so the extent
// is 40.
int32_t strokeExtent(int32_t width, int32_t miterLimit)
{
    const int64_t half = (int64_t{width} + 1) / 2;
    if (miterLimit <= 0)
        return static_cast<int32_t>(half);
    // The product needs 64 bits: 65535 * (65535 + 256) is already past the int32_t range before
    // the division.
    const int64_t miter = int64_t{width} * (miterLimit + 256) / 512;
    return static_cast<int32_t>(std::max(half, miter));
}

void pathCommandsBounds(const DrawingPathStore& store, size_t firstCommand, size_t endCommand,
                        size_t firstCoordinate, size_t endCoordinate, int32_t width, int32_t miterLimit,
                        SRECT* edges, SRECT* strokes)
{
    const int32_t extent = strokeExtent(width, miterLimit);
    const int32_t* commands = store.commands.data();
    const float* coords = store.coordinates.data();
    const float* coordsEnd = coords + endCoordinate;
    const float* at = coords + firstCoordinate;
    // A path that draws before its first move starts from (0, 0).
    SPOINT pen{0, 0};
    for (size_t i = firstCommand; i < endCommand; ++i) {
        const int32_t command = commands[i];
        // The check comes before any coordinate is read; segments united before a failing command
        // stay in the outputs.
        if (!pathCommandFits(at, coordsEnd, command))
            return;
        SRECT segment;
        switch (command) {
        case kPathCommandNoOp:
            break;
        // Wide commands carry an extra leading pair, which is skipped; the second pair is the
        // point.
        case kPathCommandWideMoveTo:
            at += 2;
            [[fallthrough]];
        case kPathCommandMoveTo:
            pen = roundedPoint(at);
            at += 2;
            break;
        case kPathCommandWideLineTo:
            at += 2;
            [[fallthrough]];
        case kPathCommandLineTo: {
            const SPOINT to = roundedPoint(at);
            at += 2;
            rectSetFromPoints(&pen, &to, &segment);
            addSegment(segment, extent, edges, strokes);
            pen = to;
            break;
        }
        case kPathCommandCurveTo: {
            const SPOINT control = roundedPoint(at);
            const SPOINT anchor = roundedPoint(at + 2);
            at += 4;
            QuadCurve curve;
            quadCurveInit(&curve, &pen, &control, &anchor);
            quadCurveTightBounds(&segment, &curve);
            addSegment(segment, extent, edges, strokes);
            pen = anchor;
            break;
        }
        default:
            return;
        }
    }
}

void triangleListBounds(const DrawingPathStore& store, size_t firstCoordinate, size_t endCoordinate,
                        int32_t width, int32_t miterLimit, SRECT* edges, SRECT* strokes)
{
    const float* coords = store.coordinates.data();
    SRECT vertices;
    rectSetEmpty(&vertices);
    // A last coordinate without a partner is ignored.
    for (size_t i = firstCoordinate; i + 1 < endCoordinate; i += 2) {
        const SPOINT p = roundedPoint(coords + i);
        rectUnionPoint(&p, &vertices);
    }
    rectUnion(edges, &vertices, edges);
    // The edges take the vertices before this line, because the same rectangle is then grown in
    // place for the strokes.
    rectInflate(strokeExtent(width, miterLimit), &vertices);
    rectUnion(strokes, &vertices, strokes);
}

}  // namespace drawing
