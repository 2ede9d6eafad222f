// Late-bound calls and construction from compiled code.
//
// Compiled code passes the arguments of a call in their native forms as
// variable arguments after the routine's fixed ones, described by a
// packed-type descriptor (up to eight 4-bit codes in a 32-bit word, the first
// in the top bits) or by a type-code string (two codes a byte, the high four
// bits first); a list ends at its first code 0. The codes are those of
// ArgumentTypeCode (vm/abc/ArgumentPacking.h). The first described value is
// the receiver (the value in the receiver position for construction), so a
// list of n codes carries n - 1 arguments. Variable arguments travel
// promoted: int, uint and Boolean as int, Number as double, untyped and
// Object values as Atoms, anything else as a pointer.
//
// The routines whose names end in V take the variable arguments themselves;
// the others take the va_list of a caller that did.
//
// A call of a method binding whose method is compiled passes the native
// words straight to the method's entry adapter (marshalArgsFromTypedList,
// no boxing); any other call converts the list to Atoms for the core's
// late-bound operations.
#pragma once

#include "vm/abc/ArgumentPacking.h"
#include "vm/abc/CompiledInvokers.h"
#include "vm/core/Atom.h"

#include <cstdarg>
#include <cstdint>

namespace tolvane {

class MethodEnv;
class Multiname;
class Namespace;
class ScriptObject;
class String;
class Traits;

// ---- Calls

// Calls the property name of receiver (also the first described value).
// Null receivers raise TypeError 1009, undefined 1010. The Void members
// answer a compiled method's result in its native form (a Number boxed);
// the Atom members answer an Atom.
uintptr_t aotCallPropertyVoid(MethodEnv* env, const Multiname* name, Atom receiver, uint32_t descriptor,
                              va_list args);
uintptr_t aotCallPropertyVoidV(MethodEnv* env, const Multiname* name, Atom receiver, uint32_t descriptor, ...);
Atom aotCallPropertyAtom(MethodEnv* env, const Multiname* name, Atom receiver, uint32_t descriptor, va_list args);
Atom aotCallPropertyAtomV(MethodEnv* env, const Multiname* name, Atom receiver, uint32_t descriptor, ...);
// A typed receiver: null raises TypeError 1009.
Atom aotCallPropertyOnObject(MethodEnv* env, const Multiname* name, ScriptObject* receiver, uint32_t descriptor,
                             va_list args);
Atom aotCallPropertyOnObjectV(MethodEnv* env, const Multiname* name, ScriptObject* receiver, uint32_t descriptor,
                              ...);
// receiver.push(...) with push in the core's AS3 namespace (the Array and
// Vector method): null raises TypeError 1009; the result as the Void
// members give it.
uintptr_t aotCallPropertyOnObjectVoidFixed(MethodEnv* env, ScriptObject* receiver, uint32_t descriptor, va_list args);
uintptr_t aotCallPropertyOnObjectVoidFixedV(MethodEnv* env, ScriptObject* receiver, uint32_t descriptor, ...);
// The method environment that implements interface method number (the
// program-wide number of the interface method) for receiver, found through
// its VTable's interface bindings: null raises TypeError 1009, a number the
// receiver's class does not implement TypeError 1006 naming "value". The
// caller enters it with the receiver and its arguments in native form
// (callInterface in CompiledHelpers.h).
MethodEnv* aotInterfaceMethod(MethodEnv* env, ScriptObject* receiver, uint32_t number);
// receiver.toString(...) of a Number: the list describes the receiver (one
// Number) and nothing else.
Atom aotCallNumberMethodFixed(MethodEnv* env, double receiver, va_list args);
Atom aotCallNumberMethodFixedV(MethodEnv* env, double receiver, ...);

// Calls a function value: TypeError 1006 naming "value" when the callee is
// not a non-null object. The first described value is the receiver.
Atom aotCallValue(MethodEnv* env, Atom callee, uint32_t descriptor, ...);
Atom aotCallValueOnObject(MethodEnv* env, ScriptObject* callee, uint32_t descriptor, ...);

// Invokes a method environment with a described list (the receiver first).
// A compiled method gets its words from marshalArgsFromTypedList; any other
// method is called with the list as Atoms (ArgumentError 1063 for a count
// its signature does not take). The Atom member boxes the result by the
// method's declared return type; the Void member answers a compiled
// method's native result (a Number boxed) and for other methods boxes only
// Number, int and uint results, giving the others in their native form.
uintptr_t aotInvokeEnvPackedVoid(MethodEnv* callee, uint32_t descriptor, va_list args);
// The words of a compiled callee from a described list (the marshaller of
// the compiled-method invokers); answers the result conversion expected
// needs.
inline ResultConversion packPackedArgs(MethodEnv* callee, Traits* expected, uint32_t descriptor, va_list args,
                                       uint64_t* words)
{
    return marshalArgsFromTypedList(callee, expected, descriptor, args, words);
}
Atom aotInvokeEnvPackedAtom(MethodEnv* callee, uint32_t descriptor, va_list args);

// Stores the callee of an arguments object: the bound method of env and the
// receiver for a method of a class, the function object of a function
// closure; the "callee" property is not enumerable.
void aotSetArgumentsCallee(MethodEnv* env, ScriptObject* arguments, Atom receiver);

// ---- Construction

// new constructor(...): TypeError 1007 when it is not a non-null object.
Atom aotConstruct(MethodEnv* env, Atom constructor, uint32_t descriptor, ...);
// The same with the fixed list (*, uint): the constructor's receiver slot
// and one uint.
Atom aotConstructWithUint(MethodEnv* env, Atom constructor, ...);
// new of the property name of the first described value (TypeError
// 1009/1010 for a null or undefined one, 1007 for a non-constructor, 1064
// for a method): the new object's address.
ScriptObject* aotConstructProperty(MethodEnv* env, const Multiname* name, uint32_t descriptor, ...);
ScriptObject* aotConstructPropertyTyped(MethodEnv* env, const Multiname* name, const uint8_t* typeString, ...);
// The same for the fixed public name "Array".
ScriptObject* aotConstructPropertyFixedName(MethodEnv* env, uint32_t descriptor, ...);
// new Object() and new Number() on receiver's property, without arguments.
Atom aotConstructPropertyNoArgs(MethodEnv* env, Atom receiver);
double aotConstructPropertyNoArgsAsNumber(MethodEnv* env, Atom receiver);
// new QName(ns, localName) on receiver's property: the object when it is a
// QName, else null.
ScriptObject* aotNewQName(MethodEnv* env, Atom receiver, Namespace* ns, String* localName);
// factory.<typeArgument>: TypeError 1127 when factory is not a non-null
// object; the specialised class object.
ScriptObject* aotApplyType(MethodEnv* env, Atom factory, Atom typeArgument);

}  // namespace tolvane
