#include "render/gpu/filters/GPUFilters.h"

#include "render/surfaces/filters/SurfaceFilter.h"

IGPUFilterInterface* createGLES2Filter(Opengles2RenderInterface* renderer, SurfaceFilter* filter) {
    (void)renderer;
    switch (filter->filterType()) {
    default:
        return nullptr;
    }
}
