/*
 * Carries out calls and constructions for compiled code, whose arguments arrive as a variadic list
 * described by type codes, with the receiver first. A property call looks up the receiver's
 * binding; a method binding goes to the aotInvokeEnvPacked functions, which enter a callee
 * compiled ahead with converted words and hand other callees Atoms. invokeCompiled records a
 * method's call shape, and later calls go through invokeCompiledByShape without reading the
 * signature. Other bindings, plain values and constructions work on Atoms. Functions ending in V
 * open the list for the va_list form of the same name.
 */
#include "vm/compiled/CompiledCalls.h"

#include "vm/abc/ArgumentCoercion.h"
#include "vm/abc/ArgumentPacking.h"
#include "vm/abc/CompiledInvokers.h"
#include "vm/compiled/CompiledConversions.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/DescribedAtoms.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/ExecMgrConversions.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/String.h"

#include <cassert>

namespace tolvane {

namespace {

// The fixed lists of the fixed members.
constexpr uint32_t kOneNumber = uint32_t{kArgNumber} << 28;
// Type codes are four bits wide and start at the top: the first at bit 28, the second at bit 24.
// The first describes the receiver, so this stands for a receiver of any type and one uint
// argument.
constexpr uint32_t kAnyAndUint = uint32_t{kArgAny} << 28 | uint32_t{kArgUint} << 24;

// TypeError 1010 for undefined, 1009 for the null Atoms.
void checkReceiver(Toplevel* toplevel, Atom receiver)
{
    // The null Atoms have lower values than kUndefinedAtom, so one comparison lets through
    // everything that is neither null nor undefined.
    if (receiver > kUndefinedAtom)
        return;
    toplevel->throwTypeError(receiver == kUndefinedAtom ? kConvertUndefinedToObjectError
                                                        : kConvertNullToObjectError);
}

Traits* returnTypeOf(MethodEnv* env)
{
    return env->method()->getSignature()->returnTraits();
}

// A compiled callee entered with its words from the list. expected null
// asks for an Atom; the declared type asks for the native result. A Number
// result is boxed either way.
// The words of a call with up to eight arguments stay on the machine stack
// (receiver, arguments, the rest triple and the environment).
constexpr uint64_t kInlineWords = 1 + 8 + 3 + 1;

uintptr_t enterCompiledWith(MethodEnv* callee, Traits* expected, Traits* declared, uint32_t descriptor,
                            va_list args, uint64_t* words)
{
    MethodInfo* method = callee->method();
    // The list's first type is the receiver's, so three types mean two arguments.
    const int32_t argc = static_cast<int32_t>(packedTypeCount(descriptor)) - 1;
    // A Number body returns a double, which a calling convention may hand over in a different
    // register from a word. It must therefore be entered through AotNumberEntry; the other shape
    // would read the wrong result.
    if (Traits::builtinCodeOf(declared) == kBuiltinNumber) {
        packPackedArgs(callee, declared, descriptor, args, words);
        const double result = reinterpret_cast<AotNumberEntry>(method->nativeHandler())(callee, argc, words);
        return coreOf(callee)->doubleToAtom(result);
    }
    const ResultConversion conversion = packPackedArgs(callee, expected, descriptor, args, words);
    const uintptr_t result = reinterpret_cast<AotEntry>(method->nativeHandler())(callee, argc, words);
    if (conversion != ResultConversion::kWord)
        return result;
    // An Atom is asked for: the declared type's native word boxed.
    if (!expected)
        return boxWordResult(coreOf(callee), declared, result);
    return convertResult(result, expected, callee);
}

constexpr uint32_t kCallsRestOrArguments = MethodInfo::kNeedArguments | MethodInfo::kNeedRest;

// Whether the callee's recorded call shape serves a call from a list: a
// method that asks for a rest or arguments Array has its words made from an
// invocation area.
bool takesRecordedShape(const MethodInfo* method)
{
    return method->directCallShape().ready && !(method->flags() & kCallsRestOrArguments);
}

// A compiled callee entered with its words converted by its recorded call
// shape: the signature is not read. atomResult asks for an Atom (boxed by
// the return type's code); otherwise the native result comes back as it is.
// A Number result is boxed either way.
uintptr_t invokeCompiledByShape(MethodEnv* callee, uint32_t descriptor, va_list args, bool atomResult)
{
    MethodInfo* method = callee->method();
    const MethodInfo::DirectCallShape& shape = method->directCallShape();
    const int32_t argc = static_cast<int32_t>(packedTypeCount(descriptor)) - 1;
    // With one required and three declared parameters, 0 arguments throw, 1 to 3 pass, and 4 pass
    // only when extra arguments are allowed.
    if (argc < shape.requiredCount || (argc > shape.paramCount && !shape.allowExtraArgs)) [[unlikely]]
        callee->throwArgumentCountError(argc);
    // Sized for the largest recorded shape and not for this method, so the words can stay on the
    // machine stack without a look at the signature. The false leaves out the rest triple, which
    // takesRecordedShape has ruled out.
    uint64_t words[CompiledEntry::slotCount(MethodInfo::DirectCallShape::kMaxParams, false) + 1];
    packTypedArgsByShape(words, descriptor, argc, callee, args);
    const auto returnCode = static_cast<BuiltinType>(shape.returnCode);
    if (returnCode == kBuiltinNumber) {
        const double result = reinterpret_cast<AotNumberEntry>(method->nativeHandler())(callee, argc, words);
        return coreOf(callee)->doubleToAtom(result);
    }
    const uintptr_t result = reinterpret_cast<AotEntry>(method->nativeHandler())(callee, argc, words);
    if (!atomResult)
        return result;
    // An int result in the integer Atom range, the common case, in line.
    if (returnCode == kBuiltinInt && fitsIntegerAtom(slotInt(result)))
        return integerToAtom(slotInt(result));
    return boxWordResultOfCode(coreOf(callee), returnCode, result);
}

// A compiled callee entered with its words from the list. expected null
// asks for an Atom; the declared type asks for the native result. A Number
// result is boxed either way. A call once the signature is resolved
// records the call shape, which later calls take.
uintptr_t invokeCompiled(MethodEnv* callee, Traits* expected, uint32_t descriptor, va_list args)
{
    // The area of compiledArgAreaSize, from the one signature read.
    MethodInfo* method = callee->method();
    const MethodSignature* signature = method->getSignature();
    // The shape is recorded before the body is entered, so a recursive call can already take the
    // shorter way. Methods with a rest or arguments Array are left out, since takesRecordedShape
    // would refuse them anyway.
    if (method->isResolved() && !(method->flags() & kCallsRestOrArguments))
        recordDirectCallShape(method, signature);
    Traits* declared = signature->returnTraits();
    const bool restTriple = (method->flags() & (MethodInfo::kNeedArguments | MethodInfo::kNeedRest)) != 0;
    // One word is added for the environment. The count is widened to 64 bits first, so neither the
    // addition nor the byte size can wrap.
    const uint64_t bytes =
        (uint64_t{CompiledEntry::slotCount(static_cast<uint32_t>(signature->paramCount()), restTriple)} + 1) *
        sizeof(uint64_t);
    // kInlineWords is 13, so up to 104 bytes stay on the machine stack. A larger call takes an
    // ArgumentArea, which lives until the callee has returned.
    if (bytes <= kInlineWords * sizeof(uint64_t)) {
        uint64_t words[kInlineWords];
        return enterCompiledWith(callee, expected, declared, descriptor, args, words);
    }
    ArgumentArea words(callee->toplevel(), bytes);
    return enterCompiledWith(callee, expected, declared, descriptor, args, words.slots());
}

// The way to a callee that was not compiled ahead: the list becomes an Atom array with the
// receiver first, which argc does not count.
Atom invokeWithAtoms(MethodEnv* callee, uint32_t descriptor, va_list args)
{
    DescribedAtoms list(callee, descriptor, args);
    return callee->invoke(list.argc(), list.atoms());
}

// The property call of both result forms: a method binding invokes the
// method's environment with the list (native answers the Void form), any
// other binding goes to the core with the list as Atoms.
uintptr_t callProperty(MethodEnv* env, const Multiname* name, Atom receiver, uint32_t descriptor, va_list args,
                       bool native)
{
    Toplevel* toplevel = env->toplevel();
    // Checked first, so that vtableOfAtom is not asked for the vtable of null or undefined.
    checkReceiver(toplevel, receiver);
    VTable* vtable = toplevel->vtableOfAtom(receiver);
    const uint32_t binding = toplevel->getBinding(vtable->traits, name);
    if (bindingKind(binding) == kBindMethod) {
        // The method comes from the receiver's own vtable, so an override in a subclass is the one
        // called.
        MethodEnv* callee = vtable->methodEnv(bindingIndex(binding));
        return native ? aotInvokeEnvPackedVoid(callee, descriptor, args)
                      : aotInvokeEnvPackedAtom(callee, descriptor, args);
    }
    // native plays no part from here on: what callPropertyWithBinding returns goes back as it is.
    // The binding found above is passed along with the vtable.
    DescribedAtoms list(env, descriptor, args);
    return toplevel->callPropertyWithBinding(receiver, name, list.argc(), list.atoms(), vtable, binding);
}

Atom callPropertyAtom(MethodEnv* env, const Multiname* name, Atom receiver, uint32_t descriptor, va_list args)
{
    return callProperty(env, name, receiver, descriptor, args, false);
}

Atom callValue(MethodEnv* env, Atom callee, uint32_t descriptor, va_list args)
{
    // Tested before the list is read, so a value that cannot be called throws without any argument
    // being converted.
    if (!isNonNullObject(callee))
        env->toplevel()->throwTypeErrorWithName(kCallOfNonFunctionError, "value");
    DescribedAtoms list(env, descriptor, args);
    return atomToObject(callee)->call(list.argc(), list.atoms());
}

Atom construct(MethodEnv* env, Atom constructor, uint32_t descriptor, va_list args)
{
    DescribedAtoms list(env, descriptor, args);
    if (!isNonNullObject(constructor))
        env->toplevel()->throwTypeError(kConstructOfNonFunctionError);
    return atomToObject(constructor)->construct(list.argc(), list.atoms());
}

Atom constructProperty(MethodEnv* env, const Multiname* name, const DescribedAtoms& list)
{
    Toplevel* toplevel = env->toplevel();
    // The object on which the property is looked up is the first entry of the list, so it needs no
    // parameter of its own.
    const Atom receiver = list.receiver();
    checkReceiver(toplevel, receiver);
    return toplevel->constructProperty(name, list.argc(), list.atoms(), toplevel->vtableOfAtom(receiver));
}

// Construction on a fixed public name with the receiver alone.
Atom constructNamedNoArgs(MethodEnv* env, const char* className, Atom receiver)
{
    AvmCore* core = coreOf(env);
    const Multiname name(core->publicNamespaceForCurrentApi(), core->internConstantCString(className));
    Toplevel* toplevel = env->toplevel();
    checkReceiver(toplevel, receiver);
    Atom argv[1] = {receiver};
    return toplevel->constructProperty(&name, 0, argv, toplevel->vtableOfAtom(receiver));
}

ScriptObject* scriptObjectOrNull(Atom value)
{
    // A construction may yield a value that is no object. Such a value and null both become a null
    // pointer, so a caller must test the result.
    return isNonNullObject(value) ? atomToObject(value) : nullptr;
}

}  // namespace

// ---- Calls

uintptr_t aotCallPropertyVoid(MethodEnv* env, const Multiname* name, Atom receiver, uint32_t descriptor,
                              va_list args)
{
    return callProperty(env, name, receiver, descriptor, args, true);
}

// The result is kept until after va_end, which must run in the function that called va_start, once
// the callee has read the list. The other V functions follow the same order.
uintptr_t aotCallPropertyVoidV(MethodEnv* env, const Multiname* name, Atom receiver, uint32_t descriptor, ...)
{
    va_list args;
    va_start(args, descriptor);
    const uintptr_t result = aotCallPropertyVoid(env, name, receiver, descriptor, args);
    va_end(args);
    return result;
}

Atom aotCallPropertyAtom(MethodEnv* env, const Multiname* name, Atom receiver, uint32_t descriptor, va_list args)
{
    return callPropertyAtom(env, name, receiver, descriptor, args);
}

Atom aotCallPropertyAtomV(MethodEnv* env, const Multiname* name, Atom receiver, uint32_t descriptor, ...)
{
    va_list args;
    va_start(args, descriptor);
    const Atom result = callPropertyAtom(env, name, receiver, descriptor, args);
    va_end(args);
    return result;
}

Atom aotCallPropertyOnObject(MethodEnv* env, const Multiname* name, ScriptObject* receiver, uint32_t descriptor,
                             va_list args)
{
    if (!receiver)
        throwNullReceiverError(env->toplevel());
    return callPropertyAtom(env, name, receiver->toAtom(), descriptor, args);
}

Atom aotCallPropertyOnObjectV(MethodEnv* env, const Multiname* name, ScriptObject* receiver, uint32_t descriptor,
                              ...)
{
    va_list args;
    va_start(args, descriptor);
    const Atom result = aotCallPropertyOnObject(env, name, receiver, descriptor, args);
    va_end(args);
    return result;
}

// The name is fixed, but the method is still looked up on the receiver, so a subclass's own push
// is honoured. The result takes the Void form.
uintptr_t aotCallPropertyOnObjectVoidFixed(MethodEnv* env, ScriptObject* receiver, uint32_t descriptor, va_list args)
{
    if (!receiver)
        throwNullReceiverError(env->toplevel());
    AvmCore* core = coreOf(env);
    // The check is gone in builds with NDEBUG, so a caller must make sure that the core has
    // started.
    assert(core->as3Namespace && "the fixed name lives in the started core's AS3 namespace");
    const Multiname push(core->as3Namespace, core->internConstantCString("push"));
    return callProperty(env, &push, receiver->toAtom(), descriptor, args, true);
}

uintptr_t aotCallPropertyOnObjectVoidFixedV(MethodEnv* env, ScriptObject* receiver, uint32_t descriptor, ...)
{
    va_list args;
    va_start(args, descriptor);
    const uintptr_t result = aotCallPropertyOnObjectVoidFixed(env, receiver, descriptor, args);
    va_end(args);
    return result;
}

MethodEnv* aotInterfaceMethod(MethodEnv* env, ScriptObject* receiver, uint32_t number)
{
    Toplevel* toplevel = env->toplevel();
    if (!receiver)
        throwNullReceiverError(toplevel);
    VTable* vtable = receiver->vtable;
    const VTable::InterfaceBindings bindings = vtable->interfaceBindings;
    const int32_t dispId = bindings ? bindings(static_cast<int32_t>(number)) : -1;
    // Dispatch ids count from 1: id 3 reads slot 2. An id of 0 would wrap to 0xFFFFFFFF when
    // reduced by one, so it is refused along with the negative ones.
    if (dispId <= 0)
        toplevel->throwTypeErrorWithName(kCallOfNonFunctionError, "value");
    // Disp id d is the d-th method slot.
    return vtable->methodEnv(static_cast<uint32_t>(dispId) - 1);
}

// Calls the method named by ktoString on a Number. The boxed receiver serves the property lookup;
// kOneNumber describes a list whose one entry is the receiver again, as a double, so no argument
// is passed.
Atom aotCallNumberMethodFixed(MethodEnv* env, double receiver, va_list args)
{
    AvmCore* core = coreOf(env);
    const Multiname name(core->publicNamespaceForCurrentApi(), core->ktoString);
    return callPropertyAtom(env, &name, core->doubleToAtom(receiver), kOneNumber, args);
}

Atom aotCallNumberMethodFixedV(MethodEnv* env, double receiver, ...)
{
    va_list args;
    // va_start needs a last named parameter whose type default promotion leaves alone; double is
    // one, float would not be.
    va_start(args, receiver);
    const Atom result = aotCallNumberMethodFixed(env, receiver, args);
    va_end(args);
    return result;
}

Atom aotCallValue(MethodEnv* env, Atom callee, uint32_t descriptor, ...)
{
    va_list args;
    va_start(args, descriptor);
    const Atom result = callValue(env, callee, descriptor, args);
    va_end(args);
    return result;
}

Atom aotCallValueOnObject(MethodEnv* env, ScriptObject* callee, uint32_t descriptor, ...)
{
    va_list args;
    va_start(args, descriptor);
    // A null pointer becomes the null object Atom, which callValue answers with its TypeError.
    const Atom result = callValue(env, callee ? callee->toAtom() : kNullObjectAtom, descriptor, args);
    va_end(args);
    return result;
}

uintptr_t aotInvokeEnvPackedVoid(MethodEnv* callee, uint32_t descriptor, va_list args)
{
    // The recorded shape is tried first because it spares the signature read below.
    if (callee->method()->isCompiledAhead() && takesRecordedShape(callee->method())) [[likely]]
        return invokeCompiledByShape(callee, descriptor, args, false);
    Traits* declared = returnTypeOf(callee);
    if (callee->method()->isCompiledAhead())
        return invokeCompiled(callee, declared, descriptor, args);
    const Atom result = invokeWithAtoms(callee, descriptor, args);
    switch (Traits::builtinCodeOf(declared)) {
    case kBuiltinNumber:
    case kBuiltinInt:
    case kBuiltinUint:
        return result;
    default:
        break;
    }
    ConversionRecord record;
    record.atom = result;
    return static_cast<uintptr_t>(unboxAtom(&record, callee->toplevel(), declared));
}

Atom aotInvokeEnvPackedAtom(MethodEnv* callee, uint32_t descriptor, va_list args)
{
    if (callee->method()->isCompiledAhead()) {
        if (takesRecordedShape(callee->method())) [[likely]]
            return invokeCompiledByShape(callee, descriptor, args, true);
        return invokeCompiled(callee, nullptr, descriptor, args);
    }
    return invokeWithAtoms(callee, descriptor, args);
}

void aotSetArgumentsCallee(MethodEnv* env, ScriptObject* arguments, Atom receiver)
{
    MethodInfo* method = env->method();
    ScriptObject* callee = nullptr;
    // A bound method gets a closure made for this receiver, a function its own function object.
    // The kClosure flag is what allows the cast to FunctionEnv. With neither flag callee stays
    // null and is stored as the null object Atom.
    if (method->flags() & MethodInfo::kBound)
        callee = static_cast<MethodClosureClass*>(env->toplevel()->methodClosureClass.value())->createBound(env, receiver);
    else if (method->flags() & MethodInfo::kClosure)
        callee = static_cast<FunctionEnv*>(env)->functionObject();
    const Atom name = coreOf(env)->kcallee->toAtom();
    arguments->setAtomProperty(name, callee ? callee->toAtom() : kNullObjectAtom);
    // Marked after the property is stored; a for-in loop over the arguments object then does not
    // list callee.
    arguments->setAtomPropertyIsEnumerable(name, false);
}

// ---- Construction

Atom aotConstruct(MethodEnv* env, Atom constructor, uint32_t descriptor, ...)
{
    va_list args;
    va_start(args, descriptor);
    const Atom result = construct(env, constructor, descriptor, args);
    va_end(args);
    return result;
}

// For a constructor called with exactly one uint: the list holds the receiver and that value, and
// no descriptor is passed.
Atom aotConstructWithUint(MethodEnv* env, Atom constructor, ...)
{
    va_list args;
    va_start(args, constructor);
    const Atom result = construct(env, constructor, kAnyAndUint, args);
    va_end(args);
    return result;
}

ScriptObject* aotConstructProperty(MethodEnv* env, const Multiname* name, uint32_t descriptor, ...)
{
    va_list args;
    va_start(args, descriptor);
    // DescribedAtoms must read the whole list while it is constructed, since va_end follows at
    // once and constructProperty works from the Atoms alone.
    DescribedAtoms list(env, descriptor, args);
    va_end(args);
    return scriptObjectOrNull(constructProperty(env, name, list));
}

// Takes the types as a byte string in place of a packed word; once the Atoms are made it works as
// aotConstructProperty does.
ScriptObject* aotConstructPropertyTyped(MethodEnv* env, const Multiname* name, const uint8_t* typeString, ...)
{
    va_list args;
    va_start(args, typeString);
    DescribedAtoms list(env, typeString, args);
    va_end(args);
    return scriptObjectOrNull(constructProperty(env, name, list));
}

ScriptObject* aotConstructPropertyFixedName(MethodEnv* env, uint32_t descriptor, ...)
{
    va_list args;
    va_start(args, descriptor);
    DescribedAtoms list(env, descriptor, args);
    va_end(args);
    AvmCore* core = coreOf(env);
    const Multiname name(core->publicNamespaceForCurrentApi(), core->internConstantCString("Array"));
    return scriptObjectOrNull(constructProperty(env, &name, list));
}

Atom aotConstructPropertyNoArgs(MethodEnv* env, Atom receiver)
{
    return constructNamedNoArgs(env, "Object", receiver);
}

// The constructed value comes back as an Atom and is converted to a double; for the built-in
// Number without arguments that is 0.
double aotConstructPropertyNoArgsAsNumber(MethodEnv* env, Atom receiver)
{
    return coreOf(env)->atomToNumber(constructNamedNoArgs(env, "Number", receiver));
}

ScriptObject* aotNewQName(MethodEnv* env, Atom receiver, Namespace* ns, String* localName)
{
    AvmCore* core = coreOf(env);
    const Multiname name(core->publicNamespaceForCurrentApi(), core->internConstantCString("QName"));
    Toplevel* toplevel = env->toplevel();
    checkReceiver(toplevel, receiver);
    // Null pointers become the null Atom of their own kind, namespace or string, so the
    // constructor still gets two arguments.
    Atom argv[3] = {receiver, ns ? ns->toAtom() : kNullNamespaceAtom,
                    localName ? localName->toAtom() : kNullStringAtom};
    const Atom made = toplevel->constructProperty(&name, 2, argv, toplevel->vtableOfAtom(receiver));
    ScriptObject* object = scriptObjectOrNull(made);
    // The class was found by name, so the object is checked to be a built-in QName; anything else
    // becomes null.
    return object && object->traits()->builtinCode() == kBuiltinQName ? object : nullptr;
}

ScriptObject* aotApplyType(MethodEnv* env, Atom factory, Atom typeArgument)
{
    if (!isNonNullObject(factory))
        env->toplevel()->throwTypeError(kTypeAppOfNonParamTypeError);
    Atom argv[1] = {typeArgument};
    // The result's type test fills the Traits' own caches; no table of
    // specialised types outlives the core.
    ScriptObject* specialised = scriptObjectOrNull(atomToObject(factory)->applyTypeArgs(1, argv));
    if (specialised) {
        // Built-in codes count from 1, so the Traits of a code sit at the code minus one. The
        // answer of subtypeOf is not used.
        if (const auto* classType = coreOf(env)->builtinTraits[kBuiltinClass - 1])
            specialised->traits()->subtypeOf(static_cast<const Traits*>(classType));
    }
    return specialised;
}

}  // namespace tolvane
