// The stepping of a bitmap fill as its fetchers and the area sampler see it:
// the colour being painted (its blendMode is 0 for an opaque fill), the
// bitmap level in use, and the inverse matrix's steps in bitmap pixels
// (16.16) per target pixel (a, b) and per target row (c, d).
#pragma once

#include <cstdint>

class RColor;
class SBitmapCore;

struct RBitmapStepper {
    RColor* colour;
    SBitmapCore* level;
    int32_t stepU;     // a
    int32_t stepV;     // b
    int32_t rowStepU;  // c
    int32_t rowStepV;  // d
};
