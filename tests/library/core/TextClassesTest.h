// What the String and RegExp tests add to the started core: the class
// objects by index, prototype functions called with any this, errors
// checked by class, id and message, function values running a test's C++,
// and a check that the block's Array class is bound (results and rest
// arguments are Arrays).
#pragma once

#include "tests/library/core/StartedCore.h"

#include "builtin.ids.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tolvane {

// A function value whose call runs a test's C++ behaviour: a Function
// instance of the block (its VTable, environment and delegate taken from a
// model function) with call replaced. It adds no member, so that it keeps
// Function's native size; the behaviour is the last one given to create.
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

class TextClassesTest : public StartedCore {
protected:
    ClassClosure* builtinClass(uint32_t classIndex) { return toplevel->builtinClass(classIndex); }
    ScriptObject* prototypeObject(uint32_t classIndex) { return builtinClass(classIndex)->prototypePtr(); }
    // A property name as dynamic properties are keyed: interned.
    Atom key(std::string_view property) { return intern(property)->toAtom(); }
    // A dynamic property of an object, read as such.
    Atom ownProperty(ScriptObject* object, std::string_view property)
    {
        return object->getAtomProperty(key(property));
    }
    FunctionObject* functionAt(ScriptObject* object, std::string_view property)
    {
        const Atom value = ownProperty(object, property);
        return isNonNullObject(value) ? dynamic_cast<FunctionObject*>(atomToObject(value)) : nullptr;
    }
    Atom callAs3(Atom receiver, std::string_view method, std::initializer_list<Atom> args = {})
    {
        return callMethod(receiver, as3(method), args);
    }
    // The prototype function of a class, called with self as this.
    Atom callPrototype(uint32_t classIndex, std::string_view property, Atom self,
                       std::initializer_list<Atom> args = {})
    {
        FunctionObject* f = functionAt(prototypeObject(classIndex), property);
        EXPECT_NE(f, nullptr) << property;
        return f ? call(f->toAtom(), self, args) : kUndefinedAtom;
    }
    int32_t intOf(Atom value) { return core->atomToInt32(value); }
    double numberOf(Atom value) { return core->atomToNumber(value); }

    // Checks that run raises the class and id (a debugger attached, so the
    // message carries its text); answers the message.
    std::string expectError(const std::function<void()>& run, const char* className, int32_t id)
    {
        RaisedError error;
        withDebugger([&] { error = raised(run); });
        if (!error.raised) {
            ADD_FAILURE() << "nothing raised; expected " << className << " " << id;
            return {};
        }
        EXPECT_EQ(error.className, className);
        EXPECT_EQ(error.id, id);
        return error.message;
    }
};

}  // namespace tolvane
