#include "vm/objects/QualifiedNameTable.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace tolvane {

using Krgc::GC;

const QualifiedNameTable::Entry QualifiedNameTable::kNoEntry = {nullptr, nullptr, 0, 0};
const QualifiedNameTable::Entry QualifiedNameTable::kAmbiguousEntry = {nullptr, nullptr, kAmbiguous, 0};

namespace {

constexpr uint32_t kHashMask = 0x0FFFFFFF;

bool isPowerOfTwo(uint32_t n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

bool anyMemberMatches(const QualifiedNameTable::Entry& entry, const NamespaceSet* set)
{
    for (uint32_t i = 0; i < set->count(); ++i) {
        if (QualifiedNameTable::matches(entry, set->nsAt(i)))
            return true;
    }
    return false;
}

}  // namespace

QualifiedNameTable* QualifiedNameTable::create(GC* gc, uint32_t capacity)
{
    assert(isPowerOfTwo(capacity));
    Entry* entries = allocEntries(gc, capacity);
    auto* table = new (gc, GC::kZero | GC::kContainsPointers) QualifiedNameTable(entries, capacity);
    return table;
}

QualifiedNameTable::Entry* QualifiedNameTable::allocEntries(GC* gc, uint32_t capacity)
{
    if (capacity >= kCapacityLimit)
        gc->heap()->abortObjectTooLarge();
    return static_cast<Entry*>(gc->alloc(size_t{capacity} * sizeof(Entry), GC::kZero | GC::kContainsPointers));
}

uint32_t QualifiedNameTable::hashOf(const String* name)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name) >> 3) & kHashMask;
}

bool QualifiedNameTable::matches(const Entry& entry, const Namespace* ns)
{
    if (entry.ns == ns)
        return true;
    return (entry.apiBits() & ns->apiBits()) != 0 && entry.ns->uriAndKind() == ns->uriAndKind();
}

void QualifiedNameTable::add(String* name, Namespace* ns, uintptr_t value)
{
    assert(name && ns && value != kAmbiguous);
    assert(m_count < m_capacity && "the caller grows the table first");
    GC* gc = GC::GetGC(this);
    const uint32_t mask = m_capacity - 1;
    bool sharedName = false;
    uint32_t index = hashOf(name) & mask;
    for (uint32_t k = 0;; index = nextProbe(index, k++, mask)) {
        Entry& entry = m_entries[index];
        if (!entry.name) {
            ++m_count;
            GC::writeBarrierCountedInObject(gc, m_entries, &entry.name, reinterpret_cast<uintptr_t>(name));
            GC::writeBarrierCountedInObject(gc, m_entries, &entry.ns, reinterpret_cast<uintptr_t>(ns));
            if (sharedName)
                entry.apiAndShared |= Entry::kSharedName;
            break;
        }
        if (entry.name != name)
            continue;
        if (matches(entry, ns))
            break;
        // The same name under another URI or kind: a set lookup that finds
        // one of the two must look on for the other.
        if (entry.ns->uriAndKind() != ns->uriAndKind()) {
            entry.apiAndShared |= Entry::kSharedName;
            sharedName = true;
        }
    }
    Entry& entry = m_entries[index];
    GC::writeBarrierInObject(gc, m_entries, &entry.value, reinterpret_cast<const void*>(value));
    entry.apiAndShared |= ns->apiBits() << 1;
}

const QualifiedNameTable::Entry& QualifiedNameTable::find(String* name, const Namespace* ns) const
{
    const uint32_t mask = m_capacity - 1;
    uint32_t index = hashOf(name) & mask;
    for (uint32_t k = 0;; index = nextProbe(index, k++, mask)) {
        const Entry& entry = m_entries[index];
        if (!entry.name || (entry.name == name && matches(entry, ns)))
            return entry;
    }
}

uintptr_t QualifiedNameTable::getValue(const Multiname& m) const
{
    assert(m.getName());
    if (m.isNsset())
        return findInSet(m.getName(), m.getNsset())->value;
    return find(m.getName(), m.getNamespace()).value;
}

