#include "vm/objects/ScopeChain.h"

#include "vm/gc/GC.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <algorithm>

namespace tolvane {

using Krgc::GC;

ScopeChain::ScopeChain(VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits, Namespace* dxns)
{
    m_vtable = vtable;
    m_abcEnv = abcEnv;
    m_scopeTraits = scopeTraits;
    m_defaultXmlNamespace = dxns;
}

ScopeChain* ScopeChain::create(GC* gc, VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits,
                               const ScopeChain* outer, Namespace* dxns)
{
    const size_t slots = std::max<uint32_t>(scopeTraits->size(), 1);
    auto* chain = new (gc, slots * sizeof(Atom), GC::kZero | GC::kContainsPointers)
        ScopeChain(vtable, abcEnv, scopeTraits, dxns);
    // A longer outer chain than the types allow copies only what fits: the
    // values beyond the chain's room would land past its end.
    const uint32_t copied = outer ? std::min(outer->getSize(), scopeTraits->size()) : 0;
    for (uint32_t i = 0; i < copied; ++i)
        chain->setScope(i, outer->getScope(i));
    return chain;
}

ScopeChain* ScopeChain::cloneWithNewVTable(VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits)
{
    if (vtable == m_vtable && abcEnv == m_abcEnv)
        return this;
    GC* gc = GC::GetGC(this);
    if (!scopeTraits)
        scopeTraits = m_scopeTraits->cloneWithNewOwner(gc, vtable->traits);
    const size_t slots = std::max<uint32_t>(scopeTraits->size(), 1);
    auto* chain = new (gc, slots * sizeof(Atom), GC::kZero | GC::kContainsPointers)
        ScopeChain(vtable, abcEnv, scopeTraits, m_defaultXmlNamespace);
    // Types given by the caller (an activation's, read from the code) may
    // be fewer than this chain's values: as in create, only what fits.
    const uint32_t copied = std::min(getSize(), scopeTraits->size());
    for (uint32_t i = 0; i < copied; ++i)
        chain->setScope(i, getScope(i));
    return chain;
}

void ScopeChain::setScope(uint32_t index, Atom value)
{
    writeBarrierAtom(GC::GetGC(this), this, &values()[index], value);
}

}  // namespace tolvane
