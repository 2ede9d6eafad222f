/*
 * Creates domain environments and switches their domain memory between the scratch area and a
 * provider's bytes. After construction the current base and size change in two ways: a provider
 * calls notifyGlobalMemoryChanged, or setDomainMemory puts the scratch area back.
 * m_domainMemoryObject records whose provider holds the subscription, so it has to change in step
 * with subscribing and unsubscribing.
 */
#include "vm/objects/DomainEnv.h"

#include "vm/core/AvmCore.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/objects/ScriptObject.h"

#include <cassert>

namespace tolvane {

using Krgc::GC;

ScriptEnvMap* ScriptEnvMap::create(GC* gc)
{
    return new (gc, GC::kZero | GC::kContainsPointers) ScriptEnvMap(gc);
}

DomainEnv* DomainEnv::create(AvmCore* core, Domain* domain, DomainEnv* base)
{
    const uint64_t chainLength = uint64_t{base ? base->m_chainLength : 0} + 1;
    const uint64_t chainBytes = chainLength * sizeof(DomainEnv*);
    if (chainBytes > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    // One entry is already part of the object: a base chain of 2 makes 3 entries, so 2 pointers
    // are extra.
    const size_t extra = static_cast<size_t>(chainBytes - sizeof(m_chain));
    return new (core->gc, extra, GC::kZero | GC::kContainsPointers)
        DomainEnv(core, domain, base, static_cast<uint32_t>(chainLength));
}

DomainEnv::DomainEnv(AvmCore* core, Domain* domain, DomainEnv* base, uint32_t chainLength)
    : m_chainLength(chainLength)
{
    GC* gc = core->gc;
    m_scriptEnvMap = ScriptEnvMap::create(gc);
    m_domain = domain;
    // The system allocator retries once after asking the heap for memory,
    // then aborts.
    m_scratch = static_cast<uint8_t*>(Krgc::systemAlloc(kScratchBytes, Krgc::kSystemAllocZero));
    m_globalMemoryBase = m_scratch;
    m_globalMemorySize = kScratchBytes;
    GC::writeBarrierInObject(gc, this, &m_chain[0], this);
    for (uint32_t i = 1; i < chainLength; ++i)
        GC::writeBarrierInObject(gc, this, &m_chain[i], base->m_chain[i - 1]);
}

DomainEnv::~DomainEnv()
{
    // The scratch area comes from the system allocator, so it has to be released by hand.
    Krgc::systemFreeIfSet(m_scratch);
    m_scratch = nullptr;
    m_globalMemoryBase = nullptr;
    m_domainMemoryObject = nullptr;
    m_toplevel = nullptr;
    m_domain = nullptr;
    m_scriptEnvMap = nullptr;
}

void DomainEnv::notifyGlobalMemoryChanged(uint8_t* base, uint32_t size)
{
    m_globalMemoryBase = base;
    m_globalMemorySize = size;
}

Toplevel* DomainEnv::findToplevel() const
{
    for (uint32_t i = 0; i < m_chainLength; ++i) {
        // The environment's own toplevel comes first, then that of the nearest base that has one.
        if (Toplevel* toplevel = m_chain[i]->m_toplevel)
            return toplevel;
    }
    return nullptr;
}

void DomainEnv::unsubscribe()
{
    // The provider is reached through m_domainMemoryObject, so this must run before a new object
    // is stored there.
    if (ScriptObject* previous = m_domainMemoryObject) {
        if (GlobalMemoryProvider* provider = previous->asGlobalMemoryProvider())
            provider->removeGlobalMemorySubscriber(this);
    }
}

bool DomainEnv::setDomainMemory(ScriptObject* object)
{
    // An object without a provider is treated like null: the scratch area is selected and the
    // result is true.
    GlobalMemoryProvider* provider = object ? object->asGlobalMemoryProvider() : nullptr;
    if (provider) {
        // Selecting the current object again changes nothing: subscribing
        // and then unsubscribing from the same provider would leave this
        // environment without its reports.
        if (m_domainMemoryObject.value() == object)
            return true;
        // The new subscription is made before the old one is dropped, so a refusal leaves the
        // previous object selected and still subscribed to.
        if (!provider->addGlobalMemorySubscriber(this))
            return false;
        // The provider has reported its bytes.
        unsubscribe();
        m_domainMemoryObject = object;
        return true;
    }
    unsubscribe();
    m_domainMemoryObject = nullptr;
    // No provider reports the scratch area, so its base and size are set directly.
    m_globalMemoryBase = m_scratch;
    m_globalMemorySize = kScratchBytes;
    return true;
}

}  // namespace tolvane
