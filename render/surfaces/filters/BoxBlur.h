// The box-blur machinery the software filters share: a repeated box filter
// whose radius may be fractional, run as a row pass that writes its result
// transposed (so running it twice blurs both axes and restores the
// orientation), in one form for 8-bit coverage values and one for 32-bit
// ARGB pixels.
#pragma once

#include <cstdint>

// The spread of the quality passes: 0, 1, 2.1, 2.7, 3.1, 3.5, 3.8, 4.0, 4.2,
// 4.4, 4.6 for qualities 0 to 10; any other quality (negative ones
// included) spreads by quality / 2.
float blurQualitySpread(int32_t quality);

// The blur along one axis at a scale: 1 + (blur - 1) * scale, never below 1.
double effectiveBlur(double blur, double scale);

// The weights of one row pass, derived from the radius and the row length.
struct BoxBlurWeights {
    // The radius after its limits (254, half the row).
    double radius = 0;
    // Only a transpose: the radius is at most 1.
    bool copyOnly = true;
    int32_t scale = 1;
    int32_t halfWidth = 0;
    int32_t edgeWeight = 0;
    int32_t total = 1;
    uint32_t reciprocal = 0;
};
// alphaKernel: the 8-bit form (weights up to 256); else the ARGB form (up
// to 128, so that two channels share one 32-bit sum).
BoxBlurWeights boxBlurWeights(double radius, int32_t n, bool alphaKernel);

// Blurs rows rows of n bytes (srcRowBytes apart) passes times; value x of
// row y goes to dst + x * dstStep + y.
void boxBlurRowsAlpha(const uint8_t* src, intptr_t srcRowBytes, uint8_t* dst, intptr_t dstStep, int32_t n,
                      int32_t rows, double radius, int32_t passes);
// The same over 32-bit pixels; pixel x of row y goes to dst + x * dstStep +
// 4y. A window whose alpha sum is zero gives a zero pixel.
void boxBlurRowsARGB(const uint8_t* src, intptr_t srcRowBytes, uint8_t* dst, intptr_t dstStep, int32_t n,
                     int32_t rows, double radius, int32_t passes);
