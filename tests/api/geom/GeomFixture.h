// A player core started with the core class library and the API block, with
// one toplevel, and the geometry values the native tests make.
#pragma once

#include "api/geom/GeometryClasses.h"
#include "api/geom/Matrix3DObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "tests/api/events/EventsFixture.h"

#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Traits.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::geom_test {

// Turns plain C++ numbers into the player's vector, matrix and Vector3D objects and reads them
// back as standard containers, so that tests can compare whole values with one EXPECT_EQ. The
// helpers that make objects go through the toplevel and therefore need the started core of the
// base fixture.
constexpr int32_t kColorTransformClassId = 34;
constexpr int32_t kMatrixClassId = 69;
constexpr int32_t kMatrix3DClassId = 170;
constexpr int32_t kVector3DClassId = 172;

using Raw = std::array<float, 16>;
// Values run column by column: the axes start at 0, 4 and 8, and the translation sits at 12 to 14.
constexpr Raw kIdentityRaw = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The events' started player core, with the geometry helpers.
class GeomFixture : public EventsFixture {
protected:
    DoubleVectorObject* numbers(const std::vector<double>& values)
    {
        DoubleVectorObject* v = DoubleVectorClass::of(toplevel)->newVector(static_cast<uint32_t>(values.size()));
        for (uint32_t i = 0; i < values.size(); ++i)
            v->setElement(i, values[i]);
        return v;
    }
    // The cast is unchecked, so the argument has to be a vector of Numbers.
    std::vector<double> numbersIn(ScriptObject* vector)
    {
        auto* v = static_cast<DoubleVectorObject*>(vector);
        std::vector<double> out;
        for (uint32_t i = 0; i < v->get_length(); ++i)
            out.push_back(v->getElement(i));
        return out;
    }
    // Without an argument the constructor receives null and the matrix starts as the identity.
    Matrix3DObject* matrix(ScriptObject* v = nullptr)
    {
        ClassClosure* cls = toplevel->resolveClassById(kMatrix3DClassId);
        return static_cast<Matrix3DObject*>(toplevel->constructWithSignature(cls, "o", v));
    }
    Vector3DObject* vector3(double x, double y, double z, double w = 0)
    {
        ClassClosure* cls = toplevel->resolveClassById(kVector3DClassId);
        return static_cast<Vector3DObject*>(toplevel->constructWithSignature(cls, "nnnn", x, y, z, w));
    }
    // Returns a copy of the floats, so a value taken before a call still shows the old state after
    // it.
    static Raw rawOf(const Matrix3DObject* m)
    {
        Raw out;
        for (int i = 0; i < 16; ++i)
            out[i] = m->values().m[i];
        return out;
    }
    static std::vector<double> xyzw(const Vector3DObject* v) { return {v->slots.x, v->slots.y, v->slots.z, v->slots.w}; }

};

}  // namespace tolvane::geom_test
