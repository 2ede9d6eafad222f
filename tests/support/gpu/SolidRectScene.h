// The solid-rectangle scene the GPU tests and benchmarks draw: rectangles
// of whole pixels, each one solid colour (straight alpha), drawn with a
// plain solid-colour program and fillRect after a white clear, blending on.
#pragma once

#include "host/gl/GLFunctions.h"
#include "render/gpu/shaders/IShader.h"

#include <cstdint>
#include <memory>
#include <vector>

class Canvas;
class GPUFillStyle;
struct ColorTransform;
class Opengles2RenderInterface;

namespace gpu_test {

struct SolidRect {
    int32_t x0, y0, x1, y1;  // pixels
    uint8_t red, green, blue, alpha;
};

class SolidRectScene {
public:
    // Builds the solid-colour program on the function table.
    explicit SolidRectScene(host::GLFunctions* gl);
    ~SolidRectScene();
    SolidRectScene(const SolidRectScene&) = delete;
    SolidRectScene& operator=(const SolidRectScene&) = delete;

    // One frame into the target (renderer at 20 units per pixel); false when
    // the target cannot be bound.
    bool draw(Opengles2RenderInterface& renderer, Canvas* target, int32_t width, int32_t height,
              const std::vector<SolidRect>& rects);

    // The same frame through the renderer's own fill path: a solid fill
    // style per rectangle, prepareFill under the transform (null: identity)
    // and two indexed triangles.
    static bool drawWithFills(Opengles2RenderInterface& renderer, Canvas* target, int32_t width, int32_t height,
                              const std::vector<SolidRect>& rects, const ColorTransform* transform = nullptr);
    // The rectangles through prepareFill with the style of each (by index)
    // under the identity matrix, after a white clear.
    static bool drawWithStyles(Opengles2RenderInterface& renderer, Canvas* target, int32_t width, int32_t height,
                               const std::vector<SolidRect>& rects, const std::vector<GPUFillStyle*>& styles,
                               const ColorTransform* transform = nullptr);

private:
    std::unique_ptr<shaders::IShader> m_program;
};

}  // namespace gpu_test
