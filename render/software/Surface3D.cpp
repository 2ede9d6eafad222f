/*
 * A surface starts with identity matrices and passes bounds requests to its owner, which it
 * borrows and does not delete.
 */
#include "render/software/Surface3D.h"

#include "render/software/SBitmapCore.h"

Surface3DObject::~Surface3DObject()
{
    delete bitmap;
}

bool Surface3DObject::updateFilterBounds(float, SRECT*, void*)
{
    return true;
}

Canvas* Surface3DObject::shownCanvas()
{
    Canvas* canvas = canvas3D();
    return canvas ? canvas : canvas2D();
}

Surface3D::Surface3D(Surface3DObject* surfaceOwner) : owner(surfaceOwner)
{
    matrix3DSetDiagonal(&transform3D, 1.0f);
    matrix3DSetDiagonal(&worldTransform3D, 1.0f);
}

Surface3D::~Surface3D()
{
    viewport = nullptr;
    owner = nullptr;
    quadColor.freeCache();
    quadColor.freeKindData();
}

bool Surface3D::updateBounds(float scale, SRECT* rect, void* context)
{
    // Without an owner rect stays as it is; the owner's own answer is dropped, so the result is
    // true either way.
    if (owner)
        owner->updateFilterBounds(scale, rect, context);
    return true;
}
