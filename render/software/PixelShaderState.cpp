/*
 * Resets input slots and output for a fill, leaving flags and positions untouched.
 */
#include "render/software/PixelShaderState.h"

void PixelShaderState::prepareForFill()
{
    for (InputSlot& slot : inputs) {
        slot = InputSlot{{1.0f, 0.0f, 0.0f, 1.0f}, {-0.5f, -0.5f}, false};
    }
    outputStride = kFillOutputStride;
    pixelsPerRun = 1;
    output = nullptr;
}
