// GPUShapeList: the triangles the GPU renderer built for one shape or morph
// shape character, cached on the character and in the render interface's
// GPU cache, drawn again for every node that shows the character.
#pragma once

#include "render/gpu/interface/GPUCache.h"

class IGPURenderInterface;
class Scale9Record;
struct DrawTransform;

class GPUShapeList {
public:
    virtual ~GPUShapeList() = default;
    // Draws every shape of the list and marks the list recently used; a
    // morph list draws at the ratio (0 start .. 1 end).
    virtual void draw(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                      const Scale9Record* scale9) = 0;
    virtual void drawMorph(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                           const Scale9Record* scale9, float ratio) = 0;

    GPUCacheItem cacheItem;
    // The character's slot that holds the list (cleared when the list is
    // released).
    void** ownerSlot = nullptr;
};
