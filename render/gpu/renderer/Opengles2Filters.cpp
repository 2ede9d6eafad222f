// The glue of the GPU filters: the counterpart of a filter record, the run
// of a filter list from a canvas's texture into the bound target, and the
// filter framebuffer.
#include "render/gpu/renderer/Opengles2RenderInterface.h"

#include "host/gl/GLFunctions.h"
#include "render/gpu/filters/GPUFilters.h"
#include "render/gpu/interface/Canvas.h"
#include "render/surfaces/filters/SurfaceFilter.h"

IGPUFilterInterface* Opengles2RenderInterface::createGPUFilter(SurfaceFilter* filter) {
    return filter ? createGLES2Filter(this, filter) : nullptr;
}

void Opengles2RenderInterface::bindFilterFramebuffer(bool make) {
    if (!make) {
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    if (!m_filterFramebuffer) {
        m_gl->glGenFramebuffers(1, &m_filterFramebuffer);
    }
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_filterFramebuffer);
}

bool Opengles2RenderInterface::applyFilters(Canvas* canvas, const SRECT* sourceRect, const SRECT* destRect,
                                            SurfaceFilter* firstFilter, const void* renderSettings, float scaleX,
                                            float scaleY) {
    if (!canvas || !sourceRect || !destRect || !firstFilter) {
        return false;
    }
    IGPUTextureInterface* texture = canvas->textureInterface();
    // Every filter needs its counterpart before anything is drawn: a list
    // with one that has none (a shader filter) is left to the software
    // filters whole.
    for (SurfaceFilter* filter = firstFilter; filter; filter = filter->next) {
        if (!filter->getGPUFilter(this)) {
            return false;
        }
    }
    if (!texture) {
        return false;
    }
    const int32_t sourceHeight = sourceRect->ymax - sourceRect->ymin;
    const int32_t destHeight = destRect->ymax - destRect->ymin;
    if (sourceRect->xmax == sourceRect->xmin || sourceHeight == 0 || destRect->xmax == destRect->xmin ||
        destHeight == 0) {
        return true;
    }
    if (!m_target) {
        return false;
    }
    // Rows bottom-up, as GL counts them.
    SRECT bounds = *sourceRect;
    bounds.ymin = texture->height() - sourceHeight - sourceRect->ymin;
    bounds.ymax = bounds.ymin + sourceHeight;
    SRECT placed = *destRect;
    placed.ymin = m_target->height() - destHeight - destRect->ymin;
    placed.ymax = placed.ymin + destHeight;
    GPUFloatRect placement = GPUFloatRect::fromRect(placed);

    IGPUTextureInterface* input = texture;
    bool first = true;
    for (SurfaceFilter* filter = firstFilter; filter; filter = filter->next) {
        IGPUFilterInterface* twin = filter->getGPUFilter(this);
        if (!twin || !twin->applyToTexture(*sourceRect, input, first, filter->next == nullptr, &bounds, &placement,
                                           renderSettings, scaleX, scaleY)) {
            return false;
        }
        input = m_filterCurrent;
        first = false;
    }
    swapFilterTextures();
    return true;
}
