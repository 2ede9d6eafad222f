// A core started on the generated builtin block, for tests that call the
// block's compiled methods through its public entry points: the class
// objects and prototypes its scripts made, late-bound AS3 calls on values,
// calls of prototype functions, and errors caught with their class, id and
// message (a quiet debugger attached, so the message carries its text).
#pragma once

#include "library/core/CoreLibrary.h"

#include "builtin.ids.h"
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Debugger.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

// A function value whose call runs a test's C++ behaviour: a Function
// instance of the block (its VTable, environment and delegate taken from a
// model function) with call replaced. It adds no member, so that it keeps
// Function's native size.
class CallbackFunction final : public FunctionObject {
public:
    using Behaviour = std::function<Atom(int32_t argc, Atom* argv)>;

    CallbackFunction(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}

    static CallbackFunction* create(FunctionObject* model, Behaviour* behaviour)
    {
        const Traits* t = model->vtable->traits;
        const size_t extra = t->instanceSize() - t->nativeSize();
        auto* f = new (model->gc(), extra, Krgc::GC::kZero) CallbackFunction(model->vtable, model->callMethodEnv());
        f->setDelegate(model->getDelegate());
        current() = behaviour;
        return f;
    }

    Atom call(int32_t argc, Atom* argv) override { return (*current())(argc, argv); }

private:
    static Behaviour*& current()
    {
        static Behaviour* behaviour = nullptr;
        return behaviour;
    }
};

// Skips a test whose calls make Arrays while the block's Array class is
// still a placeholder.
#define REQUIRE_ARRAYS()                                                                           \
    do {                                                                                           \
        if (!hasArrays())                                                                          \
            GTEST_SKIP() << "the block's Array class object is not bound yet";                     \
    } while (false)

class StartedCoreTest : public AvmCoreTest {
protected:
    void SetUp() override
    {
        AvmCoreTest::SetUp();
        core->configurePlayerApiVersions();
        // The running content is of the newest version, as the block is.
        core->apiVersionBits = ToplevelRuntime::kApiMask;
        registerCoreLibrary();
        BaseExecMgr::install(core);
        core->initBuiltinPool();
        PlainCodeContexts contexts(core->gc);
        auto caught = catchError([&] { toplevel = core->initToplevel(contexts); });
        ASSERT_FALSE(caught) << "the builtin scripts raised " << caught->className << " " << caught->id;
        ASSERT_NE(toplevel, nullptr);
        // String values reach their class through the toplevel; until the
        // start binds it, the class script 8 made is bound here.
        if (!toplevel->stringClass)
            toplevel->stringClass = toplevel->builtinClass(aot::builtin::String::kClassIndex);
        if (!toplevel->arrayClass && hasArrays())
            toplevel->arrayClass = toplevel->builtinClass(aot::builtin::Array::kClassIndex);
    }

    // Whether the block's Array class object is the native one: results and
    // rest arguments are Arrays, and a placeholder class cannot make them.
    bool hasArrays()
    {
        return dynamic_cast<ArrayClass*>(toplevel->builtinClass(aot::builtin::Array::kClassIndex)) != nullptr;
    }

    // ---- Values

    Atom str(std::string_view text) { return intern(text)->toAtom(); }
    Atom number(double value) { return core->doubleToAtom(value); }
    std::string textOf(Atom value) { return displayText(core->atomToString(value)); }

    ClassClosure* builtinClass(uint32_t classIndex) { return toplevel->builtinClass(classIndex); }
    ScriptObject* prototypeOf(uint32_t classIndex) { return builtinClass(classIndex)->prototypePtr(); }
    // A public property of an object, read as a dynamic property.
    Atom ownProperty(ScriptObject* object, std::string_view name) { return object->getAtomProperty(str(name)); }
    // value.name read late-bound with the public name (traits included).
    Atom getPublic(Atom value, std::string_view name)
    {
        const Multiname property(core->publicNamespaceForCurrentApi(), intern(name));
        return toplevel->getProperty(value, &property, toplevel->vtableOfAtom(value));
    }
    FunctionObject* functionAt(ScriptObject* object, std::string_view name)
    {
        const Atom value = ownProperty(object, name);
        return isNonNullObject(value) ? dynamic_cast<FunctionObject*>(atomToObject(value)) : nullptr;
    }

    // ---- Calls

    Namespace* as3()
    {
        return core->internNamespace(core->newNamespace(
            core->internConstantCString(aot::builtin::kAS3NamespaceUri), Namespace::kPublic, core->activeApiVersion));
    }
    // receiver.ns::name(args...), bound through the receiver's type as
    // compiled code binds it.
    Atom callMethod(Atom receiver, Namespace* ns, std::string_view name, std::initializer_list<Atom> args)
    {
        VTable* vtable = toplevel->vtableOfAtom(receiver);
        const Multiname method(ns, intern(name));
        Atom argv[8] = {receiver};
        int32_t argc = 0;
        for (Atom a : args)
            argv[++argc] = a;
        const uint32_t binding = toplevel->getBinding(vtable->traits, &method);
        return toplevel->callPropertyWithBinding(receiver, &method, argc, argv, vtable, binding);
    }
    Atom callAs3(Atom receiver, std::string_view name, std::initializer_list<Atom> args = {})
    {
        return callMethod(receiver, as3(), name, args);
    }
    Atom callPublic(Atom receiver, std::string_view name, std::initializer_list<Atom> args = {})
    {
        return callMethod(receiver, core->publicNamespaceForCurrentApi(), name, args);
    }
    // The prototype function name of a class, called with self as this.
    Atom callPrototype(uint32_t classIndex, std::string_view name, Atom self, std::initializer_list<Atom> args = {})
    {
        FunctionObject* f = functionAt(prototypeOf(classIndex), name);
        EXPECT_NE(f, nullptr) << name;
        if (!f)
            return kUndefinedAtom;
        const std::vector<Atom> argv(args);
        return f->call(self, argv.data(), static_cast<int32_t>(argv.size()));
    }

    // ---- Errors

    std::optional<CaughtError> catchError(const std::function<void()>& body)
    {
        QuietDebugger debugger;
        Debugger* previous = core->debugger;
        core->debugger = &debugger;
        std::optional<CaughtError> raised;
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kCatch;
        frame.run(core, body, [&](Exception* e) { raised = ToplevelRuntime::describeError(e->atom); });
        core->debugger = previous;
        return raised;
    }
    // Checks that body raises the class and id; answers the message.
    std::string expectError(const std::function<void()>& body, const char* className, int32_t id)
    {
        auto error = catchError(body);
        if (!error) {
            ADD_FAILURE() << "nothing raised; expected " << className << " " << id;
            return {};
        }
        EXPECT_EQ(error->className, className);
        EXPECT_EQ(error->id, id);
        return error->message;
    }

    Toplevel* toplevel = nullptr;

private:
    class QuietDebugger final : public Debugger {
    public:
        bool filterException(Exception*, bool) override { return false; }
    };
    class PlainCodeContexts : public AvmCore::ICodeContextCreator {
    public:
        explicit PlainCodeContexts(Krgc::GC* gc) : m_gc(gc) {}
        CodeContext* createCodeContext(DomainEnv* env, const uint32_t* flags) override
        {
            return new (m_gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) CodeContext(env, flags);
        }

    private:
        Krgc::GC* m_gc;
    };
};

}  // namespace tolvane
