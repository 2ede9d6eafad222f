// The natives of Transform: a view on one display object's node. Every
// property converts between the script's values (pixels, Numbers) and the
// node's records (a MATRIX with its translation in twips, a ColorTransform
// with 8.8 fixed-point multipliers and 16-bit offsets) at the time of the
// call, and marks the node changed.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "api/geom/TransformNode.h"
#include "vm/gc/WriteBarrierRC.h"

namespace tolvane {

class Matrix3DObject;
class MatrixObject;
class PerspectiveProjectionObject;
class ColorTransformObject;
class RectangleObject;

class TransformObject final : public EventDispatcherObject {
public:
    TransformObject(VTable* vtable, ScriptObject* delegate);
    ~TransformObject() override;

    // ---- Natives
    // TypeError 2007 "displayObject" for null.
    void ctor(ScriptObject* displayObject);
    MatrixObject* get_matrix();
    void set_matrix(MatrixObject* value);
    ColorTransformObject* get_colorTransform();
    void set_colorTransform(ColorTransformObject* value);
    MatrixObject* get_concatenatedMatrix();
    ColorTransformObject* get_concatenatedColorTransform();
    RectangleObject* get_pixelBounds();
    Matrix3DObject* get_matrix3D();
    void set_matrix3D(Matrix3DObject* value);
    // This object's 3D matrix relative to another display object's (null
    // without a 3D transform); TypeError 2007 "relativeTo" for null.
    Matrix3DObject* getRelativeMatrix3D(ScriptObject* relativeTo);
    PerspectiveProjectionObject* get_perspectiveProjection();
    void set_perspectiveProjection(PerspectiveProjectionObject* value);

    // The node of the display object; null when it has none.
    TransformNode* displayNode() const;

    static void setNodeAccess(const TransformNodeAccess& access);
    // The node of a display object through the installed access (null: none).
    static TransformNode* nodeOf(ScriptObject* displayObject);

    // The record a ColorTransform's eight values make: each multiplier x 256
    // and each offset truncated toward zero (saturating, NaN 0) and reduced to
    // its low 16 bits; flag 1 when a multiplier is not 256, flag 2 when an
    // offset is not 0.
    static ColorTransform colorTransformRecord(const ColorTransformObject* value);

private:
    int32_t contentVersion();
    MatrixObject* newMatrixOf(const MATRIX& m);

    Krgc::WriteBarrierRC<ScriptObject*> displayObject;
};

class TransformClass final : public ClassClosure {
public:
    explicit TransformClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TransformObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
