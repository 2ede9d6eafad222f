// The native side of CustomActions, an authoring-tool API: there is no
// authoring tool here, so every static native checks its arguments and then
// raises IllegalOperationError 2013; the class cannot be instantiated.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class String;

class CustomActionsClass final : public ClassClosure {
public:
    static constexpr int32_t kParameterNull = 2007;
    static constexpr int32_t kAuthoringOnly = 2013;

    explicit CustomActionsClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // ArgumentError 2012 naming the class ("telvo.utils::CustomActions").
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives: TypeError 2007 for a null name (then null data), else
    // IllegalOperationError 2013.
    [[noreturn]] void installActions(String* name, String* data);
    [[noreturn]] void uninstallActions(String* name);
    [[noreturn]] String* getActions(String* name);
    [[noreturn]] ArrayObject* get_actionsList();

private:
    void requireNonNull(String* value, const char* argument);
    [[noreturn]] void refuse();
};

}  // namespace tolvane
