// The scope values a function, class or script captured where it was
// created, with the VTable and pool environment of the code that owns them,
// the static types of the values (ScopeTypeChain.h) and the default XML
// namespace in force. Values are stored outermost first; index 0 is the
// global object of the script.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ScopeTypeChain.h"

#include <cstdint>

namespace tolvane {

class AbcEnv;
class Namespace;
class VTable;

class ScopeChain final : public Krgc::GCObject {
public:
    // A chain with room for the type chain's values (at least one), the
    // default XML namespace counted, and the outer chain's values copied
    // (as many as its own type chain has). The outer type chain is never
    // longer than the new one.
    static ScopeChain* create(Krgc::GC* gc, VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits,
                              const ScopeChain* outer, Namespace* dxns);

    // The chain for another VTable: this chain itself when the VTable and the
    // pool environment are its own; otherwise a copy with the given type
    // chain (of this chain's size), or this chain's types owned by the new
    // VTable's Traits.
    ScopeChain* cloneWithNewVTable(VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits = nullptr);

    VTable* vtable() const { return m_vtable; }
    AbcEnv* abcEnv() const { return m_abcEnv; }
    const ScopeTypeChain* scopeTraits() const { return m_scopeTraits; }
    Namespace* getDefaultNamespace() const { return m_defaultXmlNamespace; }

    // The number of values (the type chain's size).
    uint32_t getSize() const { return m_scopeTraits->size(); }
    Atom getScope(uint32_t index) const { return values()[index]; }
    // Stores a value through the Atom barrier.
    void setScope(uint32_t index, Atom value);

private:
    ScopeChain(VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits, Namespace* dxns);
    Atom* values() const { return reinterpret_cast<Atom*>(const_cast<ScopeChain*>(this) + 1); }

    Krgc::WriteBarrier<VTable*> m_vtable;
    Krgc::WriteBarrier<AbcEnv*> m_abcEnv;
    Krgc::WriteBarrier<const ScopeTypeChain*> m_scopeTraits;
    Krgc::WriteBarrierRC<Namespace*> m_defaultXmlNamespace;
};

static_assert(sizeof(ScopeChain) % sizeof(Atom) == 0, "the values follow the header");

}  // namespace tolvane