uintptr_t QualifiedNameTable::getWithNamespace(const Multiname& m, Namespace*& found) const
{
    assert(m.getName());
    if (m.isNsset()) {
        const Entry* entry = findInSet(m.getName(), m.getNsset());
        found = entry->ns;
        return entry->value;
    }
    const uintptr_t value = find(m.getName(), m.getNamespace()).value;
    found = value ? m.getNamespace() : nullptr;
    return value;
}

const QualifiedNameTable::Entry* QualifiedNameTable::findInSet(String* name, const NamespaceSet* set) const
{
    assert(name && set);
    const uint32_t mask = m_capacity - 1;
    uint32_t index = hashOf(name) & mask;
    uint32_t k = 0;
    for (;; index = nextProbe(index, k++, mask)) {
        const Entry& entry = m_entries[index];
        if (!entry.name)
            return &kNoEntry;
        if (entry.name == name && anyMemberMatches(entry, set))
            break;
    }
    const Entry& first = m_entries[index];
    if (!first.isShared())
        return &first;
    // Other definitions of the name may match other members of the set.
    for (index = nextProbe(index, k++, mask);; index = nextProbe(index, k++, mask)) {
        const Entry& entry = m_entries[index];
        if (!entry.name)
            return &first;
        if (entry.name == name && entry.value != first.value && anyMemberMatches(entry, set))
            return &kAmbiguousEntry;
    }
}

void QualifiedNameTable::grow()
{
    GC* gc = GC::GetGC(this);
    const uint32_t oldCapacity = m_capacity;
    const uint32_t newCapacity = oldCapacity * 2;
    Entry* oldEntries = m_entries;
    Entry* newEntries = allocEntries(gc, newCapacity);
    const uint32_t oldMask = oldCapacity - 1;
    const uint32_t newMask = newCapacity - 1;

    // Entries of one name lie along that name's probe sequence in the order
    // they were entered, and a lookup answers the first that matches. Each
    // name's entries therefore move together, in their old probe order, so
    // that every lookup answers as before; every entry keeps a place of its
    // own (the counts of its name and namespace move with it). A probe
    // sequence may pass a slot more than once before it reaches a free one:
    // each slot moves once.
    std::vector<bool> moved(oldCapacity, false);
    auto moveChain = [&](const String* name) {
        uint32_t from = hashOf(name) & oldMask;
        uint32_t to = hashOf(name) & newMask;
        uint32_t toStep = 0;
        for (uint32_t k = 0; oldEntries[from].name; from = nextProbe(from, k++, oldMask)) {
            if (oldEntries[from].name != name || moved[from])
                continue;
            moved[from] = true;
            while (newEntries[to].name)
                to = nextProbe(to, toStep++, newMask);
            std::memcpy(&newEntries[to], &oldEntries[from], sizeof(Entry));
        }
    };
    for (uint32_t slot = 0; slot < oldCapacity; ++slot) {
        // The first entry of a name along its probe sequence moves the whole
        // chain; the others have moved with it.
        if (oldEntries[slot].name && !moved[slot])
            moveChain(oldEntries[slot].name);
    }
    assert(static_cast<size_t>(std::count(moved.begin(), moved.end(), true)) == m_count);

    // The new array was filled without barriers: a collector that has
    // already scanned it must scan it again.
    gc->barrierOnContainer(newEntries);
    GC::writeBarrierInObject(gc, this, &m_entries, newEntries);
    m_capacity = newCapacity;
    GC::freeObject(oldEntries);
}

uint32_t QualifiedNameTable::nextIndex(uint32_t index) const
{
    for (uint32_t slot = index; slot < m_capacity; ++slot) {
        if (m_entries[slot].name)
            return slot + 1;
    }
    return 0;
}

const QualifiedNameTable::Entry& QualifiedNameTable::entryAt(uint32_t cursor) const
{
    assert(cursor >= 1 && cursor <= m_capacity);
    return m_entries[cursor - 1];
}

}  // namespace tolvane
