#include "render/software/Surface3D.h"

#include "render/software/SBitmapCore.h"

Surface3DObject::~Surface3DObject()
{
    delete bitmap;
}

Canvas* Surface3DObject::shownCanvas()
{
    Canvas* canvas = canvas3D();
    return canvas ? canvas : canvas2D();
}
