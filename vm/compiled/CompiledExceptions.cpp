#include "vm/compiled/CompiledExceptions.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VerifyErrorRaise.h"

#include <cstdio>
#include <cstdlib>

namespace tolvane {

AotFatalHook aotFatalHook = nullptr;

void aotBeginCatch(ExceptionFrame* frame)
{
    frame->beginCatch();
}

void aotRestoreAfterCatch(ExceptionFrame* frame)
{
    frame->endTry();
}

void aotRethrow(AvmCore* core)
{
    core->throwAtom(core->exception->atom);
}

void aotThrow(AvmCore* core, Atom value)
{
    core->throwAtom(value);
}

// Not inlined: the caller's copy of the value is the one returned here.
__attribute__((noinline)) Atom aotPassThrough(Atom value)
{
    asm volatile("" : "+r"(value));
    return value;
}

void aotFatal(const char* text)
{
    if (aotFatalHook) {
        aotFatalHook(text);
    } else {
        std::printf("%s", text);
    }
    std::fflush(stdout);
    std::abort();
}

void throwNullReceiverError(Toplevel* toplevel)
{
    if (!toplevel->typeErrorClass())
        toplevel->throwVerifyError(kCorruptABCError);
    toplevel->throwTypeError(kConvertNullToObjectError);
}

void throwNullOrUndefinedReceiverError(MethodEnv* env, Atom value)
{
    if (value > kUndefinedAtom)
        return;
    Toplevel* toplevel = env->toplevel();
    if (!toplevel->typeErrorClass())
        toplevel->throwVerifyError(kCorruptABCError);
    toplevel->throwTypeError(value == kUndefinedAtom ? kConvertUndefinedToObjectError : kConvertNullToObjectError);
}

CompiledTry::CompiledTry(MethodEnv* env) : m_env(env)
{
    m_frame.beginTry(env->method()->pool()->core());
}

Atom CompiledTry::enterCatch(Traits* catchType)
{
    aotBeginCatch(&m_frame);
    AvmCore* core = m_frame.core;
    const Atom caught = aotPassThrough(core->exception->atom);
    if (!caughtIsOfType(catchType))
        aotRethrow(core);
    return caught;
}

bool CompiledTry::caughtIsOfType(Traits* type) const
{
    return !type || atomIsOfType(m_frame.core->exception->atom, type);
}

ScriptObject* CompiledTry::catchScope(Atom caught, String* name, Namespace* ns, const uint8_t* typePos)
{
    // Building the scope is part of the catch machinery: a raise here has no
    // handler of this method to go to.
    try {
        Toplevel* toplevel = m_env->toplevel();
        Traits* catchTraits = Traits::newCatchTraits(toplevel, m_env->method()->pool(), typePos, name, ns);
        ScriptObject* scope = m_env->newCatchScopeObject(catchTraits);
        scope->storeSlotFromAtom(0, caught);
        return scope;
    } catch (const ScriptErrorUnwind&) {
        aotFatal(kThrowFailedText);
    }
}

}  // namespace tolvane
