// A display context whose render interface is the GPU renderer, for tests
// that let the display list draw on the headless GL context: a frame begins
// with the renderer's target cleared to a colour and ends with whatever the
// test draws after the tree. Its memory canvas only takes the software
// pass's background.
#pragma once

#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <functional>

namespace gpu_test {

class GpuListContext final : public MemoryDisplayContext {
public:
    GpuListContext(DisplayContextView* view, Opengles2RenderInterface* renderer, Canvas* target, int32_t width,
                   int32_t height)
        : MemoryDisplayContext(view, width, height), m_renderer(renderer), m_target(target), m_width(width),
          m_height(height)
    {
    }
    int32_t contextKind() const override { return 2; }
    IGPURenderInterface* renderInterface() override { return m_renderer; }
    bool beginFrame(int32_t) override
    {
        if (!m_renderer->beginRender(m_target, 0, 0, m_width, m_height))
            return false;
        m_renderer->clear(background, true, false, false);
        return true;
    }
    void endFrame() override
    {
        if (afterTree)
            afterTree();
        m_renderer->endRender();
    }

    uint32_t background = 0xFFFFFFFFu;
    std::function<void()> afterTree;

private:
    Opengles2RenderInterface* m_renderer;
    Canvas* m_target;
    int32_t m_width;
    int32_t m_height;
};

}  // namespace gpu_test
