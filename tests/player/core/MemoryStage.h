// A display list drawn into memory for the tests that play a movie and
// point at it: the render state, the view and the memory context a hit test
// and the stage mapping need (pixel scale 1, the stage matrix taking twips
// to pixels), attached for the test's life.
#pragma once

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/geometry/MATRIX.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <cstdint>
#include <memory>

namespace coreplayer_test {

class MemoryStage {
public:
    void attach(DisplayList* list, int32_t pixels)
    {
        m_list = list;
        m_state.pixelScale = 1;
        list->renderState = &m_state;
        m_context = std::make_unique<MemoryDisplayContext>(&m_view, pixels, pixels);
        matrixSetScaleFloat(1.0f / 20.0f, 1.0f / 20.0f, &list->stageMatrix);
        list->setDisplayContext(m_context.get());
    }
    void detach()
    {
        if (!m_list)
            return;
        m_list->refreshTree();
        m_list->setDisplayContext(nullptr);
        m_list->renderState = nullptr;
        m_list = nullptr;
    }

private:
    DisplayList* m_list = nullptr;
    DisplayRenderState m_state;
    TestContextView m_view;
    std::unique_ptr<MemoryDisplayContext> m_context;
};

}  // namespace coreplayer_test
