// The natives of PerspectiveProjection: a 3D viewport (field of view, focal
// length, projection centre) that content reads and sets in degrees and
// pixels. Each object owns a viewport of its own, computed for a 500 x 500
// pixel area at 4 render units a pixel.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

class Viewport3D;

namespace tolvane {

class Matrix3DObject;
class PointObject;

class PerspectiveProjectionObject final : public ScriptObject {
public:
    PerspectiveProjectionObject(VTable* vtable, ScriptObject* delegate);
    ~PerspectiveProjectionObject() override;

    // ---- Natives
    void ctor();
    double get_fieldOfView();
    // ArgumentError 2182 unless 0 < degrees < 180.
    void set_fieldOfView(double degrees);
    double get_focalLength();
    // ArgumentError 2186 naming the value unless it is positive and finite;
    // sets the field of view that gives this focal length.
    void set_focalLength(double value);
    PointObject* get_projectionCenter();
    // TypeError 2007 "point" for null.
    void set_projectionCenter(PointObject* p);
    Matrix3DObject* toMatrix3D();

    // Binds the projection to a display object: its properties then read
    // and write the projection of the object's node (while it has one), and
    // a change marks the node changed.
    void setDisplayObject(ScriptObject* displayObject);
    // The viewport the properties read and write: the bound node's
    // projection, else the object's own.
    Viewport3D* activeViewport() const;

private:
    // Recomputes the active viewport for its area; a bound node's computed
    // values are copied into the own viewport too.
    void updateViewport();

    // Owned; made with the object.
    Viewport3D* m_viewport = nullptr;
    Krgc::WriteBarrierRC<ScriptObject*> m_displayObject;
};

class PerspectiveProjectionClass final : public ClassClosure {
public:
    explicit PerspectiveProjectionClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    // The class of a toplevel, found by its qualified name (null: none).
    static ClassClosure* of(Toplevel* toplevel);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<PerspectiveProjectionObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
