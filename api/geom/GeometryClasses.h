// The class objects and instances of the geometry value classes (Point,
// Rectangle, Matrix, ColorTransform, Vector3D). Their methods are compiled
// code over the classes' Number slots; the native side only fixes the layout:
// the declared slots, as doubles in slot order, come right after the
// script-object header (the generated slot structure, each instance's last
// member), so native code reads and writes them without a property lookup and
// the machine's slot access addresses the same storage.
//
// Included by the compiled class library and its tests, which see the
// generated headers.
#pragma once

#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include "api.slots.h"

namespace tolvane {

// The common base of the geometry instances: a script object with nothing
// added.
class GeometryObject : public ScriptObject {
public:
    GeometryObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
};

// The common base of the geometry class objects: a class object whose
// prototype is a plain object.
class GeometryClass : public ClassClosure {
public:
    explicit GeometryClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
};

class PointObject final : public GeometryObject {
public:
    using GeometryObject::GeometryObject;
    aot::api::PointObjectSlots slots;
};

class RectangleObject final : public GeometryObject {
public:
    using GeometryObject::GeometryObject;

    // The integer rectangle of a rectangle's four values for native callers:
    // each edge (sums in double precision) rounded to the nearest integer,
    // ties to even, saturating. No scaling, no emptiness test and no
    // reordering: a negative width gives xmax < xmin.
    static void getSRECT(const RectangleObject* rect, SRECT* out)
    {
        const aot::api::RectangleObjectSlots& r = rect->slots;
        out->xmin = saturatingRoundToInt32(r.x);
        out->ymin = saturatingRoundToInt32(r.y);
        out->xmax = saturatingRoundToInt32(r.x + r.width);
        out->ymax = saturatingRoundToInt32(r.y + r.height);
    }

    aot::api::RectangleObjectSlots slots;
};

class MatrixObject final : public GeometryObject {
public:
    using GeometryObject::GeometryObject;
    aot::api::MatrixObjectSlots slots;
};

class ColorTransformObject final : public GeometryObject {
public:
    using GeometryObject::GeometryObject;
    aot::api::ColorTransformObjectSlots slots;
};

class Vector3DObject final : public GeometryObject {
public:
    using GeometryObject::GeometryObject;
    aot::api::Vector3DObjectSlots slots;
};

// The class objects: each makes its own instances, zero-filled (the value
// slots read +0.0 until the compiled constructor stores its arguments), with
// room for the slots that script subclasses add.
template <class Instance>
class GeometryClassOf : public GeometryClass {
public:
    using GeometryClass::GeometryClass;

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<Instance>(ivtable, prototype);
    }
};

class PointClass final : public GeometryClassOf<PointObject> {
public:
    using GeometryClassOf::GeometryClassOf;
};

class RectangleClass final : public GeometryClassOf<RectangleObject> {
public:
    using GeometryClassOf::GeometryClassOf;
};

class MatrixClass final : public GeometryClassOf<MatrixObject> {
public:
    using GeometryClassOf::GeometryClassOf;
};

class ColorTransformClass final : public GeometryClassOf<ColorTransformObject> {
public:
    using GeometryClassOf::GeometryClassOf;
};

// Its class slots hold the three axis constants, counted references that the
// slot structure releases.
class Vector3DClass final : public GeometryClassOf<Vector3DObject> {
public:
    using GeometryClassOf::GeometryClassOf;
    aot::api::Vector3DClassSlots slots;
};

}  // namespace tolvane
