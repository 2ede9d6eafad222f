#include "vm/objects/MethodClosure.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/FunctionClass.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/tables/HeapHashtable.h"

#include <cinttypes>
#include <cstdio>

namespace tolvane {

// ---- MethodClosure

MethodClosure::MethodClosure(VTable* ivtable, MethodEnv* env, Atom receiver) : FunctionObject(ivtable, env)
{
    writeBarrierAtom(Krgc::GC::GetGC(this), this, &m_savedThis, receiver);
}

MethodClosure::~MethodClosure()
{
    releaseAtom(m_savedThis);
    m_savedThis = 0;
}

Atom MethodClosure::construct(int32_t, Atom*)
{
    MethodEnv* env = callMethodEnv();
    toplevel()->throwTypeErrorArgs2(kNotConstructorError, core()->methodInfoToString(env->method()), nullptr);
}

PrintWriter& MethodClosure::printDiagnostic(PrintWriter& out) const
{
    out.writeCString("MC{").writeAtom(m_savedThis).writeCString(" ");
    const MethodEnv* env = const_cast<MethodClosure*>(this)->callMethodEnv();
    if (env && env->method())
        env->method()->print(out);
    else
        out.writeCString("null");
    char hex[2 * sizeof(Atom) + 1];
    std::snprintf(hex, sizeof hex, "%" PRIxPTR, toAtom());
    return out.writeCString("}@").writeCString(hex);
}

Atom MethodClosure::coerceThisArgument(Atom)
{
    return m_savedThis;
}

// ---- MethodClosureClass

namespace {

// The callee of an arguments Array: a class's method is seen bound to the
// receiver, a closure as its function object.
Atom argumentsCallee(MethodEnv* env, Atom receiver)
{
    if (env->method()->flags() & MethodInfo::kClosure) {
        FunctionObject* function = static_cast<FunctionEnv*>(env)->functionObject();
        return function ? function->toAtom() : kNullObjectAtom;
    }
    auto* cls = static_cast<MethodClosureClass*>(env->toplevel()->methodClosureClass.value());
    return cls->createBound(env, receiver)->toAtom();
}

}  // namespace

MethodClosureClass::MethodClosureClass(VTable* cvtable) : ClassClosure(cvtable)
{
    Toplevel* tl = toplevel();
    tl->methodClosureClass = this;
    core()->argumentsCalleeMaker = argumentsCallee;
    auto* functionClass = dynamic_cast<FunctionClass*>(tl->functionClass.value());
    setPrototype(functionClass ? functionClass->newEmptyFunction() : nullptr);
}

MethodClosureClass* MethodClosureClass::create(VTable* cvtable)
{
    return createSized<MethodClosureClass>(cvtable);
}

Atom MethodClosureClass::call(int32_t, Atom*)
{
    return kNullObjectAtom;
}

Atom MethodClosureClass::construct(int32_t, Atom*)
{
    return kNullObjectAtom;
}

MethodClosure* MethodClosureClass::createBound(MethodEnv* env, Atom receiver)
{
    WeakKeyHashtable* cache = env->closureCache();
    // The receiver is wrapped once for the lookup and the store.
    const Atom key = cache->wrappedKey(receiver);
    // The entry's weak reference may have been cleared since the last call.
    const Atom entry = cache->getWrapped(key);
    if (isDoubleAtom(entry) && entry > kAtomTagMask) {
        if (void* live = static_cast<Krgc::GCWeakRef*>(atomPointer(entry))->get())
            return static_cast<MethodClosure*>(live);
    }
    auto* bound = createSized<MethodClosure>(ivtable(), env, receiver);
    ScriptObject* proto = prototypePtr();
    bound->setPrototype(proto);
    bound->setDelegate(proto);
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    cache->putWrapped(key, pointerToAtom(gc->weakRefFor(bound), kDoubleType), toplevel());
    return bound;
}

}  // namespace tolvane
