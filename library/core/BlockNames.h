// Names as the core block's own code uses them: public names in the public
// namespace of the block's versions (whatever version the running content
// has), the classes its lazily resolved globals hold, and Error.throwError
// on such a class.
#pragma once

#include "library/core/CoreBodies.h"

namespace tolvane::aot::builtin {

inline Multiname blockPublicName(MethodEnv* env, const char* name)
{
    return Multiname(coreOf(env)->publicNamespaceForPool(env->method()->pool()), nameOf(env, name));
}

// The class a lazily resolved global of the block defines under name.
inline Atom classOfLazyGlobal(MethodEnv* env, uint32_t global, const char* name)
{
    const Multiname property = blockPublicName(env, name);
    return aotGetPropertyOfAtom(env->toplevel(), &property, lazyGlobal(env, &kAbcInfo, global)->toAtom());
}

// Error.throwError(type, id, args...) with Error and the type taken from the
// block's lazily resolved globals (errorGlobal holds Error, typeGlobal the
// type named typeName).
[[noreturn]] inline void throwErrorThroughGlobals(MethodEnv* env, uint32_t errorGlobal, uint32_t typeGlobal,
                                                  const char* typeName, uint32_t id, const Atom* args, uint32_t count)
{
    auto* error = static_cast<ErrorClass*>(atomToObject(classOfLazyGlobal(env, errorGlobal, "Error")));
    error->throwErrorById(classOfLazyGlobal(env, typeGlobal, typeName), id, args, count);
}

}  // namespace tolvane::aot::builtin
