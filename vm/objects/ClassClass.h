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

public:
    // ---- The class's slots: the static `length` (the declared slot lies
    // right after the class-object part; the core block's layout check
    // compares the offset).
    int32_t length = 0;
};

}  // namespace tolvane
