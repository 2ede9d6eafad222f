// The run-time environment of an application domain: the script
// environments created for its scripts, its toplevel, and its domain memory.
// Environments form a chain like their domains: entry 0 is the environment
// itself, then its base environment's chain.
//
// Domain memory is the 1024-byte scratch area of the environment until
// content selects an object whose bytes serve instead (setDomainMemory); the
// object's provider reports where its bytes are.
#pragma once

#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/values/bytes/GlobalMemory.h"
#include "vm/values/tables/HeapHashtable.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class Domain;
class MethodInfo;
class ScriptEnv;
class ScriptObject;
class Toplevel;

// Script init method -> script environment. A value is stored as the
// environment's address tagged 7 (not counted); a stored undefined marks a
// script searched for in vain.
class ScriptEnvMap final : public HeapHashtable {
public:
    explicit ScriptEnvMap(Krgc::GC* gc) : HeapHashtable(gc) {}
    static ScriptEnvMap* create(Krgc::GC* gc);

    // The stored word of a script: an environment tagged 7, undefined, or
    // undefined when absent.
    Atom getWord(const MethodInfo* script) { return get(keyOf(script)); }
    void putWord(const MethodInfo* script, Atom word) { put(keyOf(script), word); }

    static Atom envWord(ScriptEnv* env) { return reinterpret_cast<uintptr_t>(env) | kEnvTag; }
    static ScriptEnv* envOf(Atom word)
    {
        return word == kUndefinedAtom ? nullptr : reinterpret_cast<ScriptEnv*>(word & ~uintptr_t{kEnvTag});
    }

private:
    static constexpr uintptr_t kEnvTag = 7;
    static Atom keyOf(const MethodInfo* script) { return reinterpret_cast<uintptr_t>(script); }
};

class DomainEnv final : public GlobalMemorySubscriber {
public:
    static constexpr uint32_t kScratchBytes = 1024;

    // A new environment of domain over base (or none).
    static DomainEnv* create(AvmCore* core, Domain* domain, DomainEnv* base);
    ~DomainEnv() override;

    void notifyGlobalMemoryChanged(uint8_t* base, uint32_t size) override;

    // The first toplevel of the chain, or null.
    Toplevel* findToplevel() const;
    Toplevel* toplevel() const { return m_toplevel; }
    // Set once, after the toplevel is created.
    void setToplevel(Toplevel* toplevel) { m_toplevel = toplevel; }

    // Selects the object whose bytes become the domain memory (null: the
    // scratch area). False, with nothing changed, when the object's provider
    // refuses the subscription.
    bool setDomainMemory(ScriptObject* object);
    uint8_t* globalMemoryBase() const { return m_globalMemoryBase; }
    uint32_t globalMemorySize() const { return m_globalMemorySize; }
    ScriptObject* domainMemoryObject() const { return m_domainMemoryObject; }

    ScriptEnvMap* scriptEnvMap() const { return m_scriptEnvMap; }
    Domain* domain() const { return m_domain; }
    DomainEnv* base() const { return m_chainLength > 1 ? m_chain[1] : nullptr; }
    uint32_t chainLength() const { return m_chainLength; }
    DomainEnv* chainAt(uint32_t index) const { return m_chain[index]; }

private:
    DomainEnv(AvmCore* core, Domain* domain, DomainEnv* base, uint32_t chainLength);
    // Stops being a subscriber of the current object's provider.
    void unsubscribe();

    Krgc::WriteBarrier<ScriptEnvMap*> m_scriptEnvMap;
    Krgc::WriteBarrier<Domain*> m_domain;
    Krgc::WriteBarrier<Toplevel*> m_toplevel;
    // System memory, zeroed.
    uint8_t* m_scratch = nullptr;
    uint8_t* m_globalMemoryBase = nullptr;
    uint32_t m_globalMemorySize = 0;
    Krgc::WriteBarrierRC<ScriptObject*> m_domainMemoryObject;
    uint32_t m_chainLength;
    // The chain follows the object: m_chainLength environments.
    DomainEnv* m_chain[1];
};

}  // namespace tolvane
