// What the hand-written bodies of the core block share: the AS3 and public
// names they call and write, the direct calls of the block's own methods,
// and the closures they install on prototypes.
#pragma once

#include "builtin.ids.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/BuiltinType.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ObjectClass.h"

namespace tolvane::aot::builtin {

// The builtin AS3 namespace, as the loader interns the block's own.
inline ::tolvane::Namespace* as3Namespace(MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    return core->internNamespace(
        core->newNamespace(core->internConstantCString(kAS3NamespaceUri), ::tolvane::Namespace::kPublic, core->activeApiVersion));
}

// The environment through which a body calls another method of the block
// directly.
inline MethodEnv* directCallEnv(uint32_t methodIndex)
{
    return (*kAbcInfo.abcEnvCell)->methodForDirectCall(methodIndex);
}

// The class object Object of env's toplevel, whose natives the prototype
// functions call.
inline ObjectClass* objectClassOf(MethodEnv* env)
{
    return static_cast<ObjectClass*>(static_cast<ClassClosure*>(env->toplevel()->objectClass));
}

// The builtin class of a class index in env's toplevel.
inline ClassClosure* builtinClassOf(MethodEnv* env, uint32_t classIndex)
{
    return env->toplevel()->builtinClass(classIndex);
}

// The String a name argument becomes: null for undefined and null, else the
// core's string conversion.
inline ::tolvane::String* nameArgument(MethodEnv* env, Atom value)
{
    return atomIsNull(value) || isUndefinedAtom(value) ? nullptr : stringOf(env, value);
}

// prototype[name] = value, a late-bound write with the public name.
inline void writePrototypeProperty(MethodEnv* env, Atom prototype, const char* name, Atom value)
{
    const Multiname property(coreOf(env)->publicNamespaceForCurrentApi(), nameOf(env, name));
    aotSetPropertyOfAtomToAtom(env->toplevel(), &property, prototype, value);
}

// prototype[name] read late-bound with the public name.
inline Atom readPrototypeProperty(MethodEnv* env, ScriptObject* prototype, const char* name)
{
    const Multiname property(coreOf(env)->publicNamespaceForCurrentApi(), nameOf(env, name));
    return aotGetPropertyOfAtom(env->toplevel(), &property, prototype ? prototype->toAtom() : kNullObjectAtom);
}

// A closure of method methodIndex over the given scopes (outermost first,
// none of a known type), its definition recorded in cell.
inline FunctionObject* newClosure(MethodEnv* env, Traits** cell, const Atom* scopes, uint32_t scopeCount,
                                  uint32_t methodIndex)
{
    Traits** const scopeTypes[] = {nullptr, nullptr};
    return aotNewFunction(env, cell, scopeTypes, scopeCount, 0, scopes, methodIndex);
}

// value coerced to the instance type of a builtin class: null for null and
// undefined, TypeError 1034 for a value of another type.
template <class Native>
Native* coerceToBuiltin(MethodEnv* env, BuiltinType type, Atom value)
{
    auto* traits = static_cast<Traits*>(coreOf(env)->builtinTraits[type - 1]);
    return static_cast<Native*>(aotCoerceToTraits(env, traits, value));
}

// Object's constructor run on receiver, as a base class's constructor.
inline void runObjectConstructor(Atom receiver)
{
    Object::iinit(receiver, directCallEnv(Object::kIinit));
}

}  // namespace tolvane::aot::builtin
