// Names as the core block's own code uses them: public names in the public
// namespace of the block's versions (whatever version the running content
// has), the classes its lazily resolved globals hold, and Error.throwError
// called directly on such a class.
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

// Error.throwError(type, id, args...) on the class object error, called
// directly (the method is final); type is coerced to Class as the call's
// parameter would be.
[[noreturn]] inline void callThrowError(MethodEnv* env, Atom error, Atom type, uint32_t id, const Atom* args,
                                        uint32_t count)
{
    Error::throwError(coerceToBuiltin<ErrorClass>(env, kBuiltinClass, error),
                      coerceToBuiltin<ClassClosure>(env, kBuiltinClass, type), id, args, count, nullptr,
                      directCallEnv(Error::staticMethod::throwError));
    // throwError never returns; a null Error class is its null receiver.
    throwNullReceiverError(env->toplevel());
}

// The same with Error and the type taken from the block's lazily resolved
// globals (errorGlobal holds Error, typeGlobal the type named typeName).
[[noreturn]] inline void throwErrorThroughGlobals(MethodEnv* env, uint32_t errorGlobal, uint32_t typeGlobal,
                                                  const char* typeName, uint32_t id, const Atom* args, uint32_t count)
{
    callThrowError(env, classOfLazyGlobal(env, errorGlobal, "Error"), classOfLazyGlobal(env, typeGlobal, typeName), id,
                   args, count);
}

}  // namespace tolvane::aot::builtin
