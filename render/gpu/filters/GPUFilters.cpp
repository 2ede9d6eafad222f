#include "render/gpu/filters/GPUFilters.h"

#include "render/gpu/filters/GPUGLESBaseFilterBlur.h"
#include "render/surfaces/filters/SurfaceFilter.h"

IGPUFilterInterface* createGLES2Filter(Opengles2RenderInterface* renderer, SurfaceFilter* filter) {
    switch (filter->filterType()) {
    case SurfaceFilter::kBlur:
        return new GPUGLESFilterBlur(renderer, filter);
    default:
        return nullptr;
    }
}
