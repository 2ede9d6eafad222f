// A core started on the generated builtin block, for the tests of the core
// classes: the entry script has run (its classes made in order, Object's
// prototype functions installed), and the helpers reach the classes and
// functions by name, as content would, through the core's property
// operations.
#pragma once

#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/RootedAtoms.h"

#include "vm/core/Atom.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/Multiname.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace tolvane {

class ClassClosure;
class Debugger;
class Toplevel;

// initToplevel on the registered block; a raise on the way fails the test
// with its atom and answers null.
Toplevel* startToplevel(AvmCore* core);

// The class, id and message of a raised error.
struct RaisedError {
    bool raised = false;
    std::string className;
    int32_t id = 0;
    std::string message;
    Atom value = 0;
};

class StartedCore : public AvmCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A name in the public namespace of a package ("" for the unnamed one).
    Multiname name(std::string_view local, std::string_view package = "");
    // A name in the AS3 namespace.
    Multiname as3(std::string_view local);

    // A global definition looked up through the domain (its script runs
    // first when it has not run).
    Atom global(std::string_view local, std::string_view package = "");
    Atom get(Atom object, const Multiname& property);
    Atom get(Atom object, std::string_view property) { return get(object, name(property)); }
    void set(Atom object, std::string_view property, Atom value);
    // object.property(args...), late-bound.
    Atom callMethod(Atom object, const Multiname& property, std::initializer_list<Atom> args = {});
    Atom callMethod(Atom object, std::string_view property, std::initializer_list<Atom> args = {})
    {
        return callMethod(object, name(property), args);
    }
    // function.call(thisArg, args...) as content calls a function value.
    Atom call(Atom function, Atom thisArg, std::initializer_list<Atom> args = {});
    Atom construct(Atom cls, std::initializer_list<Atom> args = {});
    Atom prototypeOf(std::string_view className, std::string_view package = "");
    // Object.prototype.<property> and the like.
    Atom prototypeFunction(std::string_view className, std::string_view property)
    {
        return get(prototypeOf(className), property);
    }

    Atom str(std::string_view text);
    Atom number(double value);
    // The core's string conversion of a value ("null" for null).
    std::string text(Atom value);
    // The error run raises, or raised == false.
    RaisedError raised(const std::function<void()>& run);
    // run with a debugger attached (error messages carry their English text).
    void withDebugger(const std::function<void()>& run);

    Toplevel* toplevel = nullptr;

private:
    // The fixture lives outside the collected heap: the toplevel is kept
    // through a root over the field, not by the luck of the stack.
    std::unique_ptr<Krgc::GCRoot> m_toplevelRoot;
};

}  // namespace tolvane
