// The class object of Class. Classes are made by class definitions only, so
// constructing Class itself is refused.
#pragma once

#include "vm/objects/ClassClosure.h"

namespace tolvane {

class ClassClass final : public ClassClosure {
public:
    // Stores itself as the toplevel's Class.
    explicit ClassClass(VTable* cvtable);

    static ClassClass* create(VTable* cvtable);

    // TypeError 1115 naming "Class$" in the public namespace of the active
    // API version.
    [[noreturn]] Atom construct(int32_t argc, Atom* argv) override;

    // ---- The class's declared variables, in slot-layout order: the slots of
    // the core block's record end the object (the layout cross-check holds it).
    alignas(8) int32_t length = 0;
};

}  // namespace tolvane
