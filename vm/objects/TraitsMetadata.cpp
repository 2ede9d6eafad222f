/*
 * Leads from a slot index or method id to the place of that member's metadata in the ABC bytes.
 * getMetadata returns the record its weak reference still holds, or has a new one built, for which
 * the base's record is fetched first. Building walks this level's own trait list and numbers the
 * members as the bindings do, so the same indices work in both records. The tables have room for
 * inherited members too, but those entries stay null, and the two lookups then go on to the base
 * record.
 */
#include "vm/objects/TraitsMetadata.h"

#include "vm/core/AvmCore.h"
#include "vm/core/VerboseFlags.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QCache.h"
#include "vm/objects/TraitReader.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/values/strings/PrintWriter.h"

#include <algorithm>

namespace tolvane {

TraitsMetadata::Position TraitsMetadata::getSlotMetadataPos(uint32_t index, PoolObject*& pool) const
{
    pool = nullptr;
    for (const TraitsMetadata* level = this; level && index < level->m_slotCount; level = level->m_base) {
        if (Position pos = level->m_slotPositions[index]) {
            pool = level->m_residingPool;
            return pos;
        }
    }
    return nullptr;
}

// An override that carries no metadata leaves a null entry at its id, so the lookup yields the
// metadata of the method it overrides. On a null result pool is null as well.
TraitsMetadata::Position TraitsMetadata::getMethodMetadataPos(uint32_t id, PoolObject*& pool) const
{
    pool = nullptr;
    for (const TraitsMetadata* level = this; level && id < level->m_methodCount; level = level->m_base) {
        if (Position pos = level->m_methodPositions[id]) {
            pool = level->m_residingPool;
            return pos;
        }
    }
    return nullptr;
}

TraitsMetadata* Traits::getMetadata()
{
    if (auto* live = static_cast<TraitsMetadata*>(m_metadataRef->get()))
        return live;
    return buildTraitsMetadata();
}

TraitsMetadata* Traits::buildTraitsMetadata()
{
    PoolObject* pool = m_pool;
    if (pool->verboseFlags() & kVerboseTraits)
        print(m_core->console.writeCString("Generate TraitsMetadata for "), this).writeCString("\n");
    TraitsBindings* bindings = getBindings();
    TraitsMetadata* base = m_base ? m_base->getMetadata() : nullptr;
    const uint32_t slots = bindings->slotCount();
    const uint32_t methods = bindings->methodCount();
    // The sum is widened before the addition, since two large 32-bit counts could wrap and pass
    // the size test below.
    const uint64_t bytes = sizeof(TraitsMetadata) + (uint64_t{slots} + methods) * sizeof(TraitsMetadata::Position);
    if (bytes > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    Krgc::GC* gc = m_core->gc;
    // Positions point into the ABC bytes, not the heap: the record need not
    // be scanned beyond its two references, but one scanned block keeps it
    // simple.
    void* memory = gc->alloc(static_cast<size_t>(bytes), Krgc::GC::kZero | Krgc::GC::kContainsPointers);
    auto* table = ::new (memory) TraitsMetadata();
    table->m_base = base;
    table->m_residingPool = pool;
    table->m_slotCount = slots;
    table->m_methodCount = methods;
    table->m_classMetadataPos = m_metadataPos;
    // Both tables lie directly behind the header, slots first, and kZero has made every entry
    // null, which the lookups read as "ask the base".
    table->m_slotPositions = reinterpret_cast<TraitsMetadata::Position*>(table + 1);
    table->m_methodPositions = table->m_slotPositions + slots;

    TraitsBindings* baseBindings = bindings->base();
    const bool honoured = slotIdsHonoured(this, baseBindings);
    // Numbers are 1-based and go on from the base. With 3 base slots, an unnumbered slot gets 4
    // and lands in entry 3; an honoured id 6 lands in entry 5, and the next unnumbered slot gets
    // 7.
    uint32_t slotCount = baseBindings ? baseBindings->slotCount() : 0;
    TraitReader reader(traitListPos());
    TraitEntry trait;
    while (reader.next(trait)) {
        if (trait.isSlot()) {
            uint32_t number;
            if (trait.id && honoured) {
                number = trait.id;
                slotCount = std::max(slotCount, number);
            } else {
                number = ++slotCount;
            }
            if (trait.hasMetadata() && number - 1 < slots)
                table->m_slotPositions[number - 1] = trait.metadataPos;
            continue;
        }
        if (!trait.isMethodLike() || !trait.hasMetadata())
            continue;
        Multiname m;
        pool->readQualifiedName(trait.name, m, nullptr);
        Namespace* ns = nullptr;
        if (m.isNsset())
            ns = m.getNsset() && m.getNsset()->count() ? m.getNsset()->nsAt(0) : nullptr;
        else
            ns = m.getNamespace();
        const uint32_t binding = ns && m.getName() ? bindings->findBinding(m.getName(), ns) : 0;
        if (!binding)
            continue;
        // A getter and a setter share one binding whose index is the getter's id: for index 4 the
        // getter's metadata goes to entry 4 and the setter's to entry 5.
        const uint32_t id = bindingIndex(binding) + (trait.kind == kTraitSetter ? 1 : 0);
        if (id < methods)
            table->m_methodPositions[id] = trait.metadataPos;
    }
    m_metadataRef = gc->weakRefFor(table);
    m_core->metadataCache->add(table);
    return table;
}

}  // namespace tolvane
