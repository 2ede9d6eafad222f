#include "vm/objects/FunctionObject.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/ExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/ScopeChain.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"

namespace tolvane {

FunctionObject::FunctionObject(VTable* vtable, MethodEnv* env) : ClassClosure(vtable)
{
    m_callEnv = env;
}

FunctionObject::~FunctionObject()
{
    m_callEnv = nullptr;
}

FunctionObject* FunctionObject::create(VTable* vtable, MethodEnv* env)
{
    return createSized<FunctionObject>(vtable, env);
}

Atom FunctionObject::coerceThisArgument(Atom receiver)
{
    if (atomIsNull(receiver) || isUndefinedAtom(receiver)) {
        const ScopeChain* scope = m_callEnv->scope();
        if (scope->getSize() > 0)
            receiver = scope->getScope(0);
    }
    Traits* type = m_callEnv->method()->getSignature()->receiverTraits();
    // Toplevel::coerce answers a value already of the type unchanged.
    return type ? toplevel()->coerce(receiver, type) : receiver;
}

Atom FunctionObject::call(int32_t argc, Atom* argv)
{
    argv[0] = coerceThisArgument(argv[0]);
    return m_callEnv->invoke(argc, argv);
}

Atom FunctionObject::construct(int32_t argc, Atom* argv)
{
    VTable* instances = ivtable();
    const Atom made = instances->createInstanceHook(this, instances)->toAtom();
    argv[0] = made;
    const Atom result = m_callEnv->invoke(argc, argv);
    // Any null or an object replaces the new object; other values do not.
    return result < kUndefinedAtom || isObjectAtom(result) ? result : made;
}

String* FunctionObject::typeTagString()
{
    AvmCore* c = core();
    String* text = c->concatStringsOrNull(c->newStringFromConstantCString("[object Function-"),
                                          c->internIntString(m_callEnv->method()->methodId()));
    return c->concatStringsOrNull(text, c->charStrings[']']);
}

CodeContext* FunctionObject::functionCodeContext() const
{
    return m_callEnv->abcEnv()->codeContext();
}

Atom FunctionObject::call(Atom thisArg, const Atom* args, int32_t argc)
{
    return core()->execMgr->call(m_callEnv, coerceThisArgument(thisArg), argc, args);
}

Atom FunctionObject::apply(Atom thisArg, Atom argArray)
{
    const Atom receiver = coerceThisArgument(thisArg);
    AvmCore* c = core();
    if (atomIsNull(argArray) || isUndefinedAtom(argArray))
        return c->execMgr->call(m_callEnv, receiver, 0, nullptr);
    const TraitsBase* arrayType = c->builtinTraits[kBuiltinArray - 1];
    if (!arrayType || !atomIsOfType(argArray, arrayType))
        toplevel()->throwTypeError(kApplyNotAnArrayError);
    return c->execMgr->apply(m_callEnv, receiver, static_cast<ArrayObject*>(atomToObject(argArray)));
}

int32_t FunctionObject::get_length()
{
    return m_callEnv->method()->getSignature()->paramCount();
}

void FunctionObject::set_prototype(Atom value)
{
    if (atomIsNull(value) || isUndefinedAtom(value)) {
        setPrototype(nullptr);
        return;
    }
    if (!isObjectAtom(value))
        toplevel()->throwTypeError(kPrototypeTypeError);
    setPrototype(atomToObject(value));
}

}  // namespace tolvane
