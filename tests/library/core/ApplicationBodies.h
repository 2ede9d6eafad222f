// What the hand-written bodies of the tests' application blocks share.
#pragma once

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"

#include <initializer_list>

namespace tolvane::apptest {

// The pieces joined as content's + joins them: each converted to a String.
inline String* join(MethodEnv* env, std::initializer_list<Atom> pieces)
{
    AvmCore* core = coreOf(env);
    String* result = core->kEmptyString;
    for (Atom piece : pieces)
        result = String::concat(result, core->atomToString(piece));
    return result;
}

}  // namespace tolvane::apptest
