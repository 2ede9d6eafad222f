// What the Transform natives need of a display object's node: its 2D matrix,
// colour transform, concatenated forms and pixel bounds, its 3D transform and
// the Matrix3D bound to it, and the changed and script-placed marks. The
// display list answers it over its nodes; until the display natives give a
// display object its node, tests answer it with a recording node.
#pragma once

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/IContentVersion.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/Matrix3DData.h"
#include "player/foundation/geometry/SRECT.h"

#include <cstdint>

class Viewport3D;

namespace tolvane {

class Matrix3DNode;
class Matrix3DObject;
class ScriptObject;
class Toplevel;

class TransformNode {
public:
    virtual ~TransformNode() = default;

    // The number form the player chooses for new matrices.
    virtual const IContentVersion* numberForm() const = 0;
    virtual MATRIX matrix() const = 0;
    // Stores both number forms and the cached scale and rotation.
    virtual void setMatrix(const MATRIX& m) = 0;
    virtual ColorTransform colorTransform() const = 0;
    // Stored only when it differs.
    virtual void setColorTransform(const ColorTransform& record) = 0;
    // The product of the node's matrix and its ancestors', not relative to
    // the render surface.
    virtual MATRIX concatenatedMatrix() const = 0;
    virtual ColorTransform concatenatedColorTransform() const = 0;
    // In whole pixels.
    virtual SRECT pixelBounds() const = 0;

    // ---- 3D
    // Whether the node's cached surface holds a 3D matrix.
    virtual bool has3DMatrix() const = 0;
    // Gives the node a 3D transform made from its 2D matrix.
    virtual void promoteTo3D() = 0;
    // Unbinds the bound Matrix3D, deletes the 3D surface, sets the surface's
    // changed mark and clears its 3D flag.
    virtual void drop3DTransform() = 0;
    // Refreshes the 3D surfaces from the nearest 3D ancestor.
    virtual void refresh3DSurfaces() = 0;
    // The node's 3D record as a bound Matrix3D sees it.
    virtual Matrix3DNode* matrix3DRecord() = 0;
    virtual Matrix3DObject* boundMatrix3D() const = 0;
    virtual void setBoundMatrix3D(Matrix3DObject* object) = 0;

    // The 3D matrix from the node to its projection space (false when it
    // cannot be built); the render scale of the node's surface (render units
    // a pixel); the concatenated matrix relative to the render surface.
    virtual bool matrix3DToProjection(Matrix3DData*) const { return false; }
    virtual float surfaceRenderScale() const { return 1.0f; }
    virtual MATRIX concatenatedMatrixToSurface() const { return concatenatedMatrix(); }

    // ---- Perspective projection
    // The node's own projection (null: none), owned by the node.
    virtual Viewport3D* projection() const { return nullptr; }
    // Replaces the node's own projection (null removes it); the node owns
    // the new one and deletes the old.
    virtual void setProjection(Viewport3D*) {}
    // Whether the display object is its own root (the top of its tree).
    virtual bool isOwnRoot() const { return false; }
    // Gives a root node its default projection; null when it has no surface.
    virtual Viewport3D* createRootProjection() { return nullptr; }
    // What a projection bound to the node is computed for: the stage area
    // (twips), the unit size and the render matrix.
    virtual void projectionArea(int32_t* widthTwips, int32_t* heightTwips, int32_t* scale, MATRIX* renderMatrix) const
    {
        *widthTwips = *heightTwips = 10000;
        *scale = 4;
        matrixSetIdentity(renderMatrix, nullptr);
    }

    // ---- Marks
    // The changed flag (redrawn in the next frame).
    virtual void setDirty() = 0;
    // No longer moved or changed by the timeline's placement tags.
    virtual void setScriptPlaced() = 0;
};

// How a Transform reaches its display object's node and the running
// content's SWF version: the display natives install it once. Without it a
// display object has no node and content counts as the newest version.
struct TransformNodeAccess {
    TransformNode* (*nodeOf)(ScriptObject* displayObject) = nullptr;
    int32_t (*contentVersion)(Toplevel* toplevel) = nullptr;
};

}  // namespace tolvane
