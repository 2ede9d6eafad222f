// Listener tables: the two sides' priority lists and the lookups over them.
#include "api/events/ListenerTables.h"

#include "api/events/EventDispatcherObject.h"

#include "vm/core/AvmCore.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/values/tables/HeapHashtable.h"

#include <cstring>

namespace tolvane {

namespace {

// Finds, creates and walks listener lists in three steps: a side, then a priority entry in
// ascending order, then a type map whose values are node lists stored as object atoms. Lookups
// through lookupTypeList purge dead weak listeners before anyone counts or searches the nodes.
// Creating a side, an entry or a list moves the shared change count, so that answers resolved
// earlier are worked out again. The helper here unpacks a map value; a null object atom is a bare
// tag, not above kAtomTagMask, and gives no list.
ListenerNodeList* listOfAtom(Atom value)
{
    return isObjectAtom(value) && value > kAtomTagMask
               ? reinterpret_cast<ListenerNodeList*>(value & ~uintptr_t{kAtomTagMask})
               : nullptr;
}

}  // namespace

// ---- ListenerPriorityEntry

ListenerPriorityEntry* ListenerPriorityEntry::create(Krgc::GC* gc, int32_t priority)
{
    auto* entry = new (gc) ListenerPriorityEntry();
    entry->priority = priority;
    // The map exists from the start, since lookups dereference typeMap without a null check.
    entry->typeMap = HeapHashtableRC::create(gc);
    return entry;
}

// ---- PriorityList

PriorityList* PriorityList::create(Krgc::GC* gc)
{
    auto* list = new (gc) PriorityList(gc);
    list->reallocate(1);
    return list;
}

PriorityList::~PriorityList()
{
    if (m_items)
        Krgc::GC::freeObject(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// The capacity must not be below m_count, as all current items are copied into the new block.
void PriorityList::reallocate(uint64_t capacity)
{
    // The product is taken in 64 bits so that an oversized request is caught here and not wrapped
    // to a small allocation.
    const uint64_t bytes = capacity * sizeof(ListenerPriorityEntry*);
    if (bytes > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    auto** items = static_cast<ListenerPriorityEntry**>(
        m_collector->alloc(static_cast<size_t>(bytes), Krgc::GC::kZero | Krgc::GC::kContainsPointers));
    if (m_count)
        std::memcpy(items, m_items, m_count * sizeof(ListenerPriorityEntry*));
    ListenerPriorityEntry** old = m_items;
    // The field names the filled new block before the old one is freed, so m_items never points at
    // freed memory.
    Krgc::GC::writeBarrier(&m_items, items);
    m_capacity = static_cast<uint32_t>(capacity);
    if (old)
        Krgc::GC::freeObject(old);
}

int32_t PriorityList::indexOf(int32_t priority) const
{
    // Sorted ascending: the walk stops at the first larger priority.
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_items[i]->priority == priority)
            return static_cast<int32_t>(i);
        // With priorities -5, 0 and 10, a search for 3 ends at 10 and gives -1.
        if (m_items[i]->priority > priority)
            return -1;
    }
    return -1;
}

ListenerPriorityEntry* PriorityList::find(int32_t priority) const
{
    const int32_t index = indexOf(priority);
    return index < 0 ? nullptr : m_items[index];
}

ListenerPriorityEntry* PriorityList::insert(int32_t priority)
{
    uint32_t at = 0;
    // Keeps the ascending order that indexOf relies on. With -5, 0 and 10, inserting 3 stops at
    // index 2, so only the entry for 10 moves up. An equal priority would be passed over and a
    // second entry made, so getListenerList calls find first.
    while (at < m_count && m_items[at]->priority <= priority)
        ++at;
    // Growth from one slot runs 1, 2, 4, 8, 16, 24, 36. The position found above is an index, so
    // it stays valid when the block is replaced.
    if (m_count == m_capacity) {
        // From empty straight to 128; below 16 double; above grow by half.
        const uint64_t grown = m_capacity == 0  ? 128
                               : m_capacity < 16 ? uint64_t{m_capacity} * 2
                                                 : uint64_t{m_capacity} * 3 / 2;
        reallocate(grown);
    }
    ListenerTables::noteChange();
    // The entry is allocated before the slots shift, while the list is still consistent.
    ListenerPriorityEntry* entry = ListenerPriorityEntry::create(m_collector, priority);
    Krgc::GC::movePointers(m_collector, m_items, at + 1, m_items, at, m_count - at);
    Krgc::GC::writeBarrierInObject(m_collector, m_items, &m_items[at], entry);
    ++m_count;
    return entry;
}

// Counts slots by capacity, not by use, and leaves out the node lists that the maps refer to.
uint64_t PriorityList::bytesUsed() const
{
    uint64_t bytes = uint64_t{m_capacity} * sizeof(ListenerPriorityEntry*) + sizeof(PriorityList);
    for (uint32_t i = 0; i < m_count; ++i) {
        bytes += sizeof(ListenerPriorityEntry) + sizeof(HeapHashtableRC);
        if (const HeapHashtableRC* map = m_items[i]->typeMap)
            bytes += uint64_t{map->ht.capacity()} * sizeof(Atom);
    }
    return bytes;
}

// ---- ListenerTables

ListenerTables* ListenerTables::create(Krgc::GC* gc)
{
    return new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) ListenerTables();
}

ListenerNodeList* ListenerTables::lookupTypeList(const ListenerScope& scope, const ListenerPriorityEntry* entry, Atom type)
{
    ListenerNodeList* list = listOfAtom(entry->typeMap->ht.get(type));
    if (list)
        list->purgeDeadListeners(scope.collectionCount);
    return list;
}

// Without create, the first missing level ends the lookup with null and nothing is built; an
// existing list may still be purged on the way.
ListenerNodeList* ListenerTables::getListenerList(const ListenerScope& scope, Atom type, bool capture, int32_t priority,
                                                  bool create, bool copy)
{
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    PriorityList* priorities = side(capture);
    if (!priorities) {
        if (!create)
            return nullptr;
        priorities = PriorityList::create(gc);
        noteChange();
        (capture ? captureSide : bubbleSide) = priorities;
    }
    ListenerPriorityEntry* entry = priorities->find(priority);
    if (!entry) {
        if (!create)
            return nullptr;
        entry = priorities->insert(priority);
    }
    ListenerNodeList* list = lookupTypeList(scope, entry, type);
    if (!list) {
        if (!create)
            return nullptr;
        list = ListenerNodeList::create(gc, scope.core);
        noteChange();
        // The tag added to the pointer makes it an object atom, which listOfAtom strips again on
        // lookup.
        entry->typeMap->ht.put(type, reinterpret_cast<uintptr_t>(list) | kObjectType, scope.toplevel);
    }
    // A list of zero or one node comes back live even when copy is set, so a caller can't assume
    // that the result is its own.
    if (copy && list->count() >= 2)
        return list->copy();
    return list;
}

ListenerNodeList* ListenerTables::findListenerList(const ListenerScope& scope, Atom type, bool capture,
                                                   ScriptObject* function, int32_t* outIndex, bool skip,
                                                   int32_t priority)
{
    PriorityList* priorities = side(capture);
    if (!priorities)
        return nullptr;
    for (uint32_t i = 0; i < priorities->count(); ++i) {
        ListenerPriorityEntry* entry = priorities->at(i);
        // Lets a caller look for the function under every priority but the given one.
        if (skip && entry->priority == priority)
            continue;
        ListenerNodeList* list = lookupTypeList(scope, entry, type);
        if (!list)
            continue;
        const int32_t index = list->find(function);
        if (index >= 0) {
            // Written only on a match; the index holds only until the list next changes.
            if (outIndex)
                *outIndex = index;
            return list;
        }
    }
    return nullptr;
}

void ListenerTables::removeListenersOfPlayer(const ListenerScope& scope, ScriptPlayer* movie)
{
    for (bool capture : {true, false}) {
        PriorityList* priorities = side(capture);
        if (!priorities)
            continue;
        for (uint32_t i = 0; i < priorities->count(); ++i) {
            AtomHashtable& map = priorities->at(i)->typeMap->ht;
            // Index 0 both starts the enumeration and marks its end. Lists emptied by the removal
            // stay in the map, so the walk isn't disturbed.
            for (int32_t at = map.nextEnumIndex(0); at != 0; at = map.nextEnumIndex(at))
                if (ListenerNodeList* list = listOfAtom(map.valueAtEnumIndex(at)))
                    list->removeListenersOfPlayer(movie, scope.collectionCount);
        }
    }
}

void ListenerTables::clear()
{
    // Dropping the sides leaves the event counters, such as enterFrameCount, as they were.
    noteChange();
    captureSide = nullptr;
    bubbleSide = nullptr;
    renderContexts = nullptr;
}

uint64_t ListenerTables::bytesUsed() const
{
    uint64_t bytes = 0;
    for (bool capture : {true, false})
        if (const PriorityList* priorities = side(capture))
            bytes += priorities->bytesUsed();
    return bytes;
}

void ListenerTables::moveRenderContextsTo(DisplayList* list, ScriptObject* object, BroadcastRegistrar* registrar)
{
    RenderContextList* contexts = renderContexts;
    if (!contexts)
        return;
    // Without a registrar the loop body never runs, but the list is still dropped below.
    for (uint32_t i = 0; registrar && i < contexts->count(); ++i)
        registrar->addBroadcastListener(BroadcastRegistrar::kRender, list, object, contexts->at(i));
    // Once dropped, the contexts can't be registered a second time by a later call.
    renderContexts = nullptr;
}

}  // namespace tolvane
