// What the tests that start a core as the embedder does share: the creator
// of plain code contexts a toplevel asks for, and a profiler that counts its
// deletion (the core deletes the profiler it made).
#pragma once

#include "vm/core/AvmCore.h"
#include "vm/core/Debugger.h"
#include "vm/gc/GC.h"
#include "vm/objects/CodeContext.h"

namespace tolvane {

class PlainCodeContexts : public AvmCore::ICodeContextCreator {
public:
    explicit PlainCodeContexts(Krgc::GC* gc) : m_gc(gc) {}
    CodeContext* createCodeContext(DomainEnv* env, const uint32_t* flags) override
    {
        return new (m_gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) CodeContext(env, flags);
    }

private:
    Krgc::GC* m_gc;
};

class CountedProfiler final : public Profiler {
public:
    explicit CountedProfiler(int& deleted) : m_deleted(deleted) {}
    ~CountedProfiler() override { ++m_deleted; }
    bool isEnabled() const override { return false; }
    void notifyCatch(void*) override {}
    void notifyMethodEntry(const MethodInfoBase*, CallStackEntry*) override {}
    void notifyMethodExit(const MethodInfoBase*, CallStackEntry*) override {}

private:
    int& m_deleted;
};

}  // namespace tolvane
