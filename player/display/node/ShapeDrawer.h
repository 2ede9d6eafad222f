// ShapeDrawer: the drawing-API recorder of a node (the shapes script draws
// with moveTo, lineTo, fills and strokes). The node owns it through its
// extension record and destroys it through this virtual destructor when it is
// replaced or the node goes; the recorder's commands are the drawing code's.
#pragma once

class ShapeDrawer {
public:
    virtual ~ShapeDrawer() = default;
};
