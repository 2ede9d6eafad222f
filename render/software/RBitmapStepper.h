// The stepping of a bitmap fill as its fetchers, direct copies and the area
// sampler see it: the colour being painted (its blendMode is 0 for an opaque
// fill), the bitmap level in use, the inverse matrix's steps in bitmap
// pixels (16.16) per target pixel (a, b) and per target row (c, d), and what
// the fetchers need of the fill: its type (bit 0 clipped) and sampling flags
// (bit 2 lets the SWF 8 smoothing box-filter minified pixels).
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
    uint16_t fillType = 0;
    uint8_t sampling = 0;
};
