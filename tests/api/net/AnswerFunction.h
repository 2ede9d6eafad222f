// A script function whose body is the test's: its call runs a C++ behaviour
// with the receiver and the arguments and answers what the behaviour
// returns. For the net natives that call content back (responders, client
// methods, status listeners).
#pragma once

#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionClass.h"
#include "vm/objects/FunctionObject.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace tolvane {

class AnswerFunction final : public FunctionObject {
public:
    using Behaviour = std::function<Atom(Atom receiver, const std::vector<Atom>& arguments)>;

    AnswerFunction(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}

    // A new function of the toplevel running the behaviour (owned by the
    // test, which clears the table when it ends).
    static AnswerFunction* make(Toplevel* toplevel, Behaviour* behaviour)
    {
        auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
        auto* f = ClassClosure::createSized<AnswerFunction>(model->vtable, model->callMethodEnv());
        f->setDelegate(model);
        behaviours()[f] = behaviour;
        return f;
    }
    Atom call(int32_t argc, Atom* argv) override
    {
        std::vector<Atom> arguments(argv + 1, argv + 1 + (argc < 0 ? 0 : argc));
        return (*behaviours().at(this))(argv[0], arguments);
    }
    // The function adds no member: Function instances keep their slot area
    // right after the native part.
    static std::unordered_map<const AnswerFunction*, Behaviour*>& behaviours()
    {
        static std::unordered_map<const AnswerFunction*, Behaviour*> table;
        return table;
    }
};

}  // namespace tolvane
