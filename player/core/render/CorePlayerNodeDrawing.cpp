// What script drew on a node, as the core player copies and frees it: a
// duplicated clip gets its own copy of the source's drawing-API recorder,
// its nine-slice grid, blend mode and cached-surface settings, and a shape
// or morph character's cached GPU shape lists go with the character's data.
#include "player/core/CorePlayer.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "render/gpu/interface/GPUCache.h"
#include "render/gpu/interface/GPUShapeList.h"

// The target ends with a drawing of its own equal to the source's: the
// recorder is replayed into a new one bound to the target (own matrices,
// gradient records, bitmap links), so that later drawing on either node
// leaves the other alone. Whatever the target drew before goes first; a
// source without a drawing leaves the target without one.
void CoreSwfAnswers::copyNodeDrawing(SObject* from, SObject* to)
{
    if (!to || from == to)
        return;
    if (ShapeDrawer* own = to->ext().shapeDrawer) {
        to->setDynamicShape(nullptr);
        delete own;
    }
    if (const ShapeDrawer* source = from ? from->ext().shapeDrawer : nullptr)
        to->setDynamicShape(source->copyTo(to));
    to->setDirty(SObject::Changed);
}

// Any rectangle counted empty (xmin at the empty coordinate) clears the grid
// to the one empty form. A degenerate grid is stored as given: the drawing
// code finds no cells in it and draws the node unscaled.
void CoreSwfAnswers::setNodeScalingGrid(SObject* node, const SRECT& grid)
{
    if (!node)
        return;
    SRECT stored = grid;
    if (rectIsEmpty(&stored))
        rectSetEmpty(&stored);
    node->setScale9Grid(stored);
    node->setDirty(SObject::Changed);
}

// A copied clip takes over the source's blend code; a changed code redraws
// it.
void CoreSwfAnswers::setNodeBlendMode(SObject* node, uint16_t blend)
{
    if (!node || node->ext().blendMode == blend)
        return;
    node->setBlendMode(static_cast<uint8_t>(blend));
    node->setDirty(SObject::Changed);
}

// The filter list is copied here (the filter records live above the
// display list) and freed once the target's surface holds its own copy.
void CoreSwfAnswers::copyNodeCachedSettings(SObject* from, SObject* to)
{
    if (!from || !to || from == to || !from->ext().cachedSurface)
        return;
    SurfaceFilterList* filters = copyNodeFilters(from);
    to->copyCachedSettings(from, filters);
    freeFilterList(filters);
}

// A cached drawing of a shape or morph character is the shape list (or
// morph shape list) the renderer built for it, held as its GPU cache item.
// Deleting it takes it out of the render interface's cache (without the
// release callback); the character's slot it names forgets it.
void CoreSwfAnswers::deleteCachedDrawing(void* object)
{
    auto* item = static_cast<GPUCacheItem*>(object);
    if (!item)
        return;
    auto** slot = static_cast<void**>(item->callbackContext);
    if (slot && *slot == object)
        *slot = nullptr;
    delete item;
}
