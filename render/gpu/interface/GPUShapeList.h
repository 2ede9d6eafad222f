// The tessellated pieces of one character, cached on the character and in
// the render interface's GPU cache and drawn again for every node that
// shows it: GPUShapeList over shapes, GPUMorphShapeList over morph shapes.
// A list owns its shapes (linked through their own next field) and counts
// their bytes; shapes are added before the list enters the cache.
#pragma once

#include "render/gpu/interface/GPUCache.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"

class IGPURenderInterface;
class Scale9Record;
struct DrawTransform;

namespace gpu_list_detail {

template <typename Shape>
void appendShape(Shape*& first, Shape*& last, Shape* shape)
{
    shape->nextShape = nullptr;
    if (last)
        last->nextShape = shape;
    else
        first = shape;
    last = shape;
}

template <typename Shape>
void deleteShapes(Shape*& first, Shape*& last)
{
    for (Shape* shape = first; shape;) {
        Shape* following = static_cast<Shape*>(shape->nextShape);
        delete shape;
        shape = following;
    }
    first = nullptr;
    last = nullptr;
}

}  // namespace gpu_list_detail

class GPUShapeList : public GPUCacheItem {
public:
    GPUShapeList() = default;
    ~GPUShapeList() override { gpu_list_detail::deleteShapes(firstShape, lastShape); }

    // Appends the shape (owned from now on) and counts its bytes.
    void addShape(IGPUShape* shape)
    {
        if (!shape)
            return;
        byteSize += shape->byteSize();
        gpu_list_detail::appendShape(firstShape, lastShape, shape);
    }
    // Draws every shape in order, then marks the list recently used.
    void draw(IGPURenderInterface* renderInterface, const DrawTransform* transform, const Scale9Record* scale9)
    {
        for (IGPUShape* shape = firstShape; shape; shape = shape->nextShape)
            shape->draw(renderInterface, transform, scale9);
        touch();
    }

    IGPUShape* firstShape = nullptr;
    IGPUShape* lastShape = nullptr;
};

class GPUMorphShapeList : public GPUCacheItem {
public:
    GPUMorphShapeList() = default;
    ~GPUMorphShapeList() override { gpu_list_detail::deleteShapes(firstShape, lastShape); }

    void addShape(IGPUMorphShape* shape)
    {
        if (!shape)
            return;
        byteSize += shape->byteSize();
        gpu_list_detail::appendShape(firstShape, lastShape, shape);
    }
    // Draws every morph shape at the ratio (0 start, 1 end), then marks the
    // list recently used.
    void draw(IGPURenderInterface* renderInterface, const DrawTransform* transform, const Scale9Record* scale9,
              float ratio)
    {
        for (IGPUMorphShape* shape = firstShape; shape; shape = shape->nextShape)
            shape->draw(renderInterface, transform, scale9, ratio);
        touch();
    }

    IGPUMorphShape* firstShape = nullptr;
    IGPUMorphShape* lastShape = nullptr;
};
