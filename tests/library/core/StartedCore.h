// A core started on the generated builtin block, for tests of the compiled
// core classes: the toplevel that initToplevel made, and the late-bound
// operations content would use on it (read, write, call, construct), each
// taking its arguments as Atoms. raised() runs a step inside a try block and
// describes the error it raised.
#pragma once

#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/core/Atom.h"
#include "vm/core/Debugger.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace tolvane {

class ClassClosure;
class Namespace;
class Toplevel;

class StartedCoreTest : public AvmCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Error messages carry their English text (and arguments) while a
    // debugger is attached.
    void attachDebugger();

    // The class object of a class of the block, by class index (its script
    // initialised on first use).
    ClassClosure* builtinClass(uint32_t classIndex);
    Atom classAtom(uint32_t classIndex);

    Atom text(const char* value);
    Atom number(double value);
    // The text of a value (ToString).
    std::string textOf(Atom value);
    double numberOf(Atom value);

    Namespace* publicNamespace();
    Namespace* as3Namespace();

    // obj.name and obj.name = value, public name unless ns is given.
    Atom get(Atom obj, const char* name, Namespace* ns = nullptr);
    void set(Atom obj, const char* name, Atom value, Namespace* ns = nullptr);
    // obj.name(args...): the value read and called with obj as this.
    Atom call(Atom obj, const char* name, std::initializer_list<Atom> args = {}, Namespace* ns = nullptr);
    Atom callAs3(Atom obj, const char* name, std::initializer_list<Atom> args = {});
    // function.call(receiver, args...).
    Atom callWith(Atom function, Atom receiver, std::initializer_list<Atom> args = {});
    // new cls(args...).
    Atom construct(Atom cls, std::initializer_list<Atom> args = {});
    // The for-in names of an object, in order.
    std::string enumerableNames(Atom obj);

    // The error the step raised (its class empty when it raised none or
    // something else); a failure is recorded when nothing was raised.
    CaughtError raised(const std::function<void()>& step);

    Toplevel* toplevel = nullptr;

private:
    // Attached only for its effect on the messages; it filters nothing.
    class QuietDebugger final : public Debugger {
    public:
        bool filterException(Exception*, bool) override { return false; }
    };
    QuietDebugger m_debugger;
};

}  // namespace tolvane
