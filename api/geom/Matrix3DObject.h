// The natives of Matrix3D and Utils3D. A Matrix3D holds a 4 x 4 matrix in
// single precision (column-major, the order of its rawData vector: raw[12],
// raw[13], raw[14] the translation); it is free-standing or bound to a
// display node whose 3D transform it mirrors, and then every change is
// written through to the node.
#pragma once

#include "player/foundation/geometry/Matrix3DData.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

namespace tolvane {

class DoubleVectorObject;
class String;
class Vector3DObject;

// The node side of a bound Matrix3D: the node's 3D transform record (the same
// 16 floats, the translation in twips). The display list implements it over
// its nodes.
class Matrix3DNode {
public:
    virtual ~Matrix3DNode() = default;
    // False when the node has no 3D transform record (any more).
    virtual bool has3DTransform() const = 0;
    virtual void read3DTransform(Matrix3DData* out) const = 0;
    // Stores the record, marks the node changed, sets the record's changed
    // flag and clears its cached value.
    virtual void write3DTransform(const Matrix3DData& values) = 0;
    // The collected object whose life the record shares (a display object):
    // a bound matrix keeps it alive, so its owner never outlives the record.
    virtual ScriptObject* recordHolder() const { return nullptr; }
};

class Matrix3DObject final : public ScriptObject {
public:
    Matrix3DObject(VTable* vtable, ScriptObject* delegate);

    // ---- Natives
    void ctor(ScriptObject* v);
    ScriptObject* get_rawData();
    void set_rawData(ScriptObject* v);
    Vector3DObject* get_position();
    void set_position(Vector3DObject* pos);
    double get_determinant();
    void identity();
    bool invert();
    void transpose();
    void append(Matrix3DObject* lhs);
    void prepend(Matrix3DObject* rhs);
    void appendTranslation(double x, double y, double z);
    void prependTranslation(double x, double y, double z);
    void appendScale(double xScale, double yScale, double zScale);
    void prependScale(double xScale, double yScale, double zScale);
    void appendRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint);
    void prependRotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint);
    Vector3DObject* transformVector(Vector3DObject* v);
    Vector3DObject* deltaTransformVector(Vector3DObject* v);
    void transformVectors(ScriptObject* vin, ScriptObject* vout);
    ScriptObject* decompose(String* orientationStyle);
    bool recompose(ScriptObject* components, String* orientationStyle);
    void interpolateTo(Matrix3DObject* toMat, double percent);
    // Turns the matrix to look from its position toward pos (TypeError 2007
    // "position" for null); at is the local direction that points there
    // (default (0, 1, 0)), up the local up (default (0, 0, 1)). A pointing
    // that cannot be built leaves the matrix as it was.
    void pointAt(Vector3DObject* pos, Vector3DObject* at, Vector3DObject* up);

    // ---- For the Transform and display natives
    // A node becomes the owner; with null a bound matrix first snapshots the
    // node's values (translation to pixels), then becomes free-standing.
    void setOwner(Matrix3DNode* node);
    Matrix3DNode* owner() const { return m_owner; }
    // Stands alone without reading the owner (its values as last read).
    void forgetOwner();
    // raw copied from the owner (translation to pixels); an owner without a
    // 3D transform is dropped.
    void refreshFromOwner();
    // raw copied to the owner (translation to twips); an owner without a 3D
    // transform is dropped. A free-standing matrix does nothing.
    void writeThrough();

    const Matrix3DData& values() const { return raw; }
    void setValues(const Matrix3DData& values) { raw = values; }

    // A new Vector3D (x, y, z, w) and a new free-standing Matrix3D of raw
    // values, made through the classes of the object's toplevel.
    Vector3DObject* newVector3D(float x, float y, float z, float w);
    Matrix3DObject* newMatrix3D(const Matrix3DData& values);

private:
    void rotation(double degrees, Vector3DObject* axis, Vector3DObject* pivotPoint, bool appendIt);
    void checkScale(double x, double y, double z);

    Matrix3DData raw;
    // The record the matrix is bound to, and the object that holds the
    // record, kept alive while bound: a display object dropped by script
    // while its matrix is still held would otherwise leave the owner
    // pointing at freed memory.
    Matrix3DNode* m_owner = nullptr;
    Krgc::WriteBarrierRC<ScriptObject*> m_ownerHolder;
};

class Matrix3DClass final : public ClassClosure {
public:
    explicit Matrix3DClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<Matrix3DObject>(ivtable, prototype);
    }
    Matrix3DObject* interpolate(Matrix3DObject* fromMat, Matrix3DObject* toMat, double percent);
};

// Utils3D makes no instances: constructing it raises ArgumentError 2012.
class Utils3DClass final : public ClassClosure {
public:
    explicit Utils3DClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    Atom construct(int32_t argc, Atom* argv) override;

    Vector3DObject* projectVector(Matrix3DObject* m, Vector3DObject* v);
    void projectVectors(Matrix3DObject* m, ScriptObject* verts, ScriptObject* projectedVerts, ScriptObject* uvts);
    // A copy of mat turned toward pos by percent (0 to 1) of the way;
    // TypeError 2007 "fromMat" or "target" for null.
    Matrix3DObject* pointTowards(double percent, Matrix3DObject* mat, Vector3DObject* pos, Vector3DObject* at,
                                 Vector3DObject* up);
};

}  // namespace tolvane
