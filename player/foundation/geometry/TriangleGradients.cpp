#include "player/foundation/geometry/TriangleGradients.h"

namespace {

// Largest texture side for each coordinate convention.
constexpr int32_t kLargestNormalisedSide = 8191;
constexpr int32_t kLargestTexelSide = 32767;

struct Axis {
    int32_t limit;
    float scale;
};

Axis axisFor(int32_t size, bool normalised) {
    if (normalised) {
        const bool usable = size >= 2 && size <= kLargestNormalisedSide;
        return {usable ? size - 1 : 0, 65536.0f};
    }
    const bool usable = size >= 2 && size <= kLargestTexelSide;
    if (!usable) {
        return {0, 1.0f};
    }
    return {(size << 16) - 65537, static_cast<float>((size - 1) << 16)};
}

struct Plane {
    float a;
    float b;
    float c;
    float d;
    float p;
    float q;
};

// One coordinate's gradients from its values at the three vertices.
void gradients(const Plane& plane, float q0, float q1, float q2, float out[4]) {
    const float d1 = q1 - q0;
    const float d2 = q2 - q0;
    out[0] = plane.a * d1 + plane.b * d2;
    out[1] = plane.c * d1 + plane.d * d2;
    out[2] = plane.p * d1 + plane.q * d2 + q0;
    out[3] = 0.0f;
}

}  // namespace

void triangleTextureGradients(const float vertices[6], const float uvt[9], int32_t width, int32_t height,
                              TriangleGradients* out, bool normalised) {
    const Axis u = axisFor(width, normalised);
    const Axis v = axisFor(height, normalised);

    const float x0 = vertices[0];
    const float y0 = vertices[1];
    const float ex1 = vertices[2] - x0;
    const float ey1 = vertices[3] - y0;
    const float ex2 = vertices[4] - x0;
    const float ey2 = vertices[5] - y0;
    const float f = 1.0f / (ex1 * ey2 - ey1 * ex2);
    const Plane plane{ey2 * f, -(ey1 * f), -(ex2 * f), ex1 * f, f * (y0 * ex2 - x0 * ey2), f * (x0 * ey1 - ex1 * y0)};

    gradients(plane, uvt[0] * u.scale, uvt[3] * u.scale, uvt[6] * u.scale, out->u);
    gradients(plane, uvt[1] * v.scale, uvt[4] * v.scale, uvt[7] * v.scale, out->v);
    gradients(plane, uvt[2], uvt[5], uvt[8], out->t);
    out->uMax = u.limit;
    out->vMax = v.limit;
    out->reserved[0] = 0;
    out->reserved[1] = 0;
}
