// The fixture of the vector tests: a toplevel whose Vector classes are the
// vector class objects (Vector.<*> first, so that it becomes the toplevel's
// untyped vector class), with helpers that make vectors from values and read
// them back.
#pragma once

#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/PoolObject.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {

// The fixture's members fall into two groups: factories that turn C++ values into atoms and
// vectors, and readers that turn a vector back into standard containers a test can compare in one
// expectation.
class VectorTestBase : public ToplevelTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because make() reads builtinPool and runtime, and the
        // lookups below read toplevel.
        ToplevelTest::SetUp();
        make("Vector$object", [](VTable* v) -> ClassClosure* { return ObjectVectorClass::create(v); });
        make("Vector$int", [](VTable* v) -> ClassClosure* { return IntVectorClass::create(v); });
        make("Vector$uint", [](VTable* v) -> ClassClosure* { return UIntVectorClass::create(v); });
        make("Vector$double", [](VTable* v) -> ClassClosure* { return DoubleVectorClass::create(v); });
        make("Vector", [](VTable* v) -> ClassClosure* { return VectorClass::create(v); });
        // These lookups depend on the classes made above, so they must stay after the last make()
        // call.
        ints = IntVectorClass::of(toplevel);
        uints = UIntVectorClass::of(toplevel);
        doubles = DoubleVectorClass::of(toplevel);
        generic = VectorClass::of(toplevel);
        // The downcast is unchecked and holds because Vector$object was created as an
        // ObjectVectorClass above.
        anys = static_cast<ObjectVectorClass*>(static_cast<ClassClosure*>(toplevel->vectorObjectClass));
    }

    static Atom num(int32_t value) { return integerToAtom(value); }
    Atom dbl(double value) { return core->doubleToAtom(value); }

    // Appends by writing at the current length, which is read again for each value since every
    // write grows the vector. Two values on an empty vector go to indices 0 and 1; a vector that
    // already has elements keeps them. The same pointer comes back, so a call can be nested in an
    // expression.
    template <class Vector>
    Vector* filled(Vector* vector, const std::vector<Atom>& values)
    {
        for (Atom value : values)
            vector->setUintProperty(vector->get_length(), value);
        return vector;
    }
    // The argument must really be a vector: the cast to VectorBaseObject is not checked.
    std::vector<Atom> elements(ScriptObject* vector)
    {
        std::vector<Atom> out;
        const uint32_t length = static_cast<VectorBaseObject*>(vector)->get_length();
        for (uint32_t i = 0; i < length; ++i)
            out.push_back(vector->getUintProperty(i));
        return out;
    }
    // The numbers of a vector's elements.
    std::vector<double> numbers(ScriptObject* vector)
    {
        // Going through atomToNumber lets int, uint and double vectors be compared with the same
        // list of doubles.
        std::vector<double> out;
        for (Atom value : elements(vector))
            out.push_back(core->atomToNumber(value));
        return out;
    }
    // A message's English text after "Error #N: ".
    static std::string textAfterId(const std::string& message) { return message.substr(message.find(": ") + 2); }

    // The class pointers are null until SetUp has run.
    IntVectorClass* ints = nullptr;
    UIntVectorClass* uints = nullptr;
    DoubleVectorClass* doubles = nullptr;
    VectorClass* generic = nullptr;
    ObjectVectorClass* anys = nullptr;

private:
    // The position of a name in builtinClassNames() is also its class index in the builtin pool,
    // so both must keep the same order. A name that is not in the list creates nothing and reports
    // nothing.
    void make(const char* className, ToplevelRuntime::ClassCreator creator)
    {
        const auto& names = builtinClassNames();
        for (uint32_t index = 0; index < names.size(); ++index) {
            if (names[index] == className)
                runtime->newClass(builtinPool->classAt(index), nullptr, creator);
        }
    }
};

}  // namespace tolvane
