#include "vm/objects/MethodEnv.h"

#include "vm/core/ExecMgr.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/String.h"

namespace tolvane {

using Krgc::GC;

namespace {

void writeNameOrAsterisk(PrintWriter& out, const Traits* traits)
{
    if (traits && traits->name())
        out.writeString(traits->name());
    else
        out.writeCString("*");
}

}  // namespace

MethodEnv::MethodEnv(MethodInfo* method, ScopeChain* scope)
{
    m_method = method;
    m_scope = scope;
    AvmCore* core = method->pool()->core();
    // The execution manager gives every new environment its first-call
    // entry; it installs itself as the core's execMgr.
    if (core->execMgr)
        core->execMgr->initEnv(this);
    Traits* declaring = method->declaringTraits();
    Traits* owner = scope->vtable()->traits;
    if (declaring != owner) {
        PrintWriter& out = core->console;
        out.writeCString("ERROR ");
        if (String* name = method->methodName())
            out.writeString(name);
        else
            out.writeCString("(null)");
        out.writeChar(' ');
        writeNameOrAsterisk(out, declaring);
        out.writeChar(' ');
        writeNameOrAsterisk(out, owner);
        out.writeChar('\n');
        scope->vtable()->toplevel->throwVerifyError(kCorruptABCError);
    }
}

MethodEnv* MethodEnv::create(GC* gc, MethodInfo* method, ScopeChain* scope)
{
    return new (gc, GC::kZero | GC::kContainsPointers) MethodEnv(method, scope);
}

Atom MethodEnv::invoke(int32_t argc, Atom* argv)
{
    MethodInfo::Invoker invoker = m_method->invoker();
    if (!invoker) [[unlikely]] {
        // The manager gives a method its entries once its signature is
        // resolved: one invoked before that is prepared now. A core that has
        // no manager has not started, and runs nothing.
        if (!toplevel()->core()->execMgr)
            toplevel()->throwVerifyError(kCorruptABCError);
        return prepareOnFirstInvoke(this, argc, argv);
    }
    return invoker(this, argc, argv);
}

ScriptEnv* ScriptEnv::create(GC* gc, MethodInfo* method, ScopeChain* scope)
{
    return new (gc, GC::kZero | GC::kContainsPointers) ScriptEnv(method, scope);
}

}  // namespace tolvane
