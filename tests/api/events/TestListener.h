// A listener function for the event tests: a Function instance (sharing
// Function.prototype's VTable and environment) whose call runs a C++
// behaviour of the test with the event it receives.
#pragma once

#include "api/events/EventObject.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/FunctionObject.h"

#include <functional>
#include <unordered_map>

namespace tolvane {

class TestListener final : public FunctionObject {
public:
    using Behaviour = std::function<void(EventObject* event)>;

    TestListener(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}

    // A new listener of the toplevel running the behaviour (owned by the
    // test, which clears the table when it ends).
    static TestListener* make(Toplevel* toplevel, Behaviour* behaviour)
    {
        auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
        auto* f = ClassClosure::createSized<TestListener>(model->vtable, model->callMethodEnv());
        f->setDelegate(model);
        behaviours()[f] = behaviour;
        return f;
    }

    Atom call(int32_t argc, Atom* argv) override
    {
        const auto found = behaviours().find(this);
        if (found != behaviours().end() && argc >= 1 && isNonNullObject(argv[1]))
            (*found->second)(dynamic_cast<EventObject*>(atomToObject(argv[1])));
        return kUndefinedAtom;
    }

    // The behaviour of each listener. The listener adds no member: Function
    // instances keep their slot area right after the native part.
    static std::unordered_map<const TestListener*, Behaviour*>& behaviours()
    {
        static std::unordered_map<const TestListener*, Behaviour*> table;
        return table;
    }
};

}  // namespace tolvane
