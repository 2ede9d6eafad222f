// The text device's GPU lines: stencil clips and lines through the player's
// render interface, in the field's own space.
#include "text/classic/EDevice.h"

#include "player/foundation/geometry/MATRIX.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/software/DrawTransform.h"
#include "text/classic/RichEdit.h"

namespace {

constexpr uint32_t kStencilColour = 0xFF000000u;
// The normal blend mode of a GPU fill.
constexpr int32_t kBlendNormal = 1;

}  // namespace

// Device-font mode, and a device without a field, get a pure scale in 16.16 fixed point: a
// displayScaleFactor of 2 gives 2 << 16 = 0x20000, and 0 or less counts as 1.
MATRIX EDevice::gpuMatrix() const
{
    MATRIX m;
    if (mode == kDeviceModeDeviceFonts || !owner) {
        const int32_t f = displayScaleFactor > 0 ? displayScaleFactor : 1;
        matrixSetScale(f << 16, f << 16, &m);
    } else {
        m = owner->matrix;
    }
    return m;
}

void EDevice::pushGpuClip(IGPURenderInterface* renderInterface, int32_t left, int32_t top, int32_t right,
                          int32_t bottom)
{
    if (!owner || !owner->services || !renderInterface)
        return;
    // Nothing is pushed or counted while a mask is being drawn, so gpuClipDepth stays equal to the
    // number of masks popGpuClips() has to pop.
    if (renderInterface->isDrawingMask())
        return;
    DrawTransform transform{};
    transform.matrix = gpuMatrix();
    GPUSolidFillStyle fill;
    fill.setColor(kStencilColour);
    renderInterface->pushMask();
    // When the fill can't be prepared the mask stays empty, but it is still applied and counted,
    // which keeps pushes and pops in balance.
    if (renderInterface->prepareFill(&transform, nullptr, &fill, false, 0.0f, 0, kBlendNormal, nullptr, false))
        renderInterface->fillRect(float(left), float(top), float(right), float(bottom));
    renderInterface->applyMask();
    // One interface is remembered for the whole stack, so all clips pushed before the next
    // popGpuClips() must go to the same one.
    gpuClipInterface = renderInterface;
    ++gpuClipDepth;
}

void EDevice::popGpuClips()
{
    if (gpuClipInterface)
        for (int32_t i = 0; i < gpuClipDepth; ++i)
            gpuClipInterface->popMask();
    gpuClipInterface = nullptr;
    gpuClipDepth = 0;
}

void EDevice::drawGpuLine(IGPURenderInterface* renderInterface, int32_t width, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2, uint32_t colour)
{
    if (!owner || !owner->services || !renderInterface)
        return;
    float from[2] = {float(x1), float(y1)};
    float to[2] = {float(x2), float(y2)};
    if (mode == kDeviceModeDeviceFonts) {
        // Onto the pixel centres across the line.
        const int axis = x1 == x2 ? 0 : y1 == y2 ? 1 : -1;
        // A vertical line from x = 10 moves to x = 10.5 and a horizontal one shifts in y; a
        // slanted line keeps its end points.
        if (axis >= 0) {
            from[axis] += 0.5f;
            to[axis] += 0.5f;
        }
    }
    DrawTransform transform{};
    transform.matrix = gpuMatrix();
    GPUSolidFillStyle fill;
    fill.setColor(colour);
    if (renderInterface->prepareFill(&transform, nullptr, &fill, true, float(width), 0, kBlendNormal, nullptr, true))
        renderInterface->drawLine(from, to, true);
}
