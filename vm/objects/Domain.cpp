/*
 * Builds domains with a flattened copy of their base's chain and looks names up along it. Both
 * public finders share findNamed and differ only in the pair of tables they hand it and the type
 * of the result. The constructor copies the base's chain, so a base must be complete before a
 * domain is layered over it.
 */
#include "vm/objects/Domain.h"

#include "vm/core/AvmCore.h"
#include "vm/gc/GCHeap.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/values/tables/HeapHashtable.h"

#include <cassert>
#include <cstddef>

namespace tolvane {

Domain* Domain::create(AvmCore* core, Domain* base)
{
    const uint64_t chainLength = uint64_t{base ? base->m_chainLength : 0} + 1;
    // The chain's storage must stay countable in 32 bits.
    const uint64_t chainBytes = chainLength * sizeof(Domain*);
    if (chainBytes > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    // The class already declares one chain entry, so only the rest is extra: a chain of 3 with
    // 8-byte pointers takes 24 bytes, 16 of them extra.
    const size_t extra = static_cast<size_t>(chainBytes - sizeof(m_chain));
    return new (core->gc, extra, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
        Domain(core, base, static_cast<uint32_t>(chainLength));
}

Domain::Domain(AvmCore* core, Domain* base, uint32_t chainLength) : m_chainLength(chainLength)
{
    Krgc::GC* gc = core->gc;
    m_namedTraits = QualifiedNameTable::create(gc);
    m_cachedTraits = QualifiedNameTable::create(gc);
    m_namedScripts = QualifiedNameTable::create(gc);
    m_cachedScripts = QualifiedNameTable::create(gc);
    m_specializedVectorClasses = WeakKeyHashtable::create(gc);
    Krgc::GC::writeBarrierInObject(gc, this, &m_chain[0], this);
    // The base's entries move up one place: its entry 0, the base itself, becomes entry 1 here.
    for (uint32_t i = 1; i < chainLength; ++i)
        Krgc::GC::writeBarrierInObject(gc, this, &m_chain[i], base->m_chain[i - 1]);
}

void Domain::addToTable(QualifiedNameTable* table, String* name, Namespace* ns, uintptr_t value)
{
    if (table->needsGrowthBeforeAdd())
        table->grow();
    table->add(name, ns, value);
}

Traits* Domain::findNamedDefinition(String* name, Namespace* ns, bool cache)
{
    return reinterpret_cast<Traits*>(findNamed(name, ns, cache, &Domain::m_namedTraits, &Domain::m_cachedTraits));
}

MethodInfo* Domain::findNamedScript(String* name, Namespace* ns, bool cache)
{
    return reinterpret_cast<MethodInfo*>(
        findNamed(name, ns, cache, &Domain::m_namedScripts, &Domain::m_cachedScripts));
}

uintptr_t Domain::findNamed(String* name, Namespace* ns, bool cache, TableField named, TableField cached)
{
    const Multiname m(ns, name);
    for (uint32_t i = 0; i < m_chainLength; ++i) {
        // Zero means not found. A cached hit ends the search before any definitions are read.
        const uintptr_t value = (m_chain[i]->*cached)->getValue(m);
        if (!value)
            continue;
        // At i = 0 the hit came from this domain's own cache, so there is nothing to add.
        if (cache && i > 0)
            addToTable(this->*cached, name, ns, value);
        return value;
    }
    // Definitions are searched root-most first: a base's definition hides
    // the same name defined further in.
    for (uint32_t i = m_chainLength; i-- > 0;) {
        const uintptr_t value = (m_chain[i]->*named)->getValue(m);
        if (!value)
            continue;
        if (cache) {
            // At i = 0 the next add already covers the domain. In a chain of 3, a hit at i = 2
            // enters that base's cache and this domain's, while the domain at 1 gets nothing.
            if (i > 0)
                addToTable(m_chain[i]->*cached, name, ns, value);
            addToTable(this->*cached, name, ns, value);
        }
        return value;
    }
    return 0;
}

}  // namespace tolvane
