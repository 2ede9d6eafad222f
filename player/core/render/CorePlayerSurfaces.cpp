// The core player's cached-surface services: a node's surface with its
// requested flags, opaque colour and filter list, the 3D answer, and the refresh that
// runs before a screen update. The surface holds its own copy of the
// node's filter list and compares lists with the filters' own equality.
#include "player/core/CorePlayer.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/render/BitmapChangeAnswers.h"
#include "render/surfaces/SurfaceHelpers.h"

#include <vector>

coreplayer::Surface* CoreDisplayAnswers::newSurface(SObject* node)
{
    if (!node)
        return nullptr;
    auto* surface = new coreplayer::Surface(node->getSurfaceDisplayList(), this);
    // The GPU engine (type 4) is recorded once, at construction.
    if (m_renderingEngine == 4)
        surface->state |= coreplayer::Surface::kGpuEngine;
    // The caller's count.
    surface->addRef();
    return surface;
}

uint32_t CoreDisplayAnswers::surfaceMode(coreplayer::Surface* surface)
{
    return surface ? surface->requested.flags : 0;
}

void CoreDisplayAnswers::setSurfaceMode(coreplayer::Surface* surface, uint32_t mode)
{
    if (!surface || surface->requested.flags == mode)
        return;
    // A surface that stops caching lets its pixels go.
    if (!(mode & coreplayer::SURFACE_ROOT_FLAGS))
        surface->dropPixels();
    surface->requested.flags = mode;
    surface->settingsChanged = 1;
}

void CoreDisplayAnswers::setSurfaceOpaqueColor(coreplayer::Surface* surface, uint32_t argb)
{
    if (!surface || surface->requested.backgroundColor() == (argb & 0xFFFFFFu))
        return;
    surface->requested.setBackgroundColor(argb);
    surface->settingsChanged = 1;
    surface->needsUpdate = 1;
}

bool CoreDisplayAnswers::surfaceHasFilters(coreplayer::Surface* surface)
{
    return surface && surface->hasFilters();
}

bool CoreDisplayAnswers::surfaceFiltersEqual(coreplayer::Surface* surface, SurfaceFilterList* filters)
{
    if (!surface)
        return false;
    return filterListsEqual(surface->filters, filters);
}

void CoreDisplayAnswers::copySurfaceFilters(coreplayer::Surface* surface, SurfaceFilterList* filters)
{
    if (!surface)
        return;
    surface->setFilters(filters);
    surface->needsUpdate = 1;
}

void CoreDisplayAnswers::redrawCachedMatrixBitmap(tolvane::ScriptObject* object, DisplayRenderState*)
{
    // The image is drawn again by the next surface pass of the render
    // state's list, at its device scale.
    coreplayer::Surface::redrawUnderCachedMatrix(object ? displayObjectNode(object) : nullptr);
}

bool CoreDisplayAnswers::hasTransform3D(SObject* node)
{
    return SObject::has3DTransform(node);
}

void CoreDisplayAnswers::refreshCachedSurfaces(SObject* root, const MATRIX& stage)
{
    // The display list's surface pass over the whole tree.
    coreplayer::Surface::runSurfacePass(root, stage);
}

bool CoreDisplayAnswers::takeBitmapChangedRect(SObject* node, SRECT* pixels)
{
    // The bitmap objects that know the changed pixels live above the core
    // player; without them nothing is known, and the node repaints whole.
    rectSetEmpty(pixels);
    const BitmapChangeAnswers* answers = BitmapChangeAnswers::installed();
    return node && answers && answers->takeChangedRect(node, pixels);
}
