// A toplevel with the execution manager installed, and blocks whose one
// script holds one method f whose environment the tests call or inspect.
#pragma once

#include "tests/support/vmcore/ToplevelTest.h"

#include "tests/support/abc/AbcBuilder.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"

namespace tolvane {

class CompiledMethodTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        mgr = startExecMgr(core);
    }

    // f declared by spec, its signature resolved and, given an adapter,
    // compiled to it; f's environment.
    MethodEnv* loadMethod(abctest::AbcBuilder& b, const abctest::MethodSpec& spec, void (*adapter)() = nullptr)
    {
        uint32_t fIndex = b.method(spec);
        b.body({fIndex, 1, 2, 0, 1, {0x47}, {}, {}});
        uint32_t init = b.method({});
        b.body({init, 1, 1, 0, 1, {0x47}, {}, {}});
        b.script({init, {abctest::Trait::method(b.qname("", "f"), 2, fIndex)}});
        PoolObject* pool = loadContent(b.bytes());
        scriptEnv = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
        MethodInfo* method = pool->methodAt(fIndex);
        if (adapter)
            method->setCompiled(adapter, MethodInfo::CompiledInvoker::kGeneral);
        method->resolveSignature(toplevel);
        if (adapter)
            mgr->init(method, nullptr);
        return MethodEnv::create(core->gc, method, scriptEnv->scope());
    }

    BaseExecMgr* mgr = nullptr;
    // The script environment of the last block loaded.
    ScriptEnv* scriptEnv = nullptr;
};

}  // namespace tolvane
