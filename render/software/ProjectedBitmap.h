// Drawing a projected surface: the flat rendering of a 3D-transformed
// object mapped through its perspective mapping, as a textured polygon on
// the GPU or as a kind-6 colour over the projected polygon in software.
#pragma once

#include <cstdint>

class RColor;
struct DrawTransform;
struct RRaster;
struct Surface3D;

// Draws s with the drawing state (its blend stack is queued with the
// polygon) under the clip colour (or none); the GPU's result, else 1.
int32_t rasterDrawProjectedBitmap(Surface3D* s, RRaster* r, DrawTransform* state, RColor* clip);
