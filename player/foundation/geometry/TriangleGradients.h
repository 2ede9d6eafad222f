// Texture-coordinate gradients of one textured triangle.
#pragma once

#include <cstdint>

// For each of u, v and t: (d/dx, d/dy, value at the origin, 0), so that the
// coordinate at pixel (x, y) is dx x + dy y + origin; u and v are scaled to
// the sampler's fixed-point texel units. uMax and vMax limit the texel
// coordinates.
struct TriangleGradients {
    float u[4];
    float v[4];
    float t[4];
    int32_t uMax;
    int32_t vMax;
    int32_t reserved[2];  // zero
};

static_assert(sizeof(TriangleGradients) == 16 * sizeof(float));

// vertices: three (x, y) pairs; uvt: three (u, v, t) triples; width and
// height: the texture's size in pixels. With normalised set, u and v run
// from 0 to 1 over the texture; otherwise the limits are 16.16 texel
// positions. The triangle must not be degenerate (its callers drop those).
void triangleTextureGradients(const float vertices[6], const float uvt[9], int32_t width, int32_t height,
                              TriangleGradients* out, bool normalised);
