// The fixture of the compiled-code support tests: a real toplevel with the
// execution manager, and the environment of a plain method f of a small
// content block, standing for the compiled method that calls the routines.
#pragma once

#include "tests/vm/abc/CompiledMethodTest.h"

#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"

#include <functional>

namespace tolvane {

class CompiledSupportTest : public CompiledMethodTest {
protected:
    void SetUp() override
    {
        CompiledMethodTest::SetUp();
        abctest::AbcBuilder b;
        env = loadMethod(b, {});
        fixtureScript = scriptEnv;
    }

    // The value a raise of body threw (undefined when it returned), caught
    // by a core frame.
    Atom thrownBy(const std::function<void()>& body)
    {
        Atom thrown = kUndefinedAtom;
        ExceptionFrame frame;
        frame.run(core, body, [&](Exception* e) { thrown = e->atom; });
        return thrown;
    }
    // The type the toplevel gives the values its TypeError and RangeError
    // raises throw.
    Traits* typeErrorType()
    {
        return toplevel->traitsOfAtom(thrownBy([&] { toplevel->throwTypeError(kProbeId); }));
    }
    Traits* rangeErrorType()
    {
        return toplevel->traitsOfAtom(thrownBy([&] { toplevel->throwRangeError(kProbeId); }));
    }

    // A heap box of value, whatever its value (the core boxes only doubles
    // that are no integer Atom).
    Atom boxedDouble(double value)
    {
        auto* memory = static_cast<double*>(core->gc->alloc(sizeof(double), 0));
        *memory = value;
        return pointerToAtom(memory, kDoubleType);
    }
    static double doubleOf(Atom value) { return *static_cast<double*>(atomPointer(value)); }

    static constexpr int32_t kProbeId = 1009;
    MethodEnv* env = nullptr;
    // The script of env's block, which defines f first.
    ScriptEnv* fixtureScript = nullptr;
};

}  // namespace tolvane
