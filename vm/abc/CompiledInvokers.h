// The invokers of methods compiled ahead of time and the marshaller behind
// them. An invoker has the shape of a native thunk (vm/compiled/
// NativeMethodEntry.h): it takes the invocation area (the receiver and the
// supplied declared parameters in their native forms, further arguments as
// Atoms, one slot each), checks the count, builds the parameter words of the
// method's entry adapter (vm/compiled/CompiledEntry.h) in a temporary area,
// calls the adapter and converts its result to the type the caller expects.
#pragma once

#include "vm/abc/ArgumentCoercion.h"

#include <cstdarg>
#include <cstdint>

namespace tolvane {

class MethodEnv;
class MethodSignature;
class Traits;

// The invoker of a compiled method whose resolved return type is not Number.
uintptr_t invokeCompiledMethod(MethodEnv* env, int32_t argc, uint64_t* area);
// The invoker of a compiled method whose resolved return type is Number.
double invokeCompiledMethodNumber(MethodEnv* env, int32_t argc, uint64_t* area);

// Whether a late-bound call of env may take invokeCompiledWithArguments:
// env enters its method through one of the two invokers above (no debugger
// wrapper, no first-call stub) and the method asks for no rest or arguments
// Array.
bool entersCompiledDirectly(MethodEnv* env);
// A late-bound call of such a method whose argument count has been checked:
// the receiver and the arguments (args[0 ... argc-1]) are unboxed straight
// into the adapter's words, the adapter is called and its result boxed by the
// declared return type. The same as unboxing into an invocation area and
// entering the invoker, with one area and one signature lookup fewer.
Atom invokeCompiledWithArguments(MethodEnv* env, const MethodSignature* signature, Atom receiver, int32_t argc,
                                 const Atom* args);

// Fills words (compiledArgAreaSize bytes) from the invocation area: the
// receiver and the supplied declared parameters, the rest triple of a method
// that asks for it, and the environment after them. ArgumentError 1063 for
// too few arguments, or too many for a method that takes no extra ones.
// Answers which converter the adapter's result needs to become expected.
ResultConversion marshalArgsFromArea(MethodEnv* env, Traits* expected, int32_t argc, const uint64_t* area,
                                     uint64_t* words);
// The same from a type-coded argument list (vm/abc/ArgumentPacking.h): the
// count is the number of codes after the receiver's, and each value is
// converted from its code's type to the declared one.
ResultConversion marshalArgsFromTypedList(MethodEnv* env, Traits* expected, uint32_t typeWord, va_list args,
                                          uint64_t* words);

}  // namespace tolvane
