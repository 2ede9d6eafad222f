// Viewport3D: a node's own 3D viewport (projection centre and field of
// view). The node keeps it through its extension record and deletes it
// through this virtual destructor when it is replaced or the node goes; the
// projection itself is built by the node-attribute code.
#pragma once

class Viewport3D {
public:
    virtual ~Viewport3D() = default;
};
