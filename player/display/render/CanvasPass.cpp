#include "player/display/render/CanvasPass.h"

#include <algorithm>

CanvasPass::CanvasPass(const DisplayRenderState& outer, Canvas* canvas, const SRECT& whole)
{
    rasterInit(&raster, outer.raster->owner);
    reattach(outer, canvas, whole);
}

void CanvasPass::reattach(const DisplayRenderState& outer, Canvas* canvas, const SRECT& whole)
{
    const RRaster* r = outer.raster;
    raster.player = r->player;
    raster.version = r->version;
    rasterAttachCanvas(&raster, canvas, &whole, std::max(r->antialias, 1));
    // Buckets left clear by the last pass serve any clip they can hold.
    if (!rowsAtRest || !raster.rowBuckets || raster.rowCount > raster.bucketCapacity)
        rasterEnsureRowBuffers(&raster);
    rowsAtRest = false;
    raster.passCount = 0;
    raster.clearOnFirstPass = 0;
    raster.targetValid = 1;
    state.raster = &raster;
    state.pixelScale = outer.pixelScale;
    state.antialiasBits = outer.antialiasBits;
    state.antialiasMode = outer.antialiasMode;
    state.renderDepth = outer.renderDepth;
    state.copyBitmapsDirectly = outer.copyBitmapsDirectly;
    state.directBitmapCopies = outer.directBitmapCopies;
}

void CanvasPass::finish()
{
    rasterFinishPass(&raster);
    // Nothing added since the row buffers were last made ready (the paint
    // makes them ready again): nothing in the row state moved.
    const RRaster& r = raster;
    rowsAtRest = !r.edgesAdded && r.empty && !r.activeEdges && !r.activeColorHead && !r.activeColorTail &&
                 r.layer == 0 && r.rowShift == 0 && r.compositingValue == 0 &&
                 std::all_of(std::begin(r.classCounters), std::end(r.classCounters), [](int32_t c) { return c == 0; });
}

CanvasPass::~CanvasPass()
{
    rasterDestroy(&raster);
}
