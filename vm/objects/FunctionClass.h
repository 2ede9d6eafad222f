// The class object of Function. Its constructor finishes linking the core
// classes: Function's prototype is the empty function (made by the class's
// own "emptyCtor" method), whose delegate is Object's prototype; the global
// object of the builtin entry script and Object's class object, made before
// those prototypes existed, get their delegates here.
//
// Calling or constructing Function makes a new empty function; a body
// argument is refused (EvalError 1066), since there is no compiler at run
// time.
#pragma once

#include "vm/objects/ClassClosure.h"

namespace tolvane {

class FunctionObject;

class FunctionClass final : public ClassClosure {
public:
    explicit FunctionClass(VTable* cvtable);

    static FunctionClass* create(VTable* cvtable);

    // The same as construct.
    Atom call(int32_t argc, Atom* argv) override;
    // No argument: a new empty function; any argument raises EvalError 1066.
    Atom construct(int32_t argc, Atom* argv) override;

    // The result of the class's "emptyCtor" method (called with no argument
    // and this class object as receiver), or null when the class has no
    // environment for it.
    FunctionObject* newEmptyFunction();

    // ---- The class's declared variables, in slot-layout order: the slots of
    // the core block's record end the object (the layout cross-check holds it).
    alignas(8) int32_t length = 0;
};

}  // namespace tolvane
