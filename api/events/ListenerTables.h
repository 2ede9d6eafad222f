// The listener storage of one event dispatcher: a capture side and a
// target-and-bubble side, each a list of priority entries sorted by
// ascending priority; each entry maps an event type (an interned string) to
// the node list of that type, priority and side. Empty entries and lists
// stay: an empty list counts as no listeners.
#pragma once

#include "api/events/ListenerNodeList.h"
#include "api/events/RenderContextList.h"
#include "vm/core/Atom.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"

#include <atomic>
#include <cstdint>

class DisplayList;

namespace tolvane {

class BroadcastRegistrar;

class AvmCore;
class HeapHashtableRC;
class ScriptObject;
class Toplevel;

class ListenerPriorityEntry final : public Krgc::GCObject {
public:
    static ListenerPriorityEntry* create(Krgc::GC* gc, int32_t priority);

    int32_t priority = 0;
    Krgc::WriteBarrier<HeapHashtableRC*> typeMap;
};

class PriorityList final : public Krgc::GCFinalizedObject {
public:
    static PriorityList* create(Krgc::GC* gc);
    ~PriorityList() override;

    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }
    // The entry at index, null past the end.
    ListenerPriorityEntry* at(uint32_t index) const { return index < m_count ? m_items[index] : nullptr; }
    // The index of the entry with the priority, -1 when none.
    int32_t indexOf(int32_t priority) const;
    ListenerPriorityEntry* find(int32_t priority) const;
    // Inserts a new entry before the first of a larger priority.
    ListenerPriorityEntry* insert(int32_t priority);
    // Byte estimate of the side: the item slots and each entry with its map.
    uint64_t bytesUsed() const;

private:
    explicit PriorityList(Krgc::GC* gc) : m_collector(gc) {}
    void reallocate(uint64_t capacity);

    ListenerPriorityEntry** m_items = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    Krgc::GC* m_collector;
};

// What the table operations need from their dispatcher: its core and
// toplevel, and the player's collection count for the purge of dead weak
// listeners.
struct ListenerScope {
    AvmCore* core;
    Toplevel* toplevel;
    uint32_t collectionCount;
};

class ListenerTables final : public Krgc::GCObject {
public:
    static ListenerTables* create(Krgc::GC* gc);

    // Moves on whenever any dispatcher's listeners may have changed: a node
    // added, removed or purged, a side, entry or type list made, the tables
    // dropped, or a dispatcher freed. What was resolved from the tables
    // (which listener a broadcast calls on which object) stays true while
    // the count stands still. Shared by every core: a change elsewhere only
    // makes such answers be worked out again.
    static uint64_t changeCount() { return s_changes.load(std::memory_order_relaxed); }
    static void noteChange() { s_changes.fetch_add(1, std::memory_order_relaxed); }

    PriorityList* side(bool capture) const { return capture ? captureSide : bubbleSide; }

    // The list of a type, side and priority; created (entry, list) when
    // create is set, else null when missing. copy gives a snapshot of a list
    // of two or more nodes.
    ListenerNodeList* getListenerList(const ListenerScope& scope, Atom type, bool capture, int32_t priority, bool create,
                                      bool copy);
    // The entry's list of a type, purged of dead weak listeners first.
    static ListenerNodeList* lookupTypeList(const ListenerScope& scope, const ListenerPriorityEntry* entry, Atom type);
    // The first list of the side, in ascending priority (the given priority
    // skipped when skip is set), whose nodes stand for the function; its
    // node's index in outIndex.
    ListenerNodeList* findListenerList(const ListenerScope& scope, Atom type, bool capture, ScriptObject* function,
                                       int32_t* outIndex, bool skip, int32_t priority);
    // Removes every node the movie added, on both sides.
    void removeListenersOfPlayer(const ListenerScope& scope, ScriptPlayer* movie);
    // Drops both sides and the render-context list.
    void clear();
    // Registers the object with the display list for the render broadcast
    // once per held render context, in list order, through the registrar
    // (none: only the list goes), then drops the list.
    void moveRenderContextsTo(DisplayList* list, ScriptObject* object, BroadcastRegistrar* registrar);
    uint64_t bytesUsed() const;

    Krgc::WriteBarrier<PriorityList*> captureSide;
    Krgc::WriteBarrier<PriorityList*> bubbleSide;
    int32_t enterFrameCount = 0;
    int32_t frameConstructedCount = 0;
    int32_t exitFrameCount = 0;
    int32_t activateCount = 0;
    int32_t deactivateCount = 0;
    Krgc::WriteBarrier<RenderContextList*> renderContexts;

private:
    ListenerTables() = default;

    static inline std::atomic<uint64_t> s_changes{0};
};

}  // namespace tolvane
