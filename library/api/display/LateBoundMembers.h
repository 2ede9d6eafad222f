// Late-bound reads and calls of a public member of any object, the `is` test
// against a class or interface of the API block, and a method of the block
// bound to a receiver: what compiled members use on objects whose class they
// do not know (a file promise, its stream, a listener target).
#pragma once

#include "api/toplevel/PlayerToplevel.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tolvane::aot::api {

// The null-receiver TypeError and the not-a-function one.
inline constexpr int32_t kLateBoundNullObject = 1009;
inline constexpr int32_t kLateBoundNotAFunction = 1006;

// The `is` test against a class or interface of a pool (the API block's or
// the builtin one's), by its index there.
inline bool isOfPoolClass(MethodEnv* env, PoolObject* pool, Atom value, uint32_t classIndex)
{
    if (!isNonNullObject(value) || !pool)
        return false;
    Traits* cls = pool->classAt(classIndex);
    return cls && cls->itraits() && isType(env, cls->itraits(), value);
}

inline bool isOfApiClass(MethodEnv* env, Atom value, uint32_t classIndex)
{
    return isOfPoolClass(env, env->method()->pool(), value, classIndex);
}

inline bool isOfBuiltinClass(MethodEnv* env, Atom value, uint32_t classIndex)
{
    return isOfPoolClass(env, env->toplevel()->core()->builtinPool, value, classIndex);
}

// value as the block's class or interface: the value, or null.
inline Atom asApiClass(MethodEnv* env, Atom value, uint32_t classIndex)
{
    return isOfApiClass(env, value, classIndex) ? value : kNullObjectAtom;
}

inline Atom readPublicMember(MethodEnv* env, Atom object, const char* name)
{
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    if (!isNonNullObject(object))
        toplevel->throwTypeError(kLateBoundNullObject);
    return toplevel->getPublicProperty(atomToObject(object), name);
}

// object.name(args...): TypeError 1009 on a null object, 1006 when the
// member is no function.
inline Atom callPublicMember(MethodEnv* env, Atom object, const char* name, std::initializer_list<Atom> args)
{
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    const Atom function = readPublicMember(env, object, name);
    if (!isNonNullObject(function))
        toplevel->throwTypeError(kLateBoundNotAFunction);
    std::vector<Atom> argv{object};
    argv.insert(argv.end(), args.begin(), args.end());
    return atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
}

// The block's method of the index bound to receiver, as a listener is; two
// such closures of one method and receiver are the same listener.
inline Atom boundBlockMethod(MethodEnv* env, uint32_t methodIndex, ScriptObject* receiver)
{
    auto* closures = static_cast<MethodClosureClass*>(env->toplevel()->methodClosureClass.value());
    MethodEnv* handlerEnv = env->abcEnv()->getMethod(methodIndex);
    return closures && handlerEnv ? closures->createBound(handlerEnv, receiver->toAtom())->toAtom()
                                  : kNullObjectAtom;
}

}  // namespace tolvane::aot::api
