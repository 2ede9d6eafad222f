/*
 * Boots a complete toplevel with the builtin classes for each test and gives the tests short ways
 * to act as a script would. SetUp configures the versions, registers the library, roots the
 * toplevel pointer and then runs the builtin scripts; this order matters. The helpers build a
 * Multiname, look up the value's vtable and go through the toplevel, so primitives and objects
 * take one route. Arguments travel in a rooted array whose slot 0 is the receiver, which the count
 * leaves out. Script errors unwind as C++ exceptions, and raised() turns them into plain data a
 * test can compare.
 */
#include "tests/library/core/StartedCore.h"

#include "library/core/CoreLibrary.h"
#include "tests/support/vmcore/StartHelpers.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Debugger.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"

#include "builtin.ids.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane {

namespace {

// Answers false for every exception and keeps no state, so an instance on the stack is enough for
// one run.
class SilentDebugger final : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

}  // namespace

// Returns null when a builtin script raises. The failure is recorded here with the thrown atom,
// and the assertion in SetUp then stops the test.
Toplevel* startToplevel(AvmCore* core)
{
    // The pool has to be loaded before initToplevel can run the scripts in it.
    core->initBuiltinPool(0);
    PlainCodeContexts contexts(core->gc);
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kRethrow;
    frame.beginTry(core);
    Toplevel* toplevel = nullptr;
    try {
        toplevel = core->initToplevel(contexts);
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        ADD_FAILURE() << "the builtin scripts raised atom 0x" << std::hex << core->exception->atom;
    }
    // Reached after success and after a caught script error alike, since the catch block does not
    // leave the function.
    frame.endTry();
    return toplevel;
}

void StartedCore::SetUp()
{
    AvmCoreTest::SetUp();
    core->configurePlayerApiVersions();
    // The running content's version is the one the builtin block is loaded
    // with (the newest).
    core->apiVersionBits = core->activeApiVersion;
    // The library must be known before startToplevel runs.
    registerCoreLibrary();
    // The root covers the member itself, not the object it points to. Set up ahead of the
    // assignment, it shows the collector the toplevel from the moment it is stored.
    m_toplevelRoot = std::make_unique<Krgc::GCRoot>(gc, &toplevel, sizeof toplevel);
    toplevel = startToplevel(core);
    ASSERT_NE(toplevel, nullptr);
    // Greedy collection is switched on only after start-up, and only when the collector is not
    // incremental, disabled or already greedy.
    if (greedyAfterStartUp() && !gc->isIncremental() && !gc->isCollectionDisabled() && !gc->isGreedy())
        gc->becomeGreedy();
}

void StartedCore::TearDown()
{
    // The root is tied to the collector of the base fixture, so it goes before the base is torn
    // down.
    m_toplevelRoot.reset();
    core->debugger = nullptr;
    AvmCoreTest::TearDown();
}

Multiname StartedCore::name(std::string_view local, std::string_view package)
{
    // The versions of the core block's public names: those of Object's.
    Namespace* ns = toplevel->objectClass->ivtable()->traits->ns();
    if (!package.empty()) {
        // Versioned package URIs take the block's bits, others none.
        String* uri = core->internLatin1(package.data(), static_cast<int32_t>(package.size()));
        // The right side is evaluated first, so apiBits() is still read from Object's namespace
        // before ns is replaced.
        ns = core->namespaceForApi(core->internNamespace(core->newNamespace(uri, Namespace::kPublic, 0)), ns->apiBits());
    }
    return Multiname(ns, core->internLatin1(local.data(), static_cast<int32_t>(local.size())));
}

// Builds a name in the AS3 namespace, which selects a class's own method instead of the prototype
// function of the same name.
Multiname StartedCore::as3(std::string_view local)
{
    Namespace* ns = core->internNamespace(core->newNamespace(core->internConstantCString(aot::builtin::kAS3NamespaceUri),
                                                             Namespace::kPublic, core->activeApiVersion));
    return Multiname(ns, core->internLatin1(local.data(), static_cast<int32_t>(local.size())));
}

