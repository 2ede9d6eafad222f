// The registered listeners of one event type, priority and side of a
// dispatcher: an ordered list of nodes, each holding the listener (strongly,
// or a weak wrapper), the security context of the code that added it and
// the movie that added it. Large lists keep a hash index of their nodes for
// duplicate checks; dead weak listeners are purged at most once per
// collection.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCHiddenPointer.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/WriteBarrier.h"

#include "player/foundation/tables/HashTable.h"

#include <cstdint>

class SecurityContext;
class ScriptPlayer;

namespace tolvane {

class AvmCore;
class ScriptObject;
class WeakClosureBase;

class ListenerNode final : public Krgc::GCFinalizedObject {
public:
    // The listener word's tags: a function held strongly, or a weak wrapper.
    static constexpr uintptr_t kStrongTag = 1;
    static constexpr uintptr_t kWeakTag = 2;
    static constexpr uintptr_t kTagMask = 7;

    // listener is the function itself, or the weak wrapper when weak is set.
    static ListenerNode* create(Krgc::GC* gc, ScriptObject* listener, bool weak, SecurityContext* context,
                                ScriptPlayer* movie);
    ~ListenerNode() override;

    bool isWeak() const { return (m_listener & kTagMask) == kWeakTag; }
    ScriptObject* storedListener() const { return reinterpret_cast<ScriptObject*>(m_listener & ~kTagMask); }
    WeakClosureBase* wrapper() const;
    uintptr_t listenerWord() const { return m_listener; }
    SecurityContext* securityContext() const { return m_context; }
    ScriptPlayer* movie() const { return m_movie.value(); }

    // The function of a strong node; the wrapper of a weak node while it is
    // alive; null for a dead weak listener. (Read before every listener
    // call: the strong case is answered inline.)
    ScriptObject* liveListener() const { return isWeak() ? liveWeakListener() : storedListener(); }
    // Whether the node stands for the function (strict equality of a strong
    // node's function, the wrapper's own test for a weak node).
    static bool matches(const ListenerNode* node, ScriptObject* function, AvmCore* core);

private:
    ListenerNode() = default;
    // The weak wrapper while it is alive, else null.
    ScriptObject* liveWeakListener() const;

    uintptr_t m_listener = kStrongTag;
    Krgc::WriteBarrier<SecurityContext*> m_context;
    Krgc::GCHiddenPointer<ScriptPlayer*> m_movie;
};

// The hash set of a large list's nodes: keys are nodes, compared by the
// listener they stand for, so that a weak and a strong registration of one
// bound method meet in one bucket.
class ListenerHashTable final : public HashTable {
public:
    explicit ListenerHashTable(int initialSize, AvmCore* core) : HashTable(initialSize), m_core(core) {}
    ~ListenerHashTable() override;

    static uint32_t hashNode(const ListenerNode* node);
    bool keysEqualNodes(const ListenerNode* stored, const ListenerNode* candidate) const;

protected:
    uint32_t hashKey(uintptr_t key) const override;
    bool keysEqual(uintptr_t storedKey, uintptr_t key) const override;

private:
    AvmCore* m_core;
};

class ListenerNodeList final : public Krgc::RCObject {
public:
    // Lists of at least this many nodes answer containment through the index.
    static constexpr uint32_t kIndexThreshold = 50;
    static constexpr int kIndexBuckets = 127;

    static ListenerNodeList* create(Krgc::GC* gc, AvmCore* core);
    ~ListenerNodeList() override;

    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }
    ListenerNode* at(uint32_t index) const { return m_items[index]; }
    bool hasIndex() const { return m_index != nullptr; }
    uint32_t purgeEpoch() const { return m_purgeEpoch; }

    void append(ListenerNode* node);
    void removeAt(uint32_t index);
    // The first node from the start that stands for the function, or -1.
    int32_t find(ScriptObject* function) const;
    // A new list of exactly count slots over the same nodes, without index.
    ListenerNodeList* copy() const;

    bool containsListener(ListenerNode* candidate, ScriptObject* function);
    void indexNode(ListenerNode* node);
    void unindexNode(ListenerNode* node);
    void purgeDeadListeners(uint32_t collectionCount);
    void removeListenersOfPlayer(ScriptPlayer* movie, uint32_t collectionCount);

private:
    ListenerNodeList(Krgc::GC* gc, AvmCore* core) : m_collector(gc), m_core(core) {}
    void reallocate(uint64_t capacity);
    void ensureCapacity(uint32_t needed);
    void storeItem(uint32_t index, ListenerNode* node);
    void buildIndex();

    ListenerNode** m_items = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    Krgc::GC* m_collector;
    ListenerHashTable* m_index = nullptr;
    uint32_t m_purgeEpoch = 0;
    AvmCore* m_core;
};

}  // namespace tolvane
