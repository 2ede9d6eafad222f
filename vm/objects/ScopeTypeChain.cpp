/*
 * Builds the type chains that ScopeChain sizes itself by, each one a header followed in the same
 * allocation by one tagged word per scope. Both creation paths and the owner change go through one
 * allocation step and then fill the words in order through the collector's write barrier. Entries
 * are written only while a chain is being built, which lets a finished chain be shared instead of
 * copied.
 */
#include "vm/objects/ScopeTypeChain.h"

#include "vm/gc/GCHeap.h"
#include "vm/objects/Traits.h"

#include <vector>

namespace tolvane {

ScopeTypeChain* ScopeTypeChain::allocate(Krgc::GC* gc, uint32_t size, uint32_t fullSize, Traits* owner)
{
    // The product is taken in 64 bits, so a huge fullSize reaches the limit check instead of
    // wrapping to a small allocation.
    const uint64_t bytes = sizeof(ScopeTypeChain) + uint64_t{fullSize} * sizeof(uintptr_t);
    if (bytes > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    void* memory = gc->alloc(static_cast<size_t>(bytes), Krgc::GC::kZero | Krgc::GC::kContainsPointers);
    return ::new (memory) ScopeTypeChain(size, fullSize, owner);
}

void ScopeTypeChain::setEntry(Krgc::GC* gc, uint32_t index, uintptr_t word)
{
    Krgc::GC::writeBarrierInObject(gc, this, &entries()[index], reinterpret_cast<void*>(word));
}

ScopeTypeChain* ScopeTypeChain::create(Krgc::GC* gc, Traits* owner, const ScopeTypeChain* outer,
                                       const NewEntry* newEntries, uint32_t count, Traits* appended, Traits* extra)
{
    // Only the outer chain's visible scopes are inherited; its extra entry, if any, is left
    // behind.
    const uint32_t n = outer ? outer->m_size : 0;
    const uint64_t added = uint64_t{count} + (appended ? 1 : 0) + (extra ? 1 : 0);
    if (n + added > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    // The extra entry counts in fullSize alone: 2 outer scopes, 3 new ones, an appended and an
    // extra one give size 6 and fullSize 7.
    const auto size = static_cast<uint32_t>(n + count + (appended ? 1 : 0));
    const auto fullSize = static_cast<uint32_t>(n + added);
    ScopeTypeChain* chain = allocate(gc, size, fullSize, owner);
    uint32_t at = 0;
    for (; at < n; ++at)
        chain->setEntry(gc, at, outer->entries()[at]);
    for (uint32_t i = 0; i < count; ++i)
        chain->setEntry(gc, at++, reinterpret_cast<uintptr_t>(newEntries[i].traits) | (newEntries[i].isWith ? kWithScope : 0));
    if (appended)
        chain->setEntry(gc, at++, reinterpret_cast<uintptr_t>(appended));
    if (extra)
        chain->setEntry(gc, at++, reinterpret_cast<uintptr_t>(extra));
    return chain;
}

ScopeTypeChain* ScopeTypeChain::createFromValues(Krgc::GC* gc, Traits* owner, const ScopeTypeChain* outer,
                                                 Traits* const* values, uint32_t count, uint32_t withCount,
                                                 Traits* appended, Traits* extra)
{
    auto fill = [&](NewEntry* entries) {
        // With count 5 and withCount 2, entries 3 and 4 become with-scopes; withCount must not
        // exceed count.
        for (uint32_t i = 0; i < count; ++i)
            entries[i] = NewEntry{values[i], i >= count - withCount};
        return create(gc, owner, outer, entries, count, appended, extra);
    };
    // With 16-byte entries, 250 of them (4000 bytes) stay on the stack and 251 (4016) do not.
    if (uint64_t{count} * sizeof(NewEntry) < kStackEntryBytes) {
        NewEntry entries[kStackEntryBytes / sizeof(NewEntry)];
        return fill(entries);
    }
    // Large lists go to the collector's stack-like scratch area, released
    // before returning (also when the creation unwinds).
    Krgc::GC::AllocaRecord record;
    auto* entries = static_cast<NewEntry*>(gc->allocaPush(size_t{count} * sizeof(NewEntry), record));
    struct Pop {
        Krgc::GC::AllocaRecord& record;
        ~Pop() { record.gc->allocaPopTo(record.previousTop); }
    } pop{record};
    return fill(entries);
}

ScopeTypeChain* ScopeTypeChain::cloneWithNewOwner(Krgc::GC* gc, Traits* owner) const
{
    if (m_owner == owner)
        return const_cast<ScopeTypeChain*>(this);
    ScopeTypeChain* copy = allocate(gc, m_size, m_fullSize, owner);
    // Runs to fullSize, so unlike inheritance in create the copy keeps the extra entry.
    for (uint32_t i = 0; i < m_fullSize; ++i)
        copy->setEntry(gc, i, entries()[i]);
    return copy;
}

bool ScopeTypeChain::equals(const ScopeTypeChain* other) const
{
    if (!other || other->m_size != m_size || other->m_fullSize != m_fullSize)
        return false;
    for (uint32_t i = 0; i < m_fullSize; ++i) {
        // Whole words are compared, so the same Traits with and without the with-scope bit differ.
        if (entries()[i] != other->entries()[i])
            return false;
    }
    return true;
}

}  // namespace tolvane
