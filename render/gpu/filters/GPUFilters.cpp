/*
 * Picks the GPU implementation that matches a surface filter's type and constructs it with the
 * renderer and that filter. Each call makes a new object that is not kept here, so its lifetime is
 * up to the caller.
 */
#include "render/gpu/filters/GPUFilters.h"

#include "render/gpu/filters/GPUGLESBaseFilterBlur.h"
#include "render/gpu/filters/GPUGLESFilterColorMatrix.h"
#include "render/gpu/filters/GPUGLESFilterDropShadow.h"
#include "render/surfaces/filters/SurfaceFilter.h"

IGPUFilterInterface* createGLES2Filter(Opengles2RenderInterface* renderer, SurfaceFilter* filter) {
    switch (filter->filterType()) {
    case SurfaceFilter::kDropShadow:
        return new GPUGLESFilterDropShadow(renderer, filter);
    case SurfaceFilter::kBlur:
        return new GPUGLESFilterBlur(renderer, filter);
    case SurfaceFilter::kGlow:
        return new GPUGLESFilterGlow(renderer, filter);
    case SurfaceFilter::kBevel:
        return new GPUGLESFilterBevel(renderer, filter);
    // Both gradient types share one class, which is given the filter itself and not the type.
    case SurfaceFilter::kGradientGlow:
    case SurfaceFilter::kGradientBevel:
        return new GPUGLESFilterGradientGlowAndBevel(renderer, filter);
    case SurfaceFilter::kConvolution:
        return new GPUGLESFilterConvolution(renderer, filter);
    case SurfaceFilter::kColorMatrix:
        return new GPUGLESFilterColorMatrix(renderer, filter);
    case SurfaceFilter::kDisplacementMap:
        return new GPUGLESFilterDisplacement(renderer, filter);
    // Types without a GPU implementation give null, so callers must check the result.
    default:
        return nullptr;
    }
}
