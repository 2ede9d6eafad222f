// A surface's changed regions carried into the surface it draws into, and
// its render cache let go.
#include "player/display/list/SubDisp.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "render/gpu/interface/Canvas.h"
#include "render/surfaces/filters/SurfaceFilter.h"

namespace coreplayer {

void Surface::propagateDirty(SubDisp* target)
{
    if (!target || dirtyCount <= 0)
        return;
    // Merges until one rectangle is left or mergeStep finds nothing more to join, so fewer go
    // through the filters and the matrix below.
    while (dirtyCount > 1 && mergeStep(dirtyRects, dirtyAreas, &dirtyCount, false)) {
    }
    const FilterScale scale = filterScale();
    for (int32_t i = 0; i < dirtyCount; ++i) {
        SRECT r = dirtyRects[i];
        // The content at the origin, grown with each filter as r is.
        SRECT content = contentBounds;
        // Only the size matters from here: bounds of 40 to 140 become 0 to 100.
        rectOffset(-contentBounds.xmin, -contentBounds.ymin, &content);
        for (SurfaceFilter* f = filters ? filters->first() : nullptr; f; f = f->next) {
            SRECT grown;
            // The order counts: r grows against the content as this filter receives it, and only
            // then does the content grow for the next filter.
            f->growBounds(content, r, &grown, target->oversampling, scale);
            r = grown;
            f->growBounds(content, content, &grown, target->oversampling, scale);
            content = grown;
        }
        SRECT mapped;
        matrixTransformRect(&relativeMatrix, &r, &mapped);
        // Cut to drawRect after mapping, as both are then in the target's space; a change wholly
        // outside it marks nothing.
        rectIntersect(&mapped, &drawRect, &mapped);
        if (!rectIsEmpty(&mapped))
            target->addDirtyRect(mapped, !cacheActive);
    }
}

// Without reset only the canvases and their locks go, and the recorded sizes and format stay.
void Surface::releaseRenderCache(bool reset)
{
    purged = 0;
    delete bitmap;
    bitmap = nullptr;
    state &= ~kBitmapLocked;
    delete filteredBitmap;
    filteredBitmap = nullptr;
    state &= ~kFilteredLocked;
    if (!reset)
        return;
    // No real canvas measures -1, so no later size can match these.
    bitmapWidth = bitmapHeight = -1;
    allocWidth = allocHeight = -1;
    pixelFormat = kNoPixelFormat;
    cacheActive = 0;
    applied = requested;
}

}  // namespace coreplayer
