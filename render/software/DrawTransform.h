// The drawing state the display list hands down while it draws: the matrix,
// the colour transform and the blend layers in force (a blend stack whose
// count is 0 when there are none), and for the GPU renderer the blend mode
// the drawing carries of its own. Copyable; the display list builds it.
#pragma once

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "render/software/RBlendStack.h"

struct DrawTransform {
    MATRIX matrix{};
    ColorTransform colorTransform{};
    RBlendStack blendStack{};
    // Set when the transform carries a blend mode of its own, which then
    // replaces the one a GPU draw is prepared with: 0 opaque, 1 to 14 the
    // display list's blend modes. The software rasteriser reads the blend
    // stack instead.
    uint8_t hasBlendMode = 0;
    uint8_t blendMode = 0;

    void setBlendMode(uint8_t mode)
    {
        hasBlendMode = 1;
        blendMode = mode;
    }

    // Takes over source's matrix, colour transform, own blend mode and blend
    // layers (at most kBlendStackDepth). Each layer's colour transform
    // becomes a record of this transform's own (built tables are not
    // shared); a layer without one frees the record this transform held
    // there, and so do the layers past the new count. Shaders are shared as
    // they are.
    void copyFrom(const DrawTransform& source);
};

// The identity colour transform: multipliers 256, addends 0, flags 0.
constexpr ColorTransform kIdentityColorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0};
