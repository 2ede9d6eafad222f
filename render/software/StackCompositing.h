// Compositing a stack of colours (topmost first) bottom-up, and the blend
// groups of colours queued under blend layers.
//
// Every colour queued under enclosing blend layers holds a copy of their
// RBlendStack; colours whose stacks record the same layer number at a depth
// form a group there, composited into a cleared buffer and then blended, by
// the layer's mode and through its colour transform, into what lies below.
#pragma once

#include <cstdint>

#include "render/software/RPixel.h"

class RColor;
struct RRaster;

// Composites the n colours of stack over pixels [x1, x2) of the current row
// and writes them, in pieces of at most 256 pixels.
void compositeStackSpan(RRaster* r, int32_t x1, int32_t x2, RColor** stack, int32_t n);

// Composites the blend group of stack[n - 1] at depth (-1 at the top level)
// onto pixels [x1, x2) of the buffer, bottom-up; answers how many colours
// of the stack remain (those above the group).
int32_t blendGroupSpan(RRaster* r, RColor** stack, int32_t n, int32_t x1, int32_t x2, RPixel* pixels,
                       int32_t depth);
// The same for one pixel of a run: the colours are evaluated at pixel x
// (with the pixel key) and blended with blendPixel.
int32_t blendGroupPixel(RRaster* r, RColor** stack, int32_t n, int32_t x, uint32_t key, RPixel* pixel,
                        int32_t depth);
