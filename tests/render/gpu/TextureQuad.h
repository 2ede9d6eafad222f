// Draws a texture source 1:1 as a bitmap fill (a texel a pixel, from the
// canvas's top left corner) over a cleared offscreen canvas, and answers the
// canvas's RGBA texels, row 0 first as drawn.
#pragma once

#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/software/DrawTransform.h"
#include "tests/support/gpu/TestTextureCanvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace gpu_test {

inline std::vector<uint8_t> drawTextureQuad(Opengles2RenderInterface& renderer, TestTextureCanvas* target,
                                            IGPUTextureInterface* texture, uint32_t background, bool smooth) {
    const int32_t width = target->width();
    const int32_t height = target->height();
    EXPECT_TRUE(renderer.beginRender(target, 0, 0, width, height));
    renderer.clear(background, true, false, false);
    DrawTransform transform;
    transform.matrix._fixed = {65536, 0, 0, 65536};
    transform.matrix.form = kMatrixFormFixed;
    transform.colorTransform = kIdentityColorTransform;
    GPUBitmapFillStyle style;
    style.bitmap = texture;
    style.translucent = 1;
    style.smooth = smooth ? 1 : 0;
    style.setMatrix(20, 0, 0, 20, 0, 0);
    EXPECT_TRUE(renderer.prepareFill(&transform, nullptr, &style, false, 0, 0, 0, nullptr, false));
    const float x1 = width * 20.0f;
    const float y1 = height * 20.0f;
    const float positions[8] = {0, 0, x1, 0, x1, y1, 0, y1};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(renderer.drawIndexedTriangles(positions, nullptr, indices, 6));
    renderer.endRender();
    return target->readTexels();
}

}  // namespace gpu_test
