// A display context whose render interface records its calls: its
// targets, clears, blits and textured polygons written in order into the
// same log as the shape lists' draws, and GPU canvases (those made as
// offscreen targets) that have a texture and no CPU pixels.
#pragma once

#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPUTextureInterface.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/support/raster/InertGpuFilter.h"
#include "tests/support/raster/RecordingGpu.h"

#include <cstdio>
#include <string>
#include <vector>

namespace recorded_gpu {

// A canvas whose pixels would live in a texture: it has a size, a
// texture and a compositing side, and no CPU pixels.
class RecordedGpuCanvas final : public Canvas, public IGPUTextureInterface, public IGPUCompositing {
public:
    RecordedGpuCanvas(int32_t width, int32_t height, uint32_t flags, std::string name)
        : Canvas(nullptr, width, height, 8, flags), name(std::move(name))
    {
    }
    int32_t width() const override { return Canvas::width(); }
    int32_t height() const override { return Canvas::height(); }
    int32_t byteSize() const override { return width() * height() * 4; }
    bool hasStorage() const override { return true; }
    IGPUTextureInterface* textureInterface() override { return this; }
    IGPUCompositing* compositingInterface() override { return this; }
    bool bindTexture(IGPURenderInterface*, int32_t, int32_t) override { return true; }
    void unbindTexture(IGPURenderInterface*, int32_t) override {}
    void discardTexture(IGPURenderInterface*, bool) override {}
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return 0; }
    void changedRect(const SRECT*, uintptr_t, int32_t, int32_t, int32_t) override {}

    std::string name;
};

inline std::string rectText(const SRECT& r)
{
    return std::to_string(r.xmin) + "," + std::to_string(r.ymin) + "-" + std::to_string(r.xmax) + "," +
           std::to_string(r.ymax);
}

// The recording renderer with its targets, clears, blits, filter runs and
// textured polygons written into the same log as the shape lists' draws
// (the blend mode of each blit in blitModes: 0 for none; the stencil's
// calls when recordMasks is set); refuses the canvas targets while
// refuseCanvases is set and the filter runs while refuseFilters is; has a
// counterpart for every filter but the shader filter.
class FrameRecorder final : public raster_test::RecordingRenderInterface {
public:
    IGPUFilterInterface* createGPUFilter(SurfaceFilter* filter) override
    {
        return filter->filterType() == SurfaceFilter::kShader ? nullptr : new raster_test::InertGpuFilter;
    }
    bool applyFilters(Canvas* canvas, const SRECT* from, const SRECT* to, SurfaceFilter* first, const void*, float,
                      float) override
    {
        int32_t count = 0;
        for (SurfaceFilter* f = first; f; f = f->next)
            ++count;
        calls.push_back("filters " + nameOf(canvas) + " " + rectText(*from) + " to " + rectText(*to) + " x" +
                        std::to_string(count) + (refuseFilters ? " refused" : ""));
        return !refuseFilters;
    }
    bool beginRender(Canvas* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override
    {
        const bool refused = refuseCanvases && target != screen;
        calls.push_back("target " + nameOf(target) + " " + rectText(SRECT{x0, x1, y0, y1}) +
                        (refused ? " refused" : ""));
        return !refused;
    }
    void endRender() override { calls.push_back("end target"); }
    void pushMask() override { recordMask("push mask"); }
    void applyMask() override { recordMask("apply mask"); }
    void popMask() override { recordMask("pop mask"); }
    void recordMask(const char* what)
    {
        if (recordMasks)
            calls.push_back(what);
    }
    void clear(uint32_t argb, bool, bool, bool) override
    {
        char text[24];
        std::snprintf(text, sizeof text, "clear %08X", argb);
        calls.push_back(text);
    }
    bool prepareBlit(IGPUTextureInterface* source, const SRECT* from, const SRECT* to,
                     const DrawTransform* transform) override
    {
        const auto* canvas = dynamic_cast<RecordedGpuCanvas*>(source);
        calls.push_back("blit " + (canvas ? canvas->name : std::string("?")) + " " + rectText(*from) + " to " +
                        rectText(*to));
        blitModes.push_back(transform && transform->hasBlendMode ? transform->blendMode : 0);
        return true;
    }
    bool drawUnitQuad() override
    {
        calls.push_back("quad");
        return true;
    }
    int32_t drawTexturedPolygon(IGPUTextureInterface* texture, const DrawTransform* transform, int32_t count,
                                const float* vertices, const float matrix[9]) override
    {
        const auto* canvas = dynamic_cast<RecordedGpuCanvas*>(texture);
        calls.push_back("polygon " + (canvas ? canvas->name : std::string("?")) + " " + std::to_string(count));
        return RecordingRenderInterface::drawTexturedPolygon(texture, transform, count, vertices, matrix);
    }
    std::string nameOf(Canvas* target) const
    {
        if (target == screen)
            return "screen";
        const auto* canvas = dynamic_cast<RecordedGpuCanvas*>(target);
        return canvas ? canvas->name : "?";
    }

    Canvas* screen = nullptr;
    bool refuseCanvases = false;
    bool refuseFilters = false;
    // The stencil's pushes, applies and pops logged too.
    bool recordMasks = false;
    std::vector<int> blitModes;
};

// A memory context drawn through the recorder, whose GPU canvases (the
// offscreen-target flag) are recorded ones.
class RecordedGpuContext final : public MemoryDisplayContext {
public:
    using MemoryDisplayContext::MemoryDisplayContext;
    int32_t contextKind() const override { return 2; }
    IGPURenderInterface* renderInterface() override { return &gpu; }
    Canvas* createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) override
    {
        if (!(flags & kCanvasOffscreenTarget))
            return MemoryDisplayContext::createCanvas(width, height, format, flags);
        ++gpuCanvases;
        return new RecordedGpuCanvas(width, height, flags, "canvas " + std::to_string(gpuCanvases));
    }

    FrameRecorder gpu;
    int32_t gpuCanvases = 0;
};

}  // namespace recorded_gpu
