// What the compiled bodies of the test movies' script blocks do where a
// compiler would emit an instruction: the base class's constructor, a
// late-bound read, write and call of a public property, an API class by its
// qualified name and its construction, a string constant, and a value
// printed as script prints it.
#pragma once

#include "api/toplevel/PlayerToplevel.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringBuffer.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace tolvane::aot::bodycalls {

// super(): the base class's constructor on the same receiver.
inline void constructBase(ScriptObject* self, MethodEnv* env)
{
    VTable* base = env->vtable()->baseVTable;
    Atom argv[1] = {self->toAtom()};
    base->initEnvironment->invoke(0, argv);
}

inline PlayerToplevel* toplevelOf(MethodEnv* env)
{
    return PlayerToplevel::of(env->toplevel());
}

// object.name (TypeError 1009 for a value that is not an object).
inline Atom readOf(MethodEnv* env, Atom object, const char* name)
{
    PlayerToplevel* toplevel = toplevelOf(env);
    if (!isNonNullObject(object))
        toplevel->throwTypeError(1009);
    return toplevel->getPublicProperty(atomToObject(object), name);
}

// object.name(args...): the property read, then called on the object
// (TypeError 1006 when it is no function).
inline Atom callOf(MethodEnv* env, Atom object, const char* name, std::initializer_list<Atom> args)
{
    const Atom function = readOf(env, object, name);
    if (!isNonNullObject(function))
        toplevelOf(env)->throwTypeError(1006);
    std::vector<Atom> argv{object};
    argv.insert(argv.end(), args.begin(), args.end());
    return atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
}

// object.name = value (TypeError 1009 for a value that is not an object).
inline void writeOf(MethodEnv* env, Atom object, const char* name, Atom value)
{
    if (!isNonNullObject(object))
        toplevelOf(env)->throwTypeError(1009);
    toplevelOf(env)->setPublicProperty(atomToObject(object), name, value);
}

// The API class of the qualified name ("zinth.net.Responder").
inline Atom apiClass(MethodEnv* env, const char* qualifiedName)
{
    PlayerToplevel* toplevel = toplevelOf(env);
    return toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                             coreOf(env)->internConstantCString(qualifiedName));
}

// new cls(args...).
inline Atom construct(Atom cls, std::initializer_list<Atom> args)
{
    std::vector<Atom> argv{cls};
    argv.insert(argv.end(), args.begin(), args.end());
    return atomToObject(cls)->construct(static_cast<int32_t>(args.size()), argv.data());
}

inline Atom textAtom(MethodEnv* env, const char* text)
{
    return coreOf(env)->newStringFromUtf8CString(text)->toAtom();
}

inline std::string printedOf(MethodEnv* env, Atom value)
{
    StringBuffer buffer(coreOf(env));
    buffer.writeString(coreOf(env)->atomToString(value));
    return std::string(buffer.c_str());
}

}  // namespace tolvane::aot::bodycalls
