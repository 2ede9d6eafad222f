// An application domain: the classes (Traits) and scripts that its pools
// define under shared namespaces, layered over a chain of base domains whose
// definitions win. Entry 0 of the chain is the domain itself, the last entry
// the root-most domain.
//
// Each domain has two pairs of tables: its definitions, and a cache of what
// was found through it (in itself or in a base). Tables only grow.
#pragma once

#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class MethodInfo;
class Namespace;
class QualifiedNameTable;
class String;
class Traits;
class WeakKeyHashtable;

class Domain : public Krgc::GCObject {
public:
    // A new domain over base (or none): its chain is base's chain with the
    // new domain in front.
    static Domain* create(AvmCore* core, Domain* base);

    // Searches the chain for (name, ns): the caches from this domain
    // outwards, then the definitions from the root-most domain inwards. With
    // cache, a hit is remembered in this domain's cache, and a hit in a
    // base's definitions also in that base's cache.
    Traits* findNamedDefinition(String* name, Namespace* ns, bool cache);
    MethodInfo* findNamedScript(String* name, Namespace* ns, bool cache);

    Domain* base() const { return m_chainLength > 1 ? m_chain[1] : nullptr; }
    uint32_t chainLength() const { return m_chainLength; }
    Domain* chainAt(uint32_t index) const { return m_chain[index]; }

    QualifiedNameTable* namedTraits() const { return m_namedTraits; }
    QualifiedNameTable* cachedTraits() const { return m_cachedTraits; }
    QualifiedNameTable* namedScripts() const { return m_namedScripts; }
    QualifiedNameTable* cachedScripts() const { return m_cachedScripts; }
    // The Vector classes specialised for element classes of this domain's
    // pools (VectorClass::specialize): element class object -> the
    // specialised class, held weakly on both sides so that neither is kept
    // alive by the cache.
    WeakKeyHashtable* specializedVectorClasses() const { return m_specializedVectorClasses; }

    // Enters (name, ns) -> value into table, growing it first when the add
    // would take it past four fifths full.
    static void addToTable(QualifiedNameTable* table, String* name, Namespace* ns, uintptr_t value);

private:
    using TableField = Krgc::WriteBarrier<QualifiedNameTable*> Domain::*;

    Domain(AvmCore* core, Domain* base, uint32_t chainLength);

    uintptr_t findNamed(String* name, Namespace* ns, bool cache, TableField named, TableField cached);

    Krgc::WriteBarrier<QualifiedNameTable*> m_namedTraits;
    Krgc::WriteBarrier<QualifiedNameTable*> m_cachedTraits;
    Krgc::WriteBarrier<QualifiedNameTable*> m_namedScripts;
    Krgc::WriteBarrier<QualifiedNameTable*> m_cachedScripts;
    Krgc::WriteBarrier<WeakKeyHashtable*> m_specializedVectorClasses;
    uint32_t m_chainLength;
    // The chain follows the object: m_chainLength domains.
    Domain* m_chain[1];
};

}  // namespace tolvane
