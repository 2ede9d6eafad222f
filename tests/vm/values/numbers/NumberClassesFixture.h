// A toplevel whose Number, int, uint, Boolean and Math class objects are the
// real classes, made from the test builtin block's traits.
#pragma once

#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/PoolObject.h"
#include "vm/values/numbers/MathClass.h"
#include "vm/values/numbers/NumberClasses.h"

#include <cstring>
#include <string_view>

namespace tolvane {

class NumberClassesFixture : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        numberClass = makeClass<NumberClass>("Number");
        intClass = makeClass<IntClass>("int");
        uintClass = makeClass<UIntClass>("uint");
        booleanClass = makeClass<BooleanClass>("Boolean");
    }

    // The class of the builtin block named name, made by Cls::create and
    // recorded in the toplevel's builtin class table.
    template <class Cls>
    Cls* makeClass(std::string_view name)
    {
        for (uint32_t index = 0; index < builtinClassNames().size(); ++index) {
            if (builtinClassNames()[index] != name)
                continue;
            auto* cls = static_cast<Cls*>(runtime->newClass(builtinPool->classAt(index), nullptr,
                [](VTable* v) -> ClassClosure* { return Cls::create(v); }));
            toplevel->setBuiltinClass(index, cls);
            return cls;
        }
        ADD_FAILURE() << "no builtin class " << name;
        return nullptr;
    }

    // construct or call with one argument, or none when value is absent.
    static Atom construct1(ClassClosure* cls, Atom value)
    {
        Atom argv[] = {kNullObjectAtom, value};
        return cls->construct(1, argv);
    }
    static Atom call1(ClassClosure* cls, Atom value)
    {
        Atom argv[] = {kNullObjectAtom, value};
        return cls->call(1, argv);
    }
    static Atom construct0(ClassClosure* cls)
    {
        Atom argv[] = {kNullObjectAtom};
        return cls->construct(0, argv);
    }
    Atom number(double value) { return core->doubleToAtom(value); }
    static uint64_t bitsOf(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    NumberClass* numberClass = nullptr;
    IntClass* intClass = nullptr;
    UIntClass* uintClass = nullptr;
    BooleanClass* booleanClass = nullptr;
};

}  // namespace tolvane
