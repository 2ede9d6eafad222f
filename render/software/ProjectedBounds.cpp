/*
 * Projects the rectangle of a 3D-transformed object to device space, clips and bounds it, and
 * derives the mapping that leads from device positions back to its texture. The corners go through
 * the world transform, the near-plane clip and the projection, in that order, and then through the
 * clips against the projection limits. On request the resulting points and the mapping are stored
 * in the Surface3D record, from which the drawing reads them. The viewport's depth range is shared
 * state that widens with each polygon bounded. A separate path takes a stage point back into a
 * node's own coordinates.
 */
#include "render/software/ProjectedBounds.h"

#include <algorithm>
#include <cmath>

#include "player/foundation/geometry/Matrix3DInvert.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/Surface3D.h"
#include "render/software/Viewport3D.h"

namespace {

// Twips per pixel: the near plane lies at the focal length / 20.
constexpr float kTwipsPerPixel = 20.0f;
constexpr double kTwipsPerPixelDouble = 20.0;
// Texture ranges are used for widths and heights of 2 up to this.
constexpr int32_t kLargestRangedSide = 32767;

// Lets one clipping routine serve all axes. Any axis other than 0 and 1 selects z; w cannot be
// selected.
float& coordinate(Vector4Data& p, int32_t axis) {
    switch (axis) {
    case 0: return p.x;
    case 1: return p.y;
    default: return p.z;
    }
}

// The cast only reuses the selection above; nothing is written through it.
float coordinateOf(const Vector4Data& p, int32_t axis) {
    return coordinate(const_cast<Vector4Data&>(p), axis);
}

// The edge from the inside end to the outside end, cut at the limit.
Vector4Data crossing(const Vector4Data& in, const Vector4Data& out, float limit, int32_t axis) {
    // The ends lie on opposite sides of the limit, so the divisor is not zero. From 10 to -30 with
    // limit -10 the fraction is |-20 / -40| = 0.5. All four components, w included, are
    // interpolated by it.
    const float from = coordinateOf(in, axis);
    const float fraction = std::fabs((limit - from) / (coordinateOf(out, axis) - from));
    Vector4Data p{in.x + (out.x - in.x) * fraction, in.y + (out.y - in.y) * fraction,
                  in.z + (out.z - in.z) * fraction, in.w + (out.w - in.w) * fraction};
    // Interpolation may miss the limit by a rounding error; storing it exactly keeps the new point
    // inside for later tests.
    coordinate(p, axis) = limit;
    return p;
}

// Clips a closed polygon against one limit, walking its sides in order. An inside point is kept,
// and a side that changes sides adds its crossing: a quad with one corner cut off becomes five
// points. Output stops at kSurface3DMaxPoints. The out array must not be the input, which is still
// being read.
template <class Inside>
int32_t clipPolygon(float limit, int32_t axis, const Vector4Data* points, int32_t count, Vector4Data* out,
                    Inside inside) {
    int32_t n = 0;
    for (int32_t j = 0; j < count && n < kSurface3DMaxPoints; ++j) {
        const Vector4Data& p = points[j];
        const Vector4Data& q = points[(j + 1) % count];
        const bool pInside = inside(coordinateOf(p, axis));
        const bool qInside = inside(coordinateOf(q, axis));
        if (pInside)
            out[n++] = p;
        // The inside end is passed first whichever way the side runs, so a side shared by two
        // polygons is cut by the same arithmetic in both.
        if (pInside != qInside && n < kSurface3DMaxPoints)
            out[n++] = pInside ? crossing(p, q, limit, axis) : crossing(q, p, limit, axis);
    }
    return n;
}

struct Vec3 {
    float x;
    float y;
    float z;
};

Vec3 vec(const float v[3]) {
    return {v[0], v[1], v[2]};
}

float dot(const Vec3& a, const Vec3& b) {
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

// The result is perpendicular to both inputs, and its length is the area they span, so it is zero
// for parallel edges.
Vec3 cross(const Vec3& u, const Vec3& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

// Subtracts the second term: k * a - l * b. The dual vectors below depend on that sign.
Vec3 combine(float k, const Vec3& a, float l, const Vec3& b) {
    return {k * a.x - l * b.x, k * a.y - l * b.y, k * a.z - l * b.z};
}

// The caller makes sure that g is not zero.
Vec3 divided(const Vec3& a, float g) {
    return {a.x / g, a.y / g, a.z / g};
}

// The coefficients of x, y and 1 of a . r, for the ray
// r = (q0 (x + q1), q2 (y + q3), s).
struct RayCoefficients {
    float x;
    float y;
    float one;
};

// The ray is linear in the device position, so its product with a fixed vector has just three
// coefficients. They are worked out once here instead of building a ray for every pixel.
RayCoefficients dotRay(const Vec3& a, const float q[4], float s) {
    return {a.x * q[0], a.y * q[2], (a.x * (q[0] * q[1]) + a.y * (q[2] * q[3])) + a.z * s};
}

// Double-precision counterpart of Vec3, used for unprojecting stage points.
struct Vec3d {
    double x;
    double y;
    double z;
};

double dot(const Vec3d& a, const Vec3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool allFinite(const Vector4Data* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const Vector4Data& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w))
            return false;
    }
    return true;
}

// The vector must not have zero length.
Vec3d normalised(const Vec3d& v) {
    const double length = std::sqrt(dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

// Projects in place. Just x and y are divided by w; z stays undivided and w is kept in the point.
// A point with w exactly 0 is left undivided.
void Viewport3D::projectPoints(Vector4Data* points, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i) {
        const float p[3] = {points[i].x, points[i].y, points[i].z};
        float out[4];
        matrix3DTransformPoint(&projectionToStage, out, p);
        if (out[3] != 0.0f) {
            out[0] /= out[3];
            out[1] /= out[3];
        }
        points[i] = Vector4Data{out[0], out[1], out[2], out[3]};
    }
}

// Returns whether anything remains to be drawn and puts the aligned device bounds in out. With
// setUp it also stores the mapping and the clipped points in the record; without it, neither is
// written.
bool Viewport3D::projectRectBounds(Surface3D* record, Viewport3D* viewport, const SRECT* rect, SRECT* out, bool setUp)
{
    if (!viewport || rect->xmin == rect->xmax || rect->ymin == rect->ymax) {
        rectSetEmpty(out);
        return false;
    }
    const float xmin = static_cast<float>(rect->xmin);
    const float xmax = static_cast<float>(rect->xmax);
    const float ymin = static_cast<float>(rect->ymin);
    const float ymax = static_cast<float>(rect->ymax);
    // The order matters to the mapping below: corner 3 is the origin, corner 2 the end of the
    // horizontal edge and corner 0 the end of the vertical one. It also runs around the rectangle,
    // as the clipping needs.
    const float corners[4][3] = {{xmin, ymax, 0.0f}, {xmax, ymax, 0.0f}, {xmax, ymin, 0.0f}, {xmin, ymin, 0.0f}};
    Vector4Data transformed[4];
    for (int32_t i = 0; i < 4; ++i) {
        float p[4];
        matrix3DTransformPoint(&record->worldTransform3D, p, corners[i]);
        transformed[i] = Vector4Data{p[0], p[1], p[2], p[3]};
    }
    // A matrix with a NaN or infinite entry projects nothing: the limits'
    // comparisons let NaN through, and its conversion to whole units is
    // undefined.
    if (!allFinite(transformed, 4)) {
        rectSetEmpty(out);
        if (setUp)
            record->pointCount = 0;
        return false;
    }

    if (setUp) {
        const Vector4Data& o = transformed[3];
        const float origin[3] = {o.x, o.y, o.z};
        const float uEdge[3] = {transformed[2].x - o.x, transformed[2].y - o.y, transformed[2].z - o.z};
        const float vEdge[3] = {transformed[0].x - o.x, transformed[0].y - o.y, transformed[0].z - o.z};
        const bool gpu = record->owner && record->owner->renderInterface();
        float projection[4];
        if (gpu) {
            // Device positions in render units; the centre as the device
            // mapping sees it, the stage matrix's offset included (the
            // projected points went through it).
            projection[0] = 1.0f / viewport->focalX;
            projection[1] = -viewport->mappedCenterX;
            projection[2] = 1.0f / viewport->focalY;
            projection[3] = -viewport->mappedCenterY;
        } else {
            // Software positions are target pixels, each covering f render units, so the scale is
            // multiplied by f and the centre divided by it. With f 4 and a centre of 800, pixel
            // 200 lies on the axis: 4 * (200 - 800 / 4) = 0.
            const float f = viewport->antialias;
            projection[0] = f / viewport->focalX;
            projection[1] = -viewport->mappedCenterX / f;
            projection[2] = f / viewport->focalY;
            projection[3] = -viewport->mappedCenterY / f;
        }
        // With no canvas the size is 0, for which the mapping falls back to its smallest range.
        Canvas* shown = record->owner ? record->owner->shownCanvas() : nullptr;
        perspectiveMappingSetUp(record, origin, uEdge, vEdge, 1.0f, shown ? shown->width() : 0,
                                shown ? shown->height() : 0, projection);
    }

    // Two buffers the clips alternate between; with setUp the result ends
    // in the record.
    Vector4Data first[kSurface3DMaxPoints];
    Vector4Data second[kSurface3DMaxPoints];
    Vector4Data* points = first;
    Vector4Data* spare = second;
    // This clip must come before the projection. Points at or behind the eye have no usable
    // quotient by w, and dividing would fold them back into the picture. A focal length of 10000
    // puts the limit at z = 500.
    int32_t count = clipPolygonBelow(record, viewport->focalLength / kTwipsPerPixel, 2, transformed, 4, points);
    if (count > 0) {
        viewport->projectPoints(points, count);
        // Finite corners can still overflow in the projection, so the points are tested again
        // before their bounds become integers.
        if (!allFinite(points, count)) {
            rectSetEmpty(out);
            if (setUp)
                record->pointCount = 0;
            return false;
        }
        // The outcode names the limits the polygon crosses. Clipping only shrinks the polygon, so
        // a side that is clear now stays clear, and one outcode serves all four clips.
        const uint32_t outcode = projectPolygonBounds(record, points, count, out, viewport, kProjectionLimits);
        const struct {
            uint32_t bit;
            bool below;
            float limit;
            int32_t axis;
        } clips[4] = {{kOutsideLeft, true, kProjectionLimits.xmin, 0},
                      {kOutsideRight, false, kProjectionLimits.xmax, 0},
                      {kOutsideTop, true, kProjectionLimits.ymin, 1},
                      {kOutsideBottom, false, kProjectionLimits.ymax, 1}};
        // Each clip reads points and writes spare, and the swap makes the newest polygon points
        // again. Clips that are not needed are skipped without a copy.
        for (const auto& clip : clips) {
            if (!(outcode & clip.bit) || count == 0)
                continue;
            count = clip.below ? clipPolygonBelow(record, clip.limit, clip.axis, points, count, spare)
                               : clipPolygonAbove(record, clip.limit, clip.axis, points, count, spare);
            std::swap(points, spare);
        }
        if (count > 0) {
            // The first bounds belonged to the unclipped polygon and are replaced here. The depth
            // range is not narrowed, as it only ever widens.
            projectPolygonBounds(record, points, count, out, viewport, kProjectionLimits);
            if (out->xmin == out->xmax || out->ymin == out->ymax)
                rectSetEmpty(out);
        }
    }
    if (count == 0)
        *out = SRECT{0, 0, 0, 0};
    if (setUp) {
        // After the swaps points may be either local buffer, so the result is copied out. A count
        // of 0 is stored as well, which clears an earlier polygon.
        std::copy(points, points + count, record->points);
        record->pointCount = static_cast<uint8_t>(count);
    }
    return !rectIsEmpty(out);
}

// Returns which limits the points cross and writes their pixel-aligned bounds. At least one point
// is required, as the first one seeds the minima and maxima. The viewport's nearest and farthest z
// are updated on the way.
uint32_t projectPolygonBounds(Surface3D*, const Vector4Data* points, int32_t count, SRECT* out, Viewport3D* viewport,
                              const ProjectionLimits& limits)
{
    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int32_t i = 0; i < count; ++i) {
        const Vector4Data& p = points[i];
        viewport->nearestZ = std::min(viewport->nearestZ, p.z);
        viewport->farthestZ = std::max(viewport->farthestZ, p.z);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Bounds are aligned outward to whole pixels of the target.
    // Far points (before the clip to the limits) saturate; rounding up is
    // done wide so that it cannot overflow.
    const int64_t k = std::max(1, saturatingRoundToInt32(viewport->antialias));
    // Masking with -k rounds down to a multiple of k, for negative values too, as long as k is a
    // power of two: with k 4, -5 becomes -8. Rounding up adds k - 1 first, so 5 becomes 8 and 8
    // stays 8.
    const auto down = [k](float v) { return static_cast<int32_t>(int64_t{saturatingRoundToInt32(v)} & -k); };
    const auto up = [k](float v) {
        const int64_t aligned = (k + saturatingRoundToInt32(v) - 1) & -k;
        // The cap is the largest multiple of k that fits: 2147483644 for k 4. A saturated
        // coordinate thus stays aligned.
        return static_cast<int32_t>(std::min<int64_t>(aligned, INT32_MAX & -k));
    };
    out->xmin = down(minX);
    out->xmax = up(maxX);
    out->ymin = down(minY);
    out->ymax = up(maxY);
    uint32_t outcode = 0;
    // Tested on the unrounded values and strictly, so a point exactly on a limit counts as inside,
    // just as the clips treat it.
    if (minX < limits.xmin)
        outcode |= kOutsideLeft;
    if (maxX > limits.xmax)
        outcode |= kOutsideRight;
    if (minY < limits.ymin)
        outcode |= kOutsideTop;
    if (maxY > limits.ymax)
        outcode |= kOutsideBottom;
    return outcode;
}

// Cuts away what lies below the limit and keeps points on it. It serves the near plane and the
// left and top limits.
int32_t clipPolygonBelow(Surface3D*, float limit, int32_t axis, const Vector4Data* points, int32_t count,
                         Vector4Data* out)
{
    return clipPolygon(limit, axis, points, count, out, [limit](float c) { return c >= limit; });
}

// The mirror image, for the right and bottom limits: what lies above the limit goes, and points on
// it stay.
int32_t clipPolygonAbove(Surface3D*, float limit, int32_t axis, const Vector4Data* points, int32_t count,
                         Vector4Data* out)
{
    return clipPolygon(limit, axis, points, count, out, [limit](float c) { return c <= limit; });
}

// Moves the stored polygon only; record->mapping is left unchanged, as are z and w.
void projectedPointsOffset(Surface3D* record, float dx, float dy)
{
    for (int32_t i = 0; i < record->pointCount; ++i) {
        record->points[i].x += dx;
        record->points[i].y += dy;
    }
}

// Finds the texture position seen at a device position. The ray r meets the plane at t = e /
// (normal . r), so u is uDual . (t * r - o). Multiplying by normal . r leaves two expressions
// linear in x and y: the numerator kept in m.u and the denominator in m.w; v works alike. The
// fetch divides them for each pixel.
void perspectiveMappingSetUp(Surface3D* record, const float originIn[3], const float uEdgeIn[3],
                             const float vEdgeIn[3], float scale, int32_t width, int32_t height,
                             const float projection[4])
{
    const Vec3 o = vec(originIn);
    const Vec3 u = vec(uEdgeIn);
    const Vec3 v = vec(vEdgeIn);
    const Vec3 n = cross(u, v);
    const float g = dot(n, n);
    const float uu = dot(u, u);
    const float vv = dot(v, v);
    const float uv = dot(u, v);
    // The dual vectors: U* . U = 1, U* . V = 0 and the reverse.
    Vec3 uDual = combine(vv, u, uv, v);
    Vec3 vDual = combine(uu, v, uv, u);
    Vec3 normal = n;
    if (g != 0.0f) {
        uDual = divided(uDual, g);
        vDual = divided(vDual, g);
        normal = divided(normal, g);
    } else {
        // A degenerate quad: a 1 x 1 texture.
        width = 1;
        height = 1;
    }
    // The plane's distance term: normal . p has this value for every point p of the plane.
    const float e = dot(normal, o);

    PerspectiveMapping& m = record->mapping;
    const bool gpu = record->owner && record->owner->renderInterface();
    float rangeU = 1.0f;
    float rangeV = 1.0f;
    m.uLimit = 0;
    m.vLimit = 0;
    // On the GPU u and v run from 0 to 1 over the texture and the limits stay 0. In software they
    // are scaled to 16.16 texel positions.
    if (!gpu) {
        // A width of 101 gives 100 * 65536 = 6553600. At the largest width, 32767, the shifted
        // value still fits in 31 bits. Other sizes take range 1 and so limit 0, which selects the
        // wrapping fetch and its first texel.
        const uint32_t ru = width >= 2 && width <= kLargestRangedSide ? static_cast<uint32_t>(width - 1) << 16 : 1;
        const uint32_t rv = height >= 2 && height <= kLargestRangedSide ? static_cast<uint32_t>(height - 1) << 16 : 1;
        rangeU = static_cast<float>(ru);
        rangeV = static_cast<float>(rv);
        m.uLimit = ru - 1;
        m.vLimit = rv - 1;
    }
    const RayCoefficients w = dotRay(normal, projection, scale);
    const RayCoefficients ur = dotRay(uDual, projection, scale);
    const RayCoefficients vr = dotRay(vDual, projection, scale);
    const float uo = dot(uDual, o);
    const float vo = dot(vDual, o);
    // With o (0, 0, 100), edges of 100 along x and y, projection scales of 0.01 and scale 1, e is
    // 0.01, ur.x is 0.0001 and w.one is 0.0001. At x = 100 the quotient is 0.0001 / 0.0001 = 1,
    // the far side of the texture.
    m.u[0] = rangeU * (e * ur.x - uo * w.x);
    m.u[1] = rangeU * (e * ur.y - uo * w.y);
    m.u[2] = rangeU * (e * ur.one - uo * w.one);
    m.v[0] = rangeV * (e * vr.x - vo * w.x);
    m.v[1] = rangeV * (e * vr.y - vo * w.y);
    m.v[2] = rangeV * (e * vr.one - vo * w.one);
    // The denominator takes no range factor, because both numerators share it.
    m.w[0] = w.x;
    m.w[1] = w.y;
    m.w[2] = w.one;
    m.u[3] = m.v[3] = m.w[3] = 0.0f;
    // The fetch and the GPU matrix both add these offsets to the position, so zero samples at the
    // positions as given.
    m.offsetX = 0.0f;
    m.offsetY = 0.0f;
}

// Intersects the ray through a stage point with the node's plane and takes the hit back through
// the node's inverse matrix. When the matrix cannot be had or inverted it returns false and leaves
// out untouched.
bool unprojectStagePoint(RasterNodeQueries* queries, SObject* node, double stageX, double stageY, Vector4Data* out)
{
    Viewport3D* projection = queries->findProjectionNode(node);
    Matrix3DData m{};
    if (!queries->getMatrix3D(node, &m, nullptr, projection))
        return false;
    Vec3d ray{0.0, 0.0, 1.0};
    if (projection) {
        // Brings the stage position into the projection's scaled units relative to its centre. The
        // eye is the origin, and the focal length is the depth of the ray.
        const double k = projection->scale;
        ray = Vec3d{k * stageX - projection->scaledCenterX, k * stageY - projection->scaledCenterY,
                    projection->focalLength};
    }
    // The node's plane: its origin and two edges of 20 twips.
    const Vec3d origin{m.m[12], m.m[13], m.m[14]};
    const Vec3d edgeX{kTwipsPerPixelDouble * m.m[0], kTwipsPerPixelDouble * m.m[1], kTwipsPerPixelDouble * m.m[2]};
    const Vec3d edgeY{kTwipsPerPixelDouble * m.m[4], kTwipsPerPixelDouble * m.m[5], kTwipsPerPixelDouble * m.m[6]};
    const Vec3d normal = normalised(Vec3d{edgeX.y * edgeY.z - edgeX.z * edgeY.y, edgeX.z * edgeY.x - edgeX.x * edgeY.z,
                                          edgeX.x * edgeY.y - edgeX.y * edgeY.x});
    ray = normalised(ray);
    // Solves (t * ray - origin) . normal = 0. With the plane at z 1000 facing the eye and a unit
    // ray whose z is 0.8, t is 1250 and the hit has z 1000.
    const double t = dot(origin, normal) / dot(ray, normal);
    // Inverted in place, hence the copy.
    Matrix3DData inverse = m;
    if (!matrix3DInvert(&inverse))
        return false;
    // The work stays in double up to here; only the finished hit is narrowed for the float matrix
    // code. The local result is then divided by 20 to give pixels, while w is passed on as it is.
    const float hit[3] = {static_cast<float>(t * ray.x), static_cast<float>(t * ray.y), static_cast<float>(t * ray.z)};
    float local[4];
    matrix3DTransformPoint(&inverse, local, hit);
    *out = Vector4Data{local[0] / kTwipsPerPixel, local[1] / kTwipsPerPixel, local[2] / kTwipsPerPixel, local[3]};
    return true;
}
