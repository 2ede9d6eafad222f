#include "vm/objects/MethodClosure.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/objects/FunctionClass.h"
#include "vm/objects/MethodClosureCache.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/tables/AtomWriteBarrier.h"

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

namespace {

// Serials of receivers, per thread: each core runs on one thread at a time.
// A serial only places a receiver's entries and lets a table skip receivers
// newer than all it holds, so a serial reused after the wrap (or by another
// thread's core) costs a probe, never a wrong answer.
thread_local uint32_t t_lastBoundSerial = 0;

uint32_t nextBoundSerial()
{
    t_lastBoundSerial = t_lastBoundSerial >= ScriptObject::kMaxBoundSerial ? 1 : t_lastBoundSerial + 1;
    return t_lastBoundSerial;
}

}  // namespace

uint32_t MethodClosure::serialOf(Atom receiver)
{
    if (!isObjectAtom(receiver) || atomIsNull(receiver))
        return 0;
    return atomToObject(receiver)->boundSerial();
}

MethodClosure* MethodClosureClass::createBound(MethodEnv* env, Atom receiver)
{
    MethodClosureCache* cache = env->closureCache();
    uint32_t serial = 0;
    if (isObjectAtom(receiver) && !atomIsNull(receiver)) {
        ScriptObject* object = atomToObject(receiver);
        serial = object->boundSerial();
        // A receiver's first bound method: no table holds it yet.
        if (serial == 0) {
            serial = nextBoundSerial();
            object->setBoundSerial(serial);
        }
    }
    // The entry's weak reference may have been cleared since the last call.
    if (MethodClosure* live = cache->find(receiver, serial))
        return live;
    auto* bound = createSized<MethodClosure>(ivtable(), env, receiver);
    ScriptObject* proto = prototypePtr();
    bound->setPrototype(proto);
    bound->setDelegate(proto);
    cache->insert(receiver, serial, bound);
    return bound;
}

}  // namespace tolvane
