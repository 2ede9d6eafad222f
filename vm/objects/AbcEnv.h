// The run-time environment of one loaded pool inside a domain environment:
// the code context the pool's code runs under, and one method-environment
// slot per method of the pool, where the first environment created for each
// method is registered. While a debugger is attached it also counts the
// invocations of every method.
#pragma once

#include "vm/compiled/LazyValues.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cassert>
#include <cstdint>

namespace tolvane {

class AvmCore;
class CodeContext;
class DomainEnv;
class MethodEnv;
class PoolObject;

class AbcEnv final : public Krgc::GCFinalizedObject {
public:
    // The environment of pool under the code context, with a slot for each
    // method of the pool.
    static AbcEnv* create(Krgc::GC* gc, PoolObject* pool, CodeContext* codeContext);
    ~AbcEnv() override;

    PoolObject* pool() const { return m_pool; }
    DomainEnv* domainEnv() const { return m_domainEnv; }
    CodeContext* codeContext() const { return m_codeContext; }
    AvmCore* core() const { return m_core; }
    // One 64-bit count per method while a debugger is attached, else null.
    uint64_t* invocationCounts() const { return m_invocationCounts; }

    uint32_t methodCount() const { return m_methodCount; }
    // The registered environment of a method id, or null.
    MethodEnv* getMethod(uint32_t id) const { return id < m_methodCount ? m_methods[id] : nullptr; }
    // Registers env in slot id, and in the same slot of the block's first
    // environment (the one compiled code reads) when that slot is empty.
    void setMethod(uint32_t id, MethodEnv* env);
    // The binding of the block's lazy values (made with the environment).
    AOTLazyEvalGuard& lazyGuard() { return m_lazyGuard; }
    // The environment compiled code calls method id through: the slot is
    // filled before any direct call reaches it (checked in debug builds).
    MethodEnv* methodForDirectCall(uint32_t id) const
    {
        assert(id < m_methodCount && m_methods[id] && "a method-environment slot is filled before a direct call");
        return m_methods[id];
    }

private:
    AbcEnv(PoolObject* pool, CodeContext* codeContext, uint32_t methodCount);

    Krgc::WriteBarrier<PoolObject*> m_pool;
    Krgc::WriteBarrier<DomainEnv*> m_domainEnv;
    Krgc::WriteBarrier<CodeContext*> m_codeContext;
    // Collector memory, not scanned.
    Krgc::WriteBarrier<uint64_t*> m_invocationCounts;
    AvmCore* m_core;
    // The descriptor's environment cell when this environment filled it.
    AbcEnv** m_filledCell = nullptr;
    AOTLazyEvalGuard m_lazyGuard;
    uint32_t m_methodCount;
    // The slots follow the object: m_methodCount environments (at least one).
    MethodEnv* m_methods[1];
};

}  // namespace tolvane
