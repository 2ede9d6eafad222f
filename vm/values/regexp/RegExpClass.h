// The class object of ActionScript's RegExp. Its prototype is a RegExp of
// the pattern "(?:)" (delegating to Object's prototype); calling the class
// with a RegExp alone answers that RegExp, anything else constructs.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class RegExpClass final : public ClassClosure {
public:
    explicit RegExpClass(VTable* cvtable);

    static RegExpClass* create(VTable* cvtable);

    // A RegExp argument alone (or with undefined flags) is answered itself;
    // otherwise a new instance as construct makes it.
    Atom call(int32_t argc, Atom* argv) override;
    // new RegExp(pattern, flags): a copy of a RegExp pattern (TypeError 1100
    // with flags), else the pattern and flags as Strings (undefined gives the
    // empty pattern and no flags).
    Atom construct(int32_t argc, Atom* argv) override;
    // An instance of the empty pattern and the empty flags.
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
