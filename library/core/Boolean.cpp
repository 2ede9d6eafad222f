// The compiled methods of Boolean: its constructor, its AS3 methods and the
// functions of Boolean.prototype (the class initialiser is generated).
#include "library/core/BlockNames.h"
#include "library/core/CoreBodies.h"

#include "vm/values/errors/ErrorClass.h"
#include "vm/values/numbers/NumberClasses.h"

namespace tolvane::aot::builtin {

namespace {

// The class of a script global found through a lazily resolved name.
Atom classOfGlobal(MethodEnv* env, uint32_t lazyName, const char* name)
{
    return getProperty(env, lazyGlobal(env, &kAbcInfo, lazyName)->toAtom(), nameOf(env, name));
}

// Error.throwError(TypeError, 1004, text): the prototype function was called
// on something that is no Boolean.
[[noreturn]] void throwIncompatible(MethodEnv* env, uint32_t errorName, uint32_t typeErrorName, uint32_t text)
{
    const Atom error = classOfGlobal(env, errorName, "Error");
    const Atom args[] = {lazyString(env, &kAbcInfo, text)->toAtom()};
    callThrowError(env, error, classOfGlobal(env, typeErrorName, "TypeError"), 1004, args, 1);
}

// Whether this is Boolean.prototype itself (the class object taken from the
// toplevel; a missing one is the null-receiver error).
bool isBooleanPrototype(MethodEnv* env, Atom self)
{
    ClassClosure* cls = env->toplevel()->booleanClass;
    if (!cls)
        throwNullReceiverError(env->toplevel());
    return coreOf(env)->strictEquals(self, cls->get_prototype()) == kTrueAtom;
}

}  // namespace

// The class object is the toplevel's Boolean class.
void Boolean::classHook(::tolvane::BooleanClass* self)
{
    self->toplevel()->booleanClass = self;
}

Atom Boolean::iinit(bool self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The value of a new Boolean is set by the class's construction; the
    // argument is not read here.
    runObjectConstructor(self ? kTrueAtom : kFalseAtom);
    return kUndefinedAtom;
}

::tolvane::String* Boolean::toString(bool self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return nameOf(env, self ? "true" : "false");
}

bool Boolean::valueOf(bool self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return self;
}

::tolvane::String* Boolean::prototype::toString(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (isBooleanPrototype(env, self))
        return lazyString(env, &kAbcInfo, lazy::prototype_toString_0);
    if (!isBooleanAtom(self))
        throwIncompatible(env, lazy::prototype_toString_3, lazy::prototype_toString_4, lazy::prototype_toString_2);
    return lazyString(env, &kAbcInfo, booleanOf(env, self) ? lazy::prototype_toString_1 : lazy::prototype_toString_0);
}

Atom Boolean::prototype::valueOf(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (isBooleanPrototype(env, self))
        return kFalseAtom;
    if (!isBooleanAtom(self))
        throwIncompatible(env, lazy::prototype_valueOf_1, lazy::prototype_valueOf_2, lazy::prototype_valueOf_0);
    return self;
}

}  // namespace tolvane::aot::builtin
