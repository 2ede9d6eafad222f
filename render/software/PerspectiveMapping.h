// The perspective mapping from device pixels back to the texels of a
// projected surface (set up by perspectiveMappingSetUp, evaluated by the
// projective fetchers).
#pragma once

#include <cstdint>

struct PerspectiveMapping {
    // The rows of u, v and w: the coefficients of x and y, a constant, and
    // a fourth float that is always 0. u / w and v / w are 16.16 texel
    // coordinates in software (plain fractions of the texture on the GPU).
    float u[4];
    float v[4];
    float w[4];
    // The largest 16.16 texel coordinates a clamped lookup may use:
    // (width - 1) x 65536 - 1 for widths 2..32767, else 0 (0 on the GPU).
    uint32_t uLimit;
    uint32_t vLimit;
    // Added to a pixel's x and y before the mapping is evaluated.
    float offsetX;
    float offsetY;
};
