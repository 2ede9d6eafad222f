/*
 * Boxes native operands, hands them to the core's operators and turns the answers back into native
 * values. The comparisons reach the core through coreOf and reduce its Atom answer to 1 or 0. The
 * object coercions all meet in aotCoerceToTraits, which settles null and undefined first, then a
 * missing type, then the kinds atomKindAccepts admits, and leaves the rest to Toplevel::coerce.
 */
#include "vm/compiled/CompiledConversions.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/strings/String.h"

namespace tolvane {

Atom intToAtom(AvmCore* core, int32_t value)
{
    return core->intToAtom(value);
}

Atom uintToAtom(AvmCore* core, uint32_t value)
{
    return core->uintToAtom(value);
}

Atom doubleToAtom(AvmCore* core, double value)
{
    return core->doubleToAtom(value);
}

AvmCore* coreOf(MethodEnv* env)
{
    return env->method()->pool()->core();
}

namespace {

// The core's lessThan has a third, undecided answer besides true and false, so everything but
// kTrueAtom counts as 0.
int32_t isTrue(Atom result)
{
    return result == kTrueAtom ? 1 : 0;
}

}  // namespace

int32_t aotAtomLessThanInt(MethodEnv* env, Atom a, int32_t i)
{
    AvmCore* core = coreOf(env);
    return isTrue(core->lessThan(a, core->intToAtom(i)));
}

// The Atom comes first in the parameters, yet the int is the left operand: a = 5 with i = 3 asks 3
// < 5 and gives 1.
int32_t aotIntLessThanAtom(MethodEnv* env, Atom a, int32_t i)
{
    return aotIntFirstLessThanAtom(env, i, a);
}

int32_t aotIntFirstLessThanAtom(MethodEnv* env, int32_t i, Atom a)
{
    AvmCore* core = coreOf(env);
    return isTrue(core->lessThan(core->intToAtom(i), a));
}

int32_t aotUintLessThanAtom(MethodEnv* env, uint32_t u, Atom a)
{
    AvmCore* core = coreOf(env);
    // Boxing as uint matters above the int range: 3000000000 taken as an int32_t would be
    // -1294967296 and compare as negative.
    return isTrue(core->lessThan(core->uintToAtom(u), a));
}

int32_t aotAtomNotLessThanInt(MethodEnv* env, Atom a, int32_t i)
{
    AvmCore* core = coreOf(env);
    // Not the negation of aotAtomLessThanInt: for a = NaN and i = 3 both answer 0, while a = 5
    // gives 1 here.
    return core->lessThan(a, core->intToAtom(i)) == kFalseAtom ? 1 : 0;
}

int32_t aotAtomEqualsInt(MethodEnv* env, Atom a, int32_t i)
{
    AvmCore* core = coreOf(env);
    return isTrue(core->looseEquals(a, core->intToAtom(i)));
}

int32_t aotIntEqualsAtom(MethodEnv* env, int32_t i, Atom a)
{
    AvmCore* core = coreOf(env);
    return isTrue(core->looseEquals(core->intToAtom(i), a));
}

int32_t aotAtomStrictEqualsInt(MethodEnv* env, Atom a, int32_t i)
{
    AvmCore* core = coreOf(env);
    return isTrue(core->strictEquals(a, core->intToAtom(i)));
}

int32_t aotAtomStrictEqualsUint(MethodEnv* env, Atom a, uint32_t u)
{
    AvmCore* core = coreOf(env);
    return isTrue(core->strictEquals(a, core->uintToAtom(u)));
}

int32_t aotAtomStrictEqualsNumber(MethodEnv* env, Atom a, double d)
{
    AvmCore* core = coreOf(env);
    return isTrue(core->strictEquals(a, core->doubleToAtom(d)));
}

bool atomKindAccepts(Atom value, const Traits* type)
{
    const uintptr_t index = atomIsNull(value) ? 0 : atomKind(value);
    return kAtomAcceptanceMasks[index] & builtinTypeBit(static_cast<BuiltinType>(type->builtinCode()));
}

void* aotCoerceToTraits(MethodEnv* env, Traits* type, Atom value)
{
    // Tested before type, so a null or undefined value gives null even when the target class does
    // not exist yet.
    if (value <= kUndefinedAtom)
        return nullptr;
    Toplevel* toplevel = env->toplevel();
    // This has to leave by raising, because atomKindAccepts below dereferences type.
    if (!type)
        toplevel->throwTypeErrorArgs2(kCheckTypeFailedError, coreOf(env)->formatAtom(value), nullptr);
    if (atomKindAccepts(value, type))
        return atomPointer(value);
    return atomPointer(toplevel->coerce(value, type));
}

namespace {

Traits* builtinInstanceType(MethodEnv* env, BuiltinType code)
{
    // Builtin codes count from 1 and the table from 0. The entry may still be null, which
    // aotCoerceToTraits treats as a missing target.
    return static_cast<Traits*>(coreOf(env)->builtinTraits[code - 1]);
}

}  // namespace

void* aotCoerceToCachedType(MethodEnv* env, Atom value)
{
    return aotCoerceToTraits(env, builtinInstanceType(env, kBuiltinArray), value);
}

void* aotCoerceToCachedType2(MethodEnv* env, Atom value)
{
    return aotCoerceToTraits(env, builtinInstanceType(env, kBuiltinNamespace), value);
}

bool aotIsType(MethodEnv*, Traits* type, Atom value)
{
    return type && atomIsOfType(value, type);
}

Atom aotAsType(MethodEnv* env, Traits* type, Atom value)
{
    return aotIsType(env, type, value) ? value : kNullObjectAtom;
}

String* aotAddStringNumber(AvmCore* core, Toplevel*, String* s, double d)
{
    // A null s must become the string "null" here: with d = 1.5 the sum is "null1.5", whereas
    // adding a null Atom would give the number 1.5 and the cast to String below would not hold.
    const Atom left = s ? s->toAtom() : core->knull->toAtom();
    return static_cast<String*>(atomPointer(core->add(left, core->doubleToAtom(d))));
}

}  // namespace tolvane