Atom StartedCore::global(std::string_view local, std::string_view package)
{
    const Multiname definition = name(local, package);
    // Finds the object that holds the definition; the value is then read from it like any other
    // property. An unknown name gives undefined instead of an error.
    ScriptObject* holder = toplevel->builtinScriptEnv()->findDefinition(&definition);
    if (!holder)
        return kUndefinedAtom;
    return get(holder->toAtom(), definition);
}

Atom StartedCore::get(Atom object, const Multiname& property)
{
    return toplevel->getProperty(object, &property, toplevel->vtableOfAtom(object));
}

void StartedCore::set(Atom object, std::string_view property, Atom value)
{
    const Multiname n = name(property);
    toplevel->setProperty(object, &n, value, toplevel->vtableOfAtom(object));
}

Atom StartedCore::callMethod(Atom object, const Multiname& property, std::initializer_list<Atom> args)
{
    std::vector<Atom> values{object};
    values.insert(values.end(), args);
    // Script code may run and collect during the call, so the atoms are rooted until it returns.
    // For callMethod(x, "toString", {16}) the array is x, 16 and the count is 1.
    RootedAtoms argv(gc, std::move(values));
    VTable* vtable = toplevel->vtableOfAtom(object);
    const uint32_t binding = toplevel->getBinding(vtable->traits, &property);
    return toplevel->callPropertyWithBinding(object, &property, static_cast<int32_t>(args.size()), argv.data(),
                                             vtable, binding);
}

// The function atom must hold an object. Whether it can be called is left to that object, which is
// how Math gets to raise its own error.
Atom StartedCore::call(Atom function, Atom thisArg, std::initializer_list<Atom> args)
{
    std::vector<Atom> values{thisArg};
    values.insert(values.end(), args);
    RootedAtoms argv(gc, std::move(values));
    auto* callee = atomToObject(function);
    return callee->call(static_cast<int32_t>(args.size()), argv.data());
}

Atom StartedCore::construct(Atom cls, std::initializer_list<Atom> args)
{
    std::vector<Atom> values{cls};
    // Slot 0 holds the class itself, in the place where call() has the this value.
    values.insert(values.end(), args);
    RootedAtoms argv(gc, std::move(values));
    return atomToObject(cls)->construct(static_cast<int32_t>(args.size()), argv.data());
}

Atom StartedCore::prototypeOf(std::string_view className, std::string_view package)
{
    return get(global(className, package), "prototype");
}

Atom StartedCore::str(std::string_view text)
{
    return core->newStringLatin1(text.data(), static_cast<int32_t>(text.size()))->toAtom();
}

Atom StartedCore::number(double value)
{
    return core->doubleToAtom(value);
}

std::string StartedCore::text(Atom value)
{
    return displayText(core->atomToString(value));
}

// Runs the code and reports what it threw. Only script errors are caught; any other C++ exception
// passes through.
RaisedError StartedCore::raised(const std::function<void()>& run)
{
    RaisedError out;
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kRethrow;
    frame.beginTry(core);
    try {
        run();
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        out.raised = true;
        out.value = core->exception->atom;
        // A script may throw any value. For one that is no Error object, only raised and value are
        // filled in and the other fields keep their defaults.
        if (auto* error = isNonNullObject(out.value) ? dynamic_cast<ErrorObject*>(atomToObject(out.value)) : nullptr) {
            out.className = displayText(error->traits()->name());
            out.id = error->errorID();
            out.message = displayText(core->atomToString(error->messageAtom()));
        }
    }
    frame.endTry();
    return out;
}

void StartedCore::withDebugger(const std::function<void()>& run)
{
    SilentDebugger debugger;
    // The pointer refers to a local, so it is cleared before the function returns. It is set to
    // null, not to an earlier debugger, so calls should not be nested.
    core->debugger = &debugger;
    run();
    core->debugger = nullptr;
}

}  // namespace tolvane
