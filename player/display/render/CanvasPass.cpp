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
    rasterEnsureRowBuffers(&raster);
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

CanvasPass::~CanvasPass()
{
    rasterDestroy(&raster);
}
