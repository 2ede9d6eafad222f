// The host object that the code of a pool runs under: the domain
// environment of that code and the compatibility record of its content
// version (a one-word set of CompatibilityFlag bits). The player makes one
// for each toplevel it creates and may derive its own record from it.
#pragma once

#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

namespace tolvane {

class DomainEnv;

class CodeContext : public Krgc::GCFinalizedObject {
public:
    CodeContext(DomainEnv* env, const uint32_t* compatibilityFlags)
    {
        m_domainEnv = env;
        m_compatibilityFlags = compatibilityFlags;
    }

    DomainEnv* domainEnv() const { return m_domainEnv; }
    const uint32_t* compatibilityFlags() const { return m_compatibilityFlags; }

private:
    Krgc::WriteBarrier<DomainEnv*> m_domainEnv;
    // A record on the collected heap (AvmCore::newApiVersionSet).
    Krgc::WriteBarrier<const uint32_t*> m_compatibilityFlags;
};

}  // namespace tolvane
